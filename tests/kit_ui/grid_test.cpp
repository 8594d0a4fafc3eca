/*
 * Drives a data grid bound to an in-memory dataset with simulated keys and clicks, then reads back
 * the dataset's state, the cell texts and the rendered rows. Grid and dataset share one cursor
 * through the data source, so a key in the grid can change the record and a move in the dataset
 * changes the grid's current row. Typed text waits in the cell editor until the cell is left, and
 * the record then waits for a post. The tests follow a value through these two stages and check
 * what posts, cancels or refuses it.
 */
#include <gtest/gtest.h>

#include "harness.h"
#include "kit/data/abort.h"
#include "kit/routines/consiste_ui.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/edit.h"

namespace kit::testing {
namespace {

class GridTest : public UiTest {
 protected:
  // The fields are declared before CreateDataSet, and the grid is connected once the dataset is
  // open. Showing the form does not leave the focus on the grid, so tests that type focus it
  // first.
  GridTest() : form(app().CreateForm<Form>("frmGrade")), cds("cdsLote") {
    cds.AddField({"NRLOTEESTQ", FieldType::String, 20, "Lote"});
    cds.AddField({"QTRETPROD", FieldType::Float, 0, "Qtde."});
    cds.AddField({"IDTPRETEST", FieldType::String, 1, "Tp. Movi."});
    cds.CreateDataSet();
    dts.SetDataSet(&cds);
    before = &form.Make<Edit>("edtAntes");
    grid = &form.Make<TNewDBGrid>("dbgInsuReq");
    grid->SetDataSource(&dts);
    form.Show();
  }
  // Leaves the cursor on the row just posted, which is why several tests call First() before they
  // type.
  void AddRow(const char* lote, double qt, const char* tipo) {
    cds.Append();
    cds.FieldByName("NRLOTEESTQ").SetAsString(lote);
    cds.FieldByName("QTRETPROD").SetAsFloat(qt);
    cds.FieldByName("IDTPRETEST").SetAsString(tipo);
    cds.Post();
  }

