// A planned input's life as the operator works it: inserting, changing and
// deleting reach the server and the database at once, a new input is
// numbered and gets the lot items the server proposes, and the list then
// shows what the server holds. Refused saves leave the database and the list
// as the server has them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "call_log.h"
#include "kit/ui/keys.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;

// Counts the ITRETIRADAEST rows of order 1001, written as the ten-digit zero-padded value the
// column stores. Tests read it before and after an action and compare the two, so it suits only
// tests that keep the default order of Open().
constexpr const char* kOrderInputs =
    "SELECT COUNT(*) FROM ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001'";

// The helpers give two views of the same input: ip() is the screen's copy, unsaved edits included,
// while Count() and Stored() query the database behind it. A test has to look at both to tell a
// change that was really saved from one that only shows in the grid. The parameterized fixtures
// further down build on these helpers too.
class LifecycleTest : public ScreenTest {
 protected:
  // A failed ASSERT in a void helper leaves only the helper, so after a failed Start() the order
  // is not loaded but the calling test still runs on. Data that the screen must see while loading
  // has to be changed through server_ before this call.
  void Open(const char* order = "1001") {
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("", order, "A");
  }
  TfrmRetMan& s() { return screen(); }
  kit::ClientDataSet& ip() { return *screen().Context().cdsInsuPrev; }
  kit::TButtonFlat& Button(const char* name) { return s().Get<kit::TButtonFlat>(name); }
  // A click here moves to the row without marking it (the check column marks).
  int QuantityColumn() { return s().dbgPadrao->ColumnIndex("QTPRERETPROD"); }
  // The statement must yield a single numeric value, as SELECT COUNT(*) does.
  std::int64_t Count(const std::string& sql) { return server_.QueryValue(sql).AsInteger(); }
  // The current planned input as stored.
  Variant Stored(const char* column) {
    // The row is found by the three key values of the current record, so the answer follows the
    // grid's position: move to the intended input first. For a new input, call this after the
    // save, once the record carries its number.
    return server_.QueryValue(std::string("SELECT ") + column + " FROM ITRETIRADAEST WHERE CDFILIAL = '" +
                              ip().FieldByName("CDFILIAL").AsString() + "' AND NRRETEST = '" +
                              ip().FieldByName("NRRETEST").AsString() + "' AND NRSEQRETPROD = '" +
                              ip().FieldByName("NRSEQRETPROD").AsString() + "'");
  }
  // Starts a new input on the second stage's row and types a product and quantity.
  void InsertInput(const char* tree_code, double quantity) {
    // The new input takes its stage from the row selected here, so the click has to come before
    // the insert. It also means the order needs at least three inputs, which is why the test with
    // an emptied order types its fields itself.
    ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, QuantityColumn(), 3));  // a row of stage 20
    ASSERT_TRUE(app().Click(Button("sbtIncluir")));
    ASSERT_EQ(ip().State(), kit::DataSetState::Insert);
    // Only the tree code is typed; the product code follows from it. The save test shows
    // 01.001.0001 ending up as CDPRODUTO 0000000100.
    ip().FieldByName("CDARVPROD").SetAsString(tree_code);
    ip().FieldByName("CDCENTCUST").SetAsString("100");
    ip().FieldByName("QTPRERETPROD").SetAsFloat(quantity);
  }
};

TEST_F(LifecycleTest, ANewInputCarriesTheStageAndSectorAndTheParametersType) {
  Open();
  ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, QuantityColumn(), 3));
  // Pins down the source row's stage, so that finding the same stage after the insert shows it was
  // carried over from the selected row.
  ASSERT_EQ(ip().FieldByName("CDETAPAPROD").AsString(), "0000000020");
  ASSERT_TRUE(app().Click(Button("sbtIncluir")));
  EXPECT_EQ(ip().FieldByName("CDETAPAPROD").AsString(), "0000000020");
  EXPECT_EQ(ip().FieldByName("NMETAPAPROD").AsString(), "MOAGEM E ACERTO");
  EXPECT_EQ(ip().FieldByName("CDFILIAL").AsString(), "0001");
  EXPECT_EQ(ip().FieldByName("NRORDPROD").AsString(), "0000001001");
  EXPECT_EQ(ip().FieldByName("NRSUBORDPROD").AsString(), "A");
  // The date must equal the one the screen holds in dtServidor, not the clock of the machine
  // running the test.
  EXPECT_EQ(ip().FieldByName("DTRETPROD").AsDateTime(), vars().dtServidor);
  // The stage names its sector; the type is always the parameters'.
  EXPECT_EQ(ip().FieldByName("CDSETOR").AsString(), "0001");
  EXPECT_EQ(ip().FieldByName("CDTIPORETI").AsString(), "01");
  // Null and empty both count as no product chosen yet.
  EXPECT_TRUE(ip().FieldByName("CDPRODUTO").IsNull() || ip().FieldByName("CDPRODUTO").AsString().empty());
  // The reply is queued before the click because the cancel asks its question while Click() is
  // still running.
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(Button("sbtCancelar")));
}

