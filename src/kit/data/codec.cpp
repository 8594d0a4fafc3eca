#include "kit/data/codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "kit/data/packet.h"

namespace kit::codec {

namespace {

// These numbers are written into the data as extension types. Changing one makes existing data
// unreadable.
constexpr std::int8_t kExtDateTime = 1;
constexpr std::int8_t kExtPacket = 2;
// First part of every packet body; the Reader refuses any other number, so a changed layout needs
// a new version here.
constexpr std::uint64_t kPacketVersion = 1;

// Writes MessagePack straight into one string, in the smallest form of
// every header (the forms msgpack-c's packer chooses) and float64 for
// every double, so that a 2.0 never comes back as the integer 2.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void Value(const Variant& v) {
    switch (v.type()) {
      case Variant::Type::Array: {
        const auto& a = v.AsArray();
        Array(a.size());
        for (const auto& e : a) Value(e);
        break;
      }
      case Variant::Type::Packet: Packet(v.AsPacket()); break;
      default: Scalar(v);
    }
  }

 private:
  // A scalar of a Variant or, read in place, of a packet's Cell.
  template <class V>
  void Scalar(const V& v) {
    // One template serves Variants and packet cells, so a value is encoded the same way in both
    // places.
    switch (v.type()) {
      case Variant::Type::Null: Byte(0xc0); break;
      case Variant::Type::Boolean: Byte(v.AsBoolean() ? 0xc3 : 0xc2); break;
      case Variant::Type::Integer: Int(v.AsInteger()); break;
      case Variant::Type::Double:
        Byte(0xcb);
        Be(std::bit_cast<std::uint64_t>(v.AsFloat()), 8);
        break;
      case Variant::Type::String:
        // The two types expose their text differently. The compile-time branch keeps each
        // instantiation from needing the other's method.
        if constexpr (std::is_same_v<V, Cell>) Str(v.Text());
        else Str(*v.StringPtr());
        break;
      case Variant::Type::DateTime:
        // Eight bytes have a fixed-size header, so a date-time takes ten bytes in all: tag, type
        // and the eight of the double. ReadRow relies on that count.
        ExtHeader(8, kExtDateTime);
        Be(std::bit_cast<std::uint64_t>(v.AsDateTime().days), 8);
        break;
      case Variant::Type::Array:
      case Variant::Type::Packet: Value(v);
    }
  }

  // ext(2, body): the body is written after room for the largest header,
  // then moved up against the header it turns out to need.
  void Packet(const DataPacket& p) {
    // The largest header is six bytes: tag, four length bytes and type. A body of 200 bytes needs
    // only three (0xc7, 200, type), so the replacement below pulls the body back by three. The
    // mark is an offset and not a pointer because the string may reallocate while the body is
    // written.
    const std::size_t mark = out_.size();
    out_.append(6, '\0');
    PacketBody(p);
    const std::size_t body = out_.size() - mark - 6;
    std::string header;
    {
      Writer h(header);
      h.ExtHeader(body, kExtPacket);
    }
    out_.replace(mark, 6, header);
  }

  // The five parts are version, fields, rows, change kinds and original rows, in the order in
  // which Reader::Packet reads them. Parts carry no names, so position alone identifies them.
  void PacketBody(const DataPacket& p) {
    Array(5);
    Uint(kPacketVersion);
    Array(p.fields.size());
    for (const auto& f : p.fields) {
      Array(5);
      Str(f.name);
      Uint(static_cast<std::uint8_t>(f.type));
      // The reader accepts only unsigned numbers here, so a negative size is written as 0.
      Uint(static_cast<std::uint32_t>(f.size < 0 ? 0 : f.size));
      Str(f.label);
      // Packs three flags into one number: a hidden, required field gives 1 | 4 = 5. The Reader
      // takes them apart with the same masks.
      Uint((f.hidden ? 1u : 0u) | (f.read_only ? 2u : 0u) | (f.required ? 4u : 0u));
    }
    Array(p.rows.size());
    for (const auto& r : p.rows) Row(r);
    Array(p.kinds.size());
    for (auto k : p.kinds) Uint(static_cast<std::uint8_t>(k));
    Array(p.originals.size());
    for (const auto& r : p.originals) Row(r);
  }

