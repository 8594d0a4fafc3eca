#pragma once
// DataPacket: a table in transit, the unit in which the server hands records to
// a client dataset and a client dataset hands its pending changes (the delta)
// back. Field definitions plus rows of values; a delta also carries, per row,
// its change kind and the values the row had when it was read.
//
// Invariants: every row has fields.size() values; kinds is empty (a plain
// packet) or has rows.size() entries, and then originals has the same size.

#include <algorithm>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/data/variant.h"

namespace kit {

enum class FieldType : std::uint8_t { String = 1, Integer = 2, Float = 3, Boolean = 4, DateTime = 5 };

struct FieldDef {
  std::string name;
  FieldType type = FieldType::String;
  int size = 0;  // characters, for strings
  std::string label;
  bool hidden = false;
  bool read_only = false;
  bool required = false;
  friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

enum class ChangeKind : std::uint8_t { Unmodified = 0, Inserted = 1, Modified = 2, Deleted = 3 };

using Row = std::vector<Variant>;

class RowTable;

// How a cell of a RowTable is held: one byte of kind beside a 4-byte slot.
// Integers of 32 bits sit in the slot; wider ones, doubles and day counts
// in the table's byte pool, the slot saying where. A text of up to
// kInlineText bytes sits in the slot itself, a longer one in the pool; its
// length is the kind's distance from Text. Anything else a cell may hold
// (an array, a packet, a text longer than a kind can tell) is boxed in a
// side list. Each kind is the only one its value may take.
enum class CellKind : std::uint8_t { Null, False, True, Int32, UInt32, Integer, Double, DateTime, Boxed, Text };
inline bool IsText(CellKind k) { return k >= CellKind::Text; }
inline std::size_t TextLength(CellKind k) {
  return static_cast<std::size_t>(k) - static_cast<std::size_t>(CellKind::Text);
}

// One cell of a RowTable seen in place, read with the calls of a Variant;
// valid while the table is not changed. Converts to a Variant for code that
// keeps the value.
class Cell {
 public:
  Cell(const RowTable* table, std::size_t index) : table_(table), index_(index) {}

  Variant::Type type() const;
  bool IsNull() const { return kind() == CellKind::Null; }
  bool IsString() const { return type() == Variant::Type::String; }
  // The text held, without a copy; empty when the cell is not a text.
  std::string_view Text() const;

  std::string AsString() const;
  std::int64_t AsInteger() const;
  double AsFloat() const;
  bool AsBoolean() const;
  DateTime AsDateTime() const;
  std::string ToDebugString() const { return ToVariant().ToDebugString(); }

  Variant ToVariant() const;
  operator Variant() const { return ToVariant(); }

  friend bool operator==(Cell a, Cell b);
  friend bool operator==(Cell a, const Variant& b);

 protected:
  friend class RowTable;
  friend class ValueView;

  CellKind kind() const;
  std::uint32_t slot() const;
  // The 8 bytes in the pool of an Integer, Double or DateTime.
  std::uint64_t Wide() const;
  Variant::Type BoxedType() const;
  std::string_view BoxedText() const;
  const Variant& BoxedValue() const;

  const RowTable* table_;
  std::size_t index_;
};

// A cell that can be written: assigning stores the value in the table.
class CellRef : public Cell {
 public:
  CellRef(RowTable* table, std::size_t index) : Cell(table, index) {}
  CellRef(const CellRef&) = default;
  CellRef& operator=(const Variant& v);
  // Assigns the value, as a reference would, not the view.
  CellRef& operator=(const CellRef& other) { return *this = other.ToVariant(); }
  CellRef& operator=(Cell other) { return *this = other.ToVariant(); }
};

// A random-access iterator over the positions of a RowTable (its cells or
// its rows) whose values are views: Place::At(table, i) makes the view at i,
// and the reference is that view itself.
template <class Place>
class PlaceIterator {
  using TablePtr = typename Place::TablePtr;

 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = typename Place::View;
  using reference = value_type;
  using pointer = void;
  using difference_type = std::ptrdiff_t;

