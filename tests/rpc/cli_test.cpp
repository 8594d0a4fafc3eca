/*
 * Checks the two text conversions of the command line: ParseArgument turns a typed word into a
 * Variant, and ToJson prints a Variant as JSON. Both count dates in days from 1899-12-30, with the
 * time of day as the fraction, so 46374.5 is noon on 2026-12-18. The JSON is compared as exact
 * text, so a change in spacing or key order fails these tests too.
 */
#include <gtest/gtest.h>

#include <limits>

#include "kit/data/packet.h"
#include "server/net/cli/arguments.h"
#include "server/net/cli/json.h"

namespace {

using kit::Variant;

struct ArgCase {
  const char* word;
  Variant expected;
};

class CliArgumentTest : public testing::TestWithParam<ArgCase> {};

TEST_P(CliArgumentTest, ParsesTypedWords) {
  EXPECT_EQ(retcli::ParseArgument(GetParam().word), GetParam().expected) << GetParam().word;
}

// A word without a known prefix stays a string, which keeps the zeros of "0001" and the colon of
// "10:30". The s: prefix is stripped once and the rest is taken literally, so "s:i:12" gives the
// text "i:12", not a number.
INSTANTIATE_TEST_SUITE_P(
    Words, CliArgumentTest,
    testing::Values(ArgCase{"0001", Variant("0001")}, ArgCase{"", Variant("")}, ArgCase{"i:12", Variant(12)},
                    ArgCase{"i:-3", Variant(-3)}, ArgCase{"d:1.5", Variant(1.5)}, ArgCase{"b:true", Variant(true)},
                    ArgCase{"b:false", Variant(false)}, ArgCase{"null", Variant()}, ArgCase{"s:null", Variant("null")},
                    ArgCase{"s:i:12", Variant("i:12")}, ArgCase{"10:30", Variant("10:30")},
                    ArgCase{"dt:1899-12-30", Variant(kit::DateTime{0})},
                    ArgCase{"dt:2026-12-18", Variant(kit::DateTime{46374})},
                    ArgCase{"dt:2026-12-18T12:00:00", Variant(kit::DateTime{46374.5})},
                    ArgCase{"dt:0001-01-01", Variant(kit::DateTime{-693593})},
                    ArgCase{"dt:9999-12-31T23:59:59", Variant(kit::DateTime{2958465 + 86399.0 / 86400})}));

TEST(CliArgumentTest, RefusesMalformedTypedWords) {
  // A bad value after a known prefix must throw, not fall back to a string. "dt:-001-01-01" has
  // the length of a valid date, so length alone can't refuse it.
  for (const char* w : {"i:12x", "i:", "d:abc", "b:yes", "dt:2026-02-30", "dt:2026-13-01", "dt:18/12/2026",
                        "dt:2026-12-18T25:00:00", "dt:0000-01-01", "dt:-001-01-01"})
    EXPECT_THROW(retcli::ParseArgument(w), retcli::ArgumentError) << w;
}

TEST(CliJsonTest, PrintsValues) {
  Variant v(Variant::Array{nullptr, true, 3, 2.5, "a\"b\n", kit::DateTime{46374.25}, Variant::Array{}});
  EXPECT_EQ(retcli::ToJson(v), R"([null, true, 3, 2.5, "a\"b\n", {"datetime": "2026-12-18T06:00:00"}, []])");
}

TEST(CliJsonTest, PrintsDateTimesAtTheEdgesOfTheCalendar) {
  struct Case {
    double days;
    const char* json;
  };
  // Negative days run backwards in time: -0.25 is six hours before day 0. 46374.9999999 is about 9
  // ms short of midnight, so rounding to seconds must carry into the next date. 2958466 is the day
  // after 9999-12-31 and prints null.
  const Case cases[] = {{-0.25, R"({"datetime": "1899-12-29T18:00:00"})"},
                        {46374.9999999, R"({"datetime": "2026-12-19T00:00:00"})"},
                        {-693593, R"({"datetime": "0001-01-01T00:00:00"})"},
                        {2958466, R"({"datetime": null})"},
                        {1e300, R"({"datetime": null})"},
                        {std::numeric_limits<double>::quiet_NaN(), R"({"datetime": null})"}};
  for (const auto& c : cases) EXPECT_EQ(retcli::ToJson(Variant(kit::DateTime{c.days})), c.json) << c.days;
}

TEST(CliJsonTest, PrintsPacketsAsFieldsAndRows) {
  kit::DataPacket p;
  kit::FieldDef branch, quantity;
  // The type is left at its default, which prints as "string"; quantity likewise shows the default
  // size, 0.
  branch.name = "CDFILIAL";
  branch.size = 4;
  quantity.name = "QTPREV";
  quantity.type = kit::FieldType::Float;
  p.fields = {branch, quantity};
  p.rows = {{"0001", 12.5}, {"0002", nullptr}};
  EXPECT_EQ(retcli::ToJson(Variant(p)),
            R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4}, {"name": "QTPREV", "type": "float", )"
            R"("size": 0}], "rows": [["0001", 12.5], ["0002", null]]})");
}

}  // namespace
