/*
 * Drives a retman-host window the way an operator would and reads back what its tables show. A
 * test logs in, opens the screen, then types an order; each step relies on what the one before it
 * made: the host, the screen inside its window, and the widget pointers kept in the fixture. Mouse
 * steps become Qt events on the widget, while the general key helpers choose between xdotool and
 * Qt events by platform. Message boxes are answered from a hook that shares the recorded texts and
 * the expected text with the test. The entry point sets up the one QApplication under which the
 * tests run.
 */
#include "typed_host.h"

#include <QAbstractButton>
#include <QAction>
#include <QFont>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <utility>

#include "host/host_settings.h"
#include "host/login.h"
#include "kit/net/credentials.h"
#include "qtview/qt_desktop.h"

namespace retman::e2e {

std::filesystem::path ScreenshotDir() {
  const std::filesystem::path dir(qEnvironmentVariableIsSet("RETMAN_SCREENSHOT_DIR")
                                      ? qEnvironmentVariable("RETMAN_SCREENSHOT_DIR").toStdString()
                                      : std::string(RETMAN_SCREENSHOTS));
  std::filesystem::create_directories(dir);
  return dir;
}

QString Png(const char* name) { return QString::fromStdString((ScreenshotDir() / name).string()); }

int ColumnOf(const QTableView& table, const char* title) {
  for (int c = 0; c < table.model()->columnCount(); ++c)
    if (table.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == QString::fromUtf8(title)) return c;
  return -1;
}

QStringList Titles(const QTableView& table) {
  QStringList titles;
  for (int c = 0; c < table.model()->columnCount(); ++c)
    titles << table.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  return titles;
}

QString Cell(const QTableView& table, int row, const char* title) {
  const int c = ColumnOf(table, title);
  // A missing column gives a visible text, not an empty one, so a comparison with an empty cell
  // still fails and names the title.
  return c < 0 ? QStringLiteral("(no column %1)").arg(QString::fromUtf8(title))
               : table.model()->data(table.model()->index(row, c), Qt::DisplayRole).toString();
}

std::vector<QString> ColumnTexts(const QTableView& table, const QString& title) {
  const QAbstractItemModel* m = table.model();
  int column = -1;
  for (int c = 0; c < m->columnCount(); ++c) {
    if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == title) column = c;
  }
  std::vector<QString> texts;
  if (column < 0) return texts;
  for (int r = 0; r < m->rowCount(); ++r) texts.push_back(m->data(m->index(r, column), Qt::DisplayRole).toString());
  return texts;
}

QImage CellImage(QTableView& table, int row, int column) {
  // Lets pending layout and repaint events run first, so the rectangle and the picture match the
  // table's current state.
  QApplication::processEvents();
  const QRect r = table.visualRect(table.model()->index(row, column));
  return table.viewport()->grab(r).toImage();
}

void ClickCell(QTableView& table, int row, const char* title) {
  const int c = ColumnOf(table, title);
  // A failed assertion returns from this helper only; the calling test goes on unless it checks
  // for fatal failures.
  ASSERT_GE(c, 0) << title;
  const QRect r = table.visualRect(table.model()->index(row, c));
  // visualRect answers in viewport coordinates, so the click goes to the viewport; on the table
  // itself the headers would shift it. The row must already be in view, as nothing here scrolls to
  // it.
  QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  QApplication::processEvents();
}

void DoubleClickCell(QTableView& table, int row, const char* title) {
  const int c = ColumnOf(table, title);
  ASSERT_GE(c, 0) << title;
  const QRect r = table.visualRect(table.model()->index(row, c));
  QTest::mouseDClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  QApplication::processEvents();
}

