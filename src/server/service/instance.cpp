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

std::chrono::seconds DeadAfter(const InstanceOptions& o) {
  using namespace std::chrono;
  if (o.dead_after.count() > 0) return o.dead_after;
  if (o.heartbeat.count() > 0) return std::max<seconds>(seconds(2), ceil<seconds>(o.heartbeat * 4));
  return seconds(4);
}

std::chrono::milliseconds Interval(const InstanceOptions& o) {
  using namespace std::chrono;
  if (o.heartbeat.count() > 0) return o.heartbeat;
  return duration_cast<milliseconds>(DeadAfter(o)) / 4;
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
    : pool_(pool), options_(std::move(options)), uri_(uri), every_(Interval(options_)), dead_after_(DeadAfter(options_)) {
  auto db = pool_.Acquire();
  if (!db->dialect().is_sqlite()) {
    // The process that held the name a moment ago (killed) may still have
    // its backend: give it a few seconds to go.
    db::ConnectOptions keeper = pool_.options().connect;
    keeper.application_name = "retman-server " + options_.id + " keeper";
    keeper_ = db::Open(uri, keeper);
    keeps_name_ = true;
    if (!TakeName(*keeper_, 50))
      throw std::runtime_error("another running retman-server uses the instance id \"" + options_.id +
                               "\" on this database; give each instance its own --instance-id or --data-dir");
  }
  const std::string now = db->dialect().EpochNow();
  db::Transaction tx(*db, true);
  const std::int64_t ended = EndSessionsOf(*db, options_.id);
  db->Exec("INSERT INTO INSTANCIA (IDINSTANCIA, DTINICIO, DTVIVO, NRPRAZO) VALUES (?, " + now + ", " + now +
               ", ?) ON CONFLICT (IDINSTANCIA) DO UPDATE SET DTINICIO = excluded.DTINICIO, DTVIVO = excluded.DTVIVO, "
               "NRPRAZO = excluded.NRPRAZO",
           {options_.id, static_cast<std::int64_t>(dead_after_.count())});
  tx.Commit();
  beating_since_ = std::chrono::steady_clock::now();
  if (ended > 0)
    spdlog::warn("instance {}: ended {} session(s) its previous run left open", options_.id, ended);
  spdlog::info("instance {} started", options_.id);
  thread_ = std::thread([this] { Run(); });
}

bool Instance::TakeName(db::Database& db, int attempts) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (db.QueryValue("SELECT CASE WHEN pg_try_advisory_lock(CAST(? AS INTEGER), "
                      "hashtext(current_schema() || '/' || ?)) THEN 1 ELSE 0 END",
                      {kInstanceLockKey, options_.id})
            .AsInteger() == 1)
      return true;
  }
  return false;
}

db::Database& Instance::Keeper() {
  if (keeper_ && !keeper_->faulted()) return *keeper_;
  keeper_.reset();
  db::ConnectOptions o = pool_.options().connect;
  o.application_name = "retman-server " + options_.id + " keeper";
  auto keeper = db::Open(uri_, o);
  // A few heartbeats' time for the backend of a process that held the name
  // on this database (this one's own, lost, included) to go.
  if (!TakeName(*keeper, 30)) {
    spdlog::error("instance {}: another running retman-server holds the instance id on the database reached now; "
                  "this instance writes no heartbeat until it is free",
                  options_.id);
    throw std::runtime_error("instance id held by another process");
  }
  spdlog::warn("instance {}: the instance id is held again on the database reached now", options_.id);
  keeper_ = std::move(keeper);
  return *keeper_;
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
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, every_, [&] { return stopping_; })) {
    lock.unlock();
    Beat();
    lock.lock();
  }
}

void Instance::Beat() {
  std::lock_guard beating(beat_);  // the keeper serves one heartbeat at a time
  try {
    std::optional<db::Pool::Lease> lease;
    if (!keeps_name_) lease.emplace(pool_.Acquire());
    db::Database& db = keeps_name_ ? Keeper() : **lease;
    const std::string now = db.dialect().EpochNow();
    {
      // Re-made when the others swept it while this instance was stopped.
      db::Transaction tx(db, true);
      db.Exec("INSERT INTO INSTANCIA (IDINSTANCIA, DTINICIO, DTVIVO, NRPRAZO) VALUES (?, " + now + ", " + now +
                  ", ?) ON CONFLICT (IDINSTANCIA) DO UPDATE SET DTVIVO = excluded.DTVIVO, NRPRAZO = excluded.NRPRAZO",
              {options_.id, static_cast<std::int64_t>(dead_after_.count())});
      tx.Commit();
    }
    const auto steady = std::chrono::steady_clock::now();
    if (!beating_since_) beating_since_ = steady;
    std::vector<std::int64_t> ends;
    {
      std::lock_guard lock(mutex_);
      ends.swap(pending_ends_);
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
      try {
        EndSession(db, ends[i]);
        spdlog::info("session {} ended late", ends[i]);
      } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        pending_ends_.insert(pending_ends_.end(), ends.begin() + static_cast<std::ptrdiff_t>(i), ends.end());
        throw;
      }
    }
    // The others had as long as this one to write theirs since it could.
    Sweep(db, steady - *beating_since_ >= dead_after_);
  } catch (const std::exception& e) {
    beating_since_.reset();
    spdlog::warn("instance {}: heartbeat failed: {}", options_.id, e.what());
  }
}

void Instance::Sweep(db::Database& db, bool judge) {
  const std::string now = db.dialect().EpochNow();
  // A session belongs to a live instance, or to none any more: rows of an
  // instance silent past its promised silence (crashed, or gone for good)
  // and rows naming no instance (made before sessions named theirs, or of
  // an instance stopped) go, and then every lock whose session is gone.
  // Until this instance may judge heartbeats, every instance on file lives.
  // An instance from before instances promised one is judged by the lease.
  const std::string silent = "DTVIVO + COALESCE(NRPRAZO, ?)";
  const std::string live = "SELECT IDINSTANCIA FROM INSTANCIA" + (judge ? " WHERE " + silent + " > " + now : "");
  const std::string orphans = "IDINSTANCIA IS NULL OR IDINSTANCIA NOT IN (" + live + ")";
  const std::vector<kit::Variant> lease = judge ? std::vector<kit::Variant>{options_.lease_seconds}
                                                : std::vector<kit::Variant>{};
  // Locks go by their session being gone, not by the instance test again:
  // on PostgreSQL each statement sees the heartbeats committed before it.
  db::Transaction tx(db, true);
  const std::int64_t sessions = DeleteUnheld(db, "SESSAO", orphans, lease);
  DeleteUnheld(db, "TRAVAOP", "NOT EXISTS (SELECT 1 FROM SESSAO S WHERE S.NRSESSAO = TRAVAOP.NRSESSAO)", {});
  const std::int64_t instances = judge ? DeleteUnheld(db, "INSTANCIA", silent + " <= " + now, lease) : 0;
  const std::int64_t clock_now = options_.clock ? options_.clock()
                                                : std::chrono::duration_cast<std::chrono::seconds>(
                                                      std::chrono::system_clock::now().time_since_epoch())
                                                      .count();
  DeleteUnheld(db, "TICKET", "DTEXPIRA <= ?", {clock_now});
  tx.Commit();
  if (sessions > 0 || instances > 0)
    spdlog::warn("instance {}: swept {} session(s) of {} instance(s) silent for longer than they promised",
                 options_.id, sessions, instances);
}

}  // namespace server
