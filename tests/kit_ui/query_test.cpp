/*
 * Runs TADOIBQuery against a small SQLite file with three branches. The fixture creates and fills
 * the file through DBGeral's session, then gives the database to the TestHost, which is how a
 * query built with a name alone comes by it. A test sets the SQL text first, then the parameters
 * found in it, opens the query, reads the rows and closes it before running it again. The last two
 * tests need no fixture: one redacts plain strings, the other connects to PostgreSQL when the
 * environment names a cluster.
 */
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "kit/host/test_host.h"
#include "kit/query/adoib_query.h"
#include "kit/query/db_geral.h"

namespace kit::testing {
namespace {

class QueryTest : public ::testing::Test {
 protected:
  QueryTest() {
    path = std::filesystem::temp_directory_path() /
           ("kit_query_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
    // A file left by an earlier run would make CREATE TABLE fail.
    std::filesystem::remove(path);
    db = std::make_unique<DBGeral>(path.string());
    soci::session& s = db->Session();
    s << "CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) PRIMARY KEY, NMFILIAL VARCHAR(30), NRDIAS INTEGER, VRLIMITE DOUBLE)";
    s << "INSERT INTO FILIAL VALUES ('0001', 'Matriz', 3, 1.5)";
    s << "INSERT INTO FILIAL VALUES ('0002', 'Filial Sul', NULL, 2.25)";
    s << "INSERT INTO FILIAL VALUES ('0003', 'Filial Norte', 7, NULL)";
    host.SetDatabase(db.get());
  }
  ~QueryTest() override {
    // The order matters: the host lets go of the pointer before the database is destroyed, and the
    // database is closed before its file is removed.
    host.SetDatabase(nullptr);
    db.reset();
    std::filesystem::remove(path);
  }
  // Each code is followed by a space, the last one too, and the query is left at its end.
  std::string Rows(TADOIBQuery& q) {
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) out += q.FieldByName("CDFILIAL").AsString() + " ";
    return out;
  }

