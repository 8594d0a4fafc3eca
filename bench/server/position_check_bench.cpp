// The lot-item save's check of other orders' unposted withdrawals at the
// position it draws on (the very statement the save runs), on a plant with
// 10,000 and then 100,000 posted lot items of earlier orders (a tenth of
// them at the position), beside 20 other orders' unposted withdrawals that
// the check must find.
// The check should cost the same whatever the history: prints its p50 and
// p99 at both sizes and their ratio. Then a position's balance on a date
// (GetEstoque, GetPesqEstMP over the wire) at 10,000 and 100,000 launch
// items of that position, beside the plain sum of its ledger up to the day,
// which grows with it. SQLite on a temporary file;
// PostgreSQL as well when a URI is given or RETMAN_TEST_PG_URI is set (a
// schema of its own, dropped at the end).
//
//   position_check_bench [postgresql://...]

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "harness/harness.h"
#include "kit/net/channel.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/db/transaction.h"
#include "server/methods/queries.h"
#include "server/methods/stock_keys.h"
#include "stock_plant.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;

constexpr int kLines = 200, kOthers = 20, kRuns = 500;

struct Timing {
  double p50 = 0, p99 = 0;
};

// Orders [from, to) of 200 lines each, their lot items then posted.
void AddHistory(server::db::Database& db, double today, int from, int to) {
  for (int k = from; k < to; ++k) bench::NewStockOrder(db, today, k, kLines);
  server::db::Transaction tx(db, true);
  db.Exec("UPDATE LOTITRETIEST SET NRLANCESTQ = 'H000000000' WHERE NRLANCESTQ IS NULL AND NRRETEST < ?",
          {"R" + bench::Width(to, 9)});
  tx.Commit();
  db.Raw("ANALYZE");
}

