// The operator release window and the lot information window, opened from a
// real withdrawal screen against the real server: the scripted desktop types
// into the window while it is modal, and the test reads what the operator saw
// and what the module variable says afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "kit/data/dataset.h"
#include "kit/data/format.h"
#include "kit/routines/showavi.h"
#include "kit/ui/decl/layout_dump.h"
#include "retman/tools/lot_info.h"
#include "retman/tools/operator_release.h"
#include "retman/tools/release_forms.h"
#include "kit/ui/keys.h"
#include "screen_fixture.h"
#include "server/auth/password.h"

namespace retman {
namespace {

using kit::Variant;
using tools::TfrmInfoLote;
using tools::TfrmLiberaProc;

// The message texts are spelled out here instead of being read from the window's catalogue, so a
// changed word in the catalogue makes these tests fail. The same strings serve to queue an answer
// for a box and to compare the boxes that appeared.
constexpr const char* kOperInf = "Operador deve ser informado.";
// One text covers several refusals: the cases below expect it for an operator with no permission,
// for one lacking IINP and for a code that does not exist, so the operator cannot tell from the
// box which of them applied.
constexpr const char* kOperInv =
    "Operador não possui permissão para incluir insumos não previstos na OP ou se encontra inativo.";
constexpr const char* kInfSen = "Senha deve ser informada.";
constexpr const char* kSenInv = "Senha inválida.";

// Any permitted operator (no code given): the lookup shows, the window is wide.
constexpr const char* kLayoutWithoutCode = R"layout(TfrmLiberaProc frmLiberaProc bounds=402,305,475,190 caption="Retirada da Produção" screencenter
TPanel panBotoes parent=frmLiberaProc align=Bottom bounds=0,152,475,38
TButtonFlat sbtConfirm parent=panBotoes bounds=268,5,84,28 caption="&Confirmar"
TButtonFlat sbtCancel parent=panBotoes bounds=356,5,84,28 caption="&Cancelar"
TLabel lblOperador parent=frmLiberaProc bounds=8,10,60,15 caption="Operador"
TMaskEdit medOperador parent=frmLiberaProc bounds=8,26,150,21 color=clWindow maxlength=12 case=upper
TBtnPesquisa btpOperador parent=frmLiberaProc bounds=163,26,21,21 pesq="Operador|Não existem operadores com permissão para incluir insumos não previstos na OP."
TEdit edtNmOperador parent=frmLiberaProc bounds=191,26,276,21 notabstop color=clBtnFace readonly
TLabel lblSenha parent=frmLiberaProc bounds=8,54,60,15 caption="Senha"
TEdit edtSenha parent=frmLiberaProc bounds=8,70,150,21 maxlength=20 password
TLabel lblData parent=frmLiberaProc bounds=8,98,60,15 caption="Data"
TMaskEdit medData parent=frmLiberaProc bounds=8,114,150,21 notabstop color=clBtnFace readonly
)layout";

// The logged operator confirms himself: code fixed and grey, no lookup, narrower.
constexpr const char* kLayoutWithCode = R"layout(TfrmLiberaProc frmLiberaProc bounds=402,305,451,190 caption="Retirada da Produção" screencenter
TPanel panBotoes parent=frmLiberaProc align=Bottom bounds=0,152,451,38
TButtonFlat sbtConfirm parent=panBotoes bounds=268,5,84,28 caption="&Confirmar"
TButtonFlat sbtCancel parent=panBotoes bounds=356,5,84,28 caption="&Cancelar"
TLabel lblOperador parent=frmLiberaProc bounds=8,10,60,15 caption="Operador"
TMaskEdit medOperador parent=frmLiberaProc bounds=8,26,150,21 disabled color=clBtnFace maxlength=12 case=upper
TBtnPesquisa btpOperador parent=frmLiberaProc bounds=163,26,21,21 hidden pesq="Operador|Não existem operadores com permissão para incluir insumos não previstos na OP."
TEdit edtNmOperador parent=frmLiberaProc bounds=167,26,276,21 notabstop color=clBtnFace readonly
TLabel lblSenha parent=frmLiberaProc bounds=8,54,60,15 caption="Senha"
TEdit edtSenha parent=frmLiberaProc bounds=8,70,150,21 maxlength=20 password
TLabel lblData parent=frmLiberaProc bounds=8,98,60,15 caption="Data"
TMaskEdit medData parent=frmLiberaProc bounds=8,114,150,21 notabstop color=clBtnFace readonly
)layout";

