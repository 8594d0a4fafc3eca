/*
 * Turns typed command-line words into kit::Variant values and formats dates back to text.
 * ParseArgument picks the type from the tag before the first colon and passes the rest to the
 * number or date parser, which throws ArgumentError quoting the whole word. ToCivil reverses
 * FromCivil to the nearest second.
 */
#include "server/net/cli/arguments.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "kit/data/format.h"

namespace retcli {

namespace {

template <typename T>
T Number(std::string_view text, std::string_view word) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" converts to 12; comparing end
  // with the end of the text refuses it.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw ArgumentError("not a number: \"" + std::string(word) + "\"");
  return value;
}

kit::DateTime ParseDateTime(std::string_view text, std::string_view word) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  std::string t(text);
  int n = std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
  // The length check demands zero padding: "2024-1-5" also fills three fields but has 8
  // characters.
  bool date_only = n == 3 && t.size() == 10;
  bool full = n == 6 && t.size() == 19;
  if (!date_only && !full) throw ArgumentError("not a date (YYYY-MM-DD[THH:MM:SS]): \"" + std::string(word) + "\"");
  return FromCivil(y, mo, d, h, mi, s);
}

}  // namespace

kit::DateTime FromCivil(int year, int month, int day, int hour, int minute, int second) {
  if (!kit::IsValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59)
    throw ArgumentError("invalid date " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                        std::to_string(day));
  // The time is a fraction of a day: 18:00:00 is 64800 / 86400 = 0.75.
  return kit::DateTime{kit::EncodeDate(year, month, day).days + (hour * 3600 + minute * 60 + second) / 86400.0};
}

std::string ToCivil(kit::DateTime t) {
  double whole = std::floor(t.days);
  auto seconds = static_cast<long long>(std::llround((t.days - whole) * 86400.0));
  // Rounding can reach a full day: 23:59:59.6 gives 86400 seconds, which must become 00:00:00 of
  // the next day.
  if (seconds >= 86400) {
    seconds -= 86400;
    whole += 1;
  }
  kit::DateParts d = kit::DecodeDate(kit::DateTime{whole});
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02lld:%02lld:%02lld", d.year, d.month, d.day, seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  return buf;
}

kit::Variant ParseArgument(std::string_view word) {
  if (word == "null") return kit::Variant();
  auto colon = word.find(':');
  if (colon == std::string_view::npos) return kit::Variant(word);
  std::string_view tag = word.substr(0, colon), text = word.substr(colon + 1);
  // Keeps the text as it is, so "s:null" gives the string "null" and "s:i:5" gives "i:5".
  if (tag == "s") return kit::Variant(text);
  if (tag == "i") return kit::Variant(Number<std::int64_t>(text, word));
  if (tag == "d") return kit::Variant(Number<double>(text, word));
  if (tag == "dt") return kit::Variant(ParseDateTime(text, word));
  if (tag == "b") {
    if (text == "true") return kit::Variant(true);
    if (text == "false") return kit::Variant(false);
    throw ArgumentError("a Boolean is b:true or b:false: \"" + std::string(word) + "\"");
  }
  // Any other colon (a time "10:30", a path) is part of a plain string.
  return kit::Variant(word);
}

}  // namespace retcli
