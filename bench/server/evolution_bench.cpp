// Figures of the stock evolution, printed (not asserted), on SQLite and, when
// RETMAN_BENCH_PG_URI (or RETMAN_TEST_PG_URI) names a PostgreSQL cluster, on
// PostgreSQL too: an order of branch 0002 (stock offline) whose 2,000 launch
// items wait, spread over the 30 days before today (one launch per day) and
// over 100 positions with an opening balance 31 days ago.
//  1. the walk as the screen makes it, over the wire: GetItLanctoEst of each
//     launch, then SetUpItLancEst of every item with the interval from its
//     day to today;
//  2. the same calls in-process (Session::Call, no wire), on a database of
//     its own: the server's own time per item;
//  3. the floor: bare SQL doing the same balance updates on an identical
//     database, one transaction per item, in the server's own statements
//     (claim and read the item, lock its position on PostgreSQL, read its
//     daily rows, move them in one pass, insert the missing days);
//  4. the wire's share: the same number of calls that do nothing (GetItLanctoEst
//     of no launch) back to back.
// 1., 2. and 3. run launch by launch in turn. Total seconds, microseconds per
// item, the ratios, and the statements one item runs in the server.

#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/data/packet.h"
#include "kit/net/channel.h"
#include "server/app.h"
#include "server/db/batch.h"
#include "server/db/database.h"
#include "server/db/transaction.h"
#include "server/net/listener.h"
#include "server/service.h"
#include "server/service/text.h"
#include "server/stock/ledger.h"

#include "harness/harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;
using A = kit::Variant::Array;

using bench::kRetMan;
constexpr const char* kBranch = "0002";
constexpr const char* kProduct = "0000000102";
constexpr int kItems = 2000, kDays = 30, kPositions = 100;

// The lot is the only part of the stock key that varies between positions: Lot(7) is "BN0007", and
// 100 lots make the 100 positions.
std::string Lot(int p) {
  char b[24];
  std::snprintf(b, sizeof b, "BN%04d", p);
  return b;
}

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// Seeds the demo plant and the waiting launches; answers their numbers.
std::vector<std::string> Prepare(const std::string& uri, double today) {
  server::InitSchema(uri);
  server::SeedDemo(uri, server::SeedOptions{true});
  auto db = server::db::Open(uri);
  server::db::Transaction tx(*db, true);
  server::ledger::Launch opening{kBranch, today - kDays - 1, "SALDO INICIAL", "DEMO", today - kDays - 1, {}};
  for (int p = 0; p < kPositions; ++p)
    opening.items.push_back({{kBranch, kProduct, "000001", "000001", Lot(p), "0001"}, 100000, 0});
  server::ledger::Post(*db, opening, true);
  std::vector<std::string> launches;
  int item = 0;
  for (int d = 0; d < kDays; ++d) {
    server::ledger::Launch l{kBranch, today - kDays + d, "BENCH", "DEMO", today, {}};
    const int count = kItems / kDays + (d < kItems % kDays ? 1 : 0);
    for (int k = 0; k < count; ++k, ++item)
      l.items.push_back({{kBranch, kProduct, "000001", "000001", Lot(item % kPositions), "0001"}, -1, 0});
    launches.push_back(server::ledger::Post(*db, l, false));
  }
  tx.Commit();
  // The statistics a database in use has: without them the plans of the
  // daily rows' statements depend on whether autovacuum came by meanwhile.
  db->Raw("ANALYZE");
  return launches;
}

using Call = std::function<Variant(const char* method, A args)>;

// The walk as the screen makes it, through `call`. With `statements`, the
// first item's SetUpItLancEst is captured statement by statement into it.
double Walk(const Call& call, const std::vector<std::string>& launches, double today, int& evolved,
            std::vector<std::string>* statements = nullptr) {
  const auto start = Clock::now();
  for (const std::string& launch : launches) {
    const kit::DataPacket items = call("GetItLanctoEst", {kBranch, launch, "DEMO"}).AsPacket();
    for (std::size_t r = 0; r < items.rows.size(); ++r) {
      const double day = items.Value(r, "DTLANCMOVI").AsFloat();
      if (statements && evolved == 0)
        server::db::SetStatementObserver([statements](std::string_view sql, const std::vector<Variant>&) {
          statements->push_back(std::string(sql.substr(0, 100)));
        });
      Variant answer = call("SetUpItLancEst", {kBranch, launch, items.Value(r, "NRSEQUITEM"), kBranch,
                                               items.Value(r, "CDPRODMOVI"), kit::DateTime{day}, kit::DateTime{today},
                                               "N"});
      if (statements && evolved == 0) server::db::SetStatementObserver(nullptr);
      if (!answer.AsPacket().rows.empty()) std::exit(2);
      ++evolved;
    }
  }
  return Seconds(start);
}

