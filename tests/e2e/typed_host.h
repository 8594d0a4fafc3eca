#pragma once
// What the typed tests of retman-host's real window share: one retman-host
// in this process, logged in against an in-process retman-server on a
// temporary demo database, its main window shown as Run shows it; the
// message-box hook, the screenshot folder, and the table, mouse and key
// helpers the operator's steps are written with. GUI thread only.
//
// typed_host.cpp also holds main(): the fixed screen, style and font
// retman-host sets.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/host_app.h"
#include "host/main_window.h"
#include "server_fixture.h"

class QLineEdit;
class QMessageBox;

namespace retman::e2e {

// Generous: a loaded machine running other suites beside this one.
inline constexpr int kWaitMs = 60000;

// The box the screen shows when it closes: it may come up in every TearDown.
inline constexpr const char* kLeaving =
    "Ao sair da tela, caso a retirada não tenha sido efetuada, todas as alterações realizadas serão perdidas. Deseja "
    "continuar?";

// RETMAN_SCREENSHOT_DIR (set by tests/x11/run-under-xvfb), else the build's
// screenshot folder; made if missing.
std::filesystem::path ScreenshotDir();
QString Png(const char* name);

// A column of a table by its title: the first that has it, -1 when none does.
int ColumnOf(const QTableView& table, const char* title);
QStringList Titles(const QTableView& table);
// The text a cell shows, by the column's title.
QString Cell(const QTableView& table, int row, const char* title);
// Every text a column shows, top to bottom, by the column's title (the last
// column of that title); empty when no column has it.
std::vector<QString> ColumnTexts(const QTableView& table, const QString& title);
// The picture of a cell, as drawn now.
QImage CellImage(QTableView& table, int row, int column);

// The child of that name of the first visible top-level window that has
// one: a modal dialog's widget, looked for from inside its event loop.
template <class W>
W* ShownChild(const char* name) {
  W* child = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (!child && top->isVisible()) child = top->findChild<W*>(QString::fromLatin1(name));
  return child;
}

// A modal window runs its own event loop, so what a test does in it runs
// from a poll: every 50 ms `find` is asked for the window's widget, and
// once it answers `act` runs on it, once. After kWaitMs without an answer
// the poll gives up without acting. It starts at once: make it just before
// what opens the window.
class ModalPoll {
 public:
  template <class Find, class Act>
  ModalPoll(Find find, Act act) {
    poll_.setInterval(50);
    waited_.start();
    QObject::connect(&poll_, &QTimer::timeout, [this, find, act] {
      auto* widget = find();
      if (!widget && waited_.elapsed() < kWaitMs) return;
      poll_.stop();
      looked_ = true;
      if (widget) act(widget);
    });
    poll_.start();
  }
  // The poll is over: `act` ran, or it gave up.
  bool looked() const { return looked_; }
  // The poll is over and no modal window is up any more.
  bool closed() const { return looked_ && QApplication::activeModalWidget() == nullptr; }

 private:
  QTimer poll_;
  QElapsedTimer waited_;
  bool looked_ = false;
};

// Mouse clicks in the middle of a cell, by the column's title.
void ClickCell(QTableView& table, int row, const char* title);
void DoubleClickCell(QTableView& table, int row, const char* title);

// Real X key presses (xdotool) on the X server of the test.
::testing::AssertionResult XdotoolKeys(const QStringList& keys);
// Presses keys where the keyboard is: real X input on an X server, else a
// key event to the widget holding Qt's focus.
::testing::AssertionResult PressKeys(const QStringList& xdotool_keys, const std::vector<Qt::Key>& qt_keys);
// Types text where the keyboard is, the same way.
::testing::AssertionResult TypeKeys(const QString& text);
// Waits until the Qt focus is on `edit`, the keyboard's target.
::testing::AssertionResult FocusIs(QLineEdit* edit);

class TypedHost : public ::testing::Test {
 protected:
  void TearDown() override;

  // Logs `operador` in, makes the host working in `branch`, watches its
  // boxes (WatchBoxes) and shows its main window.
  void LogIn(const char* operador = "DEMO", std::string password = "demo123", const char* branch = "0001");
  // Produção > Retirada / Devolução de Insumos: the screen as a child window.
  void OpenScreen();
  // Finds the filter and the grids, types order `number`/A and waits for its
  // `rows` planned inputs.
  void OpenOrder(const char* number = "1001", int rows = 4);
  // Types order `number`/A into the filter and waits for its `rows` planned inputs.
  void TypeOrder(QLineEdit* order, QLineEdit* sub_order, QTableView* inputs, const char* number = "1001",
                 int rows = 4);

  // The hook LogIn installs; AnswerBoxes unless a test says otherwise.
  virtual void WatchBoxes() { AnswerBoxes(); }
  // Every box is recorded in boxes_; one whose text is not expected_box_ is a
  // failure. Each is closed with its "&Sim" or "OK" button (else rejected)
  // once it is up, after OnExpectedBox for an expected one.
  void AnswerBoxes();
  virtual void OnExpectedBox(QMessageBox&, const std::string& /*text*/) {}

  template <class W>
  W* Find(const char* name) {
    return host_->window().findChild<W*>(QString::fromLatin1(name));
  }
  // The main window as it looks now.
  void Screenshot(const char* name);
  // Clicks a button once it is enabled.
  void Click(const char* button);

  retman::testing::ServerFixture server_;
  std::unique_ptr<host::HostApp> host_;
  std::vector<std::string> boxes_;
  std::string expected_box_;
  QLineEdit* order_ = nullptr;
  QLineEdit* sub_order_ = nullptr;
  QTableView* inputs_ = nullptr;
  QTableView* lots_ = nullptr;
};

}  // namespace retman::e2e
