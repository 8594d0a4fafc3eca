/*
 * Converts, compares and prints the tagged value that Variant holds. Each conversion switches on
 * type(), reads the matching alternative, and refuses arrays and packets with std::logic_error.
 * Text is trimmed before it is interpreted: numbers go through ParseDouble, and AsInteger narrows
 * fractional results through ToInteger. Malformed text raises std::invalid_argument and an integer
 * that does not fit raises std::out_of_range, so callers can tell bad input from a wrong type.
 */
#include "kit/data/variant.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "kit/data/packet.h"

namespace kit {

namespace {

// Blank text has to return early, because substr(npos) would throw. For " 12 " b is 1 and e is 2,
// so two characters are kept.
std::string Trimmed(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// Accepts both '.' and ',' as the decimal separator: texts typed by operators
// use the host's comma, texts produced by programs use the dot.
double ParseDouble(std::string_view text) {
  std::string s = Trimmed(text);
  if (s.empty()) return 0.0;
  // Every comma is replaced, so "1,5" reads as 1.5, while "1.234,5" turns into "1.234.5" and is
  // refused below: thousands separators are not supported.
  for (char& c : s)
    if (c == ',') c = '.';
  double d = 0.0;
  // from_chars ignores the locale and stops at the first character it cannot use, still reporting
  // success. Comparing p with the end of the text is what refuses "12abc".
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec != std::errc() || p != s.data() + s.size())
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid number");
  return d;
}

std::string ShortestDouble(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
  // Whole values below 1e15 print through int64, which avoids exponents: 100000.0 gives "100000",
  // where to_chars would pick the shorter "1e+05".
  if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<std::int64_t>(d));
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, p);
}

// A double as an integer; out of the int64 range (or NaN) the conversion
// itself would be undefined, so it is refused.
std::int64_t ToInteger(double d) {
  // The upper bound is exclusive because 2^63 is a valid double but one more than the largest
  // int64. The test is written as a negated range since comparisons with NaN are false, which
  // sends NaN to the throw as well.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
    throw std::out_of_range("'" + ShortestDouble(d) + "' is out of the integer range");
  return static_cast<std::int64_t>(d);
}

}  // namespace

// Defined here because make_shared needs the complete DataPacket, which the header only
// forward-declares.
Variant::Variant(DataPacket p) : v_(std::make_shared<const DataPacket>(std::move(p))) {}

std::string Variant::AsString() const {
  switch (type()) {
    case Type::Null: return {};
    case Type::Boolean: return std::get<bool>(v_) ? "True" : "False";
    case Type::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case Type::Double: return ShortestDouble(std::get<double>(v_));
    case Type::String: return std::get<std::string>(v_);
    // A date gives its day count, not a calendar text: noon of day 36526 reads "36526.5".
    case Type::DateTime: return ShortestDouble(std::get<DateTime>(v_).days);
    case Type::Array:
    case Type::Packet: break;
  }
  throw std::logic_error(std::string("cannot convert ") + TypeName(type()) + " to text");
}

std::int64_t Variant::AsInteger() const {
  switch (type()) {
    case Type::Null: return 0;
    case Type::Boolean: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return std::get<std::int64_t>(v_);
    // std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    case Type::Double: return ToInteger(std::round(std::get<double>(v_)));
    // The date's day count: the floor, as the calendar reads it.
    case Type::DateTime: return ToInteger(std::floor(std::get<DateTime>(v_).days));
    // Parsing as an integer first keeps all digits of values above 2^53, which a double could not
    // hold exactly. Text that is not wholly an integer falls back to ParseDouble, so "2,5" gives
    // 3. Integers too long for int64 also take that path, and ToInteger refuses them.
    case Type::String: {
      std::string s = Trimmed(std::get<std::string>(v_));
      if (s.empty()) return 0;
      std::int64_t i = 0;
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), i);
      if (ec == std::errc() && p == s.data() + s.size()) return i;
      return ToInteger(std::round(ParseDouble(s)));
    }
    case Type::Array:
    case Type::Packet: break;
  }
  throw std::logic_error(std::string("cannot convert ") + TypeName(type()) + " to an integer");
}

