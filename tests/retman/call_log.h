#pragma once
// CallLog: the server's calls as its log tells them, for tests that assert
// what the screen asked of the server (and what it did not ask). While it
// lives, every log line of the process is kept in a ring as well; the
// console shows only what it showed before.

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace retman::testing {

// The server's calls by method, read from its log ("session N: MODULE.METHOD
// ok in ..."): what the screen asked, whatever it showed.
class CallLog {
 public:
  CallLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(20000)) {
    sink_->set_level(spdlog::level::trace);
    sink_->set_pattern("%v");
    logger_ = spdlog::default_logger();
    level_ = logger_->level();
    // The console keeps showing only what it showed before.
    for (auto& other : logger_->sinks()) {
      quiet_.emplace_back(other, other->level());
      other->set_level(std::max(other->level(), level_));
    }
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::trace);
  }
  ~CallLog() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    for (auto& [other, level] : quiet_) other->set_level(level);
    logger_->set_level(level_);
  }
  std::vector<std::string> Lines() const { return sink_->last_formatted(); }
  // Answered calls of `method` since the log was opened.
  int Calls(std::string_view method) const {
    int n = 0;
    const std::string needle = "." + std::string(method) + " ";
    for (const std::string& line : Lines())
      if (line.find(needle) != std::string::npos && line.rfind("session ", 0) == 0) ++n;
    return n;
  }
  // The server's own trace lines of `method` ("METHOD session=...").
  std::vector<std::string> Traces(std::string_view method) const {
    std::vector<std::string> out;
    for (const std::string& line : Lines())
      if (line.rfind(std::string(method) + " session=", 0) == 0) out.push_back(line);
    return out;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> logger_;
  spdlog::level::level_enum level_;
  std::vector<std::pair<spdlog::sink_ptr, spdlog::level::level_enum>> quiet_;
};

}  // namespace retman::testing
