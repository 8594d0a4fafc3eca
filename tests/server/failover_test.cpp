// A plant's failures through real processes on PostgreSQL: an instance
// killed (kill -9) under writers that move to another instance with their
// ticket and send their in-flight write again with its key; and the primary
// stopped hard under writers and its synchronous standby promoted
// (scripts/pg-cluster start-pair). Every acknowledged write is there exactly
// once; the dead instance's edit locks are free at its heartbeat's death,
// the lock of a client that came back is its own again; after the failover
// the instances carry on without a restart and --check is clean.

#include <atomic>
#include <cstdio>
#include <random>
#include <set>

#include "harness.h"
#include "keyed_client.h"
#include "server/service/dispatch.h"
#include "server_process.h"

namespace server::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using A = kit::Variant::Array;
using Clock = std::chrono::steady_clock;

rpc::Hello ByPassword(const char* op, const char* password) { return {rpc::kProtocolVersion, op, password, {}}; }

// "null" when the call answered [null, ...], the refusal key, or the error.
std::string Answer(const rpc::ServerMessage& m) {
  if (const auto* e = std::get_if<rpc::Error>(&m)) return std::string(rpc::WireName(e->code)) + ": " + e->message;
  const kit::Variant& v = std::get<rpc::Result>(m).value;
  return v[0].IsNull() ? "null" : v[0].AsString();
}

A Edit(const char* op, const char* order) { return {"0001", "", order, "A", "P100", op, "EDICAO"}; }

// One operator writing authorisation records (each call is one row keyed by
// its own key) through the instances of `ports`: when the line breaks it
// logs in on the next with its ticket and sends the same call again; a
// try_again answer is sent again too. Everything else is a fault.
struct Writer {
  int index = 0;
  std::vector<std::uint16_t> ports;
  std::size_t first = 0;  // the port it starts on
  rpc::Hello login;
  std::vector<std::string> acknowledged;
  std::vector<std::string> faults;
  int moves = 0, retries = 0;
  Clock::duration longest_wait{};
  std::atomic<int> acks{0};

  void Run(const std::atomic<bool>& stop) {
    std::size_t at = first;
    std::unique_ptr<KeyedClient> c;
    std::string ticket;
    auto last = Clock::now();
    for (int n = 1; !stop && n <= 20000;) {
      try {
        if (!c) {
          rpc::Hello h = login;
          if (!ticket.empty()) h = {rpc::kProtocolVersion, login.operator_code, {}, ticket};
          c = std::make_unique<KeyedClient>(ports[at], h, 10s);
          if (ticket.empty()) ticket = c->welcome().ticket;
        }
        const std::string key = "w" + std::to_string(index) + "-" + std::to_string(n);
        auto m = c->Call(kAutoriza, "Autoriza", A{std::int64_t{1}, "ATUALIZA_ESTOQUE", key}, key);
        if (const auto* e = std::get_if<rpc::Error>(&m)) {
          if (e->code != rpc::ErrorCode::TryAgain) {
            faults.push_back(key + " " + e->message);
            ++n;
          } else {
            ++retries;
            std::this_thread::sleep_for(50ms);
          }
          continue;
        }
        acknowledged.push_back(key);
        ++acks;
        const auto now = Clock::now();
        longest_wait = std::max(longest_wait, now - last);
        last = now;
        ++n;
      } catch (const LoginTryAgain&) {
        ++retries;
        std::this_thread::sleep_for(50ms);
      } catch (const Broken&) {
        c.reset();
        ++moves;
        at = (at + 1) % ports.size();
        std::this_thread::sleep_for(20ms);
      } catch (const std::exception& e) {
        faults.push_back(e.what());
        return;
      }
    }
  }
};

class FailoverTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    if (GetParam() != Backend::Postgresql) GTEST_SKIP() << "instances share a PostgreSQL database";
    LoadFixture();
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("retman_failover_" + std::to_string(rd()) + "_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::all);
  }
  void TearDown() override {
    servers_.clear();
    if (pair_) Script({"stop-pair", dir_.string()});
    if (alone_) Script({"stop", (dir_ / "alone").string()});
    ServerTest::TearDown();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  ServerProcess& Start(const std::string& name, const std::string& uri, std::vector<std::string> extra = {}) {
    fs::create_directories(dir_ / name);
    std::vector<std::string> args = {"--db", uri, "--listen", "127.0.0.1:0", "--data-dir", (dir_ / name).string(),
                                     "--threads", "4"};
    args.insert(args.end(), extra.begin(), extra.end());
    servers_.push_back(
        std::make_unique<ServerProcess>(args, dir_ / (name + "-" + std::to_string(servers_.size()) + ".log")));
    return *servers_.back();
  }
  // scripts/pg-cluster with `args`; the last line it printed.
  static std::string Script(const std::vector<std::string>& args) {
    std::string cmd = RETMAN_PG_CLUSTER;
    for (const auto& a : args) cmd += " '" + a + "'";
    std::string out;
    if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
      char buf[512];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);  // its last line
  }
  // Every acknowledged key once in LOGAUTORIZA, and no key twice.
  static void ExpectOnce(db::Database& db, std::vector<std::unique_ptr<Writer>>& writers) {
    std::set<std::string> stored;
    for (const auto& row : db.Query("SELECT DSCHAVE, COUNT(*) FROM LOGAUTORIZA WHERE DSCHAVE LIKE 'w%' GROUP BY DSCHAVE")) {
      EXPECT_EQ(1, row[1].AsInteger()) << row[0].AsString() << " written more than once";
      stored.insert(row[0].AsString());
    }
    std::size_t acknowledged = 0;
    for (auto& w : writers) {
      EXPECT_EQ(std::vector<std::string>{}, w->faults) << "writer " << w->index;
      for (const auto& key : w->acknowledged) EXPECT_EQ(1u, stored.count(key)) << key << " acknowledged, not stored";
      acknowledged += w->acknowledged.size();
    }
    EXPECT_GT(acknowledged, 0u);
    std::printf("  %zu acknowledged writes, each stored once\n", acknowledged);
  }
  // Writers over `ports`, started: writer i on ports[i * spread].
  std::vector<std::unique_ptr<Writer>> Writers(int n, const std::vector<std::uint16_t>& ports, rpc::Hello login,
                                               int spread) {
    std::vector<std::unique_ptr<Writer>> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(std::make_unique<Writer>());
      out.back()->index = i;
      out.back()->first = static_cast<std::size_t>(i * spread) % ports.size();
      out.back()->ports = ports;
      out.back()->login = login;
    }
    for (auto& w : out) threads_.emplace_back([&w = *w, this] { w.Run(stop_); });
    return out;
  }
  void StopWriters() {
    stop_ = true;
    for (auto& t : threads_) t.join();
    threads_.clear();
  }
  static int Acks(const std::vector<std::unique_ptr<Writer>>& writers) {
    int n = 0;
    for (const auto& w : writers) n += w->acks;
    return n;
  }

  fs::path dir_;
  bool pair_ = false, alone_ = false;
  std::vector<std::unique_ptr<ServerProcess>> servers_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// kill -9 of an instance while three operators write through it: they move
