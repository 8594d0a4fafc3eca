#pragma once
// ClientDataSet: an in-memory table with a cursor, the record states of the
// platform's client datasets, before/after events, a filtered and ordered
// view, Locate, a change log (Delta / MergeChangeLog / CancelUpdates) and its
// content in and out as a data packet.
//
// Owns its fields and rows. Single-threaded (the user-interface thread).
// The rows of a loaded packet are read where they lie, in the packet (which
// the dataset keeps and never changes): a row gets values of its own when
// it is edited, inserted, coerced to its fields' types, calculated, or read
// as a Variant (Field::Value, ValueAt), and only a changed row enters the
// change log. Invariants: every row of its own has FieldCount() values
// (calculated fields included, kept out of Data and Delta); the view is a
// vector of indices of the visible stored rows, in index order, recomputed
// when rows, filter or index change; in Browse with a non-empty view 1 <= RecNo() <= RecordCount().
// While inserting, the new row already sits in the view at the cursor and
// leaves it again on Cancel.
//
// Events run in the platform's order. A handler that throws (kit::Abort or
// any error) stops the operation at that point: a throwing BeforePost leaves
// the record in Edit/Insert with its typed values; a throwing Before* event
// leaves the state as it was. Handlers must not destroy the dataset.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kit/data/field.h"
#include "kit/data/packet.h"
#include "kit/data/value_view.h"
#include "kit/data/variant.h"

namespace kit {

class DataSource;
class FilterExpr;

enum class DataSetState : std::uint8_t { Inactive, Browse, Edit, Insert };
const char* StateName(DataSetState s);
// A record is being typed: edited or inserted.
inline bool IsEditing(DataSetState s) { return s == DataSetState::Edit || s == DataSetState::Insert; }

// Errors in the use of a dataset (wrong state, unknown field, closed or
// empty dataset). Texts name the dataset: "cdsX: Field 'Y' not found".
class DataSetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LocateOptions {
  bool case_insensitive = true;
  bool partial_key = false;
};

// Told about every change of a dataset (a grid, a data source). Methods run
// after the change is complete. While controls are disabled only
// StateChanged and ActiveChanged are delivered; the rest is folded into one
// DataSetChanged at the matching EnableControls.
class DataSetObserver {
 public:
  virtual ~DataSetObserver() = default;
  virtual void DataSetChanged(ClientDataSet&) {}
  // A field of the active record changed (nullptr: the whole record).
  virtual void RecordChanged(ClientDataSet&, Field*) {}
  virtual void StateChanged(ClientDataSet&) {}
  virtual void Scrolled(ClientDataSet&) {}
  // Fields were added or their visibility/format changed.
  virtual void LayoutChanged(ClientDataSet&) {}
  virtual void ActiveChanged(ClientDataSet&) {}
  // The dataset is being destroyed; drop every reference to it.
  virtual void DataSetDestroyed(ClientDataSet&) {}
};

class ClientDataSet {
 public:
  using Event = std::function<void(ClientDataSet&)>;
  using FilterRecordEvent = std::function<void(ClientDataSet&, bool& accept)>;

  explicit ClientDataSet(std::string name);
  ~ClientDataSet();
  ClientDataSet(const ClientDataSet&) = delete;
  ClientDataSet& operator=(const ClientDataSet&) = delete;

  const std::string& Name() const { return name_; }

  // ---- fields. REQUIRES (AddField, ClearFields): the dataset is inactive.
  Field& AddField(const FieldDef& def);
  Field& AddCalcField(const FieldDef& def);  // AddField + SetCalculated(true)
  void ClearFields();
  Field& FieldByName(std::string_view name) const;  // throws DataSetError
  Field* FindField(std::string_view name) const;     // case-insensitive; nullptr
  const std::vector<Field*>& Fields() const { return field_list_; }
  int FieldCount() const { return static_cast<int>(field_list_.size()); }
  // The definitions of the stored (non-calculated) fields, as in Data().
  std::vector<FieldDef> FieldDefs() const;

