#pragma once
// What retman-server's command line builds on: opening a database by URI,
// creating the schema, seeding the demo plant, checking the ledger and making
// the Service that the network side serves.
//
// A database URI is a SQLite file path (or "sqlite:PATH") or a
// "postgresql://user@host:port/db" URI.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/db/pool.h"
#include "server/service.h"
#include "server/service/throttle.h"

namespace server {

struct ServiceOptions {
  // Seconds an order edit lock survives without a call from its holder.
  int lock_lease_seconds = 300;
  // SQLite: synchronous=FULL instead of NORMAL.
  bool sqlite_full_sync = false;
  // Seconds a ticket issued on a password login stays valid.
  int ticket_lifetime_seconds = 12 * 3600;
  // The clock in Unix seconds (leases, sessions, tickets, the server date).
  // Empty: the system clock. Tests set it to move time.
  std::function<std::int64_t()> clock;
  // How often passwords may be tried (server/service/throttle.h).
  ThrottleOptions throttle;
  // The database connections the sessions share (server/db/pool.h): how
  // many, how long a call waits for one, and the timeouts each connection
  // runs under.
  db::PoolOptions pool;
  // Sessions one operator may have open on this instance at once.
  std::size_t max_sessions_per_operator = 32;
  // This instance's name among those sharing the database, the same across
  // its restarts (see InstanceIdFrom): a restart ends the sessions its
  // previous run left. Empty: a name of its own for this run only.
  std::string instance_id;
  // How often the instance tells the database it is alive and sweeps the
  // sessions (and edit locks) of instances silent for longer than they
  // promised. Zero: a quarter of instance_timeout.
  std::chrono::milliseconds heartbeat{0};
  // Silent for longer, this instance counts as dead to the others, which
  // free its sessions' edit locks. Zero: four heartbeats, at least 2 s (4 s
  // with the default heartbeat).
  std::chrono::seconds instance_timeout{0};
};

// The instance name kept in `data_dir` (file "retman-server.instance"),
// made and stored on the first start. Throws std::runtime_error when the
// folder cannot hold it.
std::string InstanceIdFrom(const std::string& data_dir);
// Where an instance keeps its name when no folder is given: the service's
// state folder ($STATE_DIRECTORY), else the user's ($XDG_STATE_HOME or
// ~/.local/state, under retman-server), made when missing.
std::string DefaultDataDir();
// Letters, digits, ".", "-" and "_", 1 to 40 of them.
bool ValidInstanceId(std::string_view id);

// Brings the database to this server's schema version (schema/migrations.h):
// the whole schema on an empty one, the pending migrations in one
// transaction on an older one, nothing on one at the version. Throws
// schema::VersionMismatch for a newer database.
void InitSchema(const std::string& db_uri);

// The SQLite file a database URI names; empty for a PostgreSQL URI.
std::string SqliteFileOf(const std::string& db_uri);

struct BackupResult {
  std::int64_t pages = 0, page_size = 0;
};
// Copies a SQLite database, as it stands at one instant, into `file` with
// SQLite's online backup while other connections go on writing: the copy is
// written beside `file`, checked, and then renamed over it. Throws
// std::runtime_error for a PostgreSQL URI (pg_dump backs those up) or when
// the copy cannot be made.
BackupResult BackupDatabase(const std::string& db_uri, const std::string& file);

struct SeedOptions {
  // Argon2id cost of the seeded passwords: tests use the minimum so that
  // seeding costs microseconds (an operator's first login then upgrades his
  // hash); a real seed uses the standard cost.
  bool minimum_hash_cost = false;
};

// Loads the demo plant (branches, products, lots, orders, operators...).
// REQUIRES: InitSchema ran; refuses to seed a database that already has data.
void SeedDemo(const std::string& db_uri, const SeedOptions& options = {});

struct LedgerProblem {
  std::string position;  // branch/product/warehouse/location/lot/sub-lot
  double stored = 0, from_movements = 0;
  std::string what;      // "current balance" or "balance on dd/mm/yyyy"
};
// Verifies that every position's current and daily balances equal the sum of
// its launch items. Empty when the ledger is sound.
std::vector<LedgerProblem> CheckLedger(const std::string& db_uri);

std::unique_ptr<Service> MakeService(const std::string& db_uri, const ServiceOptions& options = {});

}  // namespace server
