#pragma once
// What a log line is about, besides its text: the call a thread serves now
// (session, operator, method and, on its last line, its time) and the
// incident id of a database fault. Kept per thread, since a call runs on one
// thread from start to end; the JSON log (net/log_json.h) writes them as
// fields of their own so that collectors need not parse the text.

#include <cstdint>
#include <string>
#include <string_view>

namespace server::log {

struct Fields {
  std::int64_t session = 0;  // 0: no session
  std::string_view operator_code;
  std::string_view module;
  std::string_view method;
  std::int64_t duration_us = -1;  // -1: not a call's last line
  std::string_view incident;
};

inline Fields& Current() {
  static thread_local Fields fields;
  return fields;
}

// The instance's name, set once at start before any thread logs.
inline std::string& Instance() {
  static std::string name;
  return name;
}

// The call's fields for the lines logged while it runs; the texts must
// outlive the scope.
class CallScope {
 public:
  CallScope(std::int64_t session, std::string_view op, std::string_view module, std::string_view method)
      : saved_(Current()) {
    Current() = Fields{session, op, module, method, -1, {}};
  }
  ~CallScope() { Current() = saved_; }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  void Took(std::int64_t us) { Current().duration_us = us; }

 private:
  Fields saved_;
};

// The incident id for the lines logged while it lives.
class IncidentScope {
 public:
  explicit IncidentScope(std::string_view id) : saved_(Current().incident) { Current().incident = id; }
  ~IncidentScope() { Current().incident = saved_; }
  IncidentScope(const IncidentScope&) = delete;
  IncidentScope& operator=(const IncidentScope&) = delete;

 private:
  std::string_view saved_;
};

}  // namespace server::log
