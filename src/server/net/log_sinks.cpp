/*
 * Builds the process's log: SetUpLog puts one stderr sink behind the default logger and gives it a
 * formatter. JSON is used when asked for; otherwise the journal form when stderr is the journal's
 * stream, else coloured text. The JSON and journal formatters both pass the message through the
 * escaping of log_format.h, so a line break inside it cannot split an event. The logger is
 * synchronous, so the JSON formatter reads log::Current() within the logging call itself.
 */
#include "server/net/log_sinks.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "server/log/context.h"
#include "server/net/log_format.h"

namespace server::net {

namespace {

// JSON string contents: the text escaped for the log first (so no invalid
// UTF-8 nor control character is left), then quotes and backslashes.
void AppendJsonText(spdlog::memory_buf_t& dest, std::string_view text) {
  const std::string safe = EscapeForLog(text);
  for (char c : safe) {
    // A line break arrives here already spelled as a backslash and an n. Doubling the backslash
    // makes a JSON reader decode those same two characters, not a line break.
    if (c == '"' || c == '\\') dest.push_back('\\');
    dest.push_back(c);
  }
}

// Writes the comma first, so a member must already stand in the object. The name goes out
// unescaped and must be a plain literal.
void Field(spdlog::memory_buf_t& dest, std::string_view name, std::string_view text) {
  fmt::format_to(std::back_inserter(dest), ",\"{}\":\"", name);
  AppendJsonText(dest, text);
  dest.push_back('"');
}

class Json final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    const auto since = msg.time.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    // What is left after the whole seconds, padded to six digits: 7 microseconds print as .000007.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since - seconds).count();
    const std::time_t t = seconds.count();
    std::tm utc{};
    gmtime_r(&t, &utc);
    // Leaves the level's string open; the quote pushed below closes it. Time and level are written
    // unconditionally, which makes the leading comma of later members valid.
    fmt::format_to(std::back_inserter(dest), "{{\"time\":\"{:%Y-%m-%dT%H:%M:%S}.{:06}Z\",\"level\":\"", utc, micros);
    const auto level = spdlog::level::to_string_view(msg.level);
    dest.append(level.data(), level.data() + level.size());
    dest.push_back('"');
    if (!log::Instance().empty()) Field(dest, "instance", log::Instance());
    const log::Fields& f = log::Current();
    if (f.session) fmt::format_to(std::back_inserter(dest), ",\"session\":{}", f.session);
    if (!f.operator_code.empty()) Field(dest, "operator", f.operator_code);
    if (!f.method.empty()) Field(dest, "method", std::string(f.module) + "." + std::string(f.method));
    // Zero is a real duration and is written; a negative value means there is none. For the
    // session above, zero means none.
    if (f.duration_us >= 0) fmt::format_to(std::back_inserter(dest), ",\"duration_us\":{}", f.duration_us);
    if (!f.incident.empty()) Field(dest, "incident", f.incident);
    Field(dest, "message", std::string_view(msg.payload.data(), msg.payload.size()));
    dest.push_back('}');
    dest.push_back('\n');
  }
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<Json>(); }
};

// Syslog priorities, where lower is graver. Trace and debug share 7, and 5 (notice) has no spdlog
// level.
int Priority(spdlog::level::level_enum l) {
  switch (l) {
    case spdlog::level::critical: return 2;
    case spdlog::level::err: return 3;
    case spdlog::level::warn: return 4;
    case spdlog::level::info: return 6;
    default: return 7;
  }
}

class Journal final : public spdlog::formatter {
 public:
  Journal() : plain_(EscapingFormatter("%v")) {}
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    // The prefix must open the line to be read as a priority: a warning "disk full" starts as
    // "<4>disk full".
    fmt::format_to(std::back_inserter(dest), "<{}>", Priority(msg.level));
    plain_->format(msg, dest);
  }
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<Journal>(); }

 private:
  std::unique_ptr<spdlog::formatter> plain_;
};

}  // namespace

std::unique_ptr<spdlog::formatter> JsonFormatter() { return std::make_unique<Json>(); }
std::unique_ptr<spdlog::formatter> JournalFormatter() { return std::make_unique<Journal>(); }

bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (!stream) return false;
  unsigned long long dev = 0, ino = 0;
  // The variable is inherited by child processes even when their stderr is redirected, so its
  // presence proves nothing: "8:1234" must match the device and inode of descriptor 2.
  if (std::sscanf(stream, "%llu:%llu", &dev, &ino) != 2) return false;
  struct stat st {};
  if (fstat(2, &st) != 0) return false;
  return st.st_dev == dev && st.st_ino == ino;
}

void SetUpLog(const std::string& format, const std::string& level) {
  // The log goes to stderr: stdout carries the answers tools read (the
  // "listening" line, the ledger check). Messages carry what peers sent:
  // escaped, so each event stays one line.
  std::shared_ptr<spdlog::sinks::sink> sink;
  // An explicit "json" wins even under the journal; other values fall through to the branches
  // below.
  if (format == "json") {
    sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    sink->set_formatter(JsonFormatter());
  } else if (StderrIsJournal()) {
    sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    sink->set_formatter(JournalFormatter());
  } else {
    sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    sink->set_formatter(EscapingFormatter());
  }
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", sink));
  // spdlog maps a name it does not know to off, which silences the log.
  spdlog::set_level(spdlog::level::from_str(level));
}

}  // namespace server::net
