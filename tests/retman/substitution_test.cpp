// The input substitution as the operator runs it on demo order 1001: the
// dialog lists the substitutes of the current input's product, the operator
// marks them and types their quantities, and after a Yes the server replaces
// the input (a substitute already planned gets the quantity added) and the
// planned inputs are reloaded; a cancel or a No changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/data/format.h"
#include "kit/net/credentials.h"
#include "kit/net/socket_connection.h"
#include "kit/routines/consiste_ui.h"
#include "retman/tools/substitution.h"
#include "call_log.h"
#include "kit/ui/keys.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;
using retman::testing::CallLog;

// Drives the substitution dialog from the screen's button and compares the order's planned inputs
// in the database before and after. Each test opens the order on a chosen row, registers a handler
// that plays the operator inside the modal dialog, queues the answers to the message boxes and
// then clicks the button, which is when the handler runs. Server calls are counted as well, so a
// test can tell a substitution that was refused from one that was never sent.
constexpr int kTitaniumRow = 2;  // 0000000101: planned 250, a withdrawal and a return
constexpr int kCalciteRow = 3;   // 0000000102: planned 200, no lot item; titanium may replace it
constexpr const char* kConfTroca =
    "Ao confirmar, o insumo original será substituído pelo(s) produto(s) marcado(s). Deseja continuar? Atenção! Se "
    "o produto substituto já existir, a quantidade será acrescida ao insumo original.";

class SubstitutionTest : public ScreenTest {
 protected:
  // The host's date is set to the current day here, before a test calls Start to open the screen.
  void SetUp() override {
    ScreenTest::SetUp();
    host_.data_proc = kit::Today();
  }
  // Clicking a cell makes that row the current input, and the dialog lists the substitutes of the
  // current input's product. The function returns void because ASSERT_TRUE leaves it with a plain
  // return on failure.
  void Open(int row = kCalciteRow) {
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("", "1001", "A");
    ASSERT_TRUE(app().GridCellClick(*screen().dbgPadrao, screen().dbgPadrao->ColumnIndex("QTPRERETPROD"), row));
  }
  kit::TButtonFlat& Troca() { return screen().Get<kit::TButtonFlat>("sbtTrocaProdutos"); }
  // The order's planned inputs in the database: product and planned quantity.
  std::string Planned() {
    // QueryValue gives one value at a time, so the rows are counted first and then read one by one
    // by offset. Both reads of a row use the same ORDER BY, which keeps a product and its quantity
    // together. Quantities lose trailing zeros and take a decimal comma: 450 gives "450" and 262.5
    // gives "262,5".
    std::string out;
    const std::string where = " FROM ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001'";
    const int n = static_cast<int>(server_.QueryValue("SELECT COUNT(*)" + where).AsInteger());
    for (int i = 0; i < n; ++i) {
      const std::string at = " ORDER BY CDPRODUTO, NRSEQRETPROD LIMIT 1 OFFSET " + std::to_string(i);
      out += server_.QueryValue("SELECT CDPRODUTO" + where + at).AsString() + " " +
             kit::FormatFloat("0.###", server_.QueryValue("SELECT QTPRERETPROD" + where + at).AsFloat()) + "\n";
    }
    return out;
  }
  // Order 1001 as seeded, in product code order and in the format Planned writes.
  static constexpr const char* kBefore = "0000000100 450\n0000000101 250\n0000000102 200\n0000000104 100\n";

  // What the dialog lists: mark, tree code, name, quantity.
  static std::string Listed(tools::TfrmProdSubst& d) {
    std::string out;
    kit::ClientDataSet& ds = *d.cdsProdSub;
    // The walk moves the dataset's cursor, which the grid shares, so the current record is put
    // back at the end. A record number of zero leaves nothing to restore.
    const int keep = ds.RecNo();
    for (ds.First(); !ds.Eof(); ds.Next())
      out += ds.FieldByName("IDMARCADO").AsString() + " " + ds.FieldByName("CDARVPROD").AsString() + " " +
             ds.FieldByName("NMPRODUTO").AsString() + " " + ds.FieldByName("QTDADE").DisplayText() + "\n";
    if (keep > 0) ds.SetRecNo(keep);
    return out;
  }
  int Col(tools::TfrmProdSubst& d, const char* field) { return d.dbgPadrao->ColumnIndex(field); }
  void Mark(tools::TfrmProdSubst& d, int row) { ASSERT_TRUE(app().GridCellClick(*d.dbgPadrao, Col(d, "IDMARCADO"), row)); }
  // The cell is clicked first so that the typing goes to the quantity of that row; decimals are
  // typed with a comma.
  void Quantity(tools::TfrmProdSubst& d, int row, const std::string& typed) {
    ASSERT_TRUE(app().GridCellClick(*d.dbgPadrao, Col(d, "QTDADE"), row));
    ASSERT_TRUE(app().TypeText(*d.dbgPadrao, typed));
  }
};

