/*
 * Keeps a catalogue twice: the raw lines in order, and a map from key to text that lookups use.
 * Filling goes through Add, and formatted messages are looked up first and then expanded by
 * FormatS.
 */
#include "kit/routines/messages.h"

namespace kit {

void TMessages::SetMessages(const std::vector<std::string>& lines) {
  lines_.clear();
  texts_.clear();
  for (const auto& l : lines) Add(l);
}

void TMessages::Add(std::string_view line) {
  // The raw line is kept even when it has no bar and so gives no entry in the map.
  lines_.emplace_back(line);
  auto bar = line.find('|');
  if (bar == std::string_view::npos) return;
  std::string key(line.substr(0, bar));
  // Lines typed in a form designer may carry a stray carriage return.
  std::string_view text = line.substr(bar + 1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  texts_.emplace(std::move(key), std::string(text));  // the first line of a key wins
}

bool TMessages::Has(std::string_view key) const { return texts_.count(std::string(key)) > 0; }

std::string TMessages::Msg(std::string_view key) const {
  auto it = texts_.find(std::string(key));
  return it == texts_.end() ? std::string(key) : it->second;
}

std::string TMessages::MsgFmt(std::string_view key, const std::vector<std::string>& args) const {
  return FormatS(Msg(key), args);
}

// Arguments are copied to the output and not scanned again, so a "%s" inside one stays literal.
// With the single argument "3", "%s of %s%%" gives "3 of %s%".
std::string FormatS(std::string_view text, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(text.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      if (text[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (text[i + 1] == 's' && next < args.size()) {
        out += args[next++];
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace kit
