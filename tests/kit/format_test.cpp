// Display formats, number parsing and date conversions (pt-BR).
#include <limits>

#include <gtest/gtest.h>

#include "kit/data/format.h"
#include "kit/data/variant.h"

namespace kit {
namespace {

TEST(FormatFloat, Masks) {
  struct Case {
    const char* mask;
    double value;
    const char* text;
  };
  // Masks use a point for decimals and a comma for grouping; the output swaps them. Rounding works
  // on the decimal text: 2.675 is stored slightly below that value, yet gives "2,68". A negative
  // that rounds to zero loses its sign. Semicolons separate the positive, negative and zero
  // sections, and the negative one receives the value without its sign, so -5 gives "(5,00)".
  const Case cases[] = {
      {"#,##0.000", 1234.5, "1.234,500"},
      {"#,##0.000000", 1234567.1234567, "1.234.567,123457"},
      {"#,##0.00", 0.005, "0,01"},
      {"#,##0.00", 2.675, "2,68"},
      {"#,##0.00", -2.675, "-2,68"},
      {"#,##0.00", -0.001, "0,00"},
      {"#,##0.", 1234.5, "1.235"},
      {"#,##0.0", 0.05, "0,1"},
      {"0.00", 1234.5, "1234,50"},
      {"#,##0", 999999.5, "1.000.000"},
      {"#,##0", 0, "0"},
      {"#,##0.00000", 12.3, "12,30000"},
      {"#.##", 0.5, ",5"},
      {"0.0#", 1.25, "1,25"},
      {"0.0#", 1.2, "1,2"},
      {"000", 7, "007"},
      {"#,##0.00 'kg'", 3, "3,00 kg"},
      {"R$ #,##0.00", 1500, "R$ 1.500,00"},
      {"#,##0.00;(#,##0.00)", -5, "(5,00)"},
      {"#,##0.00;(#,##0.00);zero", 0, "zero"},
      {"", 1.5, "1,5"},
      {"#,##0.000000", 0.1 + 0.2, "0,300000"},
      {"#,##0.000", 1e15, "1.000.000.000.000.000,000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + std::to_string(c.value));
    EXPECT_EQ(FormatFloat(c.mask, c.value), c.text);
  }
}

TEST(FloatText, ShortestWithHostSeparator) {
  EXPECT_EQ(FloatToStr(1.5), "1,5");
  // The double differs from 0.3 only in its 17th significant digit, which the text leaves out.
  EXPECT_EQ(FloatToStr(0.1 + 0.2), "0,3");
  EXPECT_EQ(FloatToStr(100), "100");
  // Negative zero prints without its sign.
  EXPECT_EQ(FloatToStr(-0.0), "0");
  // Large and small values switch to an exponent written without a plus sign or padding.
  EXPECT_EQ(FloatToStr(1e20), "1E20");
  EXPECT_EQ(FloatToStr(1.5e-7), "1,5E-7");
}

TEST(FloatText, Parsing) {
  struct Case {
    const char* text;
    double value;
  };
  // A dot is grouping when a comma follows, as in "1.234,56", and the decimal point when it stands
  // alone. Surrounding blanks are ignored.
  const Case good[] = {{"1,5", 1.5}, {" 1.234,56 ", 1234.56}, {"0.25", 0.25}, {"-3", -3}, {"+2,5", 2.5}, {"1E3", 1000}};
  for (const auto& c : good) EXPECT_EQ(StrToFloat(c.text), c.value) << c.text;
  // "1,2.3" is refused because its dot comes after the decimal comma. "inf" and "nan", which the C
  // library parsers accept, are refused as well.
  const char* bad[] = {"", " ", "abc", "1,2,3", "1,2.3", "1.5x", "inf", "nan", "--1"};
  for (const char* b : bad) {
    try {
      StrToFloat(b);
      ADD_FAILURE() << b;
    } catch (const ConvertError& e) {
      // The message quotes the text as given, blanks included, not a trimmed copy.
      EXPECT_EQ(e.what(), "'" + std::string(b) + "' is not a valid floating point value");
    }
  }
  EXPECT_EQ(StrToInt(" 42 "), 42);
  EXPECT_THROW(StrToInt("4.2"), ConvertError);
  // Twenty digits exceed the 64-bit range, and overflow must throw instead of wrapping or
  // clamping.
  EXPECT_THROW(StrToInt("99999999999999999999"), ConvertError);
}

TEST(Dates, EncodeDecodeAgainstKnownDays) {
  struct Case {
    int y, m, d;
    double days;
  };
  // Day 0 is 30/12/1899, so 01/01/1900 is day 2 and earlier dates are negative.
  const Case cases[] = {{1899, 12, 30, 0}, {1900, 1, 1, 2}, {2000, 2, 29, 36585}, {2026, 3, 5, 46086}, {1899, 12, 29, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d).days, c.days);
    EXPECT_EQ(DecodeDate(DateTime{c.days}), (DateParts{c.y, c.m, c.d}));
  }
  EXPECT_THROW(EncodeDate(2026, 2, 29), ConvertError);
  EXPECT_TRUE(IsValidDate(2024, 2, 29));
  // 1900 is divisible by 100 but not by 400, so it is no leap year.
  EXPECT_FALSE(IsValidDate(1900, 2, 29));
  // 0.75 of a day is 18:00, and 1/86400 is one second. That fraction is not exact in binary, so
  // plain truncation could lose the second.
  TimeParts t = DecodeTime(DateTime{46086.75 + 1.0 / 86400});
  EXPECT_EQ(t.hour, 18);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 1);
}

TEST(Dates, DecodeRefusesADayCountNoCalendarHolds) {
  // The first and last days of the calendar still decode.
  EXPECT_EQ(DecodeDate(DateTime{-693592.75}), (DateParts{1, 1, 1}));
  // Day 2958465 is the last one accepted, at any time of day; 2958466 is already refused below.
  EXPECT_EQ(DecodeDate(DateTime{2958465.75}), (DateParts{9999, 12, 31}));
  struct Case {
    double days;
    const char* text;
  };
  // -693593.5 belongs to the day before 01/01/0001, because its floor is -693594; truncating
  // toward zero would wrongly let it in. The huge values must be caught before conversion to an
  // integer, which is undefined when out of range, and NaN fails every comparison, so a test for
  // "below or above the limits" alone would miss it.
  const Case bad[] = {{2958466, "Invalid argument to date decode: 2958466"},
                      {-693594, "Invalid argument to date decode: -693594"},
                      {-693593.5, "Invalid argument to date decode: -693593.5"},
                      {8.50137e+23, "Invalid argument to date decode: 8.50137e+23"},
                      {-1e300, "Invalid argument to date decode: -1e+300"},
                      {std::numeric_limits<double>::infinity(), "Invalid argument to date decode: inf"},
                      {std::numeric_limits<double>::quiet_NaN(), "Invalid argument to date decode: nan"}};
  for (const auto& c : bad) {
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // three would have different types and could not share one initializer list.
    for (auto decode : {+[](DateTime d) { DecodeDate(d); }, +[](DateTime d) { DecodeTime(d); },
                        +[](DateTime d) { DateTimeToStr(d); }}) {
      try {
        decode(DateTime{c.days});
        ADD_FAILURE() << "no error for " << c.text;
      } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), c.text);
      }
    }
  }
}