TEST_F(SubstitutionTest, ASubstituteAlreadyPlannedGetsTheQuantityAddedAndTheListIsReloaded) {
  Open();
  ASSERT_EQ(kBefore, Planned());
  ASSERT_TRUE(Troca().Enabled());
  // Filled by the handler while the dialog is open and compared after the click has returned.
  std::string listed;
  desk().OnModal("frmProdSubst", [&](kit::Form& f) {
    auto& d = dynamic_cast<tools::TfrmProdSubst&>(f);
    listed = Listed(d);
    Mark(d, 1);
    Quantity(d, 1, "12,5");
    // Queued before the confirm click, because the question comes up during that click.
    desk().Answer(kConfTroca, kit::mrYes);
    app().Click(d.Get<kit::TButtonFlat>("sbtConfirm"));
  });
  // Created after Open, so the counts below cover the substitution and not the loading of the
  // order.
  CallLog calls;
  // Starts away from 0 so that the 0 expected below shows the count was reset with the reload.
  vars().inContCheck = 2;
  EXPECT_TRUE(app().Click(Troca()));
  EXPECT_EQ("N 01.001.0002 DIOXIDO DE TITANIO RUTILO 0,00000\n", listed);
  // The 12,5 typed are added to titanium's 250, giving 262,5. Calcium carbonate's row is gone, and
  // its 200 are not carried over: what counts is the quantity typed.
  EXPECT_EQ("0000000100 450\n0000000101 262,5\n0000000104 100\n", Planned());
  EXPECT_EQ(1, calls.Calls("trocaInsumo"));
  EXPECT_EQ(1, calls.Calls("GetInsuPrev"));
  // The screen shows what the server holds, with nothing marked.
  kit::ClientDataSet& ip = *screen().Context().cdsInsuPrev;
  EXPECT_EQ(3, ip.RecordCount());
  EXPECT_TRUE(ip.Locate("CDPRODUTO", {Variant("0000000101")}));
  EXPECT_DOUBLE_EQ(262.5, ip.FieldByName("QTPRERETPROD").AsFloat());
  EXPECT_EQ(0, vars().inContCheck);
  EXPECT_FALSE(vars().boTrocaSubst);
  EXPECT_FALSE(desk().WaitAnimationVisible());
}

// Confirmed from the keyboard: Enter ends the quantity typed, the next
// Enter is the confirm button.
TEST_F(SubstitutionTest, ASubstituteNotPlannedBecomesANewInputOfTheSameWithdrawal) {
  Open(kTitaniumRow);  // its lot items go with it
  desk().OnModal("frmProdSubst", [&](kit::Form& f) {
    auto& d = dynamic_cast<tools::TfrmProdSubst&>(f);
    EXPECT_EQ("N 01.001.0003 CARBONATO DE CALCIO PRECIPITADO 0,00000\n", Listed(d));
    Mark(d, 1);
    Quantity(d, 1, "30");
    app().PressKey(kit::vk::Return);
    EXPECT_EQ(d.ModalResult(), 0);
    EXPECT_EQ(kit::DataSetState::Browse, d.cdsProdSub->State());
    EXPECT_EQ("S 01.001.0003 CARBONATO DE CALCIO PRECIPITADO 30,00000\n", Listed(d));
    desk().Answer(kConfTroca, kit::mrYes);
    app().PressKey(kit::vk::Return);
    EXPECT_EQ(d.ModalResult(), kit::mrOk);
  });
  EXPECT_TRUE(app().Click(Troca()));
  EXPECT_EQ("0000000100 450\n0000000102 230\n0000000104 100\n", Planned());
  EXPECT_EQ(0, server_.QueryValue("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = '0001' AND CDPRODUTO = "
                                  "'0000000101' AND NRLANCESTQ IS NULL AND NRRETEST IN (SELECT NRRETEST FROM "
                                  "ITRETIRADAEST WHERE NRORDPROD = '0000001001')")
                   .AsInteger());
}

