// The stock update as the operator runs it on the demo plant: every stop with
// its text and nothing posted, the operator release variants, the planned
// quantities (water left out), the order's own lot and sub-lot, the log, the
// irregular stock, and a posting that leaves the launch numbers on the inputs
// and their lot items in the database. The panel is hidden on every path.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/data/abort.h"
#include "kit/data/format.h"
#include "kit/net/credentials.h"
#include "kit/net/socket_connection.h"
#include "kit/routines/codbarprod.h"
#include "kit/ui/keys.h"
#include "retman/update/authorization.h"
#include "retman/tools/release_forms.h"
#include "call_log.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;
using retman::testing::CallLog;

// Order 1001's inputs as the list shows them: resin (450 planned, 300
// withdrawn), titanium (250 planned, 250 withdrawn and 20 returned), calcium
// carbonate (no lot item), water.
constexpr int kResin = 1, kTitanium = 2, kCalcite = 3, kWater = 4;

// These conditions hold for both ITRETIRADAEST and LOTITRETIEST, as the two tables share the four
// key columns; the same text therefore finds an input and its lot items. The callers write the
// WHERE themselves.
constexpr const char* kResinKeys =
    "CDFILIAL = '0001' AND NRRETEST = '0000000001' AND NRSEQRETPROD = '0001' AND CDPRODUTO = '0000000100'";
constexpr const char* kTitaniumKeys =
    "CDFILIAL = '0001' AND NRRETEST = '0000000001' AND NRSEQRETPROD = '0002' AND CDPRODUTO = '0000000101'";

class UpdateRunTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    host_.data_proc = kit::Today();
  }
  void Open(const char* order = "1001") {
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("", order, "A");
  }
  TfrmRetMan& s() { return screen(); }
  kit::ClientDataSet& ip() { return *s().Context().cdsInsuPrev; }
  kit::ClientDataSet& items() { return *s().Context().cdsLotItRetiEst; }
  void Mark(int row) { ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, s().dbgPadrao->ColumnIndex("IDCHECK"), row)); }
  void Paraman(const std::string& assignments) { server_.Exec("UPDATE PARAMAN SET " + assignments); }
  // The run from its button; true when it ended without a stop.
  bool Run() { return app().Click(*s().sbtAtualEstoq); }
  std::string Launch(const char* keys) {
    Variant v = server_.QueryValue(std::string("SELECT NRLANCESTQ FROM ITRETIRADAEST WHERE ") + keys);
    return v.IsNull() ? std::string() : v.AsString();
  }
  int PostedInputs() {
    return static_cast<int>(server_
                                .QueryValue("SELECT COUNT(*) FROM ITRETIRADAEST WHERE NRORDPROD = '0000001001' AND "
                                            "COALESCE(TRIM(NRLANCESTQ), '') <> ''")
                                .AsInteger());
  }
  bool PanelShown() { return s().panCopiando->Visible() || s().anmCopiando->Active(); }
  // The screen's status line.
  std::string Status() { return s().Get<kit::Label>("lblStatus").Caption(); }
};

// Another operator's session holding the order, as another machine would.
class OtherOperator {
 public:
  // Logs in with the operator's own password and then takes the order for editing. The session
  // password is shared with the screen, which is why it is changed before Open and restored right
  // after.
  OtherOperator(std::uint16_t port, const std::string& code, const std::string& password) : net_("ZUL47300.rdmRetMan") {
    kit::SetSessionPassword(code, password);
    net_.Host = "127.0.0.1";
    net_.Port = port;
    net_.Open();
    kit::SetSessionPassword("DEMO", "demo123");  // the screen's own, for its reconnects
    const kit::ServerResult r =
        net_.AppServer("SetAcaoRetiradaOp", {"0001", "0000000001", "0000001001", "A", "0000000100", code, "EDICAO"});
    // The first element of the answer is null when the order was obtained. Anything else throws,
    // because a test that needs the order held would otherwise go on without its precondition; a
    // constructor cannot use the ASSERT macros.
    if (!r.ok() || !r.value.AsArray()[0].IsNull()) throw std::runtime_error("the other operator got no lock");
  }