  PlaceIterator() = default;
  PlaceIterator(TablePtr t, std::size_t i) : t_(t), i_(i) {}
  reference operator*() const { return Place::At(t_, i_); }
  reference operator[](difference_type d) const { return Place::At(t_, i_ + static_cast<std::size_t>(d)); }
  PlaceIterator& operator++() { ++i_; return *this; }
  PlaceIterator operator++(int) { PlaceIterator t = *this; ++i_; return t; }
  PlaceIterator& operator--() { --i_; return *this; }
  PlaceIterator operator--(int) { PlaceIterator t = *this; --i_; return t; }
  PlaceIterator& operator+=(difference_type d) { i_ += static_cast<std::size_t>(d); return *this; }
  PlaceIterator& operator-=(difference_type d) { i_ -= static_cast<std::size_t>(d); return *this; }
  friend PlaceIterator operator+(PlaceIterator a, difference_type d) { return a += d; }
  friend PlaceIterator operator+(difference_type d, PlaceIterator a) { return a += d; }
  friend PlaceIterator operator-(PlaceIterator a, difference_type d) { return a -= d; }
  friend difference_type operator-(PlaceIterator a, PlaceIterator b) {
    return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
  }
  friend bool operator==(PlaceIterator a, PlaceIterator b) { return a.i_ == b.i_; }
  friend auto operator<=>(PlaceIterator a, PlaceIterator b) { return a.i_ <=> b.i_; }
  std::size_t index() const { return i_; }

 private:
  TablePtr t_ = nullptr;
  std::size_t i_ = 0;
};

// One row of a RowTable seen in place; valid while the table is not grown.
template <bool Writable>
class BasicRowRef {
  using TablePtr = std::conditional_t<Writable, RowTable*, const RowTable*>;

 public:
  using value_type = std::conditional_t<Writable, CellRef, Cell>;
  struct CellPlace {
    using TablePtr = BasicRowRef::TablePtr;
    using View = value_type;
    static View At(TablePtr t, std::size_t i) { return View(t, i); }
  };
  using iterator = PlaceIterator<CellPlace>;

  BasicRowRef() = default;
  BasicRowRef(TablePtr table, std::size_t first, std::size_t n) : table_(table), first_(first), n_(n) {}
  template <bool W>
    requires(W && !Writable)
  BasicRowRef(BasicRowRef<W> r) : table_(r.table()), first_(r.first()), n_(r.size()) {}

  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  value_type operator[](std::size_t i) const { return value_type(table_, first_ + i); }
  value_type at(std::size_t i) const {
    if (i >= n_) throw std::out_of_range("cell " + std::to_string(i) + " of " + std::to_string(n_));
    return (*this)[i];
  }
  iterator begin() const { return iterator(table_, first_); }
  iterator end() const { return iterator(table_, first_ + n_); }
  // A copy of the values, for code that keeps a row of its own.
  operator Row() const { return ToRow(); }
  Row ToRow() const {
    Row r;
    r.reserve(n_);
    for (std::size_t i = 0; i < n_; ++i) r.push_back(Cell(table_, first_ + i).ToVariant());
    return r;
  }

  TablePtr table() const { return table_; }
  std::size_t first() const { return first_; }

  friend bool operator==(BasicRowRef a, BasicRowRef b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(Cell(a.table_, a.first_ + i) == Cell(b.table_, b.first_ + i))) return false;
    return true;
  }
  friend bool operator==(BasicRowRef a, const Row& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(Cell(a.table_, a.first_ + i) == b[i])) return false;
    return true;
  }

 private:
  TablePtr table_ = nullptr;
  std::size_t first_ = 0;
  std::size_t n_ = 0;
};
using RowRef = BasicRowRef<true>;
using ConstRowRef = BasicRowRef<false>;

// The rows of a packet, compact: per cell one kind byte and one 4-byte
// slot, the values that take more (longer texts, doubles, dates) one after
// another in one pool, and where each row ends. A packet of any size is a
// handful of allocations, smaller than twice its bytes on the wire: every
// cell takes a byte there, and whatever the pool holds took at least one
// byte more on the wire. Rows may differ in width (the empty original of an
// inserted row). A value overwritten leaves its old bytes in the pool until
// the table is rebuilt; writes to a packet are rare (marks, tests).
class RowTable {
  template <bool Writable>
  struct RowPlace {
    using TablePtr = std::conditional_t<Writable, RowTable*, const RowTable*>;
    using View = BasicRowRef<Writable>;
    static View At(TablePtr t, std::size_t i) {
      const std::size_t b = i ? t->ends_[i - 1] : 0;
      return View(t, b, t->ends_[i] - b);
    }
  };

 public:
  template <bool Writable>
  using Iterator = PlaceIterator<RowPlace<Writable>>;

  RowTable() = default;
  RowTable(std::initializer_list<Row> rows) { Assign(rows.begin(), rows.end()); }
  RowTable(const std::vector<Row>& rows) { Assign(rows.begin(), rows.end()); }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  void clear();
  // Room for `rows` rows of `cells` cells in all and `pool` bytes of texts
  // and wide values.
  void reserve(std::size_t rows, std::size_t cells = 0, std::size_t pool = 0);

