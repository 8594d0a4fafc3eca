#include "kit/data/codec.h"

#include <bit>
#include <cstring>
#include <msgpack.hpp>

#include "kit/data/packet.h"

namespace kit::codec {

namespace {

constexpr std::int8_t kExtDateTime = 1;
constexpr std::int8_t kExtPacket = 2;
constexpr std::uint64_t kPacketVersion = 1;

using Packer = msgpack::packer<msgpack::sbuffer>;

void Put(Packer& pk, const Variant& v);

void PutRow(Packer& pk, const Row& row) {
  pk.pack_array(static_cast<std::uint32_t>(row.size()));
  for (const auto& cell : row) Put(pk, cell);
}

void PutPacketBody(Packer& pk, const DataPacket& p) {
  pk.pack_array(5);
  pk.pack_uint64(kPacketVersion);
  pk.pack_array(static_cast<std::uint32_t>(p.fields.size()));
  for (const auto& f : p.fields) {
    pk.pack_array(5);
    pk.pack(f.name);
    pk.pack_uint8(static_cast<std::uint8_t>(f.type));
    pk.pack_uint32(static_cast<std::uint32_t>(f.size < 0 ? 0 : f.size));
    pk.pack(f.label);
    pk.pack_uint8(static_cast<std::uint8_t>((f.hidden ? 1 : 0) | (f.read_only ? 2 : 0) | (f.required ? 4 : 0)));
  }
  pk.pack_array(static_cast<std::uint32_t>(p.rows.size()));
  for (const auto& r : p.rows) PutRow(pk, r);
  pk.pack_array(static_cast<std::uint32_t>(p.kinds.size()));
  for (auto k : p.kinds) pk.pack_uint8(static_cast<std::uint8_t>(k));
  pk.pack_array(static_cast<std::uint32_t>(p.originals.size()));
  for (const auto& r : p.originals) PutRow(pk, r);
}

void Put(Packer& pk, const Variant& v) {
  switch (v.type()) {
    case Variant::Type::Null: pk.pack_nil(); break;
    case Variant::Type::Boolean: v.AsBoolean() ? pk.pack_true() : pk.pack_false(); break;
    case Variant::Type::Integer: pk.pack_int64(v.AsInteger()); break;
    case Variant::Type::Double: {
      // Always float64: the packer's pack_double writes integral doubles as
      // integers, and a 2.0 must not come back as the integer 2.
      auto bits = std::bit_cast<std::uint64_t>(v.AsFloat());
      char raw[9];
      raw[0] = static_cast<char>(0xcb);
      for (int i = 0; i < 8; ++i) raw[1 + i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xff);
      pk.pack_str_body(raw, 9);  // appends the bytes as they are
      break;
    }
    case Variant::Type::String: {
      const std::string& s = *v.StringPtr();
      pk.pack_str(static_cast<std::uint32_t>(s.size()));
      pk.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size()));
      break;
    }
    case Variant::Type::DateTime: {
      auto bits = std::bit_cast<std::uint64_t>(v.AsDateTime().days);
      char be[8];
      for (int i = 0; i < 8; ++i) be[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xff);
      pk.pack_ext(8, kExtDateTime);
      pk.pack_ext_body(be, 8);
      break;
    }
    case Variant::Type::Array: {
      const auto& a = v.AsArray();
      pk.pack_array(static_cast<std::uint32_t>(a.size()));
      for (const auto& e : a) Put(pk, e);
      break;
    }
    case Variant::Type::Packet: {
      msgpack::sbuffer body;
      Packer inner(body);
      PutPacketBody(inner, v.AsPacket());
      pk.pack_ext(body.size(), kExtPacket);
      pk.pack_ext_body(body.data(), static_cast<std::uint32_t>(body.size()));
      break;
    }
  }
}

// Turns a parsed MessagePack document into variants, checking every type and
// counting elements against the limits.
class Reader {
 public:
  explicit Reader(const Limits& limits) : limits_(limits) {}

