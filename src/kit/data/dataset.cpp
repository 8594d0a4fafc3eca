// Record states, cursor and editing of ClientDataSet. The view, Locate and
// the change log live in dataset_view.cpp and dataset_log.cpp.
#include "kit/data/dataset.h"

#include <algorithm>
#include <strings.h>

#include "kit/data/filter.h"

namespace kit {

// Keeps every record in rows_ and shows them through view_, a list of indexes into rows_; cur_ is
// a position in view_, not in rows_. A record either has a row of its own in values or is read
// through Stored, and gets its own row only when something needs one. Editing works on edit_buf_:
// Edit or an insert fills it, Post moves it into the record and Cancel throws it away. Fields have
// to be set up while the dataset is closed, since opening sizes its tables from them. Application
// events fire around each step, and observers hear of the results.
const char* StateName(DataSetState s) {
  switch (s) {
    case DataSetState::Inactive: return "Inactive";
    case DataSetState::Browse: return "Browse";
    case DataSetState::Edit: return "Edit";
    case DataSetState::Insert: return "Insert";
  }
  return "?";
}

ClientDataSet::ClientDataSet(std::string name) : name_(std::move(name)) {}

// Walks a copy because an observer may call RemoveObserver from the callback, which would change
// the list under the loop.
ClientDataSet::~ClientDataSet() {
  auto observers = observers_;
  for (auto* o : observers) o->DataSetDestroyed(*this);
}

// Does not return: checks in this file rely on the throw and carry on without an else.
void ClientDataSet::Fail(const std::string& what) const { throw DataSetError(name_ + ": " + what); }

void ClientDataSet::CheckActive() const {
  if (!Active()) Fail("Cannot perform this operation on a closed dataset");
}

void ClientDataSet::CheckInactive() const {
  if (Active()) Fail("Cannot perform this operation on an open dataset");
}

// ---- fields

Field& ClientDataSet::AddField(const FieldDef& def) {
  // A field's index is its place in field_list_ and in every row, so the list must not change
  // while rows exist.
  CheckInactive();
  if (def.name.empty()) Fail("A field needs a name");
  // Field lists ("A;B") split at ';' and trim spaces: a name that could not
  // be written in one could not be indexed or located.
  if (def.name.find(';') != std::string::npos || def.name.front() == ' ' || def.name.back() == ' ')
    Fail("Invalid field name '" + def.name + "'");
  // The lookup ignores case, so "Name" and "NAME" count as duplicates.
  if (FindField(def.name)) Fail("Duplicate field name '" + def.name + "'");
  // fields_ owns the fields and field_list_ holds plain pointers to them. Each field is allocated
  // separately, so these pointers and the returned reference survive later growth of the vector.
  fields_.push_back(std::make_unique<Field>(*this, def, FieldCount()));
  field_list_.push_back(fields_.back().get());
  NotifyLayout();
  return *fields_.back();
}

Field& ClientDataSet::AddCalcField(const FieldDef& def) {
  Field& f = AddField(def);
  f.SetCalculated(true);
  return f;
}

void ClientDataSet::ClearFields() {
  CheckInactive();
  // The plain pointers go before the fields they point to.
  field_list_.clear();
  fields_.clear();
  NotifyLayout();
}

Field* ClientDataSet::FindField(std::string_view name) const {
  for (Field* f : field_list_) {
    const std::string& n = f->FieldName();
    // Sizes are compared first, which rules out prefix matches and keeps strncasecmp within a view
    // that need not end in a zero byte.
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) return f;
  }
  return nullptr;
}

Field& ClientDataSet::FieldByName(std::string_view name) const {
  Field* f = FindField(name);
  if (!f) Fail("Field '" + std::string(name) + "' not found");
  return *f;
}

std::vector<FieldDef> ClientDataSet::FieldDefs() const {
  std::vector<FieldDef> defs;
  for (Field* f : field_list_)
    if (!f->Calculated()) defs.push_back(f->Def());
  return defs;
}

// ---- row store

const Variant& ClientDataSet::NullValue() {
  static const Variant null;
  return null;
}

// Gives the record a row of its own on first use, even through a const reference. The row is built
// before calc is cleared, because calc holds the calculated values of a record that has no row
// yet. From then on values holds stored and calculated fields alike.
Row& ClientDataSet::Values(const Record& r) const {
  if (r.values.empty()) {
    r.values = RowOf(r);
    r.calc.clear();
  }
  return r.values;
}

