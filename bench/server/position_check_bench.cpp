// The lot-item save's check of other orders' unposted withdrawals at the
// position it draws on (the very statement the save runs), on a plant with
// 10,000 and then 100,000 posted lot items of earlier orders (a tenth of
// them at the position), beside 20 other orders' unposted withdrawals that
// the check must find.
// The check should cost the same whatever the history: prints its p50 and
// p99 at both sizes and their ratio. SQLite on a temporary file;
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
#include <vector>

#include "harness/harness.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/db/transaction.h"
#include "server/methods/queries.h"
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

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  return bench::OnEachBackend("position_check_bench", bench::PostgresUri(argc > 1 ? argv[1] : nullptr), Run);
}
