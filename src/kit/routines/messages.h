#pragma once
// TMessages: a window's message catalogue, one "key|text" line per message.
// The text is everything after the first '|' (it may hold more bars); a line
// without a bar is ignored. Lookup is by exact key, the first line wins, and
// an unknown key yields the key itself, so a missing text still says which
// message was meant.
//
// Owned by its window; not thread-safe while being filled, safe to read.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kit {

class TMessages {
 public:
  TMessages() = default;
  explicit TMessages(const std::vector<std::string>& lines) { SetMessages(lines); }

  void SetMessages(const std::vector<std::string>& lines);  // replaces
  void Add(std::string_view line);
  const std::vector<std::string>& Messages() const { return lines_; }

  bool Has(std::string_view key) const;
  std::string Msg(std::string_view key) const;
  // Msg with each "%s" replaced, in order, by the next argument.
  std::string MsgFmt(std::string_view key, const std::vector<std::string>& args) const;

 private:
  std::vector<std::string> lines_;
  std::unordered_map<std::string, std::string> texts_;
};

// Replaces each "%s" in `text` by the next argument ("%%" is a percent sign);
// missing arguments leave "%s" as it is.
std::string FormatS(std::string_view text, const std::vector<std::string>& args);

}  // namespace kit