// Compared as a whole with the dump taken before any click in the grid. The caption of lblNrLote
// is therefore the lot of the first row built by TwoOrders; changing that row's lot means changing
// it here too.
constexpr const char* kLotLayout = R"layout(TfrmInfoLote frmInfoLote bounds=430,255,420,290 caption="Informações do Lote" screencenter
TPanel panBotoes parent=frmInfoLote align=Bottom bounds=0,252,420,38
TButtonFlat sbtConfirm parent=panBotoes bounds=236,5,84,28 caption="&Confirmar"
TButtonFlat sbtCancel parent=panBotoes bounds=326,5,84,28 caption="&Cancelar"
TLabel lblTitulo parent=frmInfoLote bounds=8,10,396,15 caption="O lote está sendo utilizado nas seguintes OPs"
TNewDBGrid dbgInfoLote parent=frmInfoLote bounds=8,30,396,180 color=clWindow options=dgEditing|dgTitles|dgIndicator|dgColumnResize|dgColLines|dgRowLines|dgTabs|dgConfirmDelete|dgCancelOnExit readonly
TColumn NROP parent=dbgInfoLote width=100 title="OP"
TColumn QTPRERETPROD parent=dbgInfoLote width=130 title="Qtde. Utilizada" align=Right
TColumn QTESTDISP parent=dbgInfoLote width=130 title="Qtde. Disponivel" align=Right
TLabel lblLote parent=frmInfoLote bounds=8,220,30,15 caption="Lote"
TLabel lblNrLote parent=frmInfoLote bounds=42,220,200,15 caption="BB2406-051" fontcolor=clRed
)layout";

// What the window showed at the end of the operator's gestures.
struct Seen {
  // Plain copies, taken while the window is still modal. The test reads them after the call has
  // returned, when the unit no longer holds a form to ask.
  std::string operador, nome, focus, layout, data;
  // Stays 0 when the gestures left the window open; Release reads it before it cancels the window
  // itself.
  int modal_result = 0;
  // Starts as the hourglass, so a window that never ran its handler cannot pass the check for the
  // default cursor.
  kit::Cursor cursor = kit::Cursor::HourGlass;
};

// Common ground for the window tests: SetUp starts a real withdrawal screen, and Release runs one
// complete use of the release window inside it. The lot tests share the screen but register their
// own modal handlers.
class ReleaseWindowTest : public ScreenTest {
 protected:
  void SetUp() override {
    // The base fixture is prepared first, then the operator's name is set, and only then does the
    // screen start. The name is the one the tests expect beside the code DEMO. If Start fails, the
    // fatal assertion keeps the test body from running.
    ScreenTest::SetUp();
    host_.nome_operador = "OPERADOR DEMONSTRACAO";
    ASSERT_TRUE(Start(Variant()));
  }

