/*
 * Converts between UTF-8 bytes and code points, and makes the small text edits that must respect
 * code point borders. Decode is where bytes are validated; the string forms of Upper and Lower,
 * and Left, go through it, work on the code points and return through Encode, which builds on
 * Append. Length and PopBack skip that trip and look only for continuation bytes (10xxxxxx).
 */
#include "kit/ui/utf8.h"

namespace kit::utf8 {

std::u32string Decode(std::string_view s) {
  std::u32string out;
  // Each pass uses up at least one byte and adds one code point, so the byte count is room enough.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // Refuses a sequence cut off by the end of the text before s[i + k] is read: a lone C3 gives 0
    // + 1 >= 1.
    if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // For C3 A7 the mask is 0x1F, leaving 3; the loop then makes (3 << 6) | 0x27 = 0xE7, "ç".
    char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (n & 0x3F);
    }
    // Overlong forms (C0 80 for a NUL), surrogates and code points past
    // U+10FFFF are not UTF-8: each would re-encode to other bytes than it
    // came in, and an overlong NUL or slash would pass checks made on
    // the text.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kLeast[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
    if (!ok) {
      out.push_back(U'\uFFFD');
      // Skips one byte only, so a good character after a broken sequence is still read; C0 80
      // gives two U+FFFD.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

void Append(std::string& s, char32_t c) {
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (c >> 18)));
    s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Encode(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) Append(out, c);
  return out;
}

std::string FromChar(char32_t c) {
  std::string s;
  Append(s, c);
  return s;
}

std::size_t Length(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

void PopBack(std::string& s) {
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    // Popped before the test, so the lead byte goes too: "ç" loses A7, then C3.
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

char32_t Upper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  // 0xF7 is the division sign, not a letter.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return c;
}

char32_t Lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

std::string Upper(std::string_view s) {
  std::u32string u = Decode(s);
  for (char32_t& c : u) c = Upper(c);
  return Encode(u);
}

std::string Lower(std::string_view s) {
  std::u32string u = Decode(s);
  for (char32_t& c : u) c = Lower(c);
  return Encode(u);
}

std::string Left(std::string_view s, std::size_t n) {
  std::u32string u = Decode(s);
  if (u.size() > n) u.resize(n);
  return Encode(u);
}

}  // namespace kit::utf8
