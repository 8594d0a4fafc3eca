#pragma once
// The server's log lines: whatever a peer sent (an operator code, a key, a
// method name) reaches the log inside messages, so every message is escaped
// before it is laid out. A line break, any other control character or a byte
// that is not part of valid UTF-8 is written as \n, \r, \t or \xNN: one event
// is always one line and no peer can write a line of its own.

#include <spdlog/formatter.h>

#include <memory>
#include <string>
#include <string_view>

namespace server::net {

// The text with control characters and invalid UTF-8 escaped as above.
std::string EscapeForLog(std::string_view text);

// A formatter with spdlog's `pattern` whose message (%v) is escaped.
std::unique_ptr<spdlog::formatter> EscapingFormatter(const std::string& pattern = "%+");

}  // namespace server::net
