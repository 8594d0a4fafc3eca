/*
 * Reads the schema's SQL text for the width of its VARCHAR columns, and measures texts in
 * characters for comparison with such widths. ReadWidths fills a map that ColumnWidth builds at
 * its first call and keeps for later ones; KeyLength shares no state with it.
 */
#include "server/service/widths.h"

#include <cctype>
#include <map>
#include <stdexcept>
#include <string>

#include "server/schema/schema.h"

namespace server {

namespace {

bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// "NAME VARCHAR(n)" anywhere in the schema's text.
std::map<std::string, std::size_t, std::less<>> ReadWidths() {
  std::map<std::string, std::size_t, std::less<>> widths;
  const std::string_view sql = schema::kSchemaSql;
  constexpr std::string_view kType = "VARCHAR(";
  for (std::size_t at = sql.find(kType); at != std::string_view::npos; at = sql.find(kType, at + 1)) {
    // Walks back from the type over the blanks and then over the name, so "NAME VARCHAR(14)" gives
    // NAME and 14.
    std::size_t end = at;
    while (end > 0 && sql[end - 1] == ' ') --end;
    std::size_t begin = end;
    while (begin > 0 && NameChar(sql[begin - 1])) --begin;
    const std::size_t digits = at + kType.size();
    const std::size_t close = sql.find(')', digits);
    if (begin == end || close == std::string_view::npos) continue;
    const std::size_t n = std::stoul(std::string(sql.substr(digits, close - digits)));
    // A name repeated in another table must repeat its width, since the map holds one entry per
    // name.
    auto [it, fresh] = widths.emplace(std::string(sql.substr(begin, end - begin)), n);
    if (!fresh && it->second != n)
      throw std::logic_error("column " + it->first + " has two widths in the schema");
  }
  return widths;
}

}  // namespace

std::optional<std::size_t> ColumnWidth(std::string_view column) {
  static const auto widths = ReadWidths();
  auto it = widths.find(column);
  if (it == widths.end()) return std::nullopt;
  return it->second;
}

std::size_t KeyLength(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "São" is four bytes and
  // counts 3.
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace server