TEST(Dates, Texts) {
  DateTime d = EncodeDate(2026, 3, 5);
  EXPECT_EQ(DateToStr(d), "05/03/2026");
  EXPECT_EQ(DateTimeToStr(d), "05/03/2026");
  // EncodeTime returns a fraction of a day, so adding it to a date gives the moment on that day.
  EXPECT_EQ(DateTimeToStr(DateTime{d.days + EncodeTime(8, 30, 5).days}), "05/03/2026 08:30:05");
  // Minutes are nn because mm is the month. Single letters drop the leading zero, and quoted text
  // is copied as it stands.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", DateTime{d.days + 0.5}), "2026-03-05 12:00");
  EXPECT_EQ(FormatDateTime("d/m/yy 'às' h:nn", DateTime{d.days + 0.5}), "5/3/26 às 12:00");
  struct Case {
    const char* text;
    double days;
  };
  // Day and month may have one digit, and the two-digit year 26 is read as 2026.
  const Case good[] = {{"05/03/2026", 46086}, {"5/3/2026", 46086}, {" 05/03/26 ", 46086}, {"29/02/2000", 36585}};
  for (const auto& c : good) EXPECT_EQ(StrToDate(c.text).days, c.days) << c.text;
  const char* bad[] = {"31/02/2026", "00/01/2026", "32/01/2026", "01/13/2026", "aa/bb/cccc", "", "1/2/3/4", "  /  /    "};
  for (const char* b : bad) {
    try {
      StrToDate(b);
      ADD_FAILURE() << b;
    } catch (const ConvertError& e) {
      EXPECT_EQ(e.what(), "'" + std::string(b) + "' is not a valid date");
    }
  }
  EXPECT_EQ(StrToDateTime("05/03/2026 12:00").days, 46086.5);
  // Hour 25 is refused, not carried over into the next day.
  EXPECT_THROW(StrToDateTime("05/03/2026 25:00"), ConvertError);
}

