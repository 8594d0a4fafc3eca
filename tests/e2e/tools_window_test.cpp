// The stock evolution and the product consultation in retman-host's real
// window, against an in-process retman-server on a temporary demo database:
// the progress panel caught while the evolution runs (the window repaints
// between items), and the consultation window with a product's positions.
// What is checked is what the widgets show and what the database holds, with
// screenshots to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QProgressBar>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/host_app.h"
#include "host/host_settings.h"
#include "host/login.h"
#include "host/main_window.h"
#include "kit/data/format.h"
#include "kit/net/credentials.h"
#include "qtview/qt_desktop.h"
#include "server_fixture.h"

namespace {

constexpr int kWaitMs = 60000;
constexpr int kExtraItems = 400;

std::filesystem::path ScreenshotDir() {
  const std::filesystem::path dir(qEnvironmentVariableIsSet("RETMAN_SCREENSHOT_DIR")
                                      ? qEnvironmentVariable("RETMAN_SCREENSHOT_DIR").toStdString()
                                      : std::string(RETMAN_SCREENSHOTS));
  std::filesystem::create_directories(dir);
  return dir;
}
QString Png(const char* name) { return QString::fromStdString((ScreenshotDir() / name).string()); }

class ToolWindows : public ::testing::Test {
 protected:
  void Open(const char* branch, const char* order) {
    std::string password = "demo123";
    host::LoginResult login = host::LoginWithPassword(QStringLiteral("127.0.0.1"), server_.port(),
                                                      QStringLiteral("DEMO"), password);
    ASSERT_TRUE(login.logged) << login.error.toStdString();
    host::HostSettings settings;
    settings.server_host = QStringLiteral("127.0.0.1");
    settings.server_port = server_.port();
    settings.db_uri = QString::fromStdString(server_.db_uri());
    settings.branch = QString::fromLatin1(branch);
    host_ = std::make_unique<host::HostApp>(std::move(settings), *login.logged);
    host_->desktop().OnBoxShown = [this](QMessageBox& box) {
      boxes_.push_back(box.text().toStdString());
      if (box.text().toStdString() != expected_box_) ADD_FAILURE() << "unexpected box: " << box.text().toStdString();
      QTimer::singleShot(0, &box, [&box] {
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
    QAction* menu = window.findChild<QAction*>(QStringLiteral("mnuRetMan"));
    ASSERT_NE(menu, nullptr);
    menu->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Find<QWidget>("frmRetMan") != nullptr; }, kWaitMs));
    auto* order_edit = Find<QLineEdit>("medOrdProd");
    auto* sub_order = Find<QLineEdit>("medSubOP");
    inputs_ = Find<QTableView>("dbgPadrao");
    ASSERT_TRUE(order_edit && sub_order && inputs_);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(order_edit, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([order_edit] { return QApplication::focusWidget() == order_edit; }, kWaitMs));
    QTest::keyClicks(order_edit, QString::fromLatin1(order));
    QTest::keyClick(order_edit, Qt::Key_Tab);
    QTest::keyClicks(sub_order, QStringLiteral("A"));
    QTest::keyClick(sub_order, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([this] { return inputs_->model()->rowCount() > 0; }, kWaitMs));
  }

  void TearDown() override {
    if (host_) {
      expected_box_ = "Ao sair da tela, caso a retirada não tenha sido efetuada, todas as alterações realizadas "
                      "serão perdidas. Deseja continuar?";
      host_->window().mdi()->closeAllSubWindows();
      EXPECT_TRUE(QTest::qWaitFor([this] { return host_->window().mdi()->subWindowList().isEmpty(); }, kWaitMs));
      host_->desktop().OnBoxShown = nullptr;
      host_.reset();
    }
    kit::ClearSessionCredentials();
  }

  template <class W>
  W* Find(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (W* w = top->findChild<W*>(QString::fromLatin1(name))) return w;
    return nullptr;
  }
  void Click(const char* button) {
    auto* b = Find<QWidget>(button);
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(QTest::qWaitFor([b] { return b->isEnabled(); }, kWaitMs)) << button << " stays disabled";
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    QApplication::processEvents();
  }

