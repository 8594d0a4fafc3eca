#pragma once
// Pool: the database connections an instance's sessions share. A session
// borrows one for a call (or its login, or its end) and gives it back, so a
// thousand sessions need no more connections than calls run at once, and
// the database's max_connections is never reached by logins.
//
// At most `size` connections are open; a borrower finding none free waits up
// to `wait` and is then refused with a clear text. Connections are opened on
// demand, kept with their prepared statements, and dropped when they are
// given back inside a transaction or after a statement failed on them (the
// connection may be lost; Database::faulted); a connection found lost drops
// the idle ones with it (Database::lost).
//
// Thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/db/database.h"

namespace server::db {

struct PoolOptions {
  std::size_t size = 16;
  std::chrono::milliseconds wait{5000};
  ConnectOptions connect;
};

class Pool {
 public:
  // One borrowed connection; given back when destroyed.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept : pool_(other.pool_), db_(std::move(other.db_)) { other.pool_ = nullptr; }
    Lease& operator=(Lease&& other) noexcept;
    ~Lease();
    Database& operator*() const { return *db_; }
    Database* operator->() const { return db_.get(); }

   private:
    friend class Pool;
    Lease(Pool* pool, std::unique_ptr<Database> db) : pool_(pool), db_(std::move(db)) {}
    Pool* pool_ = nullptr;
    std::unique_ptr<Database> db_;
  };

  Pool(std::string uri, PoolOptions options);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Throws rpc::ServerError(Database) when no connection frees up within
  // the wait, or when a new one cannot be opened.
  Lease Acquire();

  std::size_t size() const { return options_.size; }
  const PoolOptions& options() const { return options_; }
  // Connections open now (lent and idle).
  std::size_t open() const;
  // The most that were ever lent at once.
  std::size_t peak_lent() const;

 private:
  void GiveBack(std::unique_ptr<Database> db);

  const std::string uri_;
  const PoolOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Database>> idle_;
  std::size_t open_ = 0, lent_ = 0, peak_lent_ = 0;
};

}  // namespace server::db
