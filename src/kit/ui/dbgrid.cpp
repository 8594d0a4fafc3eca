/*
 * Shows a dataset as a grid of columns and rows, and turns keys and clicks into moves and edits of
 * that dataset. The grid observes the dataset and answers its notifications with Changed, while
 * DataSet() keeps the observed one in step with the data source. Typed text lives in the grid's
 * own editor until UpdateData writes it to the selected field, so code that moves the cell or
 * record on the operator's behalf calls UpdateData first; CloseEditor alone throws the text away.
 * Columns are either generated from the visible fields or added by code, never a mix. The
 * Application functions at the end settle the focus before they hand an action to the grid.
 */
#include "kit/ui/dbgrid.h"

#include <algorithm>
#include <strings.h>

#include "kit/ui/application.h"
#include "kit/ui/form.h"
#include "kit/ui/utf8.h"

namespace kit {
namespace {

// Sizes are compared first because strncasecmp is bounded by one length only: without that, "NAM"
// would match "NAME".
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool IsNumeric(FieldType t) { return t == FieldType::Integer || t == FieldType::Float; }

}  // namespace

// ---- Column

Field* Column::GetField() const {
  // The field is looked up by name on each call, so a column holds no Field pointer that could
  // outlive a change of dataset. Null means no dataset or no such field, and callers must check
  // for it.
  ClientDataSet* ds = grid_.DataSet();
  return ds ? ds->FindField(field_name_) : nullptr;
}

int Column::Index() const {
  const auto& cols = grid_.Cols();
  for (size_t i = 0; i < cols.size(); ++i)
    if (cols[i].get() == this) return static_cast<int>(i);
  return -1;
}

// A caption set by code wins even when it is empty, because has_title_ decides and not the text.
// Next comes the field's label, then the bare field name when no field is found.
std::string Column::TitleCaption() const {
  if (has_title_) return title_caption_;
  if (Field* f = GetField()) return f->DisplayLabel();
  return field_name_;
}

void Column::Changed() { grid_.ColumnChanged(); }

void Column::SetTitleCaption(std::string c) {
  title_caption_ = std::move(c);
  has_title_ = true;
  Changed();
}
void Column::SetTitleFontColor(Color c) {
  title_font_color_ = c;
  Changed();
}
void Column::SetTitleFontName(std::string n) {
  title_font_name_ = std::move(n);
  Changed();
}
void Column::SetTitleAlignment(Alignment a) {
  title_alignment_ = a;
  Changed();
}
void Column::SetWidth(int w) {
  width_ = std::max(0, w);
  Changed();
}
void Column::SetVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  Changed();
}
void Column::SetReadOnly(bool r) {
  read_only_ = r;
  Changed();
}
// Unless code chose an alignment, integer and float fields go right and everything else left,
// including a column whose field is not found.
Alignment Column::GetAlignment() const {
  if (has_alignment_) return alignment_;
  Field* f = GetField();
  return f && IsNumeric(f->DataType()) ? Alignment::Right : Alignment::Left;
}
void Column::SetAlignment(Alignment a) {
  alignment_ = a;
  has_alignment_ = true;
  Changed();
}
void Column::SetColor(Color c) {
  color_ = c;
  Changed();
}
void Column::SetFontColor(Color c) {
  font_color_ = c;
  Changed();
}
void Column::SetButtonStyle(ColumnButtonStyle s) {
  if (button_style_ == s) return;
  button_style_ = s;
  Changed();
}
// Auto follows the pick list: filling the list gives the column a drop-down and emptying it takes
// that away. An explicitly set style is returned whatever the list holds.
ColumnButtonStyle Column::EffectiveButtonStyle() const {
  if (button_style_ == ColumnButtonStyle::Auto)
    return pick_list_.empty() ? ColumnButtonStyle::None : ColumnButtonStyle::PickList;
  return button_style_;
}
void Column::SetPickList(std::vector<std::string> items) {
  pick_list_ = std::move(items);
  Changed();
}
void Column::AddPickItem(std::string item) {
  pick_list_.push_back(std::move(item));
  Changed();
}

// ---- CellContext

Variant CellContext::Value(std::string_view field) const {
  // Reads any field of the painted row, not just the column's own. The dataset's current record is
  // read through the field and other rows by record number, so the dataset need not be moved to
  // each row. An unknown field gives an empty Variant.
  ClientDataSet* ds = grid_.DataSet();
  Field* f = ds ? ds->FindField(field) : nullptr;
  if (!f) return Variant();
  if (recno_ == ds->RecNo()) return f->Value();
  return ds->ValueAt(recno_, *f);
}

