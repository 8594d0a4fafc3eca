// Round trips and malformed input of the variant / data packet codec.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/data/codec.h"
#include "kit/data/packet.h"

using namespace std::string_literals;

namespace kit::codec {
namespace {

// One packet that touches the cases a codec tends to lose: a row of ordinary values, a row of
// nulls only, and a row of edges. The edge row holds an empty string, which must not come back as
// null, the largest int64, and a negative zero. The fields carry differing flag combinations, so
// swapped or dropped flags show up in a comparison of the definitions.
DataPacket EveryType() {
  DataPacket p;
  p.fields = {{"S", FieldType::String, 10, "Texto", false, false, true},
              {"I", FieldType::Integer, 0, "", true, false, false},
              {"F", FieldType::Float, 0, "", false, true, false},
              {"B", FieldType::Boolean, 0, "", false, false, false},
              {"D", FieldType::DateTime, 0, "Data", true, true, true}};
  p.rows = {{Variant("ação"), Variant(std::int64_t{-42}), Variant(1.25), Variant(true), Variant(DateTime{46086.5})},
            {Variant(), Variant(), Variant(), Variant(), Variant()},
            {Variant(""), Variant(std::numeric_limits<std::int64_t>::max()), Variant(-0.0), Variant(false),
             Variant(DateTime{0})}};
  return p;
}

TEST(Codec, ScalarsRoundTrip) {
  // The 70000 character text is longer than a 16-bit length can tell (65535), so it exercises the
  // 32-bit length form. The array ends with an empty array, so nesting and a zero count are
  // covered too.
  const Variant values[] = {Variant(),
                            Variant(true),
                            Variant(false),
                            Variant(std::int64_t{0}),
                            Variant(std::numeric_limits<std::int64_t>::min()),
                            Variant(std::numeric_limits<std::int64_t>::max()),
                            Variant(3.141592653589793),
                            Variant(1e300),
                            Variant("texto com acentuação"),
                            Variant(std::string(70000, 'x')),
                            Variant(DateTime{46086.25}),
                            Variant(Variant::Array{Variant(1), Variant("a"), Variant(Variant::Array{})})};
  for (const auto& v : values) {
    // Cut to 60 characters, or the 70000 character value would flood the failure message.
    SCOPED_TRACE(v.ToDebugString().substr(0, 60));
    EXPECT_EQ(Decode(Encode(v)), v);
  }
}

TEST(Codec, PacketWithEveryTypeAndNullsRoundTrips) {
  DataPacket p = EveryType();
  Variant back = Decode(Encode(Variant(p)));
  const DataPacket& q = back.AsPacket();
  EXPECT_EQ(q.fields, p.fields);
  EXPECT_EQ(q.rows, p.rows);
  EXPECT_FALSE(q.IsDelta());
  // Comparing the rows cannot catch a lost sign, because -0.0 == 0.0 holds for doubles, so the
  // sign bit is checked by itself.
  EXPECT_TRUE(std::signbit(q.rows[2][2].AsFloat()));
}

TEST(Codec, DeltaRoundTrips) {
  DataPacket p = EveryType();
  // Kinds and originals run parallel to the rows, one entry each. The inserted row has no earlier
  // values, so its original is an empty Row that must come back empty, while the modified and
  // deleted rows need a full one.
  p.kinds = {ChangeKind::Modified, ChangeKind::Inserted, ChangeKind::Deleted};
  p.originals = {p.rows[1], Row{}, p.rows[2]};
  Variant back = Decode(Encode(Variant(p)));
  const DataPacket& q = back.AsPacket();
  EXPECT_EQ(q.kinds, p.kinds);
  EXPECT_EQ(q.originals, p.originals);
  EXPECT_EQ(q.rows, p.rows);
}

TEST(Codec, PacketInsideAnArrayRoundTrips) {
  Variant v(Variant::Array{Variant(EveryType()), Variant(std::int64_t{3})});
  Variant back = Decode(Encode(v));
  // An ASSERT rather than an EXPECT, since the next line reads the element as a packet and makes
  // no sense if it is something else.
  ASSERT_TRUE(back[0].IsPacket());
  EXPECT_EQ(back[0].AsPacket().rows, EveryType().rows);
  EXPECT_EQ(back[1], Variant(std::int64_t{3}));
}

// Decoded from bytes it owns, a document gives what it gives from a view,
// and its first long text is the bytes' own buffer, not a copy.
TEST(Codec, ADocumentDecodedFromItsOwnBytesKeepsItsLongTextInThem) {
  const std::string long_text(300000, 'x'), other(70000, 'y');
  const Variant cases[] = {
      Variant(Variant::Array{Variant("call"), Variant(std::int64_t{7}), Variant(long_text)}),
      Variant(Variant::Array{Variant(long_text), Variant(EveryType()), Variant(other), Variant(2.5)}),
      Variant(Variant::Array{Variant("curto"), Variant(std::int64_t{1})}),
      Variant(long_text),
  };
  for (const Variant& v : cases) {
    std::string bytes = Encode(v);
    const Variant from_view = Decode(bytes);
    // The address is noted before the move, since bytes gives up its buffer to DecodeOwned; the
    // view is decoded earlier for the same reason. Moving a string this long hands over its heap
    // buffer at the same address. A text that was copied out would sit at another address and fail
    // the comparison below.
    const char* buffer = bytes.data();
    const Variant owned = DecodeOwned(std::move(bytes));
    EXPECT_EQ(Encode(from_view), Encode(owned));
    const Variant& first_long = owned.IsArray() ? owned[owned[0].IsString() && owned[0].AsString().size() > 1000 ? 0 : 2]
                                                : owned;
    if (first_long.IsString() && first_long.AsString().size() == long_text.size())
      EXPECT_EQ(buffer, first_long.StringPtr()->data());
  }
}

// Packet bodies written by hand, wrapped in ext type 2.
std::string Ext2(const std::string& body) {
  // Builds a MessagePack extension: marker, length, type byte, body. Below 256 bytes the length
  // takes one byte after c7; from there on it takes two after c8, high byte first, so 300 is
  // written 01 2c. A body must stay below 65536 bytes, as higher bits of the length are dropped.
  std::string out;
  if (body.size() < 256) {
    out += '\xc7';
    out += static_cast<char>(body.size());
  } else {
    out += '\xc8';
    out += static_cast<char>(body.size() >> 8);
    out += static_cast<char>(body.size() & 0xff);
  }
  out += '\x02';
  return out + body;
}

struct Bad {
  const char* name;
  std::string bytes;
  const char* error;  // prefix of the message
};

TEST(Codec, MalformedInputIsADecodeError) {
  std::string good = Encode(Variant(EveryType()));
  // A hundred one-element arrays around a nil. The bytes are well formed, so depth is the only
  // ground for refusing them.
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += '\x91';
  deep += '\xc0';
  const std::string field1 = "\x95\xa1S\x01\x00\xa0\x00"s;  // ["S", String, 0, "", 0]
  // Literals with zero bytes need the s suffix, or they would end at the first zero. A packet body
  // is an array of version, fields, rows, kinds and originals. In "row width", 95 01 opens it with
  // version 1, 91 and field1 give one field, 91 92 c0 c0 is one row of two nils, and 90 90 leaves
  // kinds and originals empty, so only the width is wrong. Keep each case to a single defect, or
  // another check may answer first.
  const Bad cases[] = {
      {"empty", "", "no data"},
      {"truncated packet", good.substr(0, good.size() / 2), "malformed data"},
      {"truncated string", "\xa5"s "ab", "malformed data"},
      {"trailing bytes", Encode(Variant(1)) + "x", "trailing bytes after the value"},
      {"deep nesting", deep, "malformed data"},
      {"unknown ext", "\xd4\x07\x00"s, "unknown extension type"},
      {"short date", "\xd5\x01\x00\x00"s, "date-time must be 8 bytes"},
      {"map", "\x80"s, "unsupported value type"},
      {"binary", "\xc4\x01x"s, "unsupported value type"},
      {"huge uint", "\xcf\xff\xff\xff\xff\xff\xff\xff\xff"s, "integer out of range"},
      {"oversized array count", "\xdd\xff\xff\xff\xff"s, "malformed data"},
      {"oversized string", "\xdb\xff\xff\xff\xff"s, "malformed data"},
      {"packet not an array", Ext2("\x01"s), "a data packet must be an array"},
      {"packet wrong parts", Ext2("\x93\x01\x90\x90"s), "a data packet must have 5 parts"},
      {"packet version", Ext2("\x95\x02\x90\x90\x90\x90"s), "unknown data packet version"},
      {"field list type", Ext2("\x95\x01\x01\x90\x90\x90"s), "the field list must be an array"},
      {"field shape", Ext2("\x95\x01\x91\x93\xa1S\x01\x00\x90\x90\x90"s), "a field definition must have 5 parts"},
      {"field type", Ext2("\x95\x01\x91\x95\xa1S\x09\x00\xa0\x00\x90\x90\x90"s), "unknown field type"},
      {"field name type", Ext2("\x95\x01\x91\x95\x01\x01\x00\xa0\x00\x90\x90\x90"s), "a field name must be a string"},
      {"empty field name", Ext2("\x95\x01\x91\x95\xa0\x01\x00\xa0\x00\x90\x90\x90"s), "a field name is empty"},
      {"row width", Ext2("\x95\x01\x91"s + field1 + "\x91\x92\xc0\xc0\x90\x90"s), "a row has 2 values for 1 fields"},
      {"row not array", Ext2("\x95\x01\x91"s + field1 + "\x91\x01\x90\x90"s), "a row must be an array"},
      {"cell not scalar", Ext2("\x95\x01\x91"s + field1 + "\x91\x91\x90\x90\x90"s), "a cell must hold a scalar"},
      {"kinds count", Ext2("\x95\x01\x91"s + field1 + "\x91\x91\xc0\x92\x00\x00\x92\x90\x90"s),
       "a delta needs one change kind per row"},
      {"originals count", Ext2("\x95\x01\x91"s + field1 + "\x91\x91\xc0\x91\x01\x90"s),
       "a delta needs one original per row"},
      {"bad kind", Ext2("\x95\x01\x91"s + field1 + "\x91\x91\xc0\x91\x07\x91\x90"s), "unknown change kind"},
      {"modified without original", Ext2("\x95\x01\x91"s + field1 + "\x91\x91\xc0\x91\x02\x91\x90"s),
       "a modified or deleted row needs its original values"},
      {"packet trailing", Ext2("\x95\x01\x90\x90\x90\x90\xc0"s), "trailing bytes in a data packet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Caught by hand because the message matters as well as the type; an exception of another type
    // escapes and fails the test.
    try {
      Decode(c.bytes);
      ADD_FAILURE() << "decoded";
    } catch (const DecodeError& e) {
      // rfind with position 0 can match only at the start, so this is a prefix test, and the
      // message may go on with further details.
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
  }
}

TEST(Codec, LimitsAreApplied) {
  // Each Limits object tightens one value and leaves the rest at their defaults, so the limit
  // named is the one that refuses. Here five fields meet a maximum of two.
  Limits small;
  small.max_fields = 2;
  EXPECT_THROW(Decode(Encode(Variant(EveryType())), small), DecodeError);
  Limits few;
  few.max_elements = 6;
  EXPECT_THROW(Decode(Encode(Variant(EveryType())), few), DecodeError);
  Limits shallow;
  shallow.max_depth = 2;
  // Three arrays inside one another, one level more than max_depth allows.
  Variant nested(Variant::Array{Variant(Variant::Array{Variant(Variant::Array{Variant(1)})})});
  EXPECT_THROW(Decode(Encode(nested), shallow), DecodeError);
  Limits strings;
  strings.max_string = 4;
  // Five characters against a maximum of four, just one over the limit.
  EXPECT_THROW(Decode(Encode(Variant("12345")), strings), DecodeError);
}

TEST(Codec, EveryPrefixOfAPacketFailsCleanly) {
  // A delta rather than a plain packet, so that cuts also fall within the kinds and the originals.
  DataPacket p = EveryType();
  p.kinds = {ChangeKind::Modified, ChangeKind::Inserted, ChangeKind::Deleted};
  p.originals = {p.rows[1], Row{}, p.rows[2]};
  std::string bytes = Encode(Variant(p));
  // Starts at the empty input and stops one byte short of the whole, which would decode. Each cut
  // must give a DecodeError; any other exception fails too.
  for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_THROW(Decode(bytes.substr(0, n)), DecodeError) << n;
}

}  // namespace
}  // namespace kit::codec

namespace kit::codec {
namespace {

TEST(Codec, IntegralDoublesStayDoubles) {
  for (double d : {0.0, -0.0, 2.0, -3.0, 46086.0, 1e18}) {
    Variant back = Decode(Encode(Variant(d)));
    // The type is checked apart from the value, since an encoder that shortened 2.0 to the integer
    // 2 would still compare equal as a number.
    EXPECT_EQ(back.type(), Variant::Type::Double) << d;
    EXPECT_EQ(back.AsFloat(), d);
  }
  // Marker cb, then the eight bytes of the IEEE double, high byte first. The length 9 is given
  // because the literal contains zero bytes.
  EXPECT_EQ(Encode(Variant(2.0)), std::string("\xcb\x40\x00\x00\x00\x00\x00\x00\x00", 9));
}

TEST(Codec, DecodedNumbersBecomeIntegersOrAreRefused) {
  // Any double may arrive; turning one outside the int64 range into an
  // integer must be a clear error, never an undefined conversion.
  struct Case {
    Variant value;
    const char* error;  // nullptr: converts
    std::int64_t integer;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Halves round away from zero (2.5 to 3, -2.5 to -3), but a date-time drops its time of day, so
  // 46086.75 gives 46086 and not 46087. Text may have blanks around it and a decimal comma. The
  // range is lopsided: -2^63 is the smallest int64 and converts, while 2^63 is one past the
  // largest. As a double, the largest int64 rounds up to 2^63, so a plain "greater than max" check
  // would let that value through.
  const Case cases[] = {{Variant(2.5), nullptr, 3},
                        {Variant(-2.5), nullptr, -3},
                        {Variant(DateTime{46086.75}), nullptr, 46086},
                        {Variant(" 9,4 "), nullptr, 9},
                        {Variant(-9223372036854775808.0), nullptr, std::numeric_limits<std::int64_t>::min()},
                        {Variant(9223372036854775808.0), "'9223372036854775808' is out of the integer range", 0},
                        {Variant(1e300), "'1e+300' is out of the integer range", 0},
                        {Variant(DateTime{-inf}), "'-INF' is out of the integer range", 0},
                        {Variant(std::numeric_limits<double>::quiet_NaN()), "'NaN' is out of the integer range", 0},
                        {Variant("1e30"), "'1e+30' is out of the integer range", 0}};
  for (const auto& c : cases) {
    // Encoded and decoded first, so the conversion is tried on a value as it arrives from the
    // wire.
    Variant v = Decode(Encode(c.value));
    SCOPED_TRACE(v.ToDebugString());
    if (!c.error) {
      EXPECT_EQ(v.AsInteger(), c.integer);
      continue;
    }
    try {
      v.AsInteger();
      ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
      // The whole message must match here, not just its start. The number is printed from the
      // parsed value, which is why the text "1e30" is reported as 1e+30.
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

}  // namespace
}  // namespace kit::codec
