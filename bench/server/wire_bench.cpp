// Figures of the wire, printed (not asserted):
//  1. round trips, medians of many: a bare loopback ping-pong (two sockets,
//     64 bytes), a protocol ping through the Listener, GetInsuPrev of an order
//     with 200 planned inputs called in-process (Session::Call) and over the
//     wire, and the bare SQL query of the same rows; with the ratios that say
//     what the wire costs;
//  2. saves per second of SetAcaoRetiradaOp EDICAO/DELETE from 1, 8 and 32
//     concurrent clients, each on its own order;
//  3. the whole save of a new planned input over the wire, every call the
//     screen makes (GetPrxRetiEsto, GetSeqItemRetEst, SetInsuPrev,
//     AtuRetirada, the GetInsuPrev reload and GetLotItRetiEst), against the
//     sum of its calls' floors: the statements the server ran for each,
//     replayed bare (harness/floor.h), plus one bare loopback round trip
//     at the call's frame sizes and the codec floors of its packets; and
//     each call against its own floor, with its time in-process
//     (Session::Call, the server's part without the wire).
//
// Runs on a temporary SQLite file with the demo seed plus the 200-input order,
// then the same on PostgreSQL (a schema of its own) when given.
//
//   wire_bench [postgresql://...]              all of it (else RETMAN_TEST_PG_URI)
//   wire_bench save [runs] [postgresql://...]  the planned-input save alone, `runs` times
//   WIRE_BENCH_THREADS=<n>  the listener's most network threads (0: as
//                           the server's default)

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/data/codec.h"
#include "kit/data/dataset.h"
#include "kit/data/packet.h"
#include "kit/net/channel.h"
#include "harness/call_recorder.h"
#include "harness/floor.h"
#include "harness/harness.h"
#include "large_order.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/db/transaction.h"
#include "server/net/listener.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;
using A = kit::Variant::Array;
using bench::MedianUs;

using bench::kRetMan;
constexpr const char* kOrder = bench::kLargeOrder;

double Us(Clock::time_point a) { return std::chrono::duration<double, std::micro>(Clock::now() - a).count(); }

double SavesPerSecond(std::uint16_t port, const std::string& branch, int clients) {
  std::atomic<bool> go{false}, stop{false};
  std::atomic<long> saves{0};
  // Logged in one after another: the listener lets few connections of one
  // address wait for their login at once.
  std::vector<std::unique_ptr<kit::Channel>> channels;
  for (int i = 0; i < clients; ++i) {
    channels.push_back(std::make_unique<kit::Channel>());
    bench::LogIn(*channels.back(), port);
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&, i] {
      kit::Channel& c = *channels[i];
      std::string order = "L" + std::to_string(1000 + i);
      A edit{branch, "1", order, "0", "P", "DEMO", "EDICAO"};
      A drop{branch, "1", order, "0", "P", "DEMO", "DELETE"};
      while (!go) std::this_thread::yield();
      while (!stop) {
        for (const A* a : {&edit, &drop}) {
          auto r = c.Call(kRetMan, "SetAcaoRetiradaOp", Variant(*a));
          if (!r.ok()) {
            std::fprintf(stderr, "SetAcaoRetiradaOp refused: %s\n", r.error->message.c_str());
            std::abort();
          }
        }
        saves += 2;
      }
    });
  auto start = Clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  stop = true;
  for (auto& t : threads) t.join();
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  return saves / secs;
}

// The new input's rows, removed after each save so that every save finds
// the order as the seed left it.
void RemoveWithdrawal(server::db::Database& db, const std::string& branch, const std::string& number) {
  server::db::Transaction tx(db, true);
  // From the lot items up to the withdrawal itself, so that no row is left pointing to a parent
  // already deleted.
  for (const char* table : {"LOTITRETIEST", "ITRETIRADAEST", "RETIRADAEST"})
    db.Exec(std::string("DELETE FROM ") + table + " WHERE CDFILIAL = ? AND NRRETEST = ?", {branch, number});
  tx.Commit();
}

// One call of the save against its floor: the call on the channel, its
// statements bare, its round trip and codec floors.
struct CallFigures {
  std::string method;
  std::vector<double> wire, sql, in_process;
  bench::WireFloor floor;
};

