// The lot grid as the operator meets it: which commands each state of the
// lot list enables, the columns' buttons, the keys and characters each
// column takes, the double click on the kind, the painting, the checks run
// on leaving a column, and the order edit lock that keeps two operators
// (two sessions of the real server) from editing one order at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "call_log.h"
#include "kit/data/format.h"
#include "kit/net/credentials.h"
#include "kit/net/socket_connection.h"
#include "kit/ui/keys.h"
#include "screen_fixture.h"

// POSIX leaves this declaration to the program. Child reads it to hand the current environment on
// to the processes it starts.
extern char** environ;

namespace retman {
namespace {

using kit::DataSetState;
using kit::Variant;
using retman::testing::CallLog;

constexpr const char* kHeldByDemo = "Operação não permitida. Esta OP já está sendo alterada pelo usuário OPERADOR DEMONSTRACAO";
// Compared in full with the message the screen shows. The name at its end is the holder's, the
// same one OtherOperator::Act returns after the bar.
constexpr const char* kHeldByJoao = "Operação não permitida. Esta OP já está sendo alterada pelo usuário JOAO CARLOS PEREIRA";

// Another operator's session on the same server, as another machine has it.
class OtherOperator {
 public:
  // The password is set before Open, and the screen's own pair is put back after it, because both
  // sessions live in this one process.
  OtherOperator(std::uint16_t port, const std::string& code, const std::string& password) : net_("ZUL47300.rdmRetMan") {
    kit::SetSessionPassword(code, password);
    net_.Host = "127.0.0.1";
    net_.Port = port;
    net_.Open();
    code_ = code;
    kit::SetSessionPassword("DEMO", "demo123");  // the screen's own, for its reconnects
  }
  // "null|NAME" or "OP_BLOQ|NAME".
  std::string Act(const std::string& action, const std::string& nr_ret_est = "0000000001") {
    // Branch, order and operation are fixed, so this acts on order 1001 alone, and only the
    // withdrawal number and the action vary. "EDICAO" asks for the order and "DELETE" gives it up.
    // A null first element means granted, and the name is then the caller's own; "OP_BLOQ" means
    // refused, and the name is the holder's.
    const kit::ServerResult r =
        net_.AppServer("SetAcaoRetiradaOp", {"0001", nr_ret_est, "0000001001", "A", "0000000100", code_, action});
    // A failed call comes back as text too, so a comparison in a test prints the server's message
    // and the value is not read.
    if (!r.ok()) return "error|" + r.error->message;
    const Variant::Array& a = r.value.AsArray();
    return (a[0].IsNull() ? std::string("null") : a[0].AsString()) + "|" + a[1].AsString();
  }

 private:
  kit::SocketConnection net_;
  std::string code_;
};

// The helpers turn the state of the screen into short strings, so one failed comparison shows
// everything that differs. Tests that need other data change the database first and open the order
// afterwards.
class LotGridTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    host_.data_proc = kit::Today();
  }
  // Ends with the focus in the lot grid, which matters: an edit begun while the planned input grid
  // has the focus takes no lock. A failed ASSERT in here leaves this helper, not the test that
  // called it.
  void Open(const char* order = "1001") {
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("", order, "A");
    ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  }
  TfrmRetMan& s() { return screen(); }
  kit::ClientDataSet& ip() { return *screen().Context().cdsInsuPrev; }
  kit::ClientDataSet& li() { return *screen().Context().cdsLotItRetiEst; }
  kit::TNewDBGrid& grid() { return *screen().dbgInsuReq; }
  kit::TButtonFlat& Button(const char* name) { return s().Get<kit::TButtonFlat>(name); }
  int Col(const char* field) { return grid().ColumnIndex(field); }
  // Counts the rows in the database itself, whoever holds them, so it shows what the server stored
  // and not what the screen believes. Fixed to order 1001.
  std::int64_t Locks() {
    return server_.QueryValue("SELECT COUNT(*) FROM TRAVAOP WHERE NRORDPROD = '0000001001'").AsInteger();
  }
  // Every command the lot grid's state decides, as one line.
  std::string Commands() {
    std::string out;
    for (const char* c : {"sbtIncluir", "sbtAlterar", "sbtExcluir", "sbtProcurar", "sbtVerificar", "sbtConfirmar",
                          "sbtCancelar", "sbtAtualEstoq", "sbtAltDtLanc", "sbtTrocaProdutos", "btpProporcao"}) {
      // Each name in the list starts with a three-letter prefix, which is cut: an enabled
      // "sbtAlterar" gives "Alterar+ " and a disabled "btpProporcao" gives "Proporcao- ". A name
      // with another prefix length would come out mangled.
      out += std::string(c).substr(3) + (Button(c).Enabled() ? "+ " : "- ");
    }
    out += s().dbgPadrao->Enabled() ? "| inputs grid" : "| inputs grid locked";
    return out;
  }
  std::string Buttons() {
    std::string out;
    // The order of the fields is the order of the words in the result, so "list ... ... ... ... "
    // means a list on the kind and an ellipsis on the four stock columns.
    for (const char* f : {"IDTPRETEST", "CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE"}) {
      switch (grid().ColumnByField(f)->ButtonStyle()) {
        case kit::ColumnButtonStyle::Auto: out += "auto "; break;
        case kit::ColumnButtonStyle::None: out += "none "; break;
        case kit::ColumnButtonStyle::Ellipsis: out += "... "; break;
        case kit::ColumnButtonStyle::PickList: out += "list "; break;
      }
    }
    return out;
  }
  void ToInput(int row) {
    ASSERT_TRUE(app().FocusControl(*s().dbgPadrao));
    // Rows count from 1. The click goes to the quantity column because one on IDCHECK would mark
    // the input as well. The focus then returns to the lot grid, whose list now belongs to the
    // chosen input.
    ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, s().dbgPadrao->ColumnIndex("QTPRERETPROD"), row));
    ASSERT_TRUE(app().FocusControl(grid()));
  }
  void CancelEdit() {
    // The answer is queued before the click, since the question comes up while the click is being
    // handled. This way of cancelling also gives the order's lock up, unlike Escape in the grid.
    desk().Answer(kit::mrYes);
    ASSERT_TRUE(app().Click(Button("sbtCancelar")));
  }
};

