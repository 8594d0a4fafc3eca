#pragma once
// Colours as the platform writes them: fixed colours are 0x00BBGGRR, system
// colours carry the high bit and the index of the desktop theme's colour, so
// a renderer resolves them against its own palette ("highlight" is whatever
// the desktop highlights with).

#include <cstdint>
#include <string>

namespace kit {

using Color = std::uint32_t;

constexpr Color Rgb(int r, int g, int b) {
  return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr bool IsSystemColor(Color c) { return (c & 0x80000000u) != 0; }
constexpr int SystemColorIndex(Color c) { return static_cast<int>(c & 0xFFu); }

inline constexpr Color clBlack = Rgb(0, 0, 0);
inline constexpr Color clWhite = Rgb(255, 255, 255);
inline constexpr Color clRed = Rgb(128, 0, 0);
inline constexpr Color clGreen = Rgb(0, 128, 0);
inline constexpr Color clOlive = Rgb(128, 128, 0);
inline constexpr Color clNavy = Rgb(0, 0, 128);
inline constexpr Color clGray = Rgb(128, 128, 128);
inline constexpr Color clSilver = Rgb(192, 192, 192);

inline constexpr Color clWindow = 0x80000005u;
inline constexpr Color clWindowText = 0x80000008u;
inline constexpr Color clBtnFace = 0x8000000Fu;
inline constexpr Color clHighlight = 0x8000000Du;
inline constexpr Color clHighlightText = 0x8000000Eu;
inline constexpr Color clInactiveCaption = 0x80000003u;
inline constexpr Color clInfoBk = 0x80000018u;
inline constexpr Color clDefault = 0x20000000u;  // "whatever the control would use"

// "clHighlight", "clOlive", or "#RRGGBB" for other fixed colours: readable
// test output and renderer logs.
const char* SystemColorName(Color c);
std::string ColorName(Color c);

}  // namespace kit
