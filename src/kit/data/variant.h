#pragma once
// Variant: the value that crosses every boundary of the system (server calls,
// start-up arrays, field values). A value type; copies of arrays and packets
// share their immutable payload, so copying is cheap.
//
// Date-times are doubles counting days since 1899-12-30 (whole part: date,
// fraction: time of day), so "a day later" is `+ 1.0` and a null date reads as 0.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kit {

struct DataPacket;

struct DateTime {
  double days = 0.0;
  friend bool operator==(DateTime, DateTime) = default;
};

class Variant {
 public:
  enum class Type : std::uint8_t { Null, Boolean, Integer, Double, String, DateTime, Array, Packet };
  using Array = std::vector<Variant>;

  Variant() = default;
  Variant(std::nullptr_t) {}
  Variant(bool b) : v_(b) {}
  Variant(int i) : v_(static_cast<std::int64_t>(i)) {}
  Variant(std::int64_t i) : v_(i) {}
  Variant(double d) : v_(d) {}
  Variant(const char* s) : v_(std::in_place_type<std::string>, s) {}
  Variant(std::string s) : v_(std::move(s)) {}
  // The text is built inside the variant: no temporary to move, which for a
  // short text would be a second copy.
  Variant(std::string_view s) : v_(std::in_place_type<std::string>, s.data(), s.size()) {}
  Variant(const char* s, std::size_t n) : v_(std::in_place_type<std::string>, s, n) {}
  Variant(DateTime d) : v_(d) {}
  Variant(Array a) : v_(std::make_shared<const Array>(std::move(a))) {}
  Variant(DataPacket p);
  Variant(std::shared_ptr<const DataPacket> p) : v_(std::move(p)) {}

  Type type() const { return static_cast<Type>(v_.index()); }
  bool IsNull() const { return type() == Type::Null; }
  bool IsArray() const { return type() == Type::Array; }
  bool IsPacket() const { return type() == Type::Packet; }
  bool IsString() const { return type() == Type::String; }

  // Conversions follow the platform's variant rules: null reads as "", 0,
  // False; strings are parsed ("S"/"True"/"1" are true). Doubles print with
  // '.'; display texts with the host's separators belong to the field layer.
  std::string AsString() const;
  std::int64_t AsInteger() const;
  double AsFloat() const;
  bool AsBoolean() const;
  DateTime AsDateTime() const;

  // REQUIRES: IsArray() / IsPacket(); otherwise throws std::logic_error.
  const Array& AsArray() const;
  const DataPacket& AsPacket() const;
  const std::shared_ptr<const DataPacket>& PacketPtr() const;
  // The string held, without a copy; nullptr when the value is not a string.
  const std::string* StringPtr() const { return std::get_if<std::string>(&v_); }

  // Array access that is safe on anything: out of range or not an array gives null.
  std::size_t size() const { return IsArray() ? AsArray().size() : 0; }
  const Variant& operator[](std::size_t i) const;

  // Exact comparison of type and value (arrays deep, packets by identity).
  friend bool operator==(const Variant& a, const Variant& b);

  // Debug text: strings quoted, arrays as [a, b], packets as <packet n rows>.
  std::string ToDebugString() const;

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, DateTime,
               std::shared_ptr<const Array>, std::shared_ptr<const DataPacket>>
      v_;
};

const char* TypeName(Variant::Type t);

}  // namespace kit
