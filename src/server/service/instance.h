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
//     the others once its heartbeat is older than the lock lease.
// The heartbeat also retries session ends that failed (the pool was busy, the
// database away) and drops expired tickets, outside any login.
//
// On PostgreSQL the name is held by an advisory lock for the life of the
// process, so a second live process given the same name refuses to start
// instead of ending the first one's sessions.
//
// Thread-safe.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/db/pool.h"

namespace server {

struct InstanceOptions {
  std::string id;  // ValidInstanceId
  std::int64_t lease_seconds = 300;
  std::chrono::milliseconds heartbeat{0};  // zero: lease / 4 within 1 to 60 s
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
  void Sweep(db::Database& db);

  db::Pool& pool_;
  InstanceOptions options_;
  std::unique_ptr<db::Database> keeper_;  // PostgreSQL: holds the name's advisory lock
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::int64_t> pending_ends_;
  std::thread thread_;
};

// Ends a session: its edit locks and its row, in one transaction.
void EndSession(db::Database& db, std::int64_t session);

}  // namespace server