TEST_F(LifecycleTest, AStageWithoutSectorTakesTheParametersSector) {
  // Both updates come before Open() so the screen loads with them. The fallback sector is set to
  // 0002 because the stage normally gives 0001: with equal codes the test could not tell which
  // source was used.
  server_.Exec("UPDATE ETAPAPROD SET CDSETOR = NULL WHERE CDETAPAPROD = '0000000020'");
  server_.Exec("UPDATE PARAMMAF SET CDSETORPROD = '0002' WHERE CDFILIAL = '0001'");
  Open();
  ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, QuantityColumn(), 3));
  ASSERT_TRUE(app().Click(Button("sbtIncluir")));
  EXPECT_EQ(ip().FieldByName("CDSETOR").AsString(), "0002");
  // The name has to follow the fallback code as well, not just the code itself.
  EXPECT_EQ(ip().FieldByName("NMSETOR").AsString(), "ENVASE");
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(Button("sbtCancelar")));
}

TEST_F(LifecycleTest, SavingANewInputNumbersItStoresItAndProposesItsLots) {
  Open();
  // Taken before the insert begins, so the difference of one afterwards comes from this save.
  const std::int64_t before = Count(kOrderInputs);
  InsertInput("01.001.0001", 5);
  ASSERT_TRUE(app().Click(Button("sbtConfirmar")));
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
  EXPECT_EQ(Count(kOrderInputs), before + 1);
  // A withdrawal of its own, first item, and the grid stays on it.
  EXPECT_EQ(ip().FieldByName("NRRETEST").AsString(), vars().stNrRetProd);
  // 0000000001 is already the withdrawal of this order's first input, so getting it here would
  // mean the new input had joined an existing withdrawal instead of opening its own.
  EXPECT_NE(vars().stNrRetProd, "0000000001");
  EXPECT_NE(vars().stNrRetProd, "0000000002");
  EXPECT_EQ(ip().FieldByName("NRSEQRETPROD").AsString(), "0001");
  EXPECT_EQ(ip().FieldByName("CDPRODUTO").AsString(), "0000000100");
  // Stored() builds its key from the current record, so reading back 5 also confirms that the grid
  // stands on the new input.
  EXPECT_EQ(Stored("QTPRERETPROD").AsFloat(), 5.0);
  // The cost centre was typed as 100 and is stored padded to four digits, 0100.
  EXPECT_EQ(Stored("CDCENTCUST").AsString(), "0100");
  EXPECT_TRUE(Stored("VRPROPORINSU").IsNull());  // sent in the null list
  // The server proposed the lot items; the screen shows what it stored.
  const std::int64_t lots = Count("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = '0001' AND NRRETEST = '" +
                                  vars().stNrRetProd + "'");
  // Checked before the comparison with the screen, which would also hold if both sides were zero.
  // The exact number of lot items is left open.
  EXPECT_GT(lots, 0);
  EXPECT_EQ(s().Context().cdsLotItRetiEst->RecordCount(), lots);
  EXPECT_EQ(vars().inContCheck, 0);
  EXPECT_FALSE(vars().boAtualiza);
}

