// Lot items recorded in retman-host's real window, by mouse and keys: a
// withdrawal whose position comes from the stock picker, a return of what the
// order withdrew, and a return above the withdrawn total that the screen
// refuses. Against an in-process retman-server on a temporary demo database;
// what is checked is what the widgets show and what the database holds, with
// screenshots to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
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
constexpr const char* kReturnAboveWithdrawn =
    "Quantidade prevista devolvida deve ser menor ou igual quantidade prevista retirada. Quantidade prevista "
    "retirada: 300.";

int ColumnOf(const QTableView& table, const char* title) {
  for (int c = 0; c < table.model()->columnCount(); ++c)
    if (table.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == QString::fromUtf8(title)) return c;
  return -1;
}

QString Cell(const QTableView& table, int row, const char* title) {
  const int c = ColumnOf(table, title);
  return c < 0 ? QStringLiteral("(no column %1)").arg(QString::fromUtf8(title))
               : table.model()->data(table.model()->index(row, c), Qt::DisplayRole).toString();
}

std::filesystem::path ScreenshotDir() {
  const std::filesystem::path dir(qEnvironmentVariableIsSet("RETMAN_SCREENSHOT_DIR")
                                      ? qEnvironmentVariable("RETMAN_SCREENSHOT_DIR").toStdString()
                                      : std::string(RETMAN_SCREENSHOTS));
  std::filesystem::create_directories(dir);
  return dir;
}

class LotItemsTyped : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string password = "demo123";
    host::LoginResult login = host::LoginWithPassword(QStringLiteral("127.0.0.1"), server_.port(),
                                                      QStringLiteral("DEMO"), password);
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
      QTimer::singleShot(0, &box, [this, &box, expected] {
        if (expected && expected_box_ == kReturnAboveWithdrawn) box.grab().save(Png("e2e_lot_return_refused_box.png"), "PNG");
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
    order_ = Find<QLineEdit>("medOrdProd");
    inputs_ = Find<QTableView>("dbgPadrao");
    lots_ = Find<QTableView>("dbgInsuReq");
    auto* sub_order = Find<QLineEdit>("medSubOP");
    for (QWidget* w : std::initializer_list<QWidget*>{order_, sub_order, inputs_, lots_}) ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(order_, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == order_; }, kWaitMs));
    QTest::keyClicks(order_, QStringLiteral("1001"));
    QTest::keyClick(order_, Qt::Key_Tab);
    QTest::keyClicks(sub_order, QStringLiteral("A"));
    QTest::keyClick(sub_order, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([this] { return inputs_->model()->rowCount() == 4; }, kWaitMs));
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
    return host_->window().findChild<W*>(QString::fromLatin1(name));
  }
  static QString Png(const char* name) { return QString::fromStdString((ScreenshotDir() / name).string()); }
  void Screenshot(const char* name) {
    QApplication::processEvents();
    EXPECT_TRUE(host_->window().grab().save(Png(name), "PNG")) << name;
  }

  void ClickCell(QTableView& table, int row, const char* title) {
    const int c = ColumnOf(table, title);
    ASSERT_GE(c, 0) << title;
    const QRect r = table.visualRect(table.model()->index(row, c));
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
  void Click(const char* button) {
    auto* b = Find<QWidget>(button);
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(QTest::qWaitFor([b] { return b->isEnabled(); }, kWaitMs)) << button << " stays disabled";
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    QApplication::processEvents();
  }

  // The edit button of the current lot cell opens the stock picker (modal);
  // Enter there takes the first position offered. Answers its rows.
  int PickFirstPosition(int row, const char* title) {
    int rows = -1;
    bool looked = false;
    QTimer poll;
    poll.setInterval(50);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QTableView* list = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (!list && top->isVisible()) list = top->findChild<QTableView*>(QStringLiteral("dbgPesquisa"));
      if (!list && waited.elapsed() < kWaitMs) return;
      poll.stop();
      looked = true;
      if (!list) return;
      rows = list->model()->rowCount();
      const std::string name = "e2e_lot_picker_" + std::to_string(++pickers_) + ".png";
      list->window()->grab().save(Png(name.c_str()), "PNG");
      QTest::keyClick(list, Qt::Key_Return);
    });
    poll.start();
    const int c = ColumnOf(*lots_, title);
    const QRect r = lots_->visualRect(lots_->model()->index(row, c));
    QTest::mouseClick(lots_->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.right() - 4, r.center().y()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return looked && QApplication::activeModalWidget() == nullptr; }, kWaitMs));
    return rows;
  }

  std::int64_t Count(const std::string& where) {
    return server_.QueryValue("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = '0001' AND " + where).AsInteger();
  }

  retman::testing::ServerFixture server_;
  std::unique_ptr<host::HostApp> host_;
  std::vector<std::string> boxes_;
  std::string expected_box_ = "Cancela as alterações efetuadas?";
  QLineEdit* order_ = nullptr;
  QTableView* inputs_ = nullptr;
  QTableView* lots_ = nullptr;
  int pickers_ = 0;
};

