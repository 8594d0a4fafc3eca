/*
 * Sets up and tears down what a bench runs on: a throwaway SQLite file, PostgreSQL schema or
 * PostgreSQL database, a server listening in the same process, and a loop that times one call. A
 * BenchDatabase yields a URI, InitSchema or Seed fills it, BenchServer serves it, and LogIn
 * connects a channel for MeasureOperatorCalls. An empty PostgreSQL URI selects SQLite throughout.
 */
#include "harness.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "kit/rpc/message.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// The random number and process id keep concurrent runs apart. The result goes unquoted into SQL
// and also into URIs, so for PostgreSQL `name` should be lower-case letters, digits and
// underscores.
std::string Unique(const std::string& name) {
  std::random_device rd;
  return name + "_" + std::to_string(rd()) + "_" + std::to_string(::getpid());
}

// The URI of database `name` on the server of `pg`.
std::string DatabaseUri(const std::string& pg, const std::string& name) {
  // The query is split off first, so that a slash inside it is not taken for the one before the
  // database name: a URI ending in /main?x=1 becomes /b?x=1 for database b.
  const auto q = pg.find('?');
  const std::string base = pg.substr(0, q), rest = q == std::string::npos ? "" : pg.substr(q);
  return base.substr(0, base.rfind('/') + 1) + name + rest;
}

}  // namespace

BenchDatabase::BenchDatabase(const std::string& name, const std::string& pg, Place place)
    : pg_(pg), name_(Unique(name)), place_(place) {
  if (pg_.empty()) {
    dir_ = (std::filesystem::temp_directory_path() / name_).string();
    std::filesystem::create_directories(dir_);
    uri_ = (std::filesystem::path(dir_) / "bench.db").string();
    return;
  }
  if (place_ == Place::Schema) {
    admin().Raw("CREATE SCHEMA " + name_);
    // %3D is an encoded equals sign: each connection opened with this URI gets the new schema as
    // its search_path, so unqualified table names resolve there.
    uri_ = pg_ + (pg_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + name_;
  } else {
    admin().Raw("CREATE DATABASE " + name_);
    uri_ = DatabaseUri(pg_, name_);
  }
}

BenchDatabase::BenchDatabase(const std::string& name, const BenchDatabase& from)
    : pg_(from.pg_), name_(Unique(name)), place_(Place::Database) {
  if (pg_.empty() || from.place_ != Place::Database)
    throw std::logic_error("only a PostgreSQL database of its own is copied");
  // PostgreSQL refuses to copy a template that other sessions are connected to, so close all
  // connections to `from` first.
  admin().Raw("CREATE DATABASE " + name_ + " TEMPLATE " + from.name_);
  uri_ = DatabaseUri(pg_, name_);
}

std::string PostgresUri(const char* arg) {
  if (arg && *arg) return arg;
  for (const char* name : {"RETMAN_BENCH_PG_URI", "RETMAN_TEST_PG_URI"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return {};
}

int OnEachBackend(const std::string& name, const std::string& pg,
                  const std::function<void(const char* backend, const std::string& uri)>& run) {
  int rc = 0;
  // The empty string stands for SQLite, which runs first; a failure there is reported and
  // PostgreSQL still gets its turn.
  for (const std::string& server : pg.empty() ? std::vector<std::string>{""} : std::vector<std::string>{"", pg}) {
    const char* backend = server.empty() ? "SQLite" : "PostgreSQL";
    try {
      BenchDatabase data(name, server);
      server::InitSchema(data.uri());
      run(backend, data.uri());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", backend, e.what());
      rc = 1;
    }
  }
  return rc;
}

// Errors are printed, not thrown, since an exception leaving a destructor ends the process.
BenchDatabase::~BenchDatabase() {
  try {
    if (pg_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    } else {
      admin().Raw("SET client_min_messages = warning");
      admin().Raw(place_ == Place::Schema ? "DROP SCHEMA " + name_ + " CASCADE"
                                          : "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench: could not remove %s: %s\n", name_.c_str(), e.what());
  }
}

void BenchDatabase::Seed(const server::SeedOptions& options) const {
  server::InitSchema(uri_);
  server::SeedDemo(uri_, options);
}

// Opened on first use, on the caller's database and not the bench's own, because PostgreSQL cannot
// drop the database a session is connected to.
server::db::Database& BenchDatabase::admin() {
  if (!admin_) admin_ = server::db::Open(pg_.empty() ? uri_ : pg_);
  return *admin_;
}

BenchServer::BenchServer(const std::string& uri, const server::ServiceOptions& options,
                         server::net::ListenerOptions listen)
    : service_(server::MakeService(uri, options)) {
  listen.port = 0;
  listener_ = std::make_unique<server::net::Listener>(*service_, listen);
  listener_->Start();
}

BenchServer::~BenchServer() { Stop(); }

void BenchServer::Stop() {
  // The listener refers to the service, so it goes first; a second call finds both pointers null.
  if (listener_) listener_->Stop();
  listener_.reset();
  service_.reset();
}

void LogIn(kit::Channel& channel, std::uint16_t port, const std::string& op, const std::string& password) {
  channel.Open("127.0.0.1", port, {rpc::kProtocolVersion, op, password, {}});
}

Latency MeasureOperatorCalls(kit::Channel& c, double seconds) {
  std::vector<double> t;
  Latency out;
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    const auto a = Clock::now();
    auto r = c.Call(kRetMan, "GetOperador", kit::Variant(kit::Variant::Array{"DEMO"}));
    t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
    if (!r.ok()) ++out.failures;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::sort(t.begin(), t.end());
  if (!t.empty()) {
    out.median_us = t[t.size() / 2];
    // With 200 sorted times this is index 198.
    out.p99_us = t[std::min(t.size() - 1, t.size() * 99 / 100)];
  }
  return out;
}

}  // namespace bench
