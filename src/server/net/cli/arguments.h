#pragma once
// Typed command-line arguments of retman-cli. A word is a string unless it
// carries a prefix:
//   i:12   integer          d:1.5   double          b:true / b:false  Boolean
//   dt:2026-12-18  or  dt:2026-12-18T07:30:00       date-time (server's local time)
//   null   null             s:text  the string "text" (for words that look typed)

#include <stdexcept>
#include <string>
#include <string_view>

#include "kit/data/variant.h"

namespace retcli {

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

kit::Variant ParseArgument(std::string_view word);

// Days since 1899-12-30 of a civil date-time, and back to "YYYY-MM-DDTHH:MM:SS".
// REQUIRES (FromCivil): a valid date; ArgumentError otherwise.
kit::DateTime FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
std::string ToCivil(kit::DateTime t);

}  // namespace retcli
