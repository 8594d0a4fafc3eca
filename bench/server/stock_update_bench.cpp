// GetAtualEstoq against its floor: an order of 200 and of 2,000 marked
// inputs, one withdrawal lot item each over ten positions, posted through
// Session::Call (in-process: the checks, the position locks, the ledger, the
// write-back and the refreshed list), and the same rows posted by bare SQL
// in one transaction (the launch, its items, the current and daily balances
// once per position, the launch number on the lot items and inputs, in the
// posting's own statements of many rows). Both
// run on a plant with 20,000 earlier inputs and fresh statistics, as a
// database in use has. SQLite on a temporary file; PostgreSQL as well when
// RETMAN_TEST_PG_URI names a cluster (a schema of its own, dropped at the
// end). Prints the medians' ratios after the table.

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "server/app.h"
#include "server/auth/password.h"
#include "server/db/batch.h"
#include "server/db/database.h"
#include "server/db/insert.h"
#include "server/db/sequence.h"
#include "server/db/transaction.h"
#include "server/service.h"
#include "server/service/text.h"
#include "server/stock/ledger.h"
#include "stock_plant.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;
using A = kit::Variant::Array;

using bench::StockProduct;
using bench::Width;
constexpr const char* kRetMan = bench::kStockModule;
constexpr int kProducts = bench::kStockProducts;

struct Backend {
  std::string name, uri, schema;
  std::unique_ptr<server::db::Database> db;
  std::unique_ptr<server::Service> service;
  std::unique_ptr<server::Session> session;
  double today = 0;
  int orders = 0;
};

std::vector<Backend*> backends;
std::map<std::string, std::vector<double>> times_ms;  // "backend/kind/lines"

std::string Pos(int product) { return StockProduct(product); }

void Plant(Backend& b) { b.today = bench::PlantStock(*b.db); }

using Order = bench::StockOrder;

Order NewOrder(Backend& b, int lines) { return bench::NewStockOrder(*b.db, b.today, ++b.orders, lines); }

// A plant in use: earlier orders' 20,000 inputs, and the statistics a running
// database keeps. On nearly empty tables without them the sessions' cached
// plans may scan a whole table for a key, and grow with it.
void History(Backend& b) {
  for (int i = 0; i < 100; ++i) NewOrder(b, 200);
  b.db->Raw("ANALYZE");
}

using bench::PostArgs;

void Record(benchmark::State& state, const std::string& key, Clock::time_point t0) {
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  state.SetIterationTime(s);
  times_ms[key].push_back(s * 1e3);
}

void BM_GetAtualEstoq(benchmark::State& state, Backend* b) {
  const int lines = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const Order o = NewOrder(*b, lines);
    auto list = b->session->Call(kRetMan, "GetInsuPrev", {"0001", o.number, "A", "BENCH"});
    list = b->session->Call(kRetMan, "MarcaItem", {list, "PF9", "P900"})[0];
    const auto t0 = Clock::now();
    auto answer = b->session->Call(kRetMan, "GetAtualEstoq", PostArgs(o, list));
    Record(state, b->name + "/GetAtualEstoq/" + std::to_string(lines), t0);
    if (!answer[0].IsNull() || !answer[1].IsNull()) state.SkipWithError("GetAtualEstoq did not post");
  }
}