  Form& form;
  ClientDataSet cds;
  DataSource dts;
  // Gives tests a place outside the grid to move the focus to.
  Edit* before;
  TNewDBGrid* grid;
};

TEST_F(GridTest, TypingOnAnEmptyDatasetInsertsAndLeavingTheCellWritesTheText) {
  ASSERT_TRUE(app().FocusControl(*grid));
  app().TypeText("L01");
  EXPECT_EQ(cds.State(), DataSetState::Insert);
  EXPECT_TRUE(grid->EditorMode());
  // GridText answers from the open editor here: it already gives "L01" while the field is still
  // null.
  EXPECT_EQ(Consiste::GridText(*grid, "NRLOTEESTQ", false), "L01");
  EXPECT_TRUE(cds.FieldByName("NRLOTEESTQ").IsNull());  // not written yet
  app().PressKey(vk::Tab);
  EXPECT_EQ(cds.FieldByName("NRLOTEESTQ").AsString(), "L01");
  EXPECT_EQ(grid->SelectedIndex(), 1);
  // The decimal separator is a comma both ways: "2,5" is stored as 2.5 and rendered as "2,5"
  // again.
  app().TypeText("2,5");
  app().PressKey(vk::Return);  // Enter posts
  EXPECT_EQ(cds.State(), DataSetState::Browse);
  EXPECT_EQ(cds.FieldByName("QTRETPROD").AsFloat(), 2.5);
  // IDTPRETEST was never filled, so its cell is blank and the line ends at the bar.
  EXPECT_EQ(grid->RenderText(),
            "  Lote | Qtde. | Tp. Movi.\n"
            "> L01 | 2,5 |\n");
}

TEST_F(GridTest, TypingOnARowPutsTheDatasetInEditAndEscapeUndoes) {
  AddRow("A", 1, "R");
  AddRow("B", 2, "D");
  cds.First();
  app().FocusControl(*grid);
  app().TypeText("X");
  EXPECT_EQ(cds.State(), DataSetState::Edit);
  // DisplayText takes a row counted from 1 and a column counted from 0, and shows the editor's
  // pending text over the stored "A".
  EXPECT_EQ(grid->DisplayText(1, 0), "X");
  app().PressKey(vk::Escape);  // the editor first
  EXPECT_EQ(cds.State(), DataSetState::Edit);
  EXPECT_EQ(grid->DisplayText(1, 0), "A");
  app().PressKey(vk::Escape);  // then the record
  EXPECT_EQ(cds.State(), DataSetState::Browse);
}

TEST_F(GridTest, MovingToAnotherRowPostsAndDownPastTheLastAppends) {
  AddRow("A", 1, "R");
  cds.First();
  app().FocusControl(*grid);
  app().TypeText("Z");
  // Row 1 is also the last row, so one key does two things: it posts "Z" and then opens a new row.
  // The count of 2 below already includes that unposted row.
  app().PressKey(vk::Down);
  EXPECT_EQ(cds.State(), DataSetState::Insert);
  EXPECT_EQ(cds.RecordCount(), 2);
  cds.First();
  EXPECT_EQ(cds.FieldByName("NRLOTEESTQ").AsString(), "Z");
}

TEST_F(GridTest, ColumnExitThatStopsKeepsTheCellAndTheTypedValue) {
  AddRow("A", 1, "R");
  app().FocusControl(*grid);
  int enters = 0;
  grid->OnColEnter = [&] { ++enters; };
  // The exit handler runs after the editor's text has reached the field, so it can test the field
  // itself. Stopping there leaves the value written and the dataset in Edit, but the column does
  // not change and OnColEnter does not run.
  grid->OnColExit = [&] {
    if (grid->SelectedField()->FieldName() == "NRLOTEESTQ" && cds.FieldByName("NRLOTEESTQ").AsString() == "BAD")
      Consiste::MensErro("Lote não cadastrado.", true);
  };
  app().TypeText("BAD");
  // The answer is queued before the key, because the message opens while Tab is being handled. An
  // answer left unused fails the test when the fixture is destroyed.
  desk().Answer("Lote não cadastrado.", mrOk);
  app().PressKey(vk::Tab);
  EXPECT_EQ(grid->SelectedIndex(), 0);
  EXPECT_EQ(enters, 0);
  EXPECT_EQ(cds.State(), DataSetState::Edit);
  // Typing again replaces "BAD" as a whole, so the second Tab passes the same handler and enters
  // column 1.
  app().TypeText("OK");
  app().PressKey(vk::Tab);
  EXPECT_EQ(grid->SelectedIndex(), 1);
  EXPECT_EQ(enters, 1);
}

TEST_F(GridTest, ReadOnlyColumnsFieldsAndGridRefuseTyping) {
  AddRow("A", 1, "R");
  app().FocusControl(*grid);
  struct Case {
    const char* name;
    std::function<void(bool)> set;
  };
  // Four independent locks, each turned on by true. The options case is inverted because dgEditing
  // permits editing, so locking means clearing it.
  std::vector<Case> cases = {
      {"column", [&](bool on) { grid->Columns(0).SetReadOnly(on); }},
      {"field", [&](bool on) { cds.FieldByName("NRLOTEESTQ").SetReadOnly(on); }},
      {"grid", [&](bool on) { grid->SetReadOnly(on); }},
      {"options", [&](bool on) { grid->SetOption(dgEditing, !on); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.set(true);
    app().TypeText("Q");
    EXPECT_EQ(cds.State(), DataSetState::Browse);
    EXPECT_FALSE(grid->EditorMode());
    // Released before the next case, so that each lock is shown to refuse typing by itself.
    k.set(false);
  }
}

TEST_F(GridTest, PaintHandlerDecidesColoursTextAndImageFromThePaintedRow) {
  AddRow("A", 1, "R");
  AddRow("B", 2, "D");
  cds.First();
  // The handler reads values through the cell context, not the dataset. With the cursor on row 1
  // ("R"), painting row 2 has to see "D" to come out green; reading the current record would give
  // the wrong colour.
  grid->OnDrawColumnCell = [](const CellContext& cell, CellPaint& p) {
    if (cell.State().selected) {
      p.background = clHighlight;
      p.font_color = clHighlightText;
    } else {
      p.background = clInfoBk;
      p.font_color = cell.AsString("IDTPRETEST") == "D" ? clGreen : clWindowText;
    }
    if (cell.GetColumn().FieldName() == "IDTPRETEST") {
      p.text = cell.AsString("IDTPRETEST") == "R" ? "Retirada" : "Devolvida";
      p.image = "imgOk";
    }
  };
  app().FocusControl(*grid);
  CellPaint current = grid->GetCellPaint(1, 0);
  EXPECT_EQ(ColorName(current.background), "clHighlight");
  CellPaint other = grid->GetCellPaint(2, 0);
  EXPECT_EQ(ColorName(other.background), "clInfoBk");
  EXPECT_EQ(ColorName(other.font_color), "clGreen");
  EXPECT_EQ(grid->GetCellPaint(2, 2).text, "Devolvida");
  EXPECT_EQ(grid->GetCellPaint(2, 2).image, "imgOk");
  // The handler leaves alignment alone, so this is the grid's own choice for a Float column.
  EXPECT_EQ(grid->GetCellPaint(1, 1).alignment, Alignment::Right);
  EXPECT_EQ(cds.RecNo(), 1);  // painting never moves the cursor
}

TEST_F(GridTest, PickListColumnTypesTheChosenItem) {
  AddRow("A", 1, "R");
  Column& type = grid->Columns(2);
  type.SetPickList({"Retirada", "Devolvida"});
  EXPECT_EQ(type.EffectiveButtonStyle(), ColumnButtonStyle::PickList);
  ASSERT_TRUE(app().GridCellClick(*grid, 2, 1));
  // Items count from 0, so 1 picks "Devolvida". The choice is checked in the editor, like typed
  // text, not in the field.
  ASSERT_TRUE(app().GridPickListSelect(*grid, 1));
  EXPECT_EQ(grid->EditorText(), "Devolvida");
  EXPECT_FALSE(app().GridEditButtonClick(*grid));  // no ellipsis here
}

TEST_F(GridTest, EllipsisButtonAndCellEventsReachTheirHandlers) {
  AddRow("A", 1, "R");
  AddRow("B", 2, "R");
  std::vector<std::string> log;
  grid->Columns(0).SetButtonStyle(ColumnButtonStyle::Ellipsis);
  grid->OnEditButtonClick = [&] { log.push_back("button"); };
  grid->OnCellClick = [&](Column& c) { log.push_back("cell:" + c.FieldName()); };
  grid->OnTitleClick = [&](Column& c) { log.push_back("title:" + c.FieldName()); };
  grid->OnDblClick = [&] { log.push_back("dbl"); };
  grid->OnEnter = [&] { log.push_back("enter"); };
  // The click helpers take column then row, the reverse of DisplayText and GetCellPaint: this is
  // column 0, row 2. It also brings the focus into the grid, hence "enter" ahead of the first
  // "cell" entry and not again later.
  app().GridCellClick(*grid, 0, 2);
  EXPECT_EQ(cds.RecNo(), 2);
  app().GridEditButtonClick(*grid);
  app().GridTitleClick(*grid, 1);
  // A double click reports an ordinary cell click first, then "dbl".
  app().GridDoubleClick(*grid, 0, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "cell:NRLOTEESTQ", "button", "title:QTRETPROD", "cell:NRLOTEESTQ",
                                           "dbl"}));
  // Column names are matched without regard to case, and an unknown name gives -1 instead of an
  // error.
  EXPECT_EQ(Consiste::IndiceCol(*grid, "qtretprod"), 1);
  EXPECT_EQ(Consiste::IndiceCol(*grid, "NADA"), -1);
}

// A sortable grid orders its rows by the column whose title was clicked,
// keeps the record the cursor was on and the dataset's filter, and posts a
// record being typed first; a grid that is not sortable only reports the click.
TEST_F(GridTest, TitleClickOnASortableGridOrdersByThatColumn) {
  AddRow("C", 1, "R");
  AddRow("A", 3, "D");
  AddRow("B", 2, "R");
  cds.SetRecNo(3);  // "B"
  // The click is accepted, but with sorting off the index stays empty and no column counts as
  // sorted.
  ASSERT_TRUE(app().GridTitleClick(*grid, 0));
  EXPECT_EQ(cds.IndexFieldNames(), "");
  EXPECT_EQ(grid->SortedIndex(), -1);

  grid->SetSortable(true);
  ASSERT_TRUE(app().GridTitleClick(*grid, 0));
  EXPECT_EQ(grid->SortedIndex(), 0);
  EXPECT_EQ(grid->RenderText(),
            "  Lote | Qtde. | Tp. Movi.\n"
            "  A | 3 | D\n"
            "> B | 2 | R\n"
            "  C | 1 | R\n");
  // Ordering by quantity gives C (1), B (2), A (3). "B" stays current because the record is kept,
  // not the row number.
  ASSERT_TRUE(app().GridTitleClick(*grid, 1));
  EXPECT_EQ(grid->SortedIndex(), 1);
  EXPECT_EQ(grid->RenderText(),
            "  Lote | Qtde. | Tp. Movi.\n"
            "  C | 1 | R\n"
            "> B | 2 | R\n"
            "  A | 3 | D\n");

  cds.SetFilter("IDTPRETEST = 'R'");
  cds.SetFiltered(true);  // on the first that passes: "C"
  ASSERT_TRUE(app().GridTitleClick(*grid, 0));
  EXPECT_EQ(grid->RenderText(),
            "  Lote | Qtde. | Tp. Movi.\n"
            "  B | 2 | R\n"
            "> C | 1 | R\n");
  cds.SetFiltered(false);

  // A value typed and not yet posted is posted before the rows move.
  cds.First();
  // With the filter off, the order by lot is A, B, C and the cursor is on "A". Typing "Z" over it
  // and clicking the title posts it and re-sorts to B, C, Z, so the edited record ends as number 3
  // and row 1 shows "B".
  ASSERT_TRUE(app().FocusControl(*grid));
  app().TypeText("Z");
  ASSERT_TRUE(app().GridTitleClick(*grid, 0));
  EXPECT_EQ(cds.State(), DataSetState::Browse);
  EXPECT_EQ(cds.FieldByName("NRLOTEESTQ").AsString(), "Z");
  EXPECT_EQ(cds.RecNo(), 3);
  EXPECT_EQ(grid->DisplayText(1, 0), "B");

  // Ordered by two fields, no single column is the sorted one.
  cds.SetIndexFieldNames("IDTPRETEST;NRLOTEESTQ");
  EXPECT_EQ(grid->SortedIndex(), -1);
}

TEST_F(GridTest, CancelOnExitDropsAnUntouchedInsertedRow) {
  AddRow("A", 1, "R");
  app().FocusControl(*grid);
  // Down on the last row opens an empty record. As nothing is typed in it, moving the focus away
  // cancels it instead of posting a blank row.
  app().PressKey(vk::Down);
  EXPECT_EQ(cds.State(), DataSetState::Insert);
  app().FocusControl(*before);
  EXPECT_EQ(cds.State(), DataSetState::Browse);
  EXPECT_EQ(cds.RecordCount(), 1);
}

// Default columns are 7 pixels a character plus a margin: a text field as
// wide as its size (4 to 40), other types 10, unless the field names its width.
TEST_F(GridTest, DefaultColumnsFollowTheFieldsDisplayWidth) {
  EXPECT_EQ(grid->Columns(0).Width(), 20 * 7 + 8);
  EXPECT_EQ(grid->Columns(1).Width(), 10 * 7 + 8);
  // The size is 1, below the minimum of 4 characters, so the width is 4 * 7 + 8 = 36 pixels.
  EXPECT_EQ(grid->Columns(2).Width(), 4 * 7 + 8);
  // The grid already has its columns here, so the widths below show that they follow later changes
  // to the field. An explicit 50 is used as given: 50 * 7 + 8 = 358.
  cds.FieldByName("NRLOTEESTQ").SetDisplayWidth(13);
  cds.FieldByName("QTRETPROD").SetDisplayWidth(50);
  EXPECT_EQ(grid->Columns(0).Width(), 13 * 7 + 8);
  EXPECT_EQ(grid->Columns(1).Width(), 50 * 7 + 8);
}

}  // namespace
}  // namespace kit::testing
