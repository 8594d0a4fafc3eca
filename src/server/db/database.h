#pragma once
// Database: one connection to the server's database (SQLite file or
// PostgreSQL), the only door through which server code reaches storage.
//
// Owned by one Session (or by a one-shot command such as --init); used by one
// thread at a time. Statements are written with "?" placeholders, prepared
// once per connection and reused (the cache key is the SQL text plus the
// kinds of the values bound), and every value is bound, never spliced into
// the text. Dialect differences live in Dialect (dialect.h) and nowhere else.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/data/variant.h"
#include "server/db/dialect.h"

namespace soci {
class session;
}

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
  Database(Dialect dialect, std::unique_ptr<soci::session> session);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const Dialect& dialect() const { return dialect_; }

  // Runs a statement that returns no rows; answers the rows it affected.
  std::int64_t Exec(std::string_view sql, const std::vector<kit::Variant>& params = {});
  // Runs a query and collects every row.
  Rows Query(std::string_view sql, const std::vector<kit::Variant>& params = {});
  // First row, or an empty row when there is none.
  ResultRow QueryRow(std::string_view sql, const std::vector<kit::Variant>& params = {});
  // First column of the first row; null when there is no row.
  kit::Variant QueryValue(std::string_view sql, const std::vector<kit::Variant>& params = {});

  // Raw statement without parameters (PRAGMA, BEGIN, DDL). Not cached.
  void Raw(const std::string& sql);

  bool in_transaction() const { return in_transaction_; }
  // True once a statement failed in the driver: the connection may be lost
  // (the backend ended it), and SOCI leaks a bound buffer when a prepared
  // statement that failed is run again, so its owner drops it.
  bool faulted() const { return faulted_; }
  void set_in_transaction(bool b) { in_transaction_ = b; }

 private:
  struct Prepared;
  Prepared& Prepare(std::string_view sql, const std::vector<kit::Variant>& params, bool returns_rows);

  Dialect dialect_;
  std::unique_ptr<soci::session> session_;
  std::map<std::string, std::unique_ptr<Prepared>, std::less<>> cache_;
  bool in_transaction_ = false;
  bool faulted_ = false;
};

// Opens a database by URI: "postgresql://..." or "postgres://..." for
// PostgreSQL, "sqlite:PATH" or a plain path for SQLite. SQLite connections get
// WAL, synchronous NORMAL (FULL on request), a busy timeout and foreign keys.
// PostgreSQL connections get the timeouts and name of `options`.
// Throws rpc::ServerError(Database) when it cannot connect; the driver's text
// (which names host and port) goes to the log only, under an incident id.
std::unique_ptr<Database> Open(const std::string& uri, const ConnectOptions& options = {});

}  // namespace server::db
