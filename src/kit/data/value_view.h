#pragma once
// ValueView: one value of a dataset's row read where it lies, either a
// Variant of a row of the dataset's own or a cell of the packet the dataset
// was loaded from, with the calls both share. Valid while what it points at
// is not changed; converts to a Variant for code that keeps the value.

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/data/packet.h"
#include "kit/data/variant.h"

namespace kit {

// The text of a value, without a copy; empty when it is not a text.
inline std::string_view CellText(const Variant& v) {
  const std::string* s = v.StringPtr();
  return s ? std::string_view(*s) : std::string_view();
}
inline std::string_view CellText(Cell c) { return c.Text(); }

// Two words, so that it passes in registers.
class ValueView {
 public:
  ValueView(const Variant& v) : p_(&v), index_(kVariant) {}
  ValueView(Cell c) : p_(c.table_), index_(c.index_) {}

  Variant::Type type() const { return variant() ? variant()->type() : cell().type(); }
  bool IsNull() const { return variant() ? variant()->IsNull() : cell().IsNull(); }
  bool IsString() const { return type() == Variant::Type::String; }
  // The text held, without a copy; empty when the value is not a text.
  std::string_view Text() const;

  std::string AsString() const { return variant() ? variant()->AsString() : cell().AsString(); }
  std::int64_t AsInteger() const { return variant() ? variant()->AsInteger() : cell().AsInteger(); }
  double AsFloat() const { return variant() ? variant()->AsFloat() : cell().AsFloat(); }
  bool AsBoolean() const { return variant() ? variant()->AsBoolean() : cell().AsBoolean(); }
  DateTime AsDateTime() const { return variant() ? variant()->AsDateTime() : cell().AsDateTime(); }
  Variant ToVariant() const { return variant() ? *variant() : cell().ToVariant(); }

 private:
  static constexpr std::size_t kVariant = static_cast<std::size_t>(-1);
  const Variant* variant() const { return index_ == kVariant ? static_cast<const Variant*>(p_) : nullptr; }
  Cell cell() const { return Cell(static_cast<const RowTable*>(p_), index_); }

  const void* p_;
  std::size_t index_;  // the cell's in its table, or kVariant
};

inline std::string_view ValueView::Text() const { return variant() ? CellText(*variant()) : cell().Text(); }
inline std::string_view CellText(ValueView v) { return v.Text(); }

}  // namespace kit
