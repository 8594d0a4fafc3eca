// A lot item's life as the operator works it: which insertions and edits are
// refused, a new item's defaults, the ordered checks before a save, the
// numbering, the duplicate and stock tests, and every save and delete
// reaching the server and the database at once, the list then showing what
// the server holds. A refused save leaves the database as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/data/format.h"
#include "kit/net/socket_connection.h"
#include "retman/contracts/kit_contract.h"
#include "retman/contracts/remote_module.h"
#include "call_log.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::DataSetState;
using kit::Variant;
using retman::testing::CallLog;

// Order 1001's planned inputs as the list shows them (by product).
constexpr int kResinRow = 1;     // 0000000100: one withdrawal of 300 of RA2405-118
constexpr int kTitaniumRow = 2;  // 0000000101: a withdrawal of 250 and a return of 20
constexpr int kCalciteRow = 3;   // 0000000102: no lot item yet

// Tests share one pattern: Open puts the screen on a planned input, NewItem or a button starts the
// edit, Confirm or the delete button saves, and then Stored (read from the database) and Shown
// (read from the screen's data set) are compared as text. Both build the same line form, so one
// string comparison covers number, kind, position, quantity and order.
class LotLifecycleTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    host_.data_proc = kit::Today();  // the demo's lot items are launched today
  }
  // Row 1 needs no click, since the screen starts there once the order is loaded. The assertions
  // here return from this helper only, so after a failure the calling test still runs on.
  void Open(const char* order = "1001", int row = kResinRow) {
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("", order, "A");
    if (row > 1) {
      // The click goes to the quantity column because a click on the IDCHECK column would mark the
      // row and leave an unsaved change on the planned-input list.
      ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, QuantityColumn(), row));
    }
    ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  }
  TfrmRetMan& s() { return screen(); }
  // The two data sets under test: ip() holds the order's planned inputs, li() the lot items of the
  // planned input that is current.
  kit::ClientDataSet& ip() { return *screen().Context().cdsInsuPrev; }
  kit::ClientDataSet& li() { return *screen().Context().cdsLotItRetiEst; }
  kit::TButtonFlat& Button(const char* name) { return s().Get<kit::TButtonFlat>(name); }
  int QuantityColumn() { return s().dbgPadrao->ColumnIndex("QTPRERETPROD"); }
  std::string SelectedField() { return s().dbgInsuReq->SelectedField()->FieldName(); }

  // The current planned input's lot items as stored, one line each.
  std::string Stored() {
    // The keys come from the current row of ip(), so the result depends on where the planned-input
    // list stands. An input without items gives an empty string.
    std::string out;
    auto db = server_.db_uri();
    for (int i = 1;; ++i) {
      const std::string where = " FROM LOTITRETIEST WHERE CDFILIAL = '" + Key("CDFILIAL") + "' AND NRRETEST = '" +
                                Key("NRRETEST") + "' AND NRSEQRETPROD = '" + Key("NRSEQRETPROD") + "'";
      // Reads one row per pass: i = 1 gives OFFSET 0, the lowest number, i = 2 gives OFFSET 1, and
      // so on. Past the last row the query yields null, which ends the loop. Without the ORDER BY
      // the offsets could repeat or skip items.
      const Variant seq = server_.QueryValue("SELECT NRSEQRETLOTE" + where + " ORDER BY NRSEQRETLOTE LIMIT 1 OFFSET " +
                                             std::to_string(i - 1));
      if (seq.IsNull()) break;
      const std::string item = where + " AND NRSEQRETLOTE = '" + seq.AsString() + "'";
      // Null becomes the word "null", so that it stays distinct from an empty text in the
      // comparisons.
      auto text = [&](const char* c) {
        const Variant v = server_.QueryValue(std::string("SELECT ") + c + item);
        return v.IsNull() ? std::string("null") : v.AsString();
      };
      // The quantity has at most three decimals and a decimal comma: 40 gives "40" and 12.5 gives
      // "12,5". The expected strings in the tests rely on this.
      out += seq.AsString() + " " + text("IDTPRETEST") + " " + text("CDALMOXARIFE") + "/" + text("CDLOCALESTOQ") +
             "/" + text("NRLOTEESTQ") + "/" + text("NRSUBLOTE") + " " +
             kit::FormatFloat("0.###", server_.QueryValue("SELECT QTRETPROD" + item).AsFloat()) + "\n";
    }
    return out;
  }
  // The list as the screen shows it, in the same form.
  std::string Shown() {
    std::string out;
    kit::ClientDataSet& l = li();
    // The walk below moves the list's cursor, so the record number is kept and restored at the
    // end. Tests can therefore call this between steps without changing the current item.
    const int keep = l.RecNo();
    for (l.First(); !l.Eof(); l.Next()) {
      auto text = [&](const char* c) { return l.FieldByName(c).IsNull() ? std::string("null") : l.FieldByName(c).AsString(); };
      out += text("NRSEQRETLOTE") + " " + text("IDTPRETEST") + " " + text("CDALMOXARIFE") + "/" +
             text("CDLOCALESTOQ") + "/" + text("NRLOTEESTQ") + "/" + text("NRSUBLOTE") + " " +
             kit::FormatFloat("0.###", l.FieldByName("QTRETPROD").AsFloat()) + "\n";
    }
    // With an empty list there is no record to go back to, hence the test for a positive number.
    if (keep > 0) l.SetRecNo(keep);
    return out;
  }
  std::string Key(const char* field) { return ip().FieldByName(field).AsString(); }

  // A new lot item typed field by field, left to right, as the picker writes it.
  void NewItem(const char* kind, const char* wh, const char* loc, const char* lot, const char* sub, double qty) {
    // The assertions leave only this helper when they fail; the test that called it goes on.
    ASSERT_TRUE(app().Click(Button("sbtIncluir")));
    ASSERT_EQ(li().State(), DataSetState::Insert);
    // The order of these assignments matters. A change of kind or location clears the fields to
    // its right that depend on it, and a change of lot clears the sub-lot, so typing the sub-lot
    // before the lot would lose it.
    li().FieldByName("IDTPRETEST").SetAsString(kind);
    li().FieldByName("CDALMOXARIFE").SetAsString(wh);
    li().FieldByName("CDLOCALESTOQ").SetAsString(loc);
    li().FieldByName("NRLOTEESTQ").SetAsString(lot);
    li().FieldByName("NRSUBLOTE").SetAsString(sub);
    li().FieldByName("QTRETPROD").SetAsFloat(qty);
  }
  bool Confirm() { return app().Click(Button("sbtConfirmar")); }
  void CancelEdit() {
    // The answer is queued before the click because the question comes up, and must be answered,
    // while the click is still running.
    desk().Answer(kit::mrYes);
    ASSERT_TRUE(app().Click(Button("sbtCancelar")));
  }
};