  // An active operator of the supervision group (it holds "IINP") whose code is numeric.
  void AddNumericOperator() {
    // The code is stored at its full twelve characters, so typing 42 can only find this row after
    // being padded with ten zeros. The password goes in as a hash, which is why the tests have to
    // type the clear text "ana123".
    server_.Exec(
        "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, CDGRUPOPER, DSHASHSENHA, IDLIDER, IDATIVO, IDNMPRODCOD) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {Variant("000000000042"), Variant("ANA LIMA"), Variant("01"),
         Variant(server::auth::HashPassword("ana123", server::auth::HashCost::Minimum)), Variant("N"), Variant("S"),
         Variant("N")});
  }

  // Opens the release window for `code`, runs `gestures` in it, records what
  // it shows, and cancels it when the gestures left it open.
  Seen Release(const std::string& code, const std::function<void(TfrmLiberaProc&)>& gestures) {
    Seen seen;
    // The handler is registered before the dispatch because the call that opens the window does
    // not return until the window closes; everything the operator does must already be scripted.
    // Capturing the locals by reference is sound because the dispatch ends before this function
    // does.
    desk().OnModal("frmLiberaProc", [&](kit::Form& f) {
      // A cast to a reference throws if the form under this name is of another type, so the
      // gestures never run on the wrong window.
      auto& w = dynamic_cast<TfrmLiberaProc&>(f);
      gestures(w);
      seen.operador = w.medOperador->Text();
      seen.nome = w.edtNmOperador->Text();
      // No control may have the focus, in which case the name is recorded as empty instead of
      // following a null pointer.
      seen.focus = w.ActiveControl() ? w.ActiveControl()->Name() : "";
      seen.layout = kit::LayoutDump(w);
      seen.data = w.medData->Text();
      // Must be read before the fallback cancel below. That way 0 means the gestures left the
      // window open, while mrCancel means the gestures closed it themselves.
      seen.modal_result = w.ModalResult();
      seen.cursor = desk().CurrentCursor();
      if (w.ModalResult() == 0) app().Click(w.Get<kit::TButtonFlat>("sbtCancel"));
    });
    // A non-fatal check, since the fatal form cannot be used in a function that returns a value.
    // After a failed dispatch the caller still receives whatever was recorded.
    EXPECT_TRUE(app().Dispatch([&] { tools::CriaContQuali(screen().Context(), code); }));
    return seen;
  }
};

TEST_F(ReleaseWindowTest, EachModeLaysOutTheWindowAsDeclared) {
  Seen without = Release("", [](TfrmLiberaProc&) {});
  EXPECT_EQ(without.layout, kLayoutWithoutCode);
  EXPECT_EQ(without.cursor, kit::Cursor::Default);  // the hourglass only while the window is made
  EXPECT_EQ(without.focus, "medOperador");
  EXPECT_EQ(without.operador, "");
  EXPECT_EQ(without.nome, "");
  // With a given code the operator edit is disabled, so the caret starts in the password and the
  // name is already filled in without any lookup or typing.
  Seen with = Release("DEMO", [](TfrmLiberaProc&) {});
  EXPECT_EQ(with.layout, kLayoutWithCode);
  EXPECT_EQ(with.focus, "edtSenha");
  EXPECT_EQ(with.operador, "DEMO");
  EXPECT_EQ(with.nome, "OPERADOR DEMONSTRACAO");
  EXPECT_TRUE(std::regex_match(with.data, std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)"))) << with.data;
  EXPECT_EQ(desk().Failures(), std::vector<std::string>{});
}

// The screen was opened hours ago: the window shows the server's time when
// it opens, not the one the screen read at its start.
TEST_F(ReleaseWindowTest, TheDateIsTheServersTimeWhenTheWindowOpens) {
  // A quarter of a day is six hours: with the clock at 14:00 the screen's variable says 08:00, so
  // a window that reused the variable would show a visibly old time.
  vars().dtServidor = kit::DateTime{kit::Now().days - 0.25};
  // The clock is read on both sides of the opening, and the time shown has to fall between the two
  // readings.
  const double before = kit::Now().days;
  Seen seen = Release("DEMO", [](TfrmLiberaProc&) {});
  const double after = kit::Now().days;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(seen.data, m, std::regex(R"((\d\d)/(\d\d)/(\d{4}) (\d\d):(\d\d):(\d\d))")))
      << seen.data;
  // Rules out the screen's old time directly, before the narrower range check below.
  EXPECT_NE(seen.data, kit::FormatDateTime("dd/mm/yyyy hh:nn:ss", vars().dtServidor));
  // Shown to the second: within the seconds the window took to open.
  const std::string low = kit::FormatDateTime("dd/mm/yyyy hh:nn:ss", kit::DateTime{before - 1.0 / 86400});
  // 1/86400 of a day is one second. The range is widened by that much at each end because the
  // window shows whole seconds and the fraction is lost in formatting.
  const std::string high = kit::FormatDateTime("dd/mm/yyyy hh:nn:ss", kit::DateTime{after + 1.0 / 86400});
  // Day-first dates do not sort as text, so year, month and day are reordered: "05/03/2024
  // 14:07:09" becomes "20240305 14:07:09", where the last part keeps its leading space. The fixed
  // positions rely on the pattern asserted above.
  auto sortable = [](const std::string& t) {  // yyyymmdd hh:nn:ss
    return t.substr(6, 4) + t.substr(3, 2) + t.substr(0, 2) + t.substr(10);
  };
  EXPECT_LE(sortable(low), sortable(seen.data)) << seen.data;
  EXPECT_GE(sortable(high), sortable(seen.data)) << seen.data;
}