TEST_F(LifecycleTest, TwoNewInputsGetDifferentWithdrawalNumbers) {
  Open();
  InsertInput("01.001.0001", 5);
  ASSERT_TRUE(app().Click(Button("sbtConfirmar")));
  // Copied by value, because the second save overwrites stNrRetProd and a reference would then
  // compare the number with itself.
  const std::string first = vars().stNrRetProd;
  InsertInput("01.001.0002", 6);
  ASSERT_TRUE(app().Click(Button("sbtConfirmar")));
  EXPECT_NE(vars().stNrRetProd, first);
}

TEST_F(LifecycleTest, ChangingAnInputReachesTheDatabaseAndTheListShowsIt) {
  Open();
  // No row is clicked first, so the change applies to the input the grid stands on after loading;
  // the check for withdrawal 0000000001 below confirms which one that is.
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  ip().FieldByName("QTPRERETPROD").SetAsFloat(999);
  // 12.5 has an exact binary form, so the value read back can be compared with plain equality.
  ip().FieldByName("VRPROPORINSU").SetAsFloat(12.5);
  ASSERT_TRUE(app().Click(Button("sbtConfirmar")));
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
  EXPECT_EQ(ip().FieldByName("NRRETEST").AsString(), "0000000001");
  EXPECT_EQ(Stored("QTPRERETPROD").AsFloat(), 999.0);
  EXPECT_EQ(Stored("VRPROPORINSU").AsFloat(), 12.5);
  const int col = s().dbgPadrao->ColumnIndex("QTPRERETPROD");
  // The grid shows three decimals after a comma, so 999 reads as 999,000. RecNo() picks the grid
  // row of the record just saved.
  EXPECT_EQ(s().dbgPadrao->DisplayText(ip().RecNo(), col), "999,000");
}

// The inputs of one stage share a withdrawal number: after the reload the
// grid stays on the input saved, not on the first of its withdrawal.
TEST_F(LifecycleTest, AfterSavingTheGridStaysOnTheInputSavedNotOnAnotherOfItsWithdrawal) {
  Open();
  ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, QuantityColumn(), 2));
  const std::string product = ip().FieldByName("CDPRODUTO").AsString();
  // Looks at the first row to establish the premise: rows 1 and 2 share a withdrawal number but
  // hold different products. Without that, the test could not tell a correct return to row 2 from
  // a jump to row 1.
  ip().First();
  ASSERT_EQ(ip().FieldByName("NRRETEST").AsString(), "0000000001");
  ASSERT_NE(ip().FieldByName("CDPRODUTO").AsString(), product);
  // First() moved the position away, so row 2 has to be selected again before it is changed.
  ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, QuantityColumn(), 2));
  ASSERT_EQ(ip().FieldByName("NRRETEST").AsString(), "0000000001");  // the same withdrawal as the first
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  ip().FieldByName("QTPRERETPROD").SetAsFloat(260);
  ASSERT_TRUE(app().Click(Button("sbtConfirmar")));
  // The product is what tells the rows apart here. A reload that searched by withdrawal number
  // alone would stop at row 1 and fail this check.
  EXPECT_EQ(ip().FieldByName("CDPRODUTO").AsString(), product);
  EXPECT_EQ(ip().RecNo(), 2);
  EXPECT_EQ(Stored("QTPRERETPROD").AsFloat(), 260.0);
}

TEST_F(LifecycleTest, DeletingAnInputReachesTheDatabaseAndTheReloadDropsIt) {
  Open();
  const std::int64_t before = Count(kOrderInputs);
  const int shown = ip().RecordCount();
  ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, QuantityColumn(), 4));  // an input without lot items
  // Kept aside because the record is gone after the delete and its product could no longer be
  // read.
  const std::string product = ip().FieldByName("CDPRODUTO").AsString();
  ASSERT_EQ(Count("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = '0001' AND NRRETEST = '" +
                  ip().FieldByName("NRRETEST").AsString() + "' AND NRSEQRETPROD = '" +
                  ip().FieldByName("NRSEQRETPROD").AsString() + "'"),
            0);
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(Button("sbtExcluir")));
  EXPECT_EQ(Count(kOrderInputs), before - 1);
  EXPECT_EQ(ip().RecordCount(), shown - 1);
  // Searching by product is conclusive only because no other input left in the order has this one.
  EXPECT_FALSE(ip().Locate("CDPRODUTO", {Variant(product)}));
}