// The calcite input starts without items, so the numbering begins at 001. Besides the line itself,
// the stored row must carry the session's operator and the IDMANUAL mark "S".
TEST_F(LotLifecycleTest, TheFirstItemOfAnInputIsNumbered001AndReachesTheDatabase) {
  Open("1001", kCalciteRow);
  ASSERT_EQ(Stored(), "");
  NewItem("R", "000001", "000001", "CC2405-002", "0001", 40);
  EXPECT_TRUE(Confirm());
  EXPECT_EQ(li().State(), DataSetState::Browse);
  // A count of zero means the list holds no change still waiting to be saved, so what it shows is
  // the saved state.
  EXPECT_EQ(li().ChangeCount(), 0);
  EXPECT_EQ(Stored(), "001 R 000001/000001/CC2405-002/0001 40\n");
  EXPECT_EQ(Shown(), Stored());
  EXPECT_EQ(server_.QueryValue("SELECT CDOPERADORRETI FROM LOTITRETIEST WHERE NRRETEST = '" + Key("NRRETEST") +
                               "' AND NRSEQRETPROD = '" + Key("NRSEQRETPROD") + "'").AsString(),
            "DEMO");
  EXPECT_EQ(server_.QueryValue("SELECT IDMANUAL FROM LOTITRETIEST WHERE NRRETEST = '" + Key("NRRETEST") +
                               "' AND NRSEQRETPROD = '" + Key("NRSEQRETPROD") + "'").AsString(),
            "S");
  EXPECT_FALSE(vars().boAtualiza);
}

// The highest stored number is 001, so the new item becomes 002. Kind is part of what makes a
// duplicate, which lets "D" and "R" share one position.
TEST_F(LotLifecycleTest, TheNextItemGetsTheHighestNumberPlusOne) {
  Open();
  ASSERT_EQ(Stored(), "001 R 000001/000001/RA2405-118/0001 300\n");
  // A return from the same position is no duplicate of the withdrawal.
  NewItem("D", "000001", "000001", "RA2405-118", "0001", 12.5);
  EXPECT_TRUE(Confirm());
  EXPECT_EQ(Stored(), "001 R 000001/000001/RA2405-118/0001 300\n002 D 000001/000001/RA2405-118/0001 12,5\n");
  EXPECT_EQ(Shown(), Stored());
}