namespace {

::testing::AssertionResult Xdotool(const QString& command, const QStringList& arguments) {
  QProcess p;
  // For Ctrl+A this runs "xdotool key --delay 30 ctrl+a", with 30 ms between keystrokes.
  p.start(QStringLiteral("xdotool"), QStringList{command, QStringLiteral("--delay"), QStringLiteral("30")} + arguments);
  // Waiting through qWaitFor keeps this process's event loop turning, so the window can take the
  // keys while xdotool is still sending them.
  if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, kWaitMs))
    return ::testing::AssertionFailure() << "xdotool did not finish";
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return ::testing::AssertionFailure() << "xdotool failed (is it installed?): "
                                         << p.readAllStandardError().toStdString();
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult XdotoolKeys(const QStringList& keys) { return Xdotool(QStringLiteral("key"), keys); }

::testing::AssertionResult TypeKeys(const QString& text) {
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) return Xdotool(QStringLiteral("type"), {text});
  QWidget* target = QApplication::focusWidget();
  if (!target) return ::testing::AssertionFailure() << "no widget has the keyboard";
  QTest::keyClicks(target, text);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult PressKeys(const QStringList& xdotool_keys, const std::vector<Qt::Key>& qt_keys) {
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) return XdotoolKeys(xdotool_keys);
  for (Qt::Key k : qt_keys) {
    // Looked up again for each key, because the key before it, such as Tab, may have moved the
    // focus.
    QWidget* target = QApplication::focusWidget();
    if (!target) return ::testing::AssertionFailure() << "no widget has the keyboard";
    QTest::keyClick(target, k);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult FocusIs(QLineEdit* edit) {
  if (QTest::qWaitFor([edit] { return QApplication::focusWidget() == edit; }, kWaitMs))
    return ::testing::AssertionSuccess();
  QWidget* f = QApplication::focusWidget();
  return ::testing::AssertionFailure() << "focus is on " << (f ? f->objectName().toStdString() : "nothing")
                                       << ", not " << edit->objectName().toStdString();
}

void TypedHost::LogIn(const char* operador, std::string password, const char* branch) {
  host::LoginResult login = host::LoginWithPassword(QStringLiteral("127.0.0.1"), server_.port(),
                                                    QString::fromLatin1(operador), password);
  // Ends the login here on a refusal, before login.logged is dereferenced below; host_ then stays
  // null, which TearDown allows for.
  ASSERT_TRUE(login.logged) << login.error.toStdString();
  host::HostSettings settings;
  settings.server_host = QStringLiteral("127.0.0.1");
  settings.server_port = server_.port();
  settings.db_uri = QString::fromStdString(server_.db_uri());
  settings.branch = QString::fromLatin1(branch);
  host_ = std::make_unique<host::HostApp>(std::move(settings), *login.logged);
  // Needs host_, since the hook sits on its desktop, and comes before the window is shown so that
  // boxes raised from then on are caught.
  WatchBoxes();
  // As retman-host's Run shows it.
  host::MainWindow& window = host_->window();
  window.resize(1280, 800);
  window.show();
  window.activateWindow();
  // Qt reports a focus widget only while one of the application's windows is active, so the focus
  // checks and key helpers depend on this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWaitMs));
}

void TypedHost::TearDown() {
  if (host_) {
    // The operator's "Fechar todas": the screen closes through its own handlers.
    expected_box_ = kLeaving;
    // Closing raises the leaving question; the hook accepts it with "&Sim", and the wait below
    // lets the screen finish closing before the host goes.
    host_->window().mdi()->closeAllSubWindows();
    EXPECT_TRUE(QTest::qWaitFor([this] { return host_->window().mdi()->subWindowList().isEmpty(); }, kWaitMs));
    // The hook captures this fixture, so it is taken off before the host is destroyed.
    host_->desktop().OnBoxShown = nullptr;
    host_.reset();
  }
  // Runs even when the login failed and no host was made, so no test leaves its credentials to the
  // next one in this process.
  kit::ClearSessionCredentials();
}

void TypedHost::AnswerBoxes() {
  // A box nobody expects is a failure, closed so the test goes on.
  host_->desktop().OnBoxShown = [this](QMessageBox& box) {
    const std::string text = box.text().toStdString();
    boxes_.push_back(text);
    // Decided when the box appears and captured by value, so a later change of expected_box_ does
    // not alter how this box is treated.
    const bool expected = text == expected_box_;
    if (!expected) ADD_FAILURE() << "unexpected box: " << text;
    // The zero timer puts the answer off until the event loop runs again, after this hook has
    // returned. With the box as context object, the call is dropped if the box is destroyed first,
    // so the captured reference is not used after that.
    QTimer::singleShot(0, &box, [this, &box, expected, text] {
      if (expected) OnExpectedBox(box, text);
      for (QAbstractButton* b : box.buttons())
        if (b->text() == QStringLiteral("&Sim") || b->text() == QStringLiteral("OK")) return b->click();
      box.reject();
    });
  };
}

void TypedHost::OpenScreen() {
  QAction* menu = Find<QAction>("mnuRetMan");
  ASSERT_NE(menu, nullptr);
  menu->trigger();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Find<QWidget>("frmRetMan") != nullptr; }, kWaitMs));
}