TEST_F(LotGridTest, EveryStateOfTheLotListEnablesItsCommands) {
  Open();
  std::string table;
  // Each state adds one line to the table, and the single comparison at the end shows all six side
  // by side. The states build on each other, so their order matters.
  auto row = [&](const char* state) { table += std::string(state) + ": " + Commands() + "\n"; };
  row("browsing");
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  row("editing");
  CancelEdit();
  row("after cancel");
  ASSERT_TRUE(app().Click(Button("sbtIncluir")));
  row("inserting");
  CancelEdit();
  ToInput(3);  // an input without lot items
  row("empty list");
  // A mark on the first input.
  ASSERT_TRUE(app().FocusControl(*s().dbgPadrao));
  // The click also moves from the third input back to the first, so the list has items again and
  // Alterar returns. The mark itself turns Excluir off and AtualEstoq and AltDtLanc on.
  ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, s().dbgPadrao->ColumnIndex("IDCHECK"), 1));
  ASSERT_EQ(vars().inContCheck, 1);
  ASSERT_TRUE(app().FocusControl(grid()));
  row("marked");
  EXPECT_EQ(table,
            "browsing: Incluir+ Alterar+ Excluir+ Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq- AltDtLanc- "
            "TrocaProdutos+ Proporcao- | inputs grid\n"
            "editing: Incluir- Alterar- Excluir- Procurar- Verificar- Confirmar+ Cancelar+ AtualEstoq- AltDtLanc- "
            "TrocaProdutos- Proporcao- | inputs grid locked\n"
            "after cancel: Incluir+ Alterar+ Excluir+ Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq- "
            "AltDtLanc- TrocaProdutos+ Proporcao- | inputs grid\n"
            "inserting: Incluir- Alterar- Excluir- Procurar- Verificar- Confirmar+ Cancelar+ AtualEstoq- AltDtLanc- "
            "TrocaProdutos- Proporcao- | inputs grid locked\n"
            "empty list: Incluir+ Alterar- Excluir- Procurar- Verificar- Confirmar- Cancelar- AtualEstoq- AltDtLanc- "
            "TrocaProdutos- Proporcao- | inputs grid\n"
            "marked: Incluir+ Alterar+ Excluir- Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq+ AltDtLanc+ "
            "TrocaProdutos+ Proporcao- | inputs grid\n");
}