TEST_F(LotLifecycleTest, AQuantityOnlyEditIsStoredWithoutDuplicateTestOrStockQuery) {
  Open();
  // Created after Open, so that the calls made while loading the order stay out of the counts
  // below.
  CallLog log;
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  li().FieldByName("QTRETPROD").SetAsFloat(280);
  EXPECT_TRUE(Confirm());
  EXPECT_EQ(Stored(), "001 R 000001/000001/RA2405-118/0001 280\n");
  EXPECT_EQ(Shown(), Stored());
  // With the position untouched, the save is the one call of these four that may reach the server.
  EXPECT_EQ(log.Calls("SetLotItRetiEst"), 1);
  EXPECT_EQ(log.Calls("GetPK_Retirada"), 0);
  EXPECT_EQ(log.Calls("GetEstoque"), 0);
  EXPECT_EQ(log.Calls("GetSeqRetLote"), 0);  // the item keeps its number
}

TEST_F(LotLifecycleTest, AChangedPositionIsTestedForDuplicatesAndStock) {
  Open();
  CallLog log;
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  // The location comes first, since changing it empties lot and sub-lot; both are then typed again
  // for the new place. The item keeps its number and its quantity of 300.
  li().FieldByName("CDLOCALESTOQ").SetAsString("000002");
  li().FieldByName("NRLOTEESTQ").SetAsString("RA2406-007");
  li().FieldByName("NRSUBLOTE").SetAsString("0001");
  EXPECT_TRUE(Confirm());
  EXPECT_EQ(Stored(), "001 R 000001/000002/RA2406-007/0001 300\n");
  EXPECT_EQ(log.Calls("GetPK_Retirada"), 1);
  EXPECT_EQ(log.Calls("GetEstoque"), 1);
}

// Kind, warehouse, location, lot and sub-lot equal those of item 001. The quantity, 5 against 300,
// does not make the item a different one.
TEST_F(LotLifecycleTest, ASecondItemOfTheSamePositionAndKindIsADuplicate) {
  Open();
  const std::string before = Stored();
  NewItem("R", "000001", "000001", "RA2405-118", "0001", 5);
  desk().Answer("Retirada/devolução já cadastrada para os mesmos dados de estoque informados.", kit::mrOk);
  EXPECT_FALSE(Confirm());
  // No answer left over shows that the expected message really came up; without this check a
  // silent refusal would pass too.
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  // The refused item stays in insertion, with the focus back on the warehouse, so the operator can
  // correct the position instead of typing everything again.
  EXPECT_EQ(li().State(), DataSetState::Insert);
  EXPECT_EQ(SelectedField(), "CDALMOXARIFE");
  EXPECT_EQ(s().ActiveControl(), s().dbgInsuReq);
  EXPECT_EQ(Stored(), before);
  CancelEdit();
  EXPECT_EQ(Shown(), before);
}

// When null_quantity is set, the field is cleared after typing and the quantity given here has no
// effect.
struct QuantityCase {
  const char* name;
  bool null_quantity;
  double quantity;
  const char* text;
  // GoogleTest finds this function through the parameter's type and prints the case's name;
  // otherwise it would dump the struct's bytes.
  friend void PrintTo(const QuantityCase& c, std::ostream* os) { *os << c.name; }
};

class LotQuantityTest : public LotLifecycleTest, public ::testing::WithParamInterface<QuantityCase> {};

TEST_P(LotQuantityTest, AMissingOrNonPositiveQuantityStopsInTheQuantity) {
  const QuantityCase& c = GetParam();
  Open("1001", kCalciteRow);
  NewItem("R", "000001", "000001", "CC2405-002", "0001", c.quantity);
  // Cleared after NewItem has written a number, because a null quantity and a zero quantity lead
  // to different messages.
  if (c.null_quantity) li().FieldByName("QTRETPROD").Clear();
  desk().Answer(c.text, kit::mrOk);
  EXPECT_FALSE(Confirm());
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(li().State(), DataSetState::Insert);
  EXPECT_EQ(SelectedField(), "QTRETPROD");
  EXPECT_EQ(Stored(), "");
  CancelEdit();
}

