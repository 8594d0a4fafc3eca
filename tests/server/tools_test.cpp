// The lot inheritance (GetHerancaLote, SetIns_LotItRetEst) and the input
// substitution (getSubProd, trocaInsumo) on both backends: what they answer,
// what they write, and that every refusal writes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lot_fixture.h"
#include "kit/rpc/error.h"

namespace server::testing {
namespace {

using kit::Variant;

// Each test starts from the lot fixture plus three inheritable lots of order kOrder and two
// permitted substitutes of P101. Inherit, Marked and Swap build the argument lists the server
// methods take. Inputs, Items and AllItems read the stored rows straight from the database, so a
// test compares what was written, not only what was answered. A refusal test takes these dumps
// before the call and expects the same text after it.
class ToolsTest : public LotFixtureTest {
 protected:
  void SetUp() override {
    LotFixtureTest::SetUp();
    // A skip raised in the base SetUp returns only from that function, so without this check the
    // inserts below would still run.
    if (IsSkipped()) return;
    db::Transaction tx(Db(), true);
    // The lots go in as PV3, PV1, L1, the reverse of the order GetHerancaLote must answer, so a
    // listing in insertion order would fail its test.
    for (auto [prod, lot] : {std::pair{"P101", "PV3"}, {"P101", "PV1"}, {"P100", "L1"}})
      db::Insert(Db(), "HERANCALOTE", {{"CDFILIAL", "0001"}, {"NRORDPROD", kOrder}, {"NRSUBORDPROD", "A"},
                                       {"CDPRODUTO", prod}, {"NRLOTEESTQ", lot}, {"NRSUBLOTE", "0001"}});
    // The pigment may be replaced by the resin (planned) or the solvent (not).
    db::Insert(Db(), "PRODSUBST", {{"CDPRODUTO", "P101"}, {"CDPRODSUBST", "P100"}, {"VRFATORSUBST", 1.0}});
    // The factor 0.5 does not scale what trocaInsumo plans: 15 marked for P105 is stored as 15.
    db::Insert(Db(), "PRODSUBST", {{"CDPRODUTO", "P101"}, {"CDPRODSUBST", "P105"}, {"VRFATORSUBST", 0.5}});
    // A transaction that ends without Commit writes nothing, so the rows would be missing from
    // every test.
    tx.Commit();
    pigment_ = Input("P101");
  }

  // The order's planned inputs and lot items as stored, one line each.
  std::string Inputs() {
    return Dump(Db().Query("SELECT CDPRODUTO, NRSEQRETPROD, CDETAPAPROD, QTPRERETPROD, CDTIPORETI FROM ITRETIRADAEST "
                           "WHERE NRORDPROD = ? ORDER BY CDPRODUTO, NRSEQRETPROD",
                           {kOrder}));
  }
  // Limited to one input by its full key: withdrawal, sequence and product.
  std::string Items(const InputKey& k) {
    return Dump(Db().Query("SELECT NRSEQRETLOTE, IDTPRETEST, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, "
                           "QTRETPROD, IDMANUAL, CDOPERADORRETI FROM LOTITRETIEST WHERE NRRETEST = ? "
                           "AND NRSEQRETPROD = ? AND CDPRODUTO = ? ORDER BY NRSEQRETLOTE",
                           {k.withdrawal, k.sequence, k.product}));
  }
  // Has no filter, so a refused call that touched the items of another input would show up as
  // well.
  std::string AllItems() {
    return Dump(Db().Query("SELECT CDPRODUTO, NRSEQRETLOTE, QTRETPROD FROM LOTITRETIEST ORDER BY CDPRODUTO, NRSEQRETLOTE"));
  }
  // Empty `wh` and `loc` leave the stock position for the server to find. The one quantity fills
  // all three quantity arguments, and the time sent is noon of today_, half a day past the date.
  Variant::Array Inherit(const InputKey& k, const char* wh, const char* loc, const char* lot, double qty,
                         const char* type = "") {
    return {"0001", k.withdrawal, k.sequence, k.product, wh, loc, lot, "0001", type, qty, qty, qty,
            kit::DateTime{today_ + 0.5}};
  }
  // Takes the order's lock in the name of the session's own operator. It stays until the same
  // method is called with DELETE, so a test that goes on afterwards has to release it.
  void Lock(Session& s) {
    s.Call(kRetMan, "SetAcaoRetiradaOp", {"0001", pigment_.withdrawal, kOrder, "A", "P101", s.info().operator_code,
                                         "EDICAO"});
  }

