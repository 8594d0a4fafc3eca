// The withdrawal screen opened through IniProc against a real retman-server,
// with the scripted desktop playing the operator.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/host/test_host.h"
#include "kit/net/credentials.h"
#include "kit/query/db_geral.h"
#include "kit/ui/application.h"
#include "retman/module/module.h"
#include "retman/screen/frm_ret_man.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;

// With a null startup value no order comes from the host, so the screen opens as an ordinary child
// window with only the host's branch filled in. The focus lies on the order field and the planned
// inputs stay closed until the operator fills the filter and leaves it.
TEST_F(ScreenTest, NullStartupOpensAChildWindowWaitingInTheFilter) {
  ASSERT_TRUE(Start(Variant()));
  TfrmRetMan& s = screen();
  EXPECT_EQ(s.Caption(), "Retirada (Controle de Produção)");
  EXPECT_EQ(s.Style(), kit::FormStyle::MDIChild);
  EXPECT_TRUE(s.Visible());
  EXPECT_FALSE(s.IsModal());
  EXPECT_EQ(s.medCdFilial->Text(), "0001");
  EXPECT_EQ(s.edtNmFilial->Text(), "MATRIZ - SAO BERNARDO DO CAMPO");
  EXPECT_EQ(s.medOrdProd->Text(), "");
  EXPECT_EQ(s.ActiveControl(), s.medOrdProd);
  EXPECT_FALSE(s.Context().cdsInsuPrev->Active());
  // Parameters of the host's branch and the server's date arrived at creation.
  EXPECT_EQ(s.Context().cdsParamMaf->FieldByName("NRCASASRET").AsInteger(), 3);
  // Only a lower bound is checked: a date left at zero would fail here.
  EXPECT_GT(vars().dtServidor.days, 40000.0);
  EXPECT_FALSE(s.sbtAtualEstoq->Enabled());
  EXPECT_EQ(s.sbtEvolEstq->Hint(), "Evoluir Estoque");
  EXPECT_EQ(s.mnuCodigoBarra->Caption(), "Código de &Barras");
  EXPECT_FALSE(s.panCopiando->Visible());
  EXPECT_EQ(s.panTerceirizado->Height(), 0);
  // A second start while the screen is open reuses it.
  ASSERT_TRUE(Start(Variant()));
  // Addresses are compared, so the second start must hand back the very same form object, not a
  // fresh one that looks alike.
  EXPECT_EQ(&screen(), &s);
}

TEST_F(ScreenTest, StartupOfTheWrongShapeIsRefusedWithAClearText) {
  // The answer is queued first because the box comes up during the start call. The 11 in its text
  // is the size of the array built below, one short of the 12 required.
  desk().Answer(
      "Valores de abertura da retirada inválidos: esperado um vetor de 12 elementos, recebido um vetor de 11.",
      kit::mrOk);
  // The refusal does not count as a failed start: the call still returns true, and the null form
  // checked below is what tells that no screen was left.
  EXPECT_TRUE(Start(Variant(Variant::Array(11, Variant("")))));
  // Nothing pending means the queued answer was used up, so the box really was shown.
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(RetManModule::Of(app()).frmRetMan(), nullptr);
}