  Variant Document(std::string_view bytes, std::size_t depth) {
    if (depth > limits_.max_depth) throw DecodeError("nesting too deep");
    msgpack::object_handle oh =
        Unpack(bytes, limits_.max_depth + 1, "trailing bytes after the value", "malformed data: ");
    return Value(oh.get(), depth);
  }

 private:
  // Parses one MessagePack document under the limits, `nesting` levels deep
  // at most; the texts name what was being read.
  msgpack::object_handle Unpack(std::string_view bytes, std::size_t nesting, const char* trailing,
                                const char* malformed) const {
    try {
      std::size_t offset = 0;
      msgpack::unpack_limit lim(limits_.max_elements, limits_.max_elements, limits_.max_string, limits_.max_string,
                                limits_.max_string, nesting);
      msgpack::object_handle oh = msgpack::unpack(bytes.data(), bytes.size(), offset, nullptr, nullptr, lim);
      if (offset != bytes.size()) throw DecodeError(trailing);
      return oh;
    } catch (const DecodeError&) {
      throw;
    } catch (const std::exception& e) {
      throw DecodeError(std::string(malformed) + e.what());
    }
  }

  void Count(std::size_t n) {
    elements_ += n;
    if (elements_ > limits_.max_elements) throw DecodeError("too many elements");
  }

  Variant Value(const msgpack::object& o, std::size_t depth) {
    if (depth > limits_.max_depth) throw DecodeError("nesting too deep");
    switch (o.type) {
      case msgpack::type::NIL: return {};
      case msgpack::type::BOOLEAN: return o.via.boolean;
      case msgpack::type::POSITIVE_INTEGER:
        if (o.via.u64 > static_cast<std::uint64_t>(INT64_MAX)) throw DecodeError("integer out of range");
        return static_cast<std::int64_t>(o.via.u64);
      case msgpack::type::NEGATIVE_INTEGER: return static_cast<std::int64_t>(o.via.i64);
      case msgpack::type::FLOAT32:
      case msgpack::type::FLOAT64: return o.via.f64;
      case msgpack::type::STR: return std::string(o.via.str.ptr, o.via.str.size);
      case msgpack::type::ARRAY: {
        Count(o.via.array.size);
        Variant::Array a;
        a.reserve(o.via.array.size);
        for (std::uint32_t i = 0; i < o.via.array.size; ++i) a.push_back(Value(o.via.array.ptr[i], depth + 1));
        return Variant(std::move(a));
      }
      case msgpack::type::EXT: return Ext(o, depth);
      default: throw DecodeError("unsupported value type");
    }
  }

  Variant Ext(const msgpack::object& o, std::size_t depth) {
    const auto& ext = o.via.ext;
    if (ext.type() == kExtDateTime) {
      if (ext.size != 8) throw DecodeError("date-time must be 8 bytes");
      std::uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(ext.data()[i]);
      return DateTime{std::bit_cast<double>(bits)};
    }
    if (ext.type() == kExtPacket) return Packet(std::string_view(ext.data(), ext.size), depth + 1);
    throw DecodeError("unknown extension type");
  }

  static const msgpack::object& Item(const msgpack::object& arr, std::uint32_t i) { return arr.via.array.ptr[i]; }

  static void ExpectArray(const msgpack::object& o, const char* what) {
    if (o.type != msgpack::type::ARRAY) throw DecodeError(std::string(what) + " must be an array");
  }

  static std::uint64_t Uint(const msgpack::object& o, const char* what) {
    if (o.type != msgpack::type::POSITIVE_INTEGER) throw DecodeError(std::string(what) + " must be an unsigned integer");
    return o.via.u64;
  }

  static std::string Str(const msgpack::object& o, const char* what) {
    if (o.type != msgpack::type::STR) throw DecodeError(std::string(what) + " must be a string");
    return std::string(o.via.str.ptr, o.via.str.size);
  }