// Order 1005's resin is tied to a production loss: deleting it is refused
// with the server's text, and the input, its lot items and the loss stay.
TEST_F(LifecycleTest, AnInputTiedToALossIsNotDeleted) {
  // The join gives 1 only while both the loss and the input it points to exist, so one count
  // covers the survival of the two rows.
  const std::string tied =
      "SELECT COUNT(*) FROM PERDAOP P JOIN ITRETIRADAEST I ON I.CDFILIAL = P.CDFILIAL AND I.NRRETEST = P.NRRETEST "
      "AND I.NRSEQRETPROD = P.NRSEQRETPROD WHERE P.CDFILIAL = '0001' AND P.NRPERDAOP = '00002'";
  const std::string items =
      "SELECT COUNT(*) FROM LOTITRETIEST L JOIN PERDAOP P ON P.CDFILIAL = L.CDFILIAL AND P.NRRETEST = L.NRRETEST "
      "AND P.NRSEQRETPROD = L.NRSEQRETPROD WHERE P.NRPERDAOP = '00002'";
  // Checks the seeded data first; if the loss were not tied to an input, the refusal below would
  // have no cause.
  ASSERT_EQ(Count(tied), 1);
  const std::int64_t lot_items = Count(items);
  Open("1005");
  ASSERT_TRUE(ip().Locate("CDPRODUTO", {Variant("0000000100")}));
  // The row number is not fixed here: Locate() finds the resin and its RecNo() gives the grid row
  // to click.
  ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, QuantityColumn(), ip().RecNo()));
  // The server's text names the input as withdrawal number, slash, item number, so the expected
  // message is built from the record before the delete is tried.
  const std::string who = ip().FieldByName("NRRETEST").AsString() + "/" + ip().FieldByName("NRSEQRETPROD").AsString();
  ASSERT_TRUE(Button("sbtExcluir").Enabled());
  desk().Answer(kit::mrYes);
  // Second in the queue: the first reply confirms the delete, this one closes the refusal. No
  // pending answers afterwards means both boxes came up.
  desk().Answer("Operação não permitida: SetInsuPrev: o insumo " + who +
                    " 0000000100 não pode ser excluído pois está associado a uma perda",
                kit::mrOk);
  app().Click(Button("sbtExcluir"));
  EXPECT_EQ(0u, desk().PendingAnswers());
  EXPECT_EQ(Count(tied), 1);
  EXPECT_EQ(Count(items), lot_items);
  EXPECT_TRUE(ip().Locate("CDPRODUTO", {Variant("0000000100")}));
}

// An order whose planned inputs were all removed takes its first one again,
// from the button and from the grid's Insert key alike.
TEST_F(LifecycleTest, AnOrderWithoutPlannedInputsTakesItsFirstFromTheButtonAndTheInsertKey) {
  // The lot items go first because the subquery finds them through the inputs. Once the inputs
  // were deleted it would match nothing and the lot items would stay behind.
  server_.Exec("DELETE FROM LOTITRETIEST WHERE CDFILIAL = '0001' AND NRRETEST IN (SELECT NRRETEST FROM "
               "ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001')");
  server_.Exec("DELETE FROM ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001'");
  Open();
  ASSERT_TRUE(ip().Active());
  // The dataset must be open and yet have no rows; the insert has to work from exactly this state.
  ASSERT_TRUE(ip().IsEmpty());
  EXPECT_TRUE(Button("sbtIncluir").Enabled());
  EXPECT_FALSE(Button("sbtAlterar").Enabled());
  EXPECT_FALSE(Button("sbtExcluir").Enabled());
  ASSERT_TRUE(app().Click(Button("sbtIncluir")));
  ASSERT_EQ(ip().State(), kit::DataSetState::Insert);
  EXPECT_TRUE(Button("sbtConfirmar").Enabled());
  EXPECT_TRUE(Button("sbtCancelar").Enabled());
  // Cancelling brings the order back to no inputs, so the Insert key is tried from the same
  // starting point as the button.
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(Button("sbtCancelar")));
  ASSERT_TRUE(ip().IsEmpty());
  ASSERT_TRUE(app().PressKey(kit::vk::Insert));
  ASSERT_EQ(ip().State(), kit::DataSetState::Insert);
  EXPECT_EQ(ip().FieldByName("NRORDPROD").AsString(), "0000001001");
  // With no row to inherit from, the stage is typed by hand, here 0000000010.
  ip().FieldByName("CDETAPAPROD").SetAsString("0000000010");
  ip().FieldByName("CDARVPROD").SetAsString("01.001.0001");
  ip().FieldByName("CDCENTCUST").SetAsString("100");
  ip().FieldByName("QTPRERETPROD").SetAsFloat(7);
  ASSERT_TRUE(app().Click(Button("sbtConfirmar")));
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
  EXPECT_EQ(Count(kOrderInputs), 1);
  EXPECT_EQ(ip().RecordCount(), 1);
  EXPECT_EQ(Stored("QTPRERETPROD").AsFloat(), 7.0);
  EXPECT_EQ(Stored("CDETAPAPROD").AsString(), "0000000010");
}

