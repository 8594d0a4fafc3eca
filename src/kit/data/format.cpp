/*
 * Converts numbers and dates to text and back under a given set of separators. A masked number is
 * rounded on its decimal text and then laid out by the mask section that fits its sign. A
 * date-time is one double counting days from 1899-12-30, with the time of day as the fraction
 * above the floor; calendar parts are reached by way of days from 1970. The Try functions report
 * bad input by returning false, while their plain counterparts throw ConvertError quoting the
 * text.
 */
#include "kit/data/format.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>
#include <algorithm>

namespace kit {

namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 counted from 1899-12-30

// Line breaks are removed at the end only, not at the front.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the last months of the previous year, which puts the leap day at
  // the very end of a year.
  y -= m <= 2;
  // The division must round down, so years below zero are shifted first; plain integer division
  // would round towards zero.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With months counted from March as 0, (153 * k + 2) / 5 is the number of days before month k: 0
  // for March, 31 for April, 61 for May.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, using the same eras and the same March-based year.
DateParts CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Taking out the leap days passed so far makes each year 365 days long for the division. The
  // last term keeps the final day of the era in year 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return DateParts{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

std::string Pad(int v, int width) {
  std::string s = std::to_string(v);
  // Longer numbers are kept whole, so the width is a minimum.
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

// Digits of |value| rounded half away from zero at `places` decimals,
// computed on the shortest decimal text. int_digits has no leading zeros
// ("0" for zero); frac_digits has exactly `places` digits.
struct Rounded {
  bool negative = false;
  std::string int_digits;
  std::string frac_digits;
  bool IsZero() const {
    return int_digits.find_first_not_of('0') == std::string::npos &&
           frac_digits.find_first_not_of('0') == std::string::npos;
  }
};

// REQUIRES a finite value; the callers test for that first, since "INF" has no digits to round.
Rounded RoundDigits(double value, int places) {
  if (places < 0) places = 0;
  Rounded r;
  std::string text = ShortestDecimal(value);
  if (!text.empty() && text[0] == '-') {
    r.negative = true;
    text.erase(0, 1);
  }
  auto dot = text.find('.');
  std::string ip = text.substr(0, dot);
  std::string fp = dot == std::string::npos ? "" : text.substr(dot + 1);
  // The digit after the last kept place decides, read from the text and not from the binary value.
  // So 1.005 at two places sees the final 5 and becomes 1.01, although the stored double lies
  // slightly below 1.005.
  bool round_up = static_cast<int>(fp.size()) > places && fp[static_cast<std::size_t>(places)] >= '5';
  if (static_cast<int>(fp.size()) > places) fp.resize(static_cast<std::size_t>(places));
  fp.append(static_cast<std::size_t>(places) - fp.size(), '0');
  if (round_up) {
    // Both parts are joined so that a carry can cross the decimal point. For 9.995 at two places,
    // "999" turns into "000", gains a leading 1 and is split from the right into "10" and "00".
    std::string all = ip + fp;
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0 && all[static_cast<std::size_t>(i)] == '9') all[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) all.insert(0, "1"); else ++all[static_cast<std::size_t>(i)];
    ip = all.substr(0, all.size() - fp.size());
    fp = all.substr(all.size() - fp.size());
  }
  auto nz = ip.find_first_not_of('0');
  r.int_digits = nz == std::string::npos ? "0" : ip.substr(nz);
  r.frac_digits = fp;
  return r;
}

std::string Group(const std::string& digits, char sep) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[i]);
    std::size_t left = n - i - 1;
    // A separator goes in wherever a multiple of three digits remains: 1234567 becomes 1,234,567
    // when the separator is a comma.
    if (left > 0 && left % 3 == 0) out.push_back(sep);
  }
  return out;
}

// One section of a number mask, read once.
struct MaskSection {
  std::string prefix, suffix;
  int int_min = 0;       // forced integer digits
  int frac_min = 0;      // forced decimals
  int frac_max = 0;      // all decimals
  bool grouping = false;
  bool has_digits = false;
};