// The operator types a code (no code given) or nothing (code given), then a
// password, and confirms.
struct ReleaseCase {
  // Becomes the last part of the generated test's name, so it must be unique in the table and made
  // only of characters googletest accepts there, without spaces.
  const char* name;
  const char* given;     // the caller's code
  const char* operador;  // typed into the operator edit ("" types nothing)
  const char* senha;     // typed into the password ("" types nothing)
  // The message boxes expected, in order of appearance; a text that shows twice is listed twice,
  // because one answer is queued for each entry.
  std::vector<std::string> boxes;
  // Drives three expectations at once: the value of boSenhaOk, the modal result, and whether the
  // focus is compared at all.
  bool granted;
  const char* focus;  // where the caret is after the confirm
  const char* operador_after;
  const char* nome_after;
};

// The rows pair each refusal with its neighbour. The operator code is folded to upper case, so
// "demo" is accepted as DEMO, but the password is not: "Demo123" is refused where "demo123"
// grants. The focus given in the granting rows is not compared.
const ReleaseCase kCases[] = {
    {"NoOperatorTyped", "", "", "", {kOperInf}, false, "medOperador", "", ""},
    // Leaving the code already refuses it, so the password is never typed; the confirm refuses again.
    {"OperatorWithoutAnyPermission", "", "MARIA", "maria123", {kOperInv, kOperInv}, false, "medOperador", "MARIA", ""},
    {"OperatorWithoutIINP", "", "JOAO", "joao123", {kOperInv, kOperInv}, false, "medOperador", "JOAO", ""},
    {"UnknownOperator", "", "NINGUEM", "x", {kOperInv, kOperInv}, false, "medOperador", "NINGUEM", ""},
    {"PermittedOperatorWithoutPassword", "", "demo", "", {kInfSen}, false, "edtSenha", "DEMO",
     "OPERADOR DEMONSTRACAO"},
    {"PermittedOperatorWrongPassword", "", "DEMO", "demo12", {kSenInv}, false, "edtSenha", "DEMO",
     "OPERADOR DEMONSTRACAO"},
    {"PermittedOperatorRightPassword", "", "DEMO", "demo123", {}, true, "edtSenha", "DEMO", "OPERADOR DEMONSTRACAO"},
    {"GivenOperatorWithoutPassword", "DEMO", "", "", {kInfSen}, false, "edtSenha", "DEMO", "OPERADOR DEMONSTRACAO"},
    {"GivenOperatorWrongPassword", "DEMO", "", "Demo123", {kSenInv}, false, "edtSenha", "DEMO",
     "OPERADOR DEMONSTRACAO"},
    {"GivenOperatorRightPassword", "DEMO", "", "demo123", {}, true, "edtSenha", "DEMO", "OPERADOR DEMONSTRACAO"},
};

// Found by googletest through the type's namespace; without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

// Joins the window fixture to the parameter interface, so each case gets its own freshly started
// screen.
class ReleaseCases : public ReleaseWindowTest, public ::testing::WithParamInterface<ReleaseCase> {};

