// Figures of the stock evolution, printed (not asserted), on SQLite and, when
// RETMAN_BENCH_PG_URI (or RETMAN_TEST_PG_URI) names a PostgreSQL cluster, on
// PostgreSQL too: an order of branch 0002 (stock offline) whose 2,000 launch
// items wait, spread over the 30 days before today (one launch per day) and
// over 100 positions with an opening balance 31 days ago.
//  1. the walk as the screen makes it, over the wire: GetItLanctoEst of each
//     launch, then SetUpItLancEst of every item with the interval from its
//     day to today;
//  2. the floor: bare SQL doing the same balance updates on an identical
//     database, one transaction per item (read the item and the position's
//     daily rows, insert the missing days, move the day's movement and every
//     later balance, mark the item).
// Total seconds, microseconds per item and the ratio.

#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "kit/data/packet.h"
#include "kit/net/channel.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/db/transaction.h"
#include "server/net/listener.h"
#include "server/service/text.h"
#include "server/stock/ledger.h"

#include "harness/harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;
using A = kit::Variant::Array;

constexpr const char* kRetMan = "ZUL47300.rdmRetMan";
constexpr const char* kBranch = "0002";
constexpr const char* kProduct = "0000000102";
constexpr int kItems = 2000, kDays = 30, kPositions = 100;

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
  return launches;
}

// The walk over the wire, as the screen makes it.
double Walk(const std::string& uri, const std::vector<std::string>& launches, double today) {
  bench::BenchServer server(uri);
  kit::Channel channel;
  bench::LogIn(channel, server.port());
  auto call = [&](const char* method, A args) {
    kit::ServerResult r = channel.Call(kRetMan, method, Variant(std::move(args)));
    if (!r.ok()) {
      std::fprintf(stderr, "%s: %s\n", method, r.error->message.c_str());
      std::exit(1);
    }
    return r.value;
  };
  const auto start = Clock::now();
  int evolved = 0;
  for (const std::string& launch : launches) {
    const kit::DataPacket items = call("GetItLanctoEst", {kBranch, launch, "DEMO"}).AsPacket();
    for (std::size_t r = 0; r < items.rows.size(); ++r) {
      const double day = items.Value(r, "DTLANCMOVI").AsFloat();
      Variant answer = call("SetUpItLancEst", {kBranch, launch, items.Value(r, "NRSEQUITEM"), kBranch,
                                               items.Value(r, "CDPRODMOVI"), kit::DateTime{day}, kit::DateTime{today},
                                               "N"});
      if (!answer.AsPacket().rows.empty()) std::exit(2);
      ++evolved;
    }
  }
  const double s = Seconds(start);
  server.Stop();
  if (evolved != kItems) std::exit(3);
  return s;
}

