#pragma once
// TNewDBGrid: the data-aware grid. Rows are the visible records of its data
// source's dataset (the current row is the dataset's cursor); columns show
// fields. The grid paints nothing: GetCellPaint answers what a cell looks
// like (colours, text, alignment, image), after the OnDrawColumnCell
// handler had its say, and the renderer draws that.
//
// Editing follows the platform's grid. Typing in an editable cell puts the
// dataset into Edit (Insert on an empty dataset) and opens the in-place
// editor with the typed text; leaving the cell (another column, another
// row, Enter, the grid losing the focus) writes the editor's text through
// Field::SetText. Moving to another row posts a modified record (the
// dataset does so when its cursor moves); Down or Tab past the last row
// appends one. Enter posts; Escape undoes the editor, or cancels the record
// when the editor is unchanged. A throwing handler or field write stops the
// move and keeps the cell where it was.
//
// Columns are either the fields' own (one per visible field, rebuilt when
// the fields change) or the ones the screen added with AddColumn.
//
// Single-threaded. Watches the dataset of its data source as an observer;
// REQUIRES: the data source (and its dataset) outlive the grid or are unset.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/data/dataset.h"
#include "kit/data/datasource.h"
#include "kit/ui/control.h"

namespace kit {

class TNewDBGrid;

enum class ColumnButtonStyle : unsigned char { Auto, None, Ellipsis, PickList };

// One grid column. Owned by its grid.
class Column {
 public:
  Column(TNewDBGrid& grid, std::string field_name) : grid_(grid), field_name_(std::move(field_name)) {}

  const std::string& FieldName() const { return field_name_; }
  // The field shown, looked up in the grid's dataset; nullptr when absent.
  Field* GetField() const;
  int Index() const;

  // The title: the caption set here, else the field's display label.
  std::string TitleCaption() const;
  void SetTitleCaption(std::string c);
  Color TitleFontColor() const { return title_font_color_; }
  void SetTitleFontColor(Color c);
  const std::string& TitleFontName() const { return title_font_name_; }
  void SetTitleFontName(std::string n);
  Alignment TitleAlignment() const { return title_alignment_; }
  void SetTitleAlignment(Alignment a);

  int Width() const { return width_; }
  void SetWidth(int w);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool r);
  // Left for text fields, right for numbers unless set.
  Alignment GetAlignment() const;
  void SetAlignment(Alignment a);
  Color GetColor() const { return color_; }
  void SetColor(Color c);
  Color FontColor() const { return font_color_; }
  void SetFontColor(Color c);

  ColumnButtonStyle ButtonStyle() const { return button_style_; }
  void SetButtonStyle(ColumnButtonStyle s);
  // What the cell offers: Auto means a pick list when PickList has items.
  ColumnButtonStyle EffectiveButtonStyle() const;
  const std::vector<std::string>& PickList() const { return pick_list_; }
  void SetPickList(std::vector<std::string> items);
  void AddPickItem(std::string item);

 private:
  void Changed();
  TNewDBGrid& grid_;
  std::string field_name_;
  std::string title_caption_;
  bool has_title_ = false;
  Color title_font_color_ = clWindowText;
  std::string title_font_name_;
  Alignment title_alignment_ = Alignment::Left;
  int width_ = 64;
  bool visible_ = true;
  bool read_only_ = false;
  bool has_alignment_ = false;
  Alignment alignment_ = Alignment::Left;
  Color color_ = clDefault;  // the grid's colour
  Color font_color_ = clWindowText;
  ColumnButtonStyle button_style_ = ColumnButtonStyle::Auto;
  std::vector<std::string> pick_list_;
};

enum GridOption : unsigned {
  dgEditing = 1u << 0, dgAlwaysShowEditor = 1u << 1, dgTitles = 1u << 2, dgIndicator = 1u << 3,
  dgColumnResize = 1u << 4, dgColLines = 1u << 5, dgRowLines = 1u << 6, dgTabs = 1u << 7,
  dgRowSelect = 1u << 8, dgAlwaysShowSelection = 1u << 9, dgConfirmDelete = 1u << 10,
  dgCancelOnExit = 1u << 11, dgMultiSelect = 1u << 12,
};
using GridOptions = unsigned;
inline constexpr GridOptions kDefaultGridOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                                                   dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit;

// The platform's draw state of a cell: selected (the current cell, or the
// current row under row select), focused (the current cell of the grid
// that has the focus), fixed (titles).
struct DrawState {
  bool selected = false;
  bool focused = false;
  bool fixed = false;
};

// What a cell looks like. Starts as the grid's default; the
// OnDrawColumnCell handler changes what it wants.
struct CellPaint {
  Color background = clWindow;
  Color font_color = clWindowText;
  std::string text;
  Alignment alignment = Alignment::Left;
  std::string image;  // picture drawn in the cell, by name; empty: none
  int text_left = 2;  // offsets the handler states, for the renderer
  int text_top = 2;
};

// The painted cell as the handler sees it: which row, column and state,
// and the values of that row (the dataset's cursor does not move).
class CellContext {
 public:
  CellContext(const TNewDBGrid& grid, int recno, const Column& column, DrawState state)
      : grid_(grid), recno_(recno), column_(column), state_(state) {}
  const TNewDBGrid& Grid() const { return grid_; }
  int RecNo() const { return recno_; }
  const Column& GetColumn() const { return column_; }
  Field* GetField() const { return column_.GetField(); }
  DrawState State() const { return state_; }
  // A field's value in the painted row; null when the field is absent.
  Variant Value(std::string_view field) const;
  std::string AsString(std::string_view field) const { return Value(field).AsString(); }
  // A field's display text in the painted row.
  std::string DisplayText(std::string_view field) const;