  // ---- open / close
  void CreateDataSet();  // opens empty; REQUIRES fields
  void Open();           // opens empty when fields are defined
  void Close();          // discards rows and change log, keeps fields
  bool Active() const { return state_ != DataSetState::Inactive; }
  void SetActive(bool a) { a ? Open() : Close(); }
  DataSetState State() const { return state_; }
  // True when a field was assigned since Edit/Insert.
  bool Modified() const { return modified_; }

  // ---- cursor (over the view: filter and index applied)
  void First();
  void Next();
  void Prior();
  void Last();
  // Moves by `distance` records; returns how far it moved.
  int MoveBy(int distance);
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  int RecNo() const;  // 1-based; 0 when empty or inactive
  void SetRecNo(int recno);
  int RecordCount() const;
  bool IsEmpty() const { return RecordCount() == 0; }

  // ---- editing. Moving, Append and Insert first post a modified record
  // being edited (an unmodified one is cancelled), as the platform does.
  void Append();
  void Insert();
  void Edit();  // on an empty dataset, inserts
  void Post();
  void Cancel();
  void Delete();
  void EmptyDataSet();  // removes every row and clears the change log
  // Posts a modified record in edit, cancels an unmodified one.
  void CheckBrowseMode();

  // ---- search and view
  bool Locate(std::string_view fields, const std::vector<Variant>& values, LocateOptions options = {});
  // The value of `result_fields` in the first row matching, without moving.
  Variant Lookup(std::string_view key_fields, const std::vector<Variant>& values, std::string_view result_field);
  const std::string& IndexFieldNames() const { return index_field_names_; }
  void SetIndexFieldNames(std::string names);  // "A;B", stable, ascending
  // Filter grammar: see filter.h. A parse error throws FilterError and
  // leaves the previous filter in place.
  void SetFilter(std::string expression);
  const std::string& Filter() const { return filter_text_; }
  void SetFiltered(bool on);
  bool Filtered() const { return filtered_; }
  // Recomputes the view (after OnFilterRecord's criteria changed).
  void Refresh();

  // ---- change log
  int ChangeCount() const;  // rows with an unmerged change
  Variant Delta() const;    // packet of the changed rows with kinds and originals
  void MergeChangeLog();    // the current rows become the base state
  void CancelUpdates();     // back to the base state

  // ---- content as a data packet
  // Current rows (posted, not deleted) in arrival order, stored fields only.
  Variant Data() const;
  // Replaces the whole content and reopens (BeforeClose, AfterClose,
  // BeforeOpen, AfterOpen, AfterScroll). Without defined fields the
  // packet's fields are taken; otherwise columns match fields by name,
  // missing ones read null and extra ones are ignored.
  // REQUIRES: v is a data packet; otherwise throws DataSetError.
  void SetData(const Variant& v);
  void CopyFrom(const ClientDataSet& other) { SetData(other.Data()); }

  // ---- controls
  void DisableControls();
  void EnableControls();  // throws std::logic_error when unbalanced
  bool ControlsDisabled() const { return disable_count_ > 0; }
  void AddObserver(DataSetObserver* o);
  void RemoveObserver(DataSetObserver* o);

  // Values of a visible row other than the active one, for painting.
  // REQUIRES: 1 <= recno <= RecordCount().
  const Variant& ValueAt(int recno, const Field& field) const;
  // DisplayText of a field as if row `recno` were active (runs OnGetText).
  std::string DisplayTextAt(int recno, const Field& field) const;

  // ---- events (platform order; see the class comment)
  Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  Event BeforeInsert, OnNewRecord, AfterInsert;
  Event BeforeEdit, AfterEdit;
  Event BeforePost, AfterPost;
  Event BeforeCancel, AfterCancel;
  Event BeforeDelete, AfterDelete;
  Event BeforeScroll, AfterScroll;
  Event OnCalcFields;
  // Extra filter criterion applied while Filtered, after the expression.
  FilterRecordEvent OnFilterRecord;