TEST_F(LotGridTest, APostedInputTakesNoNewItemAndItsItemsFollowTheirOwnLaunch) {
  // The input is posted; of its items only the first was launched.
  server_.Exec("UPDATE ITRETIRADAEST SET NRLANCESTQ = '0000000077' WHERE CDFILIAL = '0001' AND NRRETEST = '0000000001' "
               "AND NRSEQRETPROD = '0002'");
  server_.Exec("UPDATE LOTITRETIEST SET NRLANCESTQ = '0000000077' WHERE CDFILIAL = '0001' AND NRRETEST = '0000000001' "
               "AND NRSEQRETPROD = '0002' AND NRSEQRETLOTE = '001'");
  Open();
  ToInput(2);
  // Makes sure the launched item is the current one before the commands are read.
  ASSERT_EQ(li().FieldByName("NRLANCESTQ").AsString(), "0000000077");
  EXPECT_EQ(Commands(),
            "Incluir- Alterar- Excluir- Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq- AltDtLanc- "
            "TrocaProdutos- Proporcao- | inputs grid");
  // The second item has no launch of its own, so Alterar and Excluir come on. Incluir stays off,
  // because that depends on the input, which is posted.
  ASSERT_TRUE(app().GridCellClick(grid(), Col("QTRETPROD"), 2));
  EXPECT_EQ(Commands(),
            "Incluir- Alterar+ Excluir+ Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq- AltDtLanc- "
            "TrocaProdutos- Proporcao- | inputs grid");
  // The columns offer no button even on the item that may still be altered.
  EXPECT_EQ(Buttons(), "none none none none none ");
}

TEST_F(LotGridTest, AClosedOrderAllowsNoChangeAndShowsNoButton) {
  Open("1003");
  ASSERT_EQ(vars().stSituOP, "3");
  // An empty list would also turn Alterar and Excluir off, so there must be items for the result
  // to speak for the closed order.
  ASSERT_FALSE(li().IsEmpty());
  EXPECT_EQ(Commands(),
            "Incluir- Alterar- Excluir- Procurar+ Verificar- Confirmar- Cancelar- AtualEstoq- AltDtLanc- "
            "TrocaProdutos- Proporcao- | inputs grid");
  EXPECT_EQ(Buttons(), "none none none none none ");
}

TEST_F(LotGridTest, AnOpenInputInProductionOffersThePickerAndTheKindList) {
  Open();
  EXPECT_EQ(Buttons(), "list ... ... ... ... ");
}

TEST_F(LotGridTest, WithoutAlteringLotItemsTheStockColumnsKeepTheirButtonsAndTheKindKeepsItsList) {
  server_.Exec("UPDATE PARAMAN SET IDALTERARETI = 'N' WHERE CDFILIAL = '0001'");
  server_.Exec("UPDATE TIPORETI SET IDTIPOMOVI = 'R' WHERE CDTIPORETI = '01'");
  // Open is not used here: the button styles have to be changed after the order is loaded and
  // before the grid gets the focus.
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1001", "A");
  // Two columns get styles that differ from the "auto" of the others. If entering the grid rewrote
  // the stock columns, these two would not come out as "..." and "none" below.
  grid().ColumnByField("CDALMOXARIFE")->SetButtonStyle(kit::ColumnButtonStyle::Ellipsis);
  grid().ColumnByField("NRSUBLOTE")->SetButtonStyle(kit::ColumnButtonStyle::None);
  ASSERT_TRUE(app().FocusControl(grid()));
  EXPECT_EQ(Buttons(), "list ... auto auto none ");
  // Nor may they be included, altered or deleted.
  EXPECT_EQ(Commands(),
            "Incluir- Alterar- Excluir- Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq- AltDtLanc- "
            "TrocaProdutos+ Proporcao- | inputs grid");
}

TEST_F(LotGridTest, TheQuantityTakesDigitsAndTheCommaOnly) {
  Open();
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  ASSERT_TRUE(app().GridCellClick(grid(), Col("QTRETPROD"), 1));
  // The point, the minus sign and the x are dropped, which leaves 1, 2, 5, the comma and 5. The
  // typed text replaces the stored quantity instead of being added to it.
  ASSERT_TRUE(app().TypeText("1.2-5,5x"));
  EXPECT_EQ(grid().EditorText(), "125,5");
  CancelEdit();
}

TEST_F(LotGridTest, TheKindTakesItsLettersAndTheAssayNothing) {
  Open();
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  ASSERT_TRUE(app().GridCellClick(grid(), Col("IDTPRETEST"), 1));
  // The x is refused and the d accepted. The editor still holds it in lower case at this point.
  ASSERT_TRUE(app().TypeText("xd"));
  EXPECT_EQ(grid().EditorText(), "d");
  CancelEdit();
}