  // The substitutes of the pigment with `marks` ("product" -> quantity) marked.
  Variant Marked(std::initializer_list<std::pair<const char*, double>> marks) {
    // Starts from the server's own answer, so the packet has the columns trocaInsumo expects: 0 is
    // the mark, 2 the substitute and 5 the quantity. A product in `marks` that the list does not
    // offer matches no row and is ignored.
    kit::DataPacket p = ana_->Call(kRetMan, "getSubProd", {"P101", "ANA"}).AsPacket();
    for (kit::RowRef row : p.rows)
      for (auto [prod, q] : marks)
        if (row[2].AsString() == prod) {
          row[0] = Variant("S");
          row[5] = Variant(q);
        }
    return Variant(std::move(p));
  }
  // trocaInsumo of the pigment as the screen sends it; `planned` is the
  // quantity the screen shows.
  Variant::Array Swap(const Variant& subst, double planned = 50, const char* order = kOrder) {
    // Date, type and step are read from the stored row at the moment of the call, so they match
    // it. Only `planned` and `order` can be made to disagree. P101 must therefore still be planned
    // when this runs.
    auto r = Db().QueryRow("SELECT DTRETPROD, CDTIPORETI, CDETAPAPROD FROM ITRETIRADAEST WHERE NRRETEST = ? "
                           "AND NRSEQRETPROD = ? AND CDPRODUTO = 'P101'",
                           {pigment_.withdrawal, pigment_.sequence});
    // A null type is sent as an empty string.
    return {subst, "P101", "0001", pigment_.withdrawal, pigment_.sequence, planned,
            kit::DateTime{r[0].AsFloat()}, r[1].IsNull() ? "" : r[1].AsString(), order, "A",
            r[2].AsString(), "PF1"};
  }

