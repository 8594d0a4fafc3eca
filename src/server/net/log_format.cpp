/*
 * Keeps each message on one log line by escaping its text before spdlog lays it out. EscapeForLog
 * walks the bytes once, keeps printable ASCII and whole UTF-8 sequences, and escapes the rest byte
 * by byte. The formatter first scans the message: plain ASCII goes straight to the inner pattern
 * formatter, anything else is laid out from a copy that carries the escaped text.
 */
#include "server/net/log_format.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>

namespace server::net {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  unsigned min = 0;
  unsigned cp = 0;
  if (b >= 0xc2 && b <= 0xdf) {
    n = 2, cp = b & 0x1f, min = 0x80;
  } else if (b >= 0xe0 && b <= 0xef) {
    n = 3, cp = b & 0x0f, min = 0x800;
  } else if (b >= 0xf0 && b <= 0xf4) {
    n = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3f);
  }
  // Overlong forms, surrogates and values past U+10FFFF are refused here: e0 80 80 decodes to 0,
  // below the three-byte minimum of 0x800, so the answer is 0.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

class Escaping final : public spdlog::formatter {
 public:
  explicit Escaping(std::string pattern)
      : pattern_(std::move(pattern)), inner_(std::make_unique<spdlog::pattern_formatter>(pattern_)) {}

  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    const std::string_view payload(msg.payload.data(), msg.payload.size());
    if (!NeedsEscape(payload)) {
      inner_->format(msg, dest);
      return;
    }
    const std::string escaped = EscapeForLog(payload);
    // The copy's payload only points into escaped, which must stay alive until the inner formatter
    // has run.
    spdlog::details::log_msg copy = msg;
    copy.payload = spdlog::string_view_t(escaped.data(), escaped.size());
    inner_->format(copy, dest);
  }

  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<Escaping>(pattern_); }

 private:
  // Only a quick first test: valid UTF-8 also answers true and then comes out of EscapeForLog
  // unchanged.
  static bool NeedsEscape(std::string_view s) {
    for (unsigned char c : s)
      if (c < 0x20 || c >= 0x7f) return true;
    return false;
  }

  std::string pattern_;
  std::unique_ptr<spdlog::pattern_formatter> inner_;
};

}  // namespace

std::string EscapeForLog(std::string_view s) {
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (std::size_t n = Utf8Length(s, i)) {
        out.append(s.substr(i, n));
        i += n;
        continue;
      }
    }
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    ++i;
  }
  return out;
}

std::unique_ptr<spdlog::formatter> EscapingFormatter(const std::string& pattern) {
  return std::make_unique<Escaping>(pattern);
}

}  // namespace server::net
