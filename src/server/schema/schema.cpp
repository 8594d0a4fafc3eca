#include "server/schema/schema.h"

#include <cctype>
#include <cstdint>
#include <sstream>

#include "server/db/transaction.h"

namespace server::schema {

namespace {

// The advisory lock class schema creation takes on PostgreSQL ("RETS"); the
// second key is the schema's, so creators of different schemas never wait.
constexpr std::int64_t kAdvisoryLockKey = 0x52455453;

std::vector<std::string> Statements() {
  std::vector<std::string> out;
  std::string current;
  for (const char* p = kSchemaSql; *p; ++p) {
    if (*p == ';') {
      out.push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  if (current.find_first_not_of(" \n\r\t") != std::string::npos) out.push_back(current);
  return out;
}

bool HasTable(db::Database& db, const std::string& table) {
  return db.dialect().is_sqlite()
             ? db.QueryValue("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?", {table})
                       .AsInteger() > 0
             : db.QueryValue("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                             "AND table_name = lower(?)",
                             {table})
                       .AsInteger() > 0;
}

bool HasColumn(db::Database& db, const std::string& table, const std::string& column) {
  return db.dialect().is_sqlite()
             ? db.QueryValue("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?", {table, column}).AsInteger() > 0
             : db.QueryValue("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = current_schema() "
                             "AND table_name = lower(?) AND column_name = lower(?)",
                             {table, column})
                       .AsInteger() > 0;
}

}  // namespace

const std::vector<std::string>& TableNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& s : Statements()) {
      auto at = s.find("CREATE TABLE IF NOT EXISTS ");
      if (at == std::string::npos) continue;
      std::istringstream in(s.substr(at + 27));
      std::string name;
      in >> name;
      v.push_back(name);
    }
    return v;
  }();
  return names;
}

void Create(db::Database& db) {
  // Several --init at once on one empty database: PostgreSQL's
  // CREATE ... IF NOT EXISTS only sees committed tables, so two creators both
  // create and the later one fails on the catalogue's unique key. One
  // transaction-scoped advisory lock makes them take turns; the later ones
  // then find every table there. SQLite's BEGIN IMMEDIATE already serialises.
  db::Transaction tx(db, true);
  if (!db.dialect().is_sqlite()) db.Query("SELECT 1 FROM (SELECT pg_advisory_xact_lock(?, hashtext(current_schema()))) L", {kAdvisoryLockKey});
  // A database made before sessions named their instance gets the column
  // (CREATE TABLE IF NOT EXISTS leaves an existing table as it is).
  const bool has_instance =
      db.dialect().is_sqlite()
          ? db.QueryValue("SELECT COUNT(*) FROM pragma_table_info('SESSAO') WHERE name = 'IDINSTANCIA'").AsInteger() > 0
          : db.QueryValue("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = current_schema() "
                          "AND table_name = 'sessao' AND column_name = 'idinstancia'")
                    .AsInteger() > 0;
  const bool has_sessions =
      db.dialect().is_sqlite()
          ? db.QueryValue("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'SESSAO'").AsInteger() > 0
          : db.QueryValue("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                          "AND table_name = 'sessao'")
                    .AsInteger() > 0;
  if (has_sessions && !has_instance) db.Raw("ALTER TABLE SESSAO ADD COLUMN IDINSTANCIA VARCHAR(40)");
  // Sessions made before they named their ticket, instances before they
  // named the silence after which they count as dead.
  if (has_sessions && !HasColumn(db, "SESSAO", "DSHASHTICKET"))
    db.Raw("ALTER TABLE SESSAO ADD COLUMN DSHASHTICKET VARCHAR(64)");
  if (HasTable(db, "INSTANCIA") && !HasColumn(db, "INSTANCIA", "NRPRAZO"))
    db.Raw("ALTER TABLE INSTANCIA ADD COLUMN NRPRAZO BIGINT");
  // Products made before the barcode reading looked them up by GTIN.
  if (HasTable(db, "PRODUTO") && !HasColumn(db, "PRODUTO", "CDGTIN"))
    db.Raw("ALTER TABLE PRODUTO ADD COLUMN CDGTIN VARCHAR(14)");
  for (const auto& s : Statements()) db.Raw(s);
  tx.Commit();
}

}  // namespace server::schema