// The smallest case lies below half of the sixth decimal: 0.0000004 rounds to 0.000000 and so
// counts as zero, although it is greater than zero as a double. The case names become part of the
// test names, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Quantities, LotQuantityTest,
    ::testing::Values(QuantityCase{"Missing", true, 0, "Quantidade movimentada deve ser informada."},
                      QuantityCase{"Zero", false, 0, "Quantidade movimentada deve ser maior que zero."},
                      QuantityCase{"ZeroAtSixPlaces", false, 0.0000004, "Quantidade movimentada deve ser maior que zero."},
                      QuantityCase{"Negative", false, -3, "Quantidade movimentada deve ser maior que zero."}),
    [](const ::testing::TestParamInfo<QuantityCase>& info) { return std::string(info.param.name); });

// Insertions the screen refuses without a word.
struct SilentCase {
  const char* name;
  const char* order;
  // An empty string means that the order's demo data already leads to the refusal.
  const char* setup;  // run before the screen opens
  friend void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }
};

class SilentRefusalTest : public LotLifecycleTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentRefusalTest, InsertingDoesNothingAndShowsNothing) {
  const SilentCase& c = GetParam();
  // The statement must run before Open, which loads the rows that the screen then decides by.
  if (*c.setup) server_.Exec(c.setup);
  Open(c.order);
  // Taken after Open, so that only dialogs caused by the insertion attempt would make the
  // transcript grow.
  const std::size_t seen = desk().Transcript().size();
  // Without a planned input the lot list may not be open at all; that counts as zero rows, here
  // and in the comparison after the attempt.
  const int shown = li().Active() ? li().RecordCount() : 0;
  // The command is disabled; the dataset refuses all the same.
  EXPECT_FALSE(Button("sbtIncluir").Enabled());
  app().Dispatch([&] { s().Lots().Insert(); });
  EXPECT_NE(li().State(), DataSetState::Insert);
  EXPECT_EQ(li().Active() ? li().RecordCount() : 0, shown);
  EXPECT_EQ(desk().Transcript().size(), seen);
}

// The first two cases change only the row of product 0000000100, which is the planned input Open
// stands on. The last one removes every planned input of order 1002, leaving no row an item could
// belong to.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SilentRefusalTest,
    ::testing::Values(
        SilentCase{"PostedInput", "1001",
                   "UPDATE ITRETIRADAEST SET NRLANCESTQ = '0000000077' WHERE CDFILIAL = '0001' AND "
                   "NRORDPROD = '0000001001' AND CDPRODUTO = '0000000100'"},
        SilentCase{"WaterWithdrawn", "1001",
                   "UPDATE ITRETIRADAEST SET IDAGUARETIRADA = 'S' WHERE CDFILIAL = '0001' AND "
                   "NRORDPROD = '0000001001' AND CDPRODUTO = '0000000100'"},
        SilentCase{"ClosedOrder", "1003", ""},
        SilentCase{"NoPlannedInput", "1002",
                   "DELETE FROM ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001002'"}),
    [](const ::testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.name); });

struct KindCase {
  const char* name;
  const char* movement;  // the planned input's withdrawal type kind
  const char* kind;
  friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
};

class NewItemDefaultsTest : public LotLifecycleTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(NewItemDefaultsTest, KindByTheInputsMovementTodayAndTheFocusOnTheWarehouse) {
  const KindCase& c = GetParam();
  // Changed before Open, since the planned input brings its movement kind along when the order is
  // loaded. The assertion after Open confirms that the input really uses withdrawal type 01.
  server_.Exec("UPDATE TIPORETI SET IDTIPOMOVI = ? WHERE CDTIPORETI = '01'", {Variant(c.movement)});
  Open();
  ASSERT_EQ(ip().FieldByName("IDTIPOMOVI").AsString(), c.movement);
  ASSERT_TRUE(app().Click(Button("sbtIncluir")));
  EXPECT_EQ(li().FieldByName("IDTPRETEST").AsString(), c.kind);
  EXPECT_EQ(li().FieldByName("DTLANCRETDEV").AsDateTime(), kit::Today());
  EXPECT_EQ(SelectedField(), "CDALMOXARIFE");
  // The number is among the empty fields: an item has none while it is being typed and gets it in
  // the course of the save. Cancelling therefore uses up no number.
  for (const char* empty : {"CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE", "QTRETPROD", "NRSEQRETLOTE"})
    EXPECT_TRUE(li().FieldByName(empty).IsNull()) << empty;
  EXPECT_EQ(li().FieldByName("IDMANUAL").AsString(), "S");
  CancelEdit();
}