TEST_F(ScreenTest, LeavingTheFilterLoadsTheOrderAndItsFirstInput) {
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1001", "a");
  TfrmRetMan& s = screen();
  EXPECT_EQ(s.medOrdProd->Text(), "0000001001");  // widened
  EXPECT_EQ(s.medSubOP->Text(), "A");             // upper-cased
  // The shared variables hold the normalised values, not the typed ones: 1001 has been padded to
  // ten digits and a has become A.
  EXPECT_EQ(vars().stNrOrdProd, "0000001001");
  EXPECT_EQ(vars().stNrSubOrdProd, "A");
  EXPECT_EQ(vars().stSituOP, "2");
  ASSERT_TRUE(s.Context().cdsInsuPrev->Active());
  // At least two inputs are needed, since the second half of the test clicks row 2.
  EXPECT_GT(s.Context().cdsInsuPrev->RecordCount(), 1);
  EXPECT_EQ(s.Context().cdsInsuPrev->RecNo(), 1);
  // The first input (ordered by product) is current and its lot items are loaded.
  EXPECT_EQ(s.Context().cdsInsuPrev->FieldByName("CDPRODUTO").AsString(), "0000000100");
  ASSERT_EQ(s.Context().cdsLotItRetiEst->RecordCount(), 1);
  EXPECT_EQ(s.Context().cdsLotItRetiEst->FieldByName("NRLOTEESTQ").AsString(), "RA2405-118");
  // The comma is the decimal mark, so this reads three hundred with three places, not three
  // hundred thousand.
  EXPECT_EQ(s.dbgInsuReq->DisplayText(1, s.dbgInsuReq->ColumnIndex("QTRETPROD")), "300,000");
  EXPECT_TRUE(s.dbgInsuReq->ColumnByField("VRAPROVPRODRET")->Visible());  // compulsory assay
  // The requisition of the order's inputs is named in the navigator.
  EXPECT_TRUE(s.lblRequisicao->Visible());
  EXPECT_EQ(s.lblRequisicao->Caption(), "Requisição: ");
  EXPECT_EQ(s.lblNrRequesto->Caption(), "RQ00004410");
  EXPECT_EQ(s.Context().cdsInsuPrev->FieldByName("QTPRERETPROD").DisplayFormat(), "#,##0.000");
  EXPECT_TRUE(desk().WaitAnimationShows() >= 2);
  EXPECT_FALSE(desk().WaitAnimationVisible());

  // Moving to the second input loads its own lot items: a withdrawal and a return.
  ASSERT_TRUE(app().GridCellClick(*s.dbgPadrao, 2, 2));
  EXPECT_EQ(s.Context().cdsInsuPrev->FieldByName("CDPRODUTO").AsString(), "0000000101");
  EXPECT_EQ(s.Context().cdsLotItRetiEst->RecordCount(), 2);
  // Its assay is not compulsory: the assay and readjusted columns go.
  EXPECT_FALSE(s.dbgInsuReq->ColumnByField("VRAPROVPRODRET")->Visible());
  EXPECT_FALSE(s.dbgInsuReq->ColumnByField("QTREJRETPROD")->Visible());
}

TEST_F(ScreenTest, LeavingTheFilterForTheGridSetsTheFirstInputsCommands) {
  // The panel's exit loads the list while the focus is on its way to the
  // planned-input grid, so the first input's commands are set at once.
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1001", "A");
  TfrmRetMan& s = screen();
  // Asserted first because the checks below are about commands set while the focus was on its way
  // here; with the focus elsewhere they would test another case.
  ASSERT_EQ(s.ActiveControl(), s.dbgPadrao);
  EXPECT_TRUE(s.FindControl<kit::TButtonFlat>("sbtAlterar")->Enabled());
  EXPECT_TRUE(s.FindMenuItem("mnuAlterar")->Enabled());
  EXPECT_TRUE(s.sbtTrocaProdutos->Enabled());
  EXPECT_EQ(s.dbgPadrao->ColumnByField("CDSETOR")->ButtonStyle(), kit::ColumnButtonStyle::Ellipsis);
}

// One wrong entry in the filter. A field given as an empty string is not typed at all, text is the
// message expected in the box, and name becomes the suffix of the test's name.
struct FilterCase {
  const char* name;
  const char* branch;
  const char* order;
  const char* sub;
  const char* text;
};

// Joins the screen fixture with the parameter interface, so the parameterised runs get the same
// server, desktop and host as the plain tests.
class FilterTest : public ScreenTest, public ::testing::WithParamInterface<FilterCase> {};

// Each field is checked when it is left: the text shows and the focus stays.
TEST_P(FilterTest, WrongFieldStopsWithItsText) {
  const FilterCase& c = GetParam();
  ASSERT_TRUE(Start(Variant()));
  TfrmRetMan& s = screen();
  // Follows the field typed into most recently, which must still have the focus after the refused
  // Tab. UnknownSubOrder types 1001 and then z, so it ends on medSubOP; UnknownBranch types only
  // the branch and keeps this starting value.
  kit::MaskEdit* last = s.medCdFilial;
  if (*c.branch) {
    ASSERT_TRUE(app().TypeText(*s.medCdFilial, c.branch));
  }
  if (*c.order) {
    ASSERT_TRUE(app().TypeText(*s.medOrdProd, c.order));
    last = s.medOrdProd;
  }
  if (*c.sub) {
    ASSERT_TRUE(app().TypeText(*s.medSubOP, c.sub));
    last = s.medSubOP;
  }
  // Queued only after the typing: the box expected is the one raised by leaving the last field.
  // The valid order 1001 in the UnknownSubOrder case is left before this without a text.
  desk().Answer(c.text, kit::mrOk);
  EXPECT_FALSE(app().PressKey(kit::vk::Tab));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(s.ActiveControl(), last);
  EXPECT_FALSE(s.Context().cdsInsuPrev->Active());
}

