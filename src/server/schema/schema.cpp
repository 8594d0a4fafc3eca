#include "server/schema/schema.h"

#include <chrono>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "server/db/transaction.h"
#include "server/schema/migrations.h"

namespace server::schema {

namespace {

// The advisory lock class schema creation takes on PostgreSQL ("RETS"); the
// second key is the schema's, so creators of different schemas never wait.
constexpr std::int64_t kAdvisoryLockKey = 0x52455453;

// The name a statement creates: "CREATE TABLE IF NOT EXISTS NAME (" or
// "CREATE [UNIQUE] INDEX IF NOT EXISTS NAME ON ...".
std::string CreatedName(const std::string& statement) {
  std::istringstream in(statement);
  std::string word, name;
  while (in >> word)
    if (word == "EXISTS") {
      in >> name;
      return name;
    }
  return {};
}

}  // namespace

const std::vector<std::string>& Statements() {
  static const std::vector<std::string> out = [] {
    std::vector<std::string> v;
    std::string current;
    for (const char* p = kSchemaSql; *p; ++p) {
      if (*p == ';') {
        v.push_back(current);
        current.clear();
      } else {
        current += *p;
      }
    }
    if (current.find_first_not_of(" \n\r\t") != std::string::npos) v.push_back(current);
    return v;
  }();
  return out;
}

const std::string& StatementCreating(const std::string& name) {
  for (const auto& s : Statements())
    if (CreatedName(s) == name) return s;
  throw std::logic_error("the schema creates no table or index " + name);
}

const std::vector<std::string>& TableNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& s : Statements())
      if (s.find("CREATE TABLE IF NOT EXISTS ") != std::string::npos) v.push_back(CreatedName(s));
    return v;
  }();
  return names;
}

void Create(db::Database& db) {
  // Several --init at once on one empty database: PostgreSQL's
  // CREATE ... IF NOT EXISTS only sees committed tables, so two creators both
  // create and the later one fails on the catalogue's unique key. One
  // transaction-scoped advisory lock makes them take turns; the later ones
  // then find the schema at its version. SQLite's BEGIN IMMEDIATE already
  // serialises.
  db::Transaction tx(db, true);
  if (!db.dialect().is_sqlite()) db.Query("SELECT 1 FROM (SELECT pg_advisory_xact_lock(?, hashtext(current_schema()))) L", {kAdvisoryLockKey});
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  Migrate(db, now);
  tx.Commit();
}

}  // namespace server::schema