// The same balance updates in bare SQL, one transaction per item.
double Floor(const std::string& uri, double today) {
  auto db = server::db::Open(uri);
  constexpr const char* kWhere =
      "CDFILIAL = ? AND CDPRODUTO = ? AND CDALMOXARIFE = ? AND CDLOCALESTOQ = ? AND NRLOTEESTQ = ? AND NRSUBLOTE = ?";
  server::db::Rows items;
  {
    server::db::Transaction tx(*db, false);
    items = db->Query("SELECT NRLANCESTQ, NRSEQUITEM FROM ITLANCTOEST WHERE CDFILIAL = ? AND IDEVOLESTOQ = 'N' "
                      "ORDER BY NRLANCESTQ, NRSEQUITEM",
                      {kBranch});
    tx.Commit();
  }
  const auto start = Clock::now();
  for (const auto& it : items) {
    server::db::Transaction tx(*db, true);
    auto row = db->QueryRow("SELECT CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCTOEST, "
                            "QTLANCTOEST FROM ITLANCTOEST WHERE CDFILIAL = ? AND NRLANCESTQ = ? AND NRSEQUITEM = ?",
                            {kBranch, it[0], it[1]});
    std::vector<Variant> key{kBranch, row[0], row[1], row[2], row[3], row[4]};
    const double day = row[5].AsFloat(), q = row[6].AsFloat();
    auto with = [&](std::vector<Variant> front, std::vector<Variant> back) {
      for (auto& v : back) front.push_back(v);
      return front;
    };
    std::map<double, double> stored;
    for (const auto& r : db->Query(std::string("SELECT DTSALDO, QTESTOQDIA FROM SALDODIA WHERE ") + kWhere +
                                       " AND DTSALDO >= ?",
                                   with(key, {day})))
      stored[r[0].AsFloat()] = r[1].AsFloat();
    double carried = stored.count(day)
                         ? 0
                         : db->QueryValue(std::string("SELECT QTESTOQDIA FROM SALDODIA WHERE ") + kWhere +
                                              " AND DTSALDO < ? ORDER BY DTSALDO DESC LIMIT 1",
                                          with(key, {day}))
                               .AsFloat();
    for (double d = day; d <= today; d += 1) {
      auto f = stored.find(d);
      if (f != stored.end()) {
        carried = f->second;
        continue;
      }
      db->Exec("INSERT INTO SALDODIA (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTSALDO, "
               "QTMOVDIA, QTESTOQDIA) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)",
               with(key, {d, carried}));
    }
    db->Exec(std::string("UPDATE SALDODIA SET QTMOVDIA = QTMOVDIA + ? WHERE ") + kWhere + " AND DTSALDO = ?",
             with({q}, with(key, {day})));
    db->Exec(std::string("UPDATE SALDODIA SET QTESTOQDIA = QTESTOQDIA + ? WHERE ") + kWhere + " AND DTSALDO >= ?",
             with({q}, with(key, {day})));
    db->Exec("UPDATE ITLANCTOEST SET IDEVOLESTOQ = 'S' WHERE CDFILIAL = ? AND NRLANCESTQ = ? AND NRSEQUITEM = ?",
             {kBranch, it[0], it[1]});
    tx.Commit();
  }
  return Seconds(start);
}

struct Backend {
  std::string name, walk_uri, floor_uri;
};

void Run(const Backend& b) {
  const double today = std::floor(server::LocalDays(std::time(nullptr)));
  const auto launches = Prepare(b.walk_uri, today);
  Prepare(b.floor_uri, today);
  const double walk = Walk(b.walk_uri, launches, today);
  const double floor = Floor(b.floor_uri, today);
  if (!server::CheckLedger(b.walk_uri).empty() || !server::CheckLedger(b.floor_uri).empty()) {
    std::fprintf(stderr, "%s: the ledger check found problems\n", b.name.c_str());
    std::exit(4);
  }
  std::printf("%s: %d items over %d days, %d launches, %d positions\n", b.name.c_str(), kItems, kDays,
              static_cast<int>(launches.size()), kPositions);
  std::printf("  walk over the wire   %8.3f s  %8.1f us/item\n", walk, walk * 1e6 / kItems);
  std::printf("  bare SQL floor       %8.3f s  %8.1f us/item\n", floor, floor * 1e6 / kItems);
  std::printf("  ratio walk / floor   %8.2f\n", walk / floor);
}

}  // namespace

int main() {
  spdlog::set_level(spdlog::level::warn);
  const auto dir = std::filesystem::temp_directory_path() / ("evolution_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Run({"SQLite", (dir / "walk.db").string(), (dir / "floor.db").string()});
  const char* pg = std::getenv("RETMAN_BENCH_PG_URI");
  if (!pg) pg = std::getenv("RETMAN_TEST_PG_URI");
  if (pg) {
    const std::string base = pg;
    const std::string sep = base.find('?') == std::string::npos ? "?" : "&";
    std::vector<std::string> schemas;
    for (const char* s : {"evolution_bench_walk", "evolution_bench_floor"}) {
      const std::string schema = std::string(s) + "_" + std::to_string(::getpid());
      server::db::Open(base)->Raw("CREATE SCHEMA " + schema);
      schemas.push_back(schema);
    }
    Run({"PostgreSQL", base + sep + "options=-csearch_path%3D" + schemas[0],
         base + sep + "options=-csearch_path%3D" + schemas[1]});
    for (const auto& s : schemas) {
      auto db = server::db::Open(base);
      db->Raw("SET client_min_messages TO warning");
      db->Raw("DROP SCHEMA " + s + " CASCADE");
    }
  }
  std::filesystem::remove_all(dir);
}
