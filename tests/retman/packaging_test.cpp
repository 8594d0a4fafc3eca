// The quantities the screen recalculates from production data, as the
// operator meets them on the demo orders: the packaging of enamel order 1004
// from its packaging column, the raw materials of base order 1001 from their
// shares with the proportion button, and the moved quantity of the stretch
// film from the measures typed in the dimension dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_log.h"
#include "kit/data/format.h"
#include "kit/forms/frm_dimensao_prod.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::DataSetState;
using kit::Variant;
using retman::testing::CallLog;

constexpr const char* kCalcEmb =
    "Deseja recalcular a quantidade necessária de embalagem referente a quantidade do semiacabado?";
constexpr const char* kEmbPropDeve =
    "A quantidade proporcional de embalagens deverá ser informada na tela de Processo de Fabricação para "
    "realização do cálculo.";
constexpr const char* kRecalcOk = "O recálculo da quantidade de embalagens foi realizado.";
constexpr const char* kPropInf = "A proporção deve ser informada para todos os produtos de matéria prima.";
constexpr const char* kSomaProp = "A soma das proporções devem totalizar 100%.";
constexpr const char* kRecalcPropor =
    "Deseja recalcular a quantidade a ser retirada de acordo com as proporções informadas?";
constexpr const char* kProporInf = "Para realizar o recálculo, as proporções dos insumos devem ser informadas.";
constexpr const char* kProporOk = "Recálculo realizado com sucesso.";
constexpr const char* kProporPesagem =
    "O recálculo pelas proporções não é permitido nesta filial: as quantidades previstas vêm da pesagem no "
    "fechamento da OP.";

// The case table for double clicks that do nothing writes '0000000201' out in its SQL instead of
// using this constant. If the label's code changes, those statements have to change with it.
constexpr const char* kLabel = "0000000201";
constexpr const char* kFilm = "0000000202";

class PackagingTest : public ScreenTest {
 protected:
  // The host's process date is set after the base fixture is ready and before any screen exists,
  // because the screen is started later, in `Open`.
  void SetUp() override {
    ScreenTest::SetUp();
    host_.data_proc = kit::Today();
  }
  // Starts a screen and loads the order into it. The short code stands for the padded one in the
  // tables: "1004" is NRORDPROD '0000001004'. A failed ASSERT here leaves just this helper, so the
  // calling test goes on and fails at its own checks.
  void Open(const char* order) {
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("", order, "A");
  }
  // These accessors ask the current screen on each call. The looping tests close the screen and
  // open another, so a reference kept from one case to the next would still point at the earlier
  // screen's objects.
  kit::ClientDataSet& ip() { return *screen().Context().cdsInsuPrev; }
  kit::ClientDataSet& li() { return *screen().Context().cdsLotItRetiEst; }
  kit::TNewDBGrid& inputs() { return *screen().dbgPadrao; }
  // The grid row of the planned input of `product`.
  int Row(const char* product) {
    // `Locate` also moves the data set's cursor to the product, and the record number it lands on
    // serves as the grid row. A product that isn't found is reported, but the row of whatever
    // record is current is still returned.
    EXPECT_TRUE(ip().Locate("CDPRODUTO", {Variant(product)})) << product;
    return ip().RecNo();
  }
  // The packaging column shows while the order has a packaging input.
  bool DoubleClickPackaging(const char* product) {
    // A hidden column is reported before the click is made. The result is that of the double
    // click: true when its handler ran to the end, even if the operator answered No, and false
    // when the handler stopped the action.
    EXPECT_TRUE(inputs().ColumnByField("IDCALC")->Visible());
    return app().GridDoubleClick(inputs(), inputs().ColumnIndex("IDCALC"), Row(product));
  }
  // Reads the planned quantity from the server's table and not from the screen's data set, so a
  // test sees what was really stored. Unlike `Open`, it needs the order code in its full ten
  // digits.
  double Planned(const std::string& order, const std::string& product) {
    return server_
        .QueryValue("SELECT QTPRERETPROD FROM ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRORDPROD = ? AND CDPRODUTO = ?",
                    {order, product})
        .AsFloat();
  }
  // Joins the texts of the boxes shown, one per line. An empty string therefore means that no box
  // appeared since the transcript was last cleared.
  std::string Boxes() {
    std::string out;
    for (const std::string& t : desk().BoxTexts()) out += t + "\n";
    return out;
  }
};

