// Schema versions: a database made by the first schema migrates to today's
// through `retman-server --init` and keeps every row, ends with the same
// tables, columns and indexes as a database made today, and a second --init
// changes nothing; the server refuses to serve a database older or newer than
// itself, and --init refuses a newer one.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "harness.h"
#include "server/db/transaction.h"
#include "server/schema/migrations.h"
#include "server/schema/schema.h"
#include "server_process.h"

namespace server::testing {
namespace {

namespace fs = std::filesystem;

// The tables the first schema made differently, as it made them; the rest
// of the first schema is today's text without what the migrations add.
const std::map<std::string, std::string> kFirstTables = {
    {"PRODUTO", R"(CREATE TABLE IF NOT EXISTS PRODUTO (
  CDPRODUTO VARCHAR(10) NOT NULL PRIMARY KEY,
  CDARVPROD VARCHAR(20) NOT NULL,
  CDPRODESTO VARCHAR(10) NOT NULL,
  CDNVPRODUTO INTEGER NOT NULL,
  NMPRODUTO VARCHAR(250) NOT NULL,
  NMFANTPROD VARCHAR(250),
  SGUNIDADE VARCHAR(10) NOT NULL REFERENCES UNIDADE (SGUNIDADE),
  CDTIPOINSU VARCHAR(3),
  IDPRODAGUA VARCHAR(1) NOT NULL DEFAULT 'N',
  IDTEOROBRIG VARCHAR(1) NOT NULL DEFAULT 'N',
  IDDIMVARIAVEL VARCHAR(1) NOT NULL DEFAULT 'N',
  QTPESOUNIT DOUBLE PRECISION,
  QTALTURA DOUBLE PRECISION,
  QTCOMPRIMENTO DOUBLE PRECISION
))"},
    {"SESSAO", R"(CREATE TABLE IF NOT EXISTS SESSAO (
  NRSESSAO BIGINT NOT NULL PRIMARY KEY,
  CDOPERADOR VARCHAR(12) NOT NULL REFERENCES OPERADOR (CDOPERADOR),
  DSORIGEM VARCHAR(60) NOT NULL,
  DTINICIO BIGINT NOT NULL,
  DTULTIMO BIGINT NOT NULL
))"},
    {"ITRETIRADAEST", R"(CREATE TABLE IF NOT EXISTS ITRETIRADAEST (
  CDFILIAL VARCHAR(4) NOT NULL,
  NRRETEST VARCHAR(10) NOT NULL,
  NRSEQRETPROD VARCHAR(10) NOT NULL,
  CDPRODUTO VARCHAR(10) NOT NULL REFERENCES PRODUTO (CDPRODUTO),
  NRORDPROD VARCHAR(10) NOT NULL,
  NRSUBORDPROD VARCHAR(1) NOT NULL,
  CDETAPAPROD VARCHAR(10),
  QTPRERETPROD DOUBLE PRECISION,
  DTRETPROD DOUBLE PRECISION NOT NULL,
  CDSETOR VARCHAR(4) REFERENCES SETOR (CDSETOR),
  CDCENTCUST VARCHAR(4) REFERENCES CENTCUST (CDCENTCUST),
  CDTIPORETI VARCHAR(2) REFERENCES TIPORETI (CDTIPORETI),
  VRPROPORINSU DOUBLE PRECISION,
  NRREQUESTO VARCHAR(10),
  IDPESPRODRET VARCHAR(1) NOT NULL DEFAULT 'N',
  IDAGUARETIRADA VARCHAR(1) NOT NULL DEFAULT 'N',
  IDPRODPROD VARCHAR(1) NOT NULL DEFAULT 'N',
  NRLANCESTQ VARCHAR(10),
  PRIMARY KEY (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO),
  FOREIGN KEY (CDFILIAL, NRRETEST) REFERENCES RETIRADAEST (CDFILIAL, NRRETEST)
))"},
};

// What the first schema did not have at all: what the migrations create,
// and the version table.
bool MadeSinceTheFirst(const std::string& statement) {
  std::vector<std::string> names = {"VERSAOESQUEMA"};
  for (const auto& m : schema::Migrations())
    for (const auto& step : m.steps)
      if (step.kind == schema::Step::Kind::Create) names.push_back(step.name);
  for (const auto& name : names)
    if (statement.find("EXISTS " + name + " ") != std::string::npos) return true;
  return false;
}