Call OverTheWire(kit::Channel& channel) {
  return [&channel](const char* method, A args) {
    kit::ServerResult r = channel.Call(kRetMan, method, Variant(std::move(args)));
    if (!r.ok()) {
      std::fprintf(stderr, "%s: %s\n", method, r.error->message.c_str());
      std::exit(1);
    }
    return r.value;
  };
}

// The same balance updates of one launch's items in bare SQL, one
// transaction per item, in the evolution's own statements.
double Floor(server::db::Database& floor_db, const std::string& launch, double today) {
  server::db::Database* db = &floor_db;
  constexpr const char* kWhere =
      "CDFILIAL = ? AND CDPRODUTO = ? AND CDALMOXARIFE = ? AND CDLOCALESTOQ = ? AND NRLOTEESTQ = ? AND NRSUBLOTE = ?";
  const bool pg = !db->dialect().is_sqlite();
  server::db::Rows items;
  {
    server::db::Transaction tx(*db, false);
    items = db->Query("SELECT NRLANCESTQ, NRSEQUITEM FROM ITLANCTOEST WHERE CDFILIAL = ? AND NRLANCESTQ = ? AND "
                      "IDEVOLESTOQ = 'N' ORDER BY NRSEQUITEM",
                      {kBranch, launch});
    tx.Commit();
  }
  const auto start = Clock::now();
  for (const auto& it : items) {
    server::db::Transaction tx(*db, true);
    auto row = db->QueryRow("UPDATE ITLANCTOEST SET IDEVOLESTOQ = 'S' WHERE CDFILIAL = ? AND NRLANCESTQ = ? AND "
                            "NRSEQUITEM = ? AND IDEVOLESTOQ <> 'S' RETURNING CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, "
                            "NRLOTEESTQ, NRSUBLOTE, DTLANCTOEST, QTLANCTOEST",
                            {kBranch, it[0], it[1]});
    std::vector<Variant> key{kBranch, row[0], row[1], row[2], row[3], row[4]};
    const double day = row[5].AsFloat(), q = row[6].AsFloat();
    if (pg) db->Query(std::string("SELECT 1 FROM POSIESTOQ WHERE ") + kWhere + " FOR NO KEY UPDATE", key);
    auto daily = key;
    daily.push_back(day);
    std::map<double, double> stored;
    for (const auto& r : db->Query(
             "SELECT SALDODIA.CDFILIAL, SALDODIA.CDPRODUTO, SALDODIA.CDALMOXARIFE, SALDODIA.CDLOCALESTOQ, "
             "SALDODIA.NRLOTEESTQ, SALDODIA.NRSUBLOTE, SALDODIA.DTSALDO, SALDODIA.QTESTOQDIA FROM (VALUES (?, ?, ?, "
             "?, ?, ?, CAST(? AS DOUBLE PRECISION))) AS V CROSS JOIN SALDODIA WHERE SALDODIA.CDFILIAL = V.column1 AND "
             "SALDODIA.CDPRODUTO = V.column2 AND SALDODIA.CDALMOXARIFE = V.column3 AND SALDODIA.CDLOCALESTOQ = "
             "V.column4 AND SALDODIA.NRLOTEESTQ = V.column5 AND SALDODIA.NRSUBLOTE = V.column6 AND SALDODIA.DTSALDO "
             ">= COALESCE((SELECT MAX(E.DTSALDO) FROM SALDODIA E WHERE E.CDFILIAL = V.column1 AND E.CDPRODUTO = "
             "V.column2 AND E.CDALMOXARIFE = V.column3 AND E.CDLOCALESTOQ = V.column4 AND E.NRLOTEESTQ = V.column5 "
             "AND E.NRSUBLOTE = V.column6 AND E.DTSALDO <= V.column7), V.column7) ORDER BY SALDODIA.DTSALDO",
             daily))
      stored[r[6].AsFloat()] = r[7].AsFloat();
    std::vector<Variant> params = {day, q, q};
    params.insert(params.end(), daily.begin(), daily.end());
    db->Exec("UPDATE SALDODIA SET QTMOVDIA = QTMOVDIA + CASE WHEN DTSALDO = ? THEN CAST(? AS DOUBLE PRECISION) ELSE "
             "0 END, QTESTOQDIA = QTESTOQDIA + ? WHERE CDFILIAL = ? AND CDPRODUTO = ? AND CDALMOXARIFE = ? AND "
             "CDLOCALESTOQ = ? AND NRLOTEESTQ = ? AND NRSUBLOTE = ? AND DTSALDO >= ?",
             params);
    std::vector<std::pair<double, double>> missing;
    double carried = 0;
    for (const auto& [d, b] : stored)
      if (d < day) carried = b;
    for (double d = day; d <= today; d += 1) {
      auto f = stored.find(d);
      if (f != stored.end())
        carried = f->second;
      else
        missing.emplace_back(d, carried);
    }
    server::db::ExecBatched(*db,
                            "INSERT INTO SALDODIA (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, "
                            "NRSUBLOTE, DTSALDO, QTMOVDIA, QTESTOQDIA) VALUES ",
                            "", 9, missing.size(), [&](std::size_t i, std::vector<Variant>& out) {
                              out.insert(out.end(), key.begin(), key.end());
                              out.insert(out.end(), {missing[i].first, missing[i].first == day ? q : 0.0,
                                                     missing[i].second + q});
                            });
    tx.Commit();
  }
  return Seconds(start);
}