  void Row(ConstRowRef row) {
    // Each row states its own cell count, since an original row may be empty while the others have
    // one cell per field.
    Array(row.size());
    for (const Cell cell : row) Scalar(cell);
  }

  void Byte(unsigned v) { out_.push_back(static_cast<char>(v)); }
  // Writes the low n bytes, most significant first, with n at most 8. For v = 0x0102 and n = 2 the
  // shifts are 8 and 0, giving 01 02.
  void Be(std::uint64_t v, int n) {
    char b[8];
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>((v >> (8 * (n - 1 - i))) & 0xff);
    out_.append(b, static_cast<std::size_t>(n));
  }
  void Head(unsigned tag, std::uint64_t v, int n) {
    Byte(tag);
    Be(v, n);
  }
  // 15 items fit in the tag itself (0x9f); 16 take three bytes, dc 00 10.
  void Array(std::size_t n) {
    if (n < 16) Byte(0x90 | static_cast<unsigned>(n));
    else if (n < 65536) Head(0xdc, n, 2);
    else Head(0xdd, n, 4);
  }
  // Picks the shortest form: 127 is the single byte 7f, 128 becomes cc 80 and 256 becomes cd 01
  // 00.
  void Uint(std::uint64_t v) {
    if (v < 128) Byte(static_cast<unsigned>(v));
    else if (v < 256) Head(0xcc, v, 1);
    else if (v < 65536) Head(0xcd, v, 2);
    else if (v < (1ull << 32)) Head(0xce, v, 4);
    else Head(0xcf, v, 8);
  }
  // Values from zero up use the unsigned forms. Negative ones keep their low two's complement
  // bytes: -32 is the single byte e0, and -33 becomes d0 df.
  void Int(std::int64_t v) {
    if (v >= 0) return Uint(static_cast<std::uint64_t>(v));
    const auto u = static_cast<std::uint64_t>(v);
    if (v >= -32) Byte(static_cast<unsigned>(u & 0xff));
    else if (v >= -128) Head(0xd0, u, 1);
    else if (v >= -32768) Head(0xd1, u, 2);
    else if (v >= INT32_MIN) Head(0xd2, u, 4);
    else Head(0xd3, u, 8);
  }
  void Str(std::string_view s) {
    // The length counts bytes, not characters, so an accented letter in UTF-8 counts as two. 31
    // bytes give the tag bf, 32 give d9 20.
    const std::size_t n = s.size();
    if (n < 32) Byte(0xa0 | static_cast<unsigned>(n));
    else if (n < 256) Head(0xd9, n, 1);
    else if (n < 65536) Head(0xda, n, 2);
    else Head(0xdb, n, 4);
    out_.append(s);
  }
  void ExtHeader(std::size_t n, std::int8_t type) {
    // The five listed sizes have tags that imply the length. Size 8 takes a two-byte header, size
    // 9 takes three: c7 09 and the type.
    switch (n) {
      case 1: Byte(0xd4); break;
      case 2: Byte(0xd5); break;
      case 4: Byte(0xd6); break;
      case 8: Byte(0xd7); break;
      case 16: Byte(0xd8); break;
      default:
        if (n < 256) Head(0xc7, n, 1);
        else if (n < 65536) Head(0xc8, n, 2);
        else Head(0xc9, n, 4);
    }
    Byte(static_cast<std::uint8_t>(type));
  }

  std::string& out_;
};

// Reads MessagePack straight from the bytes into variants. Nothing is
// reserved on the word of a header alone: every element takes at least one
// byte, so a count above the bytes left is refused before anything is
// allocated, and what the document builds is charged against a budget that
// grows with its size.
class Reader {
 public:
  // The budget is fixed once from the input size. If max_expansion were 50 and the slack 1000, ten
  // bytes of input could cost at most 1500.
  Reader(std::string_view bytes, const Limits& limits)
      : limits_(limits), budget_(limits.max_expansion * bytes.size() + limits.expansion_slack) {}

  Variant Document(std::string_view bytes) {
    Cursor c{bytes.data(), bytes.data() + bytes.size(), "malformed data: "};
    main_ = &c;
    Variant v = Value(c, 0);
    if (c.p != c.end) throw DecodeError("trailing bytes after the value");
    return v;
  }
  // The document is `*owned`, whose buffer its first long text may take.
  Variant Document(std::string* owned) {
    owned_ = owned;
    return Document(std::string_view(*owned));
  }