// The lambda names each run after its case instead of its index, as in
// Filter/FilterTest.WrongFieldStopsWithItsText/UnknownOrder. GoogleTest needs these names to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Filter, FilterTest,
    ::testing::Values(FilterCase{"UnknownBranch", "9", "", "", "Filial não cadastrada."},
                      FilterCase{"UnknownOrder", "", "777", "", "Ordem de produção não cadastrada."},
                      FilterCase{"UnknownSubOrder", "", "1001", "z",
                                 "Sub-OP não cadastrada para a ordem de produção informada."}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, ShortBranchIsWidenedAndChangingTheBranchClearsTheRest) {
  ASSERT_TRUE(Start(Variant()));
  TfrmRetMan& s = screen();
  LoadOrder("", "1001", "A");
  // Shows that there is a product name to lose; otherwise the check for an empty one below could
  // hold from the start.
  EXPECT_NE(s.edtNmProduto->Text(), "");
  ASSERT_TRUE(app().TypeText(*s.medCdFilial, "2"));
  // The dependent fields go as soon as the branch text changes, before the field is left. Padding
  // 2 to 0002 and fetching the branch name wait for the Tab further down, which is why the name is
  // empty in between.
  EXPECT_EQ(s.medOrdProd->Text(), "");
  EXPECT_EQ(s.medSubOP->Text(), "");
  EXPECT_EQ(s.edtNmProduto->Text(), "");
  EXPECT_EQ(s.edtLote->Text(), "");
  EXPECT_EQ(s.edtNmFilial->Text(), "");
  ASSERT_TRUE(app().PressKey(kit::vk::Tab));
  EXPECT_EQ(s.medCdFilial->Text(), "0002");
  EXPECT_EQ(s.edtNmFilial->Text(), "FILIAL - JOINVILLE");
  // Entering the filter closed what was loaded.
  EXPECT_FALSE(s.Context().cdsInsuPrev->Active());
}

TEST_F(ScreenTest, LeavingTheFilterWithoutAnOrderShowsItsText) {
  ASSERT_TRUE(Start(Variant()));
  desk().Answer("Ordem de produção deve ser informada.", kit::mrOk);
  // Moving to the grid leaves the whole filter panel. With no order typed the move is refused: the
  // call returns false and the focus stays on the order field.
  EXPECT_FALSE(app().FocusControl(*screen().dbgPadrao));
  EXPECT_EQ(screen().ActiveControl(), screen().medOrdProd);
  EXPECT_EQ(desk().PendingAnswers(), 0u);
}

TEST_F(ScreenTest, ReenteringTheFilterReloadsFromTheServer) {
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1001", "A");
  TfrmRetMan& s = screen();
  const int col = s.dbgPadrao->ColumnIndex("QTPRERETPROD");
  const std::string before = s.dbgPadrao->DisplayText(1, col);
  // Written straight to the database, behind the screen's back, so the new quantity can reach the
  // grid only through a fresh load.
  server_.Exec("UPDATE ITRETIRADAEST SET QTPRERETPROD = 1234.5 WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001' "
               "AND CDPRODUTO = '0000000100'");
  ASSERT_TRUE(app().FocusControl(*s.medSubOP));
  // Entering any filter field is enough to close the list, even when no text is changed.
  EXPECT_FALSE(s.Context().cdsInsuPrev->Active());
  EXPECT_EQ(vars().inContCheck, 0);
  ASSERT_TRUE(app().FocusControl(*s.dbgPadrao));
  // Rules out that the row showed the new value all along, in which case the next check would
  // prove no reload. 1234.5 appears with a point for thousands, a decimal comma and three places.
  EXPECT_NE(before, "1.234,500");
  EXPECT_EQ(s.dbgPadrao->DisplayText(1, col), "1.234,500");
}