TEST_F(LotGridTest, DoubleClickOnTheKindTogglesItAndClearsThePosition) {
  Open();
  ASSERT_EQ(li().FieldByName("IDTPRETEST").AsString(), "R");
  // The double click alone starts the edit, without the toolbar. The four position fields are
  // emptied along with the change from R to D.
  ASSERT_TRUE(app().GridDoubleClick(grid(), Col("IDTPRETEST"), 1));
  EXPECT_EQ(li().State(), DataSetState::Edit);
  EXPECT_EQ(li().FieldByName("IDTPRETEST").AsString(), "D");
  for (const char* cleared : {"CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE"})
    EXPECT_TRUE(li().FieldByName(cleared).IsNull()) << cleared;
  ASSERT_TRUE(app().GridDoubleClick(grid(), Col("IDTPRETEST"), 1));
  EXPECT_EQ(li().FieldByName("IDTPRETEST").AsString(), "R");
  CancelEdit();
  // Toggling back to R is not what restores the warehouse: the cancel discards the whole edit and
  // brings the stored record back.
  EXPECT_EQ(li().FieldByName("CDALMOXARIFE").AsString(), "000001");
}

TEST_F(LotGridTest, TheKindOfAnInputWithOneMovementIsNeitherToggledNorTyped) {
  // With this movement set on the input's type, the kind can no longer be chosen. It is set before
  // Open so that the order loads with it.
  server_.Exec("UPDATE TIPORETI SET IDTIPOMOVI = 'R' WHERE CDTIPORETI = '01'");
  Open();
  ASSERT_TRUE(app().GridDoubleClick(grid(), Col("IDTPRETEST"), 1));
  EXPECT_EQ(li().State(), DataSetState::Browse);
  // The grid's editing option follows the current column: off on the kind, so nothing can be typed
  // there, and on again once the quantity is clicked.
  EXPECT_FALSE(grid().HasOption(kit::dgEditing));
  ASSERT_TRUE(app().GridCellClick(grid(), Col("QTRETPROD"), 1));
  EXPECT_TRUE(grid().HasOption(kit::dgEditing));
}

TEST_F(LotGridTest, AltPageDownGoesToThePlannedInputsAndCtrlDeleteDeletesNothing) {
  Open();
  const int shown = li().RecordCount();
  ASSERT_TRUE(app().PressKey(kit::vk::Delete, kit::ShiftState{.ctrl = true}));
  EXPECT_EQ(li().RecordCount(), shown);
  EXPECT_EQ(s().ActiveControl(), &grid());
  // Next and Prior are the virtual key names of Page Down and Page Up. The pair goes to the
  // planned inputs and back.
  ASSERT_TRUE(app().PressKey(kit::vk::Next, kit::ShiftState{.alt = true}));
  EXPECT_EQ(s().ActiveControl(), s().dbgPadrao);
  ASSERT_TRUE(app().PressKey(kit::vk::Prior, kit::ShiftState{.alt = true}));
  EXPECT_EQ(s().ActiveControl(), &grid());
}

// The Insert key is the tool bar's insert: the same rule, the same new row.
struct InsertKeyCase {
  const char* name;
  const char* order;
  int input;  // the planned input whose lot list has the focus
  bool inserts;
};

class LotInsertKeyTest : public LotGridTest, public ::testing::WithParamInterface<InsertKeyCase> {};

TEST_P(LotInsertKeyTest, TheInsertKeyInsertsWhereTheButtonDoesAndOnlyThere) {
  const InsertKeyCase& c = GetParam();
  // From the planned inputs by the keyboard, as the operator goes.
  Open(c.order);
  ASSERT_TRUE(app().FocusControl(*s().dbgPadrao));
  for (int i = 1; i < c.input; ++i) ASSERT_TRUE(app().PressKey(kit::vk::Down));
  ASSERT_TRUE(app().PressKey(kit::vk::Next, kit::ShiftState{.alt = true}));
  ASSERT_EQ(s().ActiveControl(), &grid());
  const int shown = li().RecordCount();
  ASSERT_EQ(Button("sbtIncluir").Enabled(), c.inserts);
  app().PressKey(kit::vk::Insert);
  EXPECT_EQ(li().State(), c.inserts ? DataSetState::Insert : DataSetState::Browse);
  EXPECT_EQ(li().RecordCount(), shown + (c.inserts ? 1 : 0));
  EXPECT_EQ(desk().BoxTexts(), std::vector<std::string>{});
  if (!c.inserts) return;
  // The commands of an insertion, and the order held for it, as after the button.
  EXPECT_EQ(Commands(),
            "Incluir- Alterar- Excluir- Procurar- Verificar- Confirmar+ Cancelar+ AtualEstoq- AltDtLanc- "
            "TrocaProdutos- Proporcao- | inputs grid locked");
  EXPECT_EQ(server_.QueryValue(std::string("SELECT COUNT(*) FROM TRAVAOP WHERE NRORDPROD = '000000") + c.order + "'")
                .AsInteger(),
            1);
  CancelEdit();
  EXPECT_EQ(li().RecordCount(), shown);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, LotInsertKeyTest,
    ::testing::Values(InsertKeyCase{"EmptyListOfAnOrderInProduction", "1004", 1, true},
                      // Packaging is withdrawn only: its kind column takes no typing.
                      InsertKeyCase{"EmptyListOfAnInputWithOneMovement", "1004", 3, true},
                      InsertKeyCase{"EmptyListOfAnInputWithoutItems", "1001", 3, true},
                      InsertKeyCase{"ListWithItems", "1001", 1, true},
                      InsertKeyCase{"ClosedOrder", "1003", 1, false}),
    [](const ::testing::TestParamInfo<InsertKeyCase>& info) { return std::string(info.param.name); });