TEST_F(LotItemsTyped, AWithdrawalRecordedThroughTheStockPicker) {
  // The calcite input (third row) has no lot item yet.
  ClickCell(*inputs_, 2, "Qtde. Prevista");
  ASSERT_EQ(lots_->model()->rowCount(), 0);
  const std::string input = "NRRETEST = '0000000002' AND NRSEQRETPROD = '0001'";
  ASSERT_EQ(Count(input), 0);
  lots_->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  Click("sbtIncluir");
  ASSERT_TRUE(QTest::qWaitFor([this] { return lots_->model()->rowCount() == 1; }, kWaitMs));
  EXPECT_EQ(Cell(*lots_, 0, "Tp. Movi."), QStringLiteral("Retirada"));
  // The new item waits in its warehouse, whose button lists the positions.
  EXPECT_GT(PickFirstPosition(0, "Almoxarifado"), 0);
  EXPECT_EQ(Cell(*lots_, 0, "Almoxarifado"), QStringLiteral("ALMOX. MATERIA-PRIMA"));
  EXPECT_EQ(Cell(*lots_, 0, "Lote"), QStringLiteral("CC2405-002"));
  ClickCell(*lots_, 0, "Qtde. Prevista");
  QTest::keyClicks(lots_, QStringLiteral("40"));
  Click("sbtConfirmar");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Count(input) == 1; }, kWaitMs))
      << (boxes_.empty() ? std::string("no box") : boxes_.back());
  EXPECT_EQ(server_.QueryValue("SELECT NRSEQRETLOTE || ' ' || IDTPRETEST || ' ' || NRLOTEESTQ || ' ' || QTRETPROD "
                               "FROM LOTITRETIEST WHERE CDFILIAL = '0001' AND " + input).AsString(),
            "001 R CC2405-002 40.0");
  EXPECT_EQ(Cell(*lots_, 0, "Qtde. Prevista"), QStringLiteral("40,000"));
  // Saved: the lot grid's commands are its browsing ones again.
  std::string commands;
  for (const char* b : {"sbtIncluir", "sbtAlterar", "sbtExcluir", "sbtConfirmar", "sbtCancelar"})
    commands += std::string(b) + (Find<QWidget>(b)->isEnabled() ? "+ " : "- ");
  EXPECT_EQ(commands, "sbtIncluir+ sbtAlterar+ sbtExcluir+ sbtConfirmar- sbtCancelar- ");
  Screenshot("e2e_lot_withdrawal_saved.png");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(LotItemsTyped, AReturnOfWhatTheOrderWithdrewAndOneAboveItRefused) {
  // The resin input (first row): 300 withdrawn from RA2405-118.
  ClickCell(*inputs_, 0, "Qtde. Prevista");
  ASSERT_TRUE(QTest::qWaitFor([this] { return lots_->model()->rowCount() == 1; }, kWaitMs));
  const std::string input = "NRRETEST = '0000000001' AND NRSEQRETPROD = '0001'";
  ASSERT_EQ(Count(input), 1);
  auto record_return = [&](const char* quantity) {
    lots_->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    Click("sbtIncluir");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lots_->model()->rowCount() == Count(input) + 1; }, kWaitMs));
    // A new item takes the place of the current one, the first after a load.
    const int row = 0;
    ASSERT_TRUE(Cell(*lots_, row, "Lote").isEmpty());
    // A double click on the kind turns the withdrawal into a return.
    DoubleClickCell(*lots_, row, "Tp. Movi.");
    ASSERT_EQ(Cell(*lots_, row, "Tp. Movi."), QStringLiteral("Devolvida"));
    ClickCell(*lots_, row, "Almoxarifado");
    // A return's list is what the order withdrew.
    EXPECT_EQ(PickFirstPosition(row, "Almoxarifado"), 1);
    EXPECT_EQ(Cell(*lots_, row, "Lote"), QStringLiteral("RA2405-118"));
    ClickCell(*lots_, row, "Qtde. Prevista");
    QTest::keyClicks(lots_, QString::fromLatin1(quantity));
    Click("sbtConfirmar");
  };
  // More than was withdrawn: refused, and nothing reaches the database.
  expected_box_ = kReturnAboveWithdrawn;
  record_return("500");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.empty(); }, kWaitMs));
  EXPECT_EQ(boxes_.back(), kReturnAboveWithdrawn);
  EXPECT_EQ(Count(input), 1);
  Screenshot("e2e_lot_return_refused.png");
  // Given up with the toolbar's cancel, which also gives the order up.
  expected_box_ = "Cancela as alterações efetuadas?";
  Click("sbtCancelar");
  ASSERT_TRUE(QTest::qWaitFor([&] { return lots_->model()->rowCount() == 1; }, kWaitMs));
  EXPECT_EQ(server_.QueryValue("SELECT COUNT(*) FROM TRAVAOP WHERE NRORDPROD = '0000001001'").AsInteger(), 0);

  // Within what was withdrawn: saved as the second item.
  boxes_.clear();
  record_return("12");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Count(input) == 2; }, kWaitMs))
      << (boxes_.empty() ? std::string("no box") : boxes_.back());
  EXPECT_EQ(server_.QueryValue("SELECT IDTPRETEST || ' ' || NRLOTEESTQ || ' ' || QTRETPROD FROM LOTITRETIEST WHERE "
                               "CDFILIAL = '0001' AND NRSEQRETLOTE = '002' AND " + input).AsString(),
            "D RA2405-118 12.0");
  ASSERT_TRUE(QTest::qWaitFor([&] { return lots_->model()->rowCount() == 2; }, kWaitMs));
  Screenshot("e2e_lot_return_saved.png");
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
