/*
 * Runs the kit's ready-made forms on a simulated desktop: a record screen over an in-memory data
 * set, a dialog with confirm and cancel, and a grouped report. In the record screen tests, clicks
 * and typing change the state of the data set, and the enabled buttons are read back to see which
 * commands that state allows. Those tests get their application from UiTest, while the plain TESTs
 * make their own TestHost and form. Answers to questions and actions for modal dialogs have to be
 * queued before the step that brings them up.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "harness.h"
#include "kit/forms/frm_dados_ger_rel.h"
#include "kit/forms/frm_padrao.h"
#include "kit/forms/frm_roti_geral.h"

namespace kit::testing {
namespace {

class Screen : public TfrmPadrao {
 public:
  // The fields have to be in place before FormCreate calls CreateDataSet, which builds the set
  // from them.
  explicit Screen(Application& app) : TfrmPadrao(app, "frmTela"), cds("cdsTela") {
    cds.AddField({"CDETAPAPROD", FieldType::String, 3, "Etapa"});
    cds.AddField({"NMSETOR", FieldType::String, 30, "Setor"});
  }
  void FormCreate() override {
    TfrmPadrao::FormCreate();
    // The order matters: the set is created, then attached to the form's data source, and only
    // then can UpdateRecordButtons derive the buttons from its state.
    cds.CreateDataSet();
    dtsPadrao().SetDataSet(&cds);
    UpdateRecordButtons();
  }
  ClientDataSet cds;
};

class PadraoTest : public UiTest {
 protected:
  PadraoTest() : screen(app().CreateForm<Screen>()) { screen.Show(); }
  bool On(const char* name) { return screen.Get<TButtonFlat>(name).Enabled(); }
  // One digit per button in the order of the list: "1000100" means that sbtIncluir and
  // sbtVerificar are enabled and the other five are not.
  std::string Buttons() {
    std::string s;
    for (const char* n : {"sbtIncluir", "sbtAlterar", "sbtExcluir", "sbtProcurar", "sbtVerificar", "sbtCancelar",
                          "sbtConfirmar"})
      s += On(n) ? '1' : '0';
    return s;
  }
  Screen& screen;
};

TEST(PadraoCreation, RecordCommandsStartDisabledAndButtonsMirrorTheirMenuItems) {
  TestHost host;
  auto form = MakeForm<TfrmPadrao>(host.App(), "frmVazio");
  for (const char* m : {"mnuIncluir", "mnuAlterar", "mnuExcluir", "mnuProcurar", "mnuVerificar", "mnuCancelar",
                        "mnuConfirmar", "mnuListagem", "mnuImpressora"})
    EXPECT_FALSE(form->FindMenuItem(m)->Enabled()) << m;
  // Only the menu item is touched; the button has to follow it in both directions.
  form->FindMenuItem("mnuAlterar")->SetEnabled(true);
  EXPECT_TRUE(form->Get<TButtonFlat>("sbtAlterar").Enabled());
  form->FindMenuItem("mnuAlterar")->SetEnabled(false);
  EXPECT_FALSE(form->Get<TButtonFlat>("sbtAlterar").Enabled());
  EXPECT_EQ(form->Get<TabSheet>("tshFolhaDados").GetPageControl(), &form->Get<PageControl>("pgcPadrao"));
  EXPECT_EQ(form->Get<TNewDBGrid>("dbgPadrao").GetDataSource(), &form->dtsPadrao());
  EXPECT_EQ(form->msgMensagensPadroes().Msg("Canc"), "Cancela as alterações efetuadas?");
  EXPECT_EQ(form->msgMensagensPadroes().Msg("Excl"), "Confirma a exclusão do registro?");
}

TEST_F(PadraoTest, InsertThenCancelAsksTheStandardQuestion) {
  EXPECT_EQ(Buttons(), "1000100");
  ASSERT_TRUE(app().Click(screen.Get<TButtonFlat>("sbtIncluir")));
  EXPECT_EQ(screen.cds.State(), DataSetState::Insert);
  // The click on sbtIncluir also moves the focus to the grid, which is why the plain TypeText
  // below reaches the new record.
  EXPECT_EQ(screen.ActiveControl(), &screen.Get<TNewDBGrid>("dbgPadrao"));
  EXPECT_EQ(Buttons(), "0000011");
  app().TypeText("001");

  desk().Answer("Cancela as alterações efetuadas?", mrNo);
  app().Click(screen.Get<TButtonFlat>("sbtCancelar"));
  // Answering no keeps the insert open, so the same question can come up again, this time through
  // the menu item.
  EXPECT_EQ(screen.cds.State(), DataSetState::Insert);

  desk().Answer("Cancela as alterações efetuadas?", mrYes);
  app().ChooseMenu(*screen.FindMenuItem("mnuCancelar"));
  EXPECT_EQ(screen.cds.State(), DataSetState::Browse);
  EXPECT_TRUE(screen.cds.IsEmpty());
  EXPECT_EQ(Buttons(), "1000100");
}

TEST_F(PadraoTest, ConfirmPostsAndDeleteAsksFirst) {
  app().Click(screen.Get<TButtonFlat>("sbtIncluir"));
  app().TypeText("001");
  app().Click(screen.Get<TButtonFlat>("sbtConfirmar"));
  EXPECT_EQ(screen.cds.State(), DataSetState::Browse);
  EXPECT_EQ(screen.cds.FieldByName("CDETAPAPROD").AsString(), "001");
  // With one record posted the first five commands are on; sbtCancelar and sbtConfirmar are off
  // because nothing is being edited.
  EXPECT_EQ(Buttons(), "1111100");

  desk().Answer("Confirma a exclusão do registro?", mrNo);
  app().Click(screen.Get<TButtonFlat>("sbtExcluir"));
  EXPECT_EQ(screen.cds.RecordCount(), 1);
  desk().Answer("Confirma a exclusão do registro?", mrYes);
  app().Click(screen.Get<TButtonFlat>("sbtExcluir"));
  EXPECT_TRUE(screen.cds.IsEmpty());
}

TEST_F(PadraoTest, InsertOnlyFieldsTakeNoTypingOutsideAnInsert) {
  // Tag 1 marks the field as open to typing during an insert only: 001 is accepted below, while
  // the later 9 is not and does not even start an edit.
  screen.cds.FieldByName("CDETAPAPROD").SetTag(1);
  app().Click(screen.Get<TButtonFlat>("sbtIncluir"));
  app().TypeText("001");
  app().Click(screen.Get<TButtonFlat>("sbtConfirmar"));
  app().FocusControl(screen.Get<TNewDBGrid>("dbgPadrao"));
  app().TypeText("9");
  EXPECT_EQ(screen.cds.State(), DataSetState::Browse);
  EXPECT_EQ(screen.cds.FieldByName("CDETAPAPROD").AsString(), "001");
}

TEST_F(PadraoTest, ClosingWhileEditingAsksAndCanBeRefused) {
  app().Click(screen.Get<TButtonFlat>("sbtIncluir"));
  app().TypeText("002");
  desk().Answer("Cancela as alterações efetuadas?", mrNo);
  app().Click(screen.Get<TButtonFlat>("sbtFechar"));
  // The refused close kept the form, so screen can still be used here. The accepted close below
  // frees it, which is why the last check asks the application for its forms instead.
  EXPECT_TRUE(screen.Visible());
  desk().Answer("Cancela as alterações efetuadas?", mrYes);
  app().Click(screen.Get<TButtonFlat>("sbtFechar"));
  EXPECT_EQ(app().Forms().size(), 0u);  // freed
}

TEST(RotiGeral, CancelClosesTheDialogAndConfirmAnswersOk) {
  TestHost host;
  host.desktop().OnFailure = [](const std::string& f) { ADD_FAILURE() << f; };
  Application& app = host.App();
  // Actions for the same form name are used up in order: the first ShowModal gets the cancel
  // click, the second the confirm click. They are queued beforehand because ShowModal returns only
  // once the dialog has been answered.
  host.desktop().OnModal("frmLog", [&](Form& f) { app.Click(f.Get<TButtonFlat>("sbtCancel")); });
  host.desktop().OnModal("frmLog", [&](Form& f) { app.Click(f.Get<TButtonFlat>("sbtConfirm")); });
  auto dlg = MakeForm<TfrmRotiGeral>(app, "frmLog");
  EXPECT_EQ(dlg->ShowModal(), mrCancel);
  EXPECT_EQ(dlg->ShowModal(), mrOk);
}

}  // namespace
}  // namespace kit::testing

namespace kit::testing {
namespace {

TEST(DadosGerRel, ReportGroupsByTheIndexFieldsAndPaginates) {
  TestHost host;
  host.desktop().OnFailure = [](const std::string& f) { ADD_FAILURE() << f; };
  ClientDataSet src("cdsIrregEst");
  src.AddField({"DSFILIAL", FieldType::String, 20, "Filial"});
  src.AddField({"DSPRODUTO", FieldType::String, 20, "Produto"});
  src.AddField({"NRLOTEESTQ", FieldType::String, 6, "Lote"});
  src.AddField({"QTESTOQDIA", FieldType::Float, 0, "Qt.Estoque"});
  src.FieldByName("QTESTOQDIA").SetDisplayFormat("#,##0.000");
  src.CreateDataSet();
  // The rows are posted out of group order; the expected report has them sorted by DSFILIAL and
  // then DSPRODUTO.
  const struct {
    const char *filial, *produto, *lote;
    double qt;
  } rows[] = {{"0002 Sul", "Farinha", "L3", 1234.5}, {"0001 Matriz", "Sal", "L2", 2}, {"0001 Matriz", "Açúcar", "L1", 0.25}};
  for (const auto& r : rows) {
    src.Append();
    src.FieldByName("DSFILIAL").SetAsString(r.filial);
    src.FieldByName("DSPRODUTO").SetAsString(r.produto);
    src.FieldByName("NRLOTEESTQ").SetAsString(r.lote);
    src.FieldByName("QTESTOQDIA").SetAsFloat(r.qt);
    src.Post();
  }
  auto rel = MakeForm<TfrmDadosGerRel>(host.App(), "frmRelProdRetIrr");
  rel->SetReportTitle("Relatório Produtos Estoque Irregular");
  rel->SetReportCode("ZUL4730");
  rel->CopyData(src);
  rel->SetGroupFields("DSFILIAL;DSPRODUTO");
  rel->AddReportColumn({"NRLOTEESTQ", "Lote", 6, Alignment::Left});
  // A line is 6 places, one space and 12 places. So 12 blanks stand between L1 and 0,250: 4 to
  // fill the first column, 1 between the columns and 7 before the right-aligned value.
  rel->AddReportColumn({"QTESTOQDIA", "Qt.Estoque", 12, Alignment::Right});
  // Title, heading and footer take three of the eight lines and leave five. Page one uses them
  // all: one Filial heading, two Produto headings and two rows. The Sul group therefore starts
  // page two.
  rel->SetLinesPerPage(8);
  ReportModel m = rel->BuildReport();
  EXPECT_EQ(m.detail_count, 3);
  EXPECT_EQ(m.Text(),
            "Relatório Produtos Estoque Irregular\n"
            "Lote     Qt.Estoque\n"
            "Filial: 0001 Matriz\n"
            "  Produto: Açúcar\n"
            "L1            0,250\n"
            "  Produto: Sal\n"
            "L2            2,000\n"
            "ZUL4730 - Página 1 de 2\n"
            "\f\n"
            "Relatório Produtos Estoque Irregular\n"
            "Lote     Qt.Estoque\n"
            "Filial: 0002 Sul\n"
            "  Produto: Farinha\n"
            "L3        1.234,500\n"
            "ZUL4730 - Página 2 de 2\n");
  // Runs the click through the application's Dispatch; the desktop then holds one report, recorded
  // under its title.
  host.App().Dispatch([&] { rel->sbtVisualizarClick(); });
  ASSERT_EQ(host.desktop().Reports().size(), 1u);
  EXPECT_EQ(host.desktop().Lines(), (std::vector<std::string>{"report: Relatório Produtos Estoque Irregular"}));
}

// A page never ends on a group heading, and a page that goes on inside a
// group names its groups again; the subtitle heads every page.
TEST(DadosGerRel, GroupsAreNeverCutFromTheirRows) {
  TestHost host;
  ClientDataSet src("cdsIrregEst");
  src.AddField({"DSFILIAL", FieldType::String, 20, "Filial"});
  src.AddField({"DSPRODUTO", FieldType::String, 20, "Produto"});
  src.AddField({"NRLOTEESTQ", FieldType::String, 6, "Lote"});
  src.CreateDataSet();
  for (const auto& [filial, produto, lote] : {std::tuple{"0002 Sul", "Farinha", "L5"}, {"0001 Matriz", "Sal", "L1"},
                                              {"0001 Matriz", "Sal", "L2"}, {"0001 Matriz", "Sal", "L3"},
                                              {"0001 Matriz", "Sal", "L4"}}) {
    src.Append();
    src.FieldByName("DSFILIAL").SetAsString(filial);
    src.FieldByName("DSPRODUTO").SetAsString(produto);
    src.FieldByName("NRLOTEESTQ").SetAsString(lote);
    src.Post();
  }
  auto rel = MakeForm<TfrmDadosGerRel>(host.App(), "frmRel");
  rel->SetReportTitle("Posições");
  rel->SetReportSubtitle("Ordem de Produção: 0000000300");
  rel->CopyData(src);
  rel->SetGroupFields("DSFILIAL;DSPRODUTO");
  rel->AddReportColumn({"NRLOTEESTQ", "Lote", 6, Alignment::Left});
  // Two group headings and two rows fill the four lines, so L3 moves to page two, where both
  // headings are printed again. That page is full after L4, and the Sul group opens page three.
  rel->SetLinesPerPage(8);  // title, subtitle, heading, four lines, footer
  const std::string top = "Posições\nOrdem de Produção: 0000000300\nLote\n";
  // No report code is set here, so the footer is the page count alone.
  EXPECT_EQ(rel->BuildReport().Text(), top +
                                           "Filial: 0001 Matriz\n  Produto: Sal\nL1\nL2\n"
                                           "Página 1 de 3\n\f\n" +
                                           top +
                                           "Filial: 0001 Matriz\n  Produto: Sal\nL3\nL4\n"
                                           "Página 2 de 3\n\f\n" +
                                           top +
                                           "Filial: 0002 Sul\n  Produto: Farinha\nL5\n"
                                           "Página 3 de 3\n");
}

}  // namespace
}  // namespace kit::testing