TEST_F(LotGridTest, CellsShowNamesOverCodesAlignedByColumn) {
  Open();
  // The paint data holds what is drawn, not the field's value: the warehouse field contains a code
  // such as 000001, and the cell shows its name.
  const kit::CellPaint warehouse = grid().GetCellPaint(1, Col("CDALMOXARIFE"));
  EXPECT_EQ(warehouse.text, "ALMOX. MATERIA-PRIMA");
  EXPECT_EQ(warehouse.alignment, kit::Alignment::Left);
  const kit::CellPaint lot = grid().GetCellPaint(1, Col("NRLOTEESTQ"));
  EXPECT_EQ(lot.alignment, kit::Alignment::Left);
  EXPECT_EQ(lot.text_left, 3);
  const kit::CellPaint quantity = grid().GetCellPaint(1, Col("QTRETPROD"));
  EXPECT_EQ(quantity.alignment, kit::Alignment::Right);
  EXPECT_EQ(quantity.background, kit::clInfoBk);
  // The colour depends on the input: green when IDPESPRODRET is "S", the normal text colour
  // otherwise. The expectation is worked out from the loaded record, so it holds for either value.
  EXPECT_EQ(quantity.font_color, ip().FieldByName("IDPESPRODRET").AsString() == "S" ? kit::clGreen : kit::clWindowText);
}

TEST_F(LotGridTest, LeavingAColumnOfAWithdrawalRunsTheRounding) {
  Open();
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  CallLog log;
  ASSERT_TRUE(app().GridCellClick(grid(), Col("QTRETPROD"), 1));
  ASSERT_TRUE(app().PressKey(kit::vk::Tab));
  // A lower bound: leaving the column has to reach the rounding, but how often it runs is left
  // open.
  EXPECT_GE(log.Calls("Arredond_Parametrizado"), 1);
  CancelEdit();
}

TEST_F(LotGridTest, NoLockIsAskedWhileThePlannedInputGridHasTheFocus) {
  Open();
  ASSERT_TRUE(app().FocusControl(*s().dbgPadrao));
  const std::string before = Commands();
  // The edit is started on the dataset itself, so no button is involved and the focus alone
  // decides. No lock is taken, and the commands read as before.
  ASSERT_TRUE(app().Dispatch([&] { li().Edit(); }));
  EXPECT_EQ(Locks(), 0);
  EXPECT_EQ(Commands(), before);
  // Ended on the dataset, as it was begun, without the toolbar's question. The same order is then
  // edited from the lot grid, and this time one lock appears.
  li().Cancel();
  ASSERT_TRUE(app().FocusControl(grid()));
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  EXPECT_EQ(Locks(), 1);
  CancelEdit();
}

TEST_F(LotGridTest, EscapeInTheGridCancelsTheEditButKeepsTheOrder) {
  Open();
  ASSERT_TRUE(app().GridCellClick(grid(), Col("QTRETPROD"), 1));
  ASSERT_TRUE(app().TypeText("7"));  // typing starts the edit, which takes the order
  ASSERT_EQ(li().State(), DataSetState::Edit);
  ASSERT_EQ(Locks(), 1);
  ASSERT_TRUE(app().PressKey(kit::vk::Escape));  // the typed text
  ASSERT_TRUE(app().PressKey(kit::vk::Escape));  // the edit
  EXPECT_EQ(li().State(), DataSetState::Browse);
  // The stored quantity is back and the typed 7 is gone.
  EXPECT_EQ(li().FieldByName("QTRETPROD").AsFloat(), 300.0);
  // Only the toolbar's cancel gives the order up.
  EXPECT_EQ(Locks(), 1);
  // This is the same line as for plain browsing, so the commands give no sign that the order is
  // still held.
  EXPECT_EQ(Commands(),
            "Incluir+ Alterar+ Excluir+ Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq- AltDtLanc- "
            "TrocaProdutos+ Proporcao- | inputs grid");
}

// ---- two operators on one order