  Row ReadRow(const msgpack::object& o, std::size_t width, std::size_t depth, bool may_be_empty) {
    ExpectArray(o, "a row");
    if (o.via.array.size != width && !(may_be_empty && o.via.array.size == 0))
      throw DecodeError("a row has " + std::to_string(o.via.array.size) + " values for " + std::to_string(width) +
                        " fields");
    Row r;
    r.reserve(o.via.array.size);
    for (std::uint32_t i = 0; i < o.via.array.size; ++i) {
      Variant v = Value(Item(o, i), depth + 1);
      if (v.IsArray() || v.IsPacket()) throw DecodeError("a cell must hold a scalar");
      r.push_back(std::move(v));
    }
    return r;
  }

  Variant Packet(std::string_view body, std::size_t depth) {
    if (depth > limits_.max_depth) throw DecodeError("nesting too deep");
    msgpack::object_handle oh = Unpack(body, 4, "trailing bytes in a data packet", "malformed data packet: ");
    const msgpack::object& o = oh.get();
    ExpectArray(o, "a data packet");
    if (o.via.array.size != 5) throw DecodeError("a data packet must have 5 parts");
    if (Uint(Item(o, 0), "the packet version") != kPacketVersion) throw DecodeError("unknown data packet version");

    DataPacket p;
    const auto& fields = Item(o, 1);
    ExpectArray(fields, "the field list");
    if (fields.via.array.size > limits_.max_fields) throw DecodeError("too many fields");
    Count(fields.via.array.size);
    for (std::uint32_t i = 0; i < fields.via.array.size; ++i) {
      const auto& f = Item(fields, i);
      ExpectArray(f, "a field definition");
      if (f.via.array.size != 5) throw DecodeError("a field definition must have 5 parts");
      FieldDef d;
      d.name = Str(Item(f, 0), "a field name");
      if (d.name.empty()) throw DecodeError("a field name is empty");
      auto type = Uint(Item(f, 1), "a field type");
      if (type < 1 || type > 5) throw DecodeError("unknown field type");
      d.type = static_cast<FieldType>(type);
      auto size = Uint(Item(f, 2), "a field size");
      if (size > limits_.max_string) throw DecodeError("field size too large");
      d.size = static_cast<int>(size);
      d.label = Str(Item(f, 3), "a field label");
      auto flags = Uint(Item(f, 4), "field flags");
      d.hidden = flags & 1;
      d.read_only = flags & 2;
      d.required = flags & 4;
      p.fields.push_back(std::move(d));
    }
    const std::size_t width = p.fields.size();

    const auto& rows = Item(o, 2);
    ExpectArray(rows, "the row list");
    Count(rows.via.array.size);
    p.rows.reserve(rows.via.array.size);
    for (std::uint32_t i = 0; i < rows.via.array.size; ++i) p.rows.push_back(ReadRow(Item(rows, i), width, depth, false));

    const auto& kinds = Item(o, 3);
    ExpectArray(kinds, "the change kinds");
    const auto& originals = Item(o, 4);
    ExpectArray(originals, "the original rows");
    if (kinds.via.array.size != 0 && kinds.via.array.size != p.rows.size())
      throw DecodeError("a delta needs one change kind per row");
    if (originals.via.array.size != kinds.via.array.size) throw DecodeError("a delta needs one original per row");
    for (std::uint32_t i = 0; i < kinds.via.array.size; ++i) {
      auto k = Uint(Item(kinds, i), "a change kind");
      if (k > 3) throw DecodeError("unknown change kind");
      p.kinds.push_back(static_cast<ChangeKind>(k));
      p.originals.push_back(ReadRow(Item(originals, i), width, depth, true));
      bool needs_original = p.kinds.back() == ChangeKind::Modified || p.kinds.back() == ChangeKind::Deleted;
      if (needs_original && p.originals.back().size() != width)
        throw DecodeError("a modified or deleted row needs its original values");
    }
    return Variant(std::move(p));
  }

  const Limits& limits_;
  std::size_t elements_ = 0;
};

}  // namespace

std::string Encode(const Variant& v) {
  msgpack::sbuffer buf;
  Packer pk(buf);
  Put(pk, v);
  return std::string(buf.data(), buf.size());
}

Variant Decode(std::string_view bytes, const Limits& limits) {
  if (bytes.empty()) throw DecodeError("no data");
  Reader r(limits);
  return r.Document(bytes, 0);
}

}  // namespace kit::codec