// Text before the first placeholder becomes the prefix and text after the last one the suffix.
// "#,##0.00" gives grouping, one forced integer digit and two forced decimals; "0.0#" allows two
// decimals and forces one.
MaskSection ParseSection(std::string_view m) {
  MaskSection s;
  bool in_int = true, seen_zero = false, any_placeholder = false;
  int frac_count = 0, last_frac_zero = 0;
  for (std::size_t i = 0; i < m.size(); ++i) {
    char c = m[i];
    if (c == '"' || c == '\'') {
      auto end = m.find(c, i + 1);
      std::string_view lit = m.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
      (any_placeholder ? s.suffix : s.prefix) += lit;
      // A quote that is not closed takes the rest of the section as literal text.
      if (end == std::string_view::npos) break;
      i = end;
    } else if (c == '0' || c == '#') {
      any_placeholder = true;
      s.has_digits = true;
      s.suffix.clear();  // literals between placeholders are not kept
      if (in_int) {
        if (c == '0') seen_zero = true;
        // After the first 0 each integer placeholder forces a digit, so "0##" forces three.
        if (seen_zero) ++s.int_min;
      } else {
        ++frac_count;
        if (c == '0') last_frac_zero = frac_count;
      }
    } else if (c == '.' && in_int) {
      in_int = false;
      any_placeholder = true;
    } else if (c == ',' && in_int) {
      s.grouping = true;
    } else {
      (any_placeholder ? s.suffix : s.prefix) += c;
    }
  }
  s.frac_max = frac_count;
  s.frac_min = last_frac_zero;
  return s;
}

// Semicolons inside quotes do not split. The result has at least one section, even for an empty
// mask, so callers may read the first without a test.
std::vector<std::string_view> SplitSections(std::string_view mask) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    char c = mask[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.push_back(mask.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(mask.substr(start));
  return out;
}

std::string Apply(const MaskSection& s, const Rounded& r, bool minus, const FormatSettings& fs) {
  // A zero integer part is dropped and comes back only if the mask forces it: 0.5 is ".50" under
  // "#.00" and "0.50" under "0.00", with a point as separator.
  std::string ip = r.int_digits == "0" ? "" : r.int_digits;
  if (static_cast<int>(ip.size()) < s.int_min) ip.insert(0, static_cast<std::size_t>(s.int_min) - ip.size(), '0');
  // Trailing zeros go until the forced decimals are reached, so 1.5 under "0.0#" is not padded to
  // 1.50.
  std::string fp = r.frac_digits;
  while (static_cast<int>(fp.size()) > s.frac_min && fp.back() == '0') fp.pop_back();
  std::string out = s.prefix;
  if (minus) out += '-';
  out += s.grouping ? Group(ip, fs.thousand_separator) : ip;
  // No decimals left means no separator either: 3 under "0.##" is "3".
  if (!fp.empty()) {
    out += fs.decimal_separator;
    out += fp;
  }
  out += s.suffix;
  return out;
}

[[noreturn]] void BadFloat(std::string_view text) {
  throw ConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

[[noreturn]] void BadDate(std::string_view text) {
  throw ConvertError("'" + std::string(text) + "' is not a valid date");
}

bool ParseUInt(std::string_view s, int& out) {
  // Nine digits fit an int, so the length test rules out overflow. A minus sign is readable to
  // from_chars, hence the sign test on the result.
  if (s.empty() || s.size() > 9) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out >= 0;
}

bool ParseDate(std::string_view text, DateTime& out, const FormatSettings& fs) {
  std::string_view t = Trim(text);
  int parts[3] = {0, 0, 0};
  int n = 0;
  std::size_t year_len = 0;
  while (true) {
    std::size_t i = 0;
    while (i < t.size() && t[i] != fs.date_separator && t[i] != '/') ++i;
    // A fourth piece is refused here, before it could be written past the end of the array.
    if (n == 3) return false;
    std::string_view piece = Trim(t.substr(0, i));
    if (!ParseUInt(piece, parts[n])) return false;
    if (n == 2) year_len = piece.size();
    ++n;
    if (i == t.size()) break;
    t.remove_prefix(i + 1);
  }
  if (n < 2) return false;
  int day = parts[0], month = parts[1], year;
  if (n == 2) {
    // Day and month alone mean the current year.
    year = DecodeDate(Today()).year;
  } else {
    year = parts[2];
    // One or two typed digits select a century: 49 becomes 2049 and 50 becomes 1950. The typed
    // length decides, so "0049" stays year 49.
    if (year_len <= 2) year += year < 50 ? 2000 : 1900;
  }
  if (!IsValidDate(year, month, day)) return false;
  out = EncodeDate(year, month, day);
  return true;
}

bool ParseTime(std::string_view text, double& frac) {
  std::string_view t = Trim(text);
  int parts[3] = {0, 0, 0};
  int n = 0;
  while (true) {
    auto i = t.find(':');
    if (n == 3) return false;
    // Pieces are not trimmed, so "12: 30" is refused.
    if (!ParseUInt(t.substr(0, i), parts[n])) return false;
    ++n;
    if (i == std::string_view::npos) break;
    t.remove_prefix(i + 1);
  }
  // Hours and minutes are required; seconds default to zero.
  if (n < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
  frac = EncodeTime(parts[0], parts[1], parts[2]).days;
  return true;
}

}  // namespace

const FormatSettings& DefaultFormatSettings() {
  static const FormatSettings settings;
  return settings;
}

std::string ShortestDecimal(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "INF" : "-INF");
  // Fixed notation needs 309 digits for the largest double and somewhat more characters for the
  // smallest ones.
  char buf[400];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, p);
}

