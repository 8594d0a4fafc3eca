// GetAtualEstoq against its floor: an order of 200 and of 2,000 marked
// inputs, one withdrawal lot item each over ten positions, posted through
// Session::Call (in-process: the checks, the position locks, the ledger, the
// write-back and the refreshed list), and the same rows written by bare SQL
// in one transaction: the launch number and header, the launch items, the
// launch number on the lot items and inputs and the current and daily
// balances, in the posting's own statements of many rows.
//
// Both run on a plant with 20,000 earlier inputs and fresh statistics, as a
// database in use has, each on its own connection, neither of which wrote
// the order it posts (on SQLite a connection's page cache is emptied by
// another's write, as the orders' are). SQLite on a temporary file;
// PostgreSQL as well when a URI is given or RETMAN_TEST_PG_URI names a
// cluster (a schema of its own, dropped at the end).
//
// The floor is checked first, on one posting of each: its statements are
// the posting's own (the same text with the same number of values, as many
// times), and the two launches wrote the same rows (items, lot items and
// inputs carrying the launch, the same movement of every balance). What the
// posting runs beyond the floor is printed by statement, count and time.
// Then 5 runs, each of several postings with the floor's interleaved, fresh
// orders each: every run's medians and ratio, and the median of the ratios.
//
//   stock_update_bench [postgresql://...] [runs]

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/harness.h"
#include "server/app.h"
#include "server/db/batch.h"
#include "server/db/database.h"
#include "server/db/sequence.h"
#include "server/db/transaction.h"
#include "server/service.h"
#include "stock_plant.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;

using bench::StockProduct;
using bench::Width;
constexpr int kProducts = bench::kStockProducts;

struct Plant {
  std::string uri;
  std::unique_ptr<server::db::Database> orders;  // writes the orders
  std::unique_ptr<server::db::Database> bare;    // the floor's connection
  std::unique_ptr<server::Service> service;
  std::unique_ptr<server::Session> session;
  double today = 0;
  int next = 0;
};

struct Posted {
  bench::StockOrder order;
  std::string launch;
  double ms = 0;
};

// Every statement run meanwhile by this thread (the posting's, in-process;
// not the instance's heartbeat, which a long posting on PostgreSQL meets):
// text and number of values -> count, ms (from its start to the next one's,
// the work between them included).
struct Capture {
  std::map<std::pair<std::string, std::size_t>, std::pair<int, double>> by_statement;
  std::string last_sql;
  std::size_t last_values = 0;
  Clock::time_point at;
  std::thread::id mine;
  void Start() {
    mine = std::this_thread::get_id();
    server::db::SetStatementObserver([this](std::string_view sql, const std::vector<Variant>& params) {
      if (std::this_thread::get_id() != mine) return;
      Close();
      last_sql = std::string(sql);
      last_values = params.size();
      at = Clock::now();
      ++by_statement[{last_sql, last_values}].first;
    });
  }
  void Close() {
    if (last_sql.empty()) return;
    by_statement[{last_sql, last_values}].second += std::chrono::duration<double, std::milli>(Clock::now() - at).count();
    last_sql.clear();
  }
  void Stop() {
    Close();
    server::db::SetStatementObserver(nullptr);
  }
};

// GetAtualEstoq of a fresh order, its list read and marked as the screen does.
Posted Server(Plant& p, int lines, Capture* capture = nullptr) {
  Posted out{bench::NewStockOrder(*p.orders, p.today, ++p.next, lines), "", 0};
  auto list = p.session->Call(bench::kStockModule, "GetInsuPrev", {"0001", out.order.number, "A", "BENCH"});
  list = p.session->Call(bench::kStockModule, "MarcaItem", {list, "PF9", "P900"})[0];
  if (capture) capture->Start();
  const auto t0 = Clock::now();
  auto answer = p.session->Call(bench::kStockModule, "GetAtualEstoq", bench::PostArgs(out.order, list));
  out.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (capture) capture->Stop();
  if (!answer[0].IsNull() || !answer[1].IsNull()) throw std::runtime_error("GetAtualEstoq did not post");
  out.launch = p.orders->QueryValue("SELECT MAX(NRLANCESTQ) FROM ITRETIRADAEST WHERE NRRETEST = ?",
                                    {out.order.withdrawal}).AsString();
  return out;
}