struct SaveFigures {
  std::vector<double> wire, floor;  // per save
  std::vector<CallFigures> calls;
  std::size_t lot_items = 0, statements = 0, checked = 0, mismatched = 0;
};

// Saves a new planned input of titanium dioxide on the seeded order 1001,
// as the screen does; each save's calls are recorded with the statements
// the server ran for them. The floor replays those statements bare, one
// call after another, on the order as the save found it (the save's rows
// removed again), and adds to each call a bare round trip at its frame
// sizes and the codec floors of its packets, measured every 20 saves.
SaveFigures NewInputSave(kit::Channel& channel, server::Session& session, const std::string& uri, int runs) {
  const std::string branch = "0001", order = "0000001001", sub = "A", product = "0000000101";
  auto db = server::db::Open(uri);
  auto like = db->QueryRow(
      "SELECT CDETAPAPROD, CDSETOR, CDCENTCUST, CDTIPORETI, DTRETPROD FROM ITRETIRADAEST "
      "WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ? AND CDPRODUTO = ?",
      {branch, order, sub, product});
  if (like.empty()) throw std::runtime_error("the seed has no titanium dioxide input on order 1001");
  const Variant stage = like[0], sector = like[1], centre = like[2], type = like[3];
  const kit::DateTime day{std::floor(like[4].AsFloat())};
  auto ok = [](const kit::ServerResult& r, const char* what) {
    if (!r.ok()) throw std::runtime_error(std::string(what) + ": " + r.error->message);
    return r.value;
  };
  auto bare = bench::OpenBare(uri);
  bench::Flat flat;
  SaveFigures f;
  std::vector<double> wire_floors;  // per round
  for (int run = 0; run < runs + 5; ++run) {
    // The list as the screen holds it before the save.
    kit::ClientDataSet list("cdsInsuPrev");
    list.SetData(ok(channel.Call(kRetMan, "GetInsuPrev", Variant(A{branch, order, sub, "DEMO"})), "GetInsuPrev"));
    std::vector<bench::RecordedCall> calls;
    auto start = Clock::now();
    {
      bench::CallRecorder recorder;
      const std::string number =
          ok(channel.Call(kRetMan, "GetPrxRetiEsto", Variant(A{branch})), "GetPrxRetiEsto").AsString();
      ok(channel.Call(kRetMan, "GetSeqItemRetEst",
                      Variant(A{branch, number, day, order, stage, centre, sector, sub, product})),
         "GetSeqItemRetEst");
      list.Append();
      for (auto [name, v] : std::initializer_list<std::pair<const char*, Variant>>{
               {"CDFILIAL", branch}, {"NRRETEST", number}, {"NRSEQRETPROD", "0001"}, {"NRORDPROD", order},
               {"NRSUBORDPROD", sub}, {"CDETAPAPROD", stage}, {"CDPRODUTO", product}, {"QTPRERETPROD", 600.0},
               {"DTRETPROD", day}, {"CDSETOR", sector}, {"CDCENTCUST", centre}, {"CDTIPORETI", type}})
        list.FieldByName(name).SetValue(v);
      list.Post();
      ok(channel.Call(kRetMan, "SetInsuPrev", Variant(A{list.Delta(), "VRPROPORINSU|"})), "SetInsuPrev");
      ok(channel.Call(kRetMan, "AtuRetirada",
                      Variant(A{"", branch, product, "0000000300", "PF00000001", stage, 600.0, number, "0001", "DEMO",
                                "N", type})),
         "AtuRetirada");
      ok(channel.Call(kRetMan, "GetInsuPrev", Variant(A{branch, order, sub, "DEMO"})), "GetInsuPrev");
      ok(channel.Call(kRetMan, "GetLotItRetiEst", Variant(A{branch, number, "0001", product, "N"})),
         "GetLotItRetiEst");
      const double us = Us(start);
      calls = recorder.Take();
      if (run >= 5) f.wire.push_back(us);
    }
    const std::string number = calls.at(0).answer.AsString();
    f.lot_items = calls.back().answer.AsPacket().rows.size();
    RemoveWithdrawal(*db, branch, number);

    // The same statements bare, each call's as the server ran them (its own
    // transaction), on the order as the save found it.
    if (f.calls.empty())
      for (const auto& c : calls) f.calls.push_back({c.method, {}, {}, {}, {}});
    double sql = 0;
    f.statements = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      start = Clock::now();
      bare->Run(calls[i].script, &flat);
      const double us = Us(start);
      sql += us;
      f.statements += calls[i].script.size();
      if (run >= 5) f.calls[i].sql.push_back(us), f.calls[i].wire.push_back(calls[i].us);
      // The reads' rows, cell for cell against what the server answered.
      if (run == 5 && calls[i].answer.IsPacket() && calls[i].method != "GetSeqItemRetEst") {
        const kit::DataPacket& p = calls[i].answer.AsPacket();
        f.checked += p.rows.size() * p.fields.size();
        f.mismatched += bench::Mismatches(flat, p);
      }
    }
    RemoveWithdrawal(*db, branch, number);
    // The same calls in-process (Session::Call, no wire): the server's own
    // part of each.
    for (std::size_t i = 0; i < calls.size(); ++i) {
      start = Clock::now();
      session.Call(calls[i].module, calls[i].method, calls[i].args.AsArray());
      if (run >= 5) f.calls[i].in_process.push_back(Us(start));
    }
    RemoveWithdrawal(*db, branch, number);
    if (run >= 5 && (run - 5) % 20 == 0) {
      double wire_floor = 0;
      for (std::size_t i = 0; i < calls.size(); ++i) {
        bench::WireFloor w = bench::WireFloorOf(calls[i].module, calls[i].method, calls[i].args, calls[i].answer, 100);
        f.calls[i].floor = w;  // the last round's, for the breakdown
        wire_floor += w.sum();
      }
      wire_floors.push_back(wire_floor);
    }
    if (run >= 5) f.floor.push_back(sql);
  }
  // Each save's SQL floor plus the median round's round trips and codecs.
  const double wire_floor = bench::Pct(wire_floors, 0.5);
  for (double& t : f.floor) t += wire_floor;
  return f;
}