  InputKey pigment_;
};

TEST_P(ToolsTest, GetHerancaLoteListsTheOrdersInheritableLotsByProductAndLot) {
  // The suborder is sent as "a" and still finds the rows stored under "A".
  EXPECT_EQ("L1|0001|P100\nPV1|0001|P101\nPV3|0001|P101\n",
            Dump(Ask(*ana_, "GetHerancaLote", {"0001", kOrder, "a"})));
  // An order without inheritable lots gets an empty answer; one that cannot be found is an error.
  EXPECT_EQ("", Dump(Ask(*ana_, "GetHerancaLote", {"0001", "0000000002", "A"})));
  EXPECT_EQ("not_found: ordem de produção 0001/0000000404A",
            ErrorOf(*ana_, kRetMan, "GetHerancaLote", {"0001", "0000000404", "A"}));
}

TEST_P(ToolsTest, SetInsLotItRetEstReplacesTheInputsItemsTakingTheLotsFirstOfferedPosition) {
  // Pins the starting point: three items, of both types R and D, which the call must reduce to a
  // single R item numbered 001 again.
  ASSERT_EQ("001|R|000001|000002|PV1|0001|30|S|ANA\n"
            "002|R|000001|000001|PV2|0001|20|S|ANA\n"
            "003|D|000001|000001|PV2|0001|4|S|ANA\n",
            Items(pigment_));
  const std::string resin = Items(Input("P100"));
  const auto answer = Ask(*ana_, "SetIns_LotItRetEst", Inherit(pigment_, "", "", "PV3", 5));
  EXPECT_EQ("001|R|000001|000001|PV3|0001|5|N|ANA\n", Items(pigment_));
  EXPECT_EQ("001\n", Dump(answer, {"NRSEQRETLOTE"}));
  EXPECT_EQ(resin, Items(Input("P100")));  // another input's items stay
  // The call sent noon, today_ + 0.5, and the stored value is the bare date. One P101 item is left
  // by now, so the query needs no further key.
  EXPECT_EQ(today_, Db().QueryValue("SELECT DTLANCRETDEV FROM LOTITRETIEST WHERE CDPRODUTO = 'P101'").AsFloat());
  // The order's lock is the caller's now, as after any lot-item save.
  EXPECT_EQ("ANA\n", Dump(Db().Query("SELECT CDOPERADOR FROM TRAVAOP")));
}

TEST_P(ToolsTest, SetInsLotItRetEstKeepsAWarehouseAndLocationThatArrive) {
  // The resin's items gone, its lot comes from where the caller says.
  const InputKey resin = Input("P100");
  Db().Exec("DELETE FROM LOTITRETIEST WHERE CDPRODUTO = 'P100'");
  Ask(*ana_, "SetIns_LotItRetEst", Inherit(resin, "000001", "000001", "L1", 100));
  EXPECT_EQ("001|R|000001|000001|L1|0001|100|N|ANA\n", Items(resin));
}

struct Refusal {
  const char* name;
  const char* who;      // ANA, BETO or CAIO
  const char* lot;
  double quantity;
  bool locked_by_beto;
  // Empty when the test checks only that the error begins with "forbidden: ".
  const char* error;
};

// Each refusal leaves the input's items as they were: the deletions and the
// insert are one transaction.
TEST_P(ToolsTest, SetInsLotItRetEstRefusesAndWritesNothing) {
  const Refusal cases[] = {
      {"no position of the lot", "ANA", "NADA", 5, false,
       "not_found: posição em estoque do lote NADA/0001 do produto P101"},
      {"no quantity", "ANA", "PV3", 0, false, "forbidden: Quantidade movimentada deve ser maior que zero."},
      {"another operator holds the order", "ANA", "PV3", 5, true,
       "forbidden: Esta OP já está sendo alterada pelo usuário BETO REIS"},
      {"without the maintenance permission", "CAIO", "PV3", 5, false, ""},
  };
  auto caio = LoginAs("CAIO", "caio3");
  // One snapshot serves all the cases, because none of them may change the items.
  const std::string before = AllItems();
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.name);
    if (r.locked_by_beto) Lock(*beto_);
    Session& s = std::string(r.who) == "CAIO" ? *caio : *ana_;
    const std::string error = ErrorOf(s, kRetMan, "SetIns_LotItRetEst", Inherit(pigment_, "", "", r.lot, r.quantity));
    if (*r.error)
      EXPECT_EQ(r.error, error);
    else
      EXPECT_EQ(0u, error.rfind("forbidden: ", 0)) << error;
    EXPECT_EQ(before, AllItems());
    // Releases BETO's lock before the next case. CAIO's case checks only the "forbidden: " prefix,
    // so a lock left behind could satisfy it for the wrong reason.
    if (r.locked_by_beto)
      beto_->Call(kRetMan, "SetAcaoRetiradaOp", {"0001", pigment_.withdrawal, kOrder, "A", "P101", "BETO", "DELETE"});
  }
}

