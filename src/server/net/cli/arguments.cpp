#include "server/net/cli/arguments.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace retcli {

namespace {

constexpr std::int64_t kEpochShift = 25569;  // 1970-01-01 counted from 1899-12-30

// Howard Hinnant's days_from_civil / civil_from_days.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

template <typename T>
T Number(std::string_view text, std::string_view word) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw ArgumentError("not a number: \"" + std::string(word) + "\"");
  return value;
}

kit::DateTime ParseDateTime(std::string_view text, std::string_view word) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  std::string t(text);
  int n = std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
  bool date_only = n == 3 && t.size() == 10;
  bool full = n == 6 && t.size() == 19;
  if (!date_only && !full) throw ArgumentError("not a date (YYYY-MM-DD[THH:MM:SS]): \"" + std::string(word) + "\"");
  return FromCivil(y, mo, d, h, mi, s);
}

}  // namespace

kit::DateTime FromCivil(int year, int month, int day, int hour, int minute, int second) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 ||
      day > kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0) || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    throw ArgumentError("invalid date " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                        std::to_string(day));
  double days = static_cast<double>(DaysFromCivil(year, month, day) + kEpochShift);
  return kit::DateTime{days + (hour * 3600 + minute * 60 + second) / 86400.0};
}

std::string ToCivil(kit::DateTime t) {
  double whole = std::floor(t.days);
  auto seconds = static_cast<long long>(std::llround((t.days - whole) * 86400.0));
  auto day = static_cast<std::int64_t>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  int y, m, d;
  CivilFromDays(day - kEpochShift, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02lld:%02lld:%02lld", y, m, d, seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return buf;
}

kit::Variant ParseArgument(std::string_view word) {
  if (word == "null") return kit::Variant();
  auto colon = word.find(':');
  if (colon == std::string_view::npos) return kit::Variant(word);
  std::string_view tag = word.substr(0, colon), text = word.substr(colon + 1);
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