// Confirmed by the button, then by Enter in the last field typed, as in a
// desktop dialog.
TEST_P(ReleaseCases, ConfirmGrantsOnlyTheRightPasswordOfAPermittedOperator) {
  const ReleaseCase& c = GetParam();
  // Both ways run on the same screen within one test, so the answers, the transcript and the
  // variable are set up again on every pass.
  for (const bool by_enter : {false, true}) {
    SCOPED_TRACE(by_enter ? "Enter" : "click");
    // Queued before the window opens. A box that fails to appear leaves its answer pending, and
    // the count below reports it.
    for (const std::string& box : c.boxes) desk().Answer(box, kit::mrOk);
    desk().ClearTranscript();
    // Seeded with the opposite of the expected value: a refusal starts from true and a grant from
    // false, so an untouched variable fails either way.
    vars().boSenhaOk = !c.granted;  // the window must set it either way
    Seen seen = Release(c.given, [&](TfrmLiberaProc& w) {
      // Tests the first character, so an empty string skips the typing altogether. In the rows
      // with a given code this also leaves the disabled operator edit alone.
      if (*c.operador) app().TypeText(*w.medOperador, c.operador);
      if (*c.senha) app().TypeText(*w.edtSenha, c.senha);
      if (by_enter) app().PressKey(kit::vk::Return);
      else app().Click(w.Get<kit::TButtonFlat>("sbtConfirm"));
    });
    EXPECT_EQ(desk().BoxTexts(), c.boxes);
    EXPECT_EQ(desk().PendingAnswers(), 0u);
    EXPECT_EQ(vars().boSenhaOk, c.granted);
    EXPECT_EQ(seen.modal_result, c.granted ? kit::mrOk : 0);
    // Only a refusal leaves the window open with the caret placed for correction; after a grant it
    // is already closing.
    if (!c.granted) {
      EXPECT_EQ(seen.focus, c.focus);
    }
    EXPECT_EQ(seen.operador, c.operador_after);
    EXPECT_EQ(seen.nome, c.nome_after);
    EXPECT_FALSE(desk().WaitAnimationVisible());
    EXPECT_EQ(desk().Failures(), std::vector<std::string>{});
  }
}

// The generator replaces the numeric suffix with the row's name, so a failure reads
// Release/ReleaseCases, the test's name and then, for example, NoOperatorTyped.
INSTANTIATE_TEST_SUITE_P(Release, ReleaseCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReleaseCase>& i) { return std::string(i.param.name); });

TEST_F(ReleaseWindowTest, AWrongPasswordSelectedForRetypingThenTheRightOneGrants) {
  // A single answer is enough: the first confirm refuses "errada", and the second must pass
  // without any box.
  desk().Answer(kSenInv, kit::mrOk);
  Seen seen = Release("DEMO", [&](TfrmLiberaProc& w) {
    app().TypeText(*w.edtSenha, "errada");
    app().Click(w.Get<kit::TButtonFlat>("sbtConfirm"));
    EXPECT_EQ(w.ModalResult(), 0);  // the window stays
    EXPECT_TRUE(w.edtSenha->SelectedAll());
    // Typed into whatever has the focus, with no control named, so it depends on the refusal
    // having put the caret back in the password. If the old text were not selected, the edit would
    // hold "erradademo123" instead.
    app().TypeText("demo123");  // replaces the selected text
    EXPECT_EQ(w.edtSenha->Text(), "demo123");
    app().Click(w.Get<kit::TButtonFlat>("sbtConfirm"));
  });
  EXPECT_EQ(seen.modal_result, kit::mrOk);
  EXPECT_TRUE(vars().boSenhaOk);
}

TEST_F(ReleaseWindowTest, AShortNumericCodeIsWrittenBackWidenedAndItsOperatorAuthorises) {
  AddNumericOperator();
  Seen seen = Release("", [&](TfrmLiberaProc& w) {
    // Two digits must come back as twelve, the edit's maximum length: "42" becomes "000000000042".
    app().TypeText(*w.medOperador, "42");
    // Typing here moves the focus out of the code first, and that exit runs the check. The two
    // expectations that follow hold before anything is confirmed.
    app().TypeText(*w.edtSenha, "ana123");  // leaving the code widens it and shows the name
    EXPECT_EQ(w.medOperador->Text(), "000000000042");
    EXPECT_EQ(w.edtNmOperador->Text(), "ANA LIMA");
    app().Click(w.Get<kit::TButtonFlat>("sbtConfirm"));
  });
  EXPECT_EQ(seen.operador, "000000000042");
  EXPECT_TRUE(vars().boSenhaOk);
}