// The screen must be open already. The pointers found here belong to the window's widgets and are
// valid only as long as those exist.
void TypedHost::OpenOrder(const char* number, int rows) {
  order_ = Find<QLineEdit>("medOrdProd");
  sub_order_ = Find<QLineEdit>("medSubOP");
  inputs_ = Find<QTableView>("dbgPadrao");
  lots_ = Find<QTableView>("dbgInsuReq");
  for (QWidget* w : std::initializer_list<QWidget*>{order_, sub_order_, inputs_, lots_}) ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(order_, kWaitMs));
  ASSERT_NO_FATAL_FAILURE(TypeOrder(order_, sub_order_, inputs_, number, rows));
}

// With the defaults, types 1001, Tab, A, Tab, then waits for 4 rows. The focus is checked before
// each field, so a Tab that leads elsewhere fails there. The keys go straight to the widgets, on
// an X server too.
void TypedHost::TypeOrder(QLineEdit* order, QLineEdit* sub_order, QTableView* inputs, const char* number, int rows) {
  ASSERT_TRUE(FocusIs(order));
  QTest::keyClicks(order, QString::fromLatin1(number));
  QTest::keyClick(order, Qt::Key_Tab);
  ASSERT_TRUE(FocusIs(sub_order));
  QTest::keyClicks(sub_order, QStringLiteral("A"));
  QTest::keyClick(sub_order, Qt::Key_Tab);
  ASSERT_TRUE(QTest::qWaitFor([inputs, rows] { return inputs->model()->rowCount() == rows; }, kWaitMs));
}

void TypedHost::Screenshot(const char* name) {
  QApplication::processEvents();
  EXPECT_TRUE(host_->window().grab().save(Png(name), "PNG")) << name;
}

void TypedHost::Click(const char* button) {
  auto* b = Find<QWidget>(button);
  ASSERT_NE(b, nullptr) << button;
  // Qt does not deliver mouse clicks to a disabled widget, so clicking too early would do nothing.
  ASSERT_TRUE(QTest::qWaitFor([b] { return b->isEnabled(); }, kWaitMs)) << button << " stays disabled";
  // If the button opens a modal window, this call returns only after that window closes; a poll
  // that works in it must be started before.
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
  QApplication::processEvents();
}

}  // namespace retman::e2e

int main(int argc, char** argv) {
  // A fixed 1280x800 screen, style and font, as retman-host sets them; a
  // real X server when tests/x11/run-under-xvfb runs the test.
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" RETMAN_OFFSCREEN_CONFIG);
  // The constructor reads QT_QPA_PLATFORM, so the variable has to be set above it. Any value other
  // than exactly "xcb" has been replaced by the offscreen platform.
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("retman-host"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