// to the other with their tickets and send their in-flight write again;
// each acknowledged write is stored once. A write made whose answer was
// never read, sent again there, is answered as the first and not made again. The client that held order 1 and
// came back has its lock at once; the lock of order 2, whose client never
// came back, is free for another operator at the instance's heartbeat death
// (4 s), not its lease (300 s).
TEST_P(FailoverTest, AnInstanceKilledUnderWritersLosesNoWriteAppliesNoneTwiceAndItsLocksAreFreeAtItsDeath) {
  auto& a = Start("a", uri_);
  auto& b = Start("b", uri_);
  const std::uint16_t pa = a.WaitForPort(), pb = b.WaitForPort();
  ASSERT_NE(0, pa) << a.Log();
  ASSERT_NE(0, pb) << b.Log();
  KeyedClient back(pa, ByPassword("ANA", "ana1"), 10s), gone(pa, ByPassword("ANA", "ana1"), 10s);
  ASSERT_EQ("null", Answer(back.Call(kRetMan, "SetAcaoRetiradaOp", Edit("ANA", "0000000001"), "l1")));
  ASSERT_EQ("null", Answer(gone.Call(kRetMan, "SetAcaoRetiradaOp", Edit("ANA", "0000000002"), "l2")));
  KeyedClient beto(pb, ByPassword("BETO", "beto2"), 10s);
  ASSERT_EQ("OP_BLOQ", Answer(beto.Call(kRetMan, "SetAcaoRetiradaOp", Edit("BETO", "0000000002"), {})));

  auto writers = Writers(3, {pa, pb}, ByPassword("ANA", "ana1"), 0);
  for (int i = 0; i < 200 && Acks(writers) < 60; ++i) std::this_thread::sleep_for(10ms);
  // A write made and its answer never read: the instance dies first.
  KeyedClient lost(pa, ByPassword("BETO", "beto2"), 10s);
  const A authorise{std::int64_t{1}, "ATUALIZA_ESTOQUE", "perdida"};
  lost.SendCall(kAutoriza, "Autoriza", authorise, "perdida");
  const std::string made = "SELECT COUNT(*) FROM LOGAUTORIZA WHERE DSCHAVE = 'perdida'";
  for (int i = 0; i < 500 && Db().QueryValue(made).AsInteger() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(1, Db().QueryValue(made).AsInteger());
  a.Kill();
  const auto killed = Clock::now();
  // Sent again on the other instance with its ticket and key: answered as
  // the first was, and not made again.
  KeyedClient resent(pb, {rpc::kProtocolVersion, "BETO", {}, lost.welcome().ticket}, 10s);
  auto first = resent.Call(kAutoriza, "Autoriza", authorise, "perdida");
  ASSERT_TRUE(std::holds_alternative<rpc::Result>(first)) << Answer(first);
  // The decision the first call logged (BETO's group needs a confirmation).
  EXPECT_EQ("C", std::get<rpc::Result>(first).value[0].AsString());
  EXPECT_EQ("C", Db().QueryValue("SELECT IDRESULTADO FROM LOGAUTORIZA WHERE DSCHAVE = 'perdida'").AsString());
  EXPECT_EQ(1, Db().QueryValue(made).AsInteger());

  // Back with its ticket on the other instance: order 1 is its own.
  KeyedClient again(pb, {rpc::kProtocolVersion, "ANA", {}, back.welcome().ticket}, 10s);
  EXPECT_EQ("null", Answer(again.Call(kRetMan, "SetAcaoRetiradaOp", Edit("ANA", "0000000001"), "l3")));
  const auto retaken = Clock::now() - killed;
  // Order 2 goes to another operator once the instance is known dead.
  std::string answer;
  while (Clock::now() - killed < 15s) {
    answer = Answer(beto.Call(kRetMan, "SetAcaoRetiradaOp", Edit("BETO", "0000000002"), {}));
    if (answer == "null") break;
    std::this_thread::sleep_for(100ms);
  }
  const auto freed = Clock::now() - killed;
  EXPECT_EQ("null", answer) << b.Log();
  EXPECT_EQ("OP_BLOQ", Answer(beto.Call(kRetMan, "SetAcaoRetiradaOp", Edit("BETO", "0000000001"), {})));
  const int at_death = Acks(writers);
  for (int i = 0; i < 500 && Acks(writers) < at_death + 60; ++i) std::this_thread::sleep_for(10ms);
  StopWriters();
  for (auto& w : writers) EXPECT_GE(w->moves, 1) << "writer " << w->index << " never moved";
  std::printf("  lock re-taken with the ticket %lld ms after kill -9; a lock left behind free for others after "
              "%lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(retaken).count()),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(freed).count()));
  ExpectOnce(Db(), writers);
}

// The primary stopped hard (pg_ctl stop -m immediate) under writers on two
// instances, and its synchronous standby promoted (pg_ctl promote): calls
// meanwhile are answered try_again (no incident, never done), the writers
// send them again, the instances reach the new primary through the
// multi-host URI without a restart and hold their instance ids there again;
// every acknowledged write is on the new primary once and --check is clean.
TEST_P(FailoverTest, ThePrimaryStoppedHardAndItsStandbyPromotedLosesNoAcknowledgedWrite) {
  // Ports picked at random, again when taken.
  std::random_device rd;
  int p2 = 0;
  std::string pair;
  for (int attempt = 0; attempt < 3 && pair.rfind("postgresql://", 0) != 0; ++attempt) {
    Script({"stop-pair", dir_.string()});
    fs::remove_all(dir_ / "primary");
    fs::remove_all(dir_ / "standby");
    const int p1 = 20000 + static_cast<int>(rd() % 20000);
    p2 = p1 + 1;
    pair = Script({"start-pair", dir_.string(), std::to_string(p1), std::to_string(p2)});
  }
  pair_ = true;
  ASSERT_EQ(0u, pair.rfind("postgresql://", 0)) << pair;
  auto& init = Start("init", pair, {"--init", "--seed", "demo", "--no-serve"});
  ASSERT_EQ(0, init.Wait()) << init.Log();
  auto& a = Start("a", pair, {"--db-pool", "4"});
  auto& b = Start("b", pair, {"--db-pool", "4"});
  const std::uint16_t pa = a.WaitForPort(), pb = b.WaitForPort();
  ASSERT_NE(0, pa) << a.Log();
  ASSERT_NE(0, pb) << b.Log();

  auto writers = Writers(4, {pa, pb}, ByPassword("DEMO", "demo123"), 1);
  for (int i = 0; i < 300 && Acks(writers) < 60; ++i) std::this_thread::sleep_for(10ms);
  Script({"crash", (dir_ / "primary").string()});
  const auto crashed = Clock::now();
  std::this_thread::sleep_for(300ms);
  Script({"promote", (dir_ / "standby").string()});
  const int at_promotion = Acks(writers);
  while (Clock::now() - crashed < 30s && Acks(writers) < at_promotion + 100) std::this_thread::sleep_for(20ms);
  StopWriters();
  EXPECT_GE(Acks(writers), at_promotion + 100) << a.Log() << b.Log();
  EXPECT_TRUE(a.Running()) << a.Log();
  EXPECT_TRUE(b.Running()) << b.Log();
  Clock::duration pause{};
  int retries = 0;
  for (auto& w : writers) {
    pause = std::max(pause, w->longest_wait);
    retries += w->retries;
  }
  EXPECT_GT(retries, 0);  // the database was away
  // The heartbeats that follow take the instance ids again on the new primary.
  const std::string standby = "postgresql://retman@127.0.0.1:" + std::to_string(p2) + "/retman_test";
  auto db = db::Open(standby);
  const std::string held = "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND granted";
  for (int i = 0; i < 100 && db->QueryValue(held).AsInteger() < 2; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(2, db->QueryValue(held).AsInteger());
  for (auto* s : {&a, &b}) {
    const std::string log = s->Log();
    EXPECT_NE(std::string::npos, log.find("the instance id is held again")) << log;
    EXPECT_EQ(std::string::npos, log.find("database incident")) << log;
  }
  std::printf("  writes paused at most %lld ms across the failover (%d calls answered try_again)\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(pause).count()), retries);
  ExpectOnce(*db, writers);
  auto& check = Start("check", standby, {"--check", "--no-serve"});
  EXPECT_EQ(0, check.Wait()) << check.Log();
}

// The database away for longer than the instances' promised silence (2 s):
// when it is back, neither instance takes the other for dead, since each
// judges the other's heartbeat only after its own have been written again
// for that long; their sessions stay and so do their clients.
TEST_P(FailoverTest, InstancesThatCouldNotReachTheDatabaseDoNotTakeEachOtherForDead) {
  std::random_device rd;
  std::string port, uri;
  for (int attempt = 0; attempt < 3 && uri.rfind("postgresql://", 0) != 0; ++attempt) {
    port = std::to_string(20000 + rd() % 20000);
    uri = Script({"start", (dir_ / "alone").string(), port});
  }
  alone_ = true;
  ASSERT_EQ(0u, uri.rfind("postgresql://", 0)) << uri;
  auto& init = Start("init", uri, {"--init", "--seed", "demo", "--no-serve"});
  ASSERT_EQ(0, init.Wait()) << init.Log();
  // Heartbeats every 500 ms, b's a quarter-second after a's: when the
  // database is back, one of them is first.
  auto& a = Start("a", uri, {"--instance-timeout", "2"});
  const std::uint16_t pa = a.WaitForPort();
  std::this_thread::sleep_for(250ms);
  auto& b = Start("b", uri, {"--instance-timeout", "2"});
  const std::uint16_t pb = b.WaitForPort();
  ASSERT_NE(0, pa) << a.Log();
  ASSERT_NE(0, pb) << b.Log();
  KeyedClient on_a(pa, ByPassword("DEMO", "demo123"), 10s), on_b(pb, ByPassword("DEMO", "demo123"), 10s);
  Script({"stop", (dir_ / "alone").string()});
  std::this_thread::sleep_for(5s);
  ASSERT_EQ(uri, Script({"start", (dir_ / "alone").string(), port}));
  std::this_thread::sleep_for(4s);  // two promised silences of heartbeats
  auto db = db::Open(uri);
  EXPECT_EQ("2\n", Dump(db->Query("SELECT COUNT(*) FROM SESSAO"))) << a.Log() << b.Log();
  EXPECT_EQ("2\n", Dump(db->Query("SELECT COUNT(*) FROM INSTANCIA")));
  for (auto* s : {&a, &b}) EXPECT_EQ(std::string::npos, s->Log().find("swept")) << s->Log();
  // A call meeting a connection from before the restart is told to try
  // again; sent again, it is served on a new one.
  for (auto* c : {&on_a, &on_b}) {
    std::string answer;
    for (int i = 0; i < 3 && answer != "S"; ++i)
      answer = Answer(c->Call(kAutoriza, "Autoriza", A{std::int64_t{1}, "ATUALIZA_ESTOQUE", "x"}, "x"));
    EXPECT_EQ("S", answer);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, FailoverTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