// A movement of kind "A" admits both kinds of item and starts with a withdrawal; "R" and "D" start
// with their own kind.
INSTANTIATE_TEST_SUITE_P(Kinds, NewItemDefaultsTest,
                         ::testing::Values(KindCase{"Both", "A", "R"}, KindCase{"Withdrawal", "R", "R"},
                                           KindCase{"Return", "D", "D"}),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// Turns on production stock control and gives product 0000000100 a production position. The base
// SetUp must come first, because it prepares the server these statements run on, and both must
// precede Open in the tests.
class ProductionPositionTest : public LotLifecycleTest {
 protected:
  void SetUp() override {
    LotLifecycleTest::SetUp();
    server_.Exec("UPDATE PARAMAN SET IDCTRLESTPROD = 'S' WHERE CDFILIAL = '0001'");
    server_.Exec("UPDATE PRODFILI SET CDALMOXPROD = '000003', CDLOCPROD = '000001' WHERE CDFILIAL = '0001' AND "
                 "CDPRODUTO = '0000000100'");
  }
};

TEST_F(ProductionPositionTest, RefusesAnEditButMayBeDeleted) {
  Open();
  const std::string before = Stored();
  desk().Answer("Estoque em produção não pode ser alterado, deve ser exlcuido e incluido novamente.", kit::mrOk);
  EXPECT_FALSE(app().Click(Button("sbtAlterar")));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(li().State(), DataSetState::Browse);
  EXPECT_EQ(Stored(), before);
  // The refusal concerns editing only. Deletion asks its usual question, and the item then leaves
  // both the list and the database.
  desk().Answer(kit::mrYes);
  EXPECT_TRUE(app().Click(Button("sbtExcluir")));
  EXPECT_EQ(Stored(), "");
  EXPECT_EQ(li().RecordCount(), 0);
}

TEST_F(ProductionPositionTest, ANewItemIsNotMarkedAsTypedAndItsLocationChangeKeepsTheLot) {
  Open();
  // The edit attempt fetched the product's settings: a production position.
  desk().SetAutoAcknowledge(true);
  app().Click(Button("sbtAlterar"));
  // Switched on just for the refusal message of the edit attempt. Switched off again, so that
  // later dialogs are not acknowledged unnoticed.
  desk().SetAutoAcknowledge(false);
  ASSERT_TRUE(s().Lots().ProductionPosition());
  ASSERT_TRUE(app().Click(Button("sbtIncluir")));
  // An ordinary new item has "S" here, as the defaults test checks; for a production position the
  // field stays null.
  EXPECT_TRUE(li().FieldByName("IDMANUAL").IsNull());
  li().FieldByName("NRLOTEESTQ").SetAsString("RA2405-118");
  // The lot is set before the location, so that there is something to lose: outside a production
  // position this change would empty it.
  li().FieldByName("CDLOCALESTOQ").SetAsString("000002");
  EXPECT_EQ(li().FieldByName("NRLOTEESTQ").AsString(), "RA2405-118");
  CancelEdit();
}

// Each change clears what depends on it; each clear runs the cleared field's
// own rule, so clears cascade.
struct ClearCase {
  const char* name;
  const char* field;
  const char* value;
  const char* kept;  // warehouse/location/lot/sub-lot afterwards
  friend void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }
};

class DependentClearTest : public LotLifecycleTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(DependentClearTest, ClearsWhatDependsOnTheChangedField) {
  const ClearCase& c = GetParam();
  Open();
  NewItem("R", "000001", "000001", "RA2405-118", "0001", 5);
  kit::Field& f = li().FieldByName(c.field);
  // The string_view compares the characters, where a plain == on the two pointers would compare
  // addresses. The date case ignores its value and uses yesterday, which differs from the default
  // of today and is thus a real change.
  if (std::string_view(c.field) == "DTLANCRETDEV")
    f.SetAsDateTime(kit::DateTime{kit::Today().days - 1});
  else
    f.SetAsString(c.value);
  auto text = [&](const char* n) { return li().FieldByName(n).IsNull() ? std::string("null") : li().FieldByName(n).AsString(); };
  EXPECT_EQ(text("CDALMOXARIFE") + "/" + text("CDLOCALESTOQ") + "/" + text("NRLOTEESTQ") + "/" + text("NRSUBLOTE"),
            c.kept);
  CancelEdit();
}