// The figures on SQLite (`pg` empty) or on the PostgreSQL server of `pg`.
int Run(bool save_only, int save_runs, const std::string& pg) {
  bench::BenchDatabase data("wire_bench", pg);
  const std::string& uri = data.uri();
  data.Seed(server::SeedOptions{true});
  bench::AddLargeOrder(uri);

  // The 32 savers and the calls above are all DEMO's sessions.
  server::ServiceOptions service_options;
  service_options.max_sessions_per_operator = 64;
  server::net::ListenerOptions options;
  // All the savers log in at once from one address.
  options.max_handshakes_per_address = 64;
  if (const char* t = std::getenv("WIRE_BENCH_THREADS")) options.threads = std::atoi(t);
  bench::BenchServer server(uri, service_options, options);

  kit::Channel channel;
  bench::LogIn(channel, server.port());
  auto first = server::db::Open(uri)->QueryRow("SELECT CDFILIAL, NRSUBORDPROD FROM ORDPRODUCAO WHERE NRORDPROD = ?",
                                               {kOrder});
  std::string branch = first[0].AsString(), sub = first[1].AsString();
  Variant args(A{branch, kOrder, sub, "DEMO"});

  kit::ServerResult probe = channel.Call(kRetMan, "GetInsuPrev", args);
  if (!probe.ok() || !probe.value.IsPacket()) {
    std::fprintf(stderr, "GetInsuPrev failed: %s\n", probe.ok() ? "not a packet" : probe.error->message.c_str());
    return 1;
  }
  const kit::DataPacket& p = probe.value.AsPacket();
  std::printf("GetInsuPrev answers %zu rows x %zu fields\n\n", p.rows.size(), p.fields.size());

  if (!save_only) {
    double bare = bench::BareExchangeUs(64, 64, 1000);
    double ping = MedianUs(5000, [&] { channel.Ping(); });
    auto session = server.service().Login({"DEMO", "demo123", {}}, "bench");
    double direct = MedianUs(500, [&] { session->Call(kRetMan, "GetInsuPrev", args.AsArray()); });
    double wire = MedianUs(500, [&] {
      if (!channel.Call(kRetMan, "GetInsuPrev", args).ok()) throw std::runtime_error("GetInsuPrev refused");
    });
    auto db = server::db::Open(uri);
    double sql = MedianUs(500, [&] {
      server::db::Transaction tx(*db, false);
      db->Query("SELECT * FROM ITRETIRADAEST WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ? "
                "ORDER BY CDPRODUTO",
                {branch, kOrder, sub});
      tx.Commit();
    });

    std::string encoded = kit::codec::Encode(probe.value);
    double encode = MedianUs(500, [&] { kit::codec::Encode(probe.value); });
    double decode = MedianUs(500, [&] { kit::codec::Decode(encoded); });

    std::printf("round trips (median, us)\n");
    std::printf("  bare loopback ping-pong, 64 B       %9.1f\n", bare);
    std::printf("  protocol ping through the Listener  %9.1f   %5.2fx bare\n", ping, ping / bare);
    std::printf("  bare SQL query of the 200 rows      %9.1f\n", sql);
    std::printf("  GetInsuPrev in-process (no wire)    %9.1f   %5.2fx bare SQL\n", direct, direct / sql);
    std::printf("  GetInsuPrev over the wire           %9.1f   %5.2fx bare SQL, %5.2fx in-process\n", wire, wire / sql,
                wire / direct);
    std::printf("  of which encoding the packet        %9.1f   (%zu bytes)\n", encode, encoded.size());
    std::printf("  and decoding it                     %9.1f\n", decode);
    std::printf("  wire cost of GetInsuPrev            %9.1f   %5.2fx bare ping-pong\n\n", wire - direct,
                (wire - direct) / bare);

    std::printf("SetAcaoRetiradaOp EDICAO/DELETE saves per second\n");
    for (int clients : {1, 8, 32})
      std::printf("  %2d clients  %9.0f /s\n", clients, SavesPerSecond(server.port(), branch, clients));
  }

  // The savers' sessions end on the server's threads a moment after their
  // channels close: their statements are no call's.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto saver = server.service().Login({"DEMO", "demo123", {}}, "bench");
  SaveFigures save = NewInputSave(channel, *saver, uri, save_runs);
  const double save_wire = bench::Pct(save.wire, 0.5), save_floor = bench::Pct(save.floor, 0.5);
  std::printf("\nsaving a new planned input (%zu calls, %zu lot items proposed, %zu statements; median, us)\n",
              save.calls.size(), save.lot_items, save.statements);
  std::printf("  %-22s %9s %9s %9s %9s %7s %11s\n", "call", "wire", "floor", "of it SQL", "RTT+codec", "ratio",
              "in-process");
  for (const auto& c : save.calls) {
    const double w = bench::Pct(c.wire, 0.5), q = bench::Pct(c.sql, 0.5);
    std::printf("  %-22s %9.1f %9.1f %9.1f %9.1f %6.2fx %11.1f\n", c.method.c_str(), w, q + c.floor.sum(), q,
                c.floor.sum(), w / (q + c.floor.sum()), bench::Pct(c.in_process, 0.5));
  }
  std::printf("  the floor's reads checked: %zu cells, %zu differ\n", save.checked, save.mismatched);
  std::printf("  %-44s floor %9.1f us   now %9.1f us   %6.2f F   (goal <= 1.5 F)%s\n",
              "the whole save over the wire", save_floor, save_wire, save_wire / save_floor,
              save_wire / save_floor <= 1.5 ? "" : "   MISSED");

  channel.Close();
  server.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // "save [runs]": the planned-input save alone (for a profile of it); a
  // postgresql:// argument anywhere: the PostgreSQL server to run on too.
  std::vector<std::string> args;
  const char* pg_arg = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("postgres", 0) == 0) pg_arg = argv[i];
    else args.push_back(argv[i]);
  }
  const bool save_only = !args.empty() && args[0] == "save";
  const int save_runs = save_only && args.size() > 1 ? std::atoi(args[1].c_str()) : 200;
  spdlog::set_level(spdlog::level::warn);
  const std::string pg = bench::PostgresUri(pg_arg);
  int rc = 0;
  for (const std::string& server : pg.empty() ? std::vector<std::string>{""} : std::vector<std::string>{"", pg}) {
    std::printf("%s=== %s\n", server.empty() ? "" : "\n", server.empty() ? "SQLite" : "PostgreSQL");
    try {
      rc |= Run(save_only, save_runs, server);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "wire_bench: %s: %s\n", server.empty() ? "SQLite" : "PostgreSQL", e.what());
      rc = 1;
    }
  }
  if (pg.empty()) std::printf("\n(no PostgreSQL: give its URI or set RETMAN_TEST_PG_URI)\n");
  return rc;
}