TEST_P(ToolsTest, GetSubProdListsTheSubstitutesUnmarkedInTheOperatorsNames) {
  EXPECT_EQ("N|P101|P100|01.001.0001|RESINA|0\nN|P101|P105|01.009.0105|SOLVENTE|0\n",
            Dump(Ask(*ana_, "getSubProd", {"P101", "ANA"})));
  // The first 30 characters are exactly the first row with its line end, so only the resin's short
  // name in BETO's listing is compared.
  EXPECT_EQ("N|P101|P100|01.001.0001|RES|0\n", Dump(Ask(*beto_, "getSubProd", {"P101", "BETO"})).substr(0, 30));
  // Substitution runs one way: P100 may replace P101, but that gives P100 no substitutes of its
  // own.
  EXPECT_EQ("", Dump(Ask(*ana_, "getSubProd", {"P100", "ANA"})));
  EXPECT_EQ("not_found: produto P999", ErrorOf(*ana_, kRetMan, "getSubProd", {"P999", "ANA"}));
  // ANA's session may not ask for the list in BETO's name.
  EXPECT_EQ(0u, ErrorOf(*ana_, kRetMan, "getSubProd", {"P101", "BETO"}).rfind("forbidden: ", 0));
}

TEST_P(ToolsTest, TrocaInsumoAddsToAPlannedSubstituteAndPlansTheOtherInTheInputsWithdrawal) {
  const std::string was = Inputs();
  ASSERT_EQ("P100|0001|0000000010|100|01\nP101|0002|0000000010|50|01\nP104|0001|0000000020|50|01\n", was);
  const Variant answer = ana_->Call(kRetMan, "trocaInsumo", Swap(Marked({{"P100", 10.5}, {"P105", 15}})));
  EXPECT_EQ(2, answer.AsInteger());
  // The resin was already planned, so its row grows from 100 to 110.5. The solvent was not, so it
  // gets a new row with sequence 0003, following the pigment's 0002, and the step and type the
  // pigment had.
  EXPECT_EQ("P100|0001|0000000010|110.5|01\nP104|0001|0000000020|50|01\nP105|0003|0000000010|15|01\n", Inputs());
  // The pigment went with its unposted lot items; the resin kept its own.
  EXPECT_EQ("P100|001|100\n", AllItems());
  EXPECT_EQ(pigment_.withdrawal,
            Db().QueryValue("SELECT NRRETEST FROM ITRETIRADAEST WHERE CDPRODUTO = 'P105'").AsString());
}

TEST_P(ToolsTest, TrocaInsumoRefusesAnInputTiedToAProductionLossAndTheLossKeepsItsInput) {
  Db().Exec("INSERT INTO PERDAOP (CDFILIAL, NRPERDAOP, NRORDPROD, NRSUBORDPROD, CDETAPAPROD, NRRETEST, NRSEQRETPROD, "
            "CDPRODUTO, QTPERDA, DTPERDA) VALUES ('0001', '00001', ?, 'A', '0000000010', ?, ?, 'P101', 2, 1)",
            {kOrder, pigment_.withdrawal, pigment_.sequence});
  const std::string inputs = Inputs(), items = AllItems();
  EXPECT_EQ("forbidden: Este insumo não pode ser substituído pois está associado a uma perda.",
            ErrorOf(*ana_, kRetMan, "trocaInsumo", Swap(Marked({{"P100", 10}, {"P105", 15}}))));
  EXPECT_EQ(inputs, Inputs());
  EXPECT_EQ(items, AllItems());
  // The join counts 1 only while the loss still exists and matches its input on all four key
  // columns; the two dumps above do not read PERDAOP.
  EXPECT_EQ(1, Db().QueryValue("SELECT COUNT(*) FROM PERDAOP P JOIN ITRETIRADAEST I ON I.CDFILIAL = P.CDFILIAL "
                               "AND I.NRRETEST = P.NRRETEST AND I.NRSEQRETPROD = P.NRSEQRETPROD "
                               "AND I.CDPRODUTO = P.CDPRODUTO")
                   .AsInteger());
}