std::string CellContext::DisplayText(std::string_view field) const {
  ClientDataSet* ds = grid_.DataSet();
  Field* f = ds ? ds->FindField(field) : nullptr;
  if (!f) return "";
  if (recno_ == ds->RecNo()) return f->DisplayText();
  return ds->DisplayTextAt(recno_, *f);
}

// ---- grid: data link

TNewDBGrid::TNewDBGrid(std::string name) : WinControl(std::move(name)) { SetColor(clWindow); }

// Unregisters first, or the dataset would go on notifying a destroyed grid.
TNewDBGrid::~TNewDBGrid() {
  if (watched_) watched_->RemoveObserver(this);
  watched_ = nullptr;
}

// Const because the const DataSet() calls it; the cast is needed to register the grid as an
// observer. The old dataset is dropped before the new one is taken, so the grid observes one at a
// time, and the default columns are marked for rebuilding since they came from the old fields.
void TNewDBGrid::Watch(ClientDataSet* ds) const {
  if (watched_ == ds) return;
  auto* self = const_cast<TNewDBGrid*>(this);
  if (watched_) watched_->RemoveObserver(self);
  watched_ = ds;
  if (watched_) watched_->AddObserver(self);
  default_stale_ = true;
}

void TNewDBGrid::SetDataSource(DataSource* ds) {
  source_ = ds;
  Watch(ds ? ds->DataSet() : nullptr);
  CloseEditor();
  Changed(Property::GridData);
}

// The data source may have been pointed at another dataset since the last call. That is noticed
// here, so grid code should get the dataset through this method and not from watched_.
ClientDataSet* TNewDBGrid::DataSet() const {
  ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
  if (ds != watched_) Watch(ds);
  return ds;
}

void TNewDBGrid::DataSetChanged(ClientDataSet&) { Changed(Property::GridData); }
void TNewDBGrid::RecordChanged(ClientDataSet&, Field*) { Changed(Property::GridData); }
// Leaving Edit or Insert, by a post or a cancel, ends the editor; a switch between those two
// states keeps it.
void TNewDBGrid::StateChanged(ClientDataSet& ds) {
  if (ds.State() != DataSetState::Edit && ds.State() != DataSetState::Insert) CloseEditor();
  Changed(Property::GridData);
}
// The editor belongs to the record being left, so its text is dropped here. MoveToRow and NextRow
// therefore call UpdateData before they scroll.
void TNewDBGrid::Scrolled(ClientDataSet&) {
  CloseEditor();
  Changed(Property::GridSelection);
}
void TNewDBGrid::LayoutChanged(ClientDataSet&) {
  default_stale_ = true;
  Changed(Property::GridColumns);
}
void TNewDBGrid::ActiveChanged(ClientDataSet&) {
  default_stale_ = true;
  CloseEditor();
  Changed(Property::GridData);
}
// Forgets the dataset without RemoveObserver, so that neither Watch nor the destructor later
// touches a dead object.
void TNewDBGrid::DataSetDestroyed(ClientDataSet& ds) {
  if (watched_ == &ds) watched_ = nullptr;
  editor_open_ = false;
}

// ---- columns

void TNewDBGrid::RebuildDefaultColumns() const {
  // Cleared before the loop, so a call to Cols() made while columns are being built does not start
  // a second rebuild. The dataset is read from source_ directly because DataSet() may call Watch,
  // which would set the flag again.
  default_stale_ = false;
  columns_.clear();
  ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
  if (!ds) return;
  auto* self = const_cast<TNewDBGrid*>(this);
  for (Field* f : ds->Fields()) {
    if (!f->Visible()) continue;
    auto c = std::make_unique<Column>(*self, f->FieldName());
    // The field's display width wins; otherwise strings use their size held between 4 and 40, and
    // other types 10. A string of size 100 without a display width counts as 40 characters and
    // gets 40 * 7 + 8 = 288 pixels.
    int chars = f->DisplayWidth() > 0                 ? f->DisplayWidth()
                : f->DataType() == FieldType::String ? std::clamp(f->Size(), 4, 40)
                                                     : 10;
    c->SetWidth(chars * 7 + 8);
    columns_.push_back(std::move(c));
  }
}