Timing TimeCheck(server::db::Database& db, std::size_t expect_orders) {
  const std::vector<Variant> where = {"0001", bench::StockProduct(0), "000001", "000001", "L" + bench::StockProduct(0),
                                      "0001", "9999999999", "A"};
  const std::string check = server::methods::OthersUnpostedAtPosition(db.dialect());
  std::vector<double> us;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = Clock::now();
    auto rows = db.Query(check, where);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (rows.size() != expect_orders)
      throw std::runtime_error("the check found " + std::to_string(rows.size()) + " orders, not " +
                               std::to_string(expect_orders));
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

void Run(const std::string& name, const std::string& uri) {
  auto db = server::db::Open(uri);
  const double today = bench::PlantStock(*db);
  // Orders of 200 lot items over the ten positions in turn.
  constexpr int kHistorySmall = 10000 / kLines, kHistoryLarge = 10 * kHistorySmall;
  AddHistory(*db, today, 1, 1 + kHistorySmall);
  // The other orders' unposted withdrawals, numbered after every history order.
  for (int k = 0; k < kOthers; ++k) bench::NewStockOrder(*db, today, 900000 + k, kLines);
  db->Raw("ANALYZE");
  const auto small = TimeCheck(*db, kOthers);
  AddHistory(*db, today, 1 + kHistorySmall, 1 + kHistoryLarge);
  const auto large = TimeCheck(*db, kOthers);
  const auto items = db->QueryValue("SELECT COUNT(*) FROM LOTITRETIEST");
  std::printf("%s: the check of other orders' unposted withdrawals at a position (%d orders found)\n", name.c_str(),
              kOthers);
  std::printf("  %7d posted lot items:  p50 %7.1f us  p99 %7.1f us\n", kHistorySmall * kLines, small.p50, small.p99);
  std::printf("  %7lld lot items in all: p50 %7.1f us  p99 %7.1f us  (p50 %.2fx)\n",
              static_cast<long long>(items.AsInteger()), large.p50, large.p99, large.p50 / small.p50);
}

// A position's balance on a date, as GetEstoque and GetPesqEstMP answer it
// over the wire, beside the plain sum of its ledger up to the day (what they
// ran before), at `items` launch items of the position dated over the last
// hundred days. Checks that both give the same balance.
struct BalanceTiming {
  Timing estoque, pesq, plain;
};
BalanceTiming TimeBalances(server::db::Database& db, std::uint16_t port, double today) {
  kit::Channel channel;
  bench::LogIn(channel, port, "BENCH", "bench");
  const std::string product = bench::StockProduct(1), lot = "L" + product;
  const std::string plain =
      "SELECT COALESCE(SUM(QTLANCTOEST), 0) FROM ITLANCTOEST WHERE CDFILIAL = '0001' AND CDPRODUTO = ? "
      "AND CDALMOXARIFE = '000001' AND CDLOCALESTOQ = '000001' AND NRLOTEESTQ = ? AND DTLANCTOEST <= ?";
  auto timed = [](auto&& once) {
    std::vector<double> us;
    for (int i = 0; i < kRuns; ++i) {
      const auto t0 = Clock::now();
      once();
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    return Timing{us[us.size() / 2], us[us.size() * 99 / 100]};
  };
  const long long expected = server::methods::stock::Millionths(db.QueryValue(plain, {product, lot, today}).AsFloat());
  auto same = [&](const Variant& v, const char* what) {
    if (server::methods::stock::Millionths(v.AsFloat()) != expected)
      throw std::runtime_error(std::string(what) + " answered " + v.AsString() + ", the ledger " +
                               std::to_string(expected) + " millionths");
  };
  auto call = [&](const char* method, Variant::Array args) {
    auto r = channel.Call(bench::kStockModule, method, Variant(std::move(args)));
    if (!r.ok()) throw std::runtime_error(std::string(method) + ": " + r.error->message);
    return r.value.AsPacket();
  };
  BalanceTiming t;
  t.estoque = timed([&] {
    same(call("GetEstoque", {product, lot, "0001", "000001", "000001", kit::DateTime{today + 0.5}}).rows.at(0)[0],
         "GetEstoque");
  });
  t.pesq = timed([&] {
    same(call("GetPesqEstMP", {"0001", "P900", "", kit::DateTime{today + 1}, "000001", "000001", lot, "0001", product,
                               "N"})
             .rows.at(0)[11],
         "GetPesqEstMP");
  });
  t.plain = timed([&] { same(db.QueryValue(plain, {product, lot, today}), "the plain sum"); });
  return t;
}

// Launches of 1,000 items each at the position, dated over the last hundred days.
void AddLedger(server::db::Database& db, double today, int launches) {
  server::db::Transaction tx(db, true);
  const std::string product = bench::StockProduct(1);
  for (int k = 0; k < launches; ++k) {
    server::ledger::Launch l{"0001", today - 100 + k % 100, "BANCADA", "BENCH", today, {}};
    for (int i = 0; i < 1000; ++i)
      l.items.push_back({{"0001", product, "000001", "000001", "L" + product, "0001"}, i % 2 ? -1.25 : 1.5, 0});
    server::ledger::Post(db, l, true);
  }
  tx.Commit();
  db.Raw("ANALYZE");
}

void RunBalances(const std::string& name, const std::string& uri) {
  auto db = server::db::Open(uri);
  const double today = bench::PlantStock(*db);
  bench::BenchServer server(uri);
  AddLedger(*db, today, 10);
  const auto small = TimeBalances(*db, server.port(), today);
  AddLedger(*db, today, 90);
  const auto large = TimeBalances(*db, server.port(), today);
  std::printf("%s: a position's balance today over the wire, and the plain sum of its ledger (one statement)\n",
              name.c_str());
  for (auto [what, a, b] : {std::tuple{"GetEstoque", small.estoque, large.estoque},
                            {"GetPesqEstMP", small.pesq, large.pesq}, {"plain ledger sum", small.plain, large.plain}})
    std::printf("  %-17s  10,000 items: p50 %7.1f us p99 %7.1f us   100,000: p50 %7.1f us p99 %7.1f us  (p50 %.2fx)\n",
                what, a.p50, a.p99, b.p50, b.p99, b.p50 / a.p50);
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  const std::string pg = bench::PostgresUri(argc > 1 ? argv[1] : nullptr);
  const int checks = bench::OnEachBackend("position_check_bench", pg, Run);
  return bench::OnEachBackend("position_check_bench", pg, RunBalances) | checks;
}