// ---- packaging

TEST_F(PackagingTest, TheLabelBecomesItsProportionOfTheUnitsItsPlannedQuantityCovers) {
  // 200 labels at 50 a unit cover 4 units, and each unit takes 2.
  server_.Exec("UPDATE ITRETIRADAEST SET QTPRERETPROD = 200 WHERE NRORDPROD = '0000001004' AND CDPRODUTO = ?",
               {kLabel});
  // Both updates come before `Open`, so the screen loads the 200 as the label's planned quantity.
  // The process row supplies the other two factors: 200 / 50 = 4 units, and 4 * 2 = 8 labels.
  server_.Exec("UPDATE INSUMETAPA SET QTEMBPROPOR = 2, QTINSUMETAPA = 50 WHERE CDFILIAL = '0001' AND "
               "CDPRODINSUMO = ?",
               {kLabel});
  Open("1004");
  // Created after the order is loaded, so that the counts below belong to the double click and not
  // to the opening of the screen.
  CallLog calls;
  desk().Answer(kCalcEmb, kit::mrYes).Answer(kRecalcOk, kit::mrOk);
  ASSERT_TRUE(DoubleClickPackaging(kLabel));
  EXPECT_DOUBLE_EQ(8, Planned("0000001004", kLabel));
  EXPECT_EQ(1, calls.Calls("getEmbProporcional"));
  EXPECT_EQ(1, calls.Calls("recalcQtEmbalagem"));
  // One reload of the planned inputs is expected after the recalculation. It is what brings the
  // new 8 from the server into the screen's own list, checked a few lines below.
  EXPECT_EQ(1, calls.Calls("GetInsuPrev"));
  // The list shows what the server holds; closing now asks first.
  ASSERT_TRUE(ip().Locate("CDPRODUTO", {Variant(kLabel)}));
  EXPECT_DOUBLE_EQ(8, ip().FieldByName("QTPRERETPROD").AsFloat());
  EXPECT_TRUE(vars().boRecalc);
  // The animation and the repaint lock must both be released once the recalculation is over; a
  // lock left behind would keep the screen from redrawing.
  EXPECT_FALSE(desk().WaitAnimationVisible());
  EXPECT_FALSE(desk().RepaintLocked());
  EXPECT_EQ(0u, desk().PendingAnswers());
}

// Joinville's enamel order 2002 has a label input without lot items, while
// the host works in branch 0001, whose order 1004 has the one other open
// label input: the recalculation changes the input on screen and no other.
TEST_F(PackagingTest, AnInputWithoutLotItemsOfAnotherBranchIsRecalculatedByItsOwnKeys) {
  server_.Exec("UPDATE INSUMETAPA SET QTEMBPROPOR = 2, QTINSUMETAPA = 50 WHERE CDFILIAL = '0002' AND "
               "CDPRODINSUMO = ?",
               {kLabel});
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("0002", "2002", "A");
  ASSERT_TRUE(app().GridCellClick(inputs(), inputs().ColumnIndex("QTPRERETPROD"), Row(kLabel)));
  ASSERT_TRUE(li().IsEmpty());
  const std::string in_2002 =
      "FROM ITRETIRADAEST WHERE CDFILIAL = '0002' AND NRORDPROD = '0000002002' AND CDPRODUTO = '" + std::string(kLabel) + "'";
  ASSERT_DOUBLE_EQ(200, server_.QueryValue("SELECT QTPRERETPROD " + in_2002).AsFloat());
  desk().Answer(kCalcEmb, kit::mrYes).Answer(kRecalcOk, kit::mrOk);
  ASSERT_TRUE(DoubleClickPackaging(kLabel));
  EXPECT_DOUBLE_EQ(8, server_.QueryValue("SELECT QTPRERETPROD " + in_2002).AsFloat());
  EXPECT_DOUBLE_EQ(600, Planned("0000001004", kLabel));
  EXPECT_EQ(0u, desk().PendingAnswers());
}

