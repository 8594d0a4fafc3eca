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
#include <string>
#include <thread>
#include <vector>

#include "kit/net/channel.h"
#include "kit/rpc/message.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/net/listener.h"

#include "harness/harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;
using A = kit::Variant::Array;
using bench::kRetMan;

void Print(const char* what, const bench::Latency& l) {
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
  bench::BenchDatabase data("pool_bench", pg);
  server::SeedOptions seed;
  seed.minimum_hash_cost = true;
  data.Seed(seed);

  server::ServiceOptions options;
  options.pool.size = 16;  // pool
  options.max_sessions_per_operator = 100000;  // pool
  bench::BenchServer server(data.uri(), options);
  const std::uint16_t port = server.port();
  auto backends = [&] {
    return data.admin().QueryValue("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                             "AND pid <> pg_backend_pid() AND application_name <> 'retman-server command'")
        .AsInteger();
  };

  kit::Channel operator_channel;
  bench::LogIn(operator_channel, port);
  bench::Latency quiet = bench::MeasureOperatorCalls(operator_channel, 3.0);

  std::vector<std::unique_ptr<kit::Channel>> sessions;
  std::vector<const char*> codes;
  int refused = 0;
  std::string first_refusal;
  for (int i = 0; i < sessions_wanted; ++i) {
    auto c = std::make_unique<kit::Channel>();
    try {
      bench::LogIn(*c, port, i % 2 ? "JOAO" : "DEMO", i % 2 ? "joao123" : "demo123");
      sessions.push_back(std::move(c));
      codes.push_back(i % 2 ? "JOAO" : "DEMO");
    } catch (const std::exception& e) {
      if (refused++ == 0) first_refusal = e.what();
    }
  }
  const auto backends_open = backends();
  bench::Latency idle = bench::MeasureOperatorCalls(operator_channel, 3.0);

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
  bench::Latency busy = bench::MeasureOperatorCalls(operator_channel, 5.0);
  const double busy_seconds = std::chrono::duration<double>(Clock::now() - busy_started).count();
  const auto backends_busy = backends();
  stop = true;
  for (auto& t : callers) t.join();

  const std::size_t opened = sessions.size();
  sessions.clear();
  operator_channel.Close();
  server.Stop();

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
