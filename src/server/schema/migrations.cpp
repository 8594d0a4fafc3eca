/*
 * Creates the database schema or brings an older one up to date, and refuses one whose version
 * does not match. The Migrations list drives it: Migrate compares its last version with the one
 * StoredVersion finds, runs the missing steps through Apply and records each version after its
 * steps. RequireCurrent makes the same comparison but changes nothing. Steps look at what is
 * already there before adding to it, so the same list serves both new and old databases.
 */
#include "server/schema/migrations.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "server/db/sequence.h"
#include "server/schema/schema.h"

namespace server::schema {

namespace {

using K = Step::Kind;

// PostgreSQL folds unquoted names to lower case, hence lower(?). SQLite keeps the name as it was
// created and compares it exactly, so callers must pass the schema's own spelling.
bool HasTable(db::Database& db, const std::string& table) {
  return db.dialect().is_sqlite()
             ? db.QueryValue("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?", {table})
                       .AsInteger() > 0
             : db.QueryValue("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                             "AND table_name = lower(?)",
                             {table})
                       .AsInteger() > 0;
}

// For a table that does not exist both queries count 0, so the answer is false and not an error.
bool HasColumn(db::Database& db, const std::string& table, const std::string& column) {
  return db.dialect().is_sqlite()
             ? db.QueryValue("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?", {table, column}).AsInteger() > 0
             : db.QueryValue("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = current_schema() "
                             "AND table_name = lower(?) AND column_name = lower(?)",
                             {table, column})
                       .AsInteger() > 0;
}

// PostgreSQL sequence objects for the numbers where a gap is harmless,
// made once, starting past every number handed out before they existed (in
// any branch: one sequence serves them all). SQLite keeps those numbers in
// SEQUENCIA. Each step makes every one still missing, so a database several
// versions behind gets them all at its first such step.
void CreateApartSequences(db::Database& db) {
  if (db.dialect().is_sqlite()) return;
  for (const db::ApartSequence& s : db::ApartSequences()) {
    // The name is compared as given, without lower(), so the object names must be in lower case;
    // otherwise an existing sequence would be missed and CREATE SEQUENCE would fail.
    const bool has = db.QueryValue("SELECT COUNT(*) FROM information_schema.sequences WHERE sequence_schema = "
                                   "current_schema() AND sequence_name = ?",
                                   {std::string(s.object)})
                         .AsInteger() > 0;
    // An existing sequence is left alone, its position included, which lets versions 5 and 8 share
    // this function.
    if (has) continue;
    db.Raw("CREATE SEQUENCE " + std::string(s.object) +
           (s.maximum > 0 ? " MAXVALUE " + std::to_string(s.maximum) : std::string()));
    const std::string table(s.table), used(s.used);
    // Table and column names cannot be bound as parameters, so they are joined into the text. The
    // final false makes the next nextval return the set value itself: with 120 as the highest
    // number used and 118 in SEQUENCIA, the first number handed out is 121; with neither, it is 1.
    db.Query("SELECT setval(CAST(? AS regclass), GREATEST(COALESCE((SELECT MAX(" + used + ") FROM " + table +
                 "), 0), COALESCE((SELECT MAX(NRULTIMO) FROM SEQUENCIA WHERE NMSEQUENCIA = ?), 0)) + 1, false)",
             {std::string(s.object), std::string(s.name)});
  }
}

// For a Run step the name is only a label; for Create it selects the schema statement, and for
// AddColumn it is the table.
void Apply(db::Database& db, const Step& step) {
  if (step.kind == K::Run) {
    step.run(db);
    return;
  }
  if (step.kind == K::Create) {
    db.Raw(StatementCreating(step.name));  // IF NOT EXISTS: made only where absent
    return;
  }
  const std::string definition = step.column;
  // The definition's first word is the column: "CDGTIN VARCHAR(14)" gives CDGTIN. The check
  // matters because a table built from the present schema text already has the column, and a
  // second ADD COLUMN would fail.
  const std::string column = definition.substr(0, definition.find(' '));
  if (!HasColumn(db, step.name, column)) db.Raw(fmt::format("ALTER TABLE {} ADD COLUMN {}", step.name, definition));
}

// One row per version; StoredVersion takes the highest as the database's version.
void Record(db::Database& db, int version, const char* change, std::int64_t now) {
  db.Exec("INSERT INTO VERSAOESQUEMA (NRVERSAO, DSMUDANCA, DTAPLICACAO) VALUES (?, ?, ?)",
          {version, std::string(change), now});
}

constexpr const char* kFirst = "esquema inicial";

}  // namespace

// Keep versions ascending and add new ones at the end, since CurrentVersion reads the last entry.
// A database skips versions up to its own, so editing an old entry does not reach those already
// past it. Create uses the present schema text: a database at version 2 gets INSTANCIA in version
// 3 with today's columns, and version 6 then finds NRPRAZO there.
const std::vector<Migration>& Migrations() {
  static const std::vector<Migration> all = {
      {2, "operador da última alteração de cada insumo previsto (ATU_BLOQ)",
       {{K::AddColumn, "ITRETIRADAEST", "CDOPERULTATU VARCHAR(12)"}}},
      {3, "instâncias do servidor e a instância de cada sessão",
       {{K::AddColumn, "SESSAO", "IDINSTANCIA VARCHAR(40)"},
        {K::Create, "SESSAO_INSTANCIA"},
        {K::Create, "INSTANCIA"}}},
      {4, "código GTIN dos produtos, lido nas etiquetas",
       {{K::AddColumn, "PRODUTO", "CDGTIN VARCHAR(14)"}, {K::Create, "PRODUTO_GTIN"}}},
      {5, "números do log de autorizações por uma sequência do PostgreSQL, fora da transação que os usa",
       {{K::Run, "sq_logautoriza", "", CreateApartSequences}}},
      {6, "escritas que o cliente pode reenviar (CHAMADA), o ticket de cada sessão e o prazo de cada instância",
       {{K::AddColumn, "SESSAO", "DSHASHTICKET VARCHAR(64)"},
        {K::Create, "SESSAO_TICKET"},
        {K::AddColumn, "INSTANCIA", "NRPRAZO BIGINT"},
        {K::Create, "CHAMADA"}}},
      {7, "índice das retiradas ainda não lançadas de cada posição, para a verificação do item de lote",
       {{K::Create, "LOTITRETIEST_ABERTO"}}},
      {8, "números dos lançamentos de estoque por uma sequência do PostgreSQL, fora da transação que os usa",
       {{K::Run, "sq_lanctoest", "", CreateApartSequences}}},
  };
  return all;
}

int CurrentVersion() { return Migrations().empty() ? 1 : Migrations().back().version; }

// Answers 0 for no schema, 1 for tables without a recorded version, and otherwise the highest
// version recorded.
int StoredVersion(db::Database& db) {
  if (HasTable(db, "VERSAOESQUEMA")) {
    auto v = db.QueryValue("SELECT MAX(NRVERSAO) FROM VERSAOESQUEMA");
    // MAX over an empty table is null, and the table names then decide.
    if (!v.IsNull()) return static_cast<int>(v.AsInteger());
  }
  // VERSAOESQUEMA is left out because, empty and alone, it does not show that a schema was made.
  for (const auto& table : TableNames())
    if (table != "VERSAOESQUEMA" && HasTable(db, table)) return 1;
  return 0;
}

// No transaction is opened here, so a caller that wants all or nothing must wrap the call in one.
void Migrate(db::Database& db, std::int64_t now) {
  const int stored = StoredVersion(db);
  const int current = CurrentVersion();
  // Tested before anything is written, so a newer database is left untouched.
  if (stored > current)
    throw VersionMismatch(fmt::format(
        "the database is at schema version {}, newer than this retman-server's {}: run the retman-server that "
        "made it, or a later one",
        stored, current));
  if (stored == current) return;
  if (stored == 0) {
    // The schema text holds every table, column and index; the steps add
    // what it cannot say (each leaves alone what is there).
    for (const auto& s : Statements()) db.Raw(s);
    Record(db, 1, kFirst, now);
    // A new database gets a row for every version too, so its history reads like a migrated one's.
    for (const auto& m : Migrations()) {
      for (const auto& step : m.steps) Apply(db, step);
      Record(db, m.version, m.change, now);
    }
    spdlog::info("schema created at version {}", current);
    return;
  }
  // A database taken as version 1 may lack this table, and the rows below need it.
  db.Raw(StatementCreating("VERSAOESQUEMA"));
  if (db.QueryValue("SELECT COUNT(*) FROM VERSAOESQUEMA").AsInteger() == 0) Record(db, 1, kFirst, now);
  for (const auto& m : Migrations()) {
    // With version 5 stored, only 6, 7 and 8 run.
    if (m.version <= stored) continue;
    for (const auto& step : m.steps) Apply(db, step);
    Record(db, m.version, m.change, now);
    spdlog::info("schema migrated to version {}: {}", m.version, m.change);
  }
}

// Only reads the database; a version that is older, newer or absent throws, each with its own
// advice.
void RequireCurrent(db::Database& db) {
  const int stored = StoredVersion(db);
  const int current = CurrentVersion();
  if (stored == current) return;
  if (stored == 0) throw VersionMismatch("the database holds no schema: run retman-server --init first");
  if (stored < current)
    throw VersionMismatch(fmt::format(
        "the database is at schema version {} and this retman-server needs {}: back it up, then run "
        "retman-server --init to migrate it",
        stored, current));
  throw VersionMismatch(fmt::format(
      "the database is at schema version {}, newer than this retman-server's {}: run the retman-server that made it, "
      "or a later one",
      stored, current));
}

}  // namespace server::schema
