// Concurrent postings sharing balance rows: several instances (services on
// one database), each with several sessions, post orders of 200 marked
// inputs at once (GetAtualEstoq through Session::Call, in-process), every
// order moving the same ten positions. The floor is the same postings made
// one after another by one session in the same run (no one to wait for).
// Prints p50/p99 of both and, on PostgreSQL, how many backends were seen
// waiting on a lock while the postings ran (sampled every 2 ms from
// pg_stat_activity). The ledger is checked at the end and the ten balances
// must have moved by exactly what was posted.
//
//   posting_bench [postgresql://...]   (SQLite on a temporary file always;
//   PostgreSQL when a URI is given or RETMAN_TEST_PG_URI is set; a schema
//   of its own, dropped at the end)

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/harness.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/service.h"
#include "stock_plant.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;

constexpr int kInstances = 4, kSessionsPerInstance = 3, kRounds = 6, kLines = 200, kSerial = 12;
constexpr int kPosters = kInstances * kSessionsPerInstance;

struct Figures {
  std::vector<double> ms;
  double Quantile(double q) const {
    if (ms.empty()) return 0;
    auto v = ms;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  }
};

struct Prepared {
  bench::StockOrder order;
  Variant list;  // marked
};

std::unique_ptr<server::Session> LoginBench(server::Service& s) {
  server::Credentials c;
  c.operator_code = "BENCH";
  c.password = "bench";
  return s.Login(c, "bench");
}

Prepared Prepare(server::db::Database& db, server::Session& s, double today, int k) {
  Prepared p{bench::NewStockOrder(db, today, k, kLines), Variant()};
  auto list = s.Call(bench::kStockModule, "GetInsuPrev", {"0001", p.order.number, "A", "BENCH"});
  p.list = s.Call(bench::kStockModule, "MarcaItem", {list, "PF9", "P900"})[0];
  return p;
}

double PostOne(server::Session& s, const Prepared& p) {
  const auto t0 = Clock::now();
  auto answer = s.Call(bench::kStockModule, "GetAtualEstoq", bench::PostArgs(p.order, p.list));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (!answer[0].IsNull() || !answer[1].IsNull())
    throw std::runtime_error("order " + p.order.number + " was not posted");
  return ms;
}

double TotalStock(server::db::Database& db) {
  return db.QueryValue("SELECT SUM(QTTOTALESTOQ) FROM POSIESTOQ WHERE CDFILIAL = '0001'").AsFloat();
}

