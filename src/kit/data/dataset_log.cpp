// The change log of a ClientDataSet and its content as data packets.
#include <algorithm>
#include <numeric>

#include "kit/data/dataset.h"
#include "kit/data/format.h"

namespace kit {

// Turns the dataset's row store into data packets and back, and settles the change log kept in
// each row's kind, original and seq. Data and Delta share one packet builder, which picks the
// stored columns and copies each row either from its own values or straight from the loaded
// packet. MergeChangeLog accepts the changes and CancelUpdates undoes them; both compact the row
// store, so indices held elsewhere into it must be translated. SetData closes the dataset, lets
// rows read the new packet in place where types fit, converts the others, and reopens.
void ClientDataSet::StoredColumns(std::vector<int>& out) const {
  out.clear();
  for (Field* f : field_list_)
    if (!f->Calculated()) out.push_back(f->Index());
}

// An empty `original` or `values` on a row with a base means the packet's row still holds those
// values, so the choice of source rests on emptiness, not on the row's kind.
void ClientDataSet::AppendStored(RowTable& out, const Record& r, const std::vector<int>& cols, bool original) const {
  const Row& own = original ? r.original : r.values;
  if (own.empty() && r.base != kNoBase) {
    // The packet's row as it came, when the fields are its columns in order.
    const ConstRowRef in(&base_->rows, r.base, base_->fields.size());
    // The whole row may be copied only if the widths match and field i reads column i. With packet
    // columns A, B, C and stored fields A, B the widths differ, and the row is built cell by cell
    // so that C stays out.
    bool same = in.size() == cols.size();
    for (std::size_t i = 0; same && i < cols.size(); ++i)
      same = base_columns_[static_cast<std::size_t>(cols[i])] == static_cast<int>(i);
    if (same) return out.push_back(in);
    for (int c : cols) out.AppendValue(BaseValue(r.base, static_cast<std::size_t>(c)).ToVariant());
  } else {
    for (int c : cols) out.AppendValue(own[static_cast<std::size_t>(c)]);
  }
  out.EndRow();
}

Variant ClientDataSet::MakePacket(bool delta) const {
  DataPacket p;
  p.fields = FieldDefs();
  std::vector<int> cols;
  StoredColumns(cols);
  if (!delta) {
    p.rows.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      // A row being inserted already sits in rows_ but is not posted, so it is left out like a
      // deleted one.
      if (rows_[i].kind == ChangeKind::Deleted || static_cast<std::int64_t>(i) == insert_store_index_) continue;
      AppendStored(p.rows, rows_[i], cols, false);
    }
    return Variant(std::move(p));
  }
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind != ChangeKind::Unmodified) changed.push_back(i);
  // Ordered by first change, not by place: if row 5 was edited before row 2, the delta lists 5,
  // then 2.
  std::sort(changed.begin(), changed.end(), [this](std::size_t a, std::size_t b) { return rows_[a].seq < rows_[b].seq; });
  for (std::size_t i : changed) {
    const Record& r = rows_[i];
    p.kinds.push_back(r.kind);
    switch (r.kind) {
      case ChangeKind::Inserted:
        AppendStored(p.rows, r, cols, false);
        // An empty placeholder, since rows, kinds and originals are parallel and one index must
        // name the same change in all three.
        p.originals.emplace_back();
        break;
      case ChangeKind::Modified:
        AppendStored(p.rows, r, cols, false);
        AppendStored(p.originals, r, cols, true);
        break;
      case ChangeKind::Deleted:
        // A deleted row is reported with its values as read: one edited from 5 to 7 and then
        // deleted shows 5 in both tables.
        AppendStored(p.rows, r, cols, true);
        AppendStored(p.originals, r, cols, true);
        break;
      case ChangeKind::Unmodified: break;
    }
  }
  return Variant(std::move(p));
}

int ClientDataSet::ChangeCount() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(),
                                        [](const Record& r) { return r.kind != ChangeKind::Unmodified; }));
}

Variant ClientDataSet::Delta() const {
  CheckActive();
  return MakePacket(true);
}

Variant ClientDataSet::Data() const {
  CheckActive();
  return MakePacket(false);
}

// Drops deleted rows and closes the gaps in place. Changed rows let go of their base because a
// later CancelUpdates takes an empty original plus a base as "read the packet again", which would
// lose the merged values.
void ClientDataSet::MergeChangeLog() {
  CheckActive();
  std::vector<std::size_t> remap(rows_.size(), static_cast<std::size_t>(-1));
  std::size_t out = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].kind == ChangeKind::Deleted) continue;
    // A changed row's values are its own from now on, the packet's row no longer its state.
    if (rows_[i].kind != ChangeKind::Unmodified) rows_[i].base = kNoBase;
    rows_[i].kind = ChangeKind::Unmodified;
    rows_[i].original.clear();
    rows_[i].seq = 0;
    // The test avoids moving a record onto itself, which could empty its vectors.
    if (out != i) rows_[out] = std::move(rows_[i]);
    remap[i] = out++;
  }
  rows_.resize(out);
  // With rows 0, 1, 2 and row 1 deleted, remap is 0, -1, 1. The view holds no deleted rows, so the
  // -1 is not looked up here.
  for (auto& v : view_) v = remap[v];
  if (insert_store_index_ >= 0) insert_store_index_ = static_cast<std::int64_t>(remap[static_cast<std::size_t>(insert_store_index_)]);
  next_seq_ = 1;
}

