#pragma once
// The server's schema: one SQL text both backends run (schema_sql.cpp), at
// the version migrations.h names.

#include <string>
#include <vector>

#include "server/db/database.h"

namespace server::schema {

extern const char* const kSchemaSql;

// Brings the database to this server's schema version in one transaction:
// the whole schema on an empty one, the pending migrations on an older one.
// Throws VersionMismatch (migrations.h) for a newer one.
void Create(db::Database& db);

// The schema's statements, in order.
const std::vector<std::string>& Statements();
// The statement that creates the table or index `name`; std::logic_error
// when there is none.
const std::string& StatementCreating(const std::string& name);

// Every table name, in creation order (children after parents).
const std::vector<std::string>& TableNames();

}  // namespace server::schema