void BM_BareSql(benchmark::State& state, Backend* b) {
  const int lines = static_cast<int>(state.range(0));
  auto& db = *b->db;
  const char* key = "CDFILIAL = ? AND CDPRODUTO = ? AND CDALMOXARIFE = ? AND CDLOCALESTOQ = ? AND NRLOTEESTQ = ? "
                    "AND NRSUBLOTE = ?";
  for (auto _ : state) {
    const Order o = NewOrder(*b, lines);
    const auto t0 = Clock::now();
    server::db::Transaction tx(db, true);
    const std::string number = Width(server::db::NextNumberApart(db, "LANCTOEST", "0001"), 10);
    db.Exec("INSERT INTO LANCTOEST (CDFILIAL, NRLANCESTQ, DTLANCTOEST, DSLANCTOEST, CDOPERADOR, DTREGISTRO) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            {"0001", number, b->today, "Lanc. referente à OP " + o.number, "BENCH", b->today});
    // The rows in statements of many rows, as the posting writes them.
    auto seq = [](std::size_t i) { return Width(static_cast<long long>(i) + 1, 4); };
    auto product = [](std::size_t i) { return Pos(static_cast<int>(i) % kProducts); };
    const auto n = static_cast<std::size_t>(lines);
    server::db::ExecBatched(
        db,
        "INSERT INTO ITLANCTOEST (CDFILIAL, NRLANCESTQ, NRSEQUITEM, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, "
        "NRLOTEESTQ, NRSUBLOTE, DTLANCTOEST, QTLANCTOEST, VRLANCTOEST, IDEVOLESTOQ) VALUES ",
        "", 12, n, [&](std::size_t i, std::vector<Variant>& out) {
          out.insert(out.end(), {"0001", number, seq(i), product(i), "000001", "000001", "L" + product(i), "0001",
                                 b->today, -1.0, 0.0, "S"});
        });
    server::db::ExecBatched(
        db, "UPDATE LOTITRETIEST SET NRLANCESTQ = ?, NRSEQUITEM = V.column5 FROM (VALUES ",
        ") AS V WHERE LOTITRETIEST.CDFILIAL = ? AND LOTITRETIEST.NRRETEST = V.column1 AND "
        "LOTITRETIEST.NRSEQRETPROD = V.column2 AND LOTITRETIEST.CDPRODUTO = V.column3 AND "
        "LOTITRETIEST.NRSEQRETLOTE = V.column4",
        5, n,
        [&](std::size_t i, std::vector<Variant>& out) {
          out.insert(out.end(), {o.withdrawal, seq(i), product(i), "001", seq(i)});
        },
        {number}, {"0001"});
    server::db::ExecBatched(
        db, "UPDATE ITRETIRADAEST SET NRLANCESTQ = ?, CDOPERULTATU = ? FROM (VALUES ",
        ") AS V WHERE ITRETIRADAEST.CDFILIAL = ? AND ITRETIRADAEST.NRRETEST = V.column1 AND "
        "ITRETIRADAEST.NRSEQRETPROD = V.column2 AND ITRETIRADAEST.CDPRODUTO = V.column3",
        3, n, [&](std::size_t i, std::vector<Variant>& out) { out.insert(out.end(), {o.withdrawal, seq(i), product(i)}); },
        {number, "BENCH"}, {"0001"});
    // The balances once per position, as the ledger moves them.
    for (int p = 0; p < kProducts && p < lines; ++p) {
      const double moved = -static_cast<double>((lines - p + kProducts - 1) / kProducts);
      std::vector<Variant> params = {moved, "0001", Pos(p), "000001", "000001", "L" + Pos(p), "0001"};
      db.Exec(std::string("UPDATE POSIESTOQ SET QTTOTALESTOQ = QTTOTALESTOQ + ? WHERE ") + key, params);
      params.push_back(b->today);
      db.Exec(std::string("UPDATE SALDODIA SET QTMOVDIA = QTMOVDIA + ? WHERE ") + key + " AND DTSALDO = ?", params);
      db.Exec(std::string("UPDATE SALDODIA SET QTESTOQDIA = QTESTOQDIA + ? WHERE ") + key + " AND DTSALDO >= ?",
              params);
    }
    tx.Commit();
    Record(state, b->name + "/BareSql/" + std::to_string(lines), t0);
  }
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::unique_ptr<Backend> Open(const std::string& name, const std::string& base_uri) {
  auto b = std::make_unique<Backend>();
  b->name = name;
  std::random_device rd;
  if (name == "Postgresql") {
    b->schema = "bench_" + std::to_string(rd());
    server::db::Open(base_uri)->Raw("CREATE SCHEMA " + b->schema);
    b->uri = base_uri + (base_uri.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + b->schema;
  } else {
    b->uri = (std::filesystem::temp_directory_path() / ("stock_update_bench_" + std::to_string(rd()) + ".db")).string();
  }
  server::InitSchema(b->uri);
  b->db = server::db::Open(b->uri);
  Plant(*b);
  History(*b);
  b->service = server::MakeService(b->uri);
  server::Credentials c;
  c.operator_code = "BENCH";
  c.password = "bench";
  b->session = b->service->Login(c, "bench");
  return b;
}

void Close(Backend& b, const std::string& base_uri) {
  b.session.reset();
  b.service.reset();
  b.db.reset();
  if (!b.schema.empty()) {
    server::db::Open(base_uri)->Raw("DROP SCHEMA " + b.schema + " CASCADE");
  } else {
    std::error_code ec;
    for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(b.uri + ext, ec);
  }
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  const char* pg = std::getenv("RETMAN_TEST_PG_URI");
  std::vector<std::unique_ptr<Backend>> owned;
  owned.push_back(Open("Sqlite", ""));
  if (pg && *pg) owned.push_back(Open("Postgresql", pg));
  for (auto& b : owned) {
    for (int lines : {200, 2000}) {
      const int iterations = lines == 200 ? 15 : 5;
      benchmark::RegisterBenchmark(("GetAtualEstoq/" + b->name).c_str(), BM_GetAtualEstoq, b.get())
          ->Arg(lines)->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BareSql/" + b->name).c_str(), BM_BareSql, b.get())
          ->Arg(lines)->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nGetAtualEstoq against bare SQL of the same rows (medians):\n");
  for (auto& b : owned)
    for (int lines : {200, 2000}) {
      const std::string n = std::to_string(lines);
      const double method = Median(times_ms[b->name + "/GetAtualEstoq/" + n]);
      const double bare = Median(times_ms[b->name + "/BareSql/" + n]);
      if (method > 0 && bare > 0)
        std::printf("  %-10s %5d lines: GetAtualEstoq %8.2f ms, bare SQL %8.2f ms, ratio %.2f\n", b->name.c_str(),
                    lines, method, bare, method / bare);
    }
  for (auto& b : owned) Close(*b, pg ? pg : "");
  benchmark::Shutdown();
  return 0;
}