double Variant::AsFloat() const {
  switch (type()) {
    case Type::Null: return 0.0;
    case Type::Boolean: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Type::Integer: return static_cast<double>(std::get<std::int64_t>(v_));
    case Type::Double: return std::get<double>(v_);
    case Type::DateTime: return std::get<DateTime>(v_).days;
    case Type::String: return ParseDouble(std::get<std::string>(v_));
    case Type::Array:
    case Type::Packet: break;
  }
  throw std::logic_error(std::string("cannot convert ") + TypeName(type()) + " to a number");
}

bool Variant::AsBoolean() const {
  switch (type()) {
    case Type::Null: return false;
    case Type::Boolean: return std::get<bool>(v_);
    case Type::Integer: return std::get<std::int64_t>(v_) != 0;
    case Type::Double: return std::get<double>(v_) != 0.0;
    case Type::DateTime: return std::get<DateTime>(v_).days != 0.0;
    // Only the listed words are accepted, in either case and with blanks around them. The text "2"
    // throws, although the integer 2 is true.
    case Type::String: {
      std::string s = Trimmed(std::get<std::string>(v_));
      // toupper is undefined for negative values, so the character is cast to unsigned char first.
      for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (s == "TRUE" || s == "S" || s == "1" || s == "T" || s == "Y") return true;
      if (s.empty() || s == "FALSE" || s == "N" || s == "0" || s == "F") return false;
      throw std::invalid_argument("'" + std::get<std::string>(v_) + "' is not a valid Boolean");
    }
    case Type::Array:
    case Type::Packet: break;
  }
  throw std::logic_error(std::string("cannot convert ") + TypeName(type()) + " to a Boolean");
}

// Anything but a date is taken as a day count through AsFloat: null gives day 0 and "1,5" gives
// noon of day 1, but the text "2024-01-01" throws.
DateTime Variant::AsDateTime() const {
  if (type() == Type::DateTime) return std::get<DateTime>(v_);
  return DateTime{AsFloat()};
}

// The reference points into the shared payload and stays valid only while some Variant still holds
// it.
const Variant::Array& Variant::AsArray() const {
  if (!IsArray()) throw std::logic_error(std::string("expected an array, got ") + TypeName(type()));
  return *std::get<std::shared_ptr<const Array>>(v_);
}

const DataPacket& Variant::AsPacket() const { return *PacketPtr(); }

const std::shared_ptr<const DataPacket>& Variant::PacketPtr() const {
  if (!IsPacket()) throw std::logic_error(std::string("expected a data packet, got ") + TypeName(type()));
  return std::get<std::shared_ptr<const DataPacket>>(v_);
}

// A miss returns a reference to one static null, so it never dangles and chained access such as
// v[9][0] also ends in null.
const Variant& Variant::operator[](std::size_t i) const {
  static const Variant null;
  if (!IsArray()) return null;
  const Array& a = AsArray();
  return i < a.size() ? a[i] : null;
}

// Types must match first, so integer 1 and double 1.0 differ. Arrays get their own case because
// comparing v_ would compare the shared pointers; the vector comparison comes back here for each
// element.
bool operator==(const Variant& a, const Variant& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Variant::Type::Array: return a.AsArray() == b.AsArray();
    case Variant::Type::Packet: return a.PacketPtr() == b.PacketPtr();
    default: return a.v_ == b.v_;
  }
}

std::string Variant::ToDebugString() const {
  switch (type()) {
    case Type::Null: return "null";
    case Type::String: return "\"" + std::get<std::string>(v_) + "\"";
    case Type::DateTime: return "dt(" + AsString() + ")";
    case Type::Array: {
      std::string s = "[";
      // s holds just "[" until the first element is added, so the size test leaves out the leading
      // comma.
      for (const auto& e : AsArray()) s += (s.size() > 1 ? ", " : "") + e.ToDebugString();
      return s + "]";
    }
    case Type::Packet: return "<packet " + std::to_string(AsPacket().rows.size()) + " rows>";
    default: return AsString();
  }
}

const char* TypeName(Variant::Type t) {
  switch (t) {
    case Variant::Type::Null: return "null";
    case Variant::Type::Boolean: return "Boolean";
    case Variant::Type::Integer: return "integer";
    case Variant::Type::Double: return "double";
    case Variant::Type::String: return "string";
    case Variant::Type::DateTime: return "date-time";
    case Variant::Type::Array: return "array";
    case Variant::Type::Packet: return "data packet";
  }
  return "?";
}

}  // namespace kit