// The database as the first schema left it, with a few rows in the tables
// that changed since and in one that did not.
void MakeFirstVersion(db::Database& db) {
  db::Transaction tx(db, true);
  for (const auto& s : schema::Statements()) {
    if (MadeSinceTheFirst(s)) continue;
    bool replaced = false;
    for (const auto& [table, old] : kFirstTables)
      if (s.find("CREATE TABLE IF NOT EXISTS " + table + " (") != std::string::npos) {
        db.Raw(old);
        replaced = true;
      }
    if (!replaced) db.Raw(s);
  }
  db.Raw("INSERT INTO FILIAL (CDFILIAL, NMFILIAL, DTPROCESSO) VALUES ('0001', 'MATRIZ', 45000)");
  db.Raw("INSERT INTO UNIDADE (SGUNIDADE, NMUNIDADE, QTCASASDEC) VALUES ('KG', 'QUILO', 3)");
  db.Raw("INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, CDPRODESTO, CDNVPRODUTO, NMPRODUTO, SGUNIDADE, QTPESOUNIT) "
         "VALUES ('P1', '01.001', 'P1', 3, 'RESINA', 'KG', 1.5), ('P2', '01.002', 'P2', 3, 'PIGMENTO', 'KG', NULL)");
  db.Raw("INSERT INTO GRUPOPER (CDGRUPOPER, NMGRUPOPER) VALUES ('01', 'PRODUCAO')");
  db.Raw("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, CDGRUPOPER, DSHASHSENHA) VALUES ('ANA', 'ANA', '01', 'x')");
  db.Raw("INSERT INTO SESSAO (NRSESSAO, CDOPERADOR, DSORIGEM, DTINICIO, DTULTIMO) VALUES (7, 'ANA', 'h', 1, 2)");
  tx.Commit();
}

// Every row of every table the first schema had, over its first columns.
std::string FirstRows(db::Database& db) {
  std::string out;
  for (const char* table : {"FILIAL", "UNIDADE", "PRODUTO", "GRUPOPER", "OPERADOR", "SESSAO", "ITRETIRADAEST"}) {
    const std::string columns = table == std::string("PRODUTO")
                                    ? "CDPRODUTO, CDARVPROD, NMPRODUTO, SGUNIDADE, IDPRODAGUA, QTPESOUNIT"
                                : table == std::string("SESSAO") ? "NRSESSAO, CDOPERADOR, DSORIGEM, DTINICIO, DTULTIMO"
                                                                 : "*";
    out += std::string(table) + ":\n" + Dump(db.Query("SELECT " + columns + " FROM " + table + " ORDER BY 1"));
  }
  return out;
}

// The tables with their columns and the indexes, as the backend describes
// them, and PostgreSQL's sequences (names of a PostgreSQL schema left out,
// so two schemas compare).
std::string Shape(db::Database& db) {
  std::string out;
  const bool sqlite = db.dialect().is_sqlite();
  for (const auto& table : schema::TableNames()) {
    out += table + ":\n";
    out += Dump(sqlite ? db.Query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY name",
                                  {table})
                       : db.Query("SELECT column_name, data_type, character_maximum_length, is_nullable, column_default "
                                  "FROM information_schema.columns WHERE table_schema = current_schema() "
                                  "AND table_name = lower(?) ORDER BY column_name",
                                  {table}));
  }
  out += "indexes:\n";
  out += Dump(sqlite ? db.Query("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name")
                     : db.Query("SELECT indexname, replace(indexdef, current_schema() || '.', '') FROM pg_indexes "
                                "WHERE schemaname = current_schema() ORDER BY indexname"));
  if (!sqlite)
    out += "sequences:\n" + Dump(db.Query("SELECT sequence_name FROM information_schema.sequences "
                                          "WHERE sequence_schema = current_schema() ORDER BY sequence_name"));
  return out;
}

std::string Versions(db::Database& db) {
  return Dump(db.Query("SELECT NRVERSAO, DSMUDANCA FROM VERSAOESQUEMA ORDER BY NRVERSAO"));
}

class SchemaVersionsTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    old_ = std::make_unique<ScratchDatabase>(GetParam());
    if (old_->uri().empty()) GTEST_SKIP() << "RETMAN_TEST_PG_URI is not set";
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("retman_versions_" + std::to_string(rd()) + "_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  RunResult Server(std::vector<std::string> args) {
    args.insert(args.begin(), {"--db", old_->uri()});
    return RunServer(args, dir_ / ("run-" + std::to_string(++runs_) + ".log"));
  }

  std::unique_ptr<ScratchDatabase> old_;
  fs::path dir_;
  int runs_ = 0;
};