struct Backend {
  std::string name, walk_uri, local_uri, floor_uri;
};

// The three walks launch by launch in turn, so that the machine's load
// falls on each alike; then the walks again (every item found evolved
// already: a write call of three statements) and as many calls that do
// nothing.
void Run(const Backend& b) {
  const double today = std::floor(server::LocalDays(std::time(nullptr)));
  const auto launches = Prepare(b.walk_uri, today);
  Prepare(b.local_uri, today);
  Prepare(b.floor_uri, today);
  bench::BenchServer server(b.walk_uri);
  kit::Channel channel;
  bench::LogIn(channel, server.port());
  const Call wire_call = OverTheWire(channel);
  auto service = server::MakeService(b.local_uri);
  server::Credentials credentials;
  credentials.operator_code = "DEMO";
  credentials.password = "demo123";
  auto session = service->Login(credentials, "bench");
  const Call local_call = [&](const char* method, A args) { return session->Call(kRetMan, method, std::move(args)); };
  auto floor_db = server::db::Open(b.floor_uri);

  struct {
    double walk = 0, again = 0, nothing = 0;
  } wire;
  double local = 0, local_again = 0, floor = 0;
  int evolved_wire = 0, evolved_local = 0, again = 0;
  std::vector<std::string> statements;
  for (const std::string& launch : launches) {
    wire.walk += Walk(wire_call, {launch}, today, evolved_wire);
    local += Walk(local_call, {launch}, today, evolved_local, evolved_local == 0 ? &statements : nullptr);
    floor += Floor(*floor_db, launch, today);
  }
  wire.again = Walk(wire_call, launches, today, again);
  local_again = Walk(local_call, launches, today, again);
  const auto start = Clock::now();
  for (int i = 0; i < kItems; ++i) wire_call("GetItLanctoEst", {kBranch, "", "DEMO"});
  wire.nothing = Seconds(start);
  session.reset();
  service.reset();
  server.Stop();
  if (evolved_wire != kItems || evolved_local != kItems) std::exit(3);
  for (const std::string& uri : {b.walk_uri, b.local_uri, b.floor_uri})
    if (!server::CheckLedger(uri).empty()) {
      std::fprintf(stderr, "%s: the ledger check found problems\n", b.name.c_str());
      std::exit(4);
    }
  auto us = [](double s) { return s * 1e6 / kItems; };
  std::printf("%s: %d items over %d days, %d launches, %d positions\n", b.name.c_str(), kItems, kDays,
              static_cast<int>(launches.size()), kPositions);
  std::printf("  walk over the wire   %8.3f s  %8.1f us/item\n", wire.walk, us(wire.walk));
  std::printf("  walk in-process      %8.3f s  %8.1f us/item\n", local, us(local));
  std::printf("  bare SQL floor       %8.3f s  %8.1f us/item\n", floor, us(floor));
  std::printf("  ratio walk / floor   %8.2f   in-process / floor %.2f\n", wire.walk / floor, local / floor);
  std::printf("  the wire: %.1f us an item of the %.1f us the walk spends above the floor; a call finding its item "
              "evolved already %.1f us over the wire, %.1f us in-process; a call doing nothing %.1f us over the wire\n",
              us(wire.walk) - us(local), us(wire.walk) - us(floor), us(wire.again), us(local_again),
              us(wire.nothing));
  std::printf("  statements of one SetUpItLancEst in the server:\n");
  for (const auto& s : statements) std::printf("    %s\n", s.c_str());
}

}  // namespace

int main() {
  spdlog::set_level(spdlog::level::warn);
  const std::string pg = bench::PostgresUri();
  for (const std::string& cluster : pg.empty() ? std::vector<std::string>{""} : std::vector<std::string>{"", pg}) {
    bench::BenchDatabase walk_db("evolution_bench_walk", cluster), local_db("evolution_bench_local", cluster),
        floor_db("evolution_bench_floor", cluster);
    Run({cluster.empty() ? "SQLite" : "PostgreSQL", walk_db.uri(), local_db.uri(), floor_db.uri()});
  }
}