 private:
  // A reading position over the bytes from p up to, but not including, end. The reading methods
  // check the remaining length before they move p, so a failed read leaves it in place.
  struct Cursor {
    const char* p;
    const char* end;
    const char* malformed;  // prefix of the texts of a fault in the bytes
    std::size_t left() const { return static_cast<std::size_t>(end - p); }
    [[noreturn]] void Fail(const std::string& what) const { throw DecodeError(malformed + what); }
    unsigned char Peek() const {
      if (p == end) Fail("insufficient bytes");
      return static_cast<unsigned char>(*p);
    }
    std::uint64_t Be(std::size_t n) {
      if (left() < n) Fail("insufficient bytes");
      std::uint64_t v = 0;
      for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
      p += n;
      return v;
    }
    // Returns a view into the input, not a copy. Comparing n with left() avoids forming a pointer
    // past the end when n is huge.
    std::string_view Take(std::uint64_t n) {
      if (n > left()) Fail("insufficient bytes");
      std::string_view v(p, static_cast<std::size_t>(n));
      p += n;
      return v;
    }
  };

  // What building `n` more bytes of variants costs; refused past the budget.
  void Charge(std::size_t n) {
    // The test comes before the subtraction because budget_ is unsigned and would wrap round to a
    // huge allowance.
    if (n > budget_) throw DecodeError("too much memory for the size of the data");
    budget_ -= n;
  }

  // Adds up the items of all arrays in the document, so many small arrays reach the limit just as
  // one large array does.
  void Count(std::size_t n) {
    elements_ += n;
    if (elements_ > limits_.max_elements) throw DecodeError("too many elements");
  }

  // An array header's count, when the next value is an array.
  static bool IsArray(unsigned char b) { return (b >= 0x90 && b <= 0x9f) || b == 0xdc || b == 0xdd; }

  std::size_t ArrayHeader(Cursor& c) {
    const unsigned char b = c.Peek();
    std::uint64_t n;
    if (b >= 0x90 && b <= 0x9f) {
      ++c.p;
      n = b & 0x0f;
    } else if (b == 0xdc) {
      ++c.p;
      n = c.Be(2);
    } else if (b == 0xdd) {
      ++c.p;
      n = c.Be(4);
    } else {
      throw DecodeError("not an array");
    }
    // A five-byte header can claim 4294967295 items. Refusing it here, and charging for the items
    // below, happens before a caller reserves space for them.
    if (n > c.left())
      c.Fail("an array of " + std::to_string(n) + " items in " + std::to_string(c.left()) + " bytes");
    if (n > limits_.max_elements) throw DecodeError("too many elements");
    Count(static_cast<std::size_t>(n));
    Charge(static_cast<std::size_t>(n) * sizeof(Variant));
    return static_cast<std::size_t>(n);
  }

  // The string at the cursor, or nullopt-like false when the next value is
  // no string (the cursor then stays put).
  bool StrBody(Cursor& c, std::string_view* out) {
    // Only looks at the tag; the cursor moves once the tag is known to be a string. Value relies
    // on this to try other types with the same byte.
    const unsigned char b = c.Peek();
    std::uint64_t n;
    if (b >= 0xa0 && b <= 0xbf) {
      ++c.p;
      n = b & 0x1f;
    } else if (b == 0xd9 || b == 0xda || b == 0xdb) {
      ++c.p;
      n = c.Be(b == 0xd9 ? 1 : b == 0xda ? 2 : 4);
    } else {
      return false;
    }
    if (n > limits_.max_string) c.Fail("string too long");
    *out = c.Take(n);
    Charge(static_cast<std::size_t>(n));
    return true;
  }