 private:
  const TNewDBGrid& grid_;
  int recno_;
  const Column& column_;
  DrawState state_;
};

class TNewDBGrid : public WinControl, private DataSetObserver {
 public:
  using ColumnEvent = std::function<void(Column&)>;
  using DrawEvent = std::function<void(const CellContext&, CellPaint&)>;

  explicit TNewDBGrid(std::string name);
  ~TNewDBGrid() override;
  const char* ClassName() const override { return "TNewDBGrid"; }

  DataSource* GetDataSource() const { return source_; }
  void SetDataSource(DataSource* ds);
  ClientDataSet* DataSet() const;

  // ---- columns
  Column& AddColumn(std::string field_name);
  void ClearColumns();
  int ColumnCount() const;
  Column& Columns(int i) const;
  // The column of a field (case-insensitive); nullptr when none.
  Column* ColumnByField(std::string_view field) const;
  int ColumnIndex(std::string_view field) const;  // -1 when none

  GridOptions Options() const { return options_; }
  void SetOptions(GridOptions o);
  bool HasOption(GridOption o) const { return (options_ & o) != 0; }
  void SetOption(GridOption o, bool on) { SetOptions(on ? (options_ | o) : (options_ & ~o)); }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool r);
  // Title clicks sort by the column's field (after OnTitleClick): the
  // dataset is ordered by that field alone, the current record kept.
  bool Sortable() const { return sortable_; }
  void SetSortable(bool s);
  // The column the rows are ordered by: a sortable grid whose dataset is
  // ordered by that column's field alone; -1 otherwise.
  int SortedIndex() const;

  // ---- selection
  int SelectedIndex() const;
  // From code: no column events (the handlers that set it would re-enter).
  void SetSelectedIndex(int i);
  Column* SelectedColumn() const;
  Field* SelectedField() const;
  void SetSelectedField(std::string_view field);
  int Row() const;  // current record number, 0 when empty
  int RowCount() const;

  // ---- in-place editor
  bool EditorMode() const { return editor_open_; }
  const std::string& EditorText() const { return editor_text_; }
  bool EditorModified() const { return editor_modified_; }
  // Writes the editor's text to the field when changed (Field::SetText).
  void UpdateData();
  // Whether the current cell can be typed in now.
  bool CanEditCell() const;

  // ---- painting and text
  CellPaint GetCellPaint(int recno, int col) const;
  // The text the operator sees in a cell (the editor's text in the cell
  // being edited).
  std::string DisplayText(int recno, int col) const;
  // The visible grid as text: a title line and one line per row, cells
  // separated by " | ", the current row marked with '>'.
  std::string RenderText() const;

  // ---- operator actions (through Application)
  bool WantsKey(Key key) const override;
  void CellClick(int col, int recno);
  void TitleClick(int col);
  void CellDblClick(int col, int recno);
  void EditButtonClick();
  void PickListSelect(int item);
  // Moves to another column as the operator does: UpdateData, OnColExit,
  // the move, OnColEnter.
  void MoveToColumn(int col);
  // Moves the cursor as the operator does: UpdateData, then the dataset
  // moves (posting a modified record).
  void MoveToRow(int recno);

  void DoEnter() override;
  void DoExit() override;

  Notify OnColEnter;
  Notify OnColExit;
  ColumnEvent OnCellClick;
  ColumnEvent OnTitleClick;
  Notify OnEditButtonClick;
  DrawEvent OnDrawColumnCell;
  // The delete confirmation of Ctrl+Delete (dgConfirmDelete); the host sets
  // its own text.
  std::string confirm_delete_text = "Excluir o registro?";

 protected:
  void DefaultKeyDown(Key& key, ShiftState shift) override;
  void DefaultKeyPress(char32_t& ch) override;

 private:
  friend class Column;
  // DataSetObserver
  void DataSetChanged(ClientDataSet&) override;
  void RecordChanged(ClientDataSet&, Field*) override;
  void StateChanged(ClientDataSet&) override;
  void Scrolled(ClientDataSet&) override;
  void LayoutChanged(ClientDataSet&) override;
  void ActiveChanged(ClientDataSet&) override;
  void DataSetDestroyed(ClientDataSet&) override;

  const std::vector<std::unique_ptr<Column>>& Cols() const;
  void RebuildDefaultColumns() const;
  void Watch(ClientDataSet* ds) const;
  void CloseEditor();
  void OpenEditor(bool keep_text);
  bool StartEdit();
  void TypeChar(char32_t ch);
  void NextColumn(bool forward, bool wrap);
  void NextRow(int delta);
  int VisibleRows() const;
  void ColumnChanged() { Changed(Property::GridColumns); }

  DataSource* source_ = nullptr;
  mutable ClientDataSet* watched_ = nullptr;
  mutable std::vector<std::unique_ptr<Column>> columns_;
  bool custom_columns_ = false;
  mutable bool default_stale_ = true;
  GridOptions options_ = kDefaultGridOptions;
  bool read_only_ = false;
  bool sortable_ = false;
  int selected_ = 0;
  bool editor_open_ = false;
  bool editor_modified_ = false;
  std::string editor_text_;
  bool editor_all_selected_ = false;
};

}  // namespace kit