double RoundDecimal(double value, int places) {
  if (!std::isfinite(value)) return value;
  Rounded r = RoundDigits(value, places);
  std::string text = (r.negative ? "-" : "") + r.int_digits + (r.frac_digits.empty() ? "" : "." + r.frac_digits);
  double d = 0.0;
  // from_chars expects a point whatever the locale, which is why the text is joined with one and
  // not with the host's separator.
  std::from_chars(text.data(), text.data() + text.size(), d);
  return d;
}

std::string FormatFloat(std::string_view mask, double value, const FormatSettings& fs) {
  if (!std::isfinite(value)) return FloatToStr(value, fs);
  auto sections = SplitSections(mask);
  MaskSection pos = ParseSection(sections[0]);
  // A mask without digit placeholders shows just its literal text, whatever the value.
  if (Trim(mask).empty() || !pos.has_digits) {
    if (Trim(mask).empty()) return FloatToStr(value, fs);
    return pos.prefix + pos.suffix;
  }
  Rounded r = RoundDigits(value, pos.frac_max);
  // The zero section is chosen by the rounded value, so 0.001 counts as zero when the first
  // section has two decimals.
  if (r.IsZero() && sections.size() >= 3 && !sections[2].empty()) {
    MaskSection zero = ParseSection(sections[2]);
    if (!zero.has_digits) return zero.prefix + zero.suffix;
    return Apply(zero, RoundDigits(0.0, zero.frac_max), false, fs);
  }
  if (r.negative && sections.size() >= 2 && !sections[1].empty()) {
    MaskSection neg = ParseSection(sections[1]);
    if (!neg.has_digits) return neg.prefix + neg.suffix;
    Rounded rn = RoundDigits(value, neg.frac_max);
    // A negative section supplies its own sign, so no minus is added: -5 under "0.00;(0.00)" gives
    // "(5.00)" with a point as separator.
    return Apply(neg, rn, false, fs);
  }
  // A value that rounds to zero loses its minus: -0.001 under "0.00" shows as zero without a sign.
  return Apply(pos, r, r.negative && !r.IsZero(), fs);
}

std::string FloatToStr(double value, const FormatSettings& fs) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[64];
  // Fifteen significant digits hide binary noise, so 0.1 + 0.2 reads as 0.3.
  std::snprintf(buf, sizeof buf, "%.15g", value);
  std::string s(buf);
  if (s == "-0") s = "0";
  auto e = s.find('e');
  std::string exponent;
  if (e != std::string::npos) {
    std::string ex = s.substr(e + 1);
    s.resize(e);
    bool neg = ex[0] == '-';
    ex.erase(0, 1);
    // Leading zeros of the exponent go but its last digit is kept: "1e+20" becomes "1E20" and
    // "1e-07" becomes "1E-7".
    ex.erase(0, std::min(ex.find_first_not_of('0'), ex.size() - 1));
    exponent = std::string("E") + (neg ? "-" : "") + ex;
  }
  for (char& c : s)
    if (c == '.') c = fs.decimal_separator;
  return s + exponent;
}

