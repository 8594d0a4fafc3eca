#pragma once
// What a client is told when the database fails: never the driver's text,
// which may name the database host, port, tables or values. The driver's
// text goes to the server's log under an incident id, and the client gets a
// generic text carrying that id, so the plant's support can find the line.
// A database that does not answer in time (statement or lock timeout, SQLite
// busy) is told apart: the operator can simply try again; and so is a
// database that cannot be reached (TryAgain), which is no incident.

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kit/rpc/error.h"

namespace server::db {

// A driver's refusal as the database layer raises it: the statement
// refused (constraint, syntax...), the database not answering in time
// (statement or lock timeout, deadlock, SQLite busy), or the database
// unavailable (the connection lost or refused: down, restarting, failing
// over to its standby).
class DriverError : public std::runtime_error {
 public:
  enum class Kind { Refused, Timeout, Unavailable };
  explicit DriverError(const std::string& what, Kind kind = Kind::Refused) : std::runtime_error(what), kind_(kind) {}
  DriverError(const std::string& what, bool timeout)
      : DriverError(what, timeout ? Kind::Timeout : Kind::Refused) {}
  bool timeout() const { return kind_ == Kind::Timeout; }
  bool unavailable() const { return kind_ == Kind::Unavailable; }

 private:
  Kind kind_;
};

// Logs `what` (with `context`, e.g. the statement, cut) under a new incident
// id and answers the error the client is shown.
rpc::ServerError Fault(const std::exception& what, std::string_view context);
rpc::ServerError Fault(std::string_view what, std::string_view context);

// The text a timeout answers, for the pool's own wait too.
rpc::ServerError NoAnswerInTime(std::string_view what);

// Statement timeout, lock timeout, deadlock or SQLite's busy timeout.
bool IsTimeout(const std::exception& e);
// The connection lost or refused. A write whose commit was under way then
// may or may not have been made: the client is told to try again, never
// that it was done, and a call sent again with its key is applied once.
bool IsUnavailable(const std::exception& e);

}  // namespace server::db
