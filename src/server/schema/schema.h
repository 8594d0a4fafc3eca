#pragma once
// The server's schema: one SQL text both backends run (schema_sql.cpp).

#include "server/db/database.h"

namespace server::schema {

extern const char* const kSchemaSql;

// Creates every table and index that does not exist yet, in one transaction.
void Create(db::Database& db);

// Every table name, in creation order (children after parents).
const std::vector<std::string>& TableNames();

}  // namespace server::schema