// The recomputation's answers after a new input is saved: the input stays
// saved, the operator reads why no lot item was proposed, and the lot items
// are not reloaded (the grid shows what the server holds: none).
struct RecomputationCase {
  // Becomes part of the test's name through the generator at the end of the instantiation, so it
  // may hold only letters, digits and underscores and must be unique in the suite.
  const char* name;
  // Run in order before the screen opens.
  std::vector<const char*> seed;
  // Only the beginning of the expected message; whatever the server adds after it is not compared.
  const char* text;
  // GoogleTest finds this through argument-dependent lookup and prints the case name in its output
  // instead of the raw bytes of the struct.
  friend void PrintTo(const RecomputationCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds GetParam() to a fixture that already has its test base, which keeps the
// helpers of LifecycleTest usable in TEST_P.
class RecomputationTest : public LifecycleTest, public ::testing::WithParamInterface<RecomputationCase> {};

TEST_P(RecomputationTest, StopsTheSaveOnceTheInputIsStoredAndReloadsNothing) {
  const RecomputationCase& c = GetParam();
  for (const char* sql : c.seed) server_.Exec(sql);
  Open();
  const std::int64_t before = Count(kOrderInputs);
  InsertInput("01.001.0001", 5);
  // Boxes are acknowledged automatically and read afterwards, because only the start of the text
  // is known in advance.
  desk().SetAutoAcknowledge(true);
  // Created after the order is loaded and the input typed, so that the list's first reading does
  // not count towards the calls checked below.
  retman::testing::CallLog calls;
  // False says that the handling of the click was cut short, not that nothing was saved: the count
  // below is still one higher.
  EXPECT_FALSE(app().Click(Button("sbtConfirmar")));
  EXPECT_EQ(calls.Calls("AtuRetirada"), 1);
  // Stopped there: the list is not read again.
  EXPECT_EQ(calls.Calls("GetInsuPrev"), 0);
  // Has to be an ASSERT, since the next line reads the first element.
  ASSERT_EQ(desk().BoxTexts().size(), 1u);
  // Cuts the message to the length of the expected text. A shorter message is taken whole and
  // simply fails the comparison.
  EXPECT_EQ(desk().BoxTexts()[0].substr(0, std::string(c.text).size()), c.text);
  EXPECT_EQ(Count(kOrderInputs), before + 1);
  const std::string saved = vars().stNrRetProd;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = '0001' AND NRRETEST = '" + saved + "'"), 0);
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
  ASSERT_EQ(ip().FieldByName("NRRETEST").AsString(), saved);
  EXPECT_FALSE(vars().boAtualiza);
}

// The first two cases alter product 0000000100, the one behind tree code 01.001.0001. One points
// it at warehouse 000009 and removes the operator's right to it; the other removes only the right
// to location 000002 inside warehouse 000001. The last blocks inserts into LOTITRETIEST alone, so
// the input itself can still be stored before the proposal fails.
INSTANTIATE_TEST_SUITE_P(
    Answers, RecomputationTest,
    ::testing::Values(
        RecomputationCase{"WarehouseNotEnabled",
                          {"UPDATE PRODFILI SET CDALMOXARIFE = '000009', CDLOCALESTOQ = NULL WHERE CDFILIAL = '0001' "
                           "AND CDPRODUTO = '0000000100'",
                           "DELETE FROM OPERALMOX WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0001' AND "
                           "CDALMOXARIFE = '000009'"},
                          "Almoxarifado parametrizado não habilitado para o operador."},
        RecomputationCase{"LocationNotEnabled",
                          {"UPDATE PRODFILI SET CDALMOXARIFE = '000001', CDLOCALESTOQ = '000002' WHERE CDFILIAL = "
                           "'0001' AND CDPRODUTO = '0000000100'",
                           "DELETE FROM OPERLOCAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0001' AND CDALMOXARIFE = "
                           "'000001' AND CDLOCALESTOQ = '000002'"},
                          "Localização parametrizado não habilitada para o operador."},
        // A failure of the recomputation itself is raised with the server's text.
        RecomputationCase{"ServerFails",
                          {"CREATE TRIGGER NO_PROPOSAL BEFORE INSERT ON LOTITRETIEST BEGIN SELECT RAISE(ABORT, "
                           "'no'); END"},
                          "Erro no banco de dados"}),
    [](const ::testing::TestParamInfo<RecomputationCase>& info) { return std::string(info.param.name); });

// The checks that stop a planned input's save before anything is written.
struct SaveStopCase {
  const char* name;
  const char* seed;                            // before the screen opens
  // May be null: an empty std::function tests as false and is skipped.
  std::function<void(kit::ClientDataSet&)> edit;  // on the input being inserted
  const char* text;
  friend void PrintTo(const SaveStopCase& c, std::ostream* os) { *os << c.name; }
};

class SaveStopTest : public LifecycleTest, public ::testing::WithParamInterface<SaveStopCase> {};

TEST_P(SaveStopTest, LeavesTheInputBeingInsertedAndWritesNothing) {
  const SaveStopCase& c = GetParam();
  Open();
  const std::int64_t before = Count(kOrderInputs);
  InsertInput("01.001.0001", 5);
  // Runs with the screen open and the input already typed, so the insert happened under the old
  // data and only the save meets the change.
  if (c.seed) server_.Exec(c.seed);
  if (c.edit) c.edit(ip());
  desk().Answer(c.text, kit::mrOk);
  EXPECT_FALSE(app().Click(Button("sbtConfirmar")));
  EXPECT_EQ(desk().PendingAnswers(), 0u) << c.text;
  // A check that stops the save leaves the record in insertion with its typed values, so the
  // operator can correct it. A refusal by the database itself ends differently, back in browse.
  EXPECT_EQ(ip().State(), kit::DataSetState::Insert);
  EXPECT_EQ(Count(kOrderInputs), before);
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(Button("sbtCancelar")));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, SaveStopTest,
    ::testing::Values(SaveStopCase{"WithoutMaintenancePermission",
                                   "DELETE FROM AUTGRUPOPER WHERE IDAUTGRUPOP = 'ALOP'", nullptr,
                                   "Operação Bloqueada! Operador não possui permissão de realizar manutenção na "
                                   "Ordem de Produção e seus Processos."},
                      // The refusal has no catalogue text: the operator reads its key.
                      SaveStopCase{"WithoutWithdrawalDate", nullptr,
                                   [](kit::ClientDataSet& ds) { ds.FieldByName("DTRETPROD").Clear(); }, "data_inv"}),
    [](const ::testing::TestParamInfo<SaveStopCase>& info) { return std::string(info.param.name); });

TEST_F(LifecycleTest, WithWeighingAtClosingATypedQuantityIsSavedAsZero) {
  // Set before Open() so the screen loads with the option on. The same 5 that is stored as 5 in
  // the plain save test must then arrive as 0, without the save being refused.
  server_.Exec("UPDATE PARAMAN SET IDUTBALCWTFECHOP = 'S' WHERE CDFILIAL = '0001'");
  Open();
  InsertInput("01.001.0001", 5);
  ASSERT_TRUE(app().Click(Button("sbtConfirmar")));
  EXPECT_EQ(Stored("QTPRERETPROD").AsFloat(), 0.0);
}

struct QuantityCase {
  const char* name;
  // Separates a missing quantity from a zero one: SetAsFloat(0) leaves a value in the field, and
  // the two get different messages.
  bool null_quantity;
  double quantity;
  const char* text;
  friend void PrintTo(const QuantityCase& c, std::ostream* os) { *os << c.name; }
};

class QuantityTest : public LifecycleTest, public ::testing::WithParamInterface<QuantityCase> {};

TEST_P(QuantityTest, AMissingOrNonPositiveQuantityStopsInTheQuantity) {
  const QuantityCase& c = GetParam();
  Open();
  const std::int64_t before = Count(kOrderInputs);
  InsertInput("01.001.0001", c.quantity);
  // InsertInput() always types a quantity, so the missing case types 0 and then clears the field
  // back to null.
  if (c.null_quantity) ip().FieldByName("QTPRERETPROD").Clear();
  desk().Answer(c.text, kit::mrOk);
  EXPECT_FALSE(app().Click(Button("sbtConfirmar")));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(ip().State(), kit::DataSetState::Insert);
  // The grid must stand on the quantity column, where the operator has to type.
  EXPECT_EQ(s().dbgPadrao->SelectedField()->FieldName(), "QTPRERETPROD");
  EXPECT_EQ(Count(kOrderInputs), before);
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(Button("sbtCancelar")));
}

