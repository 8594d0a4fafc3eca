// The stock evolution and the product consultation in retman-host's real
// window, against an in-process retman-server on a temporary demo database:
// the progress panel caught while the evolution runs (the window repaints
// between items), and the consultation window with a product's positions.
// What is checked is what the widgets show and what the database holds, with
// screenshots to look at.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <string>

#include "kit/data/format.h"
#include "typed_host.h"

namespace retman::e2e {
namespace {

constexpr int kExtraItems = 400;

class ToolWindows : public TypedHost {
 protected:
  void Open(const char* branch, const char* order) {
    ASSERT_NO_FATAL_FAILURE(LogIn("DEMO", "demo123", branch));
    ASSERT_NO_FATAL_FAILURE(OpenScreen());
    ASSERT_NO_FATAL_FAILURE(OpenOrder(order));
  }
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
    auto* list = ShownChild<QTableView>("dbgArquivo");
    auto* stock = ShownChild<QTableView>("dbgPosiEstoq");
    // The search runs once the 600 ms after the opening have passed.
    if ((!list || !stock || list->model()->rowCount() != 1 || stock->model()->rowCount() == 0) &&
        waited.elapsed() < kWaitMs)
      return;
    poll.stop();
    looked = true;
    if (!list || !stock) return;
    products = list->model()->rowCount();
    positions = stock->model()->rowCount();
    if (auto* available = ShownChild<QLineEdit>("nedDisponivel")) total = available->text();
    list->window()->grab().save(Png("e2e_consultation.png"), "PNG");
    // Escape is its cancel button.
    EXPECT_TRUE(PressKeys({QStringLiteral("Escape")}, {Qt::Key_Escape}));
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
    auto* date = ShownChild<QLineEdit>("depDtLanc");
    if ((!date || !date->isVisible()) && waited.elapsed() < kWaitMs) return;
    poll.stop();
    looked = true;
    if (!date) return;
    shown = date->text();
    date->window()->grab().save(Png("e2e_launch_date.png"), "PNG");
    // Escape is its cancel button.
    EXPECT_TRUE(PressKeys({QStringLiteral("Escape")}, {Qt::Key_Escape}));
  });
  poll.start();
  Click("sbtAltDtLanc");
  ASSERT_TRUE(QTest::qWaitFor([&] { return looked && QApplication::activeModalWidget() == nullptr; }, kWaitMs));
  EXPECT_EQ(QString::fromStdString(kit::FormatDateTime("dd/mm/yyyy", kit::Today())), shown);
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace retman::e2e
