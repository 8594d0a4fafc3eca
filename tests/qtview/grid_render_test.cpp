// The data grid: drawn from the kit's cell-painting value (colours, text,
// alignment, pictures with olive transparent), kept in step with the
// dataset, and clicks, buttons and pick lists handed to the dispatcher.
#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "kit/data/dataset.h"
#include "kit/data/datasource.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/form.h"
#include "qt_test_support.h"
#include "qtview/convert.h"
#include "qtview/grid_view.h"

namespace {

using qtview_test::Find;
using qtview_test::Pump;
using qtview_test::Screenshot;

// Planned inputs in miniature: a check column painted with pictures, rows
// coloured by state, a right-aligned quantity and a pick-list column.
class GridRender : public ::testing::Test, public qtview_test::Fixture {
 protected:
  // Builds the dataset, the form and the grid in that order and shows the form before looking up
  // its Qt window and table. A failed ASSERT here keeps the test body from running, so the tests
  // use window_ and table_ without checking them again.
  void SetUp() override {
    ds_.AddField({"IDCHECK", kit::FieldType::String, 1, "4"});
    ds_.AddField({"CDPRODUTO", kit::FieldType::String, 10, "Produto"});
    ds_.AddField({"NMPRODUTO", kit::FieldType::String, 40, "Nome"});
    ds_.AddField({"QTPRERETPROD", kit::FieldType::Float, 0, "Qtde. Prevista"});
    ds_.AddField({"IDTPRETEST", kit::FieldType::String, 10, "Tipo"});
    ds_.AddField({"NRLANCESTQ", kit::FieldType::String, 10, "Lançamento"});
    ds_.CreateDataSet();
    const struct {
      const char *check, *code, *name;
      double qty;
      const char *kind, *launch;
    } rows[] = {
        {"S", "0000000101", "FARINHA DE TRIGO", 120.5, "Retirada", ""},
        {"N", "0000000102", "AÇÚCAR REFINADO", 30, "Retirada", ""},
        {"N", "0000000103", "EMBALAGEM 1KG", 1000, "Devolvida", "0000004711"},
    };
    for (const auto& r : rows) {
      ds_.Append();
      ds_.FieldByName("IDCHECK").SetAsString(r.check);
      ds_.FieldByName("CDPRODUTO").SetAsString(r.code);
      ds_.FieldByName("NMPRODUTO").SetAsString(r.name);
      ds_.FieldByName("QTPRERETPROD").SetAsFloat(r.qty);
      ds_.FieldByName("IDTPRETEST").SetAsString(r.kind);
      ds_.FieldByName("NRLANCESTQ").SetAsString(r.launch);
      ds_.Post();
    }
    ds_.FieldByName("QTPRERETPROD").SetDisplayFormat("#,##0.000");
    // Appending leaves the cursor on the last row. First makes row 1 current, which the highlight
    // check and the pick-list test count on.
    ds_.First();
    source_.SetDataSet(&ds_);

    form_.SetCaption("Insumos previstos");
    form_.SetBounds(0, 0, 640, 200);
    grid_ = &form_.Make<kit::TNewDBGrid>("dbgPadrao");
    grid_->SetAlign(kit::Align::Client);
    grid_->SetDataSource(&source_);
    // Columns are numbered from 0 in the order added, and the tests address them that way: 0
    // check, 1 product, 2 quantity, 3 pick list, 4 launch. NMPRODUTO gets no column; its text
    // reaches the screen through the paint handler.
    grid_->AddColumn("IDCHECK").SetWidth(19);
    grid_->AddColumn("CDPRODUTO").SetWidth(212);
    grid_->AddColumn("QTPRERETPROD").SetWidth(97);
    auto& tipo = grid_->AddColumn("IDTPRETEST");
    tipo.SetWidth(100);
    tipo.SetPickList({"Retirada", "Devolvida"});
    grid_->AddColumn("NRLANCESTQ").SetWidth(90);
    grid_->SetOptions(kit::dgEditing | kit::dgTitles | kit::dgColumnResize | kit::dgColLines | kit::dgRowLines |
                      kit::dgTabs | kit::dgAlwaysShowSelection);
    // Adjusts the paint value of one cell. A row counts as updated when NRLANCESTQ is filled, here
    // just the third with 0000004711. Selected cells keep the colours they arrive with, so the
    // highlight is not painted over.
    grid_->OnDrawColumnCell = [](const kit::CellContext& cell, kit::CellPaint& paint) {
      const bool updated = !cell.AsString("NRLANCESTQ").empty();
      if (!cell.State().selected) {
        paint.background = kit::clInfoBk;
        paint.font_color = updated ? kit::clOlive : kit::clWindowText;
      }
      const std::string field = cell.GetColumn().FieldName();
      if (field == "IDCHECK") {
        paint.text.clear();
        // The updated state is tested first: row 1 (S) gets imgCheck, row 2 (N) gets imgUnCheck,
        // and row 3 gets imgOk although its check is N as well.
        paint.image = updated ? "imgOk" : (cell.AsString("IDCHECK") == "S" ? "imgCheck" : "imgUnCheck");
      }
      if (field == "CDPRODUTO") paint.text = cell.AsString("NMPRODUTO");
    };
    form_.Show();
    window_ = desktop_.WindowOf(form_);
    ASSERT_NE(window_, nullptr);
    table_ = Find<QTableView>(window_, "dbgPadrao");
    ASSERT_NE(table_, nullptr);
    Pump();
  }
  void TearDown() override { form_.Hide(); }