// Returns a copy and leaves the record as it is, unlike Values, which stores the row it builds.
Row ClientDataSet::RowOf(const Record& r) const {
  if (!r.values.empty()) return r.values;
  Row row;
  row.reserve(field_list_.size());
  for (std::size_t i = 0; i < field_list_.size(); ++i) row.push_back(Stored(r, i).ToVariant());
  return row;
}

// ---- field access

const Row* ClientDataSet::ActiveRowPtr() const {
  // The order matters. A row being calculated comes first, so that an OnCalcFields handler reads
  // that row and not the one at the cursor; a row being painted comes next; only then does the
  // state decide between the edit buffer and the cursor's record.
  if (calc_row_) return calc_row_;
  if (calc_record_) return &Values(*calc_record_);
  if (peek_row_) return peek_row_;
  switch (state_) {
    case DataSetState::Edit:
    case DataSetState::Insert: return &edit_buf_;
    case DataSetState::Browse: return view_.empty() ? nullptr : &Values(rows_[view_[static_cast<std::size_t>(cur_)]]);
    case DataSetState::Inactive: break;
  }
  return nullptr;
}

const Variant& ClientDataSet::ReadValue(int field_index) const {
  static const Variant null;
  const Row* r = ActiveRowPtr();
  // With no current row, or an index outside the row, the field reads as null instead of failing.
  // A negative index turns into a huge unsigned one and ends here too.
  if (!r || static_cast<std::size_t>(field_index) >= r->size()) return null;
  return (*r)[static_cast<std::size_t>(field_index)];
}

ValueView ClientDataSet::ReadView(int field_index) const {
  static const Variant null;
  const auto i = static_cast<std::size_t>(field_index);
  // Reads a single value through Stored, so that scanning or calculating does not build a whole
  // row for each record. Edit buffers, painted rows and rows under calculation are whole rows
  // already and go through ReadValue below.
  if (calc_record_ && i < field_list_.size()) return Stored(*calc_record_, i);
  if (state_ == DataSetState::Browse && !calc_row_ && !peek_row_) {
    if (view_.empty() || i >= field_list_.size()) return null;
    return Stored(rows_[view_[static_cast<std::size_t>(cur_)]], i);
  }
  return ReadValue(field_index);
}

Variant& ClientDataSet::WritableValue(const Field& f) {
  const auto i = static_cast<std::size_t>(f.Index());
  if (calc_row_ || calc_record_) {
    // During calculation only calculated fields may be written; this also rules out a slot of -1
    // in the lookup below.
    if (!f.Calculated()) Fail("Field '" + f.FieldName() + "' cannot be modified while calculating fields");
    if (calc_row_) return (*calc_row_)[i];
    if (!calc_record_->values.empty()) return calc_record_->values[i];
    // A record without its own row keeps calculated values packed in calc. With fields A, B
    // (calculated), C, D (calculated) the slots are -1, 0, -1, 1, so a write to D goes to calc[1].
    return calc_record_->calc[static_cast<std::size_t>(calc_slot_[i])];
  }
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) Fail("Dataset not in edit or insert mode");
  return edit_buf_[i];
}

void ClientDataSet::FieldChanged(Field& f) {
  // Writes made by OnCalcFields are not edits: they must not mark the record modified or fire
  // OnChange.
  if (calc_row_ || calc_record_) return;
  modified_ = true;
  if (f.OnChange) f.OnChange(f);
  NotifyRecordChanged(&f);
}

void ClientDataSet::CalcRow(Row& row) {
  if (!OnCalcFields) return;
  bool any = false;
  for (Field* f : field_list_)
    if (f->Calculated()) {
      // Cleared first, so a field the handler leaves alone reads null and not its value from the
      // previous run.
      row[static_cast<std::size_t>(f->Index())] = Variant();
      any = true;
    }
  if (!any) return;
  CalcGuard guard(*this, &row, nullptr);
  OnCalcFields(*this);
}

// A record with its own row is calculated in place. Any other gets only a small vector with one
// entry per calculated field, which spares opening from expanding every record.
void ClientDataSet::CalcRecord(Record& r) {
  if (!r.values.empty()) return CalcRow(r.values);
  if (!OnCalcFields || calc_count_ == 0) return;
  r.calc.assign(calc_count_, Variant());
  CalcGuard guard(*this, nullptr, &r);
  OnCalcFields(*this);
}