TEST_F(ScreenTest, BranchWithoutLotsHidesTheLotColumns) {
  // Changed before the start, so the value is in place whenever the screen comes to read it.
  server_.Exec("UPDATE PARAMFILIAL SET IDUTILLOTE = 'N' WHERE CDFILIAL = '0001'");
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1001", "A");
  TfrmRetMan& s = screen();
  EXPECT_FALSE(s.dbgInsuReq->ColumnByField("NRLOTEESTQ")->Visible());
  EXPECT_FALSE(s.Context().cdsLotItRetiEst->FieldByName("NRLOTEESTQ").Visible());
  EXPECT_FALSE(s.Context().cdsPesqEstMatPrima->FieldByName("NRLOTEESTQ").Visible());
  EXPECT_FALSE(s.Context().cdsPesqEstMatPrima->FieldByName("NRSUBLOTE").Visible());
  // The counter-check: hiding is aimed at the lot fields and must not take the other columns of
  // the search list with it.
  EXPECT_TRUE(s.Context().cdsPesqEstMatPrima->FieldByName("DSALMOXARIFE").Visible());
}

TEST_F(ScreenTest, ClosedOrderKeepsTheEvolutionCommandDisabled) {
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1003", "A");
  // Order 1003 loads with situation 3, where 1001 loads with 2. The menu item and the button must
  // both stay off.
  EXPECT_EQ(vars().stSituOP, "3");
  EXPECT_FALSE(screen().mnuEvolEstq->Enabled());
  EXPECT_FALSE(screen().sbtEvolEstq->Enabled());
}

TEST_F(ScreenTest, EnterBecomesTabInTheLotGridOnlyWhileEditingAndWithoutCtrl) {
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1001", "A");
  TfrmRetMan& s = screen();
  ASSERT_TRUE(app().FocusControl(*s.dbgInsuReq));
  s.Context().cdsLotItRetiEst->Edit();
  // The messages are handed straight to the application's hook. It rewrites the key inside the
  // message, so the result is read from enter.key after the call.
  kit::Message enter{kit::MessageKind::KeyDown, kit::vk::Return, {}, 0, s.dbgInsuReq};
  bool handled = false;
  ASSERT_TRUE(app().OnMessage);
  app().OnMessage(enter, handled);
  EXPECT_EQ(enter.key, kit::vk::Tab);
  kit::Message ctrl_enter{kit::MessageKind::KeyDown, kit::vk::Return, kit::kCtrl, 0, s.dbgInsuReq};
  app().OnMessage(ctrl_enter, handled);
  EXPECT_EQ(ctrl_enter.key, kit::vk::Return);
  // Ends the edit while the focus stays in the grid, so the editing state is the only thing that
  // differs from the first message.
  s.Context().cdsLotItRetiEst->Cancel();
  kit::Message browsing{kit::MessageKind::KeyDown, kit::vk::Return, {}, 0, s.dbgInsuReq};
  app().OnMessage(browsing, handled);
  EXPECT_EQ(browsing.key, kit::vk::Return);
  // Still false after the calls: the hook swaps the key but does not swallow the message, which
  // goes on to the control as a Tab.
  EXPECT_FALSE(handled);
}

TEST_F(ScreenTest, HostModuleFiftyNineLoadsItsOrderAndLocksTheFilter) {
  host_.modulo = 59;
  // The order comes with the startup values, so no LoadOrder is needed. The second argument comes
  // back as stSituOP; the third, false here, makes the screen modal when it is true, as the
  // weighing tests show.
  ASSERT_TRUE(Start(FixedOrder("0000001001", "2", false)));
  TfrmRetMan& s = screen();
  EXPECT_EQ(s.medOrdProd->Text(), "0000001001");
  EXPECT_EQ(s.medSubOP->Text(), "A");
  EXPECT_EQ(s.edtNmProduto->Text(), "BASE BRANCA");
  EXPECT_EQ(s.edtLote->Text(), "BB2406-051");
  EXPECT_EQ(vars().stSituOP, "2");
  ASSERT_TRUE(s.Context().cdsInsuPrev->Active());
  EXPECT_GT(s.Context().cdsInsuPrev->RecordCount(), 0);
  // An order fixed by the host may not be exchanged by the operator, so the filter fields and the
  // search button are off.
  EXPECT_FALSE(s.medCdFilial->Enabled());
  EXPECT_FALSE(s.medOrdProd->Enabled());
  EXPECT_FALSE(s.btpOrdProd->Enabled());
}

