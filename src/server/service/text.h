#pragma once
// Small text and date helpers shared by the handlers.

#include <cstdint>
#include <string>
#include <string_view>

namespace server {

std::string Trim(std::string_view s);
std::string Upper(std::string_view s);
// Operator codes compare without regard to case or surrounding blanks.
bool SameCode(std::string_view a, std::string_view b);
// "dd/mm/yyyy" of a date counted in days since 1899-12-30.
std::string FormatDate(double days);
// Days since 1899-12-30 of a Unix instant, in the server's local time.
double LocalDays(std::int64_t unix_seconds);

}  // namespace server
