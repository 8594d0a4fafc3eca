#pragma once
// Dialect: every difference between the SQL the server speaks to SQLite and
// to PostgreSQL, in one place. Everything else is written once, in the
// subset both accept (VARCHAR, DOUBLE PRECISION, BIGINT, INSERT ... ON
// CONFLICT, UPDATE ... RETURNING).

#include <string>

namespace server::db {

enum class Backend { Sqlite, Postgresql };

struct Dialect {
  Backend backend = Backend::Sqlite;

  // Opens a unit of work. SQLite takes the write lock up front for writes so
  // that two writers never deadlock upgrading a read lock.
  const char* Begin(bool write) const {
    if (backend == Backend::Sqlite) return write ? "BEGIN IMMEDIATE" : "BEGIN";
    return "BEGIN";
  }
  // Row lock for read-modify-write; SQLite's write transaction already
  // serialises writers.
  const char* ForUpdate() const { return backend == Backend::Postgresql ? " FOR UPDATE" : ""; }
  // The same for a row whose key stays: rows referencing it can still be
  // written meanwhile (their foreign-key checks share the key only).
  const char* ForNoKeyUpdate() const { return backend == Backend::Postgresql ? " FOR NO KEY UPDATE" : ""; }
  // The database's own clock in Unix seconds, for values every instance must
  // agree on (lock leases): instances' clocks may differ, the database's is one.
  const char* EpochNow() const {
    return backend == Backend::Postgresql ? "CAST(EXTRACT(EPOCH FROM CURRENT_TIMESTAMP) AS BIGINT)"
                                          : "CAST(strftime('%s', 'now') AS INTEGER)";
  }
  bool is_sqlite() const { return backend == Backend::Sqlite; }
};

}  // namespace server::db
