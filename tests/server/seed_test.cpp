// The demo plant loads on an empty database, its ledger is sound, and the
// ledger check notices a balance that does not match its movements.

#include <cmath>
#include <ctime>

#include "harness.h"
#include "kit/rpc/error.h"
#include "server/service/dispatch.h"
#include "server/service/text.h"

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
  EXPECT_EQ("1|1\n2|7\n3|1\n",
            Dump(Db().Query("SELECT IDSITORDPROD, COUNT(*) FROM ORDPRODUCAO GROUP BY IDSITORDPROD ORDER BY 1")));
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM ORDPRODUCAO O WHERE NOT EXISTS (SELECT 1 FROM ITRETIRADAEST I "
                               "WHERE I.CDFILIAL = O.CDFILIAL AND I.NRORDPROD = O.NRORDPROD)").AsInteger());

  auto s = LoginAs("DEMO", "demo123");
  auto orders = s->Call(kRetMan, "GetOrdemProd", {"0001", "", "", "DEMO"}).AsPacket();
  EXPECT_EQ("0000001002|1\n0000001001|2\n0000001004|2\n0000001005|2\n0000001006|2\n",
            Dump(orders, {"NRORDPROD", "IDSITORDPROD"}));
  // Order 1006's film withdrawal waits for the stock evolution, in the branch
  // whose screen offers it (stock online, orders not closed from the weighing).
  EXPECT_EQ(1u, s->Call(kRetMan, "GetEvolEstq", {"0001", "0000001006", "A"}).AsPacket().rows.size());
  EXPECT_EQ("S|N\n", Dump(Db().Query("SELECT F.IDESTONLINE, M.IDUTBALCWTFECHOP FROM PARAMFILIAL F JOIN PARAMAN M "
                                     "ON M.CDFILIAL = F.CDFILIAL WHERE F.CDFILIAL = '0001'")));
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

