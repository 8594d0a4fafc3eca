// The packaging and proportion methods (getEmbProporcional,
// recalcQtEmbalagem, getMaxInsumo, GetCalculaInsumos) on both backends: what
// they answer, what they write, and that every refusal writes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lot_fixture.h"
#include "kit/data/format.h"
#include "kit/rpc/error.h"

namespace server::testing {
namespace {

using kit::Variant;

// Watches the planned quantities in ITRETIRADAEST around each call: Inputs() dumps them with the
// operator who last changed them, and comparing dumps proves that a call wrote or did not write.
// SetUp gives the pigment, P101, a packaging proportion and keeps its keys in pigment_, from which
// the tests build recalcQtEmbalagem calls through Recalc(); Calcula() builds the arguments for
// redoing a whole order. States such as a posted input or a planned order are made by direct
// updates, and edit locks by BETO's session.
class PackagingTest : public LotFixtureTest {
 protected:
  void SetUp() override {
    LotFixtureTest::SetUp();
    if (IsSkipped()) return;
    // The pigment goes two to each unit its stage quantity covers.
    Db().Exec("UPDATE INSUMETAPA SET QTEMBPROPOR = 2 WHERE CDPRODINSUMO = 'P101'");
    pigment_ = Input("P101");
  }

  // The order's planned inputs as stored: product, planned quantity and who
  // changed them last.
  std::string Inputs() {
    // CDOPERULTATU is null until a call stores a quantity, so even a write that leaves the number
    // unchanged shows up in the dump.
    return Dump(Db().Query("SELECT CDPRODUTO, QTPRERETPROD, CDOPERULTATU FROM ITRETIRADAEST WHERE NRORDPROD = ? "
                           "ORDER BY CDPRODUTO",
                           {kOrder}));
  }
  // FloatToStr writes a decimal comma while Dump writes a point, so the same stored quantity is
  // expected as 12,5 from here and as 12.5 from Inputs().
  static std::string Number(const Variant& v) { return kit::FloatToStr(v.AsFloat()); }

  // By default this names lot item 001 of lot PV1, of kind R. The product comes first and the
  // branch second, unlike the other calls here.
  Variant::Array Recalc(const InputKey& k, double qty, const char* item = "001", const char* lot = "PV1",
                        const char* kind = "R") {
    return {k.product, "0001", k.withdrawal, k.sequence, qty, lot, "0001", kind, item};
  }
  Variant::Array Calcula(const char* op = "ANA", const char* order = kOrder, const char* process = "PF1") {
    // The sub-order goes in lower case although the order is stored with A, so each test using
    // these arguments also relies on the match ignoring case.
    return {"0001", order, "a", "P300", process, "PL1", op, "N"};
  }