TEST_P(ToolsTest, TrocaInsumoRefusesAndWritesNothing) {
  struct Case {
    const char* name;
    // A function, so that the arguments are built after `before` has run and from the rows as they
    // are then.
    std::function<Variant::Array()> args;
    std::function<void()> before;
    // Null when any error at all is accepted.
    const char* error;
  };
  // The cases share one database and run in this order, each on what the earlier ones left. BETO's
  // lock stays until the closed-order case releases it, and the order then remains closed for the
  // case after it.
  const Case cases[] = {
      {"nothing marked", [&] { return Swap(Marked({})); }, nullptr,
       "bad_arguments: trocaInsumo: nenhum produto substituto marcado"},
      {"a marked substitute without quantity", [&] { return Swap(Marked({{"P100", 10}, {"P105", 0}})); }, nullptr,
       "bad_arguments: trocaInsumo: a quantidade do produto substituto P105 deve ser maior que 0"},
      {"a product that is no substitute",
       [&] {
         kit::DataPacket p = Marked({{"P100", 10}}).AsPacket();
         // Row 0 is the marked P100, which the listing puts first; the product is overwritten by
         // hand because Marked can only mark substitutes that were offered.
         p.rows[0][2] = Variant("P104");
         return Swap(Variant(std::move(p)));
       },
       nullptr, "forbidden: trocaInsumo: o produto P104 não é substituto de P101"},
      {"the input changed since the screen read it", [&] { return Swap(Marked({{"P100", 10}}), 49); }, nullptr,
       "forbidden: o insumo foi alterado pelo operador ANA LIMA; atualize a tela"},
      {"another order's input", [&] { return Swap(Marked({{"P100", 10}}), 50, "0000000002"); }, nullptr, nullptr},
      {"another operator holds the order", [&] { return Swap(Marked({{"P100", 10}})); }, [&] { Lock(*beto_); },
       "forbidden: Esta OP já está sendo alterada pelo usuário BETO REIS"},
      {"the order is closed", [&] { return Swap(Marked({{"P100", 10}})); },
       [&] {
         // With BETO's lock still held, the refusal could name him instead of the closed order.
         beto_->Call(kRetMan, "SetAcaoRetiradaOp",
                     {"0001", pigment_.withdrawal, kOrder, "A", "P101", "BETO", "DELETE"});
         Db().Exec("UPDATE ORDPRODUCAO SET IDSITORDPROD = '3' WHERE NRORDPROD = ?", {kOrder});
       },
       "forbidden: trocaInsumo: a ordem de produção 0000000001A está encerrada"},
      {"the input was posted", [&] { return Swap(Marked({{"P100", 10}})); },
       [&] { Db().Exec("UPDATE ITRETIRADAEST SET NRLANCESTQ = '0000000099' WHERE CDPRODUTO = 'P101'"); },
       nullptr},
  };
  // Gives every input a known last operator, whose name the changed-input refusal must quote. That
  // case sends 49 while 50 is stored.
  Db().Exec("UPDATE ITRETIRADAEST SET CDOPERULTATU = 'ANA'");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before();
    // Taken after `before`, so the case's own preparation is not mistaken for a write by
    // trocaInsumo.
    const std::string inputs = Inputs(), items = AllItems();
    const std::string error = ErrorOf(*ana_, kRetMan, "trocaInsumo", c.args());
    if (c.error)
      EXPECT_EQ(c.error, error);
    else
      EXPECT_FALSE(error.empty());
    EXPECT_EQ(inputs, Inputs());
    EXPECT_EQ(items, AllItems());
  }
  auto caio = LoginAs("CAIO", "caio3");
  // Marked still reads the list through ANA's session; only the swap itself is sent by CAIO.
  EXPECT_EQ(0u, ErrorOf(*caio, kRetMan, "trocaInsumo", Swap(Marked({{"P100", 10}}))).rfind("forbidden: ", 0));
}

// Both backends must give the same text, which is why the dump queries that can return several
// rows have an ORDER BY.
INSTANTIATE_TEST_SUITE_P(Backends, ToolsTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