// Default columns are built on first use after a change, and a rebuild destroys the old Column
// objects. Don't keep a reference to a default column across a layout or dataset change.
const std::vector<std::unique_ptr<Column>>& TNewDBGrid::Cols() const {
  if (!custom_columns_ && default_stale_) RebuildDefaultColumns();
  return columns_;
}

// The first column added by code discards the generated ones, and from then on Cols() ignores
// default_stale_ until ClearColumns. The returned reference survives later additions, because the
// vector holds pointers and not the columns themselves.
Column& TNewDBGrid::AddColumn(std::string field_name) {
  if (!custom_columns_) {
    columns_.clear();
    custom_columns_ = true;
  }
  columns_.push_back(std::make_unique<Column>(*this, std::move(field_name)));
  ColumnChanged();
  return *columns_.back();
}

void TNewDBGrid::ClearColumns() {
  columns_.clear();
  custom_columns_ = false;
  default_stale_ = true;
  selected_ = 0;
  ColumnChanged();
}

int TNewDBGrid::ColumnCount() const { return static_cast<int>(Cols().size()); }

// Throws std::out_of_range for a bad index, so the operator actions below check the column before
// calling it.
Column& TNewDBGrid::Columns(int i) const {
  const auto& cols = Cols();
  if (i < 0 || i >= static_cast<int>(cols.size()))
    throw std::out_of_range(Name() + ": column index " + std::to_string(i) + " out of range");
  return *cols[i];
}

// Names match without regard to case, and the first column wins when two show the same field.
Column* TNewDBGrid::ColumnByField(std::string_view field) const {
  for (const auto& c : Cols())
    if (SameName(c->FieldName(), field)) return c.get();
  return nullptr;
}

int TNewDBGrid::ColumnIndex(std::string_view field) const {
  Column* c = ColumnByField(field);
  return c ? c->Index() : -1;
}

void TNewDBGrid::SetOptions(GridOptions o) {
  if (options_ == o) return;
  options_ = o;
  if (!(o & dgEditing)) CloseEditor();
  Changed(Property::GridOptions);
}

void TNewDBGrid::SetReadOnly(bool r) {
  if (read_only_ == r) return;
  read_only_ = r;
  if (r) CloseEditor();
  Changed(Property::ReadOnly);
}

// ---- selection

int TNewDBGrid::SelectedIndex() const {
  // selected_ can lie past the end after the columns have changed, so it is clamped on reading and
  // left as stored: 5 with three columns reads as 2. No columns gives -1.
  int n = ColumnCount();
  if (n == 0) return -1;
  return std::clamp(selected_, 0, n - 1);
}

// Selection from code: it drops typed text and runs neither OnColExit nor OnColEnter, unlike
// MoveToColumn. An index out of range is ignored.
void TNewDBGrid::SetSelectedIndex(int i) {
  if (i < 0 || i >= ColumnCount() || i == selected_) return;
  CloseEditor();
  selected_ = i;
  Changed(Property::GridSelection);
}

Column* TNewDBGrid::SelectedColumn() const {
  int i = SelectedIndex();
  return i < 0 ? nullptr : &Columns(i);
}

Field* TNewDBGrid::SelectedField() const {
  Column* c = SelectedColumn();
  return c ? c->GetField() : nullptr;
}

void TNewDBGrid::SetSelectedField(std::string_view field) {
  int i = ColumnIndex(field);
  if (i >= 0) SetSelectedIndex(i);
}

int TNewDBGrid::Row() const {
  ClientDataSet* ds = DataSet();
  return ds && ds->Active() ? ds->RecNo() : 0;
}

int TNewDBGrid::RowCount() const {
  ClientDataSet* ds = DataSet();
  return ds && ds->Active() ? ds->RecordCount() : 0;
}

// ---- editor

bool TNewDBGrid::CanEditCell() const {
  // The grid, the dataset, the column and the field must each allow editing. Row selection rules
  // it out, since no single cell is then the target. This changes nothing, so it can be asked
  // before StartEdit.
  if (!HasOption(dgEditing) || read_only_ || HasOption(dgRowSelect)) return false;
  ClientDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return false;
  Column* c = SelectedColumn();
  if (!c || !c->Visible() || c->ReadOnly()) return false;
  Field* f = c->GetField();
  return f && !f->ReadOnly() && !f->Calculated();
}