// The server refuses while another operator works on the order: its text
// is shown, nothing is replaced and the list is not reloaded.
TEST_F(SubstitutionTest, ARefusedSubstitutionShowsTheServersTextAndDoesNotReload) {
  kit::SocketConnection joao("ZUL47300.rdmRetMan");
  // The session password is set before Open so that this connection logs in as JOAO, and DEMO's is
  // put back afterwards for the screen, which connects later.
  kit::SetSessionPassword("JOAO", "joao123");
  joao.Host = "127.0.0.1";
  joao.Port = server_.port();
  joao.Open();
  kit::SetSessionPassword("DEMO", "demo123");
  // JOAO takes the order before the screen opens it, and his connection stays open until the test
  // ends.
  ASSERT_TRUE(
      joao.AppServer("SetAcaoRetiradaOp", {"0001", "0000000001", "0000001001", "A", "0000000100", "JOAO", "EDICAO"})
          .ok());
  Open();
  desk().OnModal("frmProdSubst", [&](kit::Form& f) {
    auto& d = dynamic_cast<tools::TfrmProdSubst&>(f);
    Mark(d, 1);
    Quantity(d, 1, "12");
    desk().Answer(kConfTroca, kit::mrYes);
    // The refusal comes after the Yes, so two boxes appear during one confirm click and both need
    // an answer.
    desk().Answer("Operação não permitida: Esta OP já está sendo alterada pelo usuário JOAO CARLOS PEREIRA",
                  kit::mrOk);
    app().Click(d.Get<kit::TButtonFlat>("sbtConfirm"));
  });
  CallLog calls;
  // A server refusal makes the command end as stopped; a cancelled dialog, tested below, still
  // ends as true.
  EXPECT_FALSE(app().Click(Troca()));
  EXPECT_EQ(kBefore, Planned());
  EXPECT_EQ(0, calls.Calls("GetInsuPrev"));
  EXPECT_FALSE(vars().boTrocaSubst);
  EXPECT_FALSE(desk().WaitAnimationVisible());
}

// Order 1005's resin input is tied to loss 00002: the substitution is
// refused with its reason, the input stays and the loss still names it.
TEST_F(SubstitutionTest, AnInputTiedToAProductionLossIsNotSubstituted) {
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1005", "A");
  kit::ClientDataSet& ip = *screen().Context().cdsInsuPrev;
  ASSERT_TRUE(ip.Locate("CDPRODUTO", {Variant("0000000100")}));
  ASSERT_TRUE(app().GridCellClick(*screen().dbgPadrao, screen().dbgPadrao->ColumnIndex("QTPRERETPROD"), ip.RecNo()));
  const std::string inputs = "SELECT COUNT(*) FROM ITRETIRADAEST WHERE NRORDPROD = '0000001005' AND CDPRODUTO = ";
  desk().OnModal("frmProdSubst", [&](kit::Form& f) {
    auto& d = dynamic_cast<tools::TfrmProdSubst&>(f);
    Mark(d, 1);
    Quantity(d, 1, "100");
    desk().Answer(kConfTroca, kit::mrYes);
    desk().Answer("Operação não permitida: Este insumo não pode ser substituído pois está associado a uma perda.",
                  kit::mrOk);
    app().Click(d.Get<kit::TButtonFlat>("sbtConfirm"));
  });
  EXPECT_FALSE(app().Click(Troca()));
  EXPECT_EQ(0u, desk().PendingAnswers());
  EXPECT_EQ(1, server_.QueryValue(inputs + "'0000000100'").AsInteger());
  EXPECT_EQ(0, server_.QueryValue(inputs + "'0000000105'").AsInteger());
  EXPECT_EQ(1, server_.QueryValue("SELECT COUNT(*) FROM PERDAOP P JOIN ITRETIRADAEST I ON I.CDFILIAL = P.CDFILIAL "
                                  "AND I.NRRETEST = P.NRRETEST AND I.NRSEQRETPROD = P.NRSEQRETPROD "
                                  "WHERE P.NRPERDAOP = '00002'")
                   .AsInteger());
}