// ---- state

void ClientDataSet::Fire(const Event& e) {
  if (e) e(*this);
}

void ClientDataSet::SetState(DataSetState s) {
  // Reset even when the state stays the same, so each entry into a state starts unmodified.
  // Observers are told only of a real change.
  modified_ = false;
  if (state_ == s) return;
  state_ = s;
  NotifyState();
}

void ClientDataSet::OpenWith(std::vector<Record> rows, std::shared_ptr<const DataPacket> base,
                             std::vector<int> base_columns) {
  // Fires before the field check, so a handler can still add the fields.
  Fire(BeforeOpen);
  if (field_list_.empty()) Fail("Missing data provider or data packet");
  BindFilter();
  rows_ = std::move(rows);
  base_ = std::move(base);
  base_columns_ = std::move(base_columns);
  // Numbers the calculated fields from 0 in field order and leaves -1 for the others. CalcRecord
  // and WritableValue depend on these slots, so they must be ready before the first record is
  // calculated.
  calc_slot_.assign(field_list_.size(), -1);
  calc_count_ = 0;
  for (Field* f : field_list_)
    if (f->Calculated()) calc_slot_[static_cast<std::size_t>(f->Index())] = static_cast<int>(calc_count_++);
  next_seq_ = 1;
  insert_store_index_ = -1;
  edit_buf_.clear();
  SetState(DataSetState::Browse);
  // Calculated values are filled in before the view is built, and the cursor is placed before
  // observers hear that the dataset is active.
  for (auto& r : rows_) CalcRecord(r);
  RebuildView(-1);
  cur_ = 0;
  bof_ = true;
  eof_ = view_.empty();
  NotifyActive();
  NotifyDataSetChanged();
  Fire(AfterOpen);
  if (!IsEmpty()) Fire(AfterScroll);
}

void ClientDataSet::CreateDataSet() {
  if (field_list_.empty()) Fail("No fields defined; cannot create dataset");
  // An open dataset is closed and reopened empty, whereas Open leaves it alone.
  if (Active()) Close();
  OpenWith({});
}

void ClientDataSet::Open() {
  if (Active()) return;
  OpenWith({});
}

// Rows and cursor are reset before the state changes, so observers told of the change already find
// an empty view. Close adds the events around this.
void ClientDataSet::CloseCursor() {
  rows_.clear();
  base_.reset();
  base_columns_.clear();
  view_.clear();
  edit_buf_.clear();
  insert_store_index_ = -1;
  cur_ = 0;
  bof_ = eof_ = true;
  SetState(DataSetState::Inactive);
  NotifyActive();
}

void ClientDataSet::Close() {
  if (!Active()) return;
  Fire(BeforeClose);
  CloseCursor();
  Fire(AfterClose);
}

// ---- cursor

int ClientDataSet::RecordCount() const { return Active() ? static_cast<int>(view_.size()) : 0; }

// Counts from 1; 0 means closed or empty. A record being inserted is already in the view and
// counts.
int ClientDataSet::RecNo() const { return Active() && !view_.empty() ? cur_ + 1 : 0; }

// Settles a pending edit before the cursor moves: changed records are posted, untouched ones
// cancelled, so an insert nobody typed into disappears. If Post throws, the caller stops before
// moving.
void ClientDataSet::CheckBrowseMode() {
  CheckActive();
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
    if (modified_) Post();
    else Cancel();
  }
}

void ClientDataSet::First() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  cur_ = 0;
  bof_ = true;
  eof_ = view_.empty();
  NotifyScrolled();
  Fire(AfterScroll);
}

void ClientDataSet::Last() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  // An empty view gives 0, not -1, keeping cur_ from going negative.
  cur_ = view_.empty() ? 0 : static_cast<int>(view_.size()) - 1;
  eof_ = true;
  bof_ = view_.empty();
  NotifyScrolled();
  Fire(AfterScroll);
}

