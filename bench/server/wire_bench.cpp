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
//     sum of its floors: the bare SQL of the same statements, one
//     transaction per call.
//
// Runs on a temporary SQLite file with the demo seed plus the 200-input order.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "kit/data/codec.h"
#include "kit/data/dataset.h"
#include "kit/data/packet.h"
#include "kit/net/channel.h"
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

constexpr const char* kRetMan = "ZUL47300.rdmRetMan";
constexpr const char* kOrder = bench::kLargeOrder;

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
  for (const char* table : {"LOTITRETIEST", "ITRETIRADAEST", "RETIRADAEST"})
    db.Exec(std::string("DELETE FROM ") + table + " WHERE CDFILIAL = ? AND NRRETEST = ?", {branch, number});
  tx.Commit();
}

struct SaveFigures {
  double wire = 0, floor = 0;
  std::size_t lot_items = 0;
};

double Median(std::vector<double> t) {
  std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
  return t[t.size() / 2];
}

// Saves a new planned input of titanium dioxide on the seeded order 1001.
SaveFigures NewInputSave(kit::Channel& channel, const std::string& uri, int runs) {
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
  SaveFigures f;
  std::vector<double> wire, floor;
  for (int run = 0; run < runs + 5; ++run) {
    // The list as the screen holds it before the save.
    kit::ClientDataSet list("cdsInsuPrev");
    list.SetData(ok(channel.Call(kRetMan, "GetInsuPrev", Variant(A{branch, order, sub, "DEMO"})), "GetInsuPrev"));
    auto start = Clock::now();
    const std::string number = ok(channel.Call(kRetMan, "GetPrxRetiEsto", Variant(A{branch})), "GetPrxRetiEsto").AsString();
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
    auto items = ok(channel.Call(kRetMan, "GetLotItRetiEst", Variant(A{branch, number, "0001", product, "N"})),
                    "GetLotItRetiEst");
    double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    f.lot_items = items.AsPacket().rows.size();
    RemoveWithdrawal(*db, branch, number);
    if (run >= 5) wire.push_back(us);

    // The floor: the same statements bare, one transaction per call.
    start = Clock::now();
    std::string bare;
    {
      server::db::Transaction tx(*db, true);
      bare = db->QueryValue("UPDATE SEQUENCIA SET NRULTIMO = NRULTIMO + 1 WHERE NMSEQUENCIA = 'RETIRADAEST' "
                            "AND CDFILIAL = ? RETURNING NRULTIMO",
                            {branch})
                 .AsString();
      tx.Commit();
    }
    {
      server::db::Transaction tx(*db, true);
      db->Exec("INSERT INTO RETIRADAEST (CDFILIAL, NRRETEST, NRORDPROD, NRSUBORDPROD, CDETAPAPROD, CDSETOR, CDCENTCUST, "
               "DTRETEST) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               {branch, bare, order, sub, stage, sector, centre, day.days});
      db->Query("SELECT NRSEQRETPROD FROM ITRETIRADAEST WHERE CDFILIAL = ? AND NRRETEST = ?", {branch, bare});
      tx.Commit();
    }
    {
      server::db::Transaction tx(*db, true);
      db->Exec("INSERT INTO ITRETIRADAEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRORDPROD, NRSUBORDPROD, "
               "CDETAPAPROD, QTPRERETPROD, DTRETPROD, CDSETOR, CDCENTCUST, CDTIPORETI) "
               "VALUES (?, ?, '0001', ?, ?, ?, ?, 600, ?, ?, ?, ?)",
               {branch, bare, product, order, sub, stage, day.days, sector, centre, type});
      tx.Commit();
    }
    {
      server::db::Transaction tx(*db, true);
      auto positions = db->Query(
          "SELECT PE.CDALMOXARIFE, PE.CDLOCALESTOQ, PE.NRLOTEESTQ, PE.NRSUBLOTE, PE.QTTOTALESTOQ FROM POSIESTOQ PE "
          "LEFT JOIN LOTE LT ON LT.CDFILIAL = PE.CDFILIAL AND LT.CDPRODUTO = PE.CDPRODUTO "
          "AND LT.NRLOTEESTQ = PE.NRLOTEESTQ AND LT.NRSUBLOTE = PE.NRSUBLOTE "
          "WHERE PE.CDFILIAL = ? AND PE.CDPRODUTO = ? AND PE.QTTOTALESTOQ > 0 "
          "ORDER BY LT.DTVALILOTE, PE.NRLOTEESTQ, PE.NRSUBLOTE",
          {branch, product});
      int n = 0;
      for (const auto& p : positions)
        db->Exec("INSERT INTO LOTITRETIEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE, IDTPRETEST, "
                 "CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCRETDEV, QTRETPROD, QTRETLIQPROD, "
                 "CDOPERADORRETI, DTRETIRADA) VALUES (?, ?, '0001', ?, ?, 'R', ?, ?, ?, ?, ?, ?, ?, 'DEMO', ?)",
                 {branch, bare, product, "00" + std::to_string(++n), p[0], p[1], p[2], p[3], day.days, p[4], p[4],
                  day.days});
      tx.Commit();
    }
    {
      server::db::Transaction tx(*db, false);
      db->Query("SELECT I.*, P.NMPRODUTO, P.SGUNIDADE, P.CDARVPROD, E.NMETAPAPROD FROM ITRETIRADAEST I "
                "JOIN PRODUTO P ON P.CDPRODUTO = I.CDPRODUTO LEFT JOIN ETAPAPROD E ON E.CDETAPAPROD = I.CDETAPAPROD "
                "WHERE I.CDFILIAL = ? AND I.NRORDPROD = ? AND I.NRSUBORDPROD = ? ORDER BY I.CDPRODUTO",
                {branch, order, sub});
      tx.Commit();
    }
    {
      server::db::Transaction tx(*db, false);
      db->Query("SELECT L.*, LT.DTVALILOTE FROM LOTITRETIEST L LEFT JOIN LOTE LT ON LT.CDFILIAL = L.CDFILIAL "
                "AND LT.CDPRODUTO = L.CDPRODUTO AND LT.NRLOTEESTQ = L.NRLOTEESTQ AND LT.NRSUBLOTE = L.NRSUBLOTE "
                "WHERE L.CDFILIAL = ? AND L.NRRETEST = ? AND L.NRSEQRETPROD = '0001' AND L.CDPRODUTO = ? "
                "ORDER BY L.NRSEQRETLOTE",
                {branch, bare, product});
      tx.Commit();
    }
    us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    RemoveWithdrawal(*db, branch, bare);
    if (run >= 5) floor.push_back(us);
  }
  f.wire = Median(wire);
  f.floor = Median(floor);
  return f;
}

}  // namespace

int main() {
  spdlog::set_level(spdlog::level::warn);
  bench::BenchDatabase data("wire_bench");
  const std::string& uri = data.uri();
  data.Seed(server::SeedOptions{true});
  bench::AddLargeOrder(uri);

  // The 32 savers and the calls above are all DEMO's sessions.
  server::ServiceOptions service_options;
  service_options.max_sessions_per_operator = 64;
  server::net::ListenerOptions options;
  // All the savers log in at once from one address.
  options.max_handshakes_per_address = 64;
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

  double bare = BarePingPongUs();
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

  SaveFigures save = NewInputSave(channel, uri, 200);
  std::printf("\nsaving a new planned input (6 calls, %zu lot items proposed; median, us)\n", save.lot_items);
  std::printf("  sum of floors (bare SQL, 6 transactions) %9.1f\n", save.floor);
  std::printf("  the whole save over the wire             %9.1f   %5.2fx the floors\n", save.wire,
              save.wire / save.floor);

  session.reset();
  channel.Close();
  server.Stop();
  return 0;
}
