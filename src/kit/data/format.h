#pragma once
// Display formats and date conversions with the host's regional settings
// (pt-BR by default: decimal ',', thousands '.', dates dd/mm/yyyy).
//
// Pure functions; thread-safe. Bad input raises ConvertError with the
// platform's texts ("'x' is not a valid date").
//
// Number masks (FormatFloat): sections "positive;negative;zero"; in a
// section '0' is a forced digit, '#' an optional one, the first '.' marks
// the decimal point (shown as the decimal separator only when a digit
// follows it in the mask), a ',' anywhere in the integer part turns on
// thousands grouping, text in quotes and other characters are copied.
// Rounding is half away from zero on the shortest decimal text of the value,
// so 2.675 with "0.00" shows "2,68".

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kit/data/variant.h"

namespace kit {

class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FormatSettings {
  char decimal_separator = ',';
  char thousand_separator = '.';
  char date_separator = '/';
  std::string short_date_format = "dd/mm/yyyy";
  std::string long_time_format = "hh:nn:ss";
};

// The host's settings (pt-BR).
const FormatSettings& DefaultFormatSettings();

std::string FormatFloat(std::string_view mask, double value, const FormatSettings& fs = DefaultFormatSettings());
// General format with 15 significant digits (as the platform), host
// separator, no grouping: 0.1 + 0.2 shows "0,3".
std::string FloatToStr(double value, const FormatSettings& fs = DefaultFormatSettings());
// Accepts the host's decimal separator (with thousands separators before
// it) or, when the text has none, '.' as the decimal point.
double StrToFloat(std::string_view text, const FormatSettings& fs = DefaultFormatSettings());
bool TryStrToFloat(std::string_view text, double& out, const FormatSettings& fs = DefaultFormatSettings());
std::int64_t StrToInt(std::string_view text);

struct DateParts {
  int year = 0, month = 0, day = 0;
  friend bool operator==(const DateParts&, const DateParts&) = default;
};
struct TimeParts {
  int hour = 0, minute = 0, second = 0, msec = 0;
};

bool IsValidDate(int year, int month, int day);
// Throws ConvertError for an impossible date.
DateTime EncodeDate(int year, int month, int day);
DateTime EncodeTime(int hour, int minute, int second, int msec = 0);
DateParts DecodeDate(DateTime dt);
TimeParts DecodeTime(DateTime dt);
DateTime Today();
DateTime Now();

// Format letters: d dd m mm yy yyyy h hh n nn s ss z zzz, '/' the date
// separator, ':' the time separator, quoted text copied.
std::string FormatDateTime(std::string_view format, DateTime dt, const FormatSettings& fs = DefaultFormatSettings());
std::string DateToStr(DateTime dt, const FormatSettings& fs = DefaultFormatSettings());
// Date, and the time when it is not midnight.
std::string DateTimeToStr(DateTime dt, const FormatSettings& fs = DefaultFormatSettings());
// d/m/y; a two-digit year is taken in 1950..2049.
DateTime StrToDate(std::string_view text, const FormatSettings& fs = DefaultFormatSettings());
// A date optionally followed by h:n[:s].
DateTime StrToDateTime(std::string_view text, const FormatSettings& fs = DefaultFormatSettings());
bool TryStrToDate(std::string_view text, DateTime& out, const FormatSettings& fs = DefaultFormatSettings());

// Shortest decimal text of a double with '.', used by rounding.
std::string ShortestDecimal(double value);
// Rounds half away from zero at `places` decimals on the decimal text.
double RoundDecimal(double value, int places);

}  // namespace kit
