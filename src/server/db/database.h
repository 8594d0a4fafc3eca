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
#include <functional>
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
  void set_in_transaction(bool b) { in_transaction_ = b; }

 private:
  struct Prepared;
  Prepared& Prepare(std::string_view sql, const std::vector<kit::Variant>& params, bool returns_rows);

  Dialect dialect_;
  std::unique_ptr<soci::session> session_;
  std::map<std::string, std::unique_ptr<Prepared>, std::less<>> cache_;
  bool in_transaction_ = false;
};

// Sees every statement any connection runs, with its values, before it runs
// (BEGIN and COMMIT too, with no values). For tools that replay the work of a
// call against a bare driver; set while no statement runs, nullptr to stop.
using StatementObserver = std::function<void(std::string_view sql, const std::vector<kit::Variant>& params)>;
void SetStatementObserver(StatementObserver observer);

// Opens a database by URI: "postgresql://..." or "postgres://..." for
// PostgreSQL, "sqlite:PATH" or a plain path for SQLite. SQLite connections get
// WAL, synchronous NORMAL (FULL on request), a busy timeout and foreign keys.
// Throws rpc::ServerError(Database) with a clear detail when it cannot connect.
std::unique_ptr<Database> Open(const std::string& uri, const ConnectOptions& options = {});

}  // namespace server::db