TEST_F(LotGridTest, TheSecondOperatorIsRefusedUntilTheFirstCancels) {
  Open();
  // Opening the session takes no lock; only Act does. It can therefore be connected before the
  // screen starts its edit.
  OtherOperator joao(server_.port(), "JOAO", "joao123");
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  ASSERT_EQ(li().State(), DataSetState::Edit);
  EXPECT_EQ(joao.Act("EDICAO"), "OP_BLOQ|OPERADOR DEMONSTRACAO");
  // The toolbar's cancel gives the order up ("DELETE").
  CancelEdit();
  EXPECT_EQ(Locks(), 0);
  // Granted now, so the name is the asker's own and no longer the holder's.
  EXPECT_EQ(joao.Act("EDICAO"), "null|JOAO CARLOS PEREIRA");
}

TEST_F(LotGridTest, TheSecondOperatorGetsTheOrderOnceTheFirstClosesTheScreen) {
  Open();
  OtherOperator joao(server_.port(), "JOAO", "joao123");
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  EXPECT_EQ(joao.Act("EDICAO"), "OP_BLOQ|OPERADOR DEMONSTRACAO");
  desk().SetAutoAcknowledge(true);
  for (int i = 0; i < 3; ++i) desk().Answer(kit::mrYes);  // whatever closing with an edit asks
  app().CloseForm(s());
  desk().SetAutoAcknowledge(false);
  // The form must really be gone, not kept open by an unanswered question, before the lock is
  // asked for.
  ASSERT_EQ(RetManModule::Of(app()).frmRetMan(), nullptr);
  EXPECT_EQ(joao.Act("EDICAO"), "null|JOAO CARLOS PEREIRA");
}

TEST_F(LotGridTest, AnEditOfAnOrderAnotherOperatorHoldsIsAbandonedWithTheHoldersName) {
  Open();
  OtherOperator joao(server_.port(), "JOAO", "joao123");
  ASSERT_EQ(joao.Act("EDICAO"), "null|JOAO CARLOS PEREIRA");
  const double stored = li().FieldByName("QTRETPROD").AsFloat();
  // The queued answer carries the exact text expected, and the refused click returns false. That
  // no answer is left pending afterwards proves the message was shown.
  desk().Answer(kHeldByJoao, kit::mrOk);
  EXPECT_FALSE(app().Click(Button("sbtAlterar")));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(li().State(), DataSetState::Browse);
  // Checks that the abandoned edit left no change behind in the dataset, in addition to its being
  // back in browse state.
  EXPECT_EQ(li().ChangeCount(), 0);
  EXPECT_EQ(li().FieldByName("QTRETPROD").AsFloat(), stored);
  // An insertion is abandoned the same way, and nothing is written.
  const int shown = li().RecordCount();
  desk().Answer(kHeldByJoao, kit::mrOk);
  EXPECT_FALSE(app().Click(Button("sbtIncluir")));
  EXPECT_EQ(li().State(), DataSetState::Browse);
  EXPECT_EQ(li().RecordCount(), shown);
  // An edit locks the planned input grid, so a refused one must leave it usable.
  EXPECT_TRUE(s().dbgPadrao->Enabled());
  // Given up, the order is this screen's.
  EXPECT_EQ(joao.Act("DELETE"), "null|JOAO CARLOS PEREIRA");
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  EXPECT_EQ(li().State(), DataSetState::Edit);
  CancelEdit();
}

// Closing the screen gives up every lock its operator holds on the order, at
// once and not only when its sessions end: the operator's other session (his
// other machine) stays logged in, and the order is free for the next one.
TEST_F(LotGridTest, ClosingTheScreenReleasesTheOperatorsOrderWhileHisSessionsLive) {
  Open();
  OtherOperator elsewhere(server_.port(), "DEMO", "demo123");
  ASSERT_EQ(elsewhere.Act("EDICAO"), "null|OPERADOR DEMONSTRACAO");
  ASSERT_EQ(Locks(), 1);
  desk().SetAutoAcknowledge(true);
  app().CloseForm(s());
  desk().SetAutoAcknowledge(false);
  ASSERT_EQ(RetManModule::Of(app()).frmRetMan(), nullptr);
  EXPECT_EQ(Locks(), 0);
  OtherOperator joao(server_.port(), "JOAO", "joao123");
  EXPECT_EQ(joao.Act("EDICAO"), "null|JOAO CARLOS PEREIRA");
  // The other session is still there: it asks again and waits behind JOAO.
  EXPECT_EQ(elsewhere.Act("EDICAO"), "OP_BLOQ|JOAO CARLOS PEREIRA");
}