std::string Pos(std::size_t i) { return StockProduct(static_cast<int>(i % kProducts)); }

// The same rows by bare SQL, in the posting's statements.
Posted Floor(Plant& p, int lines, Capture* capture = nullptr) {
  Posted out{bench::NewStockOrder(*p.orders, p.today, ++p.next, lines), "", 0};
  auto& db = *p.bare;
  const auto n = static_cast<std::size_t>(lines);
  auto seq = [](std::size_t i) { return Width(static_cast<long long>(i) + 1, 4); };
  if (capture) capture->Start();
  const auto t0 = Clock::now();
  server::db::Transaction tx(db, true);
  out.launch = Width(server::db::NextNumberApart(db, "LANCTOEST", "0001"), 10);
  db.Exec("INSERT INTO LANCTOEST (CDFILIAL, NRLANCESTQ, DTLANCTOEST, DSLANCTOEST, CDOPERADOR, DTREGISTRO) "
          "VALUES (?, ?, ?, ?, ?, ?)",
          {"0001", out.launch, p.today, "Lanc. referente à OP " + out.order.number + "\\A", "BENCH", p.today});
  server::db::ExecBatched(
      db, "UPDATE LOTITRETIEST SET NRLANCESTQ = ?, NRSEQUITEM = V.column5 FROM (VALUES ",
      ") AS V WHERE LOTITRETIEST.CDFILIAL = ? AND LOTITRETIEST.NRRETEST = V.column1 AND "
      "LOTITRETIEST.NRSEQRETPROD = V.column2 AND LOTITRETIEST.CDPRODUTO = V.column3 AND "
      "LOTITRETIEST.NRSEQRETLOTE = V.column4",
      5, n,
      [&](std::size_t i, std::vector<Variant>& row) {
        row.insert(row.end(), {out.order.withdrawal, seq(i), Pos(i), "001", seq(i)});
      },
      {out.launch}, {"0001"});
  server::db::ExecBatched(
      db, "UPDATE ITRETIRADAEST SET NRLANCESTQ = ?, CDOPERULTATU = ? FROM (VALUES ",
      ") AS V WHERE ITRETIRADAEST.CDFILIAL = ? AND ITRETIRADAEST.NRRETEST = V.column1 AND "
      "ITRETIRADAEST.NRSEQRETPROD = V.column2 AND ITRETIRADAEST.CDPRODUTO = V.column3",
      3, n,
      [&](std::size_t i, std::vector<Variant>& row) { row.insert(row.end(), {out.order.withdrawal, seq(i), Pos(i)}); },
      {out.launch, "BENCH"}, {"0001"});
  server::db::ExecBatched(
      db,
      "INSERT INTO ITLANCTOEST (CDFILIAL, NRLANCESTQ, NRSEQUITEM, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, "
      "NRLOTEESTQ, NRSUBLOTE, DTLANCTOEST, QTLANCTOEST, VRLANCTOEST, IDEVOLESTOQ) VALUES ",
      "", 12, n, [&](std::size_t i, std::vector<Variant>& row) {
        row.insert(row.end(), {"0001", out.launch, seq(i), Pos(i), "000001", "000001", "L" + Pos(i), "0001", p.today,
                               -1.0, 0.0, "S"});
      });
  // Every balance row once: the current ones, then today's daily ones (the
  // plant has today's row, and no later one).
  const std::size_t positions = std::min<std::size_t>(n, kProducts);
  auto moved = [&](std::size_t k) { return -static_cast<double>((n - k + kProducts - 1) / kProducts); };
  auto key = [&](std::size_t k, std::vector<Variant>& row) {
    row.insert(row.end(), {"0001", Pos(k), "000001", "000001", "L" + Pos(k), "0001"});
  };
  server::db::ExecBatched(
      db,
      "UPDATE POSIESTOQ SET QTTOTALESTOQ = QTTOTALESTOQ + V.column7, VRTOTALESTOQ = VRTOTALESTOQ + V.column8 "
      "FROM (VALUES ",
      ") AS V WHERE POSIESTOQ.CDFILIAL = V.column1 AND POSIESTOQ.CDPRODUTO = V.column2 AND "
      "POSIESTOQ.CDALMOXARIFE = V.column3 AND POSIESTOQ.CDLOCALESTOQ = V.column4 AND "
      "POSIESTOQ.NRLOTEESTQ = V.column5 AND POSIESTOQ.NRSUBLOTE = V.column6",
      "(?, ?, ?, ?, ?, ?, CAST(? AS DOUBLE PRECISION), CAST(? AS DOUBLE PRECISION))", positions,
      [&](std::size_t k, std::vector<Variant>& row) {
        key(k, row);
        row.insert(row.end(), {moved(k), 0.0});
      },
      server::db::Repeat::Last);
  server::db::ExecBatched(
      db,
      "UPDATE SALDODIA SET QTMOVDIA = QTMOVDIA + CASE WHEN SALDODIA.DTSALDO = V.column7 THEN V.column10 ELSE 0 END, "
      "QTESTOQDIA = QTESTOQDIA + V.column9 FROM (VALUES ",
      ") AS V WHERE SALDODIA.CDFILIAL = V.column1 AND SALDODIA.CDPRODUTO = V.column2 AND SALDODIA.CDALMOXARIFE = "
      "V.column3 AND SALDODIA.CDLOCALESTOQ = V.column4 AND SALDODIA.NRLOTEESTQ = V.column5 AND SALDODIA.NRSUBLOTE = "
      "V.column6 AND SALDODIA.DTSALDO >= V.column7 AND SALDODIA.DTSALDO < V.column8",
      "(?, ?, ?, ?, ?, ?, CAST(? AS DOUBLE PRECISION), CAST(? AS DOUBLE PRECISION), CAST(? AS DOUBLE PRECISION), "
      "CAST(? AS DOUBLE PRECISION))",
      positions,
      [&](std::size_t k, std::vector<Variant>& row) {
        key(k, row);
        row.insert(row.end(), {p.today, 1e12, moved(k), moved(k)});
      },
      server::db::Repeat::Last);
  tx.Commit();
  out.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (capture) capture->Stop();
  return out;
}

