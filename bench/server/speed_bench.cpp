// The server's speed against its floors, every figure from one run, printed
// as ratios (not asserted). A floor does exactly the work of the real path:
//  - the statements a call runs, captured from the server's own Database
//    (same SQL text, same values, BEGIN and COMMIT included) and replayed on
//    bare libsqlite3 or libpq, prepared once, columns read by type into a
//    flat row store;
//  - a loopback ping-pong of bare sockets carrying as many bytes each way as
//    the call's frames;
//  - a one-pass MessagePack writer and reader over the same packet bytes.
// Each floor's result is checked cell for cell against what the server
// answered. The real path is the retman-server executable beside this one
// (its own process) and the client library (kit::Channel).
//
//   speed_bench                  SQLite, a temporary file
//   speed_bench postgresql://... PostgreSQL: a database is created beside
//                                the one named, used and dropped
//
// For a profile of the savers alone (perf record -p on the pid it prints):
//   SPEED_BENCH_SAVES_ONLY=<seconds> [SPEED_BENCH_SAVERS=<n>] speed_bench
// (SPEED_BENCH_IN_PROCESS_RUNS=<n> first repeats the in-process save n times;
// SPEED_BENCH_THREADS=<n> gives the server n network threads)
// and of GetInsuPrev over the wire alone:
//   SPEED_BENCH_LOAD_ONLY=<seconds> speed_bench
//
// Rows: GetInsuPrev of 200 planned inputs (p50, p99); the small calls
// GetParamMaf and GetOrdemProd (p50); 32 operators saving at once (p99 of a
// save, saves per second); decoding the GetInsuPrev packet on the client
// (time, bytes allocated per byte of payload); the server's peak RSS under
// 32 logins at once; one password login (p50).

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kit/data/codec.h"
#include "kit/data/packet.h"
#include "kit/net/channel.h"
#include "kit/rpc/frame.h"
#include "kit/rpc/message.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/db/transaction.h"

#include "harness/codec_floor.h"
#include "harness/counting_new.h"
#include "harness/floor.h"
#include "harness/harness.h"
#include "harness/server_process.h"
#include "large_order.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;
using A = kit::Variant::Array;

using bench::kRetMan;
constexpr const char* kOrder = bench::kLargeOrder;
constexpr int kSavers = bench::kSavers;

double Us(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

using bench::AnswerFrameBytes;
using bench::Bare;
using bench::BareExchangeUs;
using bench::CallFloor;
using bench::Capture;
using bench::Flat;
using bench::FlatReader;
using bench::FloorOf;
using bench::MedianUs;
using bench::Mismatches;
using bench::Ok;
using bench::PacketOf;
using bench::Pct;
using bench::RequestFrameBytes;
using bench::Row;
using bench::Script;
using bench::Substitute;
using bench::Times;

struct SaveFigures {
  double p99 = 0, p50 = 0, per_second = 0;
};

// `savers` threads saving at once for `seconds`, every save timed. Each
// thread first makes, on itself, the save it repeats (`prepare(i)`), which
// is called with 0 for its EDICAO and 1 for its DELETE.
SaveFigures TimeSaves(int savers, double seconds, const std::function<std::function<void(int)>(int)>& prepare) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false}, stop{false};
  std::vector<std::vector<double>> lat(static_cast<std::size_t>(savers));
  std::vector<std::thread> threads;
  for (int i = 0; i < savers; ++i)
    threads.emplace_back([&, i] {
      const std::function<void(int)> save = prepare(i);
      ++ready;
      while (!go) std::this_thread::yield();
      while (!stop) {
        for (int step : {0, 1}) {
          auto a = Clock::now();
          save(step);
          lat[static_cast<std::size_t>(i)].push_back(Us(a, Clock::now()));
        }
      }
    });
  while (ready < savers) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto start = Clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  double secs = Us(start, Clock::now()) / 1e6;
  std::vector<double> all;
  for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
  return {Pct(all, 0.99), Pct(all, 0.5), static_cast<double>(all.size()) / secs};
}

// `savers` operators, each saving its own order: SetAcaoRetiradaOp EDICAO
// then DELETE, as fast as answers come, for `seconds`.
SaveFigures WireSaves(std::uint16_t port, const std::string& branch, double seconds, int savers = kSavers) {
  return TimeSaves(savers, seconds, [&](int i) -> std::function<void(int)> {
    auto c = std::make_shared<kit::Channel>();
    const std::string op = bench::SaverOperator(i), order = bench::SaverOrder(i);
    bench::LogIn(*c, port, op, "demo123");
    const Variant steps[] = {Variant(A{branch, "1", order, "0", "P", op, "EDICAO"}),
                             Variant(A{branch, "1", order, "0", "P", op, "DELETE"})};
    return [c, edit = steps[0], drop = steps[1]](int step) {
      Ok(c->Call(kRetMan, "SetAcaoRetiradaOp", step == 0 ? edit : drop), "SetAcaoRetiradaOp");
    };
  });
}