// What the lot-item rules need of the demo plant, read through the methods
// the screen calls.
TEST_P(SeedTest, DemoHoldsACaseForEveryLotItemRule) {
  SeedDemo(uri_, {.minimum_hash_cost = true});
  now_ = std::time(nullptr);  // the seed's dates are today's
  const double today = std::floor(LocalDays(now_));
  auto s = LoginAs("DEMO", "demo123");
  auto ask = [&](std::string_view method, const kit::Variant::Array& args) {
    return s->Call(kRetMan, method, args).AsPacket();
  };
  auto positions = [&](const char* method, const char* branch, const char* product) {
    return ask(method, {branch, "0000000400", "PL00000001", kit::DateTime{today + 1}, "", "", "", "", product, "N"});
  };
  auto input = [&](const char* branch, const char* order, const char* product) {
    auto r = Db().QueryRow("SELECT NRRETEST, NRSEQRETPROD FROM ITRETIRADAEST WHERE CDFILIAL = ? AND NRORDPROD = ? "
                           "AND CDPRODUTO = ?",
                           {branch, order, product});
    EXPECT_FALSE(r.empty()) << order << " " << product;
    return kit::Variant::Array{branch, r.empty() ? "" : r[0].AsString(), r.empty() ? "" : r[1].AsString(), product};
  };
  auto stage = [&](const char* branch, const char* made, const char* product) {
    return Dump(Db().Query("SELECT IDLOTEPRETAP, IDUTAPRREQET, IDSEMIACETAP, VRFATOPADR FROM INSUMETAPA "
                           "WHERE CDFILIAL = ? AND CDPRODUTO = ? AND CDPRODINSUMO = ?",
                           {branch, made, product}));
  };

  // Resin: its stage converts by approval; a usable lot of approval 80
  // after the first by validity (less what closed order 1003 drew); the
  // expired and unreleased ones last.
  EXPECT_EQ("N|S|N|0\n", stage("0001", "0000000300", "0000000100"));
  EXPECT_EQ("RA2405-118|98.5|975\nRA2406-080|80|500\nRA2402-031|97|300\nRA2406-007|0|800\n",
            Dump(positions("GetPesqEstMP", "0001", "0000000100"), {"NRLOTEESTQ", "VRAPROVPROD", "QTESTOQDIA"}));
  // Order 1001 keeps its resin withdrawal of 300.
  EXPECT_EQ("001|R|RA2405-118|300\n", Dump(ask("GetLotItRetiEst", [&] {
                                              auto k = input("0001", "0000001001", "0000000100");
                                              k.push_back("N");
                                              return k;
                                            }()),
                                            {"NRSEQRETLOTE", "IDTPRETEST", "NRLOTEESTQ", "QTRETPROD"}));
  // Turpentine (variable factor): Joinville's stage factor is 1, its lot 0.5.
  EXPECT_EQ("S\n", Dump(ask("GetProdFili", {"0002", "0000000103"}), {"IDUTVRFTCONVVAR"}));
  EXPECT_EQ("N|N|N|1\n", stage("0002", "0000000400", "0000000103"));
  EXPECT_EQ("AG2406-500|0.5\n", Dump(positions("GetPesqEstMP", "0002", "0000000103"), {"NRLOTEESTQ", "VRFATOCONV"}));
  EXPECT_EQ("2\n", Dump(Db().Query("SELECT IDSITORDPROD FROM ORDPRODUCAO WHERE NRORDPROD = '0000002002'")));
  // Labels must be the enamel order's own lot, and there are such labels.
  EXPECT_EQ("S|N|N|0\n", stage("0001", "0000000400", "0000000201"));
  EXPECT_EQ("EB2406-020|0001\n", Dump(ask("GetVerifSubLote", {"0001", "0000001002", "A"})));
  EXPECT_EQ("|3000\nEB2406-020|300\nEB2406-021|600\n",
            Dump(positions("GetPesqEstMP", "0001", "0000000201"), {"NRLOTEESTQ", "QTESTOQDIA"}));
  // The semi-finished base: the plan's list leaves out the lot no order of
  // the plan made.
  EXPECT_EQ("N|N|S|0\n", stage("0001", "0000000400", "0000000300"));
  EXPECT_EQ("BB2406-099\nBB2406-050\n", Dump(positions("GetPesqEstMP", "0001", "0000000300"), {"NRLOTEESTQ"}));
  EXPECT_EQ("BB2406-050\n", Dump(positions("GetPesqEstMPPlano", "0001", "0000000300"), {"NRLOTEESTQ"}));
  // Order 1004 is made for the customer, who keeps cans in its warehouse.
  EXPECT_EQ("000000000000000004711\n", Dump(ask("GetOrdProdPed", {"0001", "0000001004", "A", "0000000200"}), {"CDCLIENTE"}));
  EXPECT_EQ("000009|600\n", Dump(ask("GetPosiEstoqClie", {"0001", "0000000200", "000000000000000004711"}),
                                {"CDALMOXARIFE", "QTESTOQDIA"}));
  // Production stock control in branch 0001, and the base is kept in the
  // production warehouse: 1004's base item is a production position.
  EXPECT_EQ("S\n", Dump(ask("GetParaman", {"0001"}), {"IDCTRLESTPROD"}));
  EXPECT_EQ("000003|000001\n", Dump(ask("GetProdFili", {"0001", "0000000300"}), {"CDALMOXPROD", "CDLOCPROD"}));
  {
    auto k = input("0001", "0000001004", "0000000300");
    k.push_back("N");
    EXPECT_EQ("000003|BB2406-050|100\n", Dump(ask("GetLotItRetiEst", k), {"CDALMOXARIFE", "NRLOTEESTQ", "QTRETPROD"}));
  }
  // Order 1005's resin input is tied to an open production loss.
  {
    auto k = input("0001", "0000001005", "0000000100");
    EXPECT_EQ("00002\n", Dump(ask("GetMovePerda", {k[0], k[1], k[2]}), {"NRPERDAOP"}));
  }
  EXPECT_TRUE(CheckLedger(uri_).empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, SeedTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