bool TryStrToFloat(std::string_view text, double& out, const FormatSettings& fs) {
  std::string_view t = Trim(text);
  if (t.empty()) return false;
  std::string s;
  s.reserve(t.size());
  auto dec = t.find(fs.decimal_separator);
  bool has_dec = dec != std::string_view::npos;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    // Thousand separators are skipped only when a decimal separator follows. With ',' for decimals
    // and '.' for thousands, "1.234,5" is 1234.5, but "1.234" is read with a decimal point as
    // 1.234.
    if (has_dec && i < dec && c == fs.thousand_separator) continue;
    if (has_dec && i == dec) c = '.';
    else if (has_dec && c == fs.decimal_separator) return false;
    else if (has_dec && i > dec && c == fs.thousand_separator) return false;
    bool ok = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    if (!ok) return false;
    s.push_back(c);
  }
  const char* b = s.data();
  // from_chars does not accept a leading plus.
  if (*b == '+') ++b;
  auto [p, ec] = std::from_chars(b, s.data() + s.size(), out);
  // The whole text must be used: "1-2" passes the character test but stops after the 1. In that
  // case out has already been changed, so callers must not rely on it after a false result.
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

double StrToFloat(std::string_view text, const FormatSettings& fs) {
  double d = 0.0;
  if (!TryStrToFloat(text, d, fs)) BadFloat(text);
  return d;
}

std::int64_t StrToInt(std::string_view text) {
  std::string_view t = Trim(text);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Values outside 64 bits are refused as well as stray characters, thousand separators among
  // them.
  if (t.empty() || ec != std::errc() || p != t.data() + t.size())
    throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

bool IsValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int max = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= max;
}

DateTime EncodeDate(int year, int month, int day) {
  // Checked before the casts to unsigned below, which would turn a negative month or day into a
  // huge number.
  if (!IsValidDate(year, month, day))
    throw ConvertError("Invalid argument to date encode: " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                       std::to_string(day));
  return DateTime{static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) +
                  kUnixEpochDays};
}

DateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    throw ConvertError("Invalid argument to time encode");
  // The result is a fraction of a day below 1, such as 0.5 for 12:00, ready to be added to a whole
  // day count.
  return DateTime{(((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0};
}

// The day counts of 0001-01-01 and of the day after 9999-12-31. A date-time
// outside them (a corrupt packet, NaN) cannot be shown and is refused before
// the day count is turned into an integer.
constexpr double kFirstDay = -693593.0;
constexpr double kPastLastDay = 2958466.0;

// A day count is one line: the date is its floor and the time of day what
// lies above it, before 1899-12-30 as after it. So -0.5 is 29/12/1899 12:00
// and "a day later" is + 1.0 on either side of zero; the server, the
// database and retman-cli count the same way.
double DayOf(double days) { return std::floor(days); }

void CheckDecodable(DateTime dt) {
  // Written as a test for the valid range so that NaN, which fails both comparisons, falls through
  // to the throw.
  if (dt.days >= kFirstDay && dt.days < kPastLastDay) return;
  char buf[32];
  auto end = std::to_chars(buf, buf + sizeof buf, dt.days).ptr;
  throw ConvertError("Invalid argument to date decode: " + std::string(buf, end));
}

DateParts DecodeDate(DateTime dt) {
  CheckDecodable(dt);
  double whole = DayOf(dt.days);
  return CivilFromDays(static_cast<std::int64_t>(whole - kUnixEpochDays));
}

TimeParts DecodeTime(DateTime dt) {
  CheckDecodable(dt);
  double frac = dt.days - DayOf(dt.days);
  auto ms = static_cast<std::int64_t>(std::llround(frac * 86400000.0));
  // A time within half a millisecond of midnight rounds up to a full day. It is held at
  // 23:59:59.999, because DecodeDate works separately and would not move on to the next day.
  if (ms >= 86400000) ms = 86399999;
  TimeParts t;
  t.msec = static_cast<int>(ms % 1000);
  ms /= 1000;
  t.second = static_cast<int>(ms % 60);
  ms /= 60;
  t.minute = static_cast<int>(ms % 60);
  t.hour = static_cast<int>(ms / 60);
  return t;
}

DateTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t secs = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  // The clock may report second 60 in a leap second, which EncodeTime would refuse, so it is
  // capped at 59.
  return DateTime{EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).days +
                  EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ms)).days};
}

