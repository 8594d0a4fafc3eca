/*
 * Drives the application's event handling through a scripted desk instead of a real screen. Tests
 * press keys, click and type through app(), which runs the handlers of the controls, while desk()
 * supplies the answers to message boxes and modal forms and keeps a transcript of what was shown.
 * Answers and modal scripts must be registered before the action that needs them, because the box
 * or dialog asks for them while that action is still running. The later tests cover repaint
 * locking, change observers and the layout of aligned controls.
 */
#include <gtest/gtest.h>

#include "harness.h"
#include "kit/data/abort.h"
#include "kit/routines/messages_ui.h"
#include "kit/ui/controls.h"
#include "kit/ui/edit.h"

namespace kit::testing {
namespace {

// The form is already shown and its first edit has the focus when a test body starts. The
// transcript is cleared after Show, so a test sees only the entries it caused.
class DispatcherTest : public UiTest {
 protected:
  DispatcherTest() : form(app().CreateForm<Form>("frmTeste")) {
    first = &form.Make<Edit>("edtPrimeiro");
    second = &form.Make<Edit>("edtSegundo");
    button = &form.Make<TButtonFlat>("sbtAcao");
    form.Show();
    desk().ClearTranscript();
  }
  Form& form;
  Edit *first, *second;
  TButtonFlat* button;
};

TEST_F(DispatcherTest, AbortIsSilentAndAnyOtherErrorIsShownAsAnErrorBox) {
  button->OnClick = [] { throw Abort(); };
  // Click answers false when the handler throws, whether the exception is silent or shown in a
  // box.
  EXPECT_FALSE(app().Click(*button));
  EXPECT_TRUE(desk().Transcript().empty());

  button->OnClick = [] { throw std::runtime_error("Falha na gravação."); };
  desk().Answer("Falha na gravação.", mrOk);
  EXPECT_FALSE(app().Click(*button));
  ASSERT_EQ(desk().Transcript().size(), 1u);
  EXPECT_EQ(desk().Transcript()[0].what, "error");
  EXPECT_EQ(desk().Transcript()[0].caption, "Erro");
}

TEST_F(DispatcherTest, DisabledButtonIgnoresTheClickAndFlatButtonsLeaveTheFocus) {
  int clicks = 0;
  button->OnClick = [&] { ++clicks; };
  // An exit handler that aborts acts as a tripwire: if the click tried to move the focus, leaving
  // this edit would abort.
  second->OnExit = [] { throw Abort(); };
  app().FocusControl(*second);
  EXPECT_TRUE(app().Click(*button));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(form.ActiveControl(), second);  // no exit ran, no focus move
  button->SetEnabled(false);
  EXPECT_FALSE(app().Click(*button));
  EXPECT_EQ(clicks, 1);
}

TEST_F(DispatcherTest, MessageHookTurnsEnterIntoTabAndCanSwallowKeys) {
  std::vector<std::string> seen;
  second->OnKeyDown = [&](Key& key, ShiftState) { seen.push_back(KeyName(key)); };
  // The hook sees a message before the focused control and may change it. Enter becomes Tab and
  // moves the focus from the first edit to the second; F5 is marked handled, so the OnKeyDown
  // handler hears only F6.
  app().OnMessage = [&](Message& m, bool& handled) {
    if (m.kind != MessageKind::KeyDown) return;
    if (m.key == vk::Return && !m.shift.ctrl) m.key = vk::Tab;
    if (m.key == vk::F5) handled = true;
  };
  app().PressKey(vk::Return);
  EXPECT_EQ(form.ActiveControl(), second);
  app().PressKey(vk::F5);
  app().PressKey(vk::F6);
  EXPECT_EQ(seen, (std::vector<std::string>{"F6"}));
  // Ctrl held: the hook lets Enter through unchanged.
  app().PressKey(vk::Return, kCtrl);
  EXPECT_EQ(form.ActiveControl(), second);
  EXPECT_EQ(seen.back(), "Enter");
}

TEST_F(DispatcherTest, MenuShortcutsRunOnlyAvailableItems) {
  int runs = 0;
  MenuItem& top = form.Menu().Add("mnuManutencao", "&Manutenção");
  MenuItem& item = top.Add("mnuEvolEstq", "E&voluir Estoque", "Ctrl+E");
  item.OnClick = [&] { ++runs; };
  EXPECT_EQ(item.PlainCaption(), "Evoluir Estoque");
  // The accelerator is the letter after the ampersand in upper case: "E&voluir" gives V.
  EXPECT_EQ(item.Accelerator(), U'V');
  EXPECT_EQ(ShortCutToText(item.GetShortCut()), "Ctrl+E");
  app().PressKey('E', kCtrl);
  EXPECT_EQ(runs, 1);
  item.SetEnabled(false);
  app().PressKey('E', kCtrl);
  EXPECT_FALSE(app().ChooseMenu(item));
  item.SetEnabled(true);
  // The item itself is enabled again, but a hidden parent menu makes its shortcut unavailable, so
  // the count stays at 1.
  top.SetVisible(false);
  app().PressKey('E', kCtrl);
  EXPECT_EQ(runs, 1);
}

class Dialog : public Form {
 public:
  // The flag is held by pointer and read at each close, so a test can change the answer while the
  // form exists. The bool must outlive the dialog.
  Dialog(Application& app, bool* refuse) : Form(app, "frmDialogo", "TfrmDialogo"), refuse_(refuse) {
    SetCaption("Diálogo");
    auto& ok = Make<Button>("btnOk");
    ok.SetModalResult(mrOk);
    Make<Edit>("edtValor");
  }
  void FormClose(CloseAction& action) override {
    // The base class sets its action first; a refusal then overrides it.
    Form::FormClose(action);
    if (*refuse_) action = CloseAction::None;
  }