TEST_P(SchemaVersionsTest, AFirstVersionDatabaseMigratesKeepingEveryRowAndMatchesAFreshOne) {
  std::string rows_before;
  {
    auto db = db::Open(old_->uri());
    MakeFirstVersion(*db);
    rows_before = FirstRows(*db);
    EXPECT_EQ(1, schema::StoredVersion(*db));
  }
  // Not served until migrated.
  try {
    MakeService(old_->uri());
    ADD_FAILURE() << "a first-version database was served";
  } catch (const schema::VersionMismatch& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("schema version 1 and this retman-server needs " +
                                                             std::to_string(schema::CurrentVersion())))
        << e.what();
    EXPECT_NE(std::string::npos, std::string(e.what()).find("--init")) << e.what();
  }

  auto init = Server({"--init", "--no-serve"});
  ASSERT_EQ(0, init.exit_code) << init.output;

  ScratchDatabase fresh(GetParam());
  InitSchema(fresh.uri());
  auto db = db::Open(old_->uri());
  auto today = db::Open(fresh.uri());
  EXPECT_EQ(Shape(*today), Shape(*db));
  EXPECT_EQ(rows_before, FirstRows(*db));
  EXPECT_EQ(schema::CurrentVersion(), schema::StoredVersion(*db));
  EXPECT_EQ(Versions(*today), Versions(*db));
  EXPECT_NO_THROW(MakeService(old_->uri()));

  // A second --init finds nothing to do.
  const std::string shape = Shape(*db), rows = FirstRows(*db), versions = Dump(db->Query("SELECT * FROM VERSAOESQUEMA"));
  auto again = Server({"--init", "--no-serve"});
  ASSERT_EQ(0, again.exit_code) << again.output;
  EXPECT_EQ(shape, Shape(*db));
  EXPECT_EQ(rows, FirstRows(*db));
  EXPECT_EQ(versions, Dump(db->Query("SELECT * FROM VERSAOESQUEMA")));
}

// Each migration also applies to a database made before versions were
// recorded that holds some of its changes already: one made today, its
// version table dropped.
TEST_P(SchemaVersionsTest, ADatabaseFromBeforeVersionsWereRecordedIsMigratedWhereverItStands) {
  InitSchema(old_->uri());
  auto db = db::Open(old_->uri());
  const std::string shape = Shape(*db);
  db->Raw("DROP TABLE VERSAOESQUEMA");
  EXPECT_EQ(1, schema::StoredVersion(*db));
  auto init = Server({"--init", "--no-serve"});
  ASSERT_EQ(0, init.exit_code) << init.output;
  EXPECT_EQ(shape, Shape(*db));
  EXPECT_EQ(schema::CurrentVersion(), schema::StoredVersion(*db));
}

TEST_P(SchemaVersionsTest, ANewerDatabaseIsNeitherMigratedNorServed) {
  InitSchema(old_->uri());
  auto db = db::Open(old_->uri());
  const int newer = schema::CurrentVersion() + 1;
  db->Exec("INSERT INTO VERSAOESQUEMA (NRVERSAO, DSMUDANCA, DTAPLICACAO) VALUES (?, 'de um servidor mais novo', 0)",
           {newer});
  const std::string expected = "the database is at schema version " + std::to_string(newer) +
                               ", newer than this retman-server's " + std::to_string(schema::CurrentVersion());
  auto init = Server({"--init", "--no-serve"});
  EXPECT_EQ(1, init.exit_code);
  EXPECT_NE(std::string::npos, init.output.find(expected)) << init.output;
  auto serve = Server({"--listen", "127.0.0.1:0", "--data-dir", dir_.string()});
  EXPECT_EQ(1, serve.exit_code);
  EXPECT_NE(std::string::npos, serve.output.find(expected)) << serve.output;
  EXPECT_EQ(std::string::npos, serve.output.find("listening")) << serve.output;
}

TEST_P(SchemaVersionsTest, AnEmptyDatabaseIsNotServed) {
  auto serve = Server({"--listen", "127.0.0.1:0", "--data-dir", dir_.string()});
  EXPECT_EQ(1, serve.exit_code);
  EXPECT_NE(std::string::npos, serve.output.find("the database holds no schema: run retman-server --init first"))
      << serve.output;
}

INSTANTIATE_TEST_SUITE_P(Backends, SchemaVersionsTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql),
                         BackendName);

}  // namespace
}  // namespace server::testing
