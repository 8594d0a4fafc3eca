#pragma once
// The pure routines of the kit's Consiste unit: code widening, blank test,
// decimal rounding and the set-text handler of date fields. The routines
// that talk to the operator or the server live with the desktop and the
// connection.
//
// Stateless and thread-safe.

#include <string>
#include <string_view>

namespace kit {
class Field;
}

namespace kit::Consiste {

// Widens a typed code to `width` with zeros on the left ("12" at 4 is
// "0012"; "0" at n is n zeros). Surrounding spaces are dropped first. A code
// already as long or longer is returned unchanged (never shortened), and a
// blank code stays empty: "not informed" must not turn into code zero.
std::string Ajusta(std::string_view code, int width);

// Blank: empty or spaces only.
bool EmptyString(std::string_view text);

// Rounds half away from zero at `places` decimals on the shortest decimal
// text of the value (2.675 at 2 is 2.68, as typed, not as stored in binary).
double RoundDec(double value, int places);

// Set-text handler of date fields: an empty or blank text (or a bare date
// mask "  /  /    ") makes the field null; otherwise the text must be a
// valid dd/mm/yyyy date (ConvertError "'31/02/2026' is not a valid date").
void DateSetText(Field& field, const std::string& text);

// The edit mask of date fields.
inline constexpr std::string_view DateMask = "!99/99/9999;1;_";

}  // namespace kit::Consiste