TEST_F(ScreenTest, FromWeighingTheScreenIsModalAndMaximised) {
  bool ran = false;
  // Registered before the start, because a modal screen holds that call until it is closed. The
  // open form can be examined only inside this handler, which must also close it or the start
  // would not return.
  desk().OnModal("frmRetMan", [&](kit::Form& f) {
    ran = true;
    EXPECT_TRUE(f.IsModal());
    EXPECT_EQ(f.GetWindowState(), kit::WindowState::Maximized);
    EXPECT_EQ(f.Style(), kit::FormStyle::Normal);
    app().CloseForm(f);
  });
  ASSERT_TRUE(Start(FixedOrder("", "", true)));
  // Without this flag the test would pass even if the handler, and the checks in it, had not run.
  EXPECT_TRUE(ran);  // IniProc returned only after the screen closed
  EXPECT_EQ(RetManModule::Of(app()).frmRetMan(), nullptr);
}

TEST_F(ScreenTest, WeighingChoiceOffersTwoButtonsWhileInputsAreOpen) {
  server_.Exec("UPDATE PARAMAN SET IDUTBALCWTFECHOP = 'S' WHERE CDFILIAL = '0001'");
  host_.modulo = 59;
  desk().OnModal("frmRetMan", [&](kit::Form& f) {
    // The choice is an index counted from zero, so 0 takes the first button. It must be queued
    // before the close that raises the box.
    desk().Choose("Qual ação deseja tomar?", 0);  // "Retornar a pesagem"
    app().CloseForm(f);
  });
  ASSERT_TRUE(Start(FixedOrder("0000001001", "2", true)));
  std::vector<std::string> boxes;
  // Boxes with their own buttons are recorded as "custom", with the button texts joined by a bar
  // in the caption.
  for (const auto& shown : desk().Transcript())
    if (shown.what == "custom") boxes.push_back(shown.caption);
  ASSERT_EQ(boxes.size(), 1u);
  // Closing the order is not offered while it still has inputs to post; the test with order 1003
  // shows the third button.
  EXPECT_EQ(boxes[0], "Retornar a pesagem|Permanecer na retirada");
  // Going back to weighing removed the order's weighing movements.
  EXPECT_EQ(server_.QueryValue("SELECT COUNT(*) FROM MOVIPESAGEM WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001'")
                .AsInteger(),
            0);
  EXPECT_EQ(RetManModule::Of(app()).frmRetMan(), nullptr);
}

TEST_F(ScreenTest, StayingOnTheWithdrawalKeepsTheScreen) {
  server_.Exec("UPDATE PARAMAN SET IDUTBALCWTFECHOP = 'S' WHERE CDFILIAL = '0001'");
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1001", "A");
  vars().boConfPesagem = true;  // as if opened from the weighing confirmation
  desk().Choose("Qual ação deseja tomar?", 1);  // "Permanecer na retirada"
  app().CloseForm(screen());
  ASSERT_NE(RetManModule::Of(app()).frmRetMan(), nullptr);
  EXPECT_TRUE(screen().Visible());
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  // Both weighing movements must survive, since only the choice to go back to weighing deletes
  // them.
  EXPECT_EQ(server_.QueryValue("SELECT COUNT(*) FROM MOVIPESAGEM WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001'")
                .AsInteger(),
            2);
  // Put back so that a later close of this screen, which is still open, does not raise the choice
  // again.
  vars().boConfPesagem = false;
}

TEST_F(ScreenTest, FullyPostedOrderOffersClosingAndStartsTheClosingPackage) {
  server_.Exec("UPDATE PARAMAN SET IDUTBALCWTFECHOP = 'S' WHERE CDFILIAL = '0001'");
  // Fills the posting number only where it is null or empty, so each input of the order counts as
  // posted. That is what brings the third button, "Fechar OP", into the choice.
  server_.Exec("UPDATE ITRETIRADAEST SET NRLANCESTQ = '9999999999' WHERE CDFILIAL = '0001' AND "
               "NRORDPROD = '0000001003' AND (NRLANCESTQ IS NULL OR NRLANCESTQ = '')");
  host_.modulo = 59;
  desk().OnModal("frmRetMan", [&](kit::Form& f) {
    desk().Choose("Qual ação deseja tomar?", 2);  // "Fechar OP"
    app().CloseForm(f);
  });
  ASSERT_TRUE(Start(FixedOrder("0000001003", "3", true)));
  ASSERT_EQ(host_.LoadCalls().size(), 1u);
  EXPECT_EQ(host_.LoadCalls()[0].name, "PRQ80500");
  const Variant& start = host_.LoadCalls()[0].start;
  // Asserted before the loop so that it cannot read past the end of a shorter vector.
  ASSERT_EQ(start.size(), 10u);
  // The position counts as much as the value. The third and sixth elements, 0000001003 and 3, are
  // the order and situation passed to FixedOrder above; a mismatch prints its index.
  const char* expected[] = {"N", "0001", "0000001003", "A", "0000000300", "3", "BB2406-050", "0001", "N",
                            "PF00000001"};
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(start[i].AsString(), expected[i]) << i;
  std::string buttons;
  for (const auto& shown : desk().Transcript())
    if (shown.what == "custom") buttons = shown.caption;
  EXPECT_EQ(buttons, "Retornar a pesagem|Permanecer na retirada|Fechar OP");
}

