// The Qt desktop: message boxes, custom-button boxes, modal forms, child
// windows of the multiple-document area, the repaint lock, the hourglass and
// the wait animation, as the kit asks for them.
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "kit/ui/controls.h"
#include "kit/ui/edit.h"
#include "kit/ui/form.h"
#include "qt_test_support.h"

namespace {

using qtview_test::Find;
using qtview_test::Pump;
using qtview_test::Screenshot;

// GoogleTest builds a new fixture object for each test, but Qt's application-wide state, such as a
// pending exit, outlives it, so a test that changes that state has to put it back itself.
class Desktop : public ::testing::Test, public qtview_test::Fixture {};

TEST_F(Desktop, MessageBoxesShowTheTextAndAnswerTheButtonChosen) {
  qtview_test::BoxAnswers boxes(desktop_);
  // MessageBox returns only once its box is answered, so both answers are queued before the first
  // call, in the order the boxes will open.
  boxes.Press("&Não", "message_box_confirmation").Press("OK");
  kit::MessageBoxRequest r;
  r.text = "Cancela as alterações efetuadas?";
  r.kind = kit::MsgDlgType::Confirmation;
  r.buttons = kit::mbYesNo;
  EXPECT_EQ(desktop_.MessageBox(r), kit::mrNo);
  r.text = "Operação concluída.";
  r.kind = kit::MsgDlgType::Information;
  r.buttons = kit::mbOK;
  EXPECT_EQ(desktop_.MessageBox(r), kit::mrOk);
  // Each entry is the box's title, a colon and its text, so this also checks that the kind picks
  // the title: Confirmation gives "Confirmação" and Information gives "Informação".
  EXPECT_EQ(boxes.Seen(), (std::vector<std::string>{"Confirmação: Cancela as alterações efetuadas?",
                                                    "Informação: Operação concluída."}));
}

TEST_F(Desktop, ACustomBoxAnswersTheIndexOfTheCaptionChosen) {
  qtview_test::BoxAnswers boxes(desktop_);
  boxes.Press("Fechar OP", "message_box_custom");
  // The index counts from zero in the order the captions are passed: "Fechar OP" is the third, so
  // the answer is 2.
  EXPECT_EQ(desktop_.CustomBox("Qual ação deseja tomar?", kit::MsgDlgType::Confirmation,
                               {"Retornar a pesagem", "Permanecer na retirada", "Fechar OP"}),
            2);
}

// A small modal dialog: an edit and OK/Cancel buttons with modal results.
struct Dialog : kit::Form {
  explicit Dialog(kit::Application& app) : kit::Form(app, "frmDialogo") {
    SetCaption("Alterar data de lançamento");
    SetBounds(0, 0, 320, 120);
    // The position overrides the left edge of 0 given to SetBounds: on a screen 1280 wide the form
    // opens at (1280 - 320) / 2 = 480.
    SetPosition(kit::FormPosition::ScreenCenter);
    data = &Make<kit::TDateEditPlus>("medData");
    data->SetBounds(10, 10, 100, 22);
    auto& ok = Make<kit::Button>("btnOK");
    ok.SetCaption("&OK");
    // A modal result on the button is enough to end ShowModal with that value; no OnClick handler
    // is needed.
    ok.SetModalResult(kit::mrOk);
    ok.SetBounds(120, 80, 90, 28);
    auto& cancel = Make<kit::Button>("btnCancelar");
    cancel.SetCaption("&Cancelar");
    cancel.SetModalResult(kit::mrCancel);
    cancel.SetBounds(220, 80, 90, 28);
  }
  // Kept so that a test can read the date from the model after the window is gone.
  kit::TDateEditPlus* data;
};

TEST_F(Desktop, AModalFormRunsUntilTheKitSetsItsResult) {
  Dialog dialog(app_);
  bool checked = false;
  // ShowModal does not return until the dialog ends, so the steps are scheduled first and run
  // inside its event loop. The captured locals stay alive because the test is still waiting in
  // ShowModal.
  QTimer::singleShot(50, [&] {
    QWidget* w = desktop_.WindowOf(dialog);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Alterar data de lançamento"));
    // Centred on the 1280x800 screen by the kit.
    EXPECT_EQ(dialog.Left(), (1280 - 320) / 2);
    auto* edit = Find<QLineEdit>(w, "medData");
    QTest::mouseClick(edit, Qt::LeftButton);
    // Only the eight digits are typed; the edit supplies the separators, and the model later shows
    // 18/12/2026.
    QTest::keyClicks(edit, "18122026");
    Screenshot(w, "modal_form");
    // A failed ASSERT above leaves only this lambda, not the test, so the flag tells the test body
    // that the steps really ran this far.
    checked = true;
    QTest::mouseClick(Find<QPushButton>(w, "btnOK"), Qt::LeftButton);
  });
  EXPECT_EQ(dialog.ShowModal(), kit::mrOk);
  EXPECT_TRUE(checked);
  EXPECT_EQ(dialog.data->DisplayText(), "18/12/2026");
  // The desktop keeps a window for the form only while it is shown; the form object itself lives
  // on and can still be read.
  EXPECT_EQ(desktop_.WindowOf(dialog), nullptr);
}

TEST_F(Desktop, QuittingEndsAModalLoopAndLaterBoxesAnswerAtOnce) {
  Dialog dialog(app_);
  // The exit is asked for while the modal loop is running. No button was pressed, so ShowModal has
  // to end by itself, with mrCancel.
  QTimer::singleShot(50, [&] { desktop_.Quit(0); });
  EXPECT_EQ(dialog.ShowModal(), kit::mrCancel);
  kit::MessageBoxRequest r;
  r.text = "Deseja continuar?";
  r.buttons = kit::mbYesNo;
  // No answer is queued here: after Quit the box must not wait for an operator, and a Yes/No
  // question comes back as No.
  EXPECT_EQ(desktop_.MessageBox(r), kit::mrNo);
  // Qt keeps an exit asked for outside the main loop pending for every later
  // loop; running the main loop once clears it for the tests that follow.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QApplication::exec();
}

TEST_F(Desktop, ChildFormsOpenInTheMultipleDocumentArea) {
  QMainWindow main;
  auto* area = new QMdiArea(&main);
  main.setCentralWidget(area);
  main.resize(1000, 640);
  main.show();
  // Both are set before the child is shown, because the desktop places an MDIChild form in the
  // area it knows at that moment.
  desktop_.SetMainWindow(&main);
  desktop_.SetMdiArea(area);
  kit::Form child(app_, "frmRetMan");
  child.SetCaption("Retirada / Devolução de Insumos");
  child.SetStyle(kit::FormStyle::MDIChild);
  child.SetBounds(20, 20, 600, 400);
  auto& panel = child.Make<kit::Panel>("panFiltro");
  panel.SetAlign(kit::Align::Top);
  panel.SetHeight(60);
  panel.SetCaption("Filtro");
  child.Show();
  Pump();
  // For a child form WindowOf gives the QMdiSubWindow in the area, not a top-level window; the
  // cast yields null if the form was opened any other way.
  auto* sub = qobject_cast<QMdiSubWindow*>(desktop_.WindowOf(child));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(area->subWindowList().size(), 1);
  EXPECT_EQ(sub->windowTitle(), QStringLiteral("Retirada / Devolução de Insumos"));
  Screenshot(&main, "mdi_child_window");
  // Maximised by the kit, maximised on screen.
  child.SetWindowState(kit::WindowState::Maximized);
  Pump();
  EXPECT_TRUE(sub->isMaximized());
  child.Hide();
  Pump();
  EXPECT_EQ(desktop_.WindowOf(child), nullptr);
  // The main window and its area are locals that die at the end of this test, before the fixture's
  // desktop does, so the desktop must let go of them first.
  desktop_.SetMdiArea(nullptr);
  desktop_.SetMainWindow(nullptr);
}

TEST_F(Desktop, RepaintLockCursorAndWaitAnimation) {
  kit::Form form(app_, "frmTela");
  form.SetBounds(0, 0, 300, 200);
  form.Show();
  Pump();
  QWidget* w = desktop_.WindowOf(form);
  ASSERT_NE(w, nullptr);
  {
    kit::RepaintLock lock(app_);
    EXPECT_FALSE(w->updatesEnabled());
    {
      kit::RepaintLock nested(app_);
      EXPECT_FALSE(w->updatesEnabled());
    }
    // Locks nest: the end of the inner one must not turn painting back on while the outer one is
    // still held. Only the last release does.
    EXPECT_FALSE(w->updatesEnabled());
  }
  EXPECT_TRUE(w->updatesEnabled());
  {
    // The guard works by scope, so the override cursor is gone again as soon as this block ends.
    kit::CursorGuard hourglass(app_, kit::Cursor::HourGlass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  desktop_.ShowWaitAnimation(&form, 0);
  QWidget* wait = nullptr;
  // The wait window belongs to no form the test holds, so it is looked up by object name among
  // Qt's top-level widgets. Hidden ones are skipped.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == QStringLiteral("frmAguarde") && top->isVisible()) wait = top;
  ASSERT_NE(wait, nullptr);
  Screenshot(wait, "wait_animation");
  desktop_.HideWaitAnimation();
  Pump();
  // The pointer is used again after the hide, so this check relies on the desktop hiding the
  // widget and not deleting it.
  EXPECT_FALSE(wait->isVisible());
  form.Hide();
}

}  // namespace