  std::filesystem::path path;
  std::unique_ptr<DBGeral> db;
  TestHost host;
};

TEST_F(QueryTest, EachTextTheBackendRunsBindsNullAndNonNullParameters) {
  struct Case {
    const char* name;
    std::string sql, sql_sqlite;
  };
  // A null parameter makes the function fall back to the column itself, so the condition holds for
  // each of the three rows; "0002" leaves one. The second case's generic text calls a function
  // SQLite does not have, so it passes only when sql_sqlite is run instead.
  const std::vector<Case> cases = {
      {"generic NVL", "SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDFILIAL = NVL(:P_CDFILIAL, CDFILIAL) ORDER BY 1", ""},
      {"own SQLite text",
       "SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = DECODE_NOT_IN_SQLITE(:P_CDFILIAL)",
       "SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDFILIAL = IFNULL(:P_CDFILIAL, CDFILIAL) ORDER BY 1"},
      // SQLite's grammar keeps ISNULL as an operator: the function is
      // reached through its quoted name.
      {"ISNULL", "SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = \"ISNULL\"(:P_CDFILIAL, CDFILIAL) ORDER BY 1", ""},
      {"NVLSTR", "SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = NVLSTR(:P_CDFILIAL, CDFILIAL) ORDER BY 1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TADOIBQuery q("qryFilial");
    q.SQL = c.sql;
    q.SQL_SQLITE = c.sql_sqlite;
    q.ParamByName("P_CDFILIAL").Clear();
    q.Open();
    EXPECT_EQ(Rows(q), "0001 0002 0003 ");
    q.Close();
    // Lower case here and upper case in the text: parameter names match whatever their case.
    q.ParamByName("p_cdfilial").SetAsString("0002");
    q.Open();
    EXPECT_EQ(Rows(q), "0002 ");
    EXPECT_FALSE(q.IsEmpty());
  }
}

TEST_F(QueryTest, NvlStrTreatsABlankTextAsMissing) {
  TADOIBQuery q("qryFilial", db.get());
  q.SQL = "SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = NVLSTR(:P_CDFILIAL, CDFILIAL) ORDER BY 1";
  q.ParamByName("P_CDFILIAL").SetAsString("   ");
  q.Open();
  EXPECT_EQ(Rows(q), "0001 0002 0003 ");
}

TEST_F(QueryTest, FieldsAreTypedFromTheResultAndReadOnly) {
  TADOIBQuery q("qryFilial");
  q.SQL = "SELECT CDFILIAL, NRDIAS, VRLIMITE FROM FILIAL WHERE CDFILIAL = :P ORDER BY 1";
  q.ParamByName("P").SetAsString("0001");
  q.Open();
  EXPECT_EQ(q.FieldByName("NRDIAS").DataType(), FieldType::Integer);
  EXPECT_EQ(q.FieldByName("VRLIMITE").DataType(), FieldType::Float);
  EXPECT_EQ(q.FieldByName("NRDIAS").AsInteger(), 3);
  EXPECT_EQ(q.FieldByName("VRLIMITE").AsFloat(), 1.5);
  EXPECT_TRUE(q.FieldByName("CDFILIAL").ReadOnly());
}

TEST_F(QueryTest, PredeclaredFieldsKeepTheirLabelsAndWidths) {
  TADOIBQuery q("qryFilial");
  // Declared in the other order than the SELECT lists them, so the values must be matched by name.
  q.AddField({"CDFILIAL", FieldType::String, 4, "Código"});
  q.AddField({"NMFILIAL", FieldType::String, 30, "Nome"});
  q.SQL = "SELECT NMFILIAL, CDFILIAL FROM FILIAL ORDER BY CDFILIAL";
  q.Open();
  EXPECT_EQ(q.FieldByName("CDFILIAL").DisplayLabel(), "Código");
  EXPECT_EQ(q.FieldByName("NMFILIAL").Size(), 30);
  EXPECT_EQ(q.FieldByName("NMFILIAL").AsString(), "Matriz");
  EXPECT_EQ(q.RecordCount(), 3);
}

TEST_F(QueryTest, EmptyResultAndBeforeOpen) {
  TADOIBQuery q("qryFilial");
  q.AddField({"CDFILIAL", FieldType::String, 4, "Código"});
  q.SQL = "SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = :P";
  int before = 0;
  q.BeforeOpen = [&](ClientDataSet&) {
    ++before;
    // Replaces the "0001" set below; "9999" is no branch, so the empty result shows that the event
    // ran before the parameter was bound.
    q.ParamByName("P").SetAsString("9999");  // runs before the text
  };
  q.ParamByName("P").SetAsString("0001");
  q.Open();
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(before, 1);
  q.Close();
  q.BeforeOpen = nullptr;
  q.ParamByName("P").SetAsString("0001");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1);
}

TEST_F(QueryTest, ParametersAreNeverSplicedAndErrorsAreClear) {
  TADOIBQuery q("qryFilial");
  q.SQL = "SELECT CDFILIAL FROM FILIAL WHERE NMFILIAL = :P_NOME";
  // Spliced in, this would read NMFILIAL = 'x' OR '1'='1' and return all three rows; bound, it is
  // a name that no branch has.
  q.ParamByName("P_NOME").SetAsString("x' OR '1'='1");
  q.Open();
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_THROW(q.ParamByName("P_OUTRO"), DataSetError);
  TADOIBQuery bad("qryRuim");
  bad.SQL = "SELECT * FROM TABELA_QUE_NAO_EXISTE";
  try {
    bad.Open();
    FAIL() << "no error";
  } catch (const DataSetError& e) {
    EXPECT_NE(std::string(e.what()).find("qryRuim: "), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("TABELA_QUE_NAO_EXISTE"), std::string::npos);
  }
  // Left out are the quoted :NAO, the ::int cast and the :C in the comment; :A appears twice and
  // is listed once, and b keeps its case.
  EXPECT_EQ(TADOIBQuery::ParamNames("SELECT ':NAO' , a::int, :A, :b FROM t WHERE x=:A -- :C\n"),
            (std::vector<std::string>{"A", "b"}));
}

TEST(DbUri, PasswordsAreRedacted) {
  EXPECT_EQ(RedactUri("postgresql://ret:segredo@db:5432/retman"), "postgresql://ret:***@db:5432/retman");
  EXPECT_EQ(RedactUri("host=db password=segredo dbname=x"), "host=db password=*** dbname=x");
  EXPECT_EQ(RedactUri("/tmp/a.db"), "/tmp/a.db");
}

// A plant's database named by a plain URI, with no parameters, as an
// operator's settings hold it (soci alone took its last segment plus "=" for
// the database's name).
TEST(DatabaseUriTest, APostgresqlUriWithoutParametersOpensItsDatabase) {
  const char* env = std::getenv("RETMAN_TEST_PG_URI");
  if (!env || !*env) GTEST_SKIP() << "RETMAN_TEST_PG_URI names no PostgreSQL cluster";
  std::string uri = env;
  // Cuts off the parameters; with no '?' find gives npos and substr keeps the whole text.
  uri = uri.substr(0, uri.find('?'));
  DBGeral db(uri);
  int one = 0;
  db.Session() << "SELECT 1", soci::into(one);
  EXPECT_EQ(1, one);
}

}  // namespace
}  // namespace kit::testing