TEST_F(ScreenTest, UnsavedRecalculationAnsweredNoKeepsTheScreen) {
  ASSERT_TRUE(Start(Variant()));
  // The flag alone raises the question, as no order is loaded here. Answering no must leave the
  // form in place and visible.
  vars().boRecalc = true;
  desk().Answer("Ao sair da tela, caso a retirada não tenha sido efetuada, todas as alterações realizadas serão "
                "perdidas. Deseja continuar?",
                kit::mrNo);
  app().CloseForm(screen());
  EXPECT_NE(RetManModule::Of(app()).frmRetMan(), nullptr);
  EXPECT_TRUE(screen().Visible());
  vars().boRecalc = false;
}

TEST_F(ScreenTest, FailingReleaseKeepsTheScreenOpen) {
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1001", "A");
  // Stopped only after the order has loaded, so the close is the first step to meet the missing
  // server.
  server_.StopServing();  // the release cannot reach the server
  // Lets the error box pass without a queued answer; its text is then looked up among the recorded
  // boxes, and only a fragment of it is compared.
  desk().SetAutoAcknowledge(true);
  EXPECT_FALSE(app().CloseForm(screen()));
  ASSERT_NE(RetManModule::Of(app()).frmRetMan(), nullptr);
  EXPECT_TRUE(screen().Visible());
  // The failing path must put the cursor back too, or the operator would be left with the
  // hourglass on a screen that is still usable.
  EXPECT_EQ(app().GetCursor(), kit::Cursor::Default);
  // Asserted because back() on an empty list is undefined.
  ASSERT_FALSE(desk().BoxTexts().empty());
  EXPECT_NE(desk().BoxTexts().back().find("Falha na conexão com o servidor de aplicação"), std::string::npos)
      << desk().BoxTexts().back();
  // Without a server the screen cannot be released; the next test starts afresh.
  vars().bostCriado = false;
}

}  // namespace
}  // namespace retman

