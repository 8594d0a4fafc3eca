#include "server/service/instance.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

#include "server/db/transaction.h"

namespace server {

namespace {

// The advisory lock class of instance names on PostgreSQL ("RETI"); the
// second key is the name's, within the schema.
constexpr std::int64_t kInstanceLockKey = 0x52455449;

std::chrono::milliseconds Interval(const InstanceOptions& o) {
  using namespace std::chrono;
  if (o.heartbeat.count() > 0) return o.heartbeat;
  return std::clamp<milliseconds>(duration_cast<milliseconds>(seconds(o.lease_seconds)) / 4, seconds(1), seconds(60));
}

// Every session of instance `id`, with its locks.
std::int64_t EndSessionsOf(db::Database& db, const std::string& id) {
  db.Exec("DELETE FROM TRAVAOP WHERE NRSESSAO IN (SELECT NRSESSAO FROM SESSAO WHERE IDINSTANCIA = ?)", {id});
  return db.Exec("DELETE FROM SESSAO WHERE IDINSTANCIA = ?", {id});
}

// The rows of `table` matching `where` that no other transaction holds.
// On PostgreSQL a row another instance's transaction holds (that instance
// stopped, say, in the middle of its own sweep) is left for a later sweep
// instead of waited on; SQLite's write transaction holds no row alone.
std::int64_t DeleteUnheld(db::Database& db, const std::string& table, const std::string& where,
                          const std::vector<kit::Variant>& params) {
  if (db.dialect().is_sqlite()) return db.Exec("DELETE FROM " + table + " WHERE " + where, params);
  return db.Exec("DELETE FROM " + table + " WHERE ctid = ANY(ARRAY(SELECT ctid FROM " + table + " WHERE " + where +
                     " FOR UPDATE SKIP LOCKED))",
                 params);
}

}  // namespace

void EndSession(db::Database& db, std::int64_t session) {
  db::Transaction tx(db, true);
  db.Exec("DELETE FROM TRAVAOP WHERE NRSESSAO = ?", {session});
  db.Exec("DELETE FROM SESSAO WHERE NRSESSAO = ?", {session});
  tx.Commit();
}

Instance::Instance(const std::string& uri, db::Pool& pool, InstanceOptions options)
    : pool_(pool), options_(std::move(options)) {
  auto db = pool_.Acquire();
  if (!db->dialect().is_sqlite()) {
    // The process that held the name a moment ago (killed) may still have
    // its backend: give it a few seconds to go.
    db::ConnectOptions keeper = pool_.options().connect;
    keeper.application_name = "retman-server " + options_.id + " keeper";
    keeper_ = db::Open(uri, keeper);
    bool held = false;
    for (int attempt = 0; attempt < 50 && !held; ++attempt) {
      if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      held = keeper_->QueryValue("SELECT CASE WHEN pg_try_advisory_lock(CAST(? AS INTEGER), "
                                 "hashtext(current_schema() || '/' || ?)) THEN 1 ELSE 0 END",
                                 {kInstanceLockKey, options_.id})
                 .AsInteger() == 1;
    }
    if (!held)
      throw std::runtime_error("another running retman-server uses the instance id \"" + options_.id +
                               "\" on this database; give each instance its own --instance-id or --data-dir");
  }
  const std::string now = db->dialect().EpochNow();
  db::Transaction tx(*db, true);
  const std::int64_t ended = EndSessionsOf(*db, options_.id);
  db->Exec("INSERT INTO INSTANCIA (IDINSTANCIA, DTINICIO, DTVIVO) VALUES (?, " + now + ", " + now +
               ") ON CONFLICT (IDINSTANCIA) DO UPDATE SET DTINICIO = excluded.DTINICIO, DTVIVO = excluded.DTVIVO",
           {options_.id});
  tx.Commit();
  if (ended > 0)
    spdlog::warn("instance {}: ended {} session(s) its previous run left open", options_.id, ended);
  spdlog::info("instance {} started", options_.id);
  thread_ = std::thread([this] { Run(); });
}

Instance::~Instance() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  try {
    auto db = pool_.Acquire();
    db::Transaction tx(*db, true);
    EndSessionsOf(*db, options_.id);
    db->Exec("DELETE FROM INSTANCIA WHERE IDINSTANCIA = ?", {options_.id});
    tx.Commit();
  } catch (const std::exception& e) {
    spdlog::warn("instance {}: could not remove its row at the stop: {}", options_.id, e.what());
  }
  // The keeper's connection closing gives the name's advisory lock back.
}