// Starting from 000001/000001/RA2405-118/0001, kind and launch date empty all four fields. A new
// location keeps the warehouse and empties lot and sub-lot, and a new lot empties the sub-lot
// alone. A new warehouse empties nothing.
INSTANTIATE_TEST_SUITE_P(
    Fields, DependentClearTest,
    ::testing::Values(ClearCase{"Kind", "IDTPRETEST", "D", "null/null/null/null"},
                      ClearCase{"LaunchDate", "DTLANCRETDEV", "", "null/null/null/null"},
                      ClearCase{"Location", "CDLOCALESTOQ", "000002", "000001/000002/null/null"},
                      ClearCase{"Lot", "NRLOTEESTQ", "RA2402-031", "000001/000001/RA2402-031/null"},
                      ClearCase{"Warehouse", "CDALMOXARIFE", "000002", "000002/000001/RA2405-118/0001"}),
    [](const ::testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.name); });

TEST_F(LotLifecycleTest, AReadOnlyLotSurvivesTheClears) {
  Open();
  NewItem("R", "000001", "000001", "RA2405-118", "0001", 5);
  li().FieldByName("NRLOTEESTQ").SetReadOnly(true);
  // The change of kind empties the warehouse but passes over the read-only lot. The sub-lot is
  // emptied by the lot's own rule, which does not run here, so it stays as well.
  li().FieldByName("IDTPRETEST").SetAsString("D");
  EXPECT_TRUE(li().FieldByName("CDALMOXARIFE").IsNull());
  EXPECT_EQ(li().FieldByName("NRLOTEESTQ").AsString(), "RA2405-118");
  EXPECT_EQ(li().FieldByName("NRSUBLOTE").AsString(), "0001");  // its lot did not change
  li().FieldByName("NRLOTEESTQ").SetReadOnly(false);
  CancelEdit();
}

struct TextCase {
  const char* typed;
  const char* kind;
};

TEST_F(LotLifecycleTest, TypedKindTextsSetTheCodeAndOthersAreIgnored) {
  Open();
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  kit::Field& kind = li().FieldByName("IDTPRETEST");
  std::string got;
  // One field takes all the texts in turn, so each entry starts from the code the previous one
  // left. "x" follows "Retirada" and leaves R in place; the empty text at the end does the same
  // and appears as ">R ".
  for (const TextCase& c : std::vector<TextCase>{{"d", "D"}, {"r", "R"}, {"D", "D"}, {"R", "R"}, {"Devolvida", "D"},
                                                 {"Retirada", "R"}, {"x", "R"}, {"retirada", "R"}, {"", "R"}}) {
    kind.SetText(c.typed);
    got += std::string(c.typed) + ">" + kind.AsString() + " ";
  }
  EXPECT_EQ(got, "d>D r>R D>D R>R Devolvida>D Retirada>R x>R retirada>R >R ");
  // The field stores the one-letter code and displays the word for it, whichever of the two was
  // typed.
  EXPECT_EQ(kind.DisplayText(), "Retirada");
  kind.SetText("D");
  EXPECT_EQ(kind.DisplayText(), "Devolvida");
  CancelEdit();
}

TEST_F(LotLifecycleTest, ALaunchDateTypedAsSeparatorsAloneIsEmpty) {
  Open();
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  kit::Field& date = li().FieldByName("DTLANCRETDEV");
  // This is what an untouched date mask yields: the slashes with blanks between them. It has to
  // empty the field rather than fail as an invalid date.
  date.SetText("  /  /    ");
  EXPECT_TRUE(date.IsNull());
  date.SetText("17/12/2026");
  EXPECT_EQ(kit::FormatDateTime("dd/mm/yyyy", date.AsDateTime()), "17/12/2026");
  CancelEdit();
}

TEST_F(LotLifecycleTest, DeletingTheLastItemSendsTheInputsProductAndEmptiesTheDatabase) {
  Open();
  CallLog log;
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(Button("sbtExcluir")));
  EXPECT_EQ(li().RecordCount(), 0);
  EXPECT_EQ(li().ChangeCount(), 0);
  EXPECT_EQ(Stored(), "");
  const std::vector<std::string> saves = log.Traces("SetLotItRetiEst");
  // Stops the test unless there is exactly one save, which also guards the access to saves[0]
  // below.
  ASSERT_EQ(saves.size(), 1u);
  // After the deletion no item is left in the list to take the product from, so the save must name
  // the product of the planned input itself.
  EXPECT_NE(saves[0].find("prod=0000000100"), std::string::npos) << saves[0];
}

