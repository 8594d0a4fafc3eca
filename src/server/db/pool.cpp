#include "server/db/pool.h"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include "kit/rpc/error.h"
#include "server/metrics/metrics.h"

namespace server::db {

Pool::Lease& Pool::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    if (pool_ && db_) pool_->GiveBack(std::move(db_));
    pool_ = other.pool_;
    db_ = std::move(other.db_);
    other.pool_ = nullptr;
  }
  return *this;
}

Pool::Lease::~Lease() {
  if (pool_ && db_) pool_->GiveBack(std::move(db_));
}

Pool::Pool(std::string uri, PoolOptions options) : uri_(std::move(uri)), options_(std::move(options)) {}

Pool::~Pool() {
  std::lock_guard lock(mutex_);
  idle_.clear();
}

Pool::Lease Pool::Acquire() {
  std::unique_lock lock(mutex_);
  const std::size_t size = std::max<std::size_t>(1, options_.size);
  if (idle_.empty() && open_ >= size) metrics::Get().pool_waits.Add();
  if (!freed_.wait_for(lock, options_.wait, [&] { return !idle_.empty() || open_ < size; })) {
    metrics::Get().pool_timeouts.Add();
    spdlog::warn("database pool: all {} connections busy for {} ms", size, options_.wait.count());
    throw rpc::ServerError(rpc::ErrorCode::Database,
                           fmt::format("servidor ocupado: as {} conexões com o banco estão em uso; tente de novo", size));
  }
  ++lent_;
  metrics::Get().pool_in_use.Add();
  peak_lent_ = std::max(peak_lent_, lent_);
  if (!idle_.empty()) {
    // The most recently used first: its statements are the warmest.
    auto db = std::move(idle_.back());
    idle_.pop_back();
    return Lease(this, std::move(db));
  }
  ++open_;
  lock.unlock();
  try {
    return Lease(this, Open(uri_, options_.connect));
  } catch (...) {
    lock.lock();
    --open_;
    --lent_;
  metrics::Get().pool_in_use.Sub();
    freed_.notify_one();
    throw;
  }
}

void Pool::GiveBack(std::unique_ptr<Database> db) {
  // A connection left inside a transaction whose rollback failed, or on
  // which a statement failed, is not lent again.
  const bool keep = !db->in_transaction() && !db->faulted();
  const bool lost = db->lost();
  if (!keep) {
    spdlog::debug("database pool: dropping a connection {}",
                  db->in_transaction() ? "left inside a transaction" : "on which a statement failed");
    db.reset();
  }
  std::lock_guard lock(mutex_);
  --lent_;
  metrics::Get().pool_in_use.Sub();
  if (keep) {
    idle_.push_back(std::move(db));
  } else {
    --open_;
    if (lost) {
      // The database went away (restarted, failed over): the idle
      // connections were to it too, and would fail their next call.
      open_ -= idle_.size();
      idle_.clear();
    }
  }
  freed_.notify_one();
}

std::size_t Pool::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::size_t Pool::peak_lent() const {
  std::lock_guard lock(mutex_);
  return peak_lent_;
}

}  // namespace server::db
