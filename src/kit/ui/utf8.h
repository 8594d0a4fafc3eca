#pragma once
// The little UTF-8 the controls need: typed characters are code points, texts
// are UTF-8. Upper/lower case covers ASCII and the Latin-1 letters of
// Portuguese ("ç" -> "Ç"); nothing else is changed.
//
// Pure functions; thread-safe. Invalid bytes decode as U+FFFD.

#include <string>
#include <string_view>

namespace kit::utf8 {

std::u32string Decode(std::string_view s);
std::string Encode(std::u32string_view s);
void Append(std::string& s, char32_t c);
std::string FromChar(char32_t c);
// Number of code points.
std::size_t Length(std::string_view s);
// Removes the last code point (nothing on an empty text).
void PopBack(std::string& s);
char32_t Upper(char32_t c);
char32_t Lower(char32_t c);
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
// The first `n` code points.
std::string Left(std::string_view s, std::size_t n);

}  // namespace kit::utf8
