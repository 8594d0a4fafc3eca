/*
 * Exercises the ready-made dialogs and helpers that screens call: pick lists, a find dialog, a
 * lookup button, messages, a wait animation and code normalisation. The dialogs work on the
 * caller's own dataset, so a choice comes back as the cursor's position plus a true or false
 * result. A modal call does not return until its window closes, so each test queues its answers or
 * modal handler first and checks the outcome afterwards.
 */
#include <gtest/gtest.h>

#include "harness.h"
#include "kit/data/abort.h"
#include "kit/routines/consiste_ui.h"
#include "kit/routines/pesquisa.h"
#include "kit/routines/showavi.h"
#include "kit/routines/tabvalid.h"
#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/edit.h"
#include "kit/ui/lookup_button.h"

namespace kit::testing {
namespace {

class RoutinesTest : public UiTest {
 protected:
  RoutinesTest() : form(app().CreateForm<Form>("frmTela")), cds("qryFilial") {
    cds.AddField({"CDFILIAL", FieldType::String, 4, "Código"});
    cds.AddField({"NMFILIAL", FieldType::String, 30, "Nome"});
    cds.AddField({"IDINTERNO", FieldType::String, 1, "Interno"});
    // Hidden so the pick list can be shown to leave it out.
    cds.FieldByName("IDINTERNO").SetVisible(false);
    cds.CreateDataSet();
    dts.SetDataSet(&cds);
    form.Make<TButtonFlat>("sbtAcao");
    form.Show();
    // Drops what showing the form recorded, so that transcript checks see just the test's own
    // entries.
    desk().ClearTranscript();
  }
  // Needs an open dataset and ends on the first row. IDINTERNO is left null.
  void Fill() {
    for (auto [c, n] : {std::pair{"0001", "Matriz"}, {"0002", "Filial Sul"}, {"0003", "Filial Norte"}}) {
      cds.Append();
      cds.FieldByName("CDFILIAL").SetAsString(c);
      cds.FieldByName("NMFILIAL").SetAsString(n);
      cds.Post();
    }
    cds.First();
  }
  Form& form;
  ClientDataSet cds;
  DataSource dts;
};

TEST_F(RoutinesTest, PesquisarOnAnEmptyListShowsItsTextAndAnswersFalse) {
  desk().Answer("Não há filial cadastrada.", mrOk);
  // The text before the bar is the window's caption and the text after it is the message for an
  // empty list. With no rows the message alone appears and no list opens.
  EXPECT_FALSE(Pesquisa::Pesquisar(dts, "Filial|Não há filial cadastrada.", false, true));
  EXPECT_EQ(desk().Lines(), (std::vector<std::string>{"information: Não há filial cadastrada."}));
}

TEST_F(RoutinesTest, PesquisarShowsTheVisibleFieldsAndLeavesTheChosenRowCurrent) {
  Fill();
  desk().OnModal("TfrmPesquisa", [&](Form& f) {
    auto& grid = f.Get<TNewDBGrid>("dbgPesquisa");
    EXPECT_EQ(f.Caption(), "Filial");
    EXPECT_EQ(grid.RenderText(),
              "  Código | Nome\n"
              "> 0001 | Matriz\n"
              "  0002 | Filial Sul\n"
              "  0003 | Filial Norte\n");
    // Column 1, row 3: the double click accepts the row and closes the list.
    app().GridDoubleClick(grid, 1, 3);
  });
  EXPECT_TRUE(Pesquisa::Pesquisar(dts, "Filial|Não há filial cadastrada.", false, true));
  EXPECT_EQ(cds.FieldByName("CDFILIAL").AsString(), "0003");
}

TEST_F(RoutinesTest, PickListsOpenWithTheKeyboardInTheListSoDownAndEnterChoose) {
  struct Case {
    const char* name;
    bool plus;
  };
  for (const Case& k : {Case{"Pesquisar", false}, Case{"Pesquisar_Plus", true}}) {
    SCOPED_TRACE(k.name);
    // The dataset is recreated for each pass, so that Fill does not add to the rows of the pass
    // before.
    cds.Close();
    cds.CreateDataSet();
    Fill();
    std::string focused;
    desk().OnModal("TfrmPesquisa", [&](Form& f) {
      // Noted while the window is open and checked after the call, when f may no longer be valid.
      focused = f.ActiveControl() ? f.ActiveControl()->Name() : "(none)";
      // No click: the keys go where the list put the focus.
      app().PressKey(vk::Down);
      app().PressKey(vk::Down);
      app().PressKey(vk::Return);
    });
    const bool chosen = k.plus ? Pesquisa::Pesquisar_Plus(dts, "Filial|vazio") : Pesquisa::Pesquisar(dts, "Filial|vazio");
    EXPECT_EQ(focused, "dbgPesquisa");
    EXPECT_TRUE(chosen);
    EXPECT_EQ(cds.FieldByName("CDFILIAL").AsString(), "0003");
  }
}

TEST_F(RoutinesTest, CancelledPickListPutsTheCursorBack) {
  Fill();
  cds.SetRecNo(2);
  desk().OnModal("TfrmPesquisa", [&](Form& f) {
    // The click moves the shared cursor to row 3, so returning to row 2 after Escape has to be an
    // explicit restore.
    app().GridCellClick(f.Get<TNewDBGrid>("dbgPesquisa"), 0, 3);
    app().PressKey(vk::Escape);
  });
  EXPECT_FALSE(Pesquisa::Pesquisar(dts, "Filial|vazio"));
  EXPECT_EQ(cds.RecNo(), 2);
}

TEST_F(RoutinesTest, PlusListLocatesAsTheOperatorTypes) {
  Fill();
  desk().OnModal("TfrmPesquisa", [&](Form& f) {
    auto& grid = f.Get<TNewDBGrid>("dbgPesquisa");
    // Clicking in the name column makes it the one searched. The lower-case "filial n" passes over
    // "Filial Sul" and stops on "Filial Norte", row 3.
    app().GridCellClick(grid, 1, 1);
    app().TypeText(f.Get<Edit>("edtProcura"), "filial n");
    EXPECT_EQ(cds.RecNo(), 3);
    app().Click(f.Get<Button>("btnOk"));
  });
  EXPECT_TRUE(Pesquisa::Pesquisar_Plus(dts, "Filial|vazio"));
  EXPECT_EQ(cds.FieldByName("NMFILIAL").AsString(), "Filial Norte");
}

TEST_F(RoutinesTest, LookupButtonRunsBeforeAndAfterAroundThePickList) {
  auto& btp = form.Make<TBtnPesquisa>("btpFilial");
  btp.SetDataSource(&dts);
  btp.SetPesqCaption("Filial|Não há filial cadastrada.");
  std::vector<std::string> log;
  bool cancel = true;
  // The first click cancels, so neither the list nor the after handler runs. On the second the
  // handler fills the empty dataset, which works because the check for an empty list comes after
  // it; choosing row 2 then logs "after:0002".
  btp.OnBeforePesq = [&](bool& c) {
    log.push_back("before");
    if (!cds.IsEmpty() || cancel) {
      c = cancel;
      return;
    }
    Fill();
  };
  btp.OnAfterPesq = [&] { log.push_back("after:" + cds.FieldByName("CDFILIAL").AsString()); };
  app().Click(btp);
  cancel = false;
  Pesquisa::ScriptChoose(desk(), app(), 2);
  app().Click(btp);
  EXPECT_EQ(log, (std::vector<std::string>{"before", "before", "after:0002"}));
}

TEST_F(RoutinesTest, ProcuraLocatesByFieldOrAnywhereAndSaysWhenItFindsNothing) {
  Fill();
  Procurar::ScriptFind(desk(), app(), "Nome", "filial s");
  EXPECT_TRUE(Procurar::Procura(cds));
  EXPECT_EQ(cds.RecNo(), 2);
  // Searching all fields also matches inside a text: "norte" is found in the middle of "Filial
  // Norte", ignoring case.
  Procurar::ScriptFind(desk(), app(), "(Todos os campos)", "norte");
  EXPECT_TRUE(Procurar::Procura(cds));
  EXPECT_EQ(cds.RecNo(), 3);
  Procurar::ScriptFind(desk(), app(), "Código", "9");
  desk().Answer("Registro não encontrado.", mrOk);
  EXPECT_FALSE(Procurar::Procura(cds));
  // A failed search leaves the cursor where it was.
  EXPECT_EQ(cds.RecNo(), 3);
}

TEST_F(RoutinesTest, CheckResultServReturnsTheValueOrShowsTheServerTextAndStops) {
  EXPECT_EQ(Consiste::CheckResultServ(ServerResult::Ok(Variant("S")), true, 0).AsString(), "S");
  desk().Answer("Operação não permitida: lote", mrOk);
  EXPECT_THROW(Consiste::CheckResultServ(ServerResult::Fail(rpc::ErrorCode::Forbidden, "Operação não permitida: lote"),
                                         true, 0),
               Abort);
  // With false no box opens, yet the failure still aborts. The single box counted below is the one
  // from the call before.
  EXPECT_THROW(Consiste::CheckResultServ(ServerResult::Fail(rpc::ErrorCode::Internal, "x"), false, 0), Abort);
  EXPECT_EQ(desk().BoxTexts().size(), 1u);
}

TEST_F(RoutinesTest, MensErroWithoutStopOnlyInforms) {
  desk().Answer("Atenção", mrOk);
  EXPECT_NO_THROW(Consiste::MensErro("Atenção", false));
  EXPECT_EQ(desk().Transcript()[0].what, "information");
}

TEST_F(RoutinesTest, ShowAviGuardHidesTheAnimationOnFailure) {
  auto& btn = form.Get<TButtonFlat>("sbtAcao");
  btn.OnClick = [&] {
    // The guard's destructor hides the animation while the exception unwinds the handler. The
    // Abort does not come out of Click, so the checks after it still run.
    ShowAviGuard wait(form, 6);
    EXPECT_TRUE(desk().WaitAnimationVisible());
    EXPECT_EQ(desk().WaitAnimationKind(), 6);
    throw Abort();
  };
  app().Click(btn);
  EXPECT_FALSE(desk().WaitAnimationVisible());
  EXPECT_EQ(desk().WaitAnimationShows(), 1);
}

TEST(Tabvalid, NormalisesTypedCodesByThePicture) {
  // Three levels of 2, 2 and 3 digits, separated by dots.
  TPictObj pict("99.99.999");
  EXPECT_EQ(pict.GetTtNiveis(), 3);
  EXPECT_EQ(pict.EditMask(), "!99.99.999;1;_");
  struct Case {
    const char* typed;
    bool ok;
    const char* result;
  };
  // Each level is padded with zeros to its width, so "1.2.3" gives "01.02.003", and digits without
  // separators are cut by those widths. Stopping after a whole level is allowed: "0102" gives
  // "01.02". "01020" is refused because it leaves one digit of a three-digit level, "123.1.1"
  // because its first level is too long, and "1..3" because a level is empty.
  const Case cases[] = {
      {"1.2.3", true, "01.02.003"},   {" 01.02.003 ", true, "01.02.003"}, {"0102003", true, "01.02.003"},
      {"1.2", true, "01.02"},         {"0102", true, "01.02"},            {"1-2-3", true, "01.02.003"},
      {"1.2.3.4", false, ""},         {"123.1.1", false, ""},             {"1..3", false, ""},
      {"01020", false, ""},           {"", false, ""},                    {"0102003999", false, ""},
  };
  for (const Case& c : cases) {
    std::string code = c.typed;
    // ValidEx rewrites the code in place on success and leaves it exactly as typed on failure, so
    // callers can show the rejected text again.
    EXPECT_EQ(Tabvalid::ValidEx(code, pict), c.ok) << c.typed;
    if (c.ok) EXPECT_EQ(code, c.result) << c.typed;
    else EXPECT_EQ(code, c.typed);
  }
}

}  // namespace
}  // namespace kit::testing