  InputKey pigment_;
};

TEST_P(PackagingTest, GetEmbProporcionalAnswersTheInputsProportionAndQuantityPerUnit) {
  const Variant answer = ana_->Call(kRetMan, "getEmbProporcional", {"0001", "P300", "PF1", "P101"});
  // 0.25 is the stage quantity per unit, which for 200 units gives the 50 planned for P101; 2 is
  // the proportion set in SetUp. The second packet repeats the quantity alone.
  EXPECT_EQ("P300|P101|0.25|2\n", Dump(answer[0].AsPacket()));
  EXPECT_EQ("0.25\n", Dump(answer[1].AsPacket()));
  // An input with no proportion set answers zero; one not in the process, nothing.
  EXPECT_EQ("P300|P104|0.25|0\n",
            Dump(ana_->Call(kRetMan, "getEmbProporcional", {"0001", "P300", "PF1", "P104"})[0].AsPacket()));
  const Variant none = ana_->Call(kRetMan, "getEmbProporcional", {"0001", "P300", "PF1", "P105"});
  // P105 is not an input of the process: both packets must be empty, and joining the two dumps
  // checks them at once.
  EXPECT_EQ("", Dump(none[0].AsPacket()) + Dump(none[1].AsPacket()));
  // A stage row without a quantity per unit gives no proportion.
  Db().Exec("UPDATE INSUMETAPA SET QTINSUMETAPA = 0 WHERE CDPRODINSUMO = 'P101'");
  EXPECT_EQ("", Dump(ana_->Call(kRetMan, "getEmbProporcional", {"0001", "P300", "PF1", "P101"})[0].AsPacket()));
}

TEST_P(PackagingTest, RecalcQtEmbalagemStoresThePlannedQuantityOfTheLotItemsInput) {
  const std::string before = Inputs();
  ASSERT_EQ("P100|100|null\nP101|50|null\nP104|50|null\n", before);
  // The answer is the quantity stored. It replaces the planned 50 and is not added to it.
  EXPECT_EQ("8", Number(ana_->Call(kRetMan, "recalcQtEmbalagem", Recalc(pigment_, 8))));
  EXPECT_EQ("P100|100|null\nP101|8|ANA\nP104|50|null\n", Inputs());
  // The lot items keep what was moved.
  EXPECT_EQ("30", Number(Db().QueryValue("SELECT QTRETPROD FROM LOTITRETIEST WHERE NRRETEST = ? AND NRSEQRETPROD = ? "
                                         "AND CDPRODUTO = 'P101' AND NRSEQRETLOTE = '001'",
                                         {pigment_.withdrawal, pigment_.sequence})));
  // Without a lot item: the input its own keys name.
  const InputKey water = Input("P104");
  EXPECT_EQ("12,5", Number(ana_->Call(kRetMan, "recalcQtEmbalagem",
                                      {"P104", "0001", water.withdrawal, water.sequence, 12.5, "", "", "", ""})));
  EXPECT_EQ("P100|100|null\nP101|8|ANA\nP104|12.5|ANA\n", Inputs());
}

TEST_P(PackagingTest, RecalcQtEmbalagemRefusalsWriteNothing) {
  // prepare and args are functions so that they run inside the loop, after the previous case has
  // been undone. error is only the start of the expected text, because some messages go on with
  // keys that are not fixed here.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::function<Variant::Array()> args;
    const char* error;
    Session* who = nullptr;
  };
  const std::vector<Case> cases = {
      {"no quantity", nullptr, [&] { return Recalc(pigment_, 0.0000001); },
       "bad_arguments: recalcQtEmbalagem: a quantidade de embalagem deve ser maior que 0"},
      {"unknown input", nullptr, [&] { return Recalc({pigment_.withdrawal, "0099", "P101"}, 8); },
       "not_found: insumo "},
      {"another lot item", nullptr, [&] { return Recalc(pigment_, 8, "001", "PV2"); }, "not_found: item de lote "},
      {"no keys of an input", nullptr, [&] { return Variant::Array{"P101", "0001", "", "", 8.0, "", "", "", ""}; },
       "bad_arguments: recalcQtEmbalagem: informe a retirada e a sequência do insumo P101"},
      {"the keys in another branch", nullptr,
       [&] { return Variant::Array{"P101", "0002", pigment_.withdrawal, pigment_.sequence, 8.0, "", "", "", ""}; },
       "not_found: insumo 0002/"},
      {"posted", [&] { Db().Exec("UPDATE ITRETIRADAEST SET NRLANCESTQ = '0000000001' WHERE CDPRODUTO = 'P101'"); },
       [&] { return Recalc(pigment_, 8); }, "forbidden: recalcQtEmbalagem: o insumo "},
      {"order planned", [&] { Db().Exec("UPDATE ORDPRODUCAO SET IDSITORDPROD = '1' WHERE NRORDPROD = ?", {kOrder}); },
       [&] { return Recalc(pigment_, 8); },
       "forbidden: recalcQtEmbalagem: a ordem de produção 0000000001A não está em produção"},
      {"held by another", [&] { beto_->Call(kRetMan, "SetAcaoRetiradaOp", {"0001", pigment_.withdrawal, kOrder, "A",
                                                                           "P101", "BETO", "EDICAO"}); },
       [&] { return Recalc(pigment_, 8); }, "forbidden: Esta OP já está sendo alterada pelo usuário BETO REIS"},
  };
  // One dump serves each case, because prepare changes only things that Inputs() does not show:
  // the posting number, the order's situation and the edit lock.
  const std::string before = Inputs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.prepare) c.prepare();
    const std::string error = ErrorOf(*ana_, kRetMan, "recalcQtEmbalagem", c.args());
    // rfind with position 0 gives 0 only when the text starts with the expected prefix; the full
    // error is printed when it does not.
    EXPECT_EQ(0u, error.rfind(c.error, 0)) << error;
    EXPECT_EQ(before, Inputs());
    // Undoes the posted and planned cases so that the next one is refused for its own reason.
    // BETO's lock is not undone, so the case that takes it has to stay last.
    Db().Exec("UPDATE ITRETIRADAEST SET NRLANCESTQ = NULL");
    Db().Exec("UPDATE ORDPRODUCAO SET IDSITORDPROD = '2' WHERE NRORDPROD = ?", {kOrder});
  }
  auto caio = LoginAs("CAIO", "caio3");
  EXPECT_EQ(0u, ErrorOf(*caio, kRetMan, "recalcQtEmbalagem", Recalc(pigment_, 8)).rfind("forbidden: ", 0));
  // Another open input of the product elsewhere changes nothing: blank keys
  // are never resolved by product.
  Db().Exec("INSERT INTO ITRETIRADAEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRORDPROD, NRSUBORDPROD, "
            "QTPRERETPROD, DTRETPROD) SELECT CDFILIAL, NRRETEST, '0099', CDPRODUTO, NRORDPROD, NRSUBORDPROD, 1, "
            "DTRETPROD FROM ITRETIRADAEST WHERE CDPRODUTO = 'P104'");
  // Dumped again because the row just inserted, a second P104 input under sequence 0099, is now
  // part of the order.
  const std::string two = Inputs();
  EXPECT_EQ("bad_arguments: recalcQtEmbalagem: informe a retirada e a sequência do insumo P104",
            ErrorOf(*ana_, kRetMan, "recalcQtEmbalagem", {"P104", "0001", "", "", 8.0, "", "", "", ""}));
  EXPECT_EQ(two, Inputs());
}

