/*
 * Reads, encodes, compares and rewrites the cells of a compact row table, and looks up packet
 * values by field name. Values enter through Encode, which yields a kind byte and a 4-byte slot;
 * anything larger goes to the pool or the boxed list and the slot keeps its position. Readers
 * reverse this by switching on the kind. Slots that are positions mean something only in their own
 * table, so copying between tables encodes such values again. The kind and slot lists run in
 * parallel, and a row counts once its end is recorded.
 */
#include "kit/data/packet.h"

#include <strings.h>

namespace kit {

// ---- Cell

// The common kinds are read in place; conversions of texts and boxed values
// follow the Variant's own rules.
std::string Cell::AsString() const {
  if (IsText(kind())) return std::string(Text());
  return ToVariant().AsString();
}

std::int64_t Cell::AsInteger() const {
  switch (kind()) {
    case CellKind::Null: return 0;
    // The slot holds raw bits, so the signed cast restores negatives: 0xFFFFFFFF is -1 here, but
    // 4294967295 as a UInt32.
    case CellKind::Int32: return static_cast<std::int32_t>(slot());
    case CellKind::UInt32: return slot();
    case CellKind::Integer: return static_cast<std::int64_t>(Wide());
    default: return ToVariant().AsInteger();
  }
}

double Cell::AsFloat() const {
  switch (kind()) {
    case CellKind::Null: return 0.0;
    case CellKind::Int32: return static_cast<std::int32_t>(slot());
    case CellKind::UInt32: return slot();
    case CellKind::Double:
    // A date reads as its day count, stored with the same bits as a double.
    case CellKind::DateTime: return std::bit_cast<double>(Wide());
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
  if (kind() == CellKind::DateTime || kind() == CellKind::Double) return DateTime{std::bit_cast<double>(Wide())};
  return ToVariant().AsDateTime();
}

bool operator==(Cell a, Cell b) {
  const CellKind ka = a.kind(), kb = b.kind();
  // A value is boxed when its table's pool has no room, so a boxed cell can equal a pooled one;
  // only the Variants can tell.
  if (ka == CellKind::Boxed || kb == CellKind::Boxed) return a.ToVariant() == b.ToVariant();
  // A text's kind carries its length, so texts of different lengths already differ here.
  if (ka != kb) return false;
  switch (ka) {
    case CellKind::Null:
    case CellKind::False:
    case CellKind::True: return true;
    case CellKind::Int32:
    case CellKind::UInt32: return a.slot() == b.slot();
    case CellKind::Integer: return a.Wide() == b.Wide();
    // As doubles: 0.0 equals -0.0 and NaN nothing, as in a Variant.
    case CellKind::Double:
    case CellKind::DateTime: return std::bit_cast<double>(a.Wide()) == std::bit_cast<double>(b.Wide());
    default: return a.Text() == b.Text();
  }
}

bool operator==(Cell a, const Variant& b) {
  const CellKind k = a.kind();
  // Text kinds span a range, one per length, so they are tested before the switch.
  if (IsText(k)) return b.IsString() && *b.StringPtr() == a.Text();
  switch (k) {
    case CellKind::Int32:
    case CellKind::UInt32:
    case CellKind::Integer: return b.type() == Variant::Type::Integer && b.AsInteger() == a.AsInteger();
    case CellKind::Null: return b.IsNull();
    default: return a.ToVariant() == b;
  }
}

CellRef& CellRef::operator=(const Variant& v) {
  auto* t = const_cast<RowTable*>(table_);
  // Encoding comes first: if it throws, the cell keeps its old value. It may grow the pool or the
  // boxed list but never moves cells, so index_ stays right.
  const auto [k, s] = t->Encode(v);
  t->kinds_[index_] = k;
  t->slots_[index_] = s;
  return *this;
}

// ---- RowTable

void RowTable::clear() {
  kinds_.clear();
  slots_.clear();
  pool_.clear();
  boxed_.clear();
  ends_.clear();
}

void RowTable::reserve(std::size_t rows, std::size_t cells, std::size_t pool) {
  ends_.reserve(rows);
  kinds_.reserve(cells);
  slots_.reserve(cells);
  pool_.reserve(pool);
}

Variant RowTable::WideValue(CellKind k, std::uint64_t bits) {
  switch (k) {
    case CellKind::Integer: return Variant(static_cast<std::int64_t>(bits));
    case CellKind::DateTime: return Variant(DateTime{std::bit_cast<double>(bits)});
    default: return Variant(std::bit_cast<double>(bits));
  }
}

RowTable::Encoded RowTable::Box(Variant v) {
  // The slot is a 32-bit index, so the list must stop before the index could wrap.
  if (boxed_.size() >= kMaxPool) throw std::length_error("a row table holds too many boxed values");
  boxed_.push_back(std::move(v));
  return {CellKind::Boxed, static_cast<std::uint32_t>(boxed_.size() - 1)};
}

RowTable::Encoded RowTable::Encode(const Variant& v) {
  switch (v.type()) {
    case Variant::Type::Null: return {CellKind::Null, 0};
    case Variant::Type::Boolean: return {v.AsBoolean() ? CellKind::True : CellKind::False, 0};
    case Variant::Type::Integer: return EncodeInteger(v.AsInteger());
    case Variant::Type::Double: return EncodeWide(CellKind::Double, std::bit_cast<std::uint64_t>(v.AsFloat()));
    case Variant::Type::DateTime:
      return EncodeWide(CellKind::DateTime, std::bit_cast<std::uint64_t>(v.AsDateTime().days));
    case Variant::Type::String: return EncodeText(*v.StringPtr());
    case Variant::Type::Array:
    case Variant::Type::Packet: break;
  }
  return Box(v);
}

void RowTable::AppendValue(const Variant& v) {
  const auto [k, s] = Encode(v);
  Append(k, s);
}

void RowTable::push_back(ConstRowRef r) {
  // Appending could reallocate the storage that the row's text views point into, so a row of this
  // same table is copied out first.
  if (r.table() == this) {
    push_back(r.ToRow());
    return;
  }
  for (Cell c : r) {
    const CellKind k = c.kind();
    switch (k) {
      case CellKind::Integer:
      case CellKind::Double:
      case CellKind::DateTime: {
        const auto [ek, s] = EncodeWide(k, c.Wide());
        Append(ek, s);
        break;
      }
      case CellKind::Boxed: AppendValue(c.ToVariant()); break;
      default:
        if (IsText(k)) AppendText(c.Text());
        else Append(k, c.slot());
    }
  }
  EndRow();
}

void RowTable::Replace(std::size_t i, const Row& r) {
  const std::size_t b = i ? ends_[i - 1] : 0, e = ends_[i];
  std::vector<CellKind> kinds;
  std::vector<std::uint32_t> slots;
  kinds.reserve(r.size());
  slots.reserve(r.size());
  // All cells are encoded before the lists change, so a value that cannot be stored leaves the
  // rows as they were. Requires i < size().
  for (const Variant& v : r) {
    const auto [k, s] = Encode(v);
    kinds.push_back(k);
    slots.push_back(s);
  }
  const auto kb = kinds_.begin() + static_cast<std::ptrdiff_t>(b);
  kinds_.insert(kinds_.erase(kb, kinds_.begin() + static_cast<std::ptrdiff_t>(e)), kinds.begin(), kinds.end());
  const auto sb = slots_.begin() + static_cast<std::ptrdiff_t>(b);
  slots_.insert(slots_.erase(sb, slots_.begin() + static_cast<std::ptrdiff_t>(e)), slots.begin(), slots.end());
  // Later rows shift by the width difference: with ends 3, 6, 9, replacing row 1 by two cells
  // gives 3, 5, 8.
  for (std::size_t k = i; k < ends_.size(); ++k) ends_[k] = ends_[k] - (e - b) + r.size();
}

bool operator==(const RowTable& a, const RowTable& b) {
  // Equal ends mean equal cell counts, which keeps the loop inside b, and equal row boundaries:
  // one row of two cells differs from two rows of one.
  if (a.ends_ != b.ends_) return false;
  for (std::size_t i = 0; i < a.kinds_.size(); ++i)
    if (!(Cell(&a, i) == Cell(&b, i))) return false;
  return true;
}

// ---- DataPacket

int DataPacket::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string& f = fields[i].name;
    // Sizes are compared first, so a mere prefix does not match. With duplicate names the first
    // field wins.
    if (f.size() == name.size() && strncasecmp(f.data(), name.data(), f.size()) == 0) return static_cast<int>(i);
  }
  return -1;
}

Variant DataPacket::Value(std::size_t row, std::string_view field) const {
  int i = FieldIndex(field);
  // The negative index must be ruled out before the cast to an unsigned type.
  if (i < 0 || row >= rows.size() || static_cast<std::size_t>(i) >= rows[row].size()) return Variant();
  return rows[row][static_cast<std::size_t>(i)];
}

}  // namespace kit
