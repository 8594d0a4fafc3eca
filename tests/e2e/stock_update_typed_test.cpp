// The stock update in retman-host's real window: the operator marks planned
// inputs with the mouse and posts them with Ctrl+A (real X keys under Xvfb,
// the tool-bar button offscreen); a planned quantity that differs from the
// moved one is refused in a real message box. Against an in-process
// retman-server on a temporary demo database; what is checked is what the
// widgets show and what the database holds, with screenshots to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/host_app.h"
#include "host/host_settings.h"
#include "host/login.h"
#include "host/main_window.h"
#include "kit/net/credentials.h"
#include "qtview/qt_desktop.h"
#include "server_fixture.h"

namespace {

constexpr int kWaitMs = 60000;
constexpr const char* kResinKeys =
    "CDFILIAL = '0001' AND NRRETEST = '0000000001' AND NRSEQRETPROD = '0001' AND CDPRODUTO = '0000000100'";
constexpr const char* kQuantityDiffers = "Quantidade Retirada não pode ser diferente da quantidade prevista 450.";
constexpr const char* kLeaving =
    "Ao sair da tela, caso a retirada não tenha sido efetuada, todas as alterações realizadas serão perdidas. Deseja "
    "continuar?";

int ColumnOf(const QTableView& table, const char* title) {
  for (int c = 0; c < table.model()->columnCount(); ++c)
    if (table.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == QString::fromUtf8(title)) return c;
  return -1;
}

std::filesystem::path ScreenshotDir() {
  const std::filesystem::path dir(qEnvironmentVariableIsSet("RETMAN_SCREENSHOT_DIR")
                                      ? qEnvironmentVariable("RETMAN_SCREENSHOT_DIR").toStdString()
                                      : std::string(RETMAN_SCREENSHOTS));
  std::filesystem::create_directories(dir);
  return dir;
}

QString Png(const char* name) { return QString::fromStdString((ScreenshotDir() / name).string()); }

class StockUpdateTyped : public ::testing::Test {
 protected:
  void Open(const char* operador = "DEMO", std::string password = "demo123") {
    host::LoginResult login = host::LoginWithPassword(QStringLiteral("127.0.0.1"), server_.port(),
                                                      QString::fromLatin1(operador), password);
    ASSERT_TRUE(login.logged) << login.error.toStdString();
    host::HostSettings settings;
    settings.server_host = QStringLiteral("127.0.0.1");
    settings.server_port = server_.port();
    settings.db_uri = QString::fromStdString(server_.db_uri());
    settings.branch = QStringLiteral("0001");
    host_ = std::make_unique<host::HostApp>(std::move(settings), *login.logged);
    // A box nobody expects is a failure, closed so the test goes on.
    host_->desktop().OnBoxShown = [this](QMessageBox& box) {
      const std::string text = box.text().toStdString();
      boxes_.push_back(text);
      const bool expected = text == expected_box_;
      if (!expected) ADD_FAILURE() << "unexpected box: " << text;
      QTimer::singleShot(0, &box, [&box, expected, text] {
        if (expected && text == kQuantityDiffers) box.grab().save(Png("e2e_stock_update_refused_box.png"), "PNG");
        for (QAbstractButton* b : box.buttons())
          if (b->text() == QStringLiteral("&Sim") || b->text() == QStringLiteral("OK")) return b->click();
        box.reject();
      });
    };
    host::MainWindow& window = host_->window();
    window.resize(1280, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWaitMs));
    QAction* menu = host_->window().findChild<QAction*>(QStringLiteral("mnuRetMan"));
    ASSERT_NE(menu, nullptr);
    menu->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Find<QWidget>("frmRetMan") != nullptr; }, kWaitMs));
    auto* order = Find<QLineEdit>("medOrdProd");
    auto* sub_order = Find<QLineEdit>("medSubOP");
    inputs_ = Find<QTableView>("dbgPadrao");
    for (QWidget* w : std::initializer_list<QWidget*>{order, sub_order, inputs_}) ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(order, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([order] { return QApplication::focusWidget() == order; }, kWaitMs));
    QTest::keyClicks(order, QStringLiteral("1001"));
    QTest::keyClick(order, Qt::Key_Tab);
    QTest::keyClicks(sub_order, QStringLiteral("A"));
    QTest::keyClick(sub_order, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([this] { return inputs_->model()->rowCount() == 4; }, kWaitMs));
  }

  void TearDown() override {
    if (host_) {
      expected_box_ = kLeaving;
      host_->window().mdi()->closeAllSubWindows();
      EXPECT_TRUE(QTest::qWaitFor([this] { return host_->window().mdi()->subWindowList().isEmpty(); }, kWaitMs));
      host_->desktop().OnBoxShown = nullptr;
      host_.reset();
    }
    kit::ClearSessionCredentials();
  }

  template <class W>
  W* Find(const char* name) {
    return host_->window().findChild<W*>(QString::fromLatin1(name));
  }
  void Screenshot(const char* name) {
    QApplication::processEvents();
    EXPECT_TRUE(host_->window().grab().save(Png(name), "PNG")) << name;
  }
  // A click on the mark cell of `row` (the column titled with the check symbol).
  void Mark(int row) {
    const int c = ColumnOf(*inputs_, "4");
    ASSERT_GE(c, 0);
    const QRect r = inputs_->visualRect(inputs_->model()->index(row, c));
    QTest::mouseClick(inputs_->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QApplication::processEvents();
  }
  // Ctrl+A where the keyboard is: real X keys on an X server, else the
  // tool-bar button the shortcut stands for.
  void Post() {
    auto* button = Find<QWidget>("sbtAtualEstoq");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, kWaitMs)) << "Atualizar Estoque stays off";
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
      QProcess p;
      p.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
      ASSERT_TRUE(QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, kWaitMs));
      ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    } else {
      QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    QApplication::processEvents();
  }
  std::string Launch() {
    kit::Variant v = server_.QueryValue(std::string("SELECT NRLANCESTQ FROM ITRETIRADAEST WHERE ") + kResinKeys);
    return v.IsNull() ? std::string() : v.AsString();
  }

  retman::testing::ServerFixture server_;
  std::unique_ptr<host::HostApp> host_;
  std::vector<std::string> boxes_;
  std::string expected_box_;
  QTableView* inputs_ = nullptr;
};

