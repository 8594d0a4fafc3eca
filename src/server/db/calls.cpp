// Database's calls, the same over either driver (driver.h): the statement
// observer, the driver's errors turned into faults, transaction control and
// the choice of driver by the URI.
#include <stdexcept>

#include "server/db/driver.h"

namespace server::db {

namespace {

// Null while no observer is installed, so a call then pays for one test only; otherwise it points
// at the function SetStatementObserver keeps.
StatementObserver* observer = nullptr;

void Observe(std::string_view sql, const std::vector<kit::Variant>& params) {
  if (observer) (*observer)(sql, params);
}

}  // namespace

[[noreturn]] void Fail(std::string_view sql, const DriverError& e) {
  // The driver's text and the statement go to the log; the client is told
  // an incident id (db/fault.h). Bound values are never shown.
  throw Fault(e, sql);
}

void SetStatementObserver(StatementObserver o) {
  // Static, since `observer` points at it and must stay valid after this call returns. An empty
  // function sets the pointer back to null, which turns observing off.
  static StatementObserver held;
  held = std::move(o);
  observer = held ? &held : nullptr;
}

Database::Database(Dialect dialect, std::unique_ptr<Connection> connection)
    : dialect_(dialect), connection_(std::move(connection)) {}

Database::~Database() {
  if (in_transaction_) {
    // A destructor must not throw: a ROLLBACK that fails here is dropped, and the connection goes
    // with this object.
    try {
      Rollback();
    } catch (...) {
    }
  }
  LeaveGate();
}

std::int64_t Database::Exec(std::string_view sql, const std::vector<kit::Variant>& params) {
  Observe(sql, params);
  try {
    return connection_->Run(sql, params, {}, 0);
  } catch (const DriverError& e) {
    faulted_ = true;
    // Sticky: once an error has reported the server unavailable, a later, ordinary error does not
    // reset it.
    lost_ = lost_ || e.unavailable();
    Fail(sql, e);
  }
}

Rows Database::Query(std::string_view sql, const std::vector<kit::Variant>& params) {
  Observe(sql, params);
  Rows rows;
  try {
    // The first slot of the destination collects rows of variants, the second (QueryTable) fills a
    // RowTable directly; SIZE_MAX keeps every row.
    connection_->Run(sql, params, {&rows, nullptr}, SIZE_MAX);
  } catch (const DriverError& e) {
    faulted_ = true;
    lost_ = lost_ || e.unavailable();
    Fail(sql, e);
  }
  return rows;
}

kit::RowTable Database::QueryTable(std::string_view sql, const std::vector<kit::Variant>& params) {
  Observe(sql, params);
  kit::RowTable rows;
  try {
    connection_->Run(sql, params, {nullptr, &rows}, SIZE_MAX);
  } catch (const DriverError& e) {
    faulted_ = true;
    lost_ = lost_ || e.unavailable();
    Fail(sql, e);
  }
  return rows;
}

ResultRow Database::QueryRow(std::string_view sql, const std::vector<kit::Variant>& params) {
  Observe(sql, params);
  Rows rows;
  try {
    // Keeps one row at most, however many the statement yields.
    connection_->Run(sql, params, {&rows, nullptr}, 1);
  } catch (const DriverError& e) {
    faulted_ = true;
    lost_ = lost_ || e.unavailable();
    Fail(sql, e);
  }
  if (rows.empty()) return {};
  return std::move(rows.front());
}

kit::Variant Database::QueryValue(std::string_view sql, const std::vector<kit::Variant>& params) {
  ResultRow r = QueryRow(sql, params);
  // No row gives a null Variant, the same answer as a row whose first column is NULL; a caller
  // that must tell them apart uses QueryRow.
  if (r.empty()) return {};
  return std::move(r.front());
}

void Database::Raw(const std::string& sql) {
  Observe(sql, {});
  try {
    connection_->Raw(sql);
  } catch (const DriverError& e) {
    faulted_ = true;
    lost_ = lost_ || e.unavailable();
    Fail(sql, e);
  }
}

void Database::Begin(bool write) {
  if (in_transaction_) throw std::logic_error("nested transaction");
  // The turn comes before BEGIN, so that writers of this process queue for it instead of colliding
  // on the file's lock. False means going on without the turn, and LeaveGate then has nothing to
  // give back.
  if (write && connection_->gate) holds_gate_ = EnterTurn(*connection_->gate, connection_->gate_wait_ms);
  // This text is for the observer and the fault; the driver picks its own by the Control code.
  const char* sql = dialect_.Begin(write);
  Observe(sql, {});
  try {
    connection_->Control(write ? kBeginWrite : kBegin);
  } catch (const DriverError& e) {
    faulted_ = true;
    lost_ = lost_ || e.unavailable();
    // in_transaction_ is still false, so no Rollback would follow to give up the turn.
    LeaveGate();
    Fail(sql, e);
  }
  in_transaction_ = true;
}

void Database::Commit() {
  if (!in_transaction_) throw std::logic_error("commit without transaction");
  Observe("COMMIT", {});
  try {
    connection_->Control(kCommit);
  } catch (const DriverError& e) {
    faulted_ = true;
    lost_ = lost_ || e.unavailable();
    Fail("COMMIT", e);  // still open: the caller rolls back
  }
  // Reached only on success: after a failed COMMIT both the flag and the turn stay, so that
  // Rollback still acts.
  in_transaction_ = false;
  LeaveGate();
}

void Database::Rollback() {
  if (!in_transaction_) return;
  // Cleared before the statement runs, so a failed ROLLBACK is not tried again by the destructor.
  in_transaction_ = false;
  Observe("ROLLBACK", {});
  try {
    connection_->Control(kRollback);
  } catch (const DriverError& e) {
    faulted_ = true;
    lost_ = lost_ || e.unavailable();
    LeaveGate();
    Fail("ROLLBACK", e);
  }
  LeaveGate();
}

void Database::LeaveGate() {
  if (!holds_gate_) return;
  // Cleared first, which makes a second call harmless, as when the destructor calls this after
  // Rollback already has.
  holds_gate_ = false;
  LeaveTurn(*connection_->gate);
}

std::unique_ptr<Database> Open(const std::string& uri, const ConnectOptions& options) {
  Dialect dialect;
  std::unique_ptr<Database::Connection> connection;
  try {
    if (uri.rfind("postgresql://", 0) == 0 || uri.rfind("postgres://", 0) == 0) {
      // Set before the connection is opened, because the handler below names the database by it.
      dialect.backend = Backend::Postgresql;
      connection = OpenPostgres(uri, options);
    } else {
      // Whatever lacks a PostgreSQL prefix lands here, a plain file path included.
      connection = OpenSqliteDatabase(uri, options);
    }
  } catch (const std::exception& e) {
    // The driver's text names host and port (and the URI a password): the
    // log has it, under the incident id the caller is told.
    throw Fault(e, std::string("opening the ") + (dialect.backend == Backend::Postgresql ? "PostgreSQL" : "SQLite") +
                              " database");
  }
  return std::make_unique<Database>(dialect, std::move(connection));
}

}  // namespace server::db