TEST_F(ReleaseWindowTest, LeavingTheCodeWithAWrongPasswordTypedRefusesThePassword) {
  // One answer for three passages through the code field. The first exit happens with the password
  // still empty and shows no box, and going back to the code shows none either; only the last
  // exit, with "errada" already typed, does.
  desk().Answer(kSenInv, kit::mrOk);
  desk().ClearTranscript();
  Seen seen = Release("", [&](TfrmLiberaProc& w) {
    app().TypeText(*w.medOperador, "DEMO");
    app().TypeText(*w.edtSenha, "errada");
    app().FocusControl(*w.medOperador);
    // Typing a code that was already accepted still clears the name, so a name on display belongs
    // to a code that has been checked.
    app().TypeText(*w.medOperador, "DEMO");  // retyped: the name goes until the code is checked
    EXPECT_EQ(w.edtNmOperador->Text(), "");
    app().FocusControl(*w.edtSenha);  // leaving checks the typed password too
    EXPECT_TRUE(w.edtSenha->SelectedAll());
  });
  EXPECT_EQ(seen.focus, "edtSenha");
  EXPECT_EQ(seen.nome, "OPERADOR DEMONSTRACAO");
  // The exact list matters: it shows that the earlier exit with an empty password did not ask for
  // one, and that the permitted operator was not refused.
  EXPECT_EQ(desk().BoxTexts(), std::vector<std::string>{kSenInv});
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_FALSE(vars().boSenhaOk);
}

// Leaving the code with a permitted operator and the right password only checks.
TEST_F(ReleaseWindowTest, ClosingWithoutConfirmingNeverGrants) {
  for (const char* way : {"cancel", "close box", "Escape"}) {
    // Starts as true on every pass, so the window has to clear a grant left over from an earlier
    // use, not merely avoid setting one.
    vars().boSenhaOk = true;
    Seen seen = Release("", [&](TfrmLiberaProc& w) {
      app().TypeText(*w.medOperador, "DEMO");
      app().TypeText(*w.edtSenha, "demo123");
      // Going back and leaving again makes the exit check run with the right password already in
      // place. It must neither close the window nor count as a confirmation.
      app().FocusControl(*w.medOperador);
      app().FocusControl(*w.edtSenha);
      EXPECT_EQ(w.edtNmOperador->Text(), "OPERADOR DEMONSTRACAO");
      if (std::string(way) == "close box") app().CloseForm(w);
      else if (std::string(way) == "Escape") app().PressKey(kit::vk::Escape);
      else app().Click(w.Get<kit::TButtonFlat>("sbtCancel"));
    });
    // The gestures close the window themselves here, so this is the result of the close box,
    // Escape or the button, not of the fallback cancel in Release.
    EXPECT_EQ(seen.modal_result, kit::mrCancel) << way;
    EXPECT_FALSE(vars().boSenhaOk) << way;
  }
  // Each use builds a new window.
  EXPECT_EQ(app().PackageState<tools::LiberaProcUnit>().frm, nullptr);
  EXPECT_FALSE(app().PackageState<tools::LiberaProcUnit>().boCriado);
  EXPECT_EQ(desk().Failures(), std::vector<std::string>{});
}