DateTime Today() { return DateTime{DayOf(Now().days)}; }

std::string FormatDateTime(std::string_view format, DateTime dt, const FormatSettings& fs) {
  // Both parts are decoded before the format is read, so a date out of range throws even if the
  // format shows none of it.
  DateParts d = DecodeDate(dt);
  TimeParts t = DecodeTime(dt);
  std::string out;
  for (std::size_t i = 0; i < format.size();) {
    char c = format[i];
    auto run = [&](char ch) {
      std::size_t n = 0;
      while (i + n < format.size() && (format[i + n] | 0x20) == ch) ++n;
      return n;
    };
    // Setting this bit turns ASCII capitals into small letters, so "DD" and "dd" mean the same.
    char lc = static_cast<char>(c | 0x20);
    if (c == '"' || c == '\'') {
      auto end = format.find(c, i + 1);
      out += format.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
      i = end == std::string_view::npos ? format.size() : end + 1;
      continue;
    }
    std::size_t n = std::isalpha(static_cast<unsigned char>(c)) ? run(lc) : 0;
    switch (lc) {
      // One or two letters give a two-digit year, three or more a four-digit one.
      case 'y': out += n <= 2 ? Pad(d.year % 100, 2) : Pad(d.year, 4); break;
      case 'm': out += Pad(d.month, n >= 2 ? 2 : 1); break;
      case 'd': out += Pad(d.day, n >= 2 ? 2 : 1); break;
      case 'h': out += Pad(t.hour, n >= 2 ? 2 : 1); break;
      // Minutes use n because m is taken by the month.
      case 'n': out += Pad(t.minute, n >= 2 ? 2 : 1); break;
      case 's': out += Pad(t.second, n >= 2 ? 2 : 1); break;
      case 'z': out += Pad(t.msec, n >= 3 ? 3 : 1); break;
      default:
        out += c == '/' ? fs.date_separator : c;
        // Other characters are copied singly. The run length is 0 for a non-letter, and without
        // this line the loop would not move on.
        n = 1;
    }
    i += n;
  }
  return out;
}

std::string DateToStr(DateTime dt, const FormatSettings& fs) { return FormatDateTime(fs.short_date_format, dt, fs); }

std::string DateTimeToStr(DateTime dt, const FormatSettings& fs) {
  std::string s = DateToStr(dt, fs);
  // A day count without a fraction is shown as a date alone, so an exact midnight has no time.
  if (dt.days != DayOf(dt.days)) s += " " + FormatDateTime(fs.long_time_format, dt, fs);
  return s;
}

bool TryStrToDate(std::string_view text, DateTime& out, const FormatSettings& fs) { return ParseDate(text, out, fs); }

DateTime StrToDate(std::string_view text, const FormatSettings& fs) {
  DateTime dt;
  if (!ParseDate(text, dt, fs)) BadDate(text);
  return dt;
}

DateTime StrToDateTime(std::string_view text, const FormatSettings& fs) {
  std::string_view t = Trim(text);
  // The first space separates date and time; ParseTime trims further spaces. Text without one must
  // be a plain date.
  auto space = t.find(' ');
  DateTime dt;
  if (space == std::string_view::npos) {
    if (!ParseDate(t, dt, fs)) BadDate(text);
    return dt;
  }
  double frac = 0.0;
  if (!ParseDate(t.substr(0, space), dt, fs) || !ParseTime(t.substr(space + 1), frac))
    throw ConvertError("'" + std::string(text) + "' is not a valid date and time");
  // Adding holds before 1899-12-30 too: 29/12/1899 12:00 is -1 + 0.5 = -0.5, which DecodeDate and
  // DecodeTime split back by the floor.
  return DateTime{dt.days + frac};
}

}  // namespace kit
