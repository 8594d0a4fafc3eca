/*
 * Turns shortcut text into a key with modifiers, and back again. Reading splits the text at '+',
 * takes the parts before the last as modifiers and hands the last one to ParseKey. One name table
 * serves both directions, and names are compared in lower case, so "CTRL+e" reads the same as
 * "Ctrl+E".
 */
#include "kit/ui/keys.h"

#include <cctype>
#include <string>
#include <vector>

namespace kit {
namespace {

struct Named {
  const char* name;
  Key key;
};
// Several names may share a key, and KeyName returns the first match: Return is written "Enter"
// and Prior "PgUp". Reordering entries changes that text.
constexpr Named kNames[] = {
    {"Enter", vk::Return}, {"Return", vk::Return}, {"Tab", vk::Tab},       {"Esc", vk::Escape},
    {"Escape", vk::Escape}, {"Space", vk::Space},  {"BkSp", vk::Back},     {"Backspace", vk::Back},
    {"Del", vk::Delete},   {"Delete", vk::Delete}, {"Ins", vk::Insert},    {"Insert", vk::Insert},
    {"PgUp", vk::Prior},   {"PgDn", vk::Next},     {"PageUp", vk::Prior},  {"PageDown", vk::Next},
    {"Home", vk::Home},    {"End", vk::End},       {"Left", vk::Left},     {"Right", vk::Right},
    {"Up", vk::Up},        {"Down", vk::Down},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<Key> ParseKey(std::string_view t) {
  if (t.size() == 1) {
    unsigned char c = static_cast<unsigned char>(t[0]);
    if (std::isalnum(c)) return static_cast<Key>(std::toupper(c));
    return std::nullopt;
  }
  std::string l = Lower(t);
  // Longer text starting with 'f' is settled here, as a function key or nothing, so a table name
  // beginning with F would never be reached.
  if (l.size() >= 2 && l[0] == 'f') {
    int n = 0;
    for (size_t i = 1; i < l.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(l[i]))) return std::nullopt;
      n = n * 10 + (l[i] - '0');
      // Stopping past 12 also keeps n from overflowing on long digit runs: "F123" goes 1, 12, 123
      // and is rejected.
      if (n > 12) return std::nullopt;
    }
    if (n >= 1) return static_cast<Key>(vk::F1 + n - 1);
    return std::nullopt;
  }
  for (const Named& n : kNames)
    if (Lower(n.name) == l) return n.key;
  return std::nullopt;
}

}  // namespace

std::optional<ShortCut> TextToShortCut(std::string_view text) {
  ShortCut sc;
  std::vector<std::string_view> parts;
  size_t start = 0;
  // "Ctrl++" is not a shortcut this kit needs; '+' is always a separator.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '+') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // Empty text yields one empty part and "Ctrl+" ends in one, so both are refused here.
  if (parts.empty() || parts.back().empty()) return std::nullopt;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = Lower(parts[i]);
    if (m == "ctrl" || m == "control") sc.shift.ctrl = true;
    else if (m == "shift") sc.shift.shift = true;
    else if (m == "alt") sc.shift.alt = true;
    else return std::nullopt;
  }
  auto key = ParseKey(parts.back());
  if (!key) return std::nullopt;
  sc.key = *key;
  return sc;
}

std::string KeyName(Key key) {
  if (key >= vk::F1 && key <= vk::F12) return "F" + std::to_string(key - vk::F1 + 1);
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
  for (const Named& n : kNames)
    if (n.key == key) return n.name;
  return "#" + std::to_string(key);
}

std::string ShortCutToText(ShortCut s) {
  if (s.Empty()) return "";
  std::string out;
  // The order is fixed, so "Ctrl+Shift+a" is written back as "Shift+Ctrl+A".
  if (s.shift.shift) out += "Shift+";
  if (s.shift.ctrl) out += "Ctrl+";
  if (s.shift.alt) out += "Alt+";
  return out + KeyName(s.key);
}

}  // namespace kit