namespace retman {
namespace {

TEST_F(ScreenTest, CustomerPanelShowsTheCustomerOfTheInputsSalesLink) {
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1004", "A");
  TfrmRetMan& s = screen();
  // Rows count from 1, so 0 stands for not found. Each product other than 0000000200 overwrites
  // other_row, which ends on the last of them.
  int customer_row = 0, other_row = 0;
  for (int r = 1; r <= s.Context().cdsInsuPrev->RecordCount(); ++r) {
    const std::string product = s.Context().cdsInsuPrev->ValueAt(r, s.Context().cdsInsuPrev->FieldByName("CDPRODUTO")).AsString();
    (product == "0000000200" ? customer_row : other_row) = r;
  }
  ASSERT_GT(customer_row, 0);
  ASSERT_GT(other_row, 0);
  // The last argument is the grid row. Making this input current has to fetch the customer and
  // open the panel.
  ASSERT_TRUE(app().GridCellClick(*s.dbgPadrao, 2, customer_row));
  // The panel is shown and put away by its height, 20 or 0, so the check is on Height and not on
  // Visible.
  EXPECT_EQ(s.panTerceirizado->Height(), 20);
  EXPECT_EQ(s.lblTerceirizado->Caption(), "Almoxarifado Específico do Cliente:");
  EXPECT_EQ(s.lblNmCliente->Caption(), "TINTAS DO SUL COMERCIO LTDA");
  ASSERT_TRUE(app().GridCellClick(*s.dbgPadrao, 2, other_row));
  EXPECT_EQ(s.panTerceirizado->Height(), 0);
}

TEST_F(ScreenTest, QuantitiesShowTheBranchsDecimalPlaces) {
  // Set before the start, since the screen takes its branch from the host when it opens. The empty
  // branch passed to LoadOrder then leaves 0002 in the filter.
  host_.filial = "0002";
  host_.nome_filial = "FILIAL - JOINVILLE";
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "2001", "A");
  TfrmRetMan& s = screen();
  EXPECT_EQ(s.Context().cdsInsuPrev->FieldByName("QTPRERETPROD").DisplayFormat(), "#,##0.00");
  EXPECT_EQ(s.Context().cdsLotItRetiEst->FieldByName("QTRETPROD").DisplayFormat(), "#,##0.00");
  // A posting waits for the evolution, but the branch closes its orders from
  // the weighing, which takes the evolution off this screen.
  ASSERT_FALSE(s.Context().cdsEvolEstq->IsEmpty());
  EXPECT_FALSE(s.mnuEvolEstq->Enabled());
  EXPECT_FALSE(s.sbtEvolEstq->Enabled());
}

// The places follow the branch of the order on screen, not the branch the host
// was started in: the same order shows the same places in every run.
TEST_F(ScreenTest, QuantitiesFollowThePlacesOfTheOrdersBranch) {
  // Each run visits branch 0002, then 0001, then 0002 again. The return shows that the places go
  // back with the order and do not stick at those of the branch loaded before.
  for (const char* host : {"0001", "0002"}) {
    SCOPED_TRACE(host);
    host_.filial = host;
    ASSERT_TRUE(Start(Variant()));
    TfrmRetMan& s = screen();
    std::string shown;
    // Only the first element spells out std::pair; the type of the list is deduced from it and the
    // other two are converted to it.
    for (auto [branch, order] : {std::pair{"0002", "2001"}, {"0001", "1001"}, {"0002", "2001"}}) {
      ASSERT_TRUE(app().FocusControl(*s.medCdFilial));
      LoadOrder(branch, order, "A");
      // Activation sets the formats again: they must stay the order's.
      app().ActivateForm(s);
      kit::ClientDataSet& ip = *s.Context().cdsInsuPrev;
      ip.First();
      // Collects the planned format, the planned quantity as drawn and the lot format of each
      // visit, so one comparison covers the whole sequence and a failure prints all of it.
      shown += std::string(branch) + " " + ip.FieldByName("QTPRERETPROD").DisplayFormat() + " " +
               s.dbgPadrao->DisplayText(1, s.dbgPadrao->ColumnIndex("QTPRERETPROD")) + " " +
               s.Context().cdsLotItRetiEst->FieldByName("QTRETPROD").DisplayFormat() + "\n";
    }
    // The two branches differ in places: 360,00 has two and 450,000 has three, both with a decimal
    // comma. The text is the same for both hosts, so the host's branch has no say.
    EXPECT_EQ(shown, "0002 #,##0.00 360,00 #,##0.00\n0001 #,##0.000 450,000 #,##0.000\n"
                     "0002 #,##0.00 360,00 #,##0.00\n");
    desk().SetAutoAcknowledge(true);
    app().CloseForm(s);
    // Switched off again so that a box raised while the next run loads is not acknowledged unseen.
    desk().SetAutoAcknowledge(false);
    // Asserted because a start with the screen still open would reuse it, and the second host
    // branch would then not be tried on a new screen.
    ASSERT_EQ(RetManModule::Of(app()).frmRetMan(), nullptr);
  }
}

TEST_F(ScreenTest, LotGridIsReadOnlyUnlessLotItemsMayBeAltered) {
  server_.Exec("UPDATE PARAMAN SET IDALTERARETI = 'N' WHERE CDFILIAL = '0001'");
  server_.Exec("UPDATE PARAMAN SET IDRECALCINSUMO = 'S' WHERE CDFILIAL = '0001'");
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1001", "A");
  TfrmRetMan& s = screen();
  // Both sides must agree: the grid is open exactly when the current input has IDTIPOMOVI D. The
  // next line requires it to be read-only, so together they also say that the first input of 1001
  // is not of kind D.
  EXPECT_EQ(s.Context().cdsInsuPrev->FieldByName("IDTIPOMOVI").AsString() == "D", !s.dbgInsuReq->ReadOnly());
  EXPECT_TRUE(s.dbgInsuReq->ReadOnly());
  EXPECT_TRUE(s.dbgPadrao->ColumnByField("VRPROPORINSU")->Visible());
}

// The counterpart of the test above with the parameters left alone. No order is loaded, so these
// are the states the screen has right after opening.
TEST_F(ScreenTest, ProportionColumnHiddenWithoutRecalculation) {
  ASSERT_TRUE(Start(Variant()));
  EXPECT_FALSE(screen().dbgPadrao->ColumnByField("VRPROPORINSU")->Visible());
  EXPECT_FALSE(screen().dbgInsuReq->ReadOnly());
}

TEST_F(ScreenTest, InsertWithTheLotGridFocusedInsertsALotItemAndCancelDropsTheHold) {
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1001", "A");
  TfrmRetMan& s = screen();
  ASSERT_TRUE(app().FocusControl(*s.dbgInsuReq));
  // The focus decides which list takes the insert: with the lot grid focused the lot items go into
  // Insert, while the planned inputs stay in Browse.
  s.sbtIncluirClick();
  EXPECT_EQ(s.Context().cdsLotItRetiEst->State(), kit::DataSetState::Insert);
  EXPECT_EQ(s.Context().cdsInsuPrev->State(), kit::DataSetState::Browse);
  // The command selects the kind column; the new item's defaults then move
  // on to the warehouse, the first field the operator types.
  EXPECT_EQ(s.dbgInsuReq->SelectedField()->FieldName(), "CDALMOXARIFE");
  EXPECT_FALSE(s.mnuCodigoBarra->Enabled());
  // This operator holds the order, as the lot grid's edit does.
  s.RetMan().SetAcaoRetiradaOp("0001", s.Context().cdsInsuPrev->FieldByName("NRRETEST").AsString(), "0000001001", "A",
                               s.Context().cdsInsuPrev->FieldByName("CDPRODUTO").AsString(), "DEMO", "EDICAO");
  // Confirms that the hold exists, so that the count of 0 after the cancel means it was removed.
  ASSERT_EQ(server_.QueryValue("SELECT COUNT(*) FROM TRAVAOP WHERE NRORDPROD = '0000001001'").AsInteger(), 1);
  // No text is given here, only the reply, because the wording of this confirmation belongs to the
  // host.
  desk().Answer(kit::mrYes);  // the host's standard cancel confirmation
  ASSERT_TRUE(app().Dispatch([&] { s.sbtCancelarClick(); }));
  EXPECT_EQ(s.Context().cdsLotItRetiEst->State(), kit::DataSetState::Browse);
  // Back to the single lot item that was loaded: the inserted one is gone.
  EXPECT_EQ(s.Context().cdsLotItRetiEst->RecordCount(), 1);
  EXPECT_EQ(server_.QueryValue("SELECT COUNT(*) FROM TRAVAOP WHERE NRORDPROD = '0000001001'").AsInteger(), 0);
}

TEST_F(ScreenTest, ClosingReleasesTheOrderAndTheNextStartCreatesANewScreen) {
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1001", "A");
  TfrmRetMan* first = &screen();
  // Places the hold that the close has to remove; without it the count of 0 below would prove
  // nothing.
  first->RetMan().SetAcaoRetiradaOp("0001", first->Context().cdsInsuPrev->FieldByName("NRRETEST").AsString(), "0000001001",
                                    "A", first->Context().cdsInsuPrev->FieldByName("CDPRODUTO").AsString(), "DEMO", "EDICAO");
  ASSERT_TRUE(app().CloseForm(*first));
  EXPECT_EQ(RetManModule::Of(app()).frmRetMan(), nullptr);
  EXPECT_FALSE(vars().bostCriado);
  // The hook serves the screen, so it has to go with it; left in place, it would go on being
  // called for a form that is no longer there.
  EXPECT_FALSE(app().OnMessage);
  EXPECT_EQ(server_.QueryValue("SELECT COUNT(*) FROM TRAVAOP WHERE NRORDPROD = '0000001001'").AsInteger(), 0);
  ASSERT_TRUE(Start(Variant()));
  // The old address is not compared, because a new form may be given the same one once the first
  // is freed.
  EXPECT_NE(RetManModule::Of(app()).frmRetMan(), nullptr);
}

}  // namespace
}  // namespace retman