// Discards the text without writing it. The early return avoids a notification when there is
// nothing to close.
void TNewDBGrid::CloseEditor() {
  if (!editor_open_ && editor_text_.empty()) return;
  editor_open_ = false;
  editor_modified_ = false;
  editor_text_.clear();
  Changed(Property::GridEditor);
}

// The text starts out wholly selected, which TypeChar reads as "the next character replaces it".
// The editor counts as unmodified, so opening and leaving it does not write to the field.
void TNewDBGrid::OpenEditor(bool keep_text) {
  Field* f = SelectedField();
  editor_text_ = keep_text && f ? f->Text() : std::string();
  editor_open_ = true;
  editor_modified_ = false;
  editor_all_selected_ = true;
  Changed(Property::GridEditor);
}

// Success is judged by the state afterwards, so a dataset already in Edit or Insert passes without
// a second Edit().
bool TNewDBGrid::StartEdit() {
  ClientDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return false;
  if (ds->State() == DataSetState::Browse) ds->Edit();  // inserts on an empty dataset
  return ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert;
}

// Stores typed text in the field; the record itself is not posted. Because a refused value throws
// out of here, callers place this before any move, which then does not take place. An unmodified
// editor is left open and the field untouched.
void TNewDBGrid::UpdateData() {
  if (!editor_open_ || !editor_modified_) return;
  Field* f = SelectedField();
  if (!f) return;
  f->SetText(editor_text_);  // a throw keeps the typed text in the editor
  CloseEditor();
}

void TNewDBGrid::TypeChar(char32_t ch) {
  if (!CanEditCell()) return;
  if (!StartEdit()) return;
  // Opened only once the dataset is in an editing state, since StateChanged and Scrolled can close
  // an editor opened earlier.
  if (!editor_open_) OpenEditor(true);
  Field* f = SelectedField();
  // A selected text counts as empty, so the first character replaces it and a backspace clears it
  // whole. With a string field of size 3 showing "abc", typing x, y, z gives "xyz" and a fourth
  // character is ignored. A size of 0 sets no limit.
  std::string text = editor_all_selected_ ? std::string() : editor_text_;
  if (ch == U'\b') {
    if (!editor_all_selected_) utf8::PopBack(text);
  } else {
    bool full = f && f->DataType() == FieldType::String && f->Size() > 0 &&
                utf8::Length(text) >= static_cast<size_t>(f->Size());
    if (full) return;
    utf8::Append(text, ch);
  }
  editor_text_ = std::move(text);
  editor_all_selected_ = false;
  editor_modified_ = true;
  Changed(Property::GridEditor);
}

// ---- painting

CellPaint TNewDBGrid::GetCellPaint(int recno, int col) const {
  // A row outside 1 to RecordCount gives a default CellPaint, while a bad column throws.
  CellPaint p;
  const Column& c = Columns(col);
  ClientDataSet* ds = DataSet();
  if (!ds || !ds->Active() || recno < 1 || recno > ds->RecordCount()) return p;
  bool current = recno == ds->RecNo();
  bool grid_focused = Focused();
  DrawState st;
  // With row selection each cell of the current row is highlighted, otherwise only the selected
  // one. The highlight goes when the grid loses the focus, unless dgAlwaysShowSelection is set;
  // the focus mark stays on one cell and needs the focus.
  st.selected = current && (HasOption(dgRowSelect) || col == SelectedIndex()) &&
                (grid_focused || HasOption(dgAlwaysShowSelection));
  st.focused = current && col == SelectedIndex() && grid_focused;
  // clDefault means "not set": the column's color is tried first, then the grid's, then clWindow.
  Color base = c.GetColor() != clDefault ? c.GetColor() : (GetColor() != clDefault ? GetColor() : clWindow);
  p.background = st.selected ? clHighlight : base;
  p.font_color = st.selected ? clHighlightText : c.FontColor();
  p.alignment = c.GetAlignment();
  if (Field* f = c.GetField()) p.text = current ? f->DisplayText() : ds->DisplayTextAt(recno, *f);
  // Runs last, so the handler gets the cell with its default colors, alignment and text already
  // filled in.
  if (OnDrawColumnCell) OnDrawColumnCell(CellContext(*this, recno, c, st), p);
  return p;
}

std::string TNewDBGrid::DisplayText(int recno, int col) const {
  // The cell being edited shows what has been typed, which the field does not hold yet.
  if (editor_open_ && recno == Row() && col == SelectedIndex()) return editor_text_;
  return GetCellPaint(recno, col).text;
}