// Returns the signed number of rows actually moved. eof_ and bof_ are set only by trying to go
// past an end, not by landing on the last or first row. With 5 rows and cur_ at 3, a distance of 1
// moves to 4 and leaves eof_ false; a distance of 3 also moves 1, but sets eof_.
int ClientDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  Fire(BeforeScroll);
  if (!((distance > 0 && !eof_) || (distance < 0 && !bof_))) return 0;
  const int n = static_cast<int>(view_.size());
  int moved = 0;
  bof_ = eof_ = false;
  if (distance > 0) {
    int room = n - 1 - cur_;
    moved = std::min(distance, room);
    if (distance > room) eof_ = true;
  } else {
    int room = cur_;
    moved = -std::min(-distance, room);
    if (-distance > room) bof_ = true;
  }
  cur_ += moved;
  NotifyScrolled();
  Fire(AfterScroll);
  return moved;
}

void ClientDataSet::Next() { MoveBy(1); }
void ClientDataSet::Prior() { MoveBy(-1); }

void ClientDataSet::SetRecNo(int recno) {
  CheckBrowseMode();
  // Has to come before the clamp, whose bounds would be 1 and 0 on an empty view. After clamping,
  // the distance never exceeds the room: in 5 rows at record 2, a request for 9 becomes 5 and
  // MoveBy(3) lands there with eof_ false.
  if (view_.empty()) return;
  recno = std::clamp(recno, 1, static_cast<int>(view_.size()));
  if (recno == RecNo()) return;
  MoveBy(recno - RecNo());
}

// ---- editing

void ClientDataSet::BeginInsertAppend(bool append) {
  CheckBrowseMode();
  Fire(BeforeInsert);
  Fire(BeforeScroll);
  Record rec;
  // Filled with nulls rather than left empty, because empty values mean a record that is read
  // through Stored.
  rec.values.assign(field_list_.size(), Variant());
  int pos = append || view_.empty() ? static_cast<int>(view_.size()) : cur_;
  // Stored before the record at the cursor, so an unindexed view keeps the
  // new row where it was inserted once it is posted.
  std::size_t store = pos < static_cast<int>(view_.size()) ? view_[static_cast<std::size_t>(pos)] : rows_.size();
  // The insertion moves later rows up by one, so view entries at or above store must follow. With
  // view_ {0, 2, 1} and cur_ 1, store is 2: the view becomes {0, 3, 1}, and then {0, 2, 3, 1} with
  // the new row at the cursor.
  if (store < rows_.size())
    for (auto& v : view_)
      if (v >= store) ++v;
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(store), std::move(rec));
  insert_store_index_ = static_cast<std::int64_t>(store);
  view_.insert(view_.begin() + pos, store);
  cur_ = pos;
  bof_ = eof_ = false;
  edit_buf_.assign(field_list_.size(), Variant());
  SetState(DataSetState::Insert);
  try {
    // Runs in Insert state so the handler can assign defaults. If it throws, the new row is taken
    // out again and the dataset returns to Browse before the exception goes on.
    Fire(OnNewRecord);
  } catch (...) {
    DropPendingInsert();
    SetState(DataSetState::Browse);
    NotifyDataSetChanged();
    throw;
  }
  // Defaults set by OnNewRecord do not count as edits, so CheckBrowseMode still cancels an
  // otherwise untouched record.
  modified_ = false;
  NotifyDataSetChanged();
  Fire(AfterInsert);
  Fire(AfterScroll);
}

// Undoes the insertion made by BeginInsertAppend, and does nothing when none is pending.
void ClientDataSet::DropPendingInsert() {
  if (insert_store_index_ < 0) return;
  auto store = static_cast<std::size_t>(insert_store_index_);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(store));
  // The row's own view entry goes first, then higher ones drop by one: {0, 2, 3, 1} with store 2
  // becomes {0, 3, 1} and then {0, 2, 1}.
  auto it = std::find(view_.begin(), view_.end(), store);
  if (it != view_.end()) view_.erase(it);
  for (auto& v : view_)
    if (v > store) --v;
  insert_store_index_ = -1;
  edit_buf_.clear();
  if (cur_ >= static_cast<int>(view_.size())) cur_ = std::max(0, static_cast<int>(view_.size()) - 1);
  if (view_.empty()) bof_ = eof_ = true;
}

void ClientDataSet::Append() { BeginInsertAppend(true); }
void ClientDataSet::Insert() { BeginInsertAppend(false); }

void ClientDataSet::Edit() {
  CheckActive();
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
  // With nothing to edit, a new record is started instead.
  if (view_.empty()) {
    Insert();
    return;
  }
  Fire(BeforeEdit);
  const Record& rec = rows_[view_[static_cast<std::size_t>(cur_)]];
  // A copy, so the stored record stays untouched until Post and Cancel has only the buffer to
  // discard.
  edit_buf_ = RowOf(rec);
  SetState(DataSetState::Edit);
  NotifyRecordChanged(nullptr);
  Fire(AfterEdit);
}

