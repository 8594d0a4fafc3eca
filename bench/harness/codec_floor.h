#pragma once
// One-pass MessagePack floors of the codec: a writer of the packet bytes the
// codec writes and a reader of them into a flat store (floor.h's Flat).

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "harness/floor.h"
#include "kit/data/packet.h"

namespace bench {

// One-pass writer of the packet bytes the codec writes (MessagePack's
// smallest forms, float64 for every double).
class Writer {
 public:
  std::string out;
  void Byte(unsigned v) { out.push_back(static_cast<char>(v)); }
  void Be(std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) Byte(static_cast<unsigned>((v >> (8 * i)) & 0xff));
  }
  void Array(std::size_t n) {
    if (n < 16) Byte(0x90 | static_cast<unsigned>(n));
    else if (n < 65536) Byte(0xdc), Be(n, 2);
    else Byte(0xdd), Be(n, 4);
  }
  void Uint(std::uint64_t v) {
    if (v < 128) Byte(static_cast<unsigned>(v));
    else if (v < 256) Byte(0xcc), Be(v, 1);
    else if (v < 65536) Byte(0xcd), Be(v, 2);
    else if (v < (1ull << 32)) Byte(0xce), Be(v, 4);
    else Byte(0xcf), Be(v, 8);
  }
  void Int(std::int64_t v) {
    if (v >= 0) return Uint(static_cast<std::uint64_t>(v));
    if (v >= -32) Byte(static_cast<unsigned>(v) & 0xff);
    else if (v >= -128) Byte(0xd0), Be(static_cast<std::uint64_t>(v), 1);
    else if (v >= -32768) Byte(0xd1), Be(static_cast<std::uint64_t>(v), 2);
    else if (v >= INT32_MIN) Byte(0xd2), Be(static_cast<std::uint64_t>(v), 4);
    else Byte(0xd3), Be(static_cast<std::uint64_t>(v), 8);
  }
  void Str(std::string_view s) {
    std::size_t n = s.size();
    if (n < 32) Byte(0xa0 | static_cast<unsigned>(n));
    else if (n < 256) Byte(0xd9), Be(n, 1);
    else if (n < 65536) Byte(0xda), Be(n, 2);
    else Byte(0xdb), Be(n, 4);
    out.append(s);
  }
  void Ext(std::size_t n, int type) {
    if (n == 8) Byte(0xd7);
    else if (n < 256) Byte(0xc7), Be(n, 1);
    else if (n < 65536) Byte(0xc8), Be(n, 2);
    else Byte(0xc9), Be(n, 4);
    Byte(static_cast<unsigned>(type));
  }
  void Cell(const Variant& v) {
    switch (v.type()) {
      case Variant::Type::Null: Byte(0xc0); break;
      case Variant::Type::Boolean: Byte(v.AsBoolean() ? 0xc3 : 0xc2); break;
      case Variant::Type::Integer: Int(v.AsInteger()); break;
      case Variant::Type::Double: Byte(0xcb), Be(std::bit_cast<std::uint64_t>(v.AsFloat()), 8); break;
      case Variant::Type::String: Str(*v.StringPtr()); break;
      case Variant::Type::DateTime: Ext(8, 1), Be(std::bit_cast<std::uint64_t>(v.AsDateTime().days), 8); break;
      default: throw std::logic_error("not a cell");
    }
  }
  void Row(kit::ConstRowRef r) {
    Array(r.size());
    for (const auto& c : r) Cell(c);
  }
  // The packet as a whole value: ext(2, body).
  void Packet(const kit::DataPacket& p, Writer& body) {
    body.out.clear();
    body.Array(5);
    body.Uint(1);
    body.Array(p.fields.size());
    for (const auto& f : p.fields) {
      body.Array(5);
      body.Str(f.name);
      body.Uint(static_cast<unsigned>(f.type));
      body.Uint(static_cast<std::uint64_t>(f.size));
      body.Str(f.label);
      body.Uint((f.hidden ? 1u : 0u) | (f.read_only ? 2u : 0u) | (f.required ? 4u : 0u));
    }
    body.Array(p.rows.size());
    for (const auto& r : p.rows) body.Row(r);
    body.Array(p.kinds.size());
    for (auto k : p.kinds) body.Uint(static_cast<unsigned>(k));
    body.Array(p.originals.size());
    for (const auto& r : p.originals) body.Row(r);
    out.clear();
    Ext(body.out.size(), 2);
    out += body.out;
  }
};

// One-pass reader of a packet's bytes into a flat store: field names and
// types, then every cell; texts copied into one arena.
class FlatReader {
 public:
  struct Field {
    std::string name, label;
    unsigned type = 0, size = 0, flags = 0;
  };
  std::vector<Field> fields;
  Flat rows, originals;
  std::vector<unsigned> kinds;