  Variant Value(Cursor& c, std::size_t depth) {
    if (depth > limits_.max_depth) c.Fail("nesting too deep");
    const unsigned char b = c.Peek();
    if (b <= 0x7f) {
      ++c.p;
      return static_cast<std::int64_t>(b);
    }
    if (b >= 0xe0) {
      ++c.p;
      return static_cast<std::int64_t>(static_cast<std::int8_t>(b));
    }
    std::string_view text;
    if (StrBody(c, &text)) return Text(c, text);
    if (IsArray(b)) {
      const std::size_t n = ArrayHeader(c);
      Variant::Array a;
      a.reserve(n);
      for (std::size_t i = 0; i < n; ++i) a.push_back(Value(c, depth + 1));
      Charge(sizeof(Variant::Array) + 32);  // the shared block holding it
      return Variant(std::move(a));
    }
    ++c.p;
    switch (b) {
      case 0xc0: return {};
      case 0xc2: return false;
      case 0xc3: return true;
      case 0xcc: return static_cast<std::int64_t>(c.Be(1));
      case 0xcd: return static_cast<std::int64_t>(c.Be(2));
      case 0xce: return static_cast<std::int64_t>(c.Be(4));
      case 0xcf: {
        std::uint64_t u = c.Be(8);
        if (u > static_cast<std::uint64_t>(INT64_MAX)) throw DecodeError("integer out of range");
        return static_cast<std::int64_t>(u);
      }
      case 0xd0: return static_cast<std::int64_t>(static_cast<std::int8_t>(c.Be(1)));
      case 0xd1: return static_cast<std::int64_t>(static_cast<std::int16_t>(c.Be(2)));
      case 0xd2: return static_cast<std::int64_t>(static_cast<std::int32_t>(c.Be(4)));
      case 0xd3: return static_cast<std::int64_t>(c.Be(8));
      case 0xca: return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(c.Be(4))));
      case 0xcb: return std::bit_cast<double>(c.Be(8));
      case 0xd4: return Ext(c, 1, depth);
      case 0xd5: return Ext(c, 2, depth);
      case 0xd6: return Ext(c, 4, depth);
      case 0xd7: return Ext(c, 8, depth);
      case 0xd8: return Ext(c, 16, depth);
      case 0xc7: return Ext(c, c.Be(1), depth);
      case 0xc8: return Ext(c, c.Be(2), depth);
      case 0xc9: return Ext(c, c.Be(4), depth);
      case 0xc1: c.Fail("parse error");
      default: {
        // Maps and binaries are well-formed MessagePack but no value of ours;
        // their length is still checked, as the grammar's would be.
        if (b >= 0x80 && b <= 0x8f) throw DecodeError("unsupported value type");
        if (b == 0xc4 || b == 0xc5 || b == 0xc6) {
          c.Take(c.Be(b == 0xc4 ? 1 : b == 0xc5 ? 2 : 4));
          throw DecodeError("unsupported value type");
        }
        throw DecodeError("unsupported value type");
      }
    }
  }

  // A text of the document. The first long one of a document the reader
  // owns takes the document's buffer: the bytes after it are moved to a
  // buffer of their own (little, beside a long text) and the text to the
  // front in place, so a long text never exists twice.
  Variant Text(Cursor& c, std::string_view text) {
    if (!owned_ || &c != main_ || text.size() < kOwnTextsFrom) return Variant(text);
    tail_.assign(c.p, c.end);
    const auto at = static_cast<std::size_t>(text.data() - owned_->data());
    std::string s = std::move(*owned_);
    owned_ = nullptr;
    s.resize(at + text.size());
    s.erase(0, at);
    c.p = tail_.data();
    c.end = tail_.data() + tail_.size();
    return Variant(std::move(s));
  }

  Variant Ext(Cursor& c, std::uint64_t size, std::size_t depth) {
    if (c.left() < 1) c.Fail("insufficient bytes");
    const auto type = static_cast<std::int8_t>(*c.p++);
    // Taking the body whole moves the outer cursor past the extension, whatever its type; a packet
    // is then read through a cursor of its own.
    std::string_view body = c.Take(size);
    if (type == kExtDateTime) {
      if (size != 8) throw DecodeError("date-time must be 8 bytes");
      std::uint64_t bits = 0;
      for (char ch : body) bits = (bits << 8) | static_cast<unsigned char>(ch);
      return DateTime{std::bit_cast<double>(bits)};
    }
    if (type == kExtPacket) return Packet(body, depth + 1);
    throw DecodeError("unknown extension type");
  }

  void ExpectArray(Cursor& c, const char* what) {
    if (!IsArray(c.Peek())) throw DecodeError(std::string(what) + " must be an array");
  }

  // Reads a structural number such as a version or a flag set. Signed encodings are refused even
  // when their value is positive, which matches what the Writer produces.
  std::uint64_t Uint(Cursor& c, const char* what) {
    const unsigned char b = c.Peek();
    if (b <= 0x7f) {
      ++c.p;
      return b;
    }
    if (b >= 0xcc && b <= 0xcf) {
      ++c.p;
      // The tags cc to cf stand for 1, 2, 4 and 8 bytes: for ce the shift is 2, giving 4 bytes.
      return c.Be(std::size_t{1} << (b - 0xcc));
    }
    throw DecodeError(std::string(what) + " must be an unsigned integer");
  }

  std::string Str(Cursor& c, const char* what) {
    std::string_view s;
    if (!StrBody(c, &s)) throw DecodeError(std::string(what) + " must be a string");
    return std::string(s);
  }

  // One row, its cells appended to the table's buffer; the row is closed
  // (EndRow) only once every cell is read.
  void ReadRow(Cursor& c, RowTable& table, std::size_t width, std::size_t depth, bool may_be_empty) {
    ExpectArray(c, "a row");
    const std::size_t n = ArrayHeader(c);
    // An empty row passes only where the caller permits it, as for originals; otherwise the count
    // must equal the number of fields.
    if (n != width && !(may_be_empty && n == 0))
      throw DecodeError("a row has " + std::to_string(n) + " values for " + std::to_string(width) + " fields");
    // When the cells would lie too deep, b is set to a tag that none of the shortcuts match. Value
    // then gets the cell and raises its usual nesting error.
    const bool shallow = depth + 1 <= limits_.max_depth;
    for (std::size_t i = 0; i < n; ++i) {
      // The cells a packet is made of, read in place; anything else takes
      // the general path and its checks.
      const unsigned char b = shallow ? c.Peek() : 0xc1;
      if (b <= 0x7f) {
        ++c.p;
        table.AppendInteger(b);
        continue;
      }
      if ((b >= 0xa0 && b <= 0xbf) || b == 0xd9 || b == 0xda || b == 0xdb) {
        std::string_view text;
        // The tag was tested just above, so the result needs no check. The call still applies the
        // length limit and the memory charge.
        StrBody(c, &text);
        table.AppendText(text);
        continue;
      }
      if (b == 0xc0) {
        ++c.p;
        table.AppendNull();
        continue;
      }
      if (b == 0xcb) {
        ++c.p;
        table.AppendDouble(std::bit_cast<double>(c.Be(8)));
        continue;
      }
      // Ten bytes are the tag, the type and the double. A shorter remainder goes to the general
      // path, which reports the missing bytes.
      if (b == 0xd7 && c.left() >= 10 && static_cast<std::int8_t>(c.p[1]) == kExtDateTime) {
        c.p += 2;
        table.AppendDateTime(DateTime{std::bit_cast<double>(c.Be(8))});
        continue;
      }
      // Handles the remaining scalars, such as booleans, negative numbers and integers above 127.
      // An array or packet is also decoded here, then refused as a cell.
      Variant v = Value(c, depth + 1);
      if (v.IsArray() || v.IsPacket()) throw DecodeError("a cell must hold a scalar");
      table.AppendValue(v);
    }
    table.EndRow();
  }

  Variant Packet(std::string_view body, std::size_t depth) {
    if (depth > limits_.max_depth) throw DecodeError("nesting too deep");
    // This cursor ends with the packet's body, so a wrong count inside cannot read into the value
    // that follows the packet.
    Cursor c{body.data(), body.data() + body.size(), "malformed data packet: "};
    Charge(sizeof(DataPacket) + 64);
    ExpectArray(c, "a data packet");
    if (ArrayHeader(c) != 5) throw DecodeError("a data packet must have 5 parts");
    if (Uint(c, "the packet version") != kPacketVersion) throw DecodeError("unknown data packet version");

    DataPacket p;
    ExpectArray(c, "the field list");
    const std::size_t nfields = ArrayHeader(c);
    if (nfields > limits_.max_fields) throw DecodeError("too many fields");
    p.fields.reserve(nfields);
    for (std::size_t i = 0; i < nfields; ++i) {
      ExpectArray(c, "a field definition");
      if (ArrayHeader(c) != 5) throw DecodeError("a field definition must have 5 parts");
      FieldDef d;
      d.name = Str(c, "a field name");
      if (d.name.empty()) throw DecodeError("a field name is empty");
      auto type = Uint(c, "a field type");
      // The range is checked before the cast, so no FieldType outside the known values is created.
      if (type < 1 || type > 5) throw DecodeError("unknown field type");
      d.type = static_cast<FieldType>(type);
      auto size = Uint(c, "a field size");
      // Checked while still 64 bits wide; the conversion to int comes only afterwards.
      if (size > limits_.max_string) throw DecodeError("field size too large");
      d.size = static_cast<int>(size);
      d.label = Str(c, "a field label");
      auto flags = Uint(c, "field flags");
      d.hidden = flags & 1;
      d.read_only = flags & 2;
      d.required = flags & 4;
      Charge(sizeof(FieldDef));
      p.fields.push_back(std::move(d));
    }
    const std::size_t width = p.fields.size();

    ExpectArray(c, "the row list");
    const std::size_t nrows = ArrayHeader(c);
    // Every cell takes at least a byte, and whatever a cell puts in the pool
    // took a byte more on the wire (a float32 aside, which this codec never
    // writes), so the bytes left bound both the cells and the pool.
    p.rows.reserve(nrows, std::min(nrows * width, c.left()), c.left() - std::min(nrows * width, c.left()));
    for (std::size_t i = 0; i < nrows; ++i) ReadRow(c, p.rows, width, depth, false);

    ExpectArray(c, "the change kinds");
    const std::size_t nkinds = ArrayHeader(c);
    // No kinds at all means a plain packet. Otherwise it is a delta, and entry i of kinds and of
    // originals belongs to row i.
    if (nkinds != 0 && nkinds != p.rows.size()) throw DecodeError("a delta needs one change kind per row");
    for (std::size_t i = 0; i < nkinds; ++i) {
      auto k = Uint(c, "a change kind");
      if (k > 3) throw DecodeError("unknown change kind");
      p.kinds.push_back(static_cast<ChangeKind>(k));
    }
    ExpectArray(c, "the original rows");
    if (ArrayHeader(c) != nkinds) throw DecodeError("a delta needs one original per row");
    // Splits the remaining bytes between cells and text. With 10 originals, 5 fields and 400 bytes
    // left, it reserves 50 cells and 350 bytes of text; the minimum keeps the subtraction from
    // wrapping.
    p.originals.reserve(nkinds, std::min(nkinds * width, c.left()), c.left() - std::min(nkinds * width, c.left()));
    for (std::size_t i = 0; i < nkinds; ++i) {
      ReadRow(c, p.originals, width, depth, true);
      // The other kinds may come with an empty original row. For these two, ReadRow's leniency is
      // taken back and the full width is required.
      bool needs_original = p.kinds[i] == ChangeKind::Modified || p.kinds[i] == ChangeKind::Deleted;
      if (needs_original && p.originals.back().size() != width)
        throw DecodeError("a modified or deleted row needs its original values");
    }
    if (c.p != c.end) throw DecodeError("trailing bytes in a data packet");
    return Variant(std::move(p));
  }

  static constexpr std::size_t kOwnTextsFrom = 64u << 10;

  const Limits& limits_;
  std::size_t budget_;
  std::size_t elements_ = 0;
  const Cursor* main_ = nullptr;
  std::string* owned_ = nullptr;  // the document, while no text took it
  std::string tail_;              // the bytes after the text that took it
};

}  // namespace

std::string Encode(const Variant& v) {
  std::string out;
  // Room for a packet's cells at once, rather than growing through copies.
  std::size_t guess = 256;
  // Only a starting capacity, which the string may outgrow: 100 rows of 10 fields give 256 + 100 *
  // 84 = 8656 bytes.
  if (v.IsPacket()) guess += v.AsPacket().rows.size() * (v.AsPacket().fields.size() * 8 + 4);
  out.reserve(guess);
  Writer(out).Value(v);
  return out;
}

// Empty input is refused before a Reader exists. The bytes are passed twice because the
// constructor uses only their size, to set the budget, while Document reads them.
Variant Decode(std::string_view bytes, const Limits& limits) {
  if (bytes.empty()) throw DecodeError("no data");
  Reader r(bytes, limits);
  return r.Document(bytes);
}

Variant DecodeOwned(std::string&& bytes, const Limits& limits) {
  if (bytes.empty()) throw DecodeError("no data");
  Reader r(bytes, limits);
  return r.Document(&bytes);
}

}  // namespace kit::codec