void ClientDataSet::Post() {
  CheckActive();
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
  // Fires before the required fields are checked, so a handler can fill them in. A failed check
  // leaves the state and the buffer as they were, and the user can go on editing.
  Fire(BeforePost);
  for (Field* f : field_list_)
    if (f->Required() && !f->Calculated() && edit_buf_[static_cast<std::size_t>(f->Index())].IsNull())
      Fail("Field '" + f->DisplayLabel() + "' must have a value");
  std::size_t idx = state_ == DataSetState::Insert ? static_cast<std::size_t>(insert_store_index_)
                                                   : view_[static_cast<std::size_t>(cur_)];
  Record& rec = rows_[idx];
  // Only the first change takes a sequence number and keeps the original values. Editing an
  // Inserted or Modified record again leaves its kind, seq and original alone. The original must
  // be saved before values is overwritten below.
  if (state_ == DataSetState::Insert) {
    rec.kind = ChangeKind::Inserted;
    rec.seq = next_seq_++;
  } else if (rec.kind == ChangeKind::Unmodified) {
    if (rec.base == kNoBase) rec.original = rec.values;
    rec.kind = ChangeKind::Modified;
    rec.seq = next_seq_++;
  }
  rec.values = std::move(edit_buf_);
  edit_buf_.clear();
  insert_store_index_ = -1;
  SetState(DataSetState::Browse);
  try {
    CalcRow(rows_[idx].values);
  } catch (...) {
    // The values are already stored at this point, so the record is still placed when OnCalcFields
    // throws; the exception then skips the change notice and AfterPost.
    PlacePosted(idx);
    throw;
  }
  PlacePosted(idx);
  NotifyDataSetChanged();
  Fire(AfterPost);
}

void ClientDataSet::Cancel() {
  CheckActive();
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
  Fire(BeforeCancel);
  // Only an insert has put a row into the store; an edit has changed nothing but the buffer.
  if (state_ == DataSetState::Insert) DropPendingInsert();
  edit_buf_.clear();
  SetState(DataSetState::Browse);
  NotifyDataSetChanged();
  Fire(AfterCancel);
}

void ClientDataSet::Delete() {
  CheckActive();
  // A record not yet posted is simply cancelled, with the cancel events and not the delete ones.
  if (state_ == DataSetState::Insert) {
    Cancel();
    return;
  }
  if (view_.empty()) Fail("Cannot perform this operation on an empty dataset");
  Fire(BeforeDelete);
  Fire(BeforeScroll);
  std::size_t idx = view_[static_cast<std::size_t>(cur_)];
  edit_buf_.clear();
  Record& rec = rows_[idx];
  if (rec.kind == ChangeKind::Inserted) {
    // Never seen by the server: it leaves no trace in the change log.
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(idx));
    // Indexes above the erased row drop by one. The deleted record's own entry equals idx, is left
    // alone here and is removed by position afterwards.
    for (auto& v : view_)
      if (v > idx) --v;
    view_.erase(view_.begin() + cur_);
  } else {
    // A changed record keeps the original and seq from its first change. Either way the row stays
    // in rows_ marked Deleted and only leaves the view.
    if (rec.kind == ChangeKind::Unmodified) {
      if (rec.base == kNoBase) rec.original = rec.values;
      rec.seq = next_seq_++;
    }
    rec.kind = ChangeKind::Deleted;
    view_.erase(view_.begin() + cur_);
  }
  // The following row slides under the cursor; after deleting the last one the cursor steps back.
  // With 3 rows and cur_ at 2, two remain and cur_ becomes 1.
  if (cur_ >= static_cast<int>(view_.size())) cur_ = std::max(0, static_cast<int>(view_.size()) - 1);
  bof_ = eof_ = view_.empty();
  SetState(DataSetState::Browse);
  NotifyDataSetChanged();
  Fire(AfterDelete);
  Fire(AfterScroll);
}