void Instance::EndLater(std::int64_t session) {
  std::lock_guard lock(mutex_);
  pending_ends_.push_back(session);
}

void Instance::Run() {
  const auto every = Interval(options_);
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, every, [&] { return stopping_; })) {
    lock.unlock();
    Beat();
    lock.lock();
  }
}

void Instance::Beat() {
  try {
    auto db = pool_.Acquire();
    const std::string now = db->dialect().EpochNow();
    {
      // Re-made when the others swept it while this instance was stopped.
      db::Transaction tx(*db, true);
      db->Exec("INSERT INTO INSTANCIA (IDINSTANCIA, DTINICIO, DTVIVO) VALUES (?, " + now + ", " + now +
                   ") ON CONFLICT (IDINSTANCIA) DO UPDATE SET DTVIVO = excluded.DTVIVO",
               {options_.id});
      tx.Commit();
    }
    std::vector<std::int64_t> ends;
    {
      std::lock_guard lock(mutex_);
      ends.swap(pending_ends_);
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
      try {
        EndSession(*db, ends[i]);
        spdlog::info("session {} ended late", ends[i]);
      } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        pending_ends_.insert(pending_ends_.end(), ends.begin() + static_cast<std::ptrdiff_t>(i), ends.end());
        throw;
      }
    }
    Sweep(*db);
  } catch (const std::exception& e) {
    spdlog::warn("instance {}: heartbeat failed: {}", options_.id, e.what());
  }
}

void Instance::Sweep(db::Database& db) {
  const std::string now = db.dialect().EpochNow();
  // A session belongs to a live instance, or to none any more: rows of an
  // instance silent past the lease (crashed, or gone for good) and rows
  // naming no instance (made before sessions named theirs) go, and then
  // every lock whose session is gone.
  const std::string live = "SELECT IDINSTANCIA FROM INSTANCIA WHERE DTVIVO + ? > " + now;
  const std::string orphans = "IDINSTANCIA IS NULL OR IDINSTANCIA NOT IN (" + live + ")";
  const std::vector<kit::Variant> lease = {options_.lease_seconds};
  // Locks go by their session being gone, not by the instance test again:
  // on PostgreSQL each statement sees the heartbeats committed before it.
  db::Transaction tx(db, true);
  const std::int64_t sessions = DeleteUnheld(db, "SESSAO", orphans, lease);
  DeleteUnheld(db, "TRAVAOP", "NOT EXISTS (SELECT 1 FROM SESSAO S WHERE S.NRSESSAO = TRAVAOP.NRSESSAO)", {});
  const std::int64_t instances = DeleteUnheld(db, "INSTANCIA", "DTVIVO + ? <= " + now, lease);
  const std::int64_t clock_now = options_.clock ? options_.clock()
                                                : std::chrono::duration_cast<std::chrono::seconds>(
                                                      std::chrono::system_clock::now().time_since_epoch())
                                                      .count();
  DeleteUnheld(db, "TICKET", "DTEXPIRA <= ?", {clock_now});
  tx.Commit();
  if (sessions > 0 || instances > 0)
    spdlog::warn("instance {}: swept {} session(s) of {} instance(s) silent for over {} s", options_.id, sessions,
                 instances, options_.lease_seconds);
}

}  // namespace server
