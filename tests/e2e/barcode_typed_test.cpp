// The barcode tool in retman-host's real window: the operator opens the
// reading dialog from the tool bar and scans three labels, typed key by key
// as a keyboard-wedge scanner types them (a layout label, a GS1 label and a
// GS1 label whose check digit is wrong, which the dialog refuses), and
// confirms. The demo plant writes readings ("S"): the two inputs read are
// marked, the stock update is enabled and the database holds the lot items
// read. Against an in-process retman-server on a temporary demo database,
// with screenshots of the dialog and the screen to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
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

std::filesystem::path ScreenshotDir() {
  const std::filesystem::path dir(qEnvironmentVariableIsSet("RETMAN_SCREENSHOT_DIR")
                                      ? qEnvironmentVariable("RETMAN_SCREENSHOT_DIR").toStdString()
                                      : std::string(RETMAN_SCREENSHOTS));
  std::filesystem::create_directories(dir);
  return dir;
}
QString Png(const char* name) { return QString::fromStdString((ScreenshotDir() / name).string()); }

class BarcodeTyped : public ::testing::Test {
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
  // The picture of a cell of the planned-input grid.
  QImage Cell(int row, int column) {
    QApplication::processEvents();
    const QRect r = inputs_->visualRect(inputs_->model()->index(row, column));
    return inputs_->viewport()->grab(r).toImage();
  }
  int CheckColumn() {
    for (int c = 0; c < inputs_->model()->columnCount(); ++c)
      if (inputs_->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == QStringLiteral("4")) return c;
    return -1;
  }

  retman::testing::ServerFixture server_;
  std::unique_ptr<host::HostApp> host_;
  std::vector<std::string> boxes_;
  std::string expected_box_;
  QTableView* inputs_ = nullptr;
};

TEST_F(BarcodeTyped, ThreeLabelsScannedOneRefusedMarkTheInputsRead) {
  const int check = CheckColumn();
  ASSERT_GE(check, 0);
  // Rows other than the current one (the first) look alike when unmarked.
  const QImage unmarked = Cell(2, check);
  ASSERT_EQ(Cell(1, check), unmarked);

  // The labels of docs/barcode-labels.md: the resin by the branch's layout,
  // the titanium in GS1 (GTIN, lot, net weight 250 kg) with the separators a
  // scanner sends as Ctrl+] (written "|" here), and a GS1 label whose check
  // digit is wrong.
  const std::vector<QString> labels = {QStringLiteral("0001;01.001.0001;000001;000001;RA2405-118;0001;450"),
                                       QStringLiteral("]C10117891000100025|10TI2404-220|3100000250"),
                                       QStringLiteral("]C10117891000100019" "3100000200")};
  int read = -1, refused = -1;
  QString refusal;
  bool looked = false;
  QTimer poll;
  poll.setInterval(50);
  QElapsedTimer waited;
  waited.start();
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QLineEdit* edit = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (!edit && top->isVisible()) edit = top->findChild<QLineEdit*>(QStringLiteral("edtLeitura"));
    if (!edit && waited.elapsed() < kWaitMs) return;
    poll.stop();
    looked = true;
    if (!edit) return;
    QWidget* dialog = edit->window();
    auto* grid = dialog->findChild<QTableView*>(QStringLiteral("dbgLeitura"));
    auto* refusals = dialog->findChild<QTableView*>(QStringLiteral("dbgRecusadas"));
    if (!grid || !refusals) return;
    QTest::qWaitFor([edit] { return QApplication::focusWidget() == edit; }, kWaitMs);
    for (const QString& label : labels) {
      const QStringList parts = label.split(QLatin1Char('|'));
      for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
          QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_BracketRight, QString(QChar(0x1D)), Qt::ControlModifier);
        QTest::keyClicks(edit, parts[i]);
      }
      QTest::keyClick(edit, Qt::Key_Return);
    }
    QTest::qWaitFor([&] { return grid->model()->rowCount() + refusals->model()->rowCount() == 3; }, kWaitMs);
    read = grid->model()->rowCount();
    refused = refusals->model()->rowCount();
    if (refused > 0) refusal = refusals->model()->data(refusals->model()->index(0, 1)).toString();
    QApplication::processEvents();
    dialog->grab().save(Png("e2e_barcode_reading_dialog.png"), "PNG");
    auto* confirm = dialog->findChild<QWidget*>(QStringLiteral("sbtConfirm"));
    if (confirm) QTest::mouseClick(confirm, Qt::LeftButton, Qt::NoModifier, confirm->rect().center());
  });
  poll.start();
  auto* button = Find<QWidget>("sbtCodBarras");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, kWaitMs));
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return looked && QApplication::activeModalWidget() == nullptr; }, kWaitMs));

  EXPECT_EQ(read, 2);
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(refusal.toStdString(), "Etiqueta GS1: dígito verificador do GTIN 17891000100019 inválido.");
  // The screen on the input of the last label read, with the lot items written.
  QApplication::processEvents();
  EXPECT_TRUE(host_->window().grab().save(Png("e2e_barcode_screen_after_reading.png"), "PNG"));
  // The resin and the titanium are marked; the calcite is not. Seen with the
  // water current, so that no row read is the selected one.
  int quantity = -1;
  for (int c = 0; c < inputs_->model()->columnCount(); ++c)
    if (inputs_->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == QStringLiteral("Qtde. Prevista"))
      quantity = c;
  ASSERT_GE(quantity, 0);
  const QRect water = inputs_->visualRect(inputs_->model()->index(3, quantity));
  QTest::mouseClick(inputs_->viewport(), Qt::LeftButton, Qt::NoModifier, water.center());
  EXPECT_EQ(Cell(2, check), unmarked);
  EXPECT_NE(Cell(0, check), unmarked);
  EXPECT_EQ(Cell(0, check), Cell(1, check));
  EXPECT_TRUE(Find<QWidget>("sbtAtualEstoq")->isEnabled());
  // Written as the inputs' withdrawals.
  auto items = [this](const char* product) {
    return server_
        .QueryValue("SELECT GROUP_CONCAT(T, ', ') FROM (SELECT L.IDTPRETEST || ' ' || L.NRLOTEESTQ || ' ' || "
                    "L.QTRETPROD AS T FROM LOTITRETIEST L JOIN ITRETIRADAEST I ON I.CDFILIAL = L.CDFILIAL AND "
                    "I.NRRETEST = L.NRRETEST AND I.NRSEQRETPROD = L.NRSEQRETPROD WHERE I.NRORDPROD = '0000001001' "
                    "AND L.CDPRODUTO = ? ORDER BY L.NRSEQRETLOTE)",
                    {product})
        .AsString();
  };
  EXPECT_EQ(items("0000000100"), "R RA2405-118 450.0");
  EXPECT_EQ(items("0000000101"), "D TI2404-220 20.0, R TI2404-220 250.0");
  QApplication::processEvents();
  EXPECT_TRUE(host_->window().grab().save(Png("e2e_barcode_inputs_marked.png"), "PNG"));
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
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