// Missing ends as null and is asked for; 0 and -1 both fail the test for being greater than zero
// and share one message.
INSTANTIATE_TEST_SUITE_P(Quantities, QuantityTest,
                         ::testing::Values(QuantityCase{"Missing", true, 0, "Quantidade prevista deve ser informada."},
                                           QuantityCase{"Zero", false, 0, "Quantidade prevista deve ser maior que zero."},
                                           QuantityCase{"Negative", false, -1,
                                                        "Quantidade prevista deve ser maior que zero."}),
                         [](const ::testing::TestParamInfo<QuantityCase>& info) { return std::string(info.param.name); });

TEST_F(LifecycleTest, ARefusedSaveUndoesEveryUnsavedChange) {
  Open();
  // Read before the edit, as the value that both the screen and the database must show at the end.
  const double stored = Stored("QTPRERETPROD").AsFloat();
  // The database refuses the change.
  server_.Exec("CREATE TRIGGER KEEP_INPUT BEFORE UPDATE ON ITRETIRADAEST BEGIN SELECT RAISE(ABORT, 'kept'); END");
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  ip().FieldByName("QTPRERETPROD").SetAsFloat(999);
  desk().SetAutoAcknowledge(true);  // the server's refusal box
  EXPECT_FALSE(app().Click(Button("sbtConfirmar")));
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
  // Returning to browse is not enough: a change left in the dataset's log would still be waiting
  // to be sent with a later save. Zero shows that the 999 was discarded.
  EXPECT_EQ(ip().ChangeCount(), 0);
  EXPECT_EQ(ip().FieldByName("QTPRERETPROD").AsFloat(), stored);
  EXPECT_EQ(Stored("QTPRERETPROD").AsFloat(), stored);
}