  ConstRowRef operator[](std::size_t i) const { return begin()[static_cast<std::ptrdiff_t>(i)]; }
  RowRef operator[](std::size_t i) { return begin()[static_cast<std::ptrdiff_t>(i)]; }
  ConstRowRef at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("row " + std::to_string(i) + " of " + std::to_string(size()));
    return (*this)[i];
  }
  RowRef at(std::size_t i) {
    if (i >= size()) throw std::out_of_range("row " + std::to_string(i) + " of " + std::to_string(size()));
    return (*this)[i];
  }
  ConstRowRef front() const { return (*this)[0]; }
  RowRef front() { return (*this)[0]; }
  ConstRowRef back() const { return (*this)[size() - 1]; }
  RowRef back() { return (*this)[size() - 1]; }

  Iterator<false> begin() const { return {this, 0}; }
  Iterator<false> end() const { return {this, size()}; }
  Iterator<true> begin() { return {this, 0}; }
  Iterator<true> end() { return {this, size()}; }

  void push_back(const Row& r) {
    for (const Variant& v : r) AppendValue(v);
    EndRow();
  }
  // The row may be one of this table's own.
  void push_back(ConstRowRef r);
  void push_back(RowRef r) { push_back(ConstRowRef(r)); }
  // An empty row (the original of an inserted one).
  void emplace_back() { EndRow(); }

  // Row i replaced by `r`, which may be of another width.
  void Replace(std::size_t i, const Row& r);

  // Building a row in place: cells appended, then EndRow closes the row.
  void AppendNull() { Append(CellKind::Null, 0); }
  void AppendBoolean(bool b) { Append(b ? CellKind::True : CellKind::False, 0); }
  void AppendInteger(std::int64_t i) {
    const auto [k, s] = EncodeInteger(i);
    Append(k, s);
  }
  void AppendDouble(double d) {
    const auto [k, s] = EncodeWide(CellKind::Double, std::bit_cast<std::uint64_t>(d));
    Append(k, s);
  }
  void AppendDateTime(DateTime d) {
    const auto [k, s] = EncodeWide(CellKind::DateTime, std::bit_cast<std::uint64_t>(d.days));
    Append(k, s);
  }
  void AppendText(std::string_view s) {
    const auto [k, slot] = EncodeText(s);
    Append(k, slot);
  }
  void AppendValue(const Variant& v);
  void EndRow() { ends_.push_back(kinds_.size()); }
  // Cells appended since the last EndRow.
  std::size_t OpenCells() const { return kinds_.size() - (ends_.empty() ? 0 : ends_.back()); }

  // Bytes the table holds for its cells and values (capacity).
  std::size_t StorageBytes() const {
    return kinds_.capacity() + slots_.capacity() * sizeof(std::uint32_t) + pool_.capacity() +
           ends_.capacity() * sizeof(std::size_t) + boxed_.capacity() * sizeof(Variant);
  }

  friend bool operator==(const RowTable& a, const RowTable& b);

 private:
  friend class Cell;
  friend class CellRef;

  using Encoded = std::pair<CellKind, std::uint32_t>;
  static constexpr std::size_t kInlineText = sizeof(std::uint32_t);
  static constexpr std::size_t kMaxText = 255 - static_cast<std::size_t>(CellKind::Text);
  static constexpr std::size_t kMaxPool = UINT32_MAX;


  void Append(CellKind k, std::uint32_t slot) {
    kinds_.push_back(k);
    slots_.push_back(slot);
  }
  bool PoolRoom(std::size_t n) const { return pool_.size() + n <= kMaxPool; }
  // REQUIRES: PoolRoom(n).
  std::uint32_t Pool(const char* p, std::size_t n) {
    const auto at = static_cast<std::uint32_t>(pool_.size());
    pool_.insert(pool_.end(), p, p + n);
    return at;
  }
  Encoded EncodeInteger(std::int64_t i) {
    if (i >= INT32_MIN && i <= INT32_MAX) return {CellKind::Int32, static_cast<std::uint32_t>(i)};
    if (i > 0 && i <= UINT32_MAX) return {CellKind::UInt32, static_cast<std::uint32_t>(i)};
    return EncodeWide(CellKind::Integer, static_cast<std::uint64_t>(i));
  }
  Encoded EncodeWide(CellKind k, std::uint64_t bits) {
    if (!PoolRoom(8)) return Box(WideValue(k, bits));
    char b[8];
    std::memcpy(b, &bits, 8);
    return {k, Pool(b, 8)};
  }
  Encoded EncodeText(std::string_view s) {
    const auto k = static_cast<CellKind>(static_cast<std::size_t>(CellKind::Text) + s.size());
    if (s.size() <= kInlineText) {
      // Copies of a constant size, which compile to a move or two.
      std::uint32_t slot = 0;
      switch (s.size()) {
        case 4: std::memcpy(&slot, s.data(), 4); break;
        case 3: std::memcpy(&slot, s.data(), 3); break;
        case 2: std::memcpy(&slot, s.data(), 2); break;
        case 1: std::memcpy(&slot, s.data(), 1); break;
        default: break;
      }
      return {k, slot};
    }
    if (s.size() > kMaxText || !PoolRoom(s.size())) return Box(Variant(s));
    return {k, Pool(s.data(), s.size())};
  }
  // Kind and slot of a value, its text or wide value pooled and any other
  // value boxed.
  Encoded Encode(const Variant& v);
  Encoded Box(Variant v);
  static Variant WideValue(CellKind k, std::uint64_t bits);
  std::uint64_t WideAt(std::uint32_t slot) const {
    std::uint64_t v;
    std::memcpy(&v, pool_.data() + slot, 8);
    return v;
  }
  std::string_view TextAt(std::size_t index) const {
    const std::size_t n = TextLength(kinds_[index]);
    const char* p = n <= kInlineText ? reinterpret_cast<const char*>(&slots_[index]) : pool_.data() + slots_[index];
    return std::string_view(p, n);
  }

  template <class It>
  void Assign(It b, It e) {
    std::size_t n = 0;
    for (It i = b; i != e; ++i) n += i->size();
    reserve(static_cast<std::size_t>(std::distance(b, e)), n);
    for (; b != e; ++b) push_back(*b);
  }

  std::vector<CellKind> kinds_;
  std::vector<std::uint32_t> slots_;
  std::vector<char> pool_;
  std::vector<Variant> boxed_;
  std::vector<std::size_t> ends_;
};