TEST_F(ReleaseWindowTest, TheLookupListsEveryOperatorHoldingIINPAndFillsTheChoice) {
  AddNumericOperator();
  std::string list;
  // The lookup opens on top of the release window, while the gestures are still running, so its
  // handler has to be registered before Release is called.
  desk().OnModal("frmPesquisa", [&](kit::Form& f) {
    auto& grid = f.Get<kit::TNewDBGrid>("dbgPesquisa");
    list = f.Caption() + "\n" + grid.RenderText();
    // Rows count from 1: row 2 is DEMO, whereas the cursor starts on the first row. Choosing it
    // shows that the selection is followed, not just the initial position.
    app().GridCellClick(grid, 0, 2);
    app().Click(f.Get<kit::Button>("btnOk"));
  });
  Seen seen = Release("", [&](TfrmLiberaProc& w) {
    // A code that matches nobody is left in the edit first, so the test also shows that the choice
    // replaces what was typed.
    app().TypeText(*w.medOperador, "X");
    app().Click(*w.btpOperador);
  });
  EXPECT_EQ(list,
            "Operador\n"
            "  Código | Nome\n"
            "> 000000000042 | ANA LIMA\n"
            "  DEMO | OPERADOR DEMONSTRACAO\n");
  EXPECT_EQ(seen.operador, "DEMO");
  EXPECT_EQ(seen.nome, "OPERADOR DEMONSTRACAO");
  EXPECT_EQ(desk().Failures(), std::vector<std::string>{});
}

TEST_F(ReleaseWindowTest, AnEmptyLookupListSaysSoAndOpensNothing) {
  // Takes the permission away from every group, so not even DEMO qualifies and the list has no
  // rows.
  server_.Exec("DELETE FROM AUTGRUPOPER WHERE IDAUTGRUPOP = ?", {Variant("IINP")});
  // This text is the second half of the lookup button's pesq property, as seen in the layouts
  // above. With no handler registered for the lookup form, the box is all that the click should
  // bring up.
  desk().Answer("Não existem operadores com permissão para incluir insumos não previstos na OP.", kit::mrOk);
  Seen seen = Release("", [&](TfrmLiberaProc& w) { app().Click(*w.btpOperador); });
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(seen.operador, "");
  EXPECT_EQ(desk().Failures(), std::vector<std::string>{});
}

// Each entry is expected as its key, a bar and the text, in catalogue order, so a reordered or
// added message fails as well.
TEST_F(ReleaseWindowTest, TheCatalogueHoldsTheWindowsTexts) {
  std::string lines;
  Release("", [&](TfrmLiberaProc& w) {
    for (const std::string& l : w.msgLiberaProc().Messages()) lines += l + "\n";
  });
  EXPECT_EQ(lines,
            "Inf_Sen|Senha deve ser informada.\n"
            "Sen_Inv|Senha inválida.\n"
            "Oper_Inf|Operador deve ser informado.\n"
            "Oper_Inv|Operador não possui permissão para incluir insumos não previstos na OP ou se encontra "
            "inativo.\n");
}

// ---- lot information

Variant TwoOrders() {
  // Builds the packet the lot window receives. Three fields feed the grid columns of the same
  // names; NRLOTEESTQ has no column and supplies the label under the grid. Each row has its own
  // lot, so a label that does not follow the cursor is noticed.
  kit::ClientDataSet ds("rows");
  ds.AddField({"NROP", kit::FieldType::String, 12, "NROP"});
  ds.AddField({"QTPRERETPROD", kit::FieldType::Float, 0, "QTPRERETPROD"});
  ds.AddField({"QTESTDISP", kit::FieldType::Float, 0, "QTESTDISP"});
  ds.AddField({"NRLOTEESTQ", kit::FieldType::String, 20, "NRLOTEESTQ"});
  ds.CreateDataSet();
  const struct {
    const char* op;
    double used, available;
    const char* lot;
  } rows[] = {{"0000001002/A", 1234.5, 87.123456, "BB2406-051"}, {"0000001003/A", 0.25, 0, "BB2406-052"}};
  for (const auto& r : rows) {
    ds.Append();
    ds.FieldByName("NROP").SetAsString(r.op);
    ds.FieldByName("QTPRERETPROD").SetAsFloat(r.used);
    ds.FieldByName("QTESTDISP").SetAsFloat(r.available);
    ds.FieldByName("NRLOTEESTQ").SetAsString(r.lot);
    ds.Post();
  }
  return ds.Data();
}