std::string TNewDBGrid::RenderText() const {
  std::string out;
  std::vector<int> shown;
  for (int i = 0; i < ColumnCount(); ++i)
    if (Columns(i).Visible()) shown.push_back(i);
  auto line = [&](const std::vector<std::string>& cells, char mark) {
    std::string l(1, mark);
    l += ' ';
    // Trailing blanks are cut from each line but separators stay: the current row with cells "1"
    // and "" comes out as "> 1 |".
    for (size_t i = 0; i < cells.size(); ++i) l += (i ? " | " : "") + cells[i];
    while (!l.empty() && l.back() == ' ') l.pop_back();
    out += l + "\n";
  };
  if (HasOption(dgTitles)) {
    std::vector<std::string> titles;
    for (int i : shown) titles.push_back(Columns(i).TitleCaption());
    line(titles, ' ');
  }
  for (int r = 1; r <= RowCount(); ++r) {
    std::vector<std::string> cells;
    for (int i : shown) cells.push_back(DisplayText(r, i));
    line(cells, r == Row() ? '>' : ' ');
  }
  return out;
}

// ---- operator actions

bool TNewDBGrid::WantsKey(Key key) const {
  switch (key) {
    case vk::Tab: return HasOption(dgTabs);
    case vk::Left: case vk::Right: case vk::Up: case vk::Down: return true;
    case vk::Return:
    case vk::Escape: {
      // Like the platform's grid, Enter and Escape belong to the form's
      // default and cancel buttons unless a record is being typed.
      if (editor_open_) return true;
      ClientDataSet* ds = DataSet();
      return ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert);
    }
    default: return false;
  }
}

void TNewDBGrid::MoveToColumn(int col) {
  if (col < 0 || col >= ColumnCount() || col == SelectedIndex()) return;
  // The order matters: a refused value or a throwing OnColExit leaves the old column selected.
  // OnColExit still sees the old column, and OnColEnter already sees the new one.
  UpdateData();
  if (OnColExit) OnColExit();
  CloseEditor();
  selected_ = col;
  Changed(Property::GridSelection);
  if (OnColEnter) OnColEnter();
}

void TNewDBGrid::MoveToRow(int recno) {
  ClientDataSet* ds = DataSet();
  if (!ds || !ds->Active() || recno == ds->RecNo()) return;
  UpdateData();
  ds->SetRecNo(recno);
}

void TNewDBGrid::NextRow(int delta) {
  ClientDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  // Written first so that typed text has reached the field before Modified() is asked below;
  // otherwise a new record with text only in the editor could pass for an untouched one.
  UpdateData();
  bool can_append = HasOption(dgEditing) && !read_only_ && !HasOption(dgRowSelect);
  // Moving down from the last row appends a record where editing is allowed. An untouched new
  // record stays as it is, so holding Down does not pile up empty ones.
  if (delta > 0 && (ds->IsEmpty() || ds->RecNo() >= ds->RecordCount() || ds->Eof())) {
    if (ds->State() == DataSetState::Insert && !ds->Modified()) return;
    if (can_append) ds->Append();
    return;
  }
  // Moving up from an untouched new record only cancels it; MoveBy is not called as well, which
  // could go one row too far.
  if (delta < 0 && ds->State() == DataSetState::Insert && !ds->Modified()) {
    ds->Cancel();
    return;
  }
  ds->MoveBy(delta);
}

void TNewDBGrid::NextColumn(bool forward, bool wrap) {
  int n = ColumnCount();
  if (n == 0) return;
  int cur = SelectedIndex();
  int i = cur;
  // Skips hidden columns: from column 0 with column 1 hidden, going forward lands on 2.
  for (;;) {
    i += forward ? 1 : -1;
    if (i < 0 || i >= n) break;
    if (Columns(i).Visible()) {
      MoveToColumn(i);
      return;
    }
  }
  if (!wrap) return;
  // Past the last (first) column: the next (previous) row, first (last) column.
  int target = -1;
  for (int k = 0; k < n; ++k) {
    int j = forward ? k : n - 1 - k;
    if (Columns(j).Visible()) {
      target = j;
      break;
    }
  }
  ClientDataSet* ds = DataSet();
  // Going back from the first cell of the first row stays put, instead of jumping to that row's
  // last column.
  if (!forward && ds && ds->Active() && ds->RecNo() <= 1) return;
  NextRow(forward ? 1 : -1);
  if (target >= 0) MoveToColumn(target);
}

