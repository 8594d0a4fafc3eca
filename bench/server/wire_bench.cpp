// Figures of the wire, printed (not asserted):
//  1. round trips, medians of many: a bare loopback ping-pong (two sockets,
//     64 bytes), a protocol ping through the Listener, GetInsuPrev of an order
//     with 200 planned inputs called in-process (Session::Call) and over the
//     wire, and the bare SQL query of the same rows; with the ratios that say
//     what the wire costs;
//  2. saves per second of SetAcaoRetiradaOp EDICAO/DELETE from 1, 8 and 32
//     concurrent clients, each on its own order.
//
// Runs on a temporary SQLite file with the demo seed plus the 200-input order.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "kit/data/codec.h"
#include "kit/data/packet.h"
#include "kit/net/channel.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/db/transaction.h"
#include "server/net/listener.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;
using A = kit::Variant::Array;

constexpr const char* kRetMan = "ZUL47300.rdmRetMan";
constexpr const char* kOrder = "0000009200";
constexpr int kInputs = 200;

// Median microseconds of `n` runs after a warm-up.
double MedianUs(int n, const std::function<void()>& f) {
  for (int i = 0; i < std::max(5, n / 20); ++i) f();
  std::vector<double> t;
  t.reserve(n);
  for (int i = 0; i < n; ++i) {
    auto a = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
  }
  std::nth_element(t.begin(), t.begin() + n / 2, t.end());
  return t[n / 2];
}

// A bare TCP ping-pong on loopback: the floor any call pays.
double BarePingPongUs() {
  int ls = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(ls, 1);
  socklen_t len = sizeof addr;
  ::getsockname(ls, reinterpret_cast<sockaddr*>(&addr), &len);
  std::thread echo([ls] {
    int s = ::accept(ls, nullptr, nullptr);
    int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buf[64];
    for (;;) {
      ssize_t n = ::recv(s, buf, sizeof buf, MSG_WAITALL);
      if (n <= 0) break;
      ::send(s, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL);
    }
    ::close(s);
  });
  int c = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int one = 1;
  ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  char buf[64] = {};
  double us = MedianUs(5000, [&] {
    ::send(c, buf, sizeof buf, MSG_NOSIGNAL);
    ::recv(c, buf, sizeof buf, MSG_WAITALL);
  });
  ::close(c);
  echo.join();
  ::close(ls);
  return us;
}

// Adds an order in production with 200 planned inputs (each its own product)
// to the seeded database, shaped after a seeded order.
void AddLargeOrder(const std::string& uri) {
  auto db = server::db::Open(uri);
  server::db::Transaction tx(*db, true);
  auto src = db->QueryRow(
      "SELECT I.CDFILIAL, I.NRORDPROD, I.NRSUBORDPROD, I.CDPRODUTO, I.CDETAPAPROD FROM ITRETIRADAEST I "
      "ORDER BY I.CDFILIAL, I.NRORDPROD LIMIT 1");
  if (src.empty()) throw std::runtime_error("the seed has no planned input to copy");
  Variant branch = src[0], order = src[1], sub = src[2], product = src[3], stage = src[4];
  db->Exec(
      "INSERT INTO ORDPRODUCAO (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, QTPRODUZIR, "
      "DTGERORDPROD, IDSITORDPROD) SELECT CDFILIAL, ?, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, QTPRODUZIR, "
      "DTGERORDPROD, '2' FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?",
      {kOrder, branch, order, sub});
  // The orders the save figures lock, one per client: a lock needs an order.
  for (int i = 0; i < 32; ++i)
    db->Exec(
        "INSERT INTO ORDPRODUCAO (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, QTPRODUZIR, "
        "DTGERORDPROD, IDSITORDPROD) SELECT CDFILIAL, ?, '0', CDPRODUTO, CDPROCFABRIC, QTPRODUZIR, "
        "DTGERORDPROD, '2' FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?",
        {"L" + std::to_string(1000 + i), branch, order, sub});
  db->Exec("INSERT INTO RETIRADAEST (CDFILIAL, NRRETEST, NRORDPROD, NRSUBORDPROD, CDETAPAPROD, DTRETEST) "
           "VALUES (?, ?, ?, ?, ?, ?)",
           {branch, "9200", kOrder, sub, stage, 46374.0});
  for (int i = 0; i < kInputs; ++i) {
    std::string code = "B" + std::to_string(100000 + i);
    db->Exec(
        "INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, CDPRODESTO, CDNVPRODUTO, NMPRODUTO, SGUNIDADE, CDTIPOINSU) "
        "SELECT ?, ?, ?, CDNVPRODUTO, NMPRODUTO || ' ' || ?, SGUNIDADE, CDTIPOINSU FROM PRODUTO WHERE CDPRODUTO = ?",
        {code, code, code, code, product});
    db->Exec(
        "INSERT INTO ITRETIRADAEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRORDPROD, NRSUBORDPROD, "
        "CDETAPAPROD, QTPRERETPROD, DTRETPROD) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {branch, "9200", std::to_string(i + 1), code, kOrder, sub, stage, 10.0 + i, 46374.0});
  }
  tx.Commit();
}

double SavesPerSecond(std::uint16_t port, const std::string& branch, int clients) {
  std::atomic<bool> go{false}, stop{false};
  std::atomic<long> saves{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&, i] {
      kit::Channel c;
      c.Open("127.0.0.1", port, {rpc::kProtocolVersion, "DEMO", "demo123", {}});
      std::string order = "L" + std::to_string(1000 + i);
      A edit{branch, "1", order, "0", "P", "DEMO", "EDICAO"};
      A drop{branch, "1", order, "0", "P", "DEMO", "DELETE"};
      while (!go) std::this_thread::yield();
      while (!stop) {
        if (!c.Call(kRetMan, "SetAcaoRetiradaOp", Variant(edit)).ok()) throw std::runtime_error("EDICAO refused");
        if (!c.Call(kRetMan, "SetAcaoRetiradaOp", Variant(drop)).ok()) throw std::runtime_error("DELETE refused");
        saves += 2;
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // logins
  auto start = Clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  stop = true;
  for (auto& t : threads) t.join();
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  return saves / secs;
}

}  // namespace

int main() {
  spdlog::set_level(spdlog::level::warn);
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("wire_bench_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  std::string uri = (dir / "bench.db").string();
  server::InitSchema(uri);
  server::SeedDemo(uri, server::SeedOptions{true});
  AddLargeOrder(uri);

  auto service = server::MakeService(uri);
  server::net::ListenerOptions options;
  options.port = 0;
  server::net::Listener listener(*service, options);
  listener.Start();

  kit::Channel channel;
  channel.Open("127.0.0.1", listener.port(), {rpc::kProtocolVersion, "DEMO", "demo123", {}});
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

  double bare = BarePingPongUs();
  double ping = MedianUs(5000, [&] { channel.Ping(); });
  auto session = service->Login({"DEMO", "demo123", {}}, "bench");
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
    std::printf("  %2d clients  %9.0f /s\n", clients, SavesPerSecond(listener.port(), branch, clients));

  session.reset();
  channel.Close();
  listener.Stop();
  service.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