using Snapshot = std::map<std::string, double>;  // balance row -> quantity

Snapshot Balances(server::db::Database& db) {
  Snapshot s;
  for (const auto& r : db.Query("SELECT CDPRODUTO, QTTOTALESTOQ FROM POSIESTOQ WHERE CDFILIAL = '0001'"))
    s["current " + r[0].AsString()] = r[1].AsFloat();
  for (const auto& r : db.Query("SELECT CDPRODUTO, DTSALDO, QTMOVDIA, QTESTOQDIA FROM SALDODIA WHERE CDFILIAL = '0001'")) {
    const std::string day = r[0].AsString() + " " + std::to_string(r[1].AsFloat());
    s["moved " + day] = r[2].AsFloat();
    s["daily " + day] = r[3].AsFloat();
  }
  return s;
}

Snapshot Delta(const Snapshot& before, const Snapshot& after) {
  Snapshot d;
  for (const auto& [k, v] : after) {
    auto b = before.find(k);
    const double moved = v - (b == before.end() ? 0.0 : b->second);
    if (std::fabs(moved) > 1e-9) d[k] = moved;
  }
  return d;
}

// What a posting wrote that another must have written alike: its items, and
// its lot items and inputs carrying its number.
std::string Written(server::db::Database& db, const Posted& p) {
  std::string s;
  for (const auto& r : db.Query("SELECT NRSEQUITEM, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, "
                                "DTLANCTOEST, QTLANCTOEST, VRLANCTOEST, IDEVOLESTOQ FROM ITLANCTOEST "
                                "WHERE CDFILIAL = '0001' AND NRLANCESTQ = ? ORDER BY NRSEQUITEM",
                                {p.launch})) {
    for (const auto& v : r) s += v.AsString() + "|";
    s += "\n";
  }
  s += db.QueryValue("SELECT COUNT(*) FROM LOTITRETIEST L WHERE L.NRRETEST = ? AND L.NRLANCESTQ = ? AND "
                     "L.NRSEQUITEM = L.NRSEQRETPROD",
                     {p.order.withdrawal, p.launch})
           .AsString() +
       " lot items, ";
  s += db.QueryValue("SELECT COUNT(*) FROM ITRETIRADAEST WHERE NRRETEST = ? AND NRLANCESTQ = ? AND "
                     "CDOPERULTATU = 'BENCH'",
                     {p.order.withdrawal, p.launch})
           .AsString() +
       " inputs";
  return s;
}

