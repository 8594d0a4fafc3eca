/*
 * Drives a small form through simulated focus moves, keystrokes and clock advances and checks how
 * the kit's controls react. Input enters through app(); results are read back from the controls,
 * from the text the event handlers append to a string, or from the message boxes that desk()
 * records. The fixture shows its form and clears both records before a test body runs, so the
 * first edit already has the focus. A box that a test expects needs its answer queued with
 * desk().Answer before the input that raises it.
 */
#include <gtest/gtest.h>

#include "harness.h"
#include "kit/data/abort.h"
#include "kit/data/format.h"
#include "kit/routines/consiste_ui.h"
#include "kit/ui/controls.h"
#include "kit/ui/edit.h"
#include "kit/ui/timer.h"

namespace kit::testing {
namespace {

// A filter panel with three edits and an edit outside it, logging every
// enter and exit.
class FocusTest : public UiTest {
 protected:
  FocusTest() : form(app().CreateForm<Form>("frmTeste")) {
    auto& pan = form.Make<Panel>("panFiltro");
    a = &pan.Make<Edit>("medCdFilial");
    b = &pan.Make<Edit>("medOrdProd");
    c = &pan.Make<Edit>("medSubOP");
    outside = &form.Make<Edit>("edtFora");
    panel = &pan;
    // The lambdas copy w, so a handler names its own control. Tests may assign other handlers
    // later, and then nothing is logged for that event unless the new handler does it.
    for (WinControl* w : std::initializer_list<WinControl*>{panel, a, b, c, outside}) {
      w->OnEnter = [this, w] { log += "enter:" + w->Name() + " "; };
      w->OnExit = [this, w] { log += "exit:" + w->Name() + " "; };
    }
    // Showing gives medCdFilial the focus; clearing afterwards keeps anything logged by that first
    // entry out of the tests' expected strings.
    form.Show();
    log.clear();
    desk().ClearTranscript();
  }

