#pragma once
// The schema's versions. A database records the versions applied to it in
// VERSAOESQUEMA; `--init` brings an older one to this server's version in one
// transaction, and the server serves only a database at exactly its version.
//
// Version 1 is the first schema. Every later change of schema_sql.cpp is a
// migration below, written so that it also applies to a database made before
// versions were recorded (which holds some of the changes already): a column
// is added only where it is missing, a table or index made only where absent.

#include <stdexcept>
#include <string>
#include <vector>

#include "server/db/database.h"

namespace server::schema {

struct Step {
  enum class Kind { AddColumn, Create, Run };
  Kind kind;
  // AddColumn: the table. Create: the table or index, made by its statement
  // in schema_sql.cpp (so its columns are written once). Run: what `run` makes.
  const char* name;
  // AddColumn: the column's definition, "CDGTIN VARCHAR(14)".
  const char* column = "";
  // Run: makes what the schema text cannot say for both backends; it leaves
  // alone what is there already.
  void (*run)(db::Database&) = nullptr;
};

struct Migration {
  int version;
  const char* change;  // what it brings, recorded with it
  std::vector<Step> steps;
};

// Every migration, in version order (versions 2 onwards, without gaps).
const std::vector<Migration>& Migrations();
// The version this server's schema text is at.
int CurrentVersion();

// The version a database is at: 0 when it holds none of the schema's tables,
// 1 for a database made before versions were recorded (its migrations are
// then applied as far as they are missing), else the highest recorded.
int StoredVersion(db::Database& db);

// Thrown when a database is not at the version this server serves.
class VersionMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Brings the database to CurrentVersion inside the caller's transaction:
// an empty one gets the whole schema, an older one its pending migrations in
// order, each recorded. Throws VersionMismatch for a newer database.
void Migrate(db::Database& db, std::int64_t now);

// Throws VersionMismatch, saying what to run, unless the database is at
// CurrentVersion.
void RequireCurrent(db::Database& db);

}  // namespace server::schema
