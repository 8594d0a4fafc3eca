// What the window system does on its own - focusing the first widget of a
// window it shows or activates, dropping the keyboard when a box closes -
// must not move the kit's focus, and must not leave the operator without a
// keyboard. These tests mean most under tests/x11/run-under-xvfb (a real X
// server, with and without a window manager); there the keys that matter
// are sent as real X input (xdotool), which goes wherever the X server has
// put the keyboard, not to a widget the test names.
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/data/abort.h"
#include "kit/ui/controls.h"
#include "kit/ui/edit.h"
#include "kit/ui/form.h"
#include "qt_test_support.h"

namespace {

using qtview_test::Find;
using qtview_test::Pump;

constexpr int kWaitMs = 20000;
const char* const kOrderRequired = "Ordem de produção deve ser informada.";

// A real X server runs the test (tests/x11/run-under-xvfb).
bool OnX11() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

// Sends keys as real X input (xdotool key ...), while the event loop runs.
::testing::AssertionResult XKeys(const QStringList& keys) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    return ::testing::AssertionFailure() << "xdotool is missing (scripts/setup installs it)";
  QProcess p;
  p.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + keys);
  if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, kWaitMs))
    return ::testing::AssertionFailure() << "xdotool did not finish";
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return ::testing::AssertionFailure() << "xdotool failed: " << p.readAllStandardError().toStdString();
  return ::testing::AssertionSuccess();
}

QString FocusName() {
  QWidget* f = QApplication::focusWidget();
  return f ? f->objectName() : QStringLiteral("(nothing)");
}

::testing::AssertionResult QtFocusIs(QWidget* expected) {
  if (QTest::qWaitFor([expected] { return QApplication::focusWidget() == expected; }, kWaitMs))
    return ::testing::AssertionSuccess();
  QWidget* active = QApplication::activeWindow();
  return ::testing::AssertionFailure() << "the keyboard is on " << FocusName().toStdString() << " (active window "
                                       << (active ? active->objectName().toStdString() : "none") << "), not on "
                                       << expected->objectName().toStdString();
}

// The withdrawal screen's filter in miniature: the grid-like edit comes
// first in the window (so first in Qt's focus chain), the filter panel after
// it; the screen opens with the focus in the order field, and leaving the
// panel with no order stops with the screen's text.
struct FilterScreen {
  explicit FilterScreen(kit::Application& app) : form(app, "frmRetMan") {
    form.SetCaption("Retirada (Controle de Produção)");
    form.SetBounds(10, 10, 600, 300);
    grid = &form.Make<kit::Edit>("dbgPadrao");
    grid->SetBounds(10, 120, 400, 22);
    panel = &form.Make<kit::Panel>("panFiltro");
    panel->SetBounds(0, 0, 600, 100);
    branch = &panel->Make<kit::Edit>("medCdFilial");
    branch->SetBounds(10, 10, 60, 22);
    branch->SetText("0001");
    order = &panel->Make<kit::Edit>("medOrdProd");
    order->SetBounds(80, 10, 100, 22);
    for (kit::WinControl* w : std::initializer_list<kit::WinControl*>{grid, panel, branch, order}) {
      w->OnEnter = [this, w] { log += "enter:" + w->Name() + " "; };
      w->OnExit = [this, w] { log += "exit:" + w->Name() + " "; };
    }
    panel->OnExit = [this, &app] {
      log += "exit:panFiltro ";
      if (order->Text().empty()) {
        order->SetFocus();
        kit::MessageBoxRequest r;
        r.text = kOrderRequired;
        r.kind = kit::MsgDlgType::Error;
        app.GetDesktop().MessageBox(r);
        throw kit::Abort();
      }
    };
    form.OnShow = [this] { order->SetFocus(); };
  }
  kit::Form form;
  kit::Edit* grid;
  kit::Panel* panel;
  kit::Edit* branch;
  kit::Edit* order;
  std::string log;
};

class Activation : public ::testing::Test, public qtview_test::Fixture {
 protected:
  void TearDown() override {
    desktop_.SetMdiArea(nullptr);
    desktop_.SetMainWindow(nullptr);
  }
};