  // Takes row and column counted from 0 and gives viewport coordinates, which is what mouse events
  // sent to the viewport need.
  QRect Cell(int row, int table_col) const { return table_->visualRect(table_->model()->index(row, table_col)); }
  // The picture of the whole table includes headers and frame, while cell rectangles are relative
  // to the viewport, so the viewport's origin is added first. dx and dy count from the cell's top
  // left corner, and one widget pixel is taken to be one image pixel.
  QColor PixelIn(const QImage& grid_image, const QRect& cell, int dx, int dy) const {
    const QPoint origin = table_->viewport()->mapTo(table_, QPoint(0, 0));
    return grid_image.pixelColor(origin + cell.topLeft() + QPoint(dx, dy));
  }

  // Members are destroyed from last to first, so the form and its grid go before the source and
  // the dataset they read. app_ and desktop_ sit in the base class and outlive them.
  kit::ClientDataSet ds_{"cdsInsuPrev"};
  kit::DataSource source_;
  kit::Form form_{app_, "frmInsumos"};
  kit::TNewDBGrid* grid_ = nullptr;
  QWidget* window_ = nullptr;
  QTableView* table_ = nullptr;
};

TEST_F(GridRender, CellsAreDrawnFromTheKitsPaintValue) {
  QImage image = Screenshot(window_, "grid_painted_cells");
  QImage grid_image = table_->grab().toImage();
  EXPECT_EQ(table_->model()->rowCount(), 3);
  EXPECT_EQ(table_->model()->columnCount(), 5);
  EXPECT_EQ(table_->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Qtde. Prevista"));
  EXPECT_EQ(table_->columnWidth(1), 212);
  // Names in place of codes, the quantity in the display format.
  EXPECT_EQ(table_->model()->index(1, 1).data().toString(), QStringLiteral("AÇÚCAR REFINADO"));
  // 120.5 through #,##0.000 becomes 120,500: three fixed decimals after a decimal comma.
  EXPECT_EQ(table_->model()->index(0, 2).data().toString(), QStringLiteral("120,500"));
  // Row 2 is not current: the info-background colour fills its cells.
  const QColor info = qtview::ToQColor(kit::clInfoBk, table_->palette());
  // Sampled near the lower right corner, where the short name is not expected to reach, so the
  // pixel is background and not lettering.
  EXPECT_EQ(PixelIn(grid_image, Cell(1, 1), Cell(1, 1).width() - 4, Cell(1, 1).height() - 3), info);
  // The current cell (row 1, first column) is highlighted.
  EXPECT_EQ(PixelIn(grid_image, Cell(0, 0), 1, 1), table_->palette().color(QPalette::Highlight));
  // Pictures: olive is transparent, so no olive pixel reaches the screen.
  for (int row = 0; row < 3; ++row) {
    // Row 3 has an olive font, but the handler clears the text of this column, so an olive pixel
    // found here would not be lettering.
    const QRect cell = Cell(row, 0);
    for (int y = 0; y < cell.height(); ++y)
      for (int x = 0; x < cell.width(); ++x)
        ASSERT_NE(PixelIn(grid_image, cell, x, y), QColor(128, 128, 0)) << "row " << row << " at " << x << "," << y;
  }
  // The picture is drawn: the check mark's black pixels are in row 2's cell.
  bool dark = false;
  for (int y = 0; y < Cell(1, 0).height() && !dark; ++y)
    for (int x = 0; x < Cell(1, 0).width() && !dark; ++x) dark = PixelIn(grid_image, Cell(1, 0), x, y) == QColor(0, 0, 0);
  EXPECT_TRUE(dark);
  // The updated row is written in olive.
  bool olive_text = false;
  // Smoothed letter edges blend with the background, so a single pixel of pure olive is enough and
  // the search stops there.
  const QRect name3 = Cell(2, 1);
  for (int y = 0; y < name3.height() && !olive_text; ++y)
    for (int x = 0; x < name3.width() && !olive_text; ++x)
      olive_text = PixelIn(grid_image, name3, x, y) == QColor(128, 128, 0);
  EXPECT_TRUE(olive_text);
}

TEST_F(GridRender, FollowsTheDatasetAndTheCursor) {
  ds_.Last();
  Pump();
  // The kit counts rows from 1, so the last of three is 3, while the Qt model calls the same row
  // 2.
  EXPECT_EQ(grid_->Row(), 3);
  ds_.Edit();
  ds_.FieldByName("NMPRODUTO").SetAsString("EMBALAGEM 5KG");
  ds_.Post();
  Pump();
  // The column is bound to CDPRODUTO, which did not change. The new name can appear only through
  // the paint handler, so this also shows that the cell's text is worked out again after Post.
  EXPECT_EQ(table_->model()->index(2, 1).data().toString(), QStringLiteral("EMBALAGEM 5KG"));
  ds_.Append();
  ds_.FieldByName("CDPRODUTO").SetAsString("0000000104");
  ds_.FieldByName("NMPRODUTO").SetAsString("ÁGUA");
  ds_.Post();
  Pump();
  EXPECT_EQ(table_->model()->rowCount(), 4);
  // A hidden kit column leaves the Qt model altogether, taking the count from 5 to 4.
  grid_->Columns(4).SetVisible(false);
  Pump();
  EXPECT_EQ(table_->model()->columnCount(), 4);
}

TEST_F(GridRender, TheCurrentCellOffersItsEllipsisButtonAndPickList) {
  int buttons = 0;
  grid_->Columns(1).SetButtonStyle(kit::ColumnButtonStyle::Ellipsis);
  grid_->OnEditButtonClick = [&] { ++buttons; };
  // The first click makes the cell current and the second lands on its button. One count in total
  // shows that a click in the middle of the cell does not press the button.
  QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, Cell(0, 1).center());
  Pump();
  Screenshot(window_, "grid_ellipsis_button");
  const QRect button = qtview::GridDelegate::ButtonRect(Cell(0, 1));
  QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, button.center());
  Pump();
  EXPECT_EQ(buttons, 1);

