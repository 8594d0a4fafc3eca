/*
 * Normalises short texts, formats day counts and turns Unix instants into local day counts. The
 * functions keep no state; SameCode builds on Trim and Upper.
 */
#include "server/service/text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "kit/data/format.h"

namespace server {

std::string Trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::string Upper(std::string_view s) {
  std::string out(s);
  // toupper is undefined for negative values other than EOF, which a byte above 127 becomes where
  // char is signed.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool SameCode(std::string_view a, std::string_view b) { return Upper(Trim(a)) == Upper(Trim(b)); }

std::string FormatDate(double days) {
  kit::DateParts d = kit::DecodeDate(kit::DateTime{std::floor(days)});
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
  return buf;
}

double LocalDays(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  localtime_r(&t, &local);
  double day = kit::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).days;
  // The time of day is the fraction: 18:00:00 gives 64800 / 86400 = 0.75.
  return day + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

}  // namespace server
