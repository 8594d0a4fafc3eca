// The barcode tool in retman-host's real window: the operator opens the
// reading dialog from the tool bar and scans three labels, typed key by key
// as a keyboard-wedge scanner types them (a layout label, a GS1 label and a
// GS1 label whose check digit is wrong, which the dialog refuses), and
// confirms. The demo plant writes readings ("S"): the two inputs read are
// marked, the stock update is enabled and the database holds the lot items
// read. Against an in-process retman-server on a temporary demo database,
// with screenshots of the dialog and the screen to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <vector>

#include "typed_host.h"

namespace {

using namespace retman::e2e;

class BarcodeTyped : public TypedHost {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(OpenScreen());
    ASSERT_NO_FATAL_FAILURE(OpenOrder());
  }

  // The picture of a cell of the planned-input grid.
  QImage Cell(int row, int column) { return CellImage(*inputs_, row, column); }
};

TEST_F(BarcodeTyped, ThreeLabelsScannedOneRefusedMarkTheInputsRead) {
  const int check = ColumnOf(*inputs_, "4");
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
  ModalPoll poll([&] { return ShownChild<QLineEdit>("edtLeitura"); }, [&](QLineEdit* edit) {
    QWidget* dialog = edit->window();
    auto* grid = dialog->findChild<QTableView*>(QStringLiteral("dbgLeitura"));
    auto* refusals = dialog->findChild<QTableView*>(QStringLiteral("dbgRecusadas"));
    if (!grid || !refusals) return;
    if (!QTest::qWaitFor([edit] { return QApplication::focusWidget() == edit; }, kWaitMs))
      ADD_FAILURE() << "the reading dialog's edit never took the focus";
    for (const QString& label : labels) {
      const QStringList parts = label.split(QLatin1Char('|'));
      for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
          QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_BracketRight, QString(QChar(0x1D)), Qt::ControlModifier);
        QTest::keyClicks(edit, parts[i]);
      }
      QTest::keyClick(edit, Qt::Key_Return);
    }
    if (!QTest::qWaitFor([&] { return grid->model()->rowCount() + refusals->model()->rowCount() == 3; }, kWaitMs))
      ADD_FAILURE() << "three labels were not all read or refused";
    read = grid->model()->rowCount();
    refused = refusals->model()->rowCount();
    if (refused > 0) refusal = refusals->model()->data(refusals->model()->index(0, 1)).toString();
    QApplication::processEvents();
    dialog->grab().save(Png("e2e_barcode_reading_dialog.png"), "PNG");
    auto* confirm = dialog->findChild<QWidget*>(QStringLiteral("sbtConfirm"));
    if (confirm) QTest::mouseClick(confirm, Qt::LeftButton, Qt::NoModifier, confirm->rect().center());
  });
  auto* button = Find<QWidget>("sbtCodBarras");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, kWaitMs));
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return poll.closed(); }, kWaitMs));

  EXPECT_EQ(read, 2);
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(refusal.toStdString(), "Etiqueta GS1: dígito verificador do GTIN 17891000100019 inválido.");
  // The screen on the input of the last label read, with the lot items written.
  Screenshot("e2e_barcode_screen_after_reading.png");
  // The resin and the titanium are marked; the calcite is not. Seen with the
  // water current, so that no row read is the selected one.
  ASSERT_NO_FATAL_FAILURE(ClickCell(*inputs_, 3, "Qtde. Prevista"));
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
  Screenshot("e2e_barcode_inputs_marked.png");
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

}  // namespace