  // The pick list: its arrow opens the items, a choice is typed into the cell.
  QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, Cell(0, 3).center());
  Pump();
  // These four conditions are asserted separately so that a list that fails to open can be traced
  // to the column, the editing state, the button style or the focus.
  ASSERT_EQ(grid_->SelectedIndex(), 3);
  ASSERT_TRUE(grid_->CanEditCell());
  ASSERT_EQ(grid_->Columns(3).EffectiveButtonStyle(), kit::ColumnButtonStyle::PickList);
  ASSERT_TRUE(grid_->Focused());
  QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, qtview::GridDelegate::ButtonRect(Cell(0, 3)).center());
  Pump();
  auto* list = table_->findChild<QListWidget*>(QStringLiteral("pickList"));
  ASSERT_NE(list, nullptr);
  // Read before the choice is clicked, since that may close the list, and checked afterwards.
  const bool shown = list->isVisible();
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("Devolvida"));
  Screenshot(window_, "grid_pick_list");
  Screenshot(list, "grid_pick_list_items");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  Pump();
  EXPECT_TRUE(shown);
  // The choice sits in the editor first. Return then brings it to the field, which held Retirada
  // for row 1.
  EXPECT_EQ(grid_->EditorText(), "Devolvida");
  QTest::keyClick(table_, Qt::Key_Return);
  Pump();
  EXPECT_EQ(ds_.FieldByName("IDTPRETEST").AsString(), "Devolvida");
}

TEST_F(GridRender, ClicksMoveTheKitsCurrentCellAndTypingEditsInPlace) {
  int clicks = 0;
  grid_->OnCellClick = [&](kit::Column& c) { ++clicks; };
  QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, Cell(1, 2).center());
  Pump();
  EXPECT_EQ(clicks, 1);
  // Cell(1, 2) counts from 0 both ways; the kit answers 2 and 2 because its rows start at 1 and
  // its columns at 0.
  EXPECT_EQ(grid_->Row(), 2);
  EXPECT_EQ(grid_->SelectedIndex(), 2);
  EXPECT_EQ(form_.ActiveControl(), grid_);
  // The keys go to the table, not to an editor widget, so typing itself has to open the editor and
  // put the dataset in Edit.
  QTest::keyClicks(table_, "45,5");
  Pump();
  EXPECT_TRUE(grid_->EditorMode());
  EXPECT_EQ(grid_->EditorText(), "45,5");
  EXPECT_EQ(ds_.State(), kit::DataSetState::Edit);
  Screenshot(window_, "grid_in_place_editor");
  QTest::keyClick(table_, Qt::Key_Return);
  Pump();
  EXPECT_EQ(ds_.State(), kit::DataSetState::Browse);
  // The typed 45,5 is read with a decimal comma as 45.5, and the display format then shows it as
  // 45,500.
  EXPECT_DOUBLE_EQ(ds_.FieldByName("QTPRERETPROD").AsFloat(), 45.5);
  EXPECT_EQ(table_->model()->index(1, 2).data().toString(), QStringLiteral("45,500"));
  // A double click and a title click are the kit's.
  bool titled = false;
  grid_->OnTitleClick = [&](kit::Column& c) { titled = c.FieldName() == "CDPRODUTO"; };
  // Emits the header's signal directly, which tests the link to OnTitleClick without finding a
  // mouse position in the header. Section 1 is CDPRODUTO.
  table_->horizontalHeader()->sectionClicked(1);
  EXPECT_TRUE(titled);
  int doubles = 0;
  grid_->OnDblClick = [&] { ++doubles; };
  QTest::mouseDClick(table_->viewport(), Qt::LeftButton, {}, Cell(0, 1).center());
  EXPECT_EQ(doubles, 1);
}

}  // namespace