TEST_F(ReleaseWindowTest, LotInformationListsTheOrdersAndNamesTheLotUnderTheCursor) {
  std::string layout, grid, footers;
  kit::Color colour = 0;
  desk().OnModal("frmInfoLote", [&](kit::Form& f) {
    auto& w = dynamic_cast<TfrmInfoLote&>(f);
    // Dumped before the click below, because the lot's number is part of the dump and changes when
    // the cursor moves.
    layout = kit::LayoutDump(w);
    grid = w.dbgInfoLote->RenderText();
    footers = w.lblLote->Caption() + " " + w.lblNrLote->Caption();
    colour = w.lblNrLote->FontColor();
    // Moves the cursor to the second order. The captions are then read again, so the expected text
    // holds both lots, one per line.
    app().GridCellClick(*w.dbgInfoLote, 0, 2);
    footers += "\n" + w.lblLote->Caption() + " " + w.lblNrLote->Caption();
    app().Click(w.Get<kit::TButtonFlat>("sbtCancel"));
  });
  // The caller's wait animation goes away before the window shows.
  kit::Showavi::ActiveShowAvi(screen(), 6);
  ASSERT_TRUE(app().Dispatch([&] { tools::CriaInfoLote(screen().Context(), TwoOrders()); }));
  EXPECT_EQ(layout, kLotLayout);
  EXPECT_EQ(grid,
            "  OP | Qtde. Utilizada | Qtde. Disponivel\n"
            "> 0000001002/A | 1.234,50000 | 87,12346\n"
            "  0000001003/A | 0,25000 | 0,00000\n");
  EXPECT_EQ(footers, "Lote BB2406-051\nLote BB2406-052");
  EXPECT_EQ(colour, kit::clRed);
  EXPECT_FALSE(desk().WaitAnimationVisible());
  EXPECT_EQ(app().PackageState<tools::InfoLoteUnit>().frm, nullptr);
  EXPECT_EQ(desk().Failures(), std::vector<std::string>{});
}

// Enter is the confirm button and Escape the cancel button, from the grid
// the window opens on.
TEST_F(ReleaseWindowTest, LotInformationClosesOnEnterAndOnEscape) {
  for (auto [key, result] : {std::pair{kit::vk::Return, kit::mrOk}, {kit::vk::Escape, kit::mrCancel}}) {
    // Starts at a value no window returns here, so a handler that never ran cannot match either
    // expected result.
    int seen = -1;
    desk().OnModal("frmInfoLote", [&](kit::Form& f) {
      auto& w = dynamic_cast<TfrmInfoLote&>(f);
      ASSERT_TRUE(app().FocusControl(*w.dbgInfoLote));
      app().PressKey(key);
      seen = w.ModalResult();
      // A key that closed nothing is recorded as 0 and fails the comparison below; the cancel only
      // lets the modal call return.
      if (seen == 0) app().Click(w.Get<kit::TButtonFlat>("sbtCancel"));
    });
    ASSERT_TRUE(app().Dispatch([&] { tools::CriaInfoLote(screen().Context(), TwoOrders()); }));
    EXPECT_EQ(seen, result) << key;
  }
  EXPECT_EQ(app().PackageState<tools::InfoLoteUnit>().frm, nullptr);
  EXPECT_EQ(desk().Failures(), std::vector<std::string>{});
}

TEST_F(ReleaseWindowTest, LotInformationRefusesSomethingThatIsNotAPacket) {
  // Any box is acknowledged without a queued answer, so the test can inspect the error text
  // afterwards as ordinary data.
  desk().SetAutoAcknowledge(true);
  // A string in place of the packet makes the dispatch report failure, and the message names both
  // the routine and the type it received. No handler is registered for the lot window, which must
  // not open.
  EXPECT_FALSE(app().Dispatch([&] { tools::CriaInfoLote(screen().Context(), Variant("0000001002")); }));
  // Fatal, because the next check indexes the first box and there would be nothing to read if none
  // had appeared.
  ASSERT_EQ(desk().BoxTexts().size(), 1u);
  EXPECT_EQ(desk().BoxTexts()[0],
            "Resposta inesperada do servidor em CriaInfoLote: esperado um pacote de dados, recebido string.");
  EXPECT_EQ(app().PackageState<tools::InfoLoteUnit>().frm, nullptr);
}

}  // namespace
}  // namespace retman