 private:
  friend class Field;
  static constexpr std::size_t kNoBase = static_cast<std::size_t>(-1);
  struct Record {
    // The loaded packet's row this row reads: its first cell's place in
    // base_->rows (a cell's, not a row's: one load less per read).
    std::size_t base = kNoBase;
    // The row's own values; empty while it reads the packet's row (filled
    // in, equal to it, once read as Variants).
    mutable Row values;
    // Values as read, kept for Modified and Deleted rows.
    Row original;  // empty when they are the packet's row
    // While the row reads the packet: the values of the calculated fields,
    // one per calc_slot_, once calculated.
    mutable Row calc;
    ChangeKind kind = ChangeKind::Unmodified;
    std::uint64_t seq = 0;  // order of the first change, for Delta
  };

  // Points the calculation at one row, and back at what it was on every path.
  struct CalcGuard {
    CalcGuard(ClientDataSet& ds, Row* row, Record* rec) : ds(ds), row(ds.calc_row_), rec(ds.calc_record_) {
      ds.calc_row_ = row;
      ds.calc_record_ = rec;
    }
    ~CalcGuard() {
      ds.calc_row_ = row;
      ds.calc_record_ = rec;
    }
    ClientDataSet& ds;
    Row* row;
    Record* rec;
  };

  // Row store. `f` is called with a field's value where it lies: a
  // const Variant& of the row's own, or a Cell of the loaded packet.
  template <class F>
  decltype(auto) WithStored(const Record& r, std::size_t field, F&& f) const {
    if (!r.values.empty()) return f(r.values[field]);
    if (!r.calc.empty() && calc_slot_[field] >= 0) return f(r.calc[static_cast<std::size_t>(calc_slot_[field])]);
    return WithBase(r.base, field, f);
  }
  template <class F>
  decltype(auto) WithBase(std::size_t base, std::size_t field, F&& f) const {
    const int col = base_columns_[field];
    if (col < 0) return f(NullValue());
    return f(Cell(&base_->rows, base + static_cast<std::size_t>(col)));
  }
  static const Variant& NullValue();
  ValueView Stored(const Record& r, std::size_t field) const {
    return WithStored(r, field, [](const auto& v) { return ValueView(v); });
  }
  // A field of the loaded packet's row that starts at cell `base`.
  ValueView BaseValue(std::size_t base, std::size_t field) const {
    return WithBase(base, field, [](const auto& v) { return ValueView(v); });
  }
  // The row's values as Variants of the dataset's width.
  Row RowOf(const Record& r) const;
  // The row's values as Variants, filled in from the packet when it has none.
  Row& Values(const Record& r) const;
  // Appends the row's stored fields (its values as read: `original`) to `out`.
  void AppendStored(RowTable& out, const Record& r, const std::vector<int>& cols, bool original) const;

  // Field access
  const Variant& ReadValue(int field_index) const;
  ValueView ReadView(int field_index) const;
  Variant& WritableValue(const Field& f);
  void FieldChanged(Field& f);

  void CheckActive() const;
  void CheckInactive() const;
  [[noreturn]] void Fail(const std::string& what) const;
  void SetState(DataSetState s);
  void OpenWith(std::vector<Record> rows, std::shared_ptr<const DataPacket> base = nullptr,
                std::vector<int> base_columns = {});
  void CloseCursor();
  void Fire(const Event& e);
  // Recomputes the view; the cursor stays on `keep_store_index` when it is
  // still visible, else near its old position.
  void RebuildView(std::int64_t keep_store_index);
  // Moves the row just posted (at the cursor) to its place in the view
  // without rebuilding it: posting stays O(log n + n moves) per row.
  void PlacePosted(std::size_t store_index);
  bool Accepts(std::size_t store_index) const;
  bool LessByIndex(std::size_t a, std::size_t b) const;
  int FindInView(std::int64_t store_index) const;
  void CalcRow(Row& row);
  // Calculates a row that may read the packet, without copying it.
  void CalcRecord(Record& r);
  void BeginInsertAppend(bool append);
  void DropPendingInsert();
  void BindFilter();
  const Row* ActiveRowPtr() const;
  std::vector<int> ResolveFields(std::string_view names) const;
  int Match(const std::vector<int>& fields, const std::vector<Variant>& values, LocateOptions options) const;
  void StoredColumns(std::vector<int>& out) const;
  Variant MakePacket(bool delta) const;