// The same saves bare: each writer its own connection, replaying the
// statements of the server's EDICAO and DELETE; on SQLite the writers queue
// on one mutex (one writer at a time is all SQLite allows).
SaveFigures BareSaves(const std::function<std::unique_ptr<Bare>()>& connect, const Script& edit, const Script& drop,
                      bool queue, double seconds) {
  std::mutex writer;
  return TimeSaves(kSavers, seconds, [&](int i) -> std::function<void(int)> {
    std::shared_ptr<Bare> bare = connect();
    const std::string order = bench::SaverOrder(i);
    auto scripts = std::make_shared<std::array<Script, 2>>(
        std::array<Script, 2>{Substitute(edit, bench::SaverOrder(0), order), Substitute(drop, bench::SaverOrder(0), order)});
    auto flat = std::make_shared<Flat>();
    return [bare, scripts, flat, queue, &writer](int step) {
      if (queue) {
        std::lock_guard lock(writer);
        bare->Run((*scripts)[static_cast<std::size_t>(step)], flat.get());
      } else {
        bare->Run((*scripts)[static_cast<std::size_t>(step)], flat.get());
      }
    };
  });
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  const bool pg = argc > 1;
  int rc = 0;
  try {
    bench::BenchDatabase data("speed_bench", pg ? argv[1] : "", bench::BenchDatabase::Place::Database);
    const std::string& uri = data.uri();
    // The real hash cost: the logins' memory is part of what is measured.
    data.Seed(server::SeedOptions{false});
    bench::AddLargeOrder(uri);
    // Statistics of the loaded tables, as a plant's database has them (on
    // PostgreSQL autovacuum gathers them a while after a bulk load).
    server::db::Open(uri)->Raw("ANALYZE");
    auto connect = [&]() -> std::unique_ptr<Bare> { return bench::OpenBare(uri); };
    std::printf("speed of the server on %s (release figures only mean something from a release build)\n\n",
                pg ? "PostgreSQL" : "SQLite");

    const std::uint16_t port = bench::FreePort();
    // 32 logins at once from one address are 32 password checks in flight,
    // each counted against the address until it matches.
    bench::ServerProcess server(uri, port, {"--max-handshakes-per-address", "64", "--peer-free-failures", "64"});

    // Peak RSS: a fresh server, 32 operators logging in at once.
    {
      long before = server.StatusKb("VmHWM");
      std::vector<std::unique_ptr<kit::Channel>> channels(kSavers);
      std::vector<std::thread> threads;
      std::atomic<bool> go{false};
      for (int i = 0; i < kSavers; ++i)
        threads.emplace_back([&, i] {
          channels[static_cast<std::size_t>(i)] = std::make_unique<kit::Channel>();
          while (!go) std::this_thread::yield();
          bench::LogIn(*channels[static_cast<std::size_t>(i)], port, bench::SaverOperator(i), "demo123");
        });
      auto a = Clock::now();
      go = true;
      for (auto& t : threads) t.join();
      double ms = Us(a, Clock::now()) / 1000;
      long peak = server.StatusKb("VmHWM");
      std::printf("32 logins at once: %.0f ms; server peak RSS %.1f MB (%.1f MB before the logins)\n\n", ms,
                  static_cast<double>(peak) / 1024, static_cast<double>(before) / 1024);
      std::printf("  %-44s now %9.1f MB   (goal < 64 MB)\n\n", "peak server RSS, 32 logins at once",
                  static_cast<double>(peak) / 1024);
    }

    // One password login after another over the wire: the Argon2id check is
    // most of it. The first may also upgrade the operator's stored hash.
    {
      auto times = Times(21, [&] {
        kit::Channel ch;
        bench::LogIn(ch, port, bench::SaverOperator(0), "demo123");
      });
      std::printf("  %-44s now %9.1f ms\n\n", "password login over the wire, p50", Pct(times, 0.5) / 1000);
    }

    kit::Channel channel;
    bench::LogIn(channel, port);
    auto first = server::db::Open(uri)->QueryRow("SELECT CDFILIAL, NRSUBORDPROD FROM ORDPRODUCAO WHERE NRORDPROD = ?",
                                                 {kOrder});
    const std::string branch = first[0].AsString(), sub = first[1].AsString();

    auto service = server::MakeService(uri);
    auto session = service->Login({"DEMO", "demo123", {}}, "bench");
    auto bare = connect();
    const std::function<std::unique_ptr<Bare>()> pg_floors = pg ? connect : std::function<std::unique_ptr<Bare>()>();

    // For a profile of the server under the savers alone.
    if (const char* only = std::getenv("SPEED_BENCH_SAVES_ONLY")) {
      std::fprintf(stderr, "server pid %d\n", static_cast<int>(server.pid()));
      {
        const std::string first = bench::SaverOrder(0);
        A e{branch, "1", first, "0", "P", "DEMO", "EDICAO"}, d{branch, "1", first, "0", "P", "DEMO", "DELETE"};
        const char* runs = std::getenv("SPEED_BENCH_IN_PROCESS_RUNS");
        double in_process = MedianUs(runs ? std::atoi(runs) : 2000, [&] {
          session->Call(kRetMan, "SetAcaoRetiradaOp", e);
          session->Call(kRetMan, "SetAcaoRetiradaOp", d);
        });
        Script edit = Capture([&] { session->Call(kRetMan, "SetAcaoRetiradaOp", e); });
        Script drop = Capture([&] { session->Call(kRetMan, "SetAcaoRetiradaOp", d); });
        Flat flat;
        double floor = MedianUs(2000, [&] {
          bare->Run(edit, &flat);
          bare->Run(drop, &flat);
        });
        std::printf("EDICAO+DELETE in-process %.1f us, bare %.1f us (%zu + %zu statements)\n", in_process, floor,
                    edit.size(), drop.size());
      }
      const char* n = std::getenv("SPEED_BENCH_SAVERS");
      SaveFigures w = WireSaves(port, branch, std::atof(only), n ? std::atoi(n) : kSavers);
      std::printf("32 savers over the wire: p50 %.1f us, p99 %.1f us, %.0f saves/s\n", w.p50, w.p99, w.per_second);
      return 0;
    }

    // GetInsuPrev of the 200-input order.
    A insu_args{branch, kOrder, sub, "DEMO"};
    Variant insu = Ok(channel.Call(kRetMan, "GetInsuPrev", Variant(insu_args)), "GetInsuPrev");
    const kit::DataPacket& packet = PacketOf(insu);
    // For a profile of the server answering GetInsuPrev alone.
    if (const char* only = std::getenv("SPEED_BENCH_LOAD_ONLY")) {
      std::fprintf(stderr, "server pid %d\n", static_cast<int>(server.pid()));
      const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long>(std::atof(only) * 1000));
      std::vector<double> times;
      while (Clock::now() < until) {
        const auto a = Clock::now();
        Ok(channel.Call(kRetMan, "GetInsuPrev", Variant(insu_args)), "GetInsuPrev");
        times.push_back(Us(a, Clock::now()));
      }
      std::printf("GetInsuPrev over the wire: p50 %.1f us, p99 %.1f us, %zu calls\n", Pct(times, 0.5),
                  Pct(times, 0.99), times.size());
      return 0;
    }
    CallFloor insu_floor = FloorOf(*bare, *session, "GetInsuPrev", insu_args, insu, 2000, pg_floors);
    auto insu_times = Times(3000, [&] { Ok(channel.Call(kRetMan, "GetInsuPrev", Variant(insu_args)), "GetInsuPrev"); });
    const double insu_in_process = MedianUs(1000, [&] { session->Call(kRetMan, "GetInsuPrev", insu_args); });
    std::printf("GetInsuPrev: %zu rows x %zu fields; floor = RTT %.1f + SQL %.1f + encode %.1f + decode %.1f us; "
                "%zu statements; %zu cells checked, %zu differ; the server's part in-process (Session::Call) %.1f us\n",
                packet.rows.size(), packet.fields.size(), insu_floor.rtt, insu_floor.sql, insu_floor.encode,
                insu_floor.decode, insu_floor.statements, insu_floor.checked, insu_floor.mismatched, insu_in_process);

    // The small calls.
    struct Small {
      const char* method;
      A args;
      CallFloor floor;
      double p50 = 0, in_process = 0, ping = 0;
    };
    std::vector<Small> small{{"GetParamMaf", A{branch}, {}},
                             {"GetOrdemProd", A{"0001", "0000001001", "A", "DEMO"}, {}}};
    for (auto& s : small) {
      Variant answer = Ok(channel.Call(kRetMan, s.method, Variant(s.args)), s.method);
      s.floor = FloorOf(*bare, *session, s.method, s.args, answer, 3000, pg_floors);
      // A small call is mostly its round trip, whose cost on a virtual
      // machine drifts from one second to the next: the bare exchange and
      // the call are measured in alternating rounds over the same time, and
      // each figure is the median of its rounds.
      std::vector<double> rtts, calls;
      for (int round = 0; round < 10; ++round) {
        rtts.push_back(BareExchangeUs(RequestFrameBytes(s.method, Variant(s.args)), AnswerFrameBytes(answer), 200));
        calls.push_back(
            Pct(Times(500, [&] { Ok(channel.Call(kRetMan, s.method, Variant(s.args)), s.method); }), 0.5));
      }
      s.floor.rtt = Pct(rtts, 0.5);
      s.p50 = Pct(calls, 0.5);
      // Where the time goes: the call without the wire, and the wire
      // without the call (the protocol's ping through the server's threads).
      s.in_process = MedianUs(3000, [&] { session->Call(kRetMan, s.method, s.args); });
      s.ping = MedianUs(3000, [&] { channel.Ping(); });
      std::printf("%s: floor = RTT %.1f + SQL %.1f + encode %.1f + decode %.1f us; %zu statements; "
                  "%zu cells checked, %zu differ (cells the method computes itself differ by design); "
                  "in-process %.1f us, protocol ping %.1f us\n",
                  s.method, s.floor.rtt, s.floor.sql, s.floor.encode, s.floor.decode, s.floor.statements,
                  s.floor.checked, s.floor.mismatched, s.in_process, s.ping);
    }

    // Decoding the packet on the client.
    const std::string bytes = kit::codec::Encode(Variant(packet));
    FlatReader reader;
    double floor_decode = MedianUs(2000, [&] { reader.Read(bytes); });
    double decode = MedianUs(2000, [&] { kit::codec::Decode(bytes); });
    Variant decoded;
    const auto [decode_bytes, decode_blocks] = bench::CountAllocations([&] { decoded = kit::codec::Decode(bytes); });
    std::size_t decode_bad = Mismatches(reader.rows, decoded.AsPacket());
    const std::size_t floor_bytes = bench::CountAllocations([&] { reader.Read(bytes); }).bytes;

    // Saves: the statements of one EDICAO and one DELETE, captured from the
    // server's own path, for the bare writers.
    Script edit = Capture([&] {
      session->Call(kRetMan, "SetAcaoRetiradaOp", A{branch, "1", bench::SaverOrder(0), "0", "P", "DEMO", "EDICAO"});
    });
    Script drop = Capture([&] {
      session->Call(kRetMan, "SetAcaoRetiradaOp", A{branch, "1", bench::SaverOrder(0), "0", "P", "DEMO", "DELETE"});
    });
    SaveFigures bare_saves = BareSaves(connect, edit, drop, !pg, 3);
    SaveFigures wire_saves = WireSaves(port, branch, 3);

    std::printf("\n%-46s %s\n", "operation", "figures (F: the floor of the same work in the same run)");
    Row("GetInsuPrev, 200 planned inputs, p50", insu_floor.sum(), Pct(insu_times, 0.5), 1.5);
    Row("GetInsuPrev, 200 planned inputs, p99", insu_floor.sum(), Pct(insu_times, 0.99), 3.0);
    for (auto& s : small) Row((std::string("small call ") + s.method + ", p50").c_str(), s.floor.sum(), s.p50, 2.0);
    std::printf("  %-44s floor %9.1f us   now %9.1f us   %6.2f F   (goal < 20 ms)%s\n",
                pg ? "32 operators saving at once, p99 (bare: concurrent)" : "32 operators saving at once, p99",
                bare_saves.p99, wire_saves.p99, wire_saves.p99 / bare_saves.p99,
                wire_saves.p99 < 20000 ? "" : "   MISSED");
    std::printf("  %-44s floor %9.0f /s   now %9.0f /s   %6.2fx below   (goal within 2x)%s\n",
                "same, saves per second", bare_saves.per_second, wire_saves.per_second,
                bare_saves.per_second / wire_saves.per_second,
                bare_saves.per_second / wire_saves.per_second <= 2 ? "" : "   MISSED");
    std::printf("  %-44s (p50: floor %.1f us, now %.1f us)\n", "", bare_saves.p50, wire_saves.p50);
    Row("packet decode (client)", floor_decode, decode, 1.5);
    std::printf("  %-44s payload %zu B; decode allocates %zu B in %zu blocks = %.2fx payload (goal < 3x); "
                "floor %zu B; %zu cells differ\n",
                "allocation of one packet decode", bytes.size(), decode_bytes, decode_blocks,
                static_cast<double>(decode_bytes) / static_cast<double>(bytes.size()), floor_bytes, decode_bad);
    session.reset();
    service.reset();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "speed_bench: %s\n", e.what());
    rc = 1;
  }
  return rc;
}