TEST_F(StockUpdateTyped, MarkedInputsArePostedByTheKeyboard) {
  Open();
  Mark(0);  // resin
  Mark(3);  // water
  Screenshot("e2e_stock_update_marked.png");
  Post();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Launch().empty(); }, kWaitMs))
      << (boxes_.empty() ? std::string("no box") : boxes_.back());
  EXPECT_EQ(server_.QueryValue(std::string("SELECT NRLANCESTQ FROM LOTITRETIEST WHERE ") + kResinKeys).AsString(),
            Launch());
  EXPECT_EQ(server_.QueryValue("SELECT IDAGUARETIRADA FROM ITRETIRADAEST WHERE NRORDPROD = '0000001001' AND "
                               "CDPRODUTO = '0000000104'")
                .AsString(),
            "S");
  auto* panel = Find<QWidget>("panCopiando");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([panel] { return !panel->isVisible(); }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([this] { return inputs_->model()->rowCount() == 4; }, kWaitMs));
  Screenshot("e2e_stock_update_posted.png");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(StockUpdateTyped, APlannedQuantityThatDiffersIsRefusedInABox) {
  server_.Exec("UPDATE PARAMAN SET IDBLOQRETMPREV = 'S'");
  Open();
  Mark(0);
  expected_box_ = kQuantityDiffers;
  Post();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes_.empty(); }, kWaitMs));
  EXPECT_EQ(boxes_, std::vector<std::string>{kQuantityDiffers});
  EXPECT_EQ(Launch(), "");
  auto* panel = Find<QWidget>("panCopiando");
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->isVisible());
  Screenshot("e2e_stock_update_refused.png");
}

// JOAO's group needs an "IINP" holder to confirm: the host's confirmation
// window comes up, DEMO types his password, and the inputs are posted.
TEST_F(StockUpdateTyped, AnotherOperatorConfirmsInTheAuthorisationWindow) {
  Open("JOAO", "joao123");
  Mark(0);
  bool seen = false;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* window = nullptr;
    // The form's view carries its name, inside the dialog the desktop shows it in.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && (top->objectName() == QStringLiteral("frmConfAutoriza") ||
                               top->findChild<QWidget*>(QStringLiteral("frmConfAutoriza"))))
        window = top;
    if (!window || !QTest::qWaitForWindowExposed(window, 1000)) return;
    poll.stop();
    seen = true;
    auto* code = window->findChild<QLineEdit*>(QStringLiteral("medOperador"));
    auto* password = window->findChild<QLineEdit*>(QStringLiteral("edtSenha"));
    auto* confirm = window->findChild<QWidget*>(QStringLiteral("sbtConfirm"));
    if (!code || !password || !confirm) {
      ADD_FAILURE() << "the confirmation window lacks its fields";
      window->close();
      return;
    }
    QTest::keyClicks(code, QStringLiteral("DEMO"));
    QTest::keyClicks(password, QStringLiteral("demo123"));
    QApplication::processEvents();
    window->grab().save(Png("e2e_stock_update_confirmation.png"), "PNG");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::mouseClick(confirm, Qt::LeftButton, Qt::NoModifier, confirm->rect().center());
  });
  poll.start();
  Post();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Launch().empty(); }, kWaitMs))
      << (boxes_.empty() ? std::string("no box") : boxes_.back());
  EXPECT_TRUE(seen);
  EXPECT_EQ(server_.QueryValue("SELECT CDOPERCONF FROM LOGAUTORIZA WHERE CDOPERADOR = 'JOAO' AND IDRESULTADO = 'S'")
                .AsString(),
            "DEMO");
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" RETMAN_OFFSCREEN_CONFIG);
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("retman-host"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