  void NotifyDataSetChanged();
  void NotifyRecordChanged(Field* f);
  void NotifyState();
  void NotifyScrolled();
  void NotifyLayout();
  void NotifyActive();

  std::string name_;
  std::vector<std::unique_ptr<Field>> fields_;
  std::vector<Field*> field_list_;

  DataSetState state_ = DataSetState::Inactive;
  std::vector<Record> rows_;
  // The packet the rows were loaded from, and per field its column there
  // (-1: none, the field reads null).
  std::shared_ptr<const DataPacket> base_;
  std::vector<int> base_columns_;
  std::vector<std::size_t> view_;  // indices into rows_
  int cur_ = 0;                    // position in view_
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  Row edit_buf_;
  std::int64_t insert_store_index_ = -1;  // row being inserted, in rows_
  std::uint64_t next_seq_ = 1;

  // Redirects field reads while calculating or painting another row.
  mutable const Row* peek_row_ = nullptr;
  Row* calc_row_ = nullptr;
  Record* calc_record_ = nullptr;
  // Per field, its place in Record::calc (-1: not calculated), and how many.
  std::vector<int> calc_slot_;
  std::size_t calc_count_ = 0;

  std::string index_field_names_;
  std::vector<int> index_fields_;
  std::string filter_text_;
  std::shared_ptr<FilterExpr> filter_;
  bool filtered_ = false;

  int disable_count_ = 0;
  bool changed_while_disabled_ = false;
  std::vector<DataSetObserver*> observers_;
};

class DataSource;

// Bit set naming dataset events, for DetachedEvents.
enum DataSetEventBit : std::uint32_t {
  kBeforeOpen = 1u << 0, kAfterOpen = 1u << 1, kBeforeClose = 1u << 2, kAfterClose = 1u << 3,
  kBeforeInsert = 1u << 4, kOnNewRecord = 1u << 5, kAfterInsert = 1u << 6,
  kBeforeEdit = 1u << 7, kAfterEdit = 1u << 8, kBeforePost = 1u << 9, kAfterPost = 1u << 10,
  kBeforeCancel = 1u << 11, kAfterCancel = 1u << 12, kBeforeDelete = 1u << 13, kAfterDelete = 1u << 14,
  kBeforeScroll = 1u << 15, kAfterScroll = 1u << 16, kOnCalcFields = 1u << 17,
  kAllDataSetEvents = (1u << 18) - 1,
};

// RAII guard of a bulk run: removes the chosen event handlers of a dataset
// (all by default) and, when a data source is given, its OnStateChange;
// puts every one of them back in its destructor, on every path. Handlers
// assigned meanwhile are overwritten by the saved ones.
// REQUIRES: the dataset (and source) outlive the guard.
class DetachedEvents {
 public:
  explicit DetachedEvents(ClientDataSet& ds, DataSource* source = nullptr,
                          std::uint32_t events = kAllDataSetEvents);
  ~DetachedEvents();
  DetachedEvents(const DetachedEvents&) = delete;
  DetachedEvents& operator=(const DetachedEvents&) = delete;

 private:
  ClientDataSet& ds_;
  DataSource* source_;
  std::uint32_t events_;
  std::vector<ClientDataSet::Event> saved_;
  std::function<void(DataSource&)> saved_state_change_;
};

}  // namespace kit
