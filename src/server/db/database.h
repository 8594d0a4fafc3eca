#pragma once
// Database: one connection to the server's database (SQLite file or
// PostgreSQL), the only door through which server code reaches storage.
//
// Owned by one Session (or by a one-shot command such as --init); used by one
// thread at a time. Statements are written with "?" placeholders, prepared
// once per connection and reused (the cache key is the SQL text), and every
// value is bound, never spliced into the text; BEGIN, COMMIT and ROLLBACK are
// prepared once too. Rows are read by the drivers' typed column calls
// (libsqlite3, libpq). Dialect differences live in Dialect (dialect.h) and
// nowhere else.
//
// SQLite connections are opened without SQLite's own mutex (one thread at a
// time is this class's contract), and the write transactions of one process
// on one file take turns inside the process, waiting on a gate instead of
// sleeping in SQLite's busy handler; readers are not held, WAL lets them run
// beside the writer. Work run in the writers' turn (Serialized) writes
// through one connection the turn keeps, whose cache a write of another
// connection would otherwise empty before every transaction; the work run
// in one turn is committed as one group, each piece's transactions
// savepoints of the group's, and returns once the group's COMMIT is made.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/data/packet.h"
#include "kit/data/variant.h"
#include "server/db/dialect.h"

namespace server::db {

// One row of a result, values already turned into variants (text, integer,
// double or null). Columns are read by position, in SELECT order.
using ResultRow = std::vector<kit::Variant>;
using Rows = std::vector<ResultRow>;

struct ConnectOptions {
  bool sqlite_full_sync = false;
  int busy_timeout_ms = 5000;
  // PostgreSQL: a statement running longer, a lock waited for longer, or a
  // transaction left open without a statement for longer is ended by the
  // database, so that one stalled instance cannot hold every other one back.
  // Zero: no limit.
  int statement_timeout_ms = 30000;
  int lock_timeout_ms = 5000;
  int idle_in_transaction_timeout_ms = 15000;
  // PostgreSQL: the name the connection shows in pg_stat_activity. Letters,
  // digits and ".-_ " only.
  std::string application_name;
};

class Database {
 public:
  // The driver's connection; made by Open().
  struct Connection;
  Database(Dialect dialect, std::unique_ptr<Connection> connection);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const Dialect& dialect() const { return dialect_; }

  // Runs a statement that returns no rows; answers the rows it affected.
  std::int64_t Exec(std::string_view sql, const std::vector<kit::Variant>& params = {});
  // Runs a query and collects every row.
  Rows Query(std::string_view sql, const std::vector<kit::Variant>& params = {});
  // The same, the rows read straight into a packet's row store (MakePacket).
  kit::RowTable QueryTable(std::string_view sql, const std::vector<kit::Variant>& params = {});
  // First row, or an empty row when there is none.
  ResultRow QueryRow(std::string_view sql, const std::vector<kit::Variant>& params = {});
  // First column of the first row; null when there is no row.
  kit::Variant QueryValue(std::string_view sql, const std::vector<kit::Variant>& params = {});

  // Raw statement without parameters (PRAGMA, DDL). Not cached.
  void Raw(const std::string& sql);

  // Runs `work` (which opens its own transactions) as the process's one
  // writer of the SQLite file when `write`, else at once; on PostgreSQL at
  // once. The work may run on the thread that holds the writers' turn while
  // this one waits (each connection is still used by one thread at a time),
  // so it must not depend on which thread runs it. On SQLite its
  // transactions are savepoints of its group's one transaction: it comes
  // back once the group is committed, with the group's error when that
  // failed even if its own transactions committed (what it changed in
  // memory is the caller's to undo). Exceptions come back.
  void Serialized(bool write, const std::function<void()>& work);

  // Transaction control, for Transaction (transaction.h). Begin(true) on
  // SQLite first waits its turn among the process's writers of the file.
  void Begin(bool write);
  void Commit();
  void Rollback();
  bool in_transaction() const { return in_transaction_; }
  // True once a statement failed in the driver: the connection may be lost
  // (the backend ended it), so its owner drops it rather than lend it again.
  bool faulted() const { return faulted_; }
  // True once the database was found unavailable through it (the
  // connection lost): its pool's other idle connections are likely lost too.
  bool lost() const { return lost_; }
  void set_in_transaction(bool b) { in_transaction_ = b; }

 private:
  void Control(int which);
  void LeaveGate();

  Dialect dialect_;
  std::unique_ptr<Connection> connection_;
  bool in_transaction_ = false;
  bool faulted_ = false;
  bool lost_ = false;
  bool holds_gate_ = false;
};

// Sees every statement any connection runs, with its values, before it runs
// (BEGIN and COMMIT too, with no values). For tools that replay the work of a
// call against a bare driver; set while no statement runs, nullptr to stop.
using StatementObserver = std::function<void(std::string_view sql, const std::vector<kit::Variant>& params)>;
void SetStatementObserver(StatementObserver observer);

// Opens a database by URI: "postgresql://..." or "postgres://..." for
// PostgreSQL, "sqlite:PATH" or a plain path for SQLite. SQLite connections get
// WAL, synchronous NORMAL (FULL on request), a busy timeout and foreign keys.
// PostgreSQL connections get the timeouts and name of `options`.
// Throws rpc::ServerError(Database) when it cannot connect; the driver's text
// (which names host and port) goes to the log only, under an incident id.
std::unique_ptr<Database> Open(const std::string& uri, const ConnectOptions& options = {});

}  // namespace server::db
