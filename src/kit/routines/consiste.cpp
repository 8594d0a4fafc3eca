/*
 * Pads typed codes, tests for blanks, rounds, and turns typed date text into a field value. The
 * functions keep no state; rounding and date parsing are handed to the data layer.
 */
#include "kit/routines/consiste.h"

#include "kit/data/field.h"
#include "kit/data/format.h"

namespace kit::Consiste {

namespace {
std::string_view Trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}
}  // namespace

std::string Ajusta(std::string_view code, int width) {
  std::string_view t = Trim(code);
  if (t.empty()) return {};
  std::string out;
  // The signed comparison comes before the subtraction, so a width below the length adds nothing
  // instead of wrapping around.
  if (width > static_cast<int>(t.size())) out.assign(static_cast<std::size_t>(width) - t.size(), '0');
  out += t;
  return out;
}

bool EmptyString(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

double RoundDec(double value, int places) { return RoundDecimal(value, places); }

void DateSetText(Field& field, const std::string& text) {
  // What is left of the date mask when nothing was typed.
  bool blank = text.find_first_not_of(" /_") == std::string::npos;
  if (blank) {
    field.Clear();
    return;
  }
  // The text is parsed before the field is touched, so an invalid date throws and leaves the old
  // value.
  field.SetAsDateTime(StrToDate(text));
}

}  // namespace kit::Consiste