TEST_P(PackagingTest, GetMaxInsumoIsTheQuantityToMakeTimesTheRawMaterialPerUnit) {
  // With 200 to make, 200 means one unit of raw material per unit made; at 1.5 per unit the answer
  // below becomes 300.
  EXPECT_EQ("200\n", Dump(Ask(*ana_, "getMaxInsumo", {"0001", kOrder, "a"})));
  Db().Exec("UPDATE PROCFABRIC SET QTMPUNIDADE = 1.5 WHERE CDPROCFABRIC = 'PF1'");
  EXPECT_EQ("300\n", Dump(Ask(*ana_, "getMaxInsumo", {"0001", kOrder, "A"})));
  EXPECT_EQ("not_found: ordem de produção 0000000404A", ErrorOf(*ana_, kRetMan, "getMaxInsumo", {"0001", "0000000404", "A"}));
}

TEST_P(PackagingTest, GetCalculaInsumosRedoesTheOpenInputsButTheSharedRawMaterials) {
  Db().Exec("UPDATE ITRETIRADAEST SET QTPRERETPROD = 1 WHERE CDPRODUTO = 'P101'");
  Db().Exec("UPDATE ITRETIRADAEST SET QTPRERETPROD = 7 WHERE CDPRODUTO = 'P104'");
  // VRPROPORINSU marks P100 as a shared raw material. The odd quantity of 123 would be overwritten
  // if the call did not pass it over.
  Db().Exec("UPDATE ITRETIRADAEST SET QTPRERETPROD = 123, VRPROPORINSU = 100 WHERE CDPRODUTO = 'P100'");
  // The answer counts the inputs changed: P101 goes from 1 and P104 from 7, both to 0.25 times
  // 200, which is 50.
  EXPECT_EQ(2, ana_->Call(kRetMan, "GetCalculaInsumos", Calcula()).AsInteger());
  EXPECT_EQ("P100|123|null\nP101|50|ANA\nP104|50|ANA\n", Inputs());
  // Nothing left to redo; a posted input stays as posted.
  EXPECT_EQ(0, ana_->Call(kRetMan, "GetCalculaInsumos", Calcula()).AsInteger());
  // 9 is not what the calculation gives, so only the posting number can keep this input from being
  // redone.
  Db().Exec("UPDATE ITRETIRADAEST SET QTPRERETPROD = 9, NRLANCESTQ = '0000000001' WHERE CDPRODUTO = 'P104'");
  EXPECT_EQ(0, ana_->Call(kRetMan, "GetCalculaInsumos", Calcula()).AsInteger());
  EXPECT_EQ("P100|123|null\nP101|50|ANA\nP104|9|ANA\n", Inputs());
}

TEST_P(PackagingTest, GetCalculaInsumosRefusalsWriteNothing) {
  // With P101 at 1 instead of 50, a call that went through by mistake would change the dump.
  Db().Exec("UPDATE ITRETIRADAEST SET QTPRERETPROD = 1 WHERE CDPRODUTO = 'P101'");
  const std::string before = Inputs();
  // The session is ANA's but the operator argument says BETO; the two must agree.
  EXPECT_EQ(0u, ErrorOf(*ana_, kRetMan, "GetCalculaInsumos", Calcula("BETO")).rfind("forbidden: ", 0));
  EXPECT_EQ("bad_arguments: GetCalculaInsumos: o produto P300 e o processo PF9 não são os da ordem 0000000001A",
            ErrorOf(*ana_, kRetMan, "GetCalculaInsumos", Calcula("ANA", kOrder, "PF9")));
  EXPECT_EQ("forbidden: GetCalculaInsumos: a ordem de produção 0000000003A está encerrada",
            ErrorOf(*ana_, kRetMan, "GetCalculaInsumos", Calcula("ANA", "0000000003")));
  auto caio = LoginAs("CAIO", "caio3");
  EXPECT_EQ(0u, ErrorOf(*caio, kRetMan, "GetCalculaInsumos", Calcula("CAIO")).rfind("forbidden: ", 0));
  // Taken last, since the lock would also refuse the earlier calls on this order. BETO locks it
  // through P101 alone, yet the recalculation of the whole order is refused.
  beto_->Call(kRetMan, "SetAcaoRetiradaOp", {"0001", pigment_.withdrawal, kOrder, "A", "P101", "BETO", "EDICAO"});
  EXPECT_EQ("forbidden: Esta OP já está sendo alterada pelo usuário BETO REIS",
            ErrorOf(*ana_, kRetMan, "GetCalculaInsumos", Calcula()));
  EXPECT_EQ(before, Inputs());
}

INSTANTIATE_TEST_SUITE_P(Backends, PackagingTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql),
                         BackendName);

}  // namespace
}  // namespace server::testing
