// Figures of the server on PostgreSQL with many sessions open, printed (not
// asserted): how many of 150 logins succeed, how many connections the
// instance holds, and a logged-in operator's call latency (median and 99th
// percentile of GetOperador over the wire) first alone, then with the 150
// sessions open and idle, then with the 150 all calling as fast as they are
// answered. The server runs in this process with a pool of 16 connections
// on a schema of its own (dropped at the end), demo seed at the minimum
// Argon2id cost so that 150 logins take no minute.
//
// Usage: pool_bench postgresql://user@host:port/db [sessions, default 150]
//        (or RETMAN_BENCH_PG_URI)

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kit/net/channel.h"
#include "kit/rpc/message.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/net/listener.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;
using A = kit::Variant::Array;
constexpr const char* kRetMan = "ZUL47300.rdmRetMan";

struct Latency {
  double median_us = 0, p99_us = 0;
  int failures = 0;
};

Latency Measure(kit::Channel& c, double seconds) {
  std::vector<double> t;
  Latency out;
  auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    auto a = Clock::now();
    auto r = c.Call(kRetMan, "GetOperador", Variant(A{"DEMO"}));
    t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
    if (!r.ok()) ++out.failures;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::sort(t.begin(), t.end());
  if (!t.empty()) {
    out.median_us = t[t.size() / 2];
    out.p99_us = t[std::min(t.size() - 1, t.size() * 99 / 100)];
  }
  return out;
}

void Print(const char* what, const Latency& l) {
  std::printf("%-8s GetOperador median %.0f us, p99 %.0f us, failures %d\n", what, l.median_us, l.p99_us, l.failures);
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("RETMAN_BENCH_PG_URI");
  const std::string pg = argc > 1 ? argv[1] : env ? env : "";
  const int sessions_wanted = argc > 2 ? std::atoi(argv[2]) : 150;
  if (pg.empty()) {
    std::fprintf(stderr, "usage: pool_bench postgresql://user@host:port/db [sessions]\n");
    return 2;
  }
  spdlog::set_level(spdlog::level::off);
  std::random_device rd;
  const std::string schema = "pool_bench_" + std::to_string(rd());
  auto admin = server::db::Open(pg);
  admin->Raw("CREATE SCHEMA " + schema);
  const std::string uri = pg + (pg.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
  server::InitSchema(uri);
  server::SeedOptions seed;
  seed.minimum_hash_cost = true;
  server::SeedDemo(uri, seed);

  server::ServiceOptions options;
  options.pool.size = 16;  // pool
  options.max_sessions_per_operator = 100000;  // pool
  auto service = server::MakeService(uri, options);
  server::net::ListenerOptions listen;
  listen.port = 0;
  server::net::Listener listener(*service, listen);
  listener.Start();
  const std::uint16_t port = listener.port();
  auto backends = [&] {
    return admin->QueryValue("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                             "AND pid <> pg_backend_pid() AND application_name <> 'retman-server command'")
        .AsInteger();
  };

  kit::Channel operator_channel;
  operator_channel.Open("127.0.0.1", port, {rpc::kProtocolVersion, "DEMO", "demo123", {}});
  Latency quiet = Measure(operator_channel, 3.0);

  std::vector<std::unique_ptr<kit::Channel>> sessions;
  std::vector<const char*> codes;
  int refused = 0;
  std::string first_refusal;
  for (int i = 0; i < sessions_wanted; ++i) {
    auto c = std::make_unique<kit::Channel>();
    try {
      c->Open("127.0.0.1", port,
              {rpc::kProtocolVersion, i % 2 ? "JOAO" : "DEMO", i % 2 ? "joao123" : "demo123", {}});
      sessions.push_back(std::move(c));
      codes.push_back(i % 2 ? "JOAO" : "DEMO");
    } catch (const std::exception& e) {
      if (refused++ == 0) first_refusal = e.what();
    }
  }
  const auto backends_open = backends();
  Latency idle = Measure(operator_channel, 3.0);

  std::atomic<bool> stop{false};
  std::atomic<long> calls{0}, failed{0};
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < sessions.size(); ++i)
    callers.emplace_back([&, c = sessions[i].get(), code = codes[i]] {
      while (!stop) {
        try {
          auto r = c->Call(kRetMan, "GetOperador", Variant(A{code}));
          ++(r.ok() ? calls : failed);
        } catch (const std::exception&) {
          ++failed;
          return;
        }
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto busy_started = Clock::now();
  Latency busy = Measure(operator_channel, 5.0);
  const double busy_seconds = std::chrono::duration<double>(Clock::now() - busy_started).count();
  const auto backends_busy = backends();
  stop = true;
  for (auto& t : callers) t.join();

  const std::size_t opened = sessions.size();
  sessions.clear();
  operator_channel.Close();
  listener.Stop();
  service.reset();
  admin->Raw("SET client_min_messages = warning");
  admin->Raw("DROP SCHEMA " + schema + " CASCADE");

  std::printf("logins:  %zu of %d sessions open, %d refused%s%s\n", opened, sessions_wanted, refused,
              refused ? "; first: " : "", first_refusal.c_str());
  std::printf("backends of this database: %lld with the sessions open, %lld with all calling\n",
              static_cast<long long>(backends_open), static_cast<long long>(backends_busy));
  Print("alone:", quiet);
  Print("idle:", idle);
  Print("busy:", busy);
  std::printf("busy:    %zu sessions calling: %.0f calls/s answered, %ld refused\n", opened,
              calls.load() / (busy_seconds + 0.3), failed.load());
  return 0;
}