TEST_F(LifecycleTest, InsertingWhileProportionsAreRecalculatedIsRefused) {
  server_.Exec("UPDATE PARAMAN SET IDRECALCINSUMO = 'S' WHERE CDFILIAL = '0001'");
  Open();
  desk().Answer("Só é permitido inserir matéria prima/Insumo no processo de fabricação. Altere o processo e gere "
                "nova ordem de produção.\n",
                kit::mrOk);
  EXPECT_FALSE(app().Click(Button("sbtIncluir")));
  // The false result alone would not say why the insert stopped; the consumed answer shows it was
  // this message.
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
}

TEST_F(LifecycleTest, APostedInputCannotBeEdited) {
  Open("1003");
  // Makes sure that the loaded input has NRLANCESTQ filled in, which is what marks it as posted
  // for this test.
  ASSERT_FALSE(ip().FieldByName("NRLANCESTQ").AsString().empty());
  // Edit() is called on the dataset itself rather than through the button, so the refusal has to
  // come from the dataset's own handling. Dispatch() runs the call as an application event and
  // returns false when it is stopped.
  EXPECT_FALSE(app().Dispatch([&] { ip().Edit(); }));  // refused without a word
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
  EXPECT_TRUE(desk().BoxTexts().empty());
}

}  // namespace
}  // namespace retman
