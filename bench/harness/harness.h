#pragma once
// The benches' one way to stand a server up: a throwaway database seeded
// with the demo plant, a server serving it on a free loopback port (in this
// process, or the retman-server executable beside the bench:
// server_process.h), and operators logged in to it over the wire. Each
// bench adds only what it measures.
//
// A BenchDatabase outlives the servers on it (declare it first): its
// destructor removes the file or drops the schema or database.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/net/channel.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/net/listener.h"
#include "server/service.h"

namespace bench {

inline constexpr const char* kRetMan = "ZUL47300.rdmRetMan";

// Where a bench's data lives: a SQLite file in a temporary folder, or, on a
// PostgreSQL server, a schema of its own (the URI then sets search_path) or
// a database of its own.
class BenchDatabase {
 public:
  enum class Place { Schema, Database };
  // `pg` empty: SQLite. `name` prefixes the folder, schema or database.
  explicit BenchDatabase(const std::string& name, const std::string& pg = {}, Place place = Place::Schema);
  // A copy of `from`, a PostgreSQL database of its own, made with CREATE
  // DATABASE ... TEMPLATE: nothing else may be connected to `from` meanwhile.
  BenchDatabase(const std::string& name, const BenchDatabase& from);
  ~BenchDatabase();
  BenchDatabase(const BenchDatabase&) = delete;
  BenchDatabase& operator=(const BenchDatabase&) = delete;

  const std::string& uri() const { return uri_; }
  bool postgres() const { return !pg_.empty(); }
  // The schema and the demo plant (the seed's options: hash cost).
  void Seed(const server::SeedOptions& options = {}) const;
  // A connection to the server the data lives on, outside its schema.
  server::db::Database& admin();

 private:
  std::string pg_, uri_, name_, dir_;
  Place place_;
  std::unique_ptr<server::db::Database> admin_;
};

// The PostgreSQL cluster a bench also runs on: `arg` when given, else
// RETMAN_BENCH_PG_URI, else RETMAN_TEST_PG_URI; empty for none.
std::string PostgresUri(const char* arg = nullptr);

// Runs `run` on an empty schema on SQLite and, when `pg` is given, on
// PostgreSQL, each in a BenchDatabase named `name`; a failure of one is
// printed and the other still runs. Answers 1 when either failed.
int OnEachBackend(const std::string& name, const std::string& pg,
                  const std::function<void(const char* backend, const std::string& uri)>& run);

// The service and its listener in this process, on any free port.
class BenchServer {
 public:
  explicit BenchServer(const std::string& uri, const server::ServiceOptions& options = {},
                       server::net::ListenerOptions listen = {});
  ~BenchServer();
  std::uint16_t port() const { return listener_->port(); }
  server::Service& service() { return *service_; }
  void Stop();

 private:
  std::unique_ptr<server::Service> service_;
  std::unique_ptr<server::net::Listener> listener_;
};

// Opens `channel` to the server on `port` and logs in; throws as Open does.
void LogIn(kit::Channel& channel, std::uint16_t port, const std::string& op = "DEMO",
           const std::string& password = "demo123");

// A logged-in operator's GetOperador calls one after the other, 20 ms
// apart, for `seconds`: median and 99th percentile.
struct Latency {
  double median_us = 0, p99_us = 0;
  int failures = 0;
};
Latency MeasureOperatorCalls(kit::Channel& channel, double seconds);

}  // namespace bench
