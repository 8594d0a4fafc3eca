// The demo plant loads on an empty database, its ledger is sound, and the
// ledger check notices a balance that does not match its movements.

#include "harness.h"
#include "rpc/error.h"
#include "server/service/dispatch.h"

namespace server::testing {
namespace {

class SeedTest : public ServerTest {};

TEST_P(SeedTest, DemoLoadsWithASoundLedgerAndServesTheDemoOperator) {
  SeedDemo(uri_, {.minimum_hash_cost = true});
  EXPECT_TRUE(CheckLedger(uri_).empty());

  // Opening balances went through the ledger: every position has launch items.
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM POSIESTOQ P WHERE NOT EXISTS (SELECT 1 FROM ITLANCTOEST I "
                               "WHERE I.CDFILIAL = P.CDFILIAL AND I.CDPRODUTO = P.CDPRODUTO AND "
                               "I.NRLOTEESTQ = P.NRLOTEESTQ)").AsInteger());
  // Orders in each situation, with planned inputs exploded from their process.
  EXPECT_EQ("1|1\n2|4\n3|1\n",
            Dump(Db().Query("SELECT IDSITORDPROD, COUNT(*) FROM ORDPRODUCAO GROUP BY IDSITORDPROD ORDER BY 1")));
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM ORDPRODUCAO O WHERE NOT EXISTS (SELECT 1 FROM ITRETIRADAEST I "
                               "WHERE I.CDFILIAL = O.CDFILIAL AND I.NRORDPROD = O.NRORDPROD)").AsInteger());

  auto s = LoginAs("DEMO", "demo123");
  auto orders = s->Call(kRetMan, "GetOrdemProd", {"0001", "", "", "DEMO"}).AsPacket();
  EXPECT_EQ("0000001002|1\n0000001001|2\n0000001004|2\n0000001005|2\n",
            Dump(orders, {"NRORDPROD", "IDSITORDPROD"}));
  auto perms = s->Call(kRetMan, "getPermissao", {"", "IINP"}).AsPacket();
  EXPECT_EQ("DEMO|\n", Dump(perms, {"CDOPERADOR", "CDSENHOPER"}));
  auto alop = s->Call(kRetMan, "getPermissao", {"", "ALOP"}).AsPacket();
  EXPECT_EQ("DEMO\nJOAO\n", Dump(alop, {"CDOPERADOR"}));
  EXPECT_THROW(LoginAs("DEMO", "demo1234"), rpc::ServerError);
}

TEST_P(SeedTest, SeedRefusesADatabaseWithData) {
  SeedDemo(uri_, {.minimum_hash_cost = true});
  try {
    SeedDemo(uri_, {.minimum_hash_cost = true});
    FAIL() << "second seed accepted";
  } catch (const rpc::ServerError& e) {
    EXPECT_EQ(rpc::ErrorCode::DatabaseNotEmpty, e.code());
    EXPECT_STREQ("O banco já contém dados; a demonstração só é carregada num banco vazio.", e.what());
  }
}

TEST_P(SeedTest, CheckNamesABalanceThatDisagreesWithItsMovements) {
  SeedDemo(uri_, {.minimum_hash_cost = true});
  Db().Exec("UPDATE POSIESTOQ SET QTTOTALESTOQ = QTTOTALESTOQ + 5 WHERE CDPRODUTO = '0000000101' AND NRLOTEESTQ = 'TI2405-015'");
  Db().Exec("UPDATE SALDODIA SET QTESTOQDIA = QTESTOQDIA - 1 WHERE CDPRODUTO = '0000000102' AND NRLOTEESTQ = 'CC2405-002' AND QTMOVDIA = 650");
  auto problems = CheckLedger(uri_);
  ASSERT_EQ(2u, problems.size());
  EXPECT_EQ("0001/0000000101/000001/000001/TI2405-015/0001", problems[0].position);
  EXPECT_EQ("current balance", problems[0].what);
  EXPECT_DOUBLE_EQ(1155, problems[0].stored);
  EXPECT_DOUBLE_EQ(1150, problems[0].from_movements);
  EXPECT_EQ("0001/0000000102/000001/000001/CC2405-002/0001", problems[1].position);
  EXPECT_EQ(0u, problems[1].what.rfind("balance on ", 0));
}

INSTANTIATE_TEST_SUITE_P(Backends, SeedTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