TEST_F(Activation, OpeningAScreenMovesNoFocusByItself) {
  struct Case {
    const char* name;
    bool child;
  };
  for (const Case& k : {Case{"child window", true}, Case{"top-level window", false}}) {
    SCOPED_TRACE(k.name);
    QMainWindow main;
    main.setObjectName(QStringLiteral("frmPrincipal"));
    auto* area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.resize(1000, 640);
    main.show();
    main.activateWindow();  // as retman-host does: no window manager may do it
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWaitMs));
    desktop_.SetMainWindow(&main);
    desktop_.SetMdiArea(k.child ? area : nullptr);
    qtview_test::BoxAnswers boxes(desktop_);  // any box is a failure
    FilterScreen s(app_);
    if (k.child) s.form.SetStyle(kit::FormStyle::MDIChild);
    s.form.Show();
    QWidget* window = desktop_.WindowOf(s.form);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kWaitMs));
    auto* order = Find<QLineEdit>(window, "medOrdProd");
    ASSERT_NE(order, nullptr);
    EXPECT_TRUE(QtFocusIs(order));
    Pump(20);
    EXPECT_EQ(s.form.ActiveControl(), s.order);
    EXPECT_EQ(s.log, "enter:panFiltro enter:medOrdProd ");
    EXPECT_EQ(boxes.Seen(), std::vector<std::string>{});
    if (OnX11()) {
      // The operator's first keys land in the order field.
      ASSERT_TRUE(XKeys({QStringLiteral("1"), QStringLiteral("2")}));
      EXPECT_TRUE(QTest::qWaitFor([&] { return s.order->Text() == "12"; }, kWaitMs)) << s.order->Text();
      EXPECT_EQ(order->text(), QStringLiteral("12"));
    }
    s.form.Hide();
    Pump();
  }
}

TEST_F(Activation, AfterABoxClosesTheKeyboardIsBackInTheControlTheKitFocused) {
  QMainWindow main;
  main.setObjectName(QStringLiteral("frmPrincipal"));
  auto* area = new QMdiArea(&main);
  main.setCentralWidget(area);
  main.resize(1000, 640);
  main.show();
  main.activateWindow();  // as retman-host does: no window manager may do it
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWaitMs));
  desktop_.SetMainWindow(&main);
  desktop_.SetMdiArea(area);
  FilterScreen s(app_);
  s.form.SetStyle(kit::FormStyle::MDIChild);
  s.form.Show();
  QWidget* window = desktop_.WindowOf(s.form);
  ASSERT_NE(window, nullptr);
  auto* order = Find<QLineEdit>(window, "medOrdProd");
  auto* grid = Find<QLineEdit>(window, "dbgPadrao");
  ASSERT_TRUE(QtFocusIs(order));
  s.log.clear();

  // Tab leaves the filter with no order: the box, then the order field.
  std::vector<std::string> seen;
  bool box_had_keyboard = false;
  desktop_.OnBoxShown = [&](QMessageBox& box) {
    seen.push_back(box.text().toStdString());
    QTimer::singleShot(0, &box, [&, b = QPointer<QMessageBox>(&box)] {
      box_had_keyboard = QTest::qWaitFor([b] { return b && QApplication::activeWindow() == b; }, kWaitMs);
      if (!b) return;
      if (OnX11() && box_had_keyboard) {
        // Enter on the box, as the operator closes it.
        EXPECT_TRUE(XKeys({QStringLiteral("Return")}));
        if (QTest::qWaitFor([b] { return !b || !b->isVisible(); }, kWaitMs)) return;
        ADD_FAILURE() << "Enter did not close the box";
      }
      if (b) QTest::keyClick(b, Qt::Key_Return);
    });
  };
  if (OnX11()) {
    ASSERT_TRUE(XKeys({QStringLiteral("Tab")}));
  } else {
    QTest::keyClick(order, Qt::Key_Tab);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, kWaitMs)) << "no box was shown";
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kWaitMs));
  desktop_.OnBoxShown = nullptr;
  EXPECT_EQ(seen, std::vector<std::string>{kOrderRequired});
  EXPECT_TRUE(box_had_keyboard) << "the box never had the keyboard";
  EXPECT_EQ(s.form.ActiveControl(), s.order);
  EXPECT_EQ(s.log, "exit:medOrdProd exit:panFiltro ");

  // The window that was active has the keyboard again, in the order field.
  EXPECT_TRUE(QtFocusIs(order));
  EXPECT_EQ(QApplication::activeWindow(), &main);
  if (OnX11()) {
    ASSERT_TRUE(XKeys({QStringLiteral("4"), QStringLiteral("2")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.order->Text() == "42"; }, kWaitMs)) << s.order->Text();
  }
  EXPECT_NE(QApplication::focusWidget(), grid);
  s.form.Hide();
  Pump();
}

}  // namespace