// Before 1899-12-30 the day count is still one line: the date is its floor,
// the time of day what lies above it, whichever way the value is read.
TEST(Dates, NegativeDayCountsReadOnTheirOwnDay) {
  struct Case {
    const char* text;  // as typed
    double days;
    const char* shown;  // DateTimeToStr
    DateParts date;
    int hour, minute;
    std::int64_t day_count;  // Variant::AsInteger
  };
  // For -1.75 the floor is -2, which is 28/12/1899, and the remaining 0.25 is 06:00. AsInteger
  // must floor as well: -0.25 gives -1, where a C++ cast would give 0.
  const Case cases[] = {
      {"30/12/1899", 0, "30/12/1899", {1899, 12, 30}, 0, 0, 0},
      {"30/12/1899 12:00", 0.5, "30/12/1899 12:00:00", {1899, 12, 30}, 12, 0, 0},
      {"29/12/1899", -1, "29/12/1899", {1899, 12, 29}, 0, 0, -1},
      {"29/12/1899 12:00", -0.5, "29/12/1899 12:00:00", {1899, 12, 29}, 12, 0, -1},
      {"29/12/1899 18:00", -0.25, "29/12/1899 18:00:00", {1899, 12, 29}, 18, 0, -1},
      {"28/12/1899 06:00", -1.75, "28/12/1899 06:00:00", {1899, 12, 28}, 6, 0, -2},
      {"01/01/1800 23:30", -36522 + 23.5 / 24, "01/01/1800 23:30:00", {1800, 1, 1}, 23, 30, -36522},
      {"01/01/0001 00:01", -693593 + 1.0 / 1440, "01/01/0001 00:01:00", {1, 1, 1}, 0, 1, -693593},
  };
  for (const auto& c : cases) {
    DateTime typed = StrToDateTime(c.text);
    // Fractions such as 23.5 / 24 are not exact in binary, hence the tolerance; the decoded fields
    // below must still match exactly.
    EXPECT_NEAR(typed.days, c.days, 1e-9) << c.text;
    EXPECT_EQ(DateTimeToStr(typed), c.shown) << c.text;
    EXPECT_EQ(DecodeDate(typed), c.date) << c.text;
    TimeParts t = DecodeTime(typed);
    EXPECT_EQ(t.hour, c.hour) << c.text;
    EXPECT_EQ(t.minute, c.minute) << c.text;
    EXPECT_EQ(Variant(typed).AsInteger(), c.day_count) << c.text;
    // A day later is + 1.0, across zero too.
    const double midnight = EncodeDate(c.date.year, c.date.month, c.date.day).days;
    // For -0.5 the sum is 0.5, which is 30/12/1899, the same day as its midnight -1 plus 1.
    EXPECT_EQ(DecodeDate(DateTime{typed.days + 1.0}), DecodeDate(DateTime{midnight + 1.0})) << c.text;
  }
}

TEST(Dates, TodayIsTheDateOfNow) {
  DateTime now = Now();
  DateTime today = Today();
  EXPECT_LE(today.days, now.days);
  EXPECT_GT(today.days, EncodeDate(2020, 1, 1).days);
  EXPECT_LT(now.days - today.days, 1.0 + 1e-9);
}

TEST(Rounding, OnTheDecimalText) {
  struct Case {
    double value;
    int places;
    double rounded;
  };
  // Halves go away from zero, judged on the decimal digits: 1.005 is stored slightly below that
  // value but gives 1.01, and -1.005 gives -1.01. A carry may run through the whole number, as
  // from 9.995 to 10.
  const Case cases[] = {{2.675, 2, 2.68},   {1.005, 2, 1.01},      {-1.005, 2, -1.01}, {0.5, 0, 1},
                        {1.4999999, 6, 1.5}, {123.456789, 0, 123}, {0.0000005, 6, 0.000001}, {9.995, 2, 10}};
  for (const auto& c : cases) EXPECT_EQ(RoundDecimal(c.value, c.places), c.rounded) << c.value << " at " << c.places;
}

}  // namespace
}  // namespace kit