// At least 1, so Page Up and Page Down still move in a very low grid. A height of 200 gives (200 -
// 20) / 18 = 10 rows.
int TNewDBGrid::VisibleRows() const { return std::max(1, (Height() - 20) / 18); }

void TNewDBGrid::DefaultKeyDown(Key& key, ShiftState shift) {
  ClientDataSet* ds = DataSet();
  switch (key) {
    case vk::Tab:
      if (HasOption(dgTabs) && !shift.ctrl && !shift.alt) NextColumn(!shift.shift, true);
      break;
    case vk::Left: NextColumn(false, false); break;
    case vk::Right: NextColumn(true, false); break;
    case vk::Up: NextRow(-1); break;
    case vk::Down: NextRow(1); break;
    case vk::Prior: NextRow(-VisibleRows()); break;
    case vk::Next: NextRow(VisibleRows()); break;
    case vk::Home:
      if (shift.ctrl) {
        if (ds && ds->Active()) MoveToRow(1);
      } else {
        for (int i = 0; i < ColumnCount(); ++i)
          if (Columns(i).Visible()) {
            MoveToColumn(i);
            break;
          }
      }
      break;
    case vk::End:
      if (shift.ctrl) {
        if (ds && ds->Active()) MoveToRow(ds->RecordCount());
      } else {
        for (int i = ColumnCount() - 1; i >= 0; --i)
          if (Columns(i).Visible()) {
            MoveToColumn(i);
            break;
          }
      }
      break;
    case vk::Escape:
      // Escape works in two steps: the first discards typed text and keeps the record in edit, the
      // next cancels the record.
      if (editor_open_ && editor_modified_) {
        CloseEditor();
      } else if (ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert)) {
        ds->Cancel();
      }
      break;
    case vk::F2:
      if (CanEditCell() && StartEdit() && !editor_open_) OpenEditor(true);
      break;
    case vk::Insert:
      if (shift.None() && HasOption(dgEditing) && !read_only_ && ds && ds->Active()) {
        UpdateData();
        ds->Insert();
      }
      break;
    case vk::Delete:
      // Ctrl+Delete removes the record, while plain Delete empties the cell. When confirmation is
      // required but the grid has no form to ask through, nothing is deleted.
      if (shift.ctrl) {
        if (!ds || !ds->Active() || ds->IsEmpty() || read_only_ || !HasOption(dgEditing)) break;
        if (HasOption(dgConfirmDelete)) {
          Form* f = ParentForm();
          if (!f) break;
          MessageBoxRequest r{confirm_delete_text, MsgDlgType::Confirmation, mbOKCancel, "", 0};
          if (f->App().GetDesktop().MessageBox(r) != mrOk) break;
        }
        ds->Delete();
      } else if (CanEditCell() && StartEdit()) {
        // OpenEditor resets the flags, so it comes before they are set. Marking the empty text as
        // modified is what makes UpdateData write it to the field.
        if (!editor_open_) OpenEditor(true);
        editor_text_.clear();
        editor_all_selected_ = false;
        editor_modified_ = true;
        Changed(Property::GridEditor);
      }
      break;
    default: break;
  }
}

void TNewDBGrid::DefaultKeyPress(char32_t& ch) {
  ClientDataSet* ds = DataSet();
  if (ch == U'\r') {
    // Enter stores the cell before asking Modified(), so a change just typed counts. A record
    // without changes is not posted and stays in its state.
    UpdateData();
    if (ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert) && ds->Modified()) ds->Post();
    return;
  }
  if (ch == U'\t' || ch == 0x1B) return;
  // Backspace lies below 0x20 and is let through by name; other control characters are dropped.
  if (ch == U'\b' || ch >= 0x20) TypeChar(ch);
}

void TNewDBGrid::CellClick(int col, int recno) {
  if (col < 0 || col >= ColumnCount()) return;
  ClientDataSet* ds = DataSet();
  // A click below the last record still selects the column, but leaves the record alone.
  if (ds && ds->Active() && recno >= 1 && recno <= ds->RecordCount()) MoveToRow(recno);
  MoveToColumn(col);
  if (OnCellClick) OnCellClick(Columns(col));
}

void TNewDBGrid::SetSortable(bool s) {
  if (sortable_ == s) return;
  sortable_ = s;
  ColumnChanged();
}