inline CellKind Cell::kind() const { return table_->kinds_[index_]; }
inline std::uint32_t Cell::slot() const { return table_->slots_[index_]; }
inline std::uint64_t Cell::Wide() const { return table_->WideAt(slot()); }
// Inline like the rest, so that a Cell read in a loop stays in registers
// instead of being kept in memory for a call.
inline const Variant& Cell::BoxedValue() const { return table_->boxed_[slot()]; }
inline Variant::Type Cell::BoxedType() const { return BoxedValue().type(); }
inline std::string_view Cell::BoxedText() const {
  const std::string* s = BoxedValue().StringPtr();
  return s ? std::string_view(*s) : std::string_view();
}

// Read for every cell a packet loads into a dataset: kept inline.
inline Variant::Type Cell::type() const {
  switch (kind()) {
    case CellKind::Null: return Variant::Type::Null;
    case CellKind::False:
    case CellKind::True: return Variant::Type::Boolean;
    case CellKind::Int32:
    case CellKind::UInt32:
    case CellKind::Integer: return Variant::Type::Integer;
    case CellKind::Double: return Variant::Type::Double;
    case CellKind::DateTime: return Variant::Type::DateTime;
    case CellKind::Boxed: return BoxedType();
    default: return Variant::Type::String;
  }
}

inline std::string_view Cell::Text() const {
  if (IsText(kind())) return table_->TextAt(index_);
  return kind() == CellKind::Boxed ? BoxedText() : std::string_view();
}

inline Variant Cell::ToVariant() const {
  switch (kind()) {
    case CellKind::Null: return Variant();
    case CellKind::False: return Variant(false);
    case CellKind::True: return Variant(true);
    case CellKind::Int32: return Variant(static_cast<std::int64_t>(static_cast<std::int32_t>(slot())));
    case CellKind::UInt32: return Variant(static_cast<std::int64_t>(slot()));
    case CellKind::Integer: return Variant(static_cast<std::int64_t>(Wide()));
    case CellKind::Double: return Variant(std::bit_cast<double>(Wide()));
    case CellKind::DateTime: return Variant(DateTime{std::bit_cast<double>(Wide())});
    case CellKind::Boxed: return BoxedValue();
    default: return Variant(table_->TextAt(index_));
  }
}

struct DataPacket {
  std::vector<FieldDef> fields;
  RowTable rows;
  // Delta only. For Modified rows, originals holds the values as read and rows
  // the current ones; for Deleted, both hold the values as read; for Inserted,
  // the original row is empty.
  std::vector<ChangeKind> kinds;
  RowTable originals;

  bool IsDelta() const { return !kinds.empty(); }
  // Index of a field by name (case-insensitive), -1 when absent.
  int FieldIndex(std::string_view name) const;
  // Value of a named field in a row; null when the field is absent.
  Variant Value(std::size_t row, std::string_view field) const;
};

}  // namespace kit