 private:
  // Stays connected for as long as the object lives.
  kit::SocketConnection net_;
};

// ---- stops: the text shown, nothing posted, the panel hidden

struct Stop {
  // Also becomes the name of the generated test, so it may hold only letters, digits and
  // underscores. The test body compares it with "OrderHeldByAnother" and "InputPostedMeanwhile",
  // so renaming those two cases means changing both places.
  const char* name;
  std::function<void(retman::testing::ServerFixture&)> seed;       // before the screen opens
  std::function<void(retman::testing::ServerFixture&)> meanwhile;  // after the marks
  // Grid rows, marked in the order given.
  std::vector<int> marks;
  std::string text;
};

class UpdateRunStops : public UpdateRunTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(UpdateRunStops, ShowTheirTextAndPostNothing) {
  const Stop& c = GetParam();
  // A case without a seed passes nullptr, which makes the std::function test as false.
  if (c.seed) c.seed(server_);
  Open();
  for (int row : c.marks) Mark(row);
  // Declared outside the condition so that the other operator's connection outlives the run.
  std::unique_ptr<OtherOperator> other;
  // The marks are already set, so the screen still holds the old rows and the change has to be
  // noticed during the run.
  if (c.meanwhile) c.meanwhile(server_);
  if (std::string(c.name) == "OrderHeldByAnother") other = std::make_unique<OtherOperator>(server_.port(), "JOAO", "joao123");
  CallLog calls;
  desk().Answer(c.text, kit::mrOk);
  EXPECT_FALSE(Run());
  // The queue is empty only if the box with this text came up.
  EXPECT_EQ(desk().PendingAnswers(), 0u) << "expected: " << c.text;
  // In that one case the launch number was written by the test itself before the run; the run must
  // not add another.
  EXPECT_EQ(PostedInputs(), std::string(c.name) == "InputPostedMeanwhile" ? 1 : 0);
  // The stop comes before the posting call is made, so the server is not asked to post and then
  // refuse.
  EXPECT_EQ(calls.Calls("GetAtualEstoq"), 0);
  EXPECT_EQ(calls.Calls("GetOrdemProd"), 0);
  EXPECT_FALSE(PanelShown());
  // The marks stay for the operator to correct and run again.
  EXPECT_EQ(s().Vars().inContCheck, static_cast<std::int64_t>(c.marks.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Run, UpdateRunStops,
    ::testing::Values(
        Stop{"OrderHeldByAnother", nullptr, nullptr, {kResin},
             "Operação não permitida. Esta OP já está sendo alterada pelo usuário JOAO CARLOS PEREIRA"},
        Stop{"InputPostedMeanwhile", nullptr,
             [](retman::testing::ServerFixture& db) {
               // The message names the operator found in CDOPERULTATU, shown by name and not by
               // the code JOAO.
               db.Exec(std::string("UPDATE ITRETIRADAEST SET NRLANCESTQ = '0000099999', CDOPERULTATU = "
                                          "'JOAO' WHERE ") +
                              kResinKeys);
             },
             {kResin},
             "Atenção! Um ou mais produtos desta OP foram retirados pelo operador:  JOAO CARLOS PEREIRA. Gentileza "
             "atualizar a tela!"},
        Stop{"NoPermission", nullptr,
             [](retman::testing::ServerFixture& db) { db.Exec("DELETE FROM AUTGRUPOPER WHERE IDAUTGRUPOP = 'ALOP'"); },
             {kResin},
             "Operação Bloqueada! Operador não possui permissão de realizar manutenção na Ordem de Produção e seus "
             "Processos."},
        Stop{"PlannedQuantityDiffers", [](retman::testing::ServerFixture& db) { db.Exec("UPDATE PARAMAN SET IDBLOQRETMPREV = 'S'"); }, nullptr,
             {kWater, kResin}, "Quantidade Retirada não pode ser diferente da quantidade prevista 450."},
        Stop{"PlannedQuantityWithDecimals",
             [](retman::testing::ServerFixture& db) {
               // With the planned-quantity block on, resin's 300 withdrawn differ from the 450.125
               // planned. The message must show the three decimals with a comma: 450,125.
               db.Exec("UPDATE PARAMAN SET IDBLOQRETMPREV = 'S'");
               db.Exec(std::string("UPDATE ITRETIRADAEST SET QTPRERETPROD = 450.125 WHERE ") + kResinKeys);
             },
             nullptr, {kResin}, "Quantidade Retirada não pode ser diferente da quantidade prevista 450,125."},
        Stop{"SomeSharesMissing",
             [](retman::testing::ServerFixture& db) {
               // The shares are checked when this parameter is "S"; a single raw material without
               // a share is enough to stop the run.
               db.Exec("UPDATE PARAMAN SET IDRECALCINSUMO = 'S'");
               // The plant's order has shares for all three; the resin loses its own.
               db.Exec(std::string("UPDATE ITRETIRADAEST SET VRPROPORINSU = NULL WHERE ") + kResinKeys);
             },
             nullptr, {kResin}, "A proporção deve ser informada para todos os produtos de matéria prima."},
        Stop{"SharesNotAHundred",
             [](retman::testing::ServerFixture& db) {
               db.Exec("UPDATE PARAMAN SET IDRECALCINSUMO = 'S'");
               // 50 + 30 + 19.99 gives 99.99, one hundredth short of the total required. Water,
               // product 0000000104, is left out of the update and has no part in the sum.
               db.Exec(
                   "UPDATE ITRETIRADAEST SET VRPROPORINSU = CASE CDPRODUTO WHEN '0000000100' THEN 50 WHEN "
                   "'0000000101' THEN 30 ELSE 19.99 END WHERE NRORDPROD = '0000001001' AND CDPRODUTO <> '0000000104'");
             },
             nullptr, {kResin}, "A soma das proporções devem totalizar 100%."}),
    [](const ::testing::TestParamInfo<Stop>& info) { return std::string(info.param.name); });

TEST_F(UpdateRunTest, NothingMarkedOnTheServerEndsTheRunWithoutAWord) {
  Open();
  CallLog calls;
  // The command is off without marks; the run itself still asks the guard first.
  EXPECT_TRUE(app().Dispatch([&] { s().StockUpdate().sbtAtualEstoqClick(); }));
  EXPECT_EQ(desk().BoxTexts(), std::vector<std::string>{});
  // The guard is asked once and the run ends before the permission is looked up, so having no
  // marks is settled between these two steps. It counts as a normal end and not as a stop, hence
  // the true above.
  EXPECT_EQ(calls.Calls("GetValidaRetirada"), 1);
  EXPECT_EQ(calls.Calls("getPermissao"), 0);
  EXPECT_EQ(calls.Calls("GetAtualEstoq"), 0);
}

// ---- a posting

TEST_F(UpdateRunTest, APostingLeavesTheLaunchNumbersOnTheInputsAndTheirItems) {
  Open();
  Mark(kResin);
  Mark(kWater);
  const double before =
      server_.QueryValue("SELECT QTTOTALESTOQ FROM POSIESTOQ WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000100' AND "
                         "NRLOTEESTQ = 'RA2405-118' AND CDALMOXARIFE = '000001' AND CDLOCALESTOQ = '000001'")
          .AsFloat();
  CallLog calls;
  ASSERT_TRUE(Run());
  EXPECT_EQ(desk().BoxTexts(), std::vector<std::string>{});
  const std::string launch = Launch(kResinKeys);
  ASSERT_FALSE(launch.empty());
  EXPECT_EQ(server_.QueryValue(std::string("SELECT NRLANCESTQ FROM LOTITRETIEST WHERE ") + kResinKeys).AsString(), launch);
  EXPECT_EQ(server_.QueryValue("SELECT DSLANCTOEST FROM LANCTOEST WHERE NRLANCESTQ = ?", {launch}).AsString(),
            "Lanc. referente à OP 0000001001\\A");
  EXPECT_EQ(server_.QueryValue("SELECT IDAGUARETIRADA FROM ITRETIRADAEST WHERE NRORDPROD = '0000001001' AND "
                               "CDPRODUTO = '0000000104'")
                .AsString(),
            "S");
  EXPECT_EQ(Launch(kTitaniumKeys), "");  // not marked
  EXPECT_DOUBLE_EQ(
      server_.QueryValue("SELECT QTTOTALESTOQ FROM POSIESTOQ WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000100' AND "
                         "NRLOTEESTQ = 'RA2405-118' AND CDALMOXARIFE = '000001' AND CDLOCALESTOQ = '000001'")
          .AsFloat(),
      before - 300);
  // The screen shows the server's list, the order reloaded and the semi-finished date asked (branch 0001 has
  // IDVDSEMIVDACAB "S"); the marks' count is the run's to keep.
  ASSERT_TRUE(ip().Locate("CDPRODUTO", {Variant("0000000100")}));
  EXPECT_EQ(ip().FieldByName("NRLANCESTQ").AsString(), launch);
  EXPECT_EQ(calls.Calls("GetOrdemProd"), 1);
  EXPECT_EQ(calls.Calls("DataSemiacabado"), 1);
  EXPECT_EQ(s().Vars().inContCheck, 2);
  EXPECT_FALSE(PanelShown());
  // The resin and the water: the operator reads what was posted.
  EXPECT_EQ(Status(), "Estoque atualizado: 2 insumo(s) lançado(s).");
  // Loading another order clears it.
  ASSERT_TRUE(app().FocusControl(*s().medOrdProd));
  EXPECT_EQ(Status(), "");
}

TEST_F(UpdateRunTest, TheMenuEntryAndCtrlARunTheSameCommand) {
  Open();
  Mark(kResin);
  // The shortcut needs a marked input, because the command is off without one.
  ASSERT_TRUE(app().PressKey(kit::Key('A'), kit::ShiftState{.ctrl = true}));
  EXPECT_FALSE(Launch(kResinKeys).empty());
}

TEST_F(UpdateRunTest, SharesOfAHundredAndAWaterInputPassTheirChecks) {
  // Turns on both the share check and the planned-quantity block, so a single run has to pass the
  // two.
  Paraman("IDRECALCINSUMO = 'S', IDBLOQRETMPREV = 'S'");
  // 33.33 + 33.33 + 33.34 makes exactly 100.00, the counterpart of the 99.99 case among the stops.
  server_.Exec(
      "UPDATE ITRETIRADAEST SET VRPROPORINSU = CASE CDPRODUTO WHEN '0000000100' THEN 33.33 WHEN '0000000101' THEN "
      "33.33 ELSE 33.34 END WHERE NRORDPROD = '0000001001' AND CDPRODUTO <> '0000000104'");
  // Brings the plan down to the 300 already withdrawn, so resin passes the planned-quantity block.
  server_.Exec(std::string("UPDATE ITRETIRADAEST SET QTPRERETPROD = 300 WHERE ") + kResinKeys);
  Open();
  Mark(kWater);  // its moved quantity is not asked
  Mark(kResin);
  CallLog calls;
  ASSERT_TRUE(Run());
  EXPECT_EQ(desk().BoxTexts(), std::vector<std::string>{});
  // Two inputs are marked but the difference is asked once, for resin alone.
  EXPECT_EQ(calls.Calls("GetVdQtPrevDifMov"), 1);
  EXPECT_FALSE(Launch(kResinKeys).empty());
}

// ---- the operator release

TEST_F(UpdateRunTest, ReleaseThreeIsAlwaysAskedAndARefusalCancelsAndPostsNothing) {
  Paraman("IDUTAUTSENHARET = '3'");
  Open();
  Mark(kResin);
  // Copied out of the window while it is open, for comparison after the run.
  std::string shown_operator;
  desk().OnModal("frmLiberaProc", [&](kit::Form& f) {
    auto& w = dynamic_cast<tools::TfrmLiberaProc&>(f);
    shown_operator = w.medOperador->Text();
    app().Click(w.Get<kit::TButtonFlat>("sbtCancel"));
  });
  // Cancelling the release leads to this question, and the Yes ends the run as stopped.
  desk().Answer("Cancela as alterações efetuadas?", kit::mrYes);
  EXPECT_FALSE(Run());
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(shown_operator, "DEMO");
  EXPECT_EQ(PostedInputs(), 0);

  // The second run needs no new mark, so the refused release has left the resin marked.
  desk().OnModal("frmLiberaProc", [&](kit::Form& f) {
    auto& w = dynamic_cast<tools::TfrmLiberaProc&>(f);
    // The operator field already shows the current operator, so the password is all that has to be
    // typed.
    ASSERT_TRUE(app().TypeText(*w.edtSenha, "demo123"));
    app().Click(w.Get<kit::TButtonFlat>("sbtConfirm"));
  });
  ASSERT_TRUE(Run());
  EXPECT_FALSE(Launch(kResinKeys).empty());
}

TEST_F(UpdateRunTest, ReleaseTwoIsAskedWhenEveryMovingInputIsMarked) {
  Paraman("IDUTAUTSENHARET = '2'");
  Open();
  Mark(kResin);
  // One of the two moving inputs marked, none posted yet: no release.
  int asked = 0;
  // One handler serves both runs, and its counter also proves the absence of the window in the
  // first run, where a handler that is not called would pass unnoticed.
  desk().Always("frmLiberaProc", [&](kit::Form& f) {
    ++asked;
    auto& w = dynamic_cast<tools::TfrmLiberaProc&>(f);
    ASSERT_TRUE(app().TypeText(*w.edtSenha, "demo123"));
    app().Click(w.Get<kit::TButtonFlat>("sbtConfirm"));
  });
  ASSERT_TRUE(Run());
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(Launch(kResinKeys).empty());
  // The other one now: one moving input left, one posted, so it is asked.
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtVerificar")));
  // Resin already has its launch number, so titanium is the last moving input and marking it
  // completes the set that asks for the release.
  Mark(kTitanium);
  ASSERT_TRUE(Run());
  // The count goes from 0 to 1: the window came up in the second run and just once.
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(Launch(kTitaniumKeys).empty());
}

// ---- the order's own lot and sub-lot (order 1004: its label comes from the order's lot EB2406-021)

class OwnLotTest : public UpdateRunTest {
 protected:
  // A withdrawal of the label from `lot`/`sub` (where the labels are kept), then order 1004 open with the
  // label marked.
  void OpenWithLabel(const std::string& lot, const std::string& sub) {
    // The four placeholders take the lot, the sub-lot and today's day number twice, for the launch
    // and the withdrawal date. Withdrawn and net quantity are both 600 because nothing is
    // returned.
    server_.Exec(
        "INSERT INTO LOTITRETIEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE, IDTPRETEST, "
        "CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCRETDEV, QTRETPROD, QTDEVRETPROD, QTEXTRETPROD, "
        "QTRETLIQPROD, CDOPERADORRETI, DTRETIRADA, IDMANUAL) VALUES ('0001', '0000000008', '0002', '0000000201', "
        "'001', 'R', '000002', '000001', ?, ?, ?, 600, 0, 0, 600, 'DEMO', ?, 'S')",
        {lot, sub, kit::Today().days, kit::Today().days});
    // The withdrawal is inserted first, so the screen loads it together with the order.
    Open("1004");
    ASSERT_TRUE(ip().Locate("CDPRODUTO", {Variant("0000000201")}));
    // The label's row is looked up by product, so the test does not rely on its place in the list.
    label_row_ = ip().RecNo();
    Mark(label_row_);
  }
  int label_row_ = 0;
};

TEST_F(OwnLotTest, AnotherLotStopsOnThatItemAndTheGridsRefreshAgain) {
  // The order's own lot is EB2406-021, so EB2406-020 fails the lot comparison.
  OpenWithLabel("EB2406-020", "0001");
  desk().Answer("Lote de retirada deve ser igual ao lote do produto da Ordem de Produção.", kit::mrOk);
  EXPECT_FALSE(Run());
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  // The stop leaves both lists on the offending item and the focus on its lot column, so the
  // operator can correct it at once.
  EXPECT_EQ(ip().FieldByName("CDPRODUTO").AsString(), "0000000201");
  EXPECT_EQ(items().FieldByName("NRLOTEESTQ").AsString(), "EB2406-020");
  EXPECT_EQ(s().ActiveControl(), s().dbgInsuReq);
  EXPECT_EQ(s().dbgInsuReq->SelectedField()->FieldName(), "NRLOTEESTQ");
  // Controls left disabled would keep the grids from following their data, so a stop in the middle
  // of the check has to enable them again.
  EXPECT_FALSE(ip().ControlsDisabled());
  EXPECT_FALSE(items().ControlsDisabled());
}

TEST_F(OwnLotTest, ASubLotWhereTheOrderHasNoneStops) {
  // Changed before the screen opens, so the order is loaded without a sub-lot. The lot below
  // matches the order's, which lets the check get as far as the sub-lot.
  server_.Exec("UPDATE ORDPRODUCAO SET NRSUBLOTE = '' WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001004'");
  OpenWithLabel("EB2406-021", "0001");
  desk().Answer("Sub-Lote de retirada deve ser igual ao SubLote do produto da Ordem de Produção.", kit::mrOk);
  EXPECT_FALSE(Run());
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  // The selection goes to the sub-lot column, where the lot test above ends on the lot column.
  EXPECT_EQ(s().dbgInsuReq->SelectedField()->FieldName(), "NRSUBLOTE");
  EXPECT_FALSE(ip().ControlsDisabled());
}

TEST_F(OwnLotTest, TheOrdersOwnLotAndSubLotPass) {
  // The same values as in the test above, but with the order's sub-lot left as seeded; here they
  // match and the posting goes through.
  OpenWithLabel("EB2406-021", "0001");
  ASSERT_TRUE(Run());
  EXPECT_EQ(desk().BoxTexts(), std::vector<std::string>{});
  EXPECT_FALSE(server_
                   .QueryValue("SELECT NRLANCESTQ FROM ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRRETEST = "
                               "'0000000008' AND CDPRODUTO = '0000000201'")
                   .IsNull());
}

// ---- the host's authorisation and the server's answers

TEST_F(UpdateRunTest, ARefusedAuthorisationPostsNothingAndStillReloadsTheOrder) {
  server_.Exec("UPDATE AUTROTINA SET IDREGRA = 'B' WHERE CDGRUPOPER = '01'");
  Open();
  Mark(kResin);
  CallLog calls;
  desk().Answer("Operação não autorizada: Rotina bloqueada para o grupo do operador.", kit::mrOk);
  // A refused authorisation is shown but does not count as a stop: the run ends as true and the
  // order is loaded again, although the posting call was not made.
  ASSERT_TRUE(Run());
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(PostedInputs(), 0);
  EXPECT_EQ(calls.Calls("GetAtualEstoq"), 0);
  EXPECT_EQ(calls.Calls("GetOrdemProd"), 1);
  EXPECT_FALSE(PanelShown());
  // The refusal is logged under a key joined from the branch 0001, the order 0000001001 and the A.
  EXPECT_EQ(server_.QueryValue("SELECT COUNT(*) FROM LOGAUTORIZA WHERE CDROTINA = 'ATUALIZA_ESTOQUE' AND DSCHAVE = "
                               "'00010000001001A' AND NRTIPOAUT = 18")
                .AsInteger(),
            1);
}

// JOAO's group needs another operator holding "IINP" to confirm the update.
TEST_F(UpdateRunTest, AConfirmationByAnotherOperatorIsAskedAndCheckedByTheServer) {
  host_.operador = "JOAO";
  kit::SetSessionPassword("JOAO", "joao123");
  Open();
  Mark(kResin);
  std::vector<std::string> seen;
  auto confirm = [&](const std::string& code, const std::string& password, bool then_cancel) {
    desk().OnModal("frmConfAutoriza", [&, code, password, then_cancel](kit::Form& f) {
      auto& w = dynamic_cast<update::TfrmConfAutoriza&>(f);
      seen.push_back(w.lblPermissao->Caption());
      ASSERT_TRUE(app().TypeText(*w.medOperador, code));
      ASSERT_TRUE(app().TypeText(*w.edtSenha, password));
      // Enter in the password is the confirm button (a refusal is no key handled).
      app().PressKey(kit::vk::Return);
      seen.push_back(w.ModalResult() == kit::mrOk ? "closed" : "open");
      if (then_cancel) app().Click(w.Get<kit::TButtonFlat>("sbtCancel"));
    });
  };
  // A wrong password keeps the window open; giving up posts nothing but the order is still reloaded.
  confirm("DEMO", "errada", true);
  desk().Answer("Operação não autorizada: Operador ou senha de confirmação inválidos.", kit::mrOk);
  {
    CallLog calls;
    ASSERT_TRUE(Run());
    EXPECT_EQ(calls.Calls("GetAtualEstoq"), 0);
    EXPECT_EQ(calls.Calls("GetOrdemProd"), 1);
  }
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(seen, (std::vector<std::string>{"Confirmação de um operador com a permissão IINP:", "open"}));
  EXPECT_EQ(PostedInputs(), 0);
  // The right one posts, and the server logged who confirmed.
  seen.clear();
  confirm("DEMO", "demo123", false);
  ASSERT_TRUE(Run());
  EXPECT_EQ(seen, (std::vector<std::string>{"Confirmação de um operador com a permissão IINP:", "closed"}));
  EXPECT_FALSE(Launch(kResinKeys).empty());
  EXPECT_EQ(server_.QueryValue("SELECT CDOPERCONF FROM LOGAUTORIZA WHERE CDROTINA = 'ATUALIZA_ESTOQUE' AND "
                               "IDRESULTADO = 'S' AND CDOPERADOR = 'JOAO'")
                .AsString(),
            "DEMO");
}

TEST_F(UpdateRunTest, ALogWithRowsOpensTheLogWindowAndLeavesTheListAsItWas) {
  server_.Exec("UPDATE LOTE SET DTVALILOTE = DTVALILOTE - 1000 WHERE NRLOTEESTQ = 'RA2405-118'");
  Open();
  Mark(kResin);
  const auto changes = ip().ChangeCount();
  std::vector<std::string> log;
  desk().OnModal("frmLogAtuEst", [&](kit::Form& f) {
    log.push_back(f.Caption());
    kit::ClientDataSet* e = f.FindDataSet("cdsErro");
    ASSERT_NE(e, nullptr);
    for (e->First(); !e->Eof(); e->Next()) log.push_back(e->FieldByName("DSERRO").AsString());
    // Escape closes it, though it shows no cancel button.
    app().PressKey(kit::vk::Escape);
    EXPECT_NE(f.ModalResult(), 0);
  });
  ASSERT_TRUE(Run());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "Inconsistências na Atualização do Estoque");
  EXPECT_NE(log[1].find("com data de validade vencida"), std::string::npos) << log[1];
  EXPECT_EQ(PostedInputs(), 0);
  // Not reloaded: the mark is still the list's own unsaved change.
  EXPECT_EQ(ip().ChangeCount(), changes);
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(Status(), "Nenhum insumo foi lançado no estoque.");
}

// The calcite input, marked by its label without any lot item, cannot be
// posted: the log window names it and nothing is posted, where the run used
// to pass over it and post the rest as a success.
TEST_F(UpdateRunTest, AMarkedInputWithoutLotItemsIsNamedInTheLogAndNothingIsPosted) {
  server_.Exec("UPDATE PARAMAN SET IDCODBARRA = 'N' WHERE CDFILIAL = '0001'");
  Open();
  kit::Codbarprod::ScriptRead(desk(), app(),
                              {"0001;01.001.0001;000001;000001;RA2405-118;0001;300",
                               "0001;01.001.0003;000001;000001;CC2405-002;0001;200"},
                              true);
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtCodBarras")));
  ASSERT_EQ(2, vars().inContCheck);
  std::vector<std::string> log;
  desk().OnModal("frmLogAtuEst", [&](kit::Form& f) {
    kit::ClientDataSet* e = f.FindDataSet("cdsErro");
    ASSERT_NE(e, nullptr);
    for (e->First(); !e->Eof(); e->Next()) log.push_back(e->FieldByName("DSERRO").AsString());
    f.Close();
  });
  desk().SetAutoAcknowledge(true);
  Run();
  desk().SetAutoAcknowledge(false);
  EXPECT_EQ(std::vector<std::string>{"Produto 01.001.0003 - sem itens de lote: nada a atualizar no estoque."}, log);
  EXPECT_EQ(PostedInputs(), 0);
  EXPECT_FALSE(PanelShown());
}

TEST_F(UpdateRunTest, IrregularProductsWithoutPositionsAreNamedAfterTheListIsReloaded) {
  // A lot that never held stock at that position: its product is listed without positions.
  server_.Exec(std::string("UPDATE LOTITRETIEST SET CDLOCALESTOQ = '000002' WHERE ") + kTitaniumKeys);
  Open();
  Mark(kTitanium);
  // Counted with the mark pending, to be compared once the server's list has replaced the
  // screen's.
  const auto changes = ip().ChangeCount();
  CallLog calls;
  desk().Answer(
      "A atualização de estoque de alguns produtos faria com que a posição de estoque se tornasse irregular.",
      kit::mrOk);
  // Without positions to show, the irregular stock ends in a message and counts as a stop; in the
  // next test the positions open a window and the run ends as true.
  EXPECT_FALSE(Run());
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(PostedInputs(), 0);
  EXPECT_NE(ip().ChangeCount(), changes);  // the server's list replaced the screen's
  // The two datasets tell the cases apart: the product is listed as irregular, while the list of
  // positions stays empty.
  EXPECT_FALSE(s().Context().cdsProdEstIrreg->IsEmpty());
  EXPECT_TRUE(s().Context().cdsIrregEst->IsEmpty());
  EXPECT_EQ(calls.Calls("GetOrdemProd"), 0);
  EXPECT_FALSE(PanelShown());
}

TEST_F(UpdateRunTest, IrregularPositionsOpenTheirWindow) {
  server_.Exec(std::string("UPDATE LOTITRETIEST SET QTRETPROD = 900000, QTRETLIQPROD = 900000 WHERE ") + kResinKeys);
  Open();
  Mark(kResin);
  std::vector<std::string> positions;
  desk().OnModal("frmLancIrreg", [&](kit::Form& f) {
    kit::ClientDataSet* e = f.FindDataSet("cdsIrregEstoque");
    ASSERT_NE(e, nullptr);
    for (e->First(); !e->Eof(); e->Next()) positions.push_back(e->FieldByName("NRLOTEESTQ").AsString());
    f.Close();
  });
  ASSERT_TRUE(Run());
  EXPECT_EQ(positions, std::vector<std::string>{"RA2405-118"});
  EXPECT_EQ(PostedInputs(), 0);
  EXPECT_FALSE(PanelShown());
  // After the window's OK the operator is told nothing reached the stock.
  EXPECT_EQ(Status(), "Nenhum insumo foi lançado no estoque.");
}

TEST_F(UpdateRunTest, AFailingPostHidesThePanelAndReloadsNothing) {
  Open();
  Mark(kResin);
  // Closed meanwhile: the server refuses the posting.
  server_.Exec("UPDATE ORDPRODUCAO SET IDSITORDPROD = '3' WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001'");
  CallLog calls;
  // Whatever box appears is acknowledged, because the wording of this failure is not pinned here,
  // just the fact that exactly one box is shown.
  desk().SetAutoAcknowledge(true);
  EXPECT_FALSE(Run());
  EXPECT_EQ(desk().BoxTexts().size(), 1u);
  // Unlike a refused authorisation, a failed posting stops the run before the order is loaded
  // again.
  EXPECT_EQ(calls.Calls("GetOrdemProd"), 0);
  EXPECT_EQ(PostedInputs(), 0);
  EXPECT_FALSE(PanelShown());
}

}  // namespace
}  // namespace retman