bool IsWrite(const std::string& sql) {
  return sql.rfind("INSERT", 0) == 0 || sql.rfind("UPDATE", 0) == 0 || sql.rfind("SELECT nextval", 0) == 0;
}

// One posting of each, captured: the floor's statements must be the
// posting's, the rows alike. Prints what the posting runs beyond the floor.
void CheckFloor(Plant& p, const char* backend, int lines) {
  Capture server, floor;
  Snapshot before = Balances(*p.orders);
  const Posted s = Server(p, lines, &server);
  Snapshot middle = Balances(*p.orders);
  const Posted f = Floor(p, lines, &floor);
  Snapshot after = Balances(*p.orders);
  auto normal = [](std::string w, const Posted& x) {
    for (const std::string& own : {x.launch, x.order.number}) {
      for (std::size_t at; (at = w.find(own)) != std::string::npos;) w.replace(at, own.size(), "#");
    }
    return w;
  };
  if (Delta(before, middle) != Delta(middle, after) || Delta(before, middle).empty())
    throw std::runtime_error("the floor moved other balances than the posting");
  if (normal(Written(*p.orders, s), s) != normal(Written(*p.orders, f), f))
    throw std::runtime_error("the floor wrote other rows than the posting");
  for (const auto& [k, v] : floor.by_statement) {
    if (!IsWrite(k.first) && k.first.rfind("UPDATE SEQUENCIA", 0) != 0) continue;
    auto at = server.by_statement.find(k);
    if (at == server.by_statement.end() || at->second.first != v.first)
      throw std::runtime_error("the floor runs a statement the posting does not run as often: " + k.first.substr(0, 80));
  }
  std::printf("%s %d lines: the floor's %zu statements are the posting's own, the rows alike; beyond them the "
              "posting runs (count, ms, one posting of %.2f ms against %.2f ms):\n",
              backend, lines, floor.by_statement.size(), s.ms, f.ms);
  std::vector<std::pair<double, std::string>> extra;
  for (const auto& [k, v] : server.by_statement) {
    auto at = floor.by_statement.find(k);
    const int count = v.first - (at == floor.by_statement.end() ? 0 : at->second.first);
    if (count > 0 || at == floor.by_statement.end())
      extra.push_back({v.second * count / v.first, "x" + std::to_string(count) + "  " + k.first.substr(0, 90)});
  }
  std::sort(extra.rbegin(), extra.rend());
  for (const auto& [ms, what] : extra) std::printf("    %6.2f  %s\n", ms, what.c_str());
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Run(const char* backend, const std::string& uri, int runs) {
  Plant p;
  p.uri = uri;
  p.orders = server::db::Open(uri);
  p.bare = server::db::Open(uri);
  p.today = bench::PlantStock(*p.orders);
  for (int i = 0; i < 100; ++i) bench::NewStockOrder(*p.orders, p.today, ++p.next, 200);
  p.orders->Raw("ANALYZE");
  p.service = server::MakeService(uri);
  server::Credentials c;
  c.operator_code = "BENCH";
  c.password = "bench";
  p.session = p.service->Login(c, "bench");

  for (int lines : {200, 2000}) {
    CheckFloor(p, backend, lines);
    const int pairs = lines == 200 ? 9 : 3;
    std::vector<double> ratios;
    for (int r = 0; r < runs; ++r) {
      std::vector<double> server, floor;
      for (int i = 0; i < pairs; ++i) {
        server.push_back(Server(p, lines).ms);
        floor.push_back(Floor(p, lines).ms);
      }
      ratios.push_back(Median(server) / Median(floor));
      std::printf("  %s %4d lines, run %d: GetAtualEstoq %8.2f ms, bare SQL %8.2f ms, ratio %.2f\n", backend, lines,
                  r + 1, Median(server), Median(floor), ratios.back());
    }
    std::printf("%s %d lines: median ratio of %d runs %.2f\n\n", backend, lines, runs, Median(ratios));
  }
  p.session.reset();
  p.service.reset();
  if (!server::CheckLedger(uri).empty()) throw std::runtime_error("the ledger check found problems");
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  return bench::OnEachBackend("stock_update_bench", bench::PostgresUri(argc > 1 && *argv[1] ? argv[1] : nullptr),
                              [&](const char* backend, const std::string& uri) { Run(backend, uri, runs); });
}