// The server may answer the lock with an error instead of a refusal key (here
// the operator lost the maintenance permission): the insertion or edit that
// was starting is cancelled all the same, and no row is left without defaults.
TEST_F(LotGridTest, AnErrorForTheLockCancelsTheInsertionOrEditAndLeavesNoRow) {
  Open();
  server_.Exec("DELETE FROM AUTGRUPOPER WHERE IDAUTGRUPOP = 'ALOP'");
  const int shown = li().RecordCount();
  const double stored = li().FieldByName("QTRETPROD").AsFloat();
  desk().SetAutoAcknowledge(true);
  for (const char* command : {"sbtIncluir", "sbtAlterar"}) {
    SCOPED_TRACE(command);
    desk().ClearTranscript();
    EXPECT_FALSE(app().Click(Button(command)));
    ASSERT_EQ(desk().BoxTexts().size(), 1u);
    EXPECT_NE(desk().BoxTexts()[0].find("não possui a permissão ALOP"), std::string::npos) << desk().BoxTexts()[0];
    EXPECT_EQ(li().State(), DataSetState::Browse);
    EXPECT_EQ(li().RecordCount(), shown);
    EXPECT_EQ(li().ChangeCount(), 0);
    EXPECT_EQ(li().FieldByName("QTRETPROD").AsFloat(), stored);
    EXPECT_FALSE(Button("sbtConfirmar").Enabled());
    EXPECT_TRUE(s().dbgPadrao->Enabled());
  }
  EXPECT_EQ(Locks(), 0);
}

// Run as a child process by the next test: holds order 1001 as JOAO until killed.
TEST(LockHolder, DISABLED_HoldsTheOrderUntilKilled) {
  const char* port = std::getenv("RETMAN_HOLDER_PORT");
  // Without the port there is no server to reach, so running the disabled tests by hand skips this
  // one.
  if (!port) GTEST_SKIP() << "only run by KilledHolder";
  OtherOperator joao(static_cast<std::uint16_t>(std::atoi(port)), "JOAO", "joao123");
  const std::string answer = joao.Act("EDICAO");
  std::printf("%s\n", answer.c_str());
  // Standard output is a pipe here and therefore buffered. Without the flush the answer would stay
  // in this process during the sleep, while the parent blocks waiting for the line.
  std::fflush(stdout);
  // Keeps the session, and with it the lock, alive. The limit ends the process by itself if nobody
  // kills it.
  std::this_thread::sleep_for(std::chrono::seconds(120));
}