// Drops all rows along with their change records, so nothing is marked Deleted. The dataset stays
// open with its fields.
void ClientDataSet::EmptyDataSet() {
  CheckActive();
  edit_buf_.clear();
  insert_store_index_ = -1;
  rows_.clear();
  base_.reset();
  // The packet is gone, so no field may keep a column in it; the list keeps its length.
  std::fill(base_columns_.begin(), base_columns_.end(), -1);
  view_.clear();
  cur_ = 0;
  bof_ = eof_ = true;
  SetState(DataSetState::Browse);
  NotifyDataSetChanged();
}

// ---- controls and observers

void ClientDataSet::DisableControls() { ++disable_count_; }

void ClientDataSet::EnableControls() {
  // Calls nest, and only the one that brings the count to zero notifies. It sends one full change
  // notice in place of those held back.
  if (disable_count_ == 0) throw std::logic_error(name_ + ": EnableControls without a matching DisableControls");
  if (--disable_count_ == 0) {
    changed_while_disabled_ = false;
    NotifyDataSetChanged();
  }
}

void ClientDataSet::AddObserver(DataSetObserver* o) {
  // Null is ignored, and an observer added twice is still told only once.
  if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void ClientDataSet::RemoveObserver(DataSetObserver* o) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

namespace {
template <typename F>
void Each(const std::vector<DataSetObserver*>& list, F f) {
  auto copy = list;  // an observer may detach itself while told
  for (auto* o : copy) f(o);
}
}  // namespace

void ClientDataSet::NotifyDataSetChanged() {
  if (ControlsDisabled()) {
    changed_while_disabled_ = true;
    return;
  }
  Each(observers_, [this](DataSetObserver* o) { o->DataSetChanged(*this); });
}

void ClientDataSet::NotifyRecordChanged(Field* f) {
  if (ControlsDisabled()) {
    changed_while_disabled_ = true;
    return;
  }
  Each(observers_, [this, f](DataSetObserver* o) { o->RecordChanged(*this, f); });
}

void ClientDataSet::NotifyScrolled() {
  if (ControlsDisabled()) {
    changed_while_disabled_ = true;
    return;
  }
  Each(observers_, [this](DataSetObserver* o) { o->Scrolled(*this); });
}

void ClientDataSet::NotifyLayout() {
  if (ControlsDisabled()) {
    changed_while_disabled_ = true;
    return;
  }
  Each(observers_, [this](DataSetObserver* o) { o->LayoutChanged(*this); });
}

// State and active changes go out even while controls are disabled, unlike the notices above.
void ClientDataSet::NotifyState() {
  Each(observers_, [this](DataSetObserver* o) { o->StateChanged(*this); });
}

void ClientDataSet::NotifyActive() {
  Each(observers_, [this](DataSetObserver* o) { o->ActiveChanged(*this); });
}

// ---- painting other rows

namespace {
// Restores the previous pointer on every exit, exceptions included, so nested uses unwind
// correctly.
struct PeekGuard {
  const Row*& slot;
  const Row* saved;
  PeekGuard(const Row*& s, const Row* r) : slot(s), saved(s) { slot = r; }
  ~PeekGuard() { slot = saved; }
};
}  // namespace

// recno counts from 1 in view order. The record being edited shows its unsaved buffer, the others
// their stored values. The reference points into that row and lasts only as long as the row is not
// replaced.
const Variant& ClientDataSet::ValueAt(int recno, const Field& field) const {
  if (!Active() || recno < 1 || recno > static_cast<int>(view_.size()))
    Fail("Record " + std::to_string(recno) + " is out of range");
  const Row& row = (recno == cur_ + 1 && (state_ == DataSetState::Edit || state_ == DataSetState::Insert))
                       ? edit_buf_
                       : Values(rows_[view_[static_cast<std::size_t>(recno - 1)]]);
  return row[static_cast<std::size_t>(field.Index())];
}

std::string ClientDataSet::DisplayTextAt(int recno, const Field& field) const {
  if (!Active() || recno < 1 || recno > static_cast<int>(view_.size()))
    Fail("Record " + std::to_string(recno) + " is out of range");
  const Row* row = (recno == cur_ + 1 && (state_ == DataSetState::Edit || state_ == DataSetState::Insert))
                       ? &edit_buf_
                       : &Values(rows_[view_[static_cast<std::size_t>(recno - 1)]]);
  // Field reads go through ActiveRowPtr, which prefers peek_row_ to the cursor's row, so another
  // record's text is formatted without moving the cursor or firing scroll events.
  PeekGuard guard(peek_row_, row);
  return field.DisplayText();
}

}  // namespace kit