// A cancel, a No, and a confirm the dialog refuses: no substitution, no reload.
TEST_F(SubstitutionTest, ACancelledOrRefusedDialogChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(tools::TfrmProdSubst&)> operate;
  };
  const Case cases[] = {
      {"cancel", [&](tools::TfrmProdSubst& d) { app().Click(d.Get<kit::TButtonFlat>("sbtCancel")); }},
      {"Escape", [&](tools::TfrmProdSubst&) { app().PressKey(kit::vk::Escape); }},
      {"Escape in a quantity being typed",
       [&](tools::TfrmProdSubst& d) {
         Mark(d, 1);
         Quantity(d, 1, "5");
         // As in any grid of the kit: the cell's typing, then the row's edit,
         // then the window.
         app().PressKey(kit::vk::Escape);
         app().PressKey(kit::vk::Escape);
         EXPECT_EQ(d.ModalResult(), 0);
         EXPECT_EQ(kit::DataSetState::Browse, d.cdsProdSub->State());
         app().PressKey(kit::vk::Escape);
         EXPECT_EQ(d.ModalResult(), kit::mrCancel);
       }},
      {"no to the question",
       [&](tools::TfrmProdSubst& d) {
         Mark(d, 1);
         Quantity(d, 1, "5");
         desk().Answer(kConfTroca, kit::mrNo);
         app().Click(d.Get<kit::TButtonFlat>("sbtConfirm"));
       }},
      {"nothing marked, then cancel",
       [&](tools::TfrmProdSubst& d) {
         desk().Answer("Produto substituto deve ser informado.", kit::mrOk);
         EXPECT_FALSE(app().Click(d.Get<kit::TButtonFlat>("sbtConfirm")));
         EXPECT_TRUE(d.Visible());
         EXPECT_EQ("IDMARCADO", d.dbgPadrao->SelectedField()->FieldName());
         app().Click(d.Get<kit::TButtonFlat>("sbtCancel"));
       }},
      {"marked without quantity, then cancel",
       [&](tools::TfrmProdSubst& d) {
         Mark(d, 1);
         desk().Answer("Quantidade movimentada deve ser maior que 0.", kit::mrOk);
         EXPECT_FALSE(app().Click(d.Get<kit::TButtonFlat>("sbtConfirm")));
         EXPECT_EQ("QTDADE", d.dbgPadrao->SelectedField()->FieldName());
         EXPECT_EQ("S 01.001.0002 DIOXIDO DE TITANIO RUTILO 0,00000\n", Listed(d));
         app().Click(d.Get<kit::TButtonFlat>("sbtCancel"));
       }},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk().OnModal("frmProdSubst", [&](kit::Form& f) { c.operate(dynamic_cast<tools::TfrmProdSubst&>(f)); });
    CallLog calls;
    EXPECT_TRUE(app().Click(Troca()));
    EXPECT_EQ(0, calls.Calls("trocaInsumo"));
    EXPECT_EQ(0, calls.Calls("GetInsuPrev"));
    EXPECT_EQ(kBefore, Planned());
    EXPECT_FALSE(vars().boTrocaSubst);
    EXPECT_EQ(0u, desk().PendingAnswers());
  }
}

TEST_F(SubstitutionTest, OnlyDigitsAndOneCommaAreTypedIntoTheQuantityAndSpaceTogglesTheMark) {
  Open();
  desk().OnModal("frmProdSubst", [&](kit::Form& f) {
    auto& d = dynamic_cast<tools::TfrmProdSubst&>(f);
    // The name takes nothing.
    ASSERT_TRUE(app().GridCellClick(*d.dbgPadrao, Col(d, "NMPRODUTO"), 1));
    // Neither the digit nor the letter gets into the name column, and the row stays as it was.
    ASSERT_TRUE(app().TypeText(*d.dbgPadrao, "7x"));
    EXPECT_EQ("N 01.001.0002 DIOXIDO DE TITANIO RUTILO 0,00000\n", Listed(d));
    // Space marks from any column, and again unmarks.
    ASSERT_TRUE(app().PressKey(kit::vk::Space));
    EXPECT_EQ("S", d.cdsProdSub->FieldByName("IDMARCADO").AsString());
    ASSERT_TRUE(app().PressKey(kit::vk::Space));
    EXPECT_EQ("N", d.cdsProdSub->FieldByName("IDMARCADO").AsString());
    // The third press leaves the row marked while the quantity is typed.
    ASSERT_TRUE(app().PressKey(kit::vk::Space));
    // A second comma and a letter are dropped.
    Quantity(d, 1, "1,2,a5");
    // From "1,2,a5" the first comma and the digits stay while the second comma and the letter are
    // dropped, leaving "1,25".
    EXPECT_EQ("1,25", kit::Consiste::GridText(*d.dbgPadrao, "QTDADE", false));
    app().Click(d.Get<kit::TButtonFlat>("sbtCancel"));
  });
  EXPECT_TRUE(app().Click(Troca()));
  EXPECT_EQ(kBefore, Planned());
}

}  // namespace
}  // namespace retman