// An input gone from the server meanwhile: the refusal is shown, nothing
// else changes and no success is reported.
TEST_F(PackagingTest, AnInputTheServerNoLongerHasIsRefusedAndNoOtherChanges) {
  server_.Exec("UPDATE ITRETIRADAEST SET QTPRERETPROD = 200 WHERE NRORDPROD = '0000001004' AND CDPRODUTO = ?",
               {kLabel});
  server_.Exec("UPDATE INSUMETAPA SET QTEMBPROPOR = 2, QTINSUMETAPA = 50 WHERE CDPRODINSUMO = ?", {kLabel});
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("0002", "2002", "A");
  ASSERT_TRUE(app().GridCellClick(inputs(), inputs().ColumnIndex("QTPRERETPROD"), Row(kLabel)));
  server_.Exec("DELETE FROM ITRETIRADAEST WHERE CDFILIAL = '0002' AND NRORDPROD = '0000002002' AND CDPRODUTO = ?",
               {kLabel});
  desk().Answer(kCalcEmb, kit::mrYes).Answer(kit::mrOk);
  EXPECT_FALSE(DoubleClickPackaging(kLabel));
  const std::string boxes = Boxes();
  EXPECT_NE(std::string::npos, boxes.find("insumo 0002/")) << boxes;
  EXPECT_EQ(std::string::npos, boxes.find(kRecalcOk)) << boxes;
  EXPECT_DOUBLE_EQ(200, Planned("0000001004", kLabel));
  EXPECT_FALSE(vars().boRecalc);
}

TEST_F(PackagingTest, TheCanWithALotItemIsRecalculatedThroughThatItem) {
  Open("1004");
  // Clicking the can's cell makes it the current input, so that its lot items are the ones in
  // `li()`. The check after it guards the premise of the test: without a lot item this would be
  // the label's case again.
  ASSERT_TRUE(app().GridCellClick(inputs(), inputs().ColumnIndex("QTPRERETPROD"), Row("0000000200")));
  ASSERT_FALSE(li().IsEmpty());
  // The proportion changes while the order is already on screen. The 900 expected below can come
  // out only if the recalculation reads the process at the time of the double click.
  server_.Exec("UPDATE INSUMETAPA SET QTEMBPROPOR = 1.5 WHERE CDFILIAL = '0001' AND CDPRODINSUMO = '0000000200'");
  desk().Answer(kCalcEmb, kit::mrYes).Answer(kRecalcOk, kit::mrOk);
  ASSERT_TRUE(DoubleClickPackaging("0000000200"));
  // 900 is 600 units at 1.5 each. The planned quantity of the input changes, while the 600 already
  // withdrawn through the lot item must not follow it.
  EXPECT_DOUBLE_EQ(900, Planned("0000001004", "0000000200"));
  // The lot item keeps what was moved.
  EXPECT_DOUBLE_EQ(600, server_.QueryValue("SELECT SUM(QTRETPROD) FROM LOTITRETIEST WHERE CDPRODUTO = '0000000200' "
                                           "AND NRRETEST IN (SELECT NRRETEST FROM ITRETIRADAEST WHERE NRORDPROD = "
                                           "'0000001004')")
                             .AsFloat());
}

// Two ways to end without a change, on one screen. No is a normal end, so the double click returns
// true and the server isn't asked for the proportion. A missing proportion is found out by asking
// the server, so one call is counted before the action stops with false.
TEST_F(PackagingTest, NoToTheQuestionOrNoProportionChangesNothing) {
  Open("1004");
  CallLog calls;
  desk().Answer(kCalcEmb, kit::mrNo);
  ASSERT_TRUE(DoubleClickPackaging(kLabel));
  EXPECT_EQ(0, calls.Calls("getEmbProporcional"));
  // The film has no packaging proportion in the process.
  desk().Answer(kCalcEmb, kit::mrYes).Answer(kEmbPropDeve, kit::mrOk);
  EXPECT_FALSE(DoubleClickPackaging(kFilm));  // stopped
  EXPECT_EQ(1, calls.Calls("getEmbProporcional"));
  // The stop has to come between the two server calls: the proportion was asked for, but the
  // recalculation must not be sent. The quantities below are those the order had before the
  // clicks.
  EXPECT_EQ(0, calls.Calls("recalcQtEmbalagem"));
  EXPECT_DOUBLE_EQ(600, Planned("0000001004", kLabel));
  EXPECT_DOUBLE_EQ(300, Planned("0000001004", kFilm));
  EXPECT_FALSE(vars().boRecalc);
  EXPECT_FALSE(desk().WaitAnimationVisible());
}