  retman::testing::ServerFixture server_;
  std::unique_ptr<host::HostApp> host_;
  std::vector<std::string> boxes_;
  std::string expected_box_;
  QTableView* inputs_ = nullptr;
};

TEST_F(ToolWindows, TheProgressPanelMovesWhileTheEvolutionRuns) {
  // Joinville evolves from the screen here, and its carbonate withdrawal's
  // launch holds many more items, so that the run takes a while.
  server_.Exec("UPDATE PARAMAN SET IDUTBALCWTFECHOP = 'N' WHERE CDFILIAL = '0002'");
  server_.Exec("UPDATE PARAMFILIAL SET IDESTONLINE = 'S' WHERE CDFILIAL = '0002'");
  const std::string launch =
      server_.QueryValue("SELECT NRLANCESTQ FROM ITRETIRADAEST WHERE CDFILIAL = '0002' AND NRORDPROD = '0000002001' "
                         "AND CDPRODUTO = '0000000102'")
          .AsString();
  const double today = std::floor(kit::Today().days);
  for (int i = 2; i <= kExtraItems + 1; ++i) {
    char seq[8];
    std::snprintf(seq, sizeof seq, "%04d", i);
    server_.Exec("INSERT INTO ITLANCTOEST (CDFILIAL, NRLANCESTQ, NRSEQUITEM, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, "
                 "NRLOTEESTQ, NRSUBLOTE, DTLANCTOEST, QTLANCTOEST, VRLANCTOEST, IDEVOLESTOQ) VALUES ('0002', ?, ?, "
                 "'0000000102', '000001', '000001', 'CC2405-900', '0001', ?, -0.5, 0, 'N')",
                 {launch, std::string(seq), today - i % 3});
  }
  server_.Exec("UPDATE POSIESTOQ SET QTTOTALESTOQ = QTTOTALESTOQ - ? WHERE CDFILIAL = '0002' AND "
               "NRLOTEESTQ = 'CC2405-900'",
               {kExtraItems * 0.5});
  Open("0002", "2001");

  // Caught from the event loop the run lets through between items.
  int seen_value = -1, seen_max = -1;
  QString seen_line;
  QTimer poll;
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* panel = Find<QWidget>("panProgresso");
    auto* bar = Find<QProgressBar>("ggProgresso");
    auto* line = Find<QLabel>("lblProgresso");
    if (seen_value >= 0 || !panel || !bar || !line || !panel->isVisible()) return;
    if (bar->maximum() < kExtraItems || bar->value() < kExtraItems / 2) return;
    seen_value = bar->value();
    seen_max = bar->maximum();
    seen_line = line->text();
    host_->window().grab().save(Png("e2e_evolution_progress.png"), "PNG");
  });
  poll.start();
  Click("sbtEvolEstq");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return server_.QueryValue("SELECT COUNT(*) FROM ITLANCTOEST WHERE CDFILIAL = '0002' AND NRLANCESTQ = ? AND "
                                  "IDEVOLESTOQ = 'S'",
                                  {launch})
                   .AsInteger() == kExtraItems + 1 &&
               !Find<QWidget>("panProgresso")->isVisible();
      },
      kWaitMs));
  poll.stop();
  EXPECT_EQ(kExtraItems + 1, seen_max);
  EXPECT_GT(seen_value, 0);
  EXPECT_LT(seen_value, seen_max);
  EXPECT_TRUE(seen_line.startsWith(QStringLiteral("Atualizando estoque do produto: 01.001.0003"))) << seen_line.toStdString();
  EXPECT_FALSE(Find<QWidget>("sbtEvolEstq")->isEnabled());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ToolWindows, TheConsultationShowsTheInputsProductAndItsPositions) {
  Open("0001", "1001");
  bool looked = false;
  int products = -1, positions = -1;
  QString total;
  QTimer poll;
  poll.setInterval(50);
  QElapsedTimer waited;
  waited.start();
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* list = Find<QTableView>("dbgArquivo");
    auto* stock = Find<QTableView>("dbgPosiEstoq");
    // The search runs once the 600 ms after the opening have passed.
    if ((!list || !stock || list->model()->rowCount() != 1 || stock->model()->rowCount() == 0) &&
        waited.elapsed() < kWaitMs)
      return;
    poll.stop();
    looked = true;
    if (!list || !stock) return;
    products = list->model()->rowCount();
    positions = stock->model()->rowCount();
    if (auto* available = Find<QLineEdit>("nedDisponivel")) total = available->text();
    list->window()->grab().save(Png("e2e_consultation.png"), "PNG");
    if (auto* cancel = Find<QWidget>("sbtCancel")) QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center());
  });
  poll.start();
  Click("sbtConsProd");
  ASSERT_TRUE(QTest::qWaitFor([&] { return looked && QApplication::activeModalWidget() == nullptr; }, kWaitMs));
  EXPECT_EQ(1, products);
  EXPECT_EQ(4, positions);
  EXPECT_EQ(QStringLiteral("2.575,00000"), total);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ToolWindows, TheLaunchDateDialogOpensOnToday) {
  Open("0001", "1001");
  // The check column marks the first planned input, which enables the command.
  const QRect cell = inputs_->visualRect(inputs_->model()->index(0, 0));
  QTest::mouseClick(inputs_->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QApplication::processEvents();
  bool looked = false;
  QString shown;
  QTimer poll;
  poll.setInterval(50);
  QElapsedTimer waited;
  waited.start();
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* date = Find<QLineEdit>("depDtLanc");
    if ((!date || !date->isVisible()) && waited.elapsed() < kWaitMs) return;
    poll.stop();
    looked = true;
    if (!date) return;
    shown = date->text();
    date->window()->grab().save(Png("e2e_launch_date.png"), "PNG");
    if (auto* cancel = Find<QWidget>("sbtCancel")) QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center());
  });
  poll.start();
  Click("sbtAltDtLanc");
  ASSERT_TRUE(QTest::qWaitFor([&] { return looked && QApplication::activeModalWidget() == nullptr; }, kWaitMs));
  EXPECT_EQ(QString::fromStdString(kit::FormatDateTime("dd/mm/yyyy", kit::Today())), shown);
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
