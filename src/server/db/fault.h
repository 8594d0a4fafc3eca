#pragma once
// What a client is told when the database fails: never the driver's text,
// which may name the database host, port, tables or values. The driver's
// text goes to the server's log under an incident id, and the client gets a
// generic text carrying that id, so the plant's support can find the line.
// A database that does not answer in time (statement or lock timeout, SQLite
// busy) is told apart: the operator can simply try again.

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kit/rpc/error.h"

namespace server::db {

// A driver's refusal as the database layer raises it; `timeout` when the
// database did not answer in time (statement or lock timeout, deadlock,
// SQLite busy).
class DriverError : public std::runtime_error {
 public:
  explicit DriverError(const std::string& what, bool timeout = false)
      : std::runtime_error(what), timeout_(timeout) {}
  bool timeout() const { return timeout_; }

 private:
  bool timeout_;
};

// Logs `what` (with `context`, e.g. the statement, cut) under a new incident
// id and answers the error the client is shown.
rpc::ServerError Fault(const std::exception& what, std::string_view context);
rpc::ServerError Fault(std::string_view what, std::string_view context);

// The text a timeout answers, for the pool's own wait too.
rpc::ServerError NoAnswerInTime(std::string_view what);

// Statement timeout, lock timeout, deadlock or SQLite's busy timeout.
bool IsTimeout(const std::exception& e);

}  // namespace server::db