 private:
  bool* refuse_;
};

TEST_F(DispatcherTest, ModalFormRunsItsScriptAndAnswersItsModalResult) {
  bool refuse = false;
  // The script runs inside ShowModal, while the dialog is the top modal form. Its click on btnOk
  // sets the result mrOk, which ends the modal run; the typed text can still be read afterwards.
  desk().OnModal("frmDialogo", [&](Form& f) {
    EXPECT_EQ(app().TopModal(), &f);
    // The form below does not take input while the dialog runs.
    EXPECT_FALSE(app().TypeText(*first, "x"));
    app().TypeText(f.Get<Edit>("edtValor"), "42");
    app().Click(f.Get<Button>("btnOk"));
  });
  auto dlg = MakeForm<Dialog>(app(), &refuse);
  EXPECT_EQ(dlg->ShowModal(), mrOk);
  EXPECT_EQ(dlg->Get<Edit>("edtValor").Text(), "42");
  EXPECT_FALSE(dlg->Visible());
  EXPECT_EQ(app().ActiveForm(), &form);
  EXPECT_EQ(desk().Lines(), (std::vector<std::string>{"form: Diálogo"}));
}

TEST_F(DispatcherTest, CloseActionNoneKeepsAFormOpen) {
  bool refuse = true;
  auto& dlg = app().CreateForm<Dialog>(&refuse);
  dlg.Show();
  // The result does not tell whether the form closed: it is true here although the form stays
  // visible.
  EXPECT_TRUE(app().CloseForm(dlg));
  EXPECT_TRUE(dlg.Visible());
  refuse = false;
  app().CloseForm(dlg);
  EXPECT_FALSE(dlg.Visible());
}

TEST_F(DispatcherTest, UnscriptedBoxesAndFormsAreReportedAsFailures) {
  std::vector<std::string> failures;
  // Collecting the failures in a list lets the test check the reports themselves.
  desk().OnFailure = [&](const std::string& f) { failures.push_back(f); };
  button->OnClick = [] { throw std::runtime_error("sem resposta"); };
  app().Click(*button);
  bool refuse = false;
  auto dlg = MakeForm<Dialog>(app(), &refuse);
  // With no script to run, the dialog is answered as cancelled.
  EXPECT_EQ(dlg->ShowModal(), mrCancel);
  EXPECT_EQ(failures, (std::vector<std::string>{
                          "unexpected message box with no scripted answer: \"sem resposta\"",
                          "modal form frmDialogo (TfrmDialogo) shown with no script"}));
}

TEST_F(DispatcherTest, MsgAlertExAnswersTenPlusTheChosenButton) {
  const std::vector<std::string> captions = {"Voltar", "Permanecer", "Prosseguir"};
  for (int i = 0; i < 3; ++i) {
    desk().Choose("Deseja voltar à pesagem?", i);
    // The answer is 10 plus the zero-based position of the button, so "Permanecer" at index 1
    // gives 11.
    EXPECT_EQ(Tmsgaler::MsgAlertEx("Deseja voltar à pesagem?", MsgDlgType::Confirmation, captions, 0, 0, 0), 10 + i);
  }
  EXPECT_EQ(desk().Transcript().back().caption, "Voltar|Permanecer|Prosseguir");
}

TEST_F(DispatcherTest, ShowMsgShowsTheCatalogueTextAndAnswersTheButton) {
  TMessages msgs({"Canc|Cancela as alterações efetuadas?"});
  desk().Answer("Cancela as alterações efetuadas?", mrNo);
  EXPECT_EQ(ShowMsg(msgs, "Canc", MsgDlgType::Confirmation, mbYesNo), mrNo);
  // "Falta" is not in the catalogue, so the box shows the key itself.
  desk().Answer("Falta", mrOk);
  EXPECT_EQ(ShowMsg(msgs, "Falta", MsgDlgType::Information, mbOK), mrOk);
  EXPECT_EQ(desk().Transcript()[0].what, "confirmation");
}

TEST_F(DispatcherTest, RepaintLockIsCountedAndChecked) {
  {
    RepaintLock outer(app());
    RepaintLock inner(app());
    EXPECT_TRUE(desk().RepaintLocked());
  }
  EXPECT_FALSE(desk().RepaintLocked());
  // Two nested locks cause two changes in all: one when the outer lock is taken and one when it is
  // released. The inner one only moves the counter.
  EXPECT_EQ(desk().RepaintLockChanges(), 2);
  EXPECT_THROW(app().EndUpdate(), std::logic_error);
}

TEST_F(DispatcherTest, ObserversHearChangesOfEveryControlOfTheForm) {
  struct Recorder : ComponentObserver {
    std::vector<std::string> seen;
    void ComponentChanged(Component& c, Property p) override { seen.push_back(c.Name() + "." + PropertyName(p)); }
  } rec;
  form.AddObserver(&rec);
  first->SetText("abc");
  second->SetEnabled(false);
  button->SetCaption("Ação");
  // The recorder is a local object, so it is taken off the form before it goes out of scope.
  form.RemoveObserver(&rec);
  EXPECT_EQ(rec.seen, (std::vector<std::string>{"edtPrimeiro.Text", "edtSegundo.Enabled", "sbtAcao.Caption"}));
}

TEST_F(DispatcherTest, AlignedControlsGetGeometryFromTheLayoutPass) {
  form.SetBounds(0, 0, 800, 600);
  auto& top = form.Make<Panel>("panTopo");
  top.SetHeight(40);
  top.SetAlign(Align::Top);
  auto& bottom = form.Make<Panel>("panRodape");
  bottom.SetHeight(30);
  bottom.SetAlign(Align::Bottom);
  auto& client = form.Make<Panel>("panCorpo");
  client.SetAlign(Align::Client);
  EXPECT_EQ(top.BoundsRect(), (Rect{0, 0, 800, 40}));
  EXPECT_EQ(bottom.BoundsRect(), (Rect{0, 570, 800, 30}));
  // The client panel gets what the others leave: 600 - 40 - 30 = 530 in height, starting at 40.
  // Hiding the top panel gives its 40 back, so the client then starts at 0 with a height of 570.
  EXPECT_EQ(client.BoundsRect(), (Rect{0, 40, 800, 530}));
  top.SetVisible(false);
  EXPECT_EQ(client.BoundsRect(), (Rect{0, 0, 800, 570}));
}

}  // namespace
}  // namespace kit::testing