// A process of its own, its standard output read line by line.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::vector<std::string>& extra_env) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its standard output into the pipe and closes its copy of the read end,
    // which belongs to the parent.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The extra variables go in front of the inherited ones, so a search from the start of the
    // list finds them first.
    std::vector<std::string> env_text = extra_env;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    // These arrays point into the strings of env_text and argv. Both vectors must be complete by
    // now, since adding to them could move the strings, and both must outlive the spawn call.
    std::vector<char*> env, args;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent keeps only the read end. Its write end has to be closed, or reading would never
    // report the end of the output after the child is gone.
    out_ = out[0];
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  }
  ~Child() {
    // Holds only while the process has not been waited for. SIGKILL also ends a process stopped by
    // SIGSTOP, so the wait that follows cannot hang on a frozen child.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  // The next line that starts with `prefix` (without its line break), or
  // what came before the output ended.
  std::string LineStartingWith(const std::string& prefix) {
    std::string line;
    char c;
    // Reads one byte at a time so that nothing after the wanted line is consumed, and a later call
    // goes on from there. It blocks until the line or the end of the output comes. Lines with
    // another start are dropped, such as what the test runner prints. At the end of the output the
    // result may lack the prefix, so callers compare it.
    while (::read(out_, &c, 1) == 1) {
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line.rfind(prefix, 0) == 0) return line;
      line.clear();
    }
    return line;
  }
  // To be used only before EndedBySignal, which resets pid_ to -1; kill takes -1 as every process
  // the caller may signal.
  void Signal(int sig) { ::kill(pid_, sig); }
  // Waits for the end; true when a signal ended it.
  bool EndedBySignal() {
    int status = 0;
    const bool ended = ::waitpid(pid_, &status, 0) == pid_;
    // The process has been reaped and its number may be given to another, so the destructor must
    // neither signal nor wait for it.
    pid_ = -1;
    return ended && WIFSIGNALED(status);
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// This test binary again, running only the lock holder above.
Child LockHolderOn(std::uint16_t port) {
  // The path names the running executable, so the child is this same binary. The filter alone
  // would not run a test marked DISABLED_, hence the second flag. The object is built directly in
  // the caller's variable; a copy's destructor would kill the process.
  return Child({"/proc/self/exe", "--gtest_filter=LockHolder.DISABLED_HoldsTheOrderUntilKilled",
                "--gtest_also_run_disabled_tests", "--gtest_brief=1"},
               {"RETMAN_HOLDER_PORT=" + std::to_string(port)});
}

TEST_F(LotGridTest, AKilledHoldersOrderIsFreedForTheNextOperator) {
  Open();
  Child holder = LockHolderOn(server_.port());
  // Waits until the other process really has the lock. Trying the edit earlier could let the
  // screen win the order.
  ASSERT_EQ(holder.LineStartingWith("null|"), "null|JOAO CARLOS PEREIRA");
  desk().Answer(kHeldByJoao, kit::mrOk);
  EXPECT_FALSE(app().Click(Button("sbtAlterar")));
  EXPECT_EQ(li().State(), DataSetState::Browse);

  // SIGKILL gives the holder no chance to send "DELETE", so the lock can go only because the
  // server notices the lost connection.
  holder.Signal(SIGKILL);
  EXPECT_TRUE(holder.EndedBySignal());
  // The server sees the dead session, and its lock goes with it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls until no lock belongs to a session still on record. If the deadline passes first, the
  // loop simply ends and the click below fails the test.
  while (server_.QueryValue("SELECT COUNT(*) FROM TRAVAOP T JOIN SESSAO S ON S.NRSESSAO = T.NRSESSAO").AsInteger() > 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  EXPECT_EQ(li().State(), DataSetState::Edit);
  // The edit state shows the screen's side; this row shows that the server has the order under the
  // screen's operator.
  EXPECT_EQ(server_.QueryValue("SELECT CDOPERADOR FROM TRAVAOP WHERE NRORDPROD = '0000001001'").AsString(), "DEMO");
  CancelEdit();
}

// A holder whose machine froze keeps its connection, so only its lease can
// free the order: a retman-server process with a two-second lease, over the
// fixture's database.
TEST_F(LotGridTest, AFrozenHoldersLeaseRunsOutAndFreesTheOrder) {
  // Port 0 lets the system pick a free port, which the server then reports in its "listening"
  // line.
  Child server({RETMAN_SERVER_BIN, "--db", server_.db_uri(), "--listen", "127.0.0.1:0", "--lock-lease", "2",
                "--log-level", "warn"},
               {});
  const std::string listening = server.LineStartingWith("listening ");
  ASSERT_EQ(listening.rfind("listening 127.0.0.1:", 0), 0u) << listening;
  const auto port = static_cast<std::uint16_t>(std::stoi(listening.substr(listening.rfind(':') + 1)));
  // Set before Open, so that the screen connects to this server and both operators compete for the
  // order on the same one.
  host_.web_port = port;
  Open();
  Child holder = LockHolderOn(port);
  ASSERT_EQ(holder.LineStartingWith("null|"), "null|JOAO CARLOS PEREIRA");
  desk().Answer(kHeldByJoao, kit::mrOk);
  EXPECT_FALSE(app().Click(Button("sbtAlterar")));
  EXPECT_EQ(li().State(), DataSetState::Browse);

  // A stopped process keeps its sockets open, so the server sees no disconnection, but it can no
  // longer do anything to keep its lease.
  holder.Signal(SIGSTOP);
  // Refused while the lease runs, then the edit starts.
  desk().SetAutoAcknowledge(true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Tries again every 200 ms until the edit starts, for at most 30 seconds. Against a lease of two
  // seconds that leaves ample room on a slow machine.
  while (li().State() == DataSetState::Browse && std::chrono::steady_clock::now() < deadline) {
    app().Click(Button("sbtAlterar"));
    if (li().State() == DataSetState::Browse) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  desk().SetAutoAcknowledge(false);
  EXPECT_EQ(li().State(), DataSetState::Edit);
  EXPECT_EQ(server_.QueryValue("SELECT CDOPERADOR FROM TRAVAOP WHERE NRORDPROD = '0000001001'").AsString(), "DEMO");
  // With messages acknowledged automatically, an unexpected one would pass unnoticed. This checks
  // that each error or information shown was the refusal naming the holder.
  for (const auto& shown : desk().Transcript()) {
    if (shown.what == "error" || shown.what == "information") {
      EXPECT_EQ(shown.text, kHeldByJoao);
    }
  }
  CancelEdit();
  // Closed while its server still runs.
  app().CloseForm(s());
  holder.Signal(SIGKILL);
  // Reaps the holder. The server process is ended by its own destructor when the test returns,
  // after the form has closed.
  holder.EndedBySignal();
}

}  // namespace
}  // namespace retman
