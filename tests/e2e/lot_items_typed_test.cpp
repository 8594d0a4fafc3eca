// Lot items recorded in retman-host's real window, by mouse and keys: a
// withdrawal whose position comes from the stock picker, a return of what the
// order withdrew, and a return above the withdrawn total that the screen
// refuses. Against an in-process retman-server on a temporary demo database;
// what is checked is what the widgets show and what the database holds, with
// screenshots to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <string>

#include "typed_host.h"

namespace {

using namespace retman::e2e;

constexpr const char* kReturnAboveWithdrawn =
    "Quantidade prevista devolvida deve ser menor ou igual quantidade prevista retirada. Quantidade prevista "
    "retirada: 300.";

class LotItemsTyped : public TypedHost {
 protected:
  void SetUp() override {
    expected_box_ = "Cancela as alterações efetuadas?";
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(OpenScreen());
    ASSERT_NO_FATAL_FAILURE(OpenOrder());
  }

  void OnExpectedBox(QMessageBox& box, const std::string& text) override {
    if (text == kReturnAboveWithdrawn) box.grab().save(Png("e2e_lot_return_refused_box.png"), "PNG");
  }

  // The edit button of the current lot cell opens the stock picker (modal);
  // Enter there takes the first position offered. Answers its rows.
  int PickFirstPosition(int row, const char* title) {
    int rows = -1;
    ModalPoll poll([&] { return ShownChild<QTableView>("dbgPesquisa"); }, [&](QTableView* list) {
      rows = list->model()->rowCount();
      const std::string name = "e2e_lot_picker_" + std::to_string(++pickers_) + ".png";
      list->window()->grab().save(Png(name.c_str()), "PNG");
      QTest::keyClick(list, Qt::Key_Return);
    });
    const int c = ColumnOf(*lots_, title);
    const QRect r = lots_->visualRect(lots_->model()->index(row, c));
    QTest::mouseClick(lots_->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.right() - 4, r.center().y()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return poll.closed(); }, kWaitMs));
    return rows;
  }

  std::int64_t Count(const std::string& where) {
    return server_.QueryValue("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = '0001' AND " + where).AsInteger();
  }

  int pickers_ = 0;
};

// No mouse: order 1004 typed, Down to its box (withdrawn only, so the
// kind column takes no typing), Alt+PgDn to its empty lot list, and the
// Insert key starts a withdrawal there as the tool bar's insert does.
class LotInsertKeyTyped : public TypedHost {};

TEST_F(LotInsertKeyTyped, TheInsertKeyStartsAnItemInAnEmptyLotList) {
  expected_box_ = "Cancela as alterações efetuadas?";
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_NO_FATAL_FAILURE(OpenScreen());
  order_ = Find<QLineEdit>("medOrdProd");
  sub_order_ = Find<QLineEdit>("medSubOP");
  inputs_ = Find<QTableView>("dbgPadrao");
  lots_ = Find<QTableView>("dbgInsuReq");
  for (QWidget* w : std::initializer_list<QWidget*>{order_, sub_order_, inputs_, lots_}) ASSERT_NE(w, nullptr);
  ASSERT_TRUE(FocusIs(order_));
  QTest::keyClicks(order_, QStringLiteral("1004"));
  QTest::keyClick(order_, Qt::Key_Tab);
  ASSERT_TRUE(FocusIs(sub_order_));
  QTest::keyClicks(sub_order_, QStringLiteral("A"));
  QTest::keyClick(sub_order_, Qt::Key_Tab);
  ASSERT_TRUE(QTest::qWaitFor([this] { return inputs_->model()->rowCount() == 5; }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([this] { return inputs_->hasFocus(); }, kWaitMs)) << "the grid lacks the keyboard";
  ASSERT_TRUE(PressKeys({QStringLiteral("Down"), QStringLiteral("Down")}, {Qt::Key_Down, Qt::Key_Down}));
  // The row indicator shows the current record.
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return inputs_->model()->headerData(2, Qt::Vertical).toString() == QStringLiteral("\u25B6"); },
      kWaitMs));
  ASSERT_EQ(lots_->model()->rowCount(), 0);
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    ASSERT_TRUE(XdotoolKeys({QStringLiteral("alt+Next")}));
  } else {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::AltModifier);
  }
  ASSERT_TRUE(QTest::qWaitFor([this] { return lots_->hasFocus(); }, kWaitMs)) << "Alt+PgDn left the keyboard";
  ASSERT_TRUE(PressKeys({QStringLiteral("Insert")}, {Qt::Key_Insert}));
  ASSERT_TRUE(QTest::qWaitFor([this] { return lots_->model()->rowCount() == 1; }, kWaitMs)) << "no new item";
  EXPECT_EQ(Cell(*lots_, 0, "Tp. Movi."), QStringLiteral("Retirada"));
  Screenshot("e2e_lot_insert_key.png");
  Click("sbtCancelar");
  ASSERT_TRUE(QTest::qWaitFor([this] { return lots_->model()->rowCount() == 0; }, kWaitMs));
}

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
