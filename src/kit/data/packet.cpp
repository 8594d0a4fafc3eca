/*
 * Turns Variants into table cells and back, compares cells and finds values by field name. Writes
 * pass through Encode, which yields a kind and an 8-byte slot for two parallel vectors and puts
 * texts in a shared buffer and oversized or nested values in a side list. Appended cells form a
 * row only once EndRow records where it ends. Cells and row views hold a table pointer and
 * positions, so the table must outlive them.
 */
#include "kit/data/packet.h"

#include <strings.h>

namespace kit {

// ---- Cell

Variant::Type Cell::BoxedType() const { return table_->boxed_[slot()].type(); }

// The view points into the boxed Variant's own string; a boxed array or packet gives an empty
// view.
std::string_view Cell::BoxedText() const {
  if (const std::string* s = table_->boxed_[slot()].StringPtr()) return *s;
  return {};
}

const Variant& Cell::BoxedValue() const { return table_->boxed_[slot()]; }

// The common kinds are read in place; conversions of texts and boxed values
// follow the Variant's own rules.
std::string Cell::AsString() const {
  if (kind() == CellKind::Text) return std::string(table_->TextAt(slot()));
  return ToVariant().AsString();
}

std::int64_t Cell::AsInteger() const {
  if (kind() == CellKind::Integer) return static_cast<std::int64_t>(slot());
  if (kind() == CellKind::Null) return 0;
  return ToVariant().AsInteger();
}

double Cell::AsFloat() const {
  switch (kind()) {
    case CellKind::Null: return 0.0;
    case CellKind::Integer: return static_cast<double>(static_cast<std::int64_t>(slot()));
    case CellKind::Double:
    case CellKind::DateTime: return std::bit_cast<double>(slot());
    default: return ToVariant().AsFloat();
  }
}

bool Cell::AsBoolean() const {
  switch (kind()) {
    case CellKind::Null:
    case CellKind::False: return false;
    case CellKind::True: return true;
    default: return ToVariant().AsBoolean();
  }
}

DateTime Cell::AsDateTime() const {
  if (kind() == CellKind::DateTime || kind() == CellKind::Double) return DateTime{std::bit_cast<double>(slot())};
  return ToVariant().AsDateTime();
}

bool operator==(Cell a, Cell b) {
  const CellKind ka = a.kind(), kb = b.kind();
  // A text can be boxed in one table and in the text buffer of another, so kinds may differ for
  // equal values; compare them as Variants.
  if (ka == CellKind::Boxed || kb == CellKind::Boxed) return a.ToVariant() == b.ToVariant();
  if (ka != kb) return false;
  switch (ka) {
    case CellKind::Null:
    case CellKind::False:
    case CellKind::True: return true;
    case CellKind::Integer: return a.slot() == b.slot();
    // As doubles: 0.0 equals -0.0 and NaN nothing, as in a Variant.
    case CellKind::Double:
    case CellKind::DateTime: return std::bit_cast<double>(a.slot()) == std::bit_cast<double>(b.slot());
    case CellKind::Text: return a.Text() == b.Text();
    case CellKind::Boxed: break;
  }
  return false;
}

bool operator==(Cell a, const Variant& b) {
  switch (a.kind()) {
    case CellKind::Text: return b.IsString() && *b.StringPtr() == a.Text();
    case CellKind::Integer:
      return b.type() == Variant::Type::Integer && b.AsInteger() == static_cast<std::int64_t>(a.slot());
    case CellKind::Null: return b.IsNull();
    default: return a.ToVariant() == b;
  }
}

CellRef& CellRef::operator=(const Variant& v) {
  // A CellRef is built only from a non-const table, so casting away the const held by the Cell
  // base is valid.
  auto* t = const_cast<RowTable*>(table_);
  const auto [k, s] = t->Encode(v);
  t->kinds_[index_] = k;
  t->slots_[index_] = s;
  return *this;
}

// ---- RowTable

void RowTable::clear() {
  kinds_.clear();
  slots_.clear();
  text_.clear();
  boxed_.clear();
  ends_.clear();
}

void RowTable::reserve(std::size_t rows, std::size_t cells, std::size_t text) {
  ends_.reserve(rows);
  kinds_.reserve(cells);
  slots_.reserve(cells);
  text_.reserve(text);
}

// Encode may grow text_ or boxed_ but leaves kinds_ and slots_ to the caller. With 10 bytes
// already in text_, "abc" is stored at offset 10 and its slot is (10 << 24) | 3 = 167772163.
std::pair<CellKind, std::uint64_t> RowTable::Encode(const Variant& v) {
  switch (v.type()) {
    case Variant::Type::Null: return {CellKind::Null, 0};
    case Variant::Type::Boolean: return {v.AsBoolean() ? CellKind::True : CellKind::False, 0};
    case Variant::Type::Integer: return {CellKind::Integer, static_cast<std::uint64_t>(v.AsInteger())};
    case Variant::Type::Double: return {CellKind::Double, std::bit_cast<std::uint64_t>(v.AsFloat())};
    case Variant::Type::DateTime: return {CellKind::DateTime, std::bit_cast<std::uint64_t>(v.AsDateTime().days)};
    case Variant::Type::String:
      if (v.StringPtr()->size() <= kMaxTextLength && text_.size() <= kMaxTextOffset)
        return {CellKind::Text, Store(*v.StringPtr())};
      break;
    case Variant::Type::Array:
    case Variant::Type::Packet: break;
  }
  boxed_.push_back(v);
  return {CellKind::Boxed, boxed_.size() - 1};
}

void RowTable::AppendValue(const Variant& v) {
  const auto [k, s] = Encode(v);
  Append(k, s);
}

void RowTable::push_back(ConstRowRef r) {
  // Copying to a Row first keeps the source values independent of buffers that the appends may
  // reallocate.
  if (r.table() == this) {
    push_back(r.ToRow());
    return;
  }
  for (Cell c : r) {
    // Text and boxed slots refer to the source table's own storage, so those values are stored
    // anew here; other slots hold the whole value and are copied as they are.
    switch (c.kind()) {
      case CellKind::Text: AppendText(c.Text()); break;
      case CellKind::Boxed: AppendValue(c.ToVariant()); break;
      default: Append(c.kind(), c.slot());
    }
  }
  EndRow();
}

void RowTable::Replace(std::size_t i, const Row& r) {
  const std::size_t b = i ? ends_[i - 1] : 0, e = ends_[i];
  // New cells are encoded aside first, so the old row stays in place if encoding throws. Requires
  // i < size().
  std::vector<CellKind> kinds;
  std::vector<std::uint64_t> slots;
  kinds.reserve(r.size());
  slots.reserve(r.size());
  for (const Variant& v : r) {
    const auto [k, s] = Encode(v);
    kinds.push_back(k);
    slots.push_back(s);
  }
  const auto kb = kinds_.begin() + static_cast<std::ptrdiff_t>(b);
  kinds_.insert(kinds_.erase(kb, kinds_.begin() + static_cast<std::ptrdiff_t>(e)), kinds.begin(), kinds.end());
  const auto sb = slots_.begin() + static_cast<std::ptrdiff_t>(b);
  slots_.insert(slots_.erase(sb, slots_.begin() + static_cast<std::ptrdiff_t>(e)), slots.begin(), slots.end());
  // Row i and the later rows shift by the change in width: ends 2, 4, 6 become 2, 5, 7 when row 1
  // grows from two cells to three. Subtracting first cannot underflow, since these ends are at
  // least e.
  for (std::size_t k = i; k < ends_.size(); ++k) ends_[k] = ends_[k] - (e - b) + r.size();
}

bool operator==(const RowTable& a, const RowTable& b) {
  // Equal ends mean equal row counts and widths, so cells can be matched by position wherever
  // their texts lie.
  if (a.ends_ != b.ends_) return false;
  for (std::size_t i = 0; i < a.kinds_.size(); ++i)
    if (!(Cell(&a, i) == Cell(&b, i))) return false;
  return true;
}

// ---- DataPacket

int DataPacket::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string& f = fields[i].name;
    // The sizes must match first because strncasecmp is bounded by a length and a string_view need
    // not end in a zero byte. The first match wins.
    if (f.size() == name.size() && strncasecmp(f.data(), name.data(), f.size()) == 0) return static_cast<int>(i);
  }
  return -1;
}

Variant DataPacket::Value(std::size_t row, std::string_view field) const {
  int i = FieldIndex(field);
  // A row past the end, or one too narrow for the field, also gives null.
  if (i < 0 || row >= rows.size() || static_cast<std::size_t>(i) >= rows[row].size()) return Variant();
  return rows[row][static_cast<std::size_t>(i)];
}

}  // namespace kit