void Run(const std::string& name, const std::string& uri) {
  auto db = server::db::Open(uri);
  const double today = bench::PlantStock(*db);
  int k = 0;
  for (int i = 0; i < 50; ++i) bench::NewStockOrder(*db, today, ++k, kLines);  // a plant in use
  db->Raw("ANALYZE");
  const bool pg = name == "PostgreSQL";

  std::vector<std::unique_ptr<server::Service>> instances;
  std::vector<std::unique_ptr<server::Session>> sessions;
  for (int i = 0; i < kInstances; ++i) {
    server::ServiceOptions options;
    options.pool.size = kSessionsPerInstance + 1;
    instances.push_back(server::MakeService(uri, options));
    for (int s = 0; s < kSessionsPerInstance; ++s) sessions.push_back(LoginBench(*instances.back()));
  }
  const double before = TotalStock(*db);

  // The floor: one session, no one else posting; where its time goes, by
  // statement (from each statement's start to the next one's, so the work
  // between them counts with the statement before).
  Figures serial;
  std::map<std::string, std::pair<double, int>> by_statement;
  for (int i = 0; i < kSerial; ++i) {
    Prepared p = Prepare(*db, *sessions[0], today, ++k);
    std::string last;
    Clock::time_point at;
    server::db::SetStatementObserver([&](std::string_view sql, const std::vector<Variant>&) {
      const auto now = Clock::now();
      if (!last.empty()) {
        auto& [ms, n] = by_statement[last];
        ms += std::chrono::duration<double, std::milli>(now - at).count();
        ++n;
      }
      last = std::string(sql.substr(0, 72));
      at = now;
    });
    serial.ms.push_back(PostOne(*sessions[0], p));
    server::db::SetStatementObserver(nullptr);
  }
  std::vector<std::vector<Prepared>> work(kPosters);
  for (int t = 0; t < kPosters; ++t)
    for (int r = 0; r < kRounds; ++r) work[t].push_back(Prepare(*db, *sessions[t], today, ++k));

  std::atomic<bool> running{true};
  std::vector<int> waiting_samples;
  std::map<std::string, int> waited_in;  // statement -> samples
  std::thread monitor;
  if (pg)
    monitor = std::thread([&] {
      auto watch = server::db::Open(uri);
      while (running.load()) {
        auto rows = watch->Query(
            "SELECT LEFT(query, 60) FROM pg_stat_activity WHERE datname = current_database() "
            "AND wait_event_type = 'Lock'");
        waiting_samples.push_back(static_cast<int>(rows.size()));
        for (const auto& r : rows) ++waited_in[r[0].AsString()];
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  std::vector<Figures> each(kPosters);
  std::barrier start(kPosters);
  std::vector<std::thread> posters;
  std::atomic<int> failures{0};
  const auto t0 = Clock::now();
  for (int t = 0; t < kPosters; ++t)
    posters.emplace_back([&, t] {
      start.arrive_and_wait();
      for (const Prepared& p : work[t]) {
        try {
          each[t].ms.push_back(PostOne(*sessions[t], p));
        } catch (const std::exception& e) {
          std::fprintf(stderr, "poster %d: %s\n", t, e.what());
          ++failures;
        }
      }
    });
  for (auto& th : posters) th.join();
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  running = false;
  if (monitor.joinable()) monitor.join();

  Figures all;
  for (const auto& f : each) all.ms.insert(all.ms.end(), f.ms.begin(), f.ms.end());
  const double posted = static_cast<double>(kLines) * static_cast<double>(kSerial + all.ms.size());
  const double moved = before - TotalStock(*db);
  sessions.clear();
  instances.clear();
  const auto problems = server::CheckLedger(uri);
  if (failures.load() > 0 || std::abs(moved - posted) > 1e-6 || !problems.empty())
    throw std::runtime_error(name + ": " + std::to_string(failures.load()) + " postings failed, balances moved " +
                             std::to_string(moved) + " of " + std::to_string(posted) + ", " +
                             std::to_string(problems.size()) + " ledger problems");

  std::printf("%s: %d postings of %d lines, %d instances x %d sessions at once over the same 10 positions\n",
              name.c_str(), static_cast<int>(all.ms.size()), kLines, kInstances, kSessionsPerInstance);
  std::printf("  alone (floor)  p50 %7.1f ms  p99 %7.1f ms  (%d postings one after another)\n", serial.Quantile(0.5),
              serial.Quantile(0.99), kSerial);
  std::printf("  at once        p50 %7.1f ms  p99 %7.1f ms  %6.1f postings/s  (p50 %.2fx, p99 %.2fx the floor)\n",
              all.Quantile(0.5), all.Quantile(0.99), static_cast<double>(all.ms.size()) / wall,
              all.Quantile(0.5) / serial.Quantile(0.5), all.Quantile(0.99) / serial.Quantile(0.99));
  if (!waiting_samples.empty()) {
    double sum = 0;
    int most = 0;
    for (int w : waiting_samples) sum += w, most = std::max(most, w);
    std::printf("  backends waiting on a lock: %.2f on average, %d at most (%zu samples)\n",
                sum / static_cast<double>(waiting_samples.size()), most, waiting_samples.size());
    for (const auto& [sql, n] : waited_in)
      std::printf("    %5.2f waiting in %s\n", n / static_cast<double>(waiting_samples.size()), sql.c_str());
  }
  std::vector<std::pair<double, std::string>> top;
  for (const auto& [sql, f] : by_statement) top.push_back({f.first / kSerial, sql + " x" + std::to_string(f.second / kSerial)});
  std::sort(top.rbegin(), top.rend());
  std::printf("  where one posting's time goes (ms per posting, alone):\n");
  for (std::size_t i = 0; i < top.size() && i < 12; ++i) std::printf("    %6.2f  %s\n", top[i].first, top[i].second.c_str());
  std::printf("  ledger sound; the balances moved by exactly the %.0f posted\n", posted);
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  return bench::OnEachBackend("posting_bench", bench::PostgresUri(argc > 1 ? argv[1] : nullptr), Run);
}