int TNewDBGrid::SortedIndex() const {
  ClientDataSet* ds = DataSet();
  if (!sortable_ || !ds) return -1;
  const std::string& order = ds->IndexFieldNames();
  // An order over several fields, such as "CITY;NAME", belongs to no single column, so it gives
  // -1, as does an order on a field without a column.
  if (order.empty() || order.find(';') != std::string::npos) return -1;
  return ColumnIndex(order);
}

void TNewDBGrid::TitleClick(int col) {
  if (col < 0 || col >= ColumnCount()) return;
  Column& c = Columns(col);
  if (OnTitleClick) OnTitleClick(c);
  if (sortable_)
    if (ClientDataSet* ds = DataSet(); ds && ds->Active() && c.GetField()) {
      // Typed text goes into the field before the dataset has to leave its editing state and
      // change its order.
      UpdateData();
      ds->CheckBrowseMode();
      ds->SetIndexFieldNames(c.FieldName());
    }
}

void TNewDBGrid::CellDblClick(int col, int recno) {
  // The click comes first, so OnDblClick finds the cell already current.
  CellClick(col, recno);
  DblClick();
}

void TNewDBGrid::EditButtonClick() {
  if (OnEditButtonClick) OnEditButtonClick();
}

void TNewDBGrid::PickListSelect(int item) {
  Column* c = SelectedColumn();
  if (!c || item < 0 || item >= static_cast<int>(c->PickList().size())) return;
  if (!CanEditCell() || !StartEdit()) return;
  if (!editor_open_) OpenEditor(true);
  // The choice is treated like typed text: it waits in the editor, and the field receives it at
  // the next UpdateData.
  editor_text_ = c->PickList()[item];
  editor_all_selected_ = false;
  editor_modified_ = true;
  Changed(Property::GridEditor);
}

void TNewDBGrid::DoEnter() { WinControl::DoEnter(); }

void TNewDBGrid::DoExit() {
  ClientDataSet* ds = DataSet();
  if (ds && ds->Active()) {
    // With dgCancelOnExit an untouched new record is dropped on leaving; editor_modified_ is
    // checked too because typed text has not reached the dataset yet. Otherwise the text is
    // stored, and a refused value throws before OnExit runs, which keeps the focus here.
    if (HasOption(dgCancelOnExit) && ds->State() == DataSetState::Insert && !ds->Modified() && !editor_modified_)
      ds->Cancel();
    else
      UpdateData();
  }
  WinControl::DoExit();
}

// ---- Application's grid entry points

bool Application::GridCellClick(TNewDBGrid& grid, int col, int row) {
  if (!Accepts(grid) || !grid.CanFocus()) return false;
  return Dispatch([&] {
    Form* form = grid.ParentForm();
    if (active_form_ != form) Activate(form);
    form->FocusControl(&grid);
    // Moving the focus runs exit and enter handlers, which may send it elsewhere; the click is
    // then dropped. Row 0 is the title row, and records count from 1.
    if (form->ActiveControl() != &grid) return;
    if (row == 0) grid.TitleClick(col);
    else grid.CellClick(col, row);
  });
}

bool Application::GridTitleClick(TNewDBGrid& grid, int col) { return GridCellClick(grid, col, 0); }

bool Application::GridDoubleClick(TNewDBGrid& grid, int col, int row) {
  if (!Accepts(grid) || !grid.CanFocus()) return false;
  return Dispatch([&] {
    Form* form = grid.ParentForm();
    form->FocusControl(&grid);
    if (form->ActiveControl() != &grid) return;
    grid.CellDblClick(col, row);
  });
}

bool Application::GridEditButtonClick(TNewDBGrid& grid) {
  // The button belongs to the selected cell, so the grid must already have the focus; this call
  // does not move it there.
  if (!Accepts(grid) || !grid.Focused()) return false;
  Column* c = grid.SelectedColumn();
  if (!c || c->EffectiveButtonStyle() != ColumnButtonStyle::Ellipsis) return false;
  return Dispatch([&] { grid.EditButtonClick(); });
}

bool Application::GridPickListSelect(TNewDBGrid& grid, int item) {
  if (!Accepts(grid) || !grid.Focused()) return false;
  Column* c = grid.SelectedColumn();
  // Tests the effective style, so an Auto column with a filled pick list qualifies too.
  if (!c || c->EffectiveButtonStyle() != ColumnButtonStyle::PickList) return false;
  return Dispatch([&] { grid.PickListSelect(item); });
}

}  // namespace kit
