/*
 * Turns colour values into readable names, trying the system names first, then the fixed ones,
 * then a numeric form.
 */
#include "kit/ui/colors.h"

#include <fmt/format.h>

namespace kit {

// Returns null for a colour without a system name, which ColorName uses to go on. clDefault lacks
// the high bit, so only this switch recognises it.
const char* SystemColorName(Color c) {
  switch (c) {
    case clWindow: return "clWindow";
    case clWindowText: return "clWindowText";
    case clBtnFace: return "clBtnFace";
    case clHighlight: return "clHighlight";
    case clHighlightText: return "clHighlightText";
    case clInactiveCaption: return "clInactiveCaption";
    case clInfoBk: return "clInfoBk";
    case clDefault: return "clDefault";
    default: return nullptr;
  }
}

std::string ColorName(Color c) {
  if (const char* n = SystemColorName(c)) return n;
  switch (c) {
    case clBlack: return "clBlack";
    case clWhite: return "clWhite";
    case clRed: return "clRed";
    case clGreen: return "clGreen";
    case clOlive: return "clOlive";
    case clNavy: return "clNavy";
    case clGray: return "clGray";
    case clSilver: return "clSilver";
    default: break;
  }
  if (IsSystemColor(c)) return fmt::format("system#{}", SystemColorIndex(c));
  // Red sits in the lowest byte, so Rgb(1, 2, 3), stored as 0x00030201, prints as "#010203".
  return fmt::format("#{:02X}{:02X}{:02X}", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace kit