  Form& form;
  Panel* panel;
  Edit *a, *b, *c, *outside;
  std::string log;
};

TEST_F(FocusTest, ShowingFocusesTheFirstControlInTabOrder) {
  EXPECT_EQ(form.ActiveControl(), a);
}

TEST_F(FocusTest, TabMovesThroughTheControlsAndRunsExitThenEnter) {
  ASSERT_TRUE(app().PressKey(vk::Tab));
  EXPECT_EQ(form.ActiveControl(), b);
  EXPECT_EQ(log, "exit:medCdFilial enter:medOrdProd ");
  app().PressKey(vk::Tab, kShift);
  EXPECT_EQ(form.ActiveControl(), a);
}

TEST_F(FocusTest, ExitHandlersSeeTheControlReceivingTheFocusAsActive) {
  // A panel's exit that loads data asks where the operator is going.
  std::string seen;
  panel->OnExit = [&] { seen += "panel:" + form.ActiveControl()->Name() + " "; };
  // The "(b focused)" mark would appear if the edit still reported the focus during its own exit.
  // The expected text lacks it: ActiveControl() already names edtFora while b no longer counts as
  // focused.
  b->OnExit = [&] { seen += "edit:" + form.ActiveControl()->Name() + (b->Focused() ? "(b focused)" : "") + " "; };
  app().FocusControl(*b);
  app().FocusControl(*outside);
  EXPECT_EQ(seen, "edit:edtFora panel:edtFora ");
  EXPECT_EQ(form.ActiveControl(), outside);

  // A refused exit puts the active control back where it was.
  app().FocusControl(*b);
  b->OnExit = [&] { throw Abort(); };
  app().FocusControl(*outside);
  EXPECT_EQ(form.ActiveControl(), b);
  EXPECT_TRUE(b->Focused());
}

TEST_F(FocusTest, PanelGetsEnterAndExitOnlyWhenTheFocusCrossesItsBorder) {
  app().FocusControl(*c);
  log.clear();
  app().FocusControl(*outside);
  // Leaving reports the inner control before its panel; the way back in below reports the panel
  // before the edit.
  EXPECT_EQ(log, "exit:medSubOP exit:panFiltro enter:edtFora ");
  log.clear();
  app().FocusControl(*b);
  EXPECT_EQ(log, "exit:edtFora enter:panFiltro enter:medOrdProd ");
}

TEST_F(FocusTest, ExitHandlerThatStopsKeepsTheFocus) {
  struct Case {
    const char* name;
    std::function<void()> handler;
    // Serves twice: the texts to queue answers for and the exact list of boxes expected, empty for
    // a silent stop.
    std::vector<std::string> boxes;
  };
  std::vector<Case> cases = {
      {"abort", [] { throw Abort(); }, {}},
      {"MensErro", [] { Consiste::MensErro("Filial deve ser informada.", true); }, {"Filial deve ser informada."}},
      {"error", [] { throw std::runtime_error("falha inesperada"); }, {"falha inesperada"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    desk().ClearTranscript();
    for (const std::string& t : k.boxes) desk().Answer(t, mrOk);
    a->OnExit = k.handler;
    EXPECT_FALSE(app().PressKey(vk::Tab));
    EXPECT_EQ(form.ActiveControl(), a);
    EXPECT_EQ(desk().BoxTexts(), k.boxes);
  }
}

TEST_F(FocusTest, PanelExitThatFocusesAFailingFieldAndStopsLeavesTheFocusThere) {
  // Leaving the filter from its last field for a control outside it; the
  // panel's validation puts the caret on the failing field, then stops.
  struct Case {
    const char* name;
    Edit* failing;
    bool with_box;
    Edit* expected;
    const char* log;
  };
  // In the third case c is the very field being left, so going back to it logs no enter.
  std::vector<Case> cases = {
      {"another field, silent", b, false, b, "exit:medSubOP exit:panFiltro enter:medOrdProd "},
      {"another field, with a box", a, true, a, "exit:medSubOP exit:panFiltro enter:medCdFilial "},
      {"the field being left", c, true, c, "exit:medSubOP exit:panFiltro "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Getting back to medSubOP must not meet the stopping handler of the previous round.
    panel->OnExit = nullptr;
    ASSERT_TRUE(app().FocusControl(*c));
    log.clear();
    desk().ClearTranscript();
    panel->OnExit = [this, &k] {
      log += "exit:panFiltro ";
      // The move comes before the stop because nothing after a throw would run; the focus it sets
      // outlives the refused exit.
      k.failing->SetFocus();
      if (k.with_box) Consiste::MensErro("Ordem de produção deve ser informada.", true);
      throw Abort();
    };
    if (k.with_box) desk().Answer("Ordem de produção deve ser informada.", mrOk);
    EXPECT_FALSE(app().FocusControl(*outside));
    EXPECT_EQ(form.ActiveControl(), k.expected);
    EXPECT_TRUE(k.expected->Focused());
    EXPECT_EQ(log, k.log);
    EXPECT_EQ(desk().BoxTexts(), k.with_box ? std::vector<std::string>{"Ordem de produção deve ser informada."}
                                            : std::vector<std::string>{});
  }
  // The panel was never left: going out again runs its exit once more.
  panel->OnExit = [this] { log += "exit:panFiltro "; };
  log.clear();
  ASSERT_TRUE(app().FocusControl(*outside));
  EXPECT_EQ(log, "exit:medSubOP exit:panFiltro enter:edtFora ");
}

TEST_F(FocusTest, ExitHandlerMayMoveTheFocusItself) {
  // Tab alone would go from a to b. The handler returns normally, yet its own move to c wins over
  // the Tab target.
  a->OnExit = [this] { c->SetFocus(); };
  app().PressKey(vk::Tab);
  EXPECT_EQ(form.ActiveControl(), c);
}

TEST_F(FocusTest, DisabledAndHiddenControlsAreSkippedAndRefused) {
  b->SetEnabled(false);
  app().PressKey(vk::Tab);
  EXPECT_EQ(form.ActiveControl(), c);
  c->SetVisible(false);
  EXPECT_FALSE(app().FocusControl(*c));
  // TypeText needs a control that can take the focus; on the disabled b it returns false and
  // changes nothing.
  EXPECT_FALSE(app().TypeText(*b, "12"));
  EXPECT_EQ(b->Text(), "");
}

TEST_F(FocusTest, SetChildEnabledDisablesEveryControlInsideOnly) {
  Consiste::SetChildEnabled(*panel, false);
  EXPECT_TRUE(panel->Enabled());
  EXPECT_FALSE(a->Enabled());
  EXPECT_FALSE(b->Enabled());
  EXPECT_FALSE(c->Enabled());
  EXPECT_TRUE(outside->Enabled());
  // The focus that was inside is dropped; the next Tab lands outside.
  EXPECT_EQ(form.ActiveControl(), nullptr);
  app().PressKey(vk::Tab);
  EXPECT_EQ(form.ActiveControl(), outside);
  Consiste::SetChildEnabled(*panel, true);
  EXPECT_TRUE(app().FocusControl(*b));
}

TEST_F(FocusTest, TypingReplacesTheSelectedTextAndHonoursCaseAndLength) {
  a->SetText("0001");
  a->SetMaxLength(4);
  a->SetCharCase(CharCase::Upper);
  int changes = 0;
  a->OnChange = [&] { ++changes; };
  // Leaving a first makes TypeText enter it anew, with 0001 selected. The first letter replaces
  // that text, giving A, AB, AB1, AB12: four changes. The x finds the four places taken and
  // changes nothing.
  app().FocusControl(*outside);
  ASSERT_TRUE(app().TypeText(*a, "ab12x"));
  EXPECT_EQ(a->Text(), "AB12");
  EXPECT_EQ(changes, 4);
  app().PressKey(vk::Back);
  EXPECT_EQ(a->Text(), "AB1");
}

TEST_F(FocusTest, KeyPressHandlerCanDiscardCharacters) {
  b->OnKeyPress = [](char32_t& ch) {
    if (ch < U'0' || ch > U'9') ch = 0;
  };
  app().TypeText(*b, "1a2,b3");
  EXPECT_EQ(b->Text(), "123");
}

TEST_F(FocusTest, MaskedEditFillsSlotsAndRefusesAnIncompleteExit) {
  auto& code = form.Make<MaskEdit>("medCodigo");
  code.SetEditMask("00.00.000;1;_");
  // The 1 fills the first slot, the dot jumps to the next group and the 2 fills its first slot.
  // Five of the seven slots stay open, so the Tab below is refused with a box.
  app().TypeText(code, "1.2");
  EXPECT_EQ(code.DisplayText(), "1_.2_.___");
  desk().Answer("Valor de entrada inválido. Use a tecla Esc para abandonar as alterações.", mrOk);
  app().PressKey(vk::Tab);
  EXPECT_EQ(form.ActiveControl(), &code);
  app().PressKey(vk::Back);
  app().PressKey(vk::Back);
  EXPECT_EQ(code.DisplayText(), "__.__.___");
  app().TypeText("0102003");
  EXPECT_EQ(code.Text(), "01.02.003");
  app().PressKey(vk::Tab);
  EXPECT_NE(form.ActiveControl(), &code);
}

TEST_F(FocusTest, DateEditReadsItsDate) {
  auto& date = form.Make<TDateEditPlus>("medData");
  EXPECT_TRUE(date.Date().IsNull());
  app().TypeText(date, "05022026");
  EXPECT_EQ(date.DisplayText(), "05/02/2026");
  EXPECT_EQ(date.Date().AsDateTime(), EncodeDate(2026, 2, 5));
  date.SetDate(Variant(EncodeDate(2025, 12, 31)));
  EXPECT_EQ(date.Text(), "31/12/2025");
}

TEST_F(FocusTest, TimersFireOnTheTestClockWhileEnabled) {
  int ticks = 0;
  Timer& t = form.MakeTimer("tmrAtualiza", 500);
  t.OnTimer = [&] { ++ticks; };
  app().AdvanceClock(499);
  EXPECT_EQ(ticks, 0);
  app().AdvanceClock(1);
  EXPECT_EQ(ticks, 1);
  // The interval is 500: one tick came at 500, and this single advance adds two more, at 1000 and
  // 1500.
  app().AdvanceClock(1000);
  EXPECT_EQ(ticks, 3);
  t.SetEnabled(false);
  app().AdvanceClock(5000);
  EXPECT_EQ(ticks, 3);
  // A tick that stops is silent; one that fails is shown, and it goes on.
  t.SetEnabled(true);
  t.OnTimer = [&] {
    // Counted before the throw, so the failing tick still shows in ticks.
    ++ticks;
    throw std::runtime_error("relógio");
  };
  desk().Answer("relógio", mrOk);
  app().AdvanceClock(500);
  EXPECT_EQ(ticks, 4);
}

}  // namespace
}  // namespace kit::testing
