#pragma once
// DataPacket: a table in transit, the unit in which the server hands records to
// a client dataset and a client dataset hands its pending changes (the delta)
// back. Field definitions plus rows of values; a delta also carries, per row,
// its change kind and the values the row had when it was read.
//
// Invariants: every row has fields.size() values; kinds is empty (a plain
// packet) or has rows.size() entries, and then originals has the same size.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <string_view>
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

// One row of a RowTable seen in place; valid while the table is not grown.
template <class V>
class BasicRowRef {
 public:
  BasicRowRef() = default;
  BasicRowRef(V* cells, std::size_t n) : cells_(cells), n_(n) {}
  template <class W>
    requires(!std::is_same_v<V, W> && std::is_convertible_v<W*, V*>)
  BasicRowRef(BasicRowRef<W> r) : cells_(r.begin()), n_(r.size()) {}

  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  V& operator[](std::size_t i) const { return cells_[i]; }
  V& at(std::size_t i) const {
    if (i >= n_) throw std::out_of_range("cell " + std::to_string(i) + " of " + std::to_string(n_));
    return cells_[i];
  }
  V* begin() const { return cells_; }
  V* end() const { return cells_ + n_; }
  V* data() const { return cells_; }
  // A copy of the values, for code that keeps a row of its own.
  operator Row() const { return Row(cells_, cells_ + n_); }
  Row ToRow() const { return Row(cells_, cells_ + n_); }

  friend bool operator==(BasicRowRef a, BasicRowRef b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
  friend bool operator==(BasicRowRef a, const Row& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

 private:
  V* cells_ = nullptr;
  std::size_t n_ = 0;
};
using RowRef = BasicRowRef<Variant>;
using ConstRowRef = BasicRowRef<const Variant>;

// The rows of a packet: the cells of every row one after another in a
// single buffer, and where each row ends. Rows may differ in width (the
// empty original of an inserted row); reading a packet costs two
// allocations however many rows it has.
class RowTable {
 public:
  template <class V>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = BasicRowRef<V>;
    using reference = BasicRowRef<V>;
    using pointer = void;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(V* cells, const std::size_t* ends, std::size_t i) : cells_(cells), ends_(ends), i_(i) {}
    reference operator*() const { return (*this)[0]; }
    reference operator[](difference_type d) const {
      const std::size_t i = i_ + static_cast<std::size_t>(d);
      const std::size_t b = i ? ends_[i - 1] : 0;
      return reference(cells_ + b, ends_[i] - b);
    }
    Iterator& operator++() { ++i_; return *this; }
    Iterator operator++(int) { Iterator t = *this; ++i_; return t; }
    Iterator& operator--() { --i_; return *this; }
    Iterator operator--(int) { Iterator t = *this; --i_; return t; }
    Iterator& operator+=(difference_type d) { i_ += static_cast<std::size_t>(d); return *this; }
    Iterator& operator-=(difference_type d) { i_ -= static_cast<std::size_t>(d); return *this; }
    friend Iterator operator+(Iterator a, difference_type d) { return a += d; }
    friend Iterator operator+(difference_type d, Iterator a) { return a += d; }
    friend Iterator operator-(Iterator a, difference_type d) { return a -= d; }
    friend difference_type operator-(Iterator a, Iterator b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(Iterator a, Iterator b) { return a.i_ == b.i_; }
    friend auto operator<=>(Iterator a, Iterator b) { return a.i_ <=> b.i_; }
    std::size_t index() const { return i_; }

   private:
    V* cells_ = nullptr;
    const std::size_t* ends_ = nullptr;
    std::size_t i_ = 0;
  };

  RowTable() = default;
  RowTable(std::initializer_list<Row> rows) { Assign(rows.begin(), rows.end()); }
  RowTable(const std::vector<Row>& rows) { Assign(rows.begin(), rows.end()); }
  RowTable(std::vector<Row>&& rows) {
    std::size_t n = 0;
    for (const Row& r : rows) n += r.size();
    reserve(rows.size(), n);
    for (Row& r : rows) push_back(std::move(r));
  }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  void clear() {
    cells_.clear();
    ends_.clear();
  }
  void reserve(std::size_t rows, std::size_t cells = 0) {
    ends_.reserve(rows);
    cells_.reserve(cells);
  }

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

  Iterator<const Variant> begin() const { return {cells_.data(), ends_.data(), 0}; }
  Iterator<const Variant> end() const { return {cells_.data(), ends_.data(), size()}; }
  Iterator<Variant> begin() { return {cells_.data(), ends_.data(), 0}; }
  Iterator<Variant> end() { return {cells_.data(), ends_.data(), size()}; }

  void push_back(const Row& r) {
    cells_.insert(cells_.end(), r.begin(), r.end());
    EndRow();
  }
  void push_back(Row&& r) {
    cells_.insert(cells_.end(), std::make_move_iterator(r.begin()), std::make_move_iterator(r.end()));
    EndRow();
  }
  void push_back(ConstRowRef r) {
    // The row may be one of our own, which the insertion could move.
    if (!cells_.empty() && r.begin() >= cells_.data() && r.begin() < cells_.data() + cells_.size()) {
      push_back(r.ToRow());
      return;
    }
    cells_.insert(cells_.end(), r.begin(), r.end());
    EndRow();
  }
  // An empty row (the original of an inserted one).
  void emplace_back() { EndRow(); }
  void emplace_back(Row r) { push_back(std::move(r)); }

  // Row i replaced by `r`, which may be of another width.
  void Replace(std::size_t i, const Row& r) {
    const std::size_t b = i ? ends_[i - 1] : 0, e = ends_[i];
    const auto at = cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(b),
                                 cells_.begin() + static_cast<std::ptrdiff_t>(e));
    cells_.insert(at, r.begin(), r.end());
    for (std::size_t k = i; k < ends_.size(); ++k) ends_[k] = ends_[k] - (e - b) + r.size();
  }

  // Building a row in place: cells appended, then EndRow closes the row.
  template <class... A>
  Variant& AppendCell(A&&... a) {
    return cells_.emplace_back(std::forward<A>(a)...);
  }
  void EndRow() { ends_.push_back(cells_.size()); }
  // Cells appended since the last EndRow.
  std::size_t OpenCells() const { return cells_.size() - (ends_.empty() ? 0 : ends_.back()); }

  friend bool operator==(const RowTable& a, const RowTable& b) { return a.ends_ == b.ends_ && a.cells_ == b.cells_; }

 private:
  template <class It>
  void Assign(It b, It e) {
    std::size_t n = 0;
    for (It i = b; i != e; ++i) n += i->size();
    reserve(static_cast<std::size_t>(std::distance(b, e)), n);
    for (; b != e; ++b) push_back(*b);
  }

  std::vector<Variant> cells_;
  std::vector<std::size_t> ends_;
};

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
  const Variant& Value(std::size_t row, std::string_view field) const;
};

}  // namespace kit
