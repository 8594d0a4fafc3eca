#pragma once
// Instance: one retman-server process among those sharing a database, known
// by a name that stays the same across its restarts.
//
// Its sessions' rows name it (SESSAO.IDINSTANCIA), and it tells the database
// it is alive (INSTANCIA.DTVIVO, on the database's clock) every heartbeat.
// So a crash costs nothing lasting:
//   - started again, it ends at once the sessions (and their edit locks) its
//     previous run left;
//   - an instance that never comes back has its sessions and locks swept by
//     the others once its heartbeat is older than the silence it promised
//     (INSTANCIA.NRPRAZO, a few heartbeats), not the lock lease. An instance
//     judges the others' heartbeats only once its own have been written
//     again for that long: when the database was away for everyone, the
//     first back does not take the others for dead.
// The heartbeat also retries session ends that failed (the pool was busy, the
// database away) and drops expired tickets, outside any login.
//
// On PostgreSQL the name is held by an advisory lock for the life of the
// process, so a second live process given the same name refuses to start
// instead of ending the first one's sessions. The connection holding it
// writes the heartbeats (a busy pool never delays them); when it is lost
// (the database restarted or failed over to its standby), the lock is taken
// again on the database the URI now reaches before the next heartbeat.
//
// Thread-safe.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/db/pool.h"

namespace server {

struct InstanceOptions {
  std::string id;  // ValidInstanceId
  std::int64_t lease_seconds = 300;
  std::chrono::milliseconds heartbeat{0};  // zero: a quarter of dead_after
  // Silent for longer, the instance counts as dead to the others. Zero: four
  // heartbeats, at least 2 s (4 s with the default heartbeat).
  std::chrono::seconds dead_after{0};
  // The clock tickets expire by (the service's).
  std::function<std::int64_t()> clock;
};

class Instance {
 public:
  // Takes the name, ends what an earlier run under it left, starts the
  // heartbeat. Throws std::runtime_error when another live process holds
  // the name.
  Instance(const std::string& uri, db::Pool& pool, InstanceOptions options);
  ~Instance();  // stops the heartbeat and removes the instance's row
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const std::string& id() const { return options_.id; }
  // A session whose end could not be written: the heartbeat ends it later.
  void EndLater(std::int64_t session);
  // One heartbeat now (tests; the thread runs them on its own).
  void Beat();

 private:
  void Run();
  void Sweep(db::Database& db, bool judge);
  // The connection the heartbeat writes through: the keeper, taken again
  // with the name's lock when it was lost (PostgreSQL), or one of the pool.
  db::Database& Keeper();
  bool TakeName(db::Database& db, int attempts);

  db::Pool& pool_;
  InstanceOptions options_;
  const std::string uri_;
  const std::chrono::milliseconds every_;
  const std::chrono::seconds dead_after_;
  bool keeps_name_ = false;
  std::unique_ptr<db::Database> keeper_;  // PostgreSQL: holds the name's advisory lock
  // Since when the heartbeats have been written without a failure.
  std::optional<std::chrono::steady_clock::time_point> beating_since_;
  std::mutex mutex_, beat_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::int64_t> pending_ends_;
  std::thread thread_;
};

// Ends a session: its edit locks and its row, in one transaction.
void EndSession(db::Database& db, std::int64_t session);

}  // namespace server
