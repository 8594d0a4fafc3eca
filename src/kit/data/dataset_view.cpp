// The view of a ClientDataSet (filter and index applied) and the searches
// over it.
#include <algorithm>
#include <cmath>
#include <strings.h>

#include "kit/data/dataset.h"
#include "kit/data/filter.h"
#include "kit/data/format.h"

namespace kit {

namespace {

int Sign(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Order of two stored values of one field: nulls first, then by type.
int CompareCells(const Variant& a, const Variant& b, FieldType type) {
  // Two nulls are equal, and a single null sorts before any value, so the conversions below never
  // see one.
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : a.IsNull() ? -1 : 1;
  switch (type) {
    case FieldType::String: {
      const std::string* sa = a.StringPtr();
      const std::string* sb = b.StringPtr();
      // The comparison is by bytes and therefore case-sensitive: "B" sorts before "a", although
      // Locate ignores case by default.
      if (sa && sb) return Sign(static_cast<double>(sa->compare(*sb)));
      return Sign(static_cast<double>(a.AsString().compare(b.AsString())));
    }
    case FieldType::Boolean: return static_cast<int>(a.AsBoolean()) - static_cast<int>(b.AsBoolean());
    default: return Sign(a.AsFloat() - b.AsFloat());
  }
}

bool EqualsFolded(std::string_view a, std::string_view b, bool fold) {
  // Equal length is settled first, because strncasecmp gets one count for both texts and a
  // string_view need not end in a zero byte.
  if (a.size() != b.size()) return false;
  return fold ? strncasecmp(a.data(), b.data(), a.size()) == 0 : a == b;
}

bool StartsFolded(std::string_view s, std::string_view prefix, bool fold) {
  return s.size() >= prefix.size() && EqualsFolded(s.substr(0, prefix.size()), prefix, fold);
}

// A Locate key read once in the type of its field, so the scan compares
// without converting or copying per row.
struct Key {
  FieldType type = FieldType::String;
  bool blank = false;  // matches only null (or empty text) cells
  bool valid = true;   // false: cannot be read as the field's type, matches nothing
  std::string text;
  double number = 0.0;
  bool boolean = false;
};

// Converts a search value to the field's type. Null and empty text both become a blank key; text
// given for a number or date field is parsed, so "12" finds 12 in an Integer field. Text that
// cannot be parsed does not throw but gives a key that matches nothing, and the search reports no
// match.
Key MakeKey(const Variant& key, FieldType type) {
  Key k;
  k.type = type;
  if (key.IsNull() || (key.IsString() && key.StringPtr()->empty())) {
    k.blank = true;
    return k;
  }
  try {
    switch (type) {
      case FieldType::String: k.text = key.IsString() ? *key.StringPtr() : key.AsString(); break;
      case FieldType::Boolean: k.boolean = key.AsBoolean(); break;
      case FieldType::DateTime:
        k.number = key.IsString() ? StrToDateTime(*key.StringPtr()).days : key.AsFloat();
        break;
      default: k.number = key.IsString() ? StrToFloat(*key.StringPtr()) : key.AsFloat();
    }
  } catch (const std::exception&) {
    k.valid = false;
  }
  return k;
}

bool KeyMatches(const Variant& cell, const Key& k, LocateOptions o) {
  if (!k.valid) return false;
  bool cell_blank = cell.IsNull() || (cell.IsString() && cell.StringPtr()->empty());
  // A blank key finds only blank cells and a blank cell is found only by a blank key. Without this
  // test a partial key of empty text would match every row, since each text starts with it.
  if (k.blank || cell_blank) return k.blank && cell_blank;
  switch (k.type) {
    case FieldType::String: {
      const std::string* c = cell.StringPtr();
      if (!c) return false;
      // partial_key matters for text only; numbers, dates and booleans are compared whole.
      return o.partial_key ? StartsFolded(*c, k.text, o.case_insensitive) : EqualsFolded(*c, k.text, o.case_insensitive);
    }
    case FieldType::Boolean: return cell.AsBoolean() == k.boolean;
    default: return cell.AsFloat() == k.number;
  }
}

}  // namespace

// Turns a list such as "A; B;" into field positions. Spaces around names and empty parts are
// skipped, an empty list gives an empty result, and an unknown name throws from FieldByName.
std::vector<int> ClientDataSet::ResolveFields(std::string_view names) const {
  std::vector<int> out;
  while (!names.empty()) {
    auto semi = names.find(';');
    std::string_view n = names.substr(0, semi);
    while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
    while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
    if (!n.empty()) out.push_back(FieldByName(n).Index());
    if (semi == std::string_view::npos) break;
    names.remove_prefix(semi + 1);
  }
  return out;
}

void ClientDataSet::BindFilter() {
  if (!filter_ || field_list_.empty()) return;
  std::vector<FieldType> types;
  types.reserve(field_list_.size());
  for (Field* f : field_list_) types.push_back(f->DataType());
  // Names are bound to row positions once, so Evaluate can work on a bare Row; -1 tells the filter
  // that no such field exists.
  filter_->Bind([this](std::string_view n) { Field* f = FindField(n); return f ? f->Index() : -1; }, types);
}

// Decides whether a stored row is visible. The expression comes first, so OnFilterRecord runs only
// for rows that pass it.
bool ClientDataSet::Accepts(std::size_t i) const {
  if (!filtered_) return true;
  const Row& row = rows_[i].values;
  if (filter_ && !filter_->Evaluate(row)) return false;
  if (OnFilterRecord) {
    const Row* saved = peek_row_;
    // The handler reads fields through the dataset, so reads are pointed at the candidate row
    // instead of the active one. The former pointer is put back even when the handler throws;
    // otherwise later reads would keep hitting this row.
    peek_row_ = &row;
    bool accept = true;
    try {
      OnFilterRecord(const_cast<ClientDataSet&>(*this), accept);
    } catch (...) {
      peek_row_ = saved;
      throw;
    }
    peek_row_ = saved;
    return accept;
  }
  return true;
}

bool ClientDataSet::LessByIndex(std::size_t a, std::size_t b) const {
  const Row& ra = rows_[a].values;
  const Row& rb = rows_[b].values;
  for (int f : index_fields_) {
    auto i = static_cast<std::size_t>(f);
    int c = CompareCells(ra[i], rb[i], field_list_[i]->DataType());
    if (c != 0) return c < 0;
  }
  // Equal keys are not "less" in either direction; callers that need a total order break the tie
  // by store index.
  return false;
}

int ClientDataSet::FindInView(std::int64_t store_index) const {
  if (store_index < 0) return -1;
  for (std::size_t i = 0; i < view_.size(); ++i)
    if (view_[i] == static_cast<std::size_t>(store_index)) return static_cast<int>(i);
  return -1;
}

void ClientDataSet::RebuildView(std::int64_t keep_store_index) {
  // Resolved anew on each rebuild, as the positions depend on the fields defined at that moment.
  index_fields_ = ResolveFields(index_field_names_);
  // Built aside and moved into view_ at the end, so a filter handler that throws leaves the old
  // view in place.
  std::vector<std::size_t> view;
  view.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind != ChangeKind::Deleted && Accepts(i)) view.push_back(i);
  if (!index_fields_.empty()) {
    // Ordered by (key, arrival): a total order, so a plain sort is stable.
    struct Entry {
      const Row* row;
      std::size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(view.size());
    for (std::size_t i : view) entries.push_back({&rows_[i].values, i});
    std::vector<std::pair<std::size_t, FieldType>> keys;
    bool all_text = true;
    for (int f : index_fields_) {
      keys.emplace_back(static_cast<std::size_t>(f), field_list_[static_cast<std::size_t>(f)]->DataType());
      all_text = all_text && keys.back().second == FieldType::String;
    }
    if (all_text) {
      // Text keys are copied side by side so the sort reads compact memory
      // instead of chasing rows: per field "\0" for null, else "\1" text "\0",
      // which orders byte-wise exactly as the fields compare one by one.
      std::vector<std::pair<std::string, std::size_t>> flat;
      flat.reserve(entries.size());
      for (const Entry& e : entries) {
        std::string k;
        for (const auto& key : keys) {
          const std::string* t = (*e.row)[key.first].StringPtr();
          if (!t) {
            k += '\0';
          } else {
            k += '\1';
            k += *t;
            k += '\0';
          }
        }
        // The store index travels as the second member of the pair, so rows with equal keys fall
        // back to arrival order.
        flat.emplace_back(std::move(k), e.index);
      }
      std::sort(flat.begin(), flat.end());
      for (std::size_t i = 0; i < flat.size(); ++i) view[i] = flat[i].second;
      // The text path has already filled the view; emptying entries turns the general sort below
      // into a no-op.
      entries.clear();
    }
    std::sort(entries.begin(), entries.end(), [&keys](const Entry& a, const Entry& b) {
      for (const auto& [f, type] : keys) {
        int c = CompareCells((*a.row)[f], (*b.row)[f], type);
        if (c != 0) return c < 0;
      }
      return a.index < b.index;
    });
    if (!all_text)
      for (std::size_t i = 0; i < entries.size(); ++i) view[i] = entries[i].index;
  }
  view_ = std::move(view);
  int pos = FindInView(keep_store_index);
  // Without a row to keep, the cursor holds its number, cut to the new size: position 4 in a view
  // that shrinks to 3 rows becomes 2, and an empty view gives 0.
  if (pos >= 0) cur_ = pos;
  else cur_ = std::clamp(cur_, 0, std::max(0, static_cast<int>(view_.size()) - 1));
  if (view_.empty()) bof_ = eof_ = true;
  else bof_ = eof_ = false;
}

void ClientDataSet::PlacePosted(std::size_t store_index) {
  if (!filtered_ && index_fields_.empty()) return;  // arrival order: already in place
  auto at = static_cast<std::size_t>(cur_);
  // The shortcut relies on the cursor standing on the posted row; if it does not, a full rebuild
  // finds the place.
  if (at >= view_.size() || view_[at] != store_index) {
    RebuildView(static_cast<std::int64_t>(store_index));
    return;
  }
  // The row leaves the view before the search, because its key may have changed and lower_bound
  // needs the remaining rows to be in order.
  view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(at));
  if (!Accepts(store_index)) {
    // The posted row no longer passes the filter. The row after it slides under the cursor, or the
    // new last row if there is none.
    cur_ = std::clamp(cur_, 0, std::max(0, static_cast<int>(view_.size()) - 1));
    bof_ = eof_ = view_.empty();
    return;
  }
  auto pos = view_.begin() + static_cast<std::ptrdiff_t>(at);
  if (!index_fields_.empty()) {
    // The view is ordered by (index key, arrival), as the stable sort leaves it.
    pos = std::lower_bound(view_.begin(), view_.end(), store_index, [this](std::size_t a, std::size_t b) {
      // Must order exactly as RebuildView does, key first and arrival second, or posting and
      // refreshing would give different views. With keys 10, 20, 30, a row changed from 10 to 25
      // lands at position 1, between 20 and 30.
      if (LessByIndex(a, b)) return true;
      if (LessByIndex(b, a)) return false;
      return a < b;
    });
  }
  cur_ = static_cast<int>(pos - view_.begin());
  view_.insert(pos, store_index);
  bof_ = eof_ = false;
}

void ClientDataSet::Refresh() {
  CheckBrowseMode();
  std::int64_t keep = view_.empty() ? -1 : static_cast<std::int64_t>(view_[static_cast<std::size_t>(cur_)]);
  RebuildView(keep);
  NotifyDataSetChanged();
}

void ClientDataSet::SetIndexFieldNames(std::string names) {
  if (!field_list_.empty()) ResolveFields(names);  // unknown field: throws, nothing changes
  // Posts or cancels the record being typed while the old order still holds. If a handler stops
  // that, the index names have not changed yet.
  if (Active()) CheckBrowseMode();
  index_field_names_ = std::move(names);
  if (Active()) Refresh();
}

void ClientDataSet::SetFilter(std::string expression) {
  auto parsed = FilterExpr::Parse(expression);
  if (!field_list_.empty()) {
    std::vector<FieldType> types;
    for (Field* f : field_list_) types.push_back(f->DataType());
    // Parsing and binding work on the new expression alone; filter_ is replaced only after both
    // have succeeded.
    parsed->Bind([this](std::string_view n) { Field* f = FindField(n); return f ? f->Index() : -1; }, types);
  }
  if (Active() && filtered_) CheckBrowseMode();
  filter_ = std::move(parsed);
  filter_text_ = std::move(expression);
  if (Active() && filtered_) Refresh();
}

void ClientDataSet::SetFiltered(bool on) {
  if (filtered_ == on) return;
  if (Active()) CheckBrowseMode();
  filtered_ = on;
  if (Active()) {
    Refresh();
    // The platform shows the first record that passes a newly applied filter.
    if (!view_.empty()) cur_ = 0;
    // Refresh clears both flags on a non-empty view, but the cursor now stands on the first row,
    // so Bof has to read true.
    bof_ = true;
    eof_ = view_.empty();
  }
}

// Scans the view in its current order and returns the first matching position, or -1. It takes
// linear time and does not use the index. Keys are converted once, before the loop. Filtered-out
// rows cannot be found.
int ClientDataSet::Match(const std::vector<int>& fields, const std::vector<Variant>& values,
                         LocateOptions options) const {
  if (fields.size() != values.size())
    Fail("Locate needs one value per field (" + std::to_string(fields.size()) + " fields, " +
         std::to_string(values.size()) + " values)");
  std::vector<Key> keys;
  keys.reserve(fields.size());
  for (std::size_t k = 0; k < fields.size(); ++k)
    keys.push_back(MakeKey(values[k], field_list_[static_cast<std::size_t>(fields[k])]->DataType()));
  for (std::size_t pos = 0; pos < view_.size(); ++pos) {
    const Row& row = rows_[view_[pos]].values;
    bool all = true;
    for (std::size_t k = 0; k < fields.size() && all; ++k)
      all = KeyMatches(row[static_cast<std::size_t>(fields[k])], keys[k], options);
    if (all) return static_cast<int>(pos);
  }
  return -1;
}

bool ClientDataSet::Locate(std::string_view fields, const std::vector<Variant>& values, LocateOptions options) {
  // Settles the record being typed first, since Match reads stored rows and not the edit buffer.
  CheckBrowseMode();
  std::vector<int> idx = ResolveFields(fields);
  int pos = Match(idx, values, options);
  Fire(BeforeScroll);
  // On a miss the cursor stays put and AfterScroll does not run, though BeforeScroll already has.
  if (pos < 0) return false;
  cur_ = pos;
  bof_ = eof_ = false;
  NotifyScrolled();
  Fire(AfterScroll);
  return true;
}

Variant ClientDataSet::Lookup(std::string_view key_fields, const std::vector<Variant>& values,
                              std::string_view result_field) {
  CheckActive();
  std::vector<int> idx = ResolveFields(key_fields);
  int result = FieldByName(result_field).Index();
  // Unlike a default Locate, the key must match whole and in exact case. No typed record is posted
  // here and no scroll event fires; a miss returns an empty Variant.
  int pos = Match(idx, values, LocateOptions{false, false});
  if (pos < 0) return {};
  return rows_[view_[static_cast<std::size_t>(pos)]].values[static_cast<std::size_t>(result)];
}

}  // namespace kit
