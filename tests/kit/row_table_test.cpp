// The compact row store of a data packet: every value reads back as the
// Variant it was, with the Variant's own conversions; writes in place,
// row replacement and equality keep the values whatever the text buffer
// holds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "kit/data/codec.h"
#include "kit/data/packet.h"

namespace kit {
namespace {

// Together they form one row in the first test, so a misread length in one cell could show in the
// cells after it. Each 32-bit bound is widened to 64 bits before the - 1 or + 1; otherwise the
// signed sums would overflow and UINT32_MAX + 1 would wrap to 0. The .75 of the DateTime is 18:00.
const Variant kValues[] = {
    Variant(),
    Variant(true),
    Variant(false),
    Variant(std::int64_t{0}),
    Variant(std::int64_t{-1}),
    Variant(std::numeric_limits<std::int64_t>::min()),
    Variant(std::numeric_limits<std::int64_t>::max()),
    Variant(1.25),
    Variant(-0.0),
    Variant(2.0),
    Variant(DateTime{46086.75}),
    Variant(""),
    Variant("S"),
    Variant("12,5"),
    Variant(" 7 "),
    Variant("não é número"),
    Variant(std::string(40, 'x')),
    // Where a cell's slot, the pool and the box take over from one another.
    Variant("abcd"),
    Variant("abcde"),
    Variant(std::string(246, 'p')),
    Variant(std::string(247, 'b')),
    Variant(std::int64_t{INT32_MIN}),
    Variant(std::int64_t{INT32_MIN} - 1),
    Variant(std::int64_t{INT32_MAX}),
    Variant(std::int64_t{INT32_MAX} + 1),
    Variant(std::int64_t{UINT32_MAX}),
    Variant(std::int64_t{UINT32_MAX} + 1),
    Variant(Variant::Array{Variant(1), Variant("a")}),
};

// What an accessor answers, or the text of what it threw.
template <class F>
std::string Answer(F f) {
  // Both sides of a comparison come down to text, so a cell that throws where its Variant answers
  // is reported as a mismatch instead of ending the test.
  try {
    if constexpr (std::is_same_v<decltype(f()), DateTime>) {
      return std::to_string(f().days);
    } else if constexpr (std::is_same_v<decltype(f()), std::string>) {
      // The quotes keep a returned text apart from a thrown one, which starts with "throws: " and
      // no quote.
      return "'" + f() + "'";
    } else {
      return std::to_string(f());
    }
  } catch (const std::exception& e) {
    return std::string("throws: ") + e.what();
  }
}

TEST(RowTable, EveryValueReadsBackWithTheVariantsOwnAnswers) {
  RowTable t;
  for (const Variant& v : kValues) t.AppendValue(v);
  t.EndRow();
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(t[0].size(), std::size(kValues));
  for (std::size_t i = 0; i < std::size(kValues); ++i) {
    const Variant& v = kValues[i];
    const Cell c = t[0][i];
    SCOPED_TRACE(v.ToDebugString());
    EXPECT_EQ(c.type(), v.type());
    EXPECT_EQ(c.ToVariant(), v);
    EXPECT_TRUE(c == v);
    EXPECT_EQ(c.IsNull(), v.IsNull());
    EXPECT_EQ(c.IsString(), v.IsString());
    EXPECT_EQ(c.Text(), v.IsString() ? std::string_view(*v.StringPtr()) : std::string_view());
    if (v.IsArray()) continue;  // arrays convert to nothing
    EXPECT_EQ(Answer([&] { return c.AsString(); }), Answer([&] { return v.AsString(); }));
    EXPECT_EQ(Answer([&] { return c.AsInteger(); }), Answer([&] { return v.AsInteger(); }));
    EXPECT_EQ(Answer([&] { return c.AsFloat(); }), Answer([&] { return v.AsFloat(); }));
    EXPECT_EQ(Answer([&] { return c.AsBoolean(); }), Answer([&] { return v.AsBoolean(); }));
    EXPECT_EQ(Answer([&] { return c.AsDateTime(); }), Answer([&] { return v.AsDateTime(); }));
  }
}

TEST(RowTable, CellsCompareAsVariantsDo) {
  struct Case {
    Variant a, b;
  };
  // NaN differs from itself as a double; the test takes whatever Variant's == answers and asks the
  // cells for the same.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {Variant(std::int64_t{1}), Variant(1.0)},  // integer and double differ
      {Variant(0.0), Variant(-0.0)},
      {Variant(nan), Variant(nan)},
      {Variant(""), Variant()},
      {Variant("a"), Variant("a")},
      {Variant("a"), Variant("b")},
      {Variant(true), Variant(std::int64_t{1})},
      {Variant(DateTime{1.0}), Variant(1.0)},
      {Variant(Variant::Array{Variant(1)}), Variant(Variant::Array{Variant(1)})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.a.ToDebugString() + " vs " + k.b.ToDebugString());
    RowTable t{{k.a, k.b}};
    const bool same = k.a == k.b;
    EXPECT_EQ(t[0][0] == t[0][1], same);
    EXPECT_EQ(t[0][0] == k.b, same);
    EXPECT_EQ(RowTable{{k.a}} == RowTable{{k.b}}, same);
  }
}

TEST(RowTable, WritesReplaceOneCellAndTheTableStillEqualsOneBuiltAfresh) {
  RowTable t{{Variant("abc"), Variant(std::int64_t{1}), Variant("tail")},
             {Variant("second"), Variant(), Variant(2.5)}};
  // 300 characters take the place of 3, and the cells after it, in this row and the next, must
  // read as before.
  t[0][0] = Variant(std::string(300, 'z'));
  t[0][1] = Variant("now a text");
  t[1][1] = Variant(std::int64_t{7});
  // The next line nulls the source cell, so t[1][0] reads "tail" at the end only if the text was
  // taken over here.
  t[1][0] = t[0][2];  // assigns the value, not the view
  t[0][2] = Variant();
  const RowTable expected{{Variant(std::string(300, 'z')), Variant("now a text"), Variant()},
                          {Variant("tail"), Variant(std::int64_t{7}), Variant(2.5)}};
  // One table got here by overwriting and the other was built in one go; equality must look at the
  // values, not at where their text lies.
  EXPECT_TRUE(t == expected);
  EXPECT_EQ(t[1][0].AsString(), "tail");

  // Row 0 goes from three cells to one, and the row after it must still find its own cells.
  t.Replace(0, Row{Variant("one")});  // narrower
  // The argument refers to the table being grown, so its cells must be read correctly even if the
  // storage moves.
  t.push_back(t[1]);                  // a row of its own
  t.emplace_back();                   // an empty original
  const RowTable after{{Variant("one")},
                       {Variant("tail"), Variant(std::int64_t{7}), Variant(2.5)},
                       {Variant("tail"), Variant(std::int64_t{7}), Variant(2.5)},
                       {}};
  EXPECT_TRUE(t == after);
  EXPECT_EQ(t[1].ToRow(), (Row{Variant("tail"), Variant(std::int64_t{7}), Variant(2.5)}));
  EXPECT_TRUE(t[3].empty());
}

TEST(RowTable, APacketOfEveryHeaderFormRoundTripsThroughTheCodec) {
  DataPacket p;
  p.fields = {{"T", FieldType::String, 0}, {"I", FieldType::Integer, 0}};
  // The lengths sit on either side of 32, 256 and 65536; the integers step past 127 and 255 and
  // below -32, -128 and -32768, with the 64-bit minimum last.
  const std::size_t lengths[] = {0, 31, 32, 255, 256, 65535, 65536};
  const std::int64_t ints[] = {127, 128, 255, 256, 65536, -1, -33, -129, -32769, std::numeric_limits<std::int64_t>::min()};
  // Seven rows pair a length with an integer; 'a' + i gives each non-empty text its own letter, so
  // swapped texts would not compare equal.
  for (std::size_t i = 0; i < std::size(lengths); ++i)
    p.rows.push_back(Row{Variant(std::string(lengths[i], static_cast<char>('a' + i))), Variant(ints[i])});
  // Carries on at index 7 with the integers left over, which makes ten rows: index 6 holds the
  // 65536 characters and index 9 the minimum.
  for (std::size_t i = std::size(lengths); i < std::size(ints); ++i)
    p.rows.push_back(Row{Variant("x"), Variant(ints[i])});
  const Variant back = codec::Decode(codec::Encode(Variant(p)));
  EXPECT_TRUE(back.AsPacket().rows == p.rows);
  EXPECT_EQ(back.AsPacket().rows[6][0].Text().size(), 65536u);

  // A text past what a slot can place is held beside the row store.
  RowTable big;
  // 16777216 characters; the short text appended after it shows that the next cell still finds its
  // own place.
  const std::string huge(std::size_t{1} << 24, 'h');
  big.AppendText(huge);
  big.AppendText("after");
  big.EndRow();
  EXPECT_EQ(big[0][0].Text().size(), huge.size());
  EXPECT_TRUE(big[0][0] == Variant(huge));
  EXPECT_EQ(big[0][1].AsString(), "after");
  EXPECT_EQ(back.AsPacket().rows[9][1].AsInteger(), std::numeric_limits<std::int64_t>::min());
}

// The planned-input answer's mix: short codes and flags, names, nulls, a
// quantity and a date. Decoded, its row store stays under twice its bytes.
TEST(RowTable, ADecodedPacketTakesLessThanTwiceItsBytesOnTheWire) {
  DataPacket p;
  // The declared type is String throughout, yet QTY holds doubles and DAY dates: each cell keeps
  // the type of its own value.
  for (const char* name : {"CODE", "FLAG", "NAME", "NOTE", "QTY", "DAY"}) p.fields.push_back({name, FieldType::String, 40});
  for (int r = 0; r < 200; ++r)
    p.rows.push_back(Row{Variant("0001"), Variant("N"), Variant("RESINA ALQUIDICA " + std::to_string(r)), Variant(),
                         Variant(10.0 + r), Variant(DateTime{46374.0})});
  const std::string wire = codec::Encode(Variant(p));
  const Variant back = codec::Decode(wire);
  // Without this a store that dropped values could pass for a small one.
  EXPECT_TRUE(back.AsPacket().rows == p.rows);
  EXPECT_LT(back.AsPacket().rows.StorageBytes(), 2 * wire.size());
}

}  // namespace
}  // namespace kit