void ClientDataSet::CancelUpdates() {
  CheckActive();
  // Ends a pending edit or insert first, so the cursor's store index is taken from settled rows.
  Cancel();
  std::int64_t keep = view_.empty() ? -1 : static_cast<std::int64_t>(view_[static_cast<std::size_t>(cur_)]);
  std::vector<Record> kept;
  kept.reserve(rows_.size());
  std::int64_t new_keep = -1;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    Record& r = rows_[i];
    if (r.kind == ChangeKind::Inserted) continue;
    if (r.kind == ChangeKind::Modified || r.kind == ChangeKind::Deleted) {
      if (r.original.empty() && r.base != kNoBase) r.values.clear();  // reads the packet's row again
      else r.values = std::move(r.original);
      r.original.clear();
      r.kind = ChangeKind::Unmodified;
      r.seq = 0;
      // Calculated values may derive from the fields just restored, so they are computed again.
      CalcRecord(r);
    }
    // Dropped inserts shift later rows down, hence the new index. If the cursor's own row was an
    // insert, new_keep stays -1 and RebuildView keeps the cursor near its old position.
    if (static_cast<std::int64_t>(i) == keep) new_keep = static_cast<std::int64_t>(kept.size());
    kept.push_back(std::move(r));
  }
  rows_ = std::move(kept);
  next_seq_ = 1;
  RebuildView(new_keep);
  NotifyDataSetChanged();
}

void ClientDataSet::SetData(const Variant& v) {
  if (!v.IsPacket()) Fail(std::string("Data must be a data packet, not ") + TypeName(v.type()));
  std::shared_ptr<const DataPacket> packet = v.PacketPtr();  // keeps it alive if it is our own
  // Comes after the type check, so a value that is no packet leaves the content untouched, and
  // before AddField, which requires an inactive dataset.
  Close();
  if (field_list_.empty()) {
    for (const FieldDef& d : packet->fields) AddField(d);
  }
  // Column of the packet for each field; -1: the packet lacks it.
  std::vector<int> source(field_list_.size(), -1);
  for (Field* f : field_list_)
    if (!f->Calculated()) source[static_cast<std::size_t>(f->Index())] = packet->FieldIndex(f->FieldName());

  std::vector<Record> rows;
  rows.reserve(packet->rows.size());
  for (std::size_t r = 0; r < packet->rows.size(); ++r) {
    // Loading a delta keeps its inserted and modified rows with their current values; they start
    // out Unmodified, so its change log is not taken over.
    if (packet->IsDelta() && r < packet->kinds.size() && packet->kinds[r] == ChangeKind::Deleted) continue;
    const ConstRowRef in = packet->rows[r];
    Record rec;
    rec.base = in.first();
    // The row is read in the packet unless a value is not of its field's
    // type (or a row is narrower than the fields): then it is converted
    // into values of its own.
    bool as_read = in.size() == packet->fields.size();
    for (std::size_t c = 0; c < field_list_.size() && as_read; ++c) {
      const int s = source[c];
      if (s < 0) continue;
      if (static_cast<std::size_t>(s) >= in.size()) {
        as_read = false;
        break;
      }
      const Cell cell = in[static_cast<std::size_t>(s)];
      if (cell.IsNull()) continue;
      const Field& f = *field_list_[c];
      switch (f.DataType()) {
        case FieldType::String:
          // Text longer than the field's Size also needs Coerce: with Size 10, a text of 11 sends
          // the whole row down the converting path.
          as_read = cell.IsString() && static_cast<int>(cell.Text().size()) <= f.Size();
          break;
        case FieldType::Integer: as_read = cell.type() == Variant::Type::Integer; break;
        case FieldType::Float: as_read = cell.type() == Variant::Type::Double; break;
        case FieldType::Boolean: as_read = cell.type() == Variant::Type::Boolean; break;
        case FieldType::DateTime: as_read = cell.type() == Variant::Type::DateTime; break;
      }
    }
    if (!as_read) {
      rec.base = kNoBase;
      rec.values.reserve(field_list_.size());
      for (std::size_t c = 0; c < field_list_.size(); ++c) {
        const int s = source[c];
        // Calculated fields have source -1 too, so they get a null here and the row keeps its full
        // width.
        if (s < 0 || static_cast<std::size_t>(s) >= in.size()) {
          rec.values.emplace_back();
          continue;
        }
        const Cell cell = in[static_cast<std::size_t>(s)];
        Field& f = *field_list_[c];
        try {
          rec.values.push_back(cell.IsNull() ? Variant() : f.Coerce(cell.ToVariant()));
        } catch (const std::exception& e) {
          // Counts from 1 over the packet's rows, skipped deleted ones included. The dataset is
          // already closed at this point and stays closed.
          Fail("row " + std::to_string(r + 1) + ", field '" + f.FieldName() + "': " + e.what());
        }
      }
    }
    rows.push_back(std::move(rec));
  }
  OpenWith(std::move(rows), std::move(packet), std::move(source));
}

}  // namespace kit
