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
// A and B: a const Variant& or a Cell.
template <class A, class B>
int CompareCells(const A& a, const B& b, FieldType type) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : a.IsNull() ? -1 : 1;
  switch (type) {
    case FieldType::String: {
      if (a.IsString() && b.IsString()) return Sign(static_cast<double>(CellText(a).compare(CellText(b))));
      return Sign(static_cast<double>(a.AsString().compare(b.AsString())));
    }
    case FieldType::Boolean: return static_cast<int>(a.AsBoolean()) - static_cast<int>(b.AsBoolean());
    default: return Sign(a.AsFloat() - b.AsFloat());
  }
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case folds ASCII letters only, as strncasecmp does in the C and UTF-8
// locales, but on texts that need not end in a NUL (a packet's cells do
// not), which strncasecmp reads past their end before it stops.
bool EqualsFolded(std::string_view a, std::string_view b, bool fold) {
  if (a.size() != b.size()) return false;
  if (!fold) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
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

// V: const Variant& or Cell, which is taken by value so that it stays in
// registers (a scan reads one per row).
template <class V>
bool KeyMatches(V cell, const Key& k, LocateOptions o) {
  if (!k.valid) return false;
  const bool text = cell.IsString();
  bool cell_blank = cell.IsNull() || (text && CellText(cell).empty());
  if (k.blank || cell_blank) return k.blank && cell_blank;
  switch (k.type) {
    case FieldType::String: {
      if (!text) return false;
      const std::string_view c = CellText(cell);
      return o.partial_key ? StartsFolded(c, k.text, o.case_insensitive) : EqualsFolded(c, k.text, o.case_insensitive);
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

bool ClientDataSet::Accepts(std::size_t i) const {
  if (!filtered_) return true;
  const Record& rec = rows_[i];
  // A row reading the packet is filtered in place, unless it holds
  // calculated values, which the packet lacks.
  if (filter_ && !(!rec.values.empty()  ? filter_->Evaluate(rec.values)
                   : rec.calc.empty()   ? filter_->Evaluate(base_->rows, rec.base, base_columns_)
                                        : filter_->Evaluate(RowOf(rec))))
    return false;
  if (OnFilterRecord) {
    const Row* saved = peek_row_;
    peek_row_ = &Values(rec);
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
  const Record& ra = rows_[a];
  const Record& rb = rows_[b];
  for (int f : index_fields_) {
    auto i = static_cast<std::size_t>(f);
    const FieldType type = field_list_[i]->DataType();
    int c = WithStored(ra, i, [&](const auto& x) {
      return WithStored(rb, i, [&](const auto& y) { return CompareCells(x, y, type); });
    });
    if (c != 0) return c < 0;
  }
  return false;
}

int ClientDataSet::FindInView(std::int64_t store_index) const {
  if (store_index < 0) return -1;
  for (std::size_t i = 0; i < view_.size(); ++i)
    if (view_[i] == static_cast<std::size_t>(store_index)) return static_cast<int>(i);
  return -1;
}

void ClientDataSet::RebuildView(std::int64_t keep_store_index) {
  index_fields_ = ResolveFields(index_field_names_);
  std::vector<std::size_t> view;
  view.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind != ChangeKind::Deleted && Accepts(i)) view.push_back(i);
  if (!index_fields_.empty()) {
    // Ordered by (key, arrival): a total order, so a plain sort is stable.
    struct Entry {
      const Record* row;
      std::size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(view.size());
    for (std::size_t i : view) entries.push_back({&rows_[i], i});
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
          const ValueView t = Stored(*e.row, key.first);
          if (!t.IsString()) {
            k += '\0';
          } else {
            k += '\1';
            k += t.Text();
            k += '\0';
          }
        }
        flat.emplace_back(std::move(k), e.index);
      }
      std::sort(flat.begin(), flat.end());
      for (std::size_t i = 0; i < flat.size(); ++i) view[i] = flat[i].second;
      entries.clear();
    }
    std::sort(entries.begin(), entries.end(), [this, &keys](const Entry& a, const Entry& b) {
      for (const auto& key : keys) {
        const std::size_t f = key.first;
        const FieldType type = key.second;
        int c = WithStored(*a.row, f, [&](const auto& x) {
          return WithStored(*b.row, f, [&](const auto& y) { return CompareCells(x, y, type); });
        });
        if (c != 0) return c < 0;
      }
      return a.index < b.index;
    });
    if (!all_text)
      for (std::size_t i = 0; i < entries.size(); ++i) view[i] = entries[i].index;
  }
  view_ = std::move(view);
  int pos = FindInView(keep_store_index);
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

int ClientDataSet::Match(const std::vector<int>& fields, const std::vector<Variant>& values,
                         LocateOptions options) const {
  if (fields.size() != values.size())
    Fail("Locate needs one value per field (" + std::to_string(fields.size()) + " fields, " +
         std::to_string(values.size()) + " values)");
  std::vector<Key> keys;
  keys.reserve(fields.size());
  for (std::size_t k = 0; k < fields.size(); ++k)
    keys.push_back(MakeKey(values[k], field_list_[static_cast<std::size_t>(fields[k])]->DataType()));
  // The packet's columns of the key fields (-1: none), and the packet's
  // rows held here, so that the scan reads each cell with few loads.
  // A calculated field (-2) is read wherever the row holds it.
  std::vector<int> columns;
  for (int f : fields)
    columns.push_back(calc_slot_[static_cast<std::size_t>(f)] >= 0 ? -2
                      : base_                                      ? base_columns_[static_cast<std::size_t>(f)]
                                                                   : -1);
  const RowTable* table = base_ ? &base_->rows : nullptr;
  for (std::size_t pos = 0; pos < view_.size(); ++pos) {
    const Record& row = rows_[view_[pos]];
    bool all = true;
    if (!row.values.empty()) {
      for (std::size_t k = 0; k < fields.size() && all; ++k)
        all = KeyMatches<const Variant&>(row.values[static_cast<std::size_t>(fields[k])], keys[k], options);
    } else {
      const std::size_t first = row.base;
      for (std::size_t k = 0; k < fields.size() && all; ++k)
        all = columns[k] >= 0   ? KeyMatches(Cell(table, first + static_cast<std::size_t>(columns[k])), keys[k], options)
              : columns[k] == -1 ? KeyMatches<const Variant&>(NullValue(), keys[k], options)
                                 : KeyMatches(Stored(row, static_cast<std::size_t>(fields[k])), keys[k], options);
    }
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
  int pos = Match(idx, values, LocateOptions{false, false});
  if (pos < 0) return {};
  return Stored(rows_[view_[static_cast<std::size_t>(pos)]], static_cast<std::size_t>(result)).ToVariant();
}

}  // namespace kit