// The server refuses to delete a withdrawal that a return still leans on;
// the deletion must not look done: the item comes back with the reason and
// the database keeps it.
TEST_F(LotLifecycleTest, ADeletionTheServerRefusesBringsTheItemBack) {
  Open("1001", kTitaniumRow);
  const std::string before = Stored();
  // The input has a withdrawal of 250 and a return of 20. Deleting the withdrawal would leave the
  // 20 returned with nothing withdrawn, so the cursor has to be on that item, not on the return.
  ASSERT_TRUE(li().Locate("IDTPRETEST", {Variant("R")}));
  // Two dialogs follow from one click, and the answers are queued in their order: first the
  // question whether to delete, then the server's refusal.
  desk().Answer(kit::mrYes);
  desk().Answer("Operação bloqueada! Não é permitido fazer devolução sem haver retirada.", kit::mrOk);
  EXPECT_FALSE(app().Click(Button("sbtExcluir")));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(Shown(), before);
  // The deletion must not stay behind as an unsaved change, or a later save would send it again.
  EXPECT_EQ(li().ChangeCount(), 0);
}

TEST_F(LotLifecycleTest, BlankStockKeysTravelAsOneBlank) {
  // Packaging keeps no lots: its lot and sub-lot stay blank.
  server_.Exec("UPDATE PARAMESTOQUE SET IDUTILLOTE = 'N' WHERE CDFILIAL = '0001'");
  server_.Exec("UPDATE ORDPRODUCAO SET IDSITORDPROD = '2' WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001002'");
  Open("1002", 2);
  ASSERT_EQ(ip().FieldByName("CDPRODUTO").AsString(), "0000000200");
  CallLog log;
  ASSERT_TRUE(app().Click(Button("sbtIncluir")));
  // Typed directly instead of through NewItem, so that lot and sub-lot are never written. The kind
  // is left at its default.
  li().FieldByName("CDALMOXARIFE").SetAsString("000002");
  li().FieldByName("CDLOCALESTOQ").SetAsString("000001");
  li().FieldByName("QTRETPROD").SetAsFloat(100);
  EXPECT_TRUE(Confirm());
  EXPECT_EQ(Shown(), Stored());
  EXPECT_EQ(li().FieldByName("NRLOTEESTQ").AsString(), "");
  const std::vector<std::string> stock = log.Traces("GetEstoque");
  ASSERT_EQ(stock.size(), 1u);
  EXPECT_NE(stock[0].find("lote= "), std::string::npos) << stock[0];
}

// Another session takes the order's lock meanwhile (this one's lease ran
// out): the save is answered "OP_BLOQ" naming that operator.
TEST_F(LotLifecycleTest, ASaveAnsweredOpBloqUndoesTheItemAndTheUnsavedMarks) {
  Open();
  // An unsaved mark on the planned-input list.
  ASSERT_TRUE(app().FocusControl(*s().dbgPadrao));
  // A click in this column sets the mark to "S" in the client's list only, which gives the refused
  // save something to undo besides the item.
  ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, s().dbgPadrao->ColumnIndex("IDCHECK"), kResinRow));
  ASSERT_EQ(ip().FieldByName("IDCHECK").AsString(), "S");
  ASSERT_GT(ip().ChangeCount(), 0);
  ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  const std::string before = Stored();
  NewItem("D", "000001", "000001", "RA2405-118", "0001", 3);
  // Makes the lock end at the moment it began, so it has already run out and the other operator
  // can take the order.
  server_.Exec("UPDATE TRAVAOP SET DTEXPIRA = DTINICIO WHERE NRORDPROD = '0000001001'");
  // The session's credentials are switched for the second connection and put back once it is open,
  // so that the screen goes on working as DEMO.
  kit::SetSessionPassword("JOAO", "joao123");
  kit::SocketConnection joao("ZUL47300.rdmRetMan");
  joao.Host = "127.0.0.1";
  joao.Port = server_.port();
  joao.Open();
  kit::SetSessionPassword("DEMO", "demo123");
  const kit::ServerResult taken =
      joao.AppServer("SetAcaoRetiradaOp", {"0001", Key("NRRETEST"), "0000001001", "A", Key("CDPRODUTO"), "JOAO", "EDICAO"});
  ASSERT_TRUE(taken.ok());
  // The first element must be null for the test to go on: the second operator then holds the lock,
  // and the save below meets it.
  ASSERT_TRUE(taken.value.AsArray()[0].IsNull());
  desk().Answer("Operação não permitida. Esta OP já está sendo alterada pelo usuário JOAO CARLOS PEREIRA", kit::mrOk);
  EXPECT_FALSE(Confirm());
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  // Unlike a refused duplicate or quantity, this refusal ends the insertion: the order now belongs
  // to another operator, so there is nothing to correct and go on with.
  EXPECT_EQ(li().State(), DataSetState::Browse);
  EXPECT_EQ(Shown(), before);
  EXPECT_EQ(Stored(), before);
  // The mark set at the start is gone as well: the planned-input list has no unsaved change and
  // IDCHECK is back to "N".
  EXPECT_EQ(ip().ChangeCount(), 0);
  EXPECT_EQ(ip().FieldByName("IDCHECK").AsString(), "N");
}