  void Read(std::string_view bytes) {
    p_ = reinterpret_cast<const unsigned char*>(bytes.data());
    end_ = p_ + bytes.size();
    fields.clear();
    rows.Clear();
    originals.Clear();
    rows.arena.reserve(bytes.size());
    std::size_t n = ExtHeader();
    if (n + 1 != Left() || *p_++ != 2) Fail();
    if (ArrayN() != 5 || UintV() != 1) Fail();
    std::size_t nf = ArrayN();
    fields.resize(nf);
    for (auto& f : fields) {
      if (ArrayN() != 5) Fail();
      f.name = StrV();
      f.type = static_cast<unsigned>(UintV());
      f.size = static_cast<unsigned>(UintV());
      f.label = StrV();
      f.flags = static_cast<unsigned>(UintV());
    }
    std::size_t nr = ArrayN();
    rows.cols = nf;
    rows.cells.reserve(nr * nf);
    for (std::size_t r = 0; r < nr; ++r) {
      if (ArrayN() != nf) Fail();
      for (std::size_t c = 0; c < nf; ++c) Cell();
    }
    rows.rows = nr;
    // A delta's change kinds and original rows.
    kinds.resize(ArrayN());
    for (auto& k : kinds) k = static_cast<unsigned>(UintV());
    std::size_t no = ArrayN();
    originals.cols = nf;
    into_ = &originals;
    for (std::size_t r = 0; r < no; ++r) {
      const std::size_t n = ArrayN();  // none for an inserted row
      if (n != nf && n != 0) Fail();
      for (std::size_t c = 0; c < n; ++c) Cell();
    }
    into_ = &rows;
    originals.rows = no;
    if (p_ != end_) Fail();
  }

 private:
  [[noreturn]] static void Fail() { throw std::runtime_error("floor reader: unexpected bytes"); }
  std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }
  std::uint64_t Be(int n) {
    if (Left() < static_cast<std::size_t>(n)) Fail();
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | *p_++;
    return v;
  }
  std::size_t ExtHeader() {
    unsigned b = *p_++;
    if (b == 0xd7) return 8;
    if (b == 0xc7) return Be(1);
    if (b == 0xc8) return Be(2);
    if (b == 0xc9) return Be(4);
    Fail();
  }
  std::size_t ArrayN() {
    unsigned b = *p_++;
    if ((b & 0xf0) == 0x90) return b & 0x0f;
    if (b == 0xdc) return Be(2);
    if (b == 0xdd) return Be(4);
    Fail();
  }
  std::uint64_t UintV() {
    unsigned b = *p_++;
    if (b < 0x80) return b;
    if (b >= 0xcc && b <= 0xcf) return Be(1 << (b - 0xcc));
    Fail();
  }
  std::size_t StrN(unsigned b) {
    if ((b & 0xe0) == 0xa0) return b & 0x1f;
    if (b == 0xd9) return Be(1);
    if (b == 0xda) return Be(2);
    if (b == 0xdb) return Be(4);
    return SIZE_MAX;
  }
  std::string StrV() {
    std::size_t n = StrN(*p_++);
    if (n > Left()) Fail();
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }
  void Cell() {
    unsigned b = *p_++;
    if (b < 0x80) return into_->AddInt(b);
    if (b >= 0xe0) return into_->AddInt(static_cast<std::int8_t>(b));
    if (std::size_t n = StrN(b); n != SIZE_MAX) {
      if (n > Left()) Fail();
      into_->AddText(reinterpret_cast<const char*>(p_), n);
      p_ += n;
      return;
    }
    switch (b) {
      case 0xc0: return into_->AddNull();
      case 0xc2: return into_->AddInt(0);
      case 0xc3: return into_->AddInt(1);
      case 0xcb: return into_->AddReal(std::bit_cast<double>(Be(8)));
      case 0xd7:
        if (*p_++ != 1) Fail();
        return into_->AddReal(std::bit_cast<double>(Be(8)));
      case 0xcc: return into_->AddInt(static_cast<std::int64_t>(Be(1)));
      case 0xcd: return into_->AddInt(static_cast<std::int64_t>(Be(2)));
      case 0xce: return into_->AddInt(static_cast<std::int64_t>(Be(4)));
      case 0xcf: return into_->AddInt(static_cast<std::int64_t>(Be(8)));
      case 0xd0: return into_->AddInt(static_cast<std::int8_t>(Be(1)));
      case 0xd1: return into_->AddInt(static_cast<std::int16_t>(Be(2)));
      case 0xd2: return into_->AddInt(static_cast<std::int32_t>(Be(4)));
      case 0xd3: return into_->AddInt(static_cast<std::int64_t>(Be(8)));
      default: Fail();
    }
  }
  Flat* into_ = &rows;
  const unsigned char* p_ = nullptr;
  const unsigned char* end_ = nullptr;
};


}  // namespace bench