TEST_F(PackagingTest, ADoubleClickElsewhereOnAPostedInputOrOutOfProductionDoesNothing) {
  struct Case {
    const char* name;
    const char* prepare;
    const char* order;
    const char* column;
  };
  // An empty `prepare` means that the demo data already gives the situation. The last case has
  // IDCALC and an unprepared label, so the order itself is what must keep the double click from
  // acting.
  const std::vector<Case> cases = {
      {"another column", "", "1004", "QTPRERETPROD"},
      {"posted", "UPDATE ITRETIRADAEST SET NRLANCESTQ = '0000000999' WHERE CDPRODUTO = '0000000201'", "1004",
       "IDCALC"},
      {"water withdrawn", "UPDATE ITRETIRADAEST SET IDAGUARETIRADA = 'S' WHERE CDPRODUTO = '0000000201'", "1004",
       "IDCALC"},
      {"planned order", "", "1002", "IDCALC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.prepare) server_.Exec(c.prepare);
    Open(c.order);
    CallLog calls;
    desk().ClearTranscript();
    // The column is forced visible so that the double click reaches the screen's handler even
    // where the layout would hide it. What is tested is the handler's own refusal, which is why
    // `DoubleClickPackaging` isn't used here.
    inputs().ColumnByField("IDCALC")->SetVisible(true);
    ASSERT_TRUE(app().GridDoubleClick(inputs(), inputs().ColumnIndex(c.column), Row(kLabel)));
    // No answer is scripted, so the recalculation question would show up in this text if the
    // handler got as far as asking it.
    EXPECT_EQ("", Boxes());
    EXPECT_EQ(0, calls.Calls("getEmbProporcional"));
    // The cases share one database. Without this reset the posted mark of one case would still be
    // there in the next, and the withdrawn water would no longer be the reason for its result.
    if (*c.prepare) server_.Exec("UPDATE ITRETIRADAEST SET NRLANCESTQ = NULL, IDAGUARETIRADA = 'N' WHERE CDPRODUTO = "
                                 "'0000000201'");
    // Boxes raised while closing are acknowledged without a script. The setting goes off again
    // straight after, so that the next case doesn't have its own boxes answered unnoticed.
    desk().SetAutoAcknowledge(true);
    app().CloseForm(screen());
    desk().SetAutoAcknowledge(false);
  }
}

// ---- proportions

class ProportionTest : public PackagingTest {
 protected:
  // The parameter is switched on before a screen is started, so each proportion test opens its
  // order with it already in place.
  void SetUp() override {
    PackagingTest::SetUp();
    server_.Exec("UPDATE PARAMAN SET IDRECALCINSUMO = 'S' WHERE CDFILIAL = '0001'");
  }
  // The shares of resin, titanium and calcite in order 1001 (null: none).
  void Shares(const Variant& resin, const Variant& titanium, const Variant& calcite) {
    // Clears the share of every input of the order first, the water included, so nothing is left
    // from an earlier case. Then the three given shares are written, where a null Variant leaves
    // its product without one.
    server_.Exec("UPDATE ITRETIRADAEST SET VRPROPORINSU = NULL WHERE NRORDPROD = '0000001001'");
    // The first pair names its type and the other braces take theirs from it, so the explicit
    // `std::pair` has to stay on the first element.
    for (auto [product, share] : {std::pair{"0000000100", resin}, {"0000000101", titanium}, {"0000000102", calcite}})
      server_.Exec("UPDATE ITRETIRADAEST SET VRPROPORINSU = ? WHERE NRORDPROD = '0000001001' AND CDPRODUTO = ?",
                   {share, Variant(product)});
  }
  kit::TButtonFlat& Proporcao() { return screen().Get<kit::TButtonFlat>("btpProporcao"); }
  // Lists the stored quantities in the fixed order resin, titanium, calcite, water, each followed
  // by a space. The expected strings therefore end in a space and use the decimal comma.
  std::string Order1001() {
    std::string out;
    for (const char* p : {"0000000100", "0000000101", "0000000102", "0000000104"})
      out += kit::FormatFloat("0.######", Planned("0000001001", p)) + " ";
    return out;
  }
};

// The raw shares add up to 100.002. Rounded to 33.33, 33.33 and 33.34 they make exactly 100 and
// pass the check, and of 1000 they give 333.3, 333.3 and 333.4.
TEST_F(ProportionTest, SharesThatRoundToAHundredDivideTheTotalExactly) {
  // 1000 to make at 1 of raw material a unit: a total three shares cannot
  // split evenly; each share counts at 2 places.
  Shares(33.333, 33.333, 33.336);
  // A water quantity that is plainly out of place, so that the 100 expected afterwards proves the
  // water was recalculated and not just left alone.
  server_.Exec("UPDATE ITRETIRADAEST SET QTPRERETPROD = 7 WHERE NRORDPROD = '0000001001' AND CDPRODUTO = '0000000104'");
  Open("1001");
  // Makes the calcite the current input before the button is pressed, so the test can tell whether
  // the screen returns to it after walking through the list.
  ASSERT_TRUE(app().GridCellClick(inputs(), inputs().ColumnIndex("QTPRERETPROD"), Row("0000000102")));
  ASSERT_TRUE(Proporcao().Enabled());
  CallLog calls;
  desk().Answer(kRecalcPropor, kit::mrYes).Answer(kProporOk, kit::mrOk);
  ASSERT_TRUE(app().Click(Proporcao()));
  EXPECT_EQ(0u, desk().PendingAnswers());
  // The water is redone from the process by the server.
  EXPECT_EQ("333,3 333,3 333,4 100 ", Order1001());
  double sum = 0;
  for (const char* p : {"0000000100", "0000000101", "0000000102"}) sum += Planned("0000001001", p);
  // Formatting to six places keeps binary rounding in the sum of the doubles from failing an
  // otherwise exact 1000.
  EXPECT_EQ("1000", kit::FormatFloat("0.######", sum));
  EXPECT_EQ(1, calls.Calls("getMaxInsumo"));
  // One write for each of the three raw materials. The water has no share and isn't written this
  // way.
  EXPECT_EQ(3, calls.Calls("SetInsuPrev"));
  EXPECT_EQ(1, calls.Calls("GetCalculaInsumos"));
  // Back on the input that was current, with the list as the server holds it.
  EXPECT_EQ("0000000102", ip().FieldByName("CDPRODUTO").AsString());
  EXPECT_DOUBLE_EQ(333.4, ip().FieldByName("QTPRERETPROD").AsFloat());
  EXPECT_FALSE(vars().boCalcInsuPropor);
  EXPECT_FALSE(desk().RepaintLocked());
  EXPECT_FALSE(desk().WaitAnimationVisible());
}

// These raw shares already make 100, so here the quantities show the rounding: 59.996 counts as
// 60.00 and gives 600, where the unrounded share would give 599.96. Likewise 10.004 gives 100 and
// not 100.04.
TEST_F(ProportionTest, EachShareIsRoundedToTwoPlacesBeforeTheCheckAndTheQuantity) {
  Shares(59.996, 30.0, 10.004);
  Open("1001");
  desk().Answer(kRecalcPropor, kit::mrYes).Answer(kProporOk, kit::mrOk);
  ASSERT_TRUE(app().Click(Proporcao()));
  EXPECT_EQ("600 300 100 100 ", Order1001());
}

TEST_F(ProportionTest, SharesThatDoNotAddUpOrAreMissingStopTheButtonWithoutChanges) {
  struct Case {
    const char* name;
    // Variants, because a null share and a share of zero are different cases: null is a missing
    // share, while 0.0 counts as given and goes into the sum.
    Variant resin, titanium, calcite;
    const char* text;
  };
  // The first case adds up to 100 on its two shares, so the missing third must be noticed before
  // the sum can pass. The second gives 50 + 49.99 + 0 = 99.99, just short. With no share at all a
  // different message is expected.
  const std::vector<Case> cases = {
      {"one without a share", 60.0, 40.0, Variant(), kPropInf},
      {"short of a hundred", 50.0, 49.99, 0.0, kSomaProp},
      {"no share at all", Variant(), Variant(), Variant(), kProporInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shares(c.resin, c.titanium, c.calcite);
    Open("1001");
    const std::string before = Order1001();
    CallLog calls;
    desk().Answer(c.text, kit::mrOk);
    EXPECT_FALSE(app().Click(Proporcao()));  // stopped
    EXPECT_EQ(0u, desk().PendingAnswers());
    EXPECT_EQ(before, Order1001());
    // The check must come before the first server call of the recalculation, so a refusal leaves
    // nothing half done.
    EXPECT_EQ(0, calls.Calls("getMaxInsumo"));
    EXPECT_FALSE(vars().boCalcInsuPropor);
    desk().SetAutoAcknowledge(true);
    app().CloseForm(screen());
    desk().SetAutoAcknowledge(false);
  }
}

// The shares add up to 100, so the check passes and the question is really reached. No then ends
// the click normally, with true, unlike the refusals above.
TEST_F(ProportionTest, NoToTheQuestionChangesNothing) {
  Shares(50.0, 25.0, 25.0);
  Open("1001");
  const std::string before = Order1001();
  CallLog calls;
  desk().Answer(kRecalcPropor, kit::mrNo);
  ASSERT_TRUE(app().Click(Proporcao()));
  EXPECT_EQ(before, Order1001());
  EXPECT_EQ(0, calls.Calls("getMaxInsumo"));
}

// A branch that weighs at closing takes planned quantities from the scale:
// every planned-input save writes 0 there, so the recalculation is refused
// before it asks and nothing is written.
TEST_F(ProportionTest, ABranchThatWeighsAtClosingRefusesTheRecalculation) {
  server_.Exec("UPDATE PARAMAN SET IDUTBALCWTFECHOP = 'S' WHERE CDFILIAL = '0001'");
  Shares(50.0, 25.0, 25.0);
  Open("1001");
  const std::string before = Order1001();
  ASSERT_TRUE(Proporcao().Enabled());
  CallLog calls;
  desk().Answer(kProporPesagem, kit::mrOk);
  EXPECT_FALSE(app().Click(Proporcao()));  // stopped
  EXPECT_EQ(0u, desk().PendingAnswers());
  EXPECT_EQ(before, Order1001());
  EXPECT_NE("0 0 0 ", before.substr(0, 6));
  EXPECT_EQ(0, calls.Calls("getMaxInsumo"));
  EXPECT_EQ(0, calls.Calls("SetInsuPrev"));
  EXPECT_EQ(0, calls.Calls("GetCalculaInsumos"));
  EXPECT_FALSE(vars().boCalcInsuPropor);
}

// The stock update runs the same check: shares short of a hundred stop it
// before anything is posted.
TEST_F(ProportionTest, TheStockUpdateStopsOnTheSameCheck) {
  Shares(50.0, 49.99, 0.0);
  Open("1001");
  // Clicks the check column of the resin before the update is tried, so that an input has been
  // picked when the button is pressed.
  ASSERT_TRUE(app().GridCellClick(inputs(), inputs().ColumnIndex("IDCHECK"), Row("0000000100")));
  CallLog calls;
  desk().ClearTranscript();
  desk().Answer(kSomaProp, kit::mrOk);
  EXPECT_FALSE(app().Click(screen().Get<kit::TButtonFlat>("sbtAtualEstoq")));  // stopped
  EXPECT_EQ(0u, desk().PendingAnswers());
  EXPECT_EQ(0, calls.Calls("GetAtualEstoq"));
}

// ---- dimensions

class DimensionTest : public PackagingTest {
 protected:
  // The lot item is copied by SELECT from the film's own planned row, so its keys fit that
  // withdrawal. Its quantity of 5 is the value the later tests look for when nothing may change.
  void SetUp() override {
    PackagingTest::SetUp();
    // A film lot item of 5 in order 1004, and the film weighing 12 for 2 by 3.
    server_.Exec(
        "INSERT INTO LOTITRETIEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE, IDTPRETEST, "
        "CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCRETDEV, QTRETPROD, QTDEVRETPROD, QTEXTRETPROD, "
        "QTRETLIQPROD, CDOPERADORRETI, DTRETIRADA, IDMANUAL) SELECT CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, "
        "'001', 'R', '000002', '000001', '', '', DTRETPROD, 5, 0, 0, 5, 'DEMO', DTRETPROD, 'S' FROM ITRETIRADAEST "
        "WHERE NRORDPROD = '0000001004' AND CDPRODUTO = ?",
        {kFilm});
    Stored(12, 2, 3);
  }
  // Writes the product's stored weight and measures; null clears a column. Tests that need other
  // figures call it before `Open`.
  void Stored(const Variant& weight, const Variant& height, const Variant& length) {
    server_.Exec("UPDATE PRODUTO SET QTPESOUNIT = ?, QTALTURA = ?, QTCOMPRIMENTO = ? WHERE CDPRODUTO = ?",
                 {weight, height, length, Variant(kFilm)});
  }
  // The film's lot item in edit, leaving its type column.
  void LeaveTheType(const char* product = kFilm) {
    // The dialog opens when the cursor leaves the type column, so the order counts: pick the
    // input, focus the lots, put the item in edit, enter the type cell, then move to the quantity.
    // The script from `Measure` must already be registered, because the dialog runs inside that
    // last click.
    ASSERT_TRUE(app().GridCellClick(inputs(), inputs().ColumnIndex("QTPRERETPROD"), Row(product)));
    kit::TNewDBGrid& lots = *screen().dbgInsuReq;
    ASSERT_TRUE(app().FocusControl(lots));
    ASSERT_TRUE(app().Click(screen().Get<kit::TButtonFlat>("sbtAlterar")));
    ASSERT_EQ(DataSetState::Edit, li().State());
    ASSERT_TRUE(app().GridCellClick(lots, lots.ColumnIndex("IDTPRETEST"), 1));
    ASSERT_TRUE(app().GridCellClick(lots, lots.ColumnIndex("QTRETPROD"), 1));
  }
  // The dialog answered with `height` and `length` typed, confirmed or not.
  void Measure(const char* height, const char* length, bool confirm, std::string* shown = nullptr) {
    // Registers a handler that runs later, when the dialog opens. It therefore copies its
    // captures, and the string behind `shown` must live until then. The measures are typed even
    // when the dialog is cancelled, so a cancel is tested with values in the fields.
    desk().OnModal("frmDimensaoProd", [=, this](kit::Form& f) {
      auto& d = dynamic_cast<kit::TfrmDimensaoProd&>(f);
      if (shown) *shown = d.Caption() + " | " + d.lblNrProduto->Caption() + " " + d.lblNmProduto->Caption();
      EXPECT_TRUE(app().TypeText(*d.edtVrAltura, height));
      EXPECT_TRUE(app().TypeText(*d.edtVrComprimento, length));
      EXPECT_TRUE(app().Click(d.Get<kit::TButtonFlat>(confirm ? "sbtConfirm" : "sbtCancel")));
    });
  }
  // Takes the lot item out of edit without posting, so the changed quantity isn't left pending
  // when the screen is closed.
  void Discard() { li().Cancel(); }
};

// The stored 12 belongs to 2 * 3 = 6 of area. The typed 1 * 3 = 3 is half of it, which gives 12 *
// 3 / 6 = 6. The item's earlier quantity of 5 plays no part.
TEST_F(DimensionTest, TheMeasuredAreaScalesTheUnitWeight) {
  Open("1004");
  std::string shown;
  Measure("1", "3", true, &shown);
  LeaveTheType();
  EXPECT_EQ("Dimensões do Produto | 02.002.0001 FILME STRETCH 500 MM", shown);
  EXPECT_EQ(1.0, kit::dbVrAltura);
  EXPECT_EQ(3.0, kit::dbVrComprimento);
  // The new quantity is only put into the open edit; leaving the cell must not post the lot item.
  EXPECT_EQ(DataSetState::Edit, li().State());
  EXPECT_DOUBLE_EQ(6, li().FieldByName("QTRETPROD").AsFloat());
  Discard();
}

TEST_F(DimensionTest, TheQuantityIsRoundedToFivePlaces) {
  // A weight this small over an area of 0.5 * 300 = 150 puts the result near the fifth decimal
  // place, where the rounding becomes visible.
  Stored(0.012, 0.5, 300);
  Open("1004");
  Measure("0,33333", "7", true);
  LeaveTheType();
  // 0.012 × 2.33331 ÷ 150 = 0.0001866648
  EXPECT_DOUBLE_EQ(0.00019, li().FieldByName("QTRETPROD").AsFloat());
  Discard();
}

TEST_F(DimensionTest, AZeroMeasureACancelOrNoStoredMeasuresLeaveTheQuantity) {
  struct Case {
    const char* name;
    Variant height;
    const char* typed_height;
    bool confirm;
  };
  const std::vector<Case> cases = {
      {"a measure of zero", 2.0, "0", true},
      {"cancelled", 2.0, "1", false},
      {"no stored measures", Variant(), "1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a stored height the length is cleared as well, so there is no stored area to divide
    // by. The weight of 12 stays, which leaves the measures as the reason for the unchanged
    // quantity.
    Stored(12.0, c.height, c.height.IsNull() ? Variant() : Variant(3.0));
    Open("1004");
    Measure(c.typed_height, "3", c.confirm);
    LeaveTheType();
    EXPECT_EQ(0u, desk().Failures().size());
    EXPECT_DOUBLE_EQ(5, li().FieldByName("QTRETPROD").AsFloat());
    // 1 and 3 were typed before the cancel, so a sum of zero shows that the typed measures didn't
    // reach the shared variables.
    if (!c.confirm) EXPECT_EQ(0.0, kit::dbVrAltura + kit::dbVrComprimento);
    Discard();
    desk().SetAutoAcknowledge(true);
    app().CloseForm(screen());
    desk().SetAutoAcknowledge(false);
  }
}

TEST_F(DimensionTest, AProductOfFixedDimensionsOpensNoDialog) {
  server_.Exec("UPDATE PRODUTO SET IDDIMVARIAVEL = 'N' WHERE CDPRODUTO = ?", {kFilm});
  Open("1004");
  desk().ClearTranscript();
  LeaveTheType();  // a dialog without a script would be a failure
  EXPECT_DOUBLE_EQ(5, li().FieldByName("QTRETPROD").AsFloat());
  // Besides the unchanged quantity, the transcript must hold no entry for an opened form.
  for (const auto& s : desk().Transcript()) EXPECT_NE("form", s.what) << s.text;
  Discard();
}

// The packaging column is hidden in the screen's layout and shows only
// while the order on screen has a packaging input to recalculate.
TEST_F(PackagingTest, ThePackagingColumnShowsOnlyForAnOrderWithPackaging) {
  Open("1001");  // the base: resin, pigment, filler, water
  EXPECT_FALSE(inputs().ColumnByField("IDCALC")->Visible());
  LoadOrder("", "1004", "A");  // the enamel: its can and label
  EXPECT_TRUE(inputs().ColumnByField("IDCALC")->Visible());
  // Going back to the base order on the same screen shows that the column is decided anew at each
  // load and doesn't stay visible from the enamel.
  LoadOrder("", "1001", "A");
  EXPECT_FALSE(inputs().ColumnByField("IDCALC")->Visible());
}

}  // namespace
}  // namespace retman