TEST_F(LotLifecycleTest, LotInformationOpensBeforeTheListIsReplaced) {
  // Another order's unposted withdrawal holds the same lot.
  server_.Exec(
      "INSERT INTO LOTITRETIEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE, IDTPRETEST, CDALMOXARIFE, "
      "CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCRETDEV, QTRETPROD, QTDEVRETPROD, QTEXTRETPROD, QTRETLIQPROD, "
      "CDOPERADORRETI, DTRETIRADA, IDMANUAL) SELECT '0001', I.NRRETEST, I.NRSEQRETPROD, I.CDPRODUTO, '009', 'R', "
      "'000001', '000001', 'CC2405-002', '0001', L.DTLANCRETDEV, 100, 0, 0, 100, 'DEMO', L.DTRETIRADA, 'S' "
      "FROM ITRETIRADAEST I, LOTITRETIEST L WHERE I.CDFILIAL = '0001' AND I.NRORDPROD = '0000001005' AND "
      "I.CDPRODUTO = '0000000102' AND L.CDFILIAL = '0001' AND L.NRRETEST = '0000000001' AND L.NRSEQRETPROD = '0001' "
      "AND L.NRSEQRETLOTE = '001'");
  // The INSERT takes its values from a SELECT and would add nothing, without an error, if no row
  // matched. This makes sure the other order's item exists.
  ASSERT_EQ(server_.QueryValue("SELECT COUNT(*) FROM LOTITRETIEST WHERE NRSEQRETLOTE = '009'").AsInteger(), 1);
  Open("1001", kCalciteRow);
  std::string seen_in_window;
  // The starting value of -1 tells a window that never opened from one that opened with no unsaved
  // change.
  int changes_when_shown = -1;  // unsaved changes of the list while the window is up
  // Registered before the save, because the window opens inside Confirm. The handler has to close
  // it, or the modal call would not return.
  desk().OnModal("frmInfoLote", [&](kit::Form& f) {
    // Still the list as typed: the new row is an unsaved change.
    changes_when_shown = li().ChangeCount();
    seen_in_window = f.Caption();
    f.Close();
  });
  NewItem("R", "000001", "000001", "CC2405-002", "0001", 40);
  EXPECT_TRUE(Confirm());
  EXPECT_EQ(seen_in_window, "Informações do Lote");
  // One unsaved change while the window is up and none after the save together prove the order:
  // information first, then the list is replaced by the server's.
  EXPECT_EQ(changes_when_shown, 1);
  EXPECT_EQ(li().ChangeCount(), 0);
  EXPECT_EQ(Shown(), "001 R 000001/000001/CC2405-002/0001 40\n");
  EXPECT_EQ(Stored(), Shown());
}

TEST_F(LotLifecycleTest, AReturnAboveTheWithdrawnTotalIsRefusedAndNothingIsWritten) {
  Open();
  const std::string before = Stored();
  // 301 is just one above the 300 withdrawn. Being a return, it is no duplicate of the withdrawal
  // at the same position, so the check on the total is the one that stops it.
  NewItem("D", "000001", "000001", "RA2405-118", "0001", 301);
  desk().Answer(
      "Quantidade prevista devolvida deve ser menor ou igual quantidade prevista retirada. Quantidade prevista "
      "retirada: 300.",
      kit::mrOk);
  EXPECT_FALSE(Confirm());
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(li().State(), DataSetState::Insert);
  EXPECT_EQ(Stored(), before);
  CancelEdit();
}

}  // namespace
}  // namespace retman
