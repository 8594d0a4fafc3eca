// retman-server processes over loopback on one database, as a plant runs
// them: an instance killed and started again, an instance that never comes
// back, an instance stopped (SIGSTOP) in the middle of its logins, more
// sessions than the database takes connections, and a database fault seen
// by a client that has not logged in.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include "server/service/dispatch.h"
#include "process_test.h"

namespace server::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using A = kit::Variant::Array;

class InstancesTest : public ProcessTest {
 protected:
  // "EDICAO" of order 0000000001A: "null" when granted, else the refusal.
  static std::string TakeLock(kit::Channel& c, const Login& who, const char* order = "0000000001") {
    auto r = c.Call(kRetMan, "SetAcaoRetiradaOp", kit::Variant(A{"0001", "", order, "A", "P100", who.op, "EDICAO"}));
    if (!r.ok()) return r.error->message;
    return r.value[0].IsNull() ? "null" : r.value[0].AsString();
  }
  std::string TakeLockHere(const Login& who) {
    auto s = LoginAs(who.op, who.password);
    auto r = s->Call(kRetMan, "SetAcaoRetiradaOp", {"0001", "", "0000000001", "A", "P100", who.op, "EDICAO"});
    std::string out = r[0].IsNull() ? "null" : r[0].AsString();
    s->Call(kRetMan, "SetAcaoRetiradaOp", {"0001", "", "0000000001", "A", "P100", who.op, "DELETE"});
    return out;
  }
  std::string Rows(const std::string& sql) { return Dump(Db().Query(sql)); }
  // Instance `name` started, ANA holding order 0000000001A through it, and
  // killed with the lock held; `id` is the instance id it ran under.
  void KillHoldingALock(const std::string& name, std::string& id) {
    auto& server = Start(name);
    const std::uint16_t port = server.WaitForPort();
    ASSERT_NE(0, port) << server.Log();
    {
      auto ana = Open(port, kAna);
      ASSERT_EQ("null", TakeLock(*ana, kAna));
      server.Kill();
    }
    id = InstanceIdOf(name);
  }
};

// Killed with its operator holding an order, and started again: the
// sessions and the lock of its previous run are gone at once, not after the
// lock's lease (300 s).
TEST_P(InstancesTest, AKilledInstanceStartedAgainEndsItsEarlierSessionsAndLocksAtOnce) {
  std::string id;
  ASSERT_NO_FATAL_FAILURE(KillHoldingALock("a", id));
  ASSERT_FALSE(id.empty());
  EXPECT_EQ("ANA|" + id + "\n", Rows("SELECT CDOPERADOR, IDINSTANCIA FROM SESSAO"));
  EXPECT_EQ("OP_BLOQ", TakeLockHere(kBeto));

  auto& again = Start("a");
  ASSERT_NE(0, again.WaitForPort()) << again.Log();
  EXPECT_EQ("", Rows("SELECT CDOPERADOR FROM SESSAO WHERE IDINSTANCIA = '" + id + "'"));
  EXPECT_EQ("", Rows("SELECT CDOPERADOR FROM TRAVAOP"));
  EXPECT_EQ("null", TakeLockHere(kBeto));
  EXPECT_NE(std::string::npos, again.Log().find("ended 1 session(s) its previous run left open")) << again.Log();
}

// Killed and never started again: another instance sweeps its sessions and
// locks once its heartbeat is older than the silence it promised (4 s by
// default; the lock lease is 300 s), and not before.
TEST_P(InstancesTest, TheRowsOfAnInstanceThatNeverReturnsAreSweptOnceItsHeartbeatIsOverdue) {
  std::string id;
  ASSERT_NO_FATAL_FAILURE(KillHoldingALock("gone", id));
  // A session (and its lock) left by a server from before sessions named
  // their instance: no live instance owns it.
  Db().Exec("INSERT INTO SESSAO (NRSESSAO, CDOPERADOR, DSORIGEM, DTINICIO, DTULTIMO) VALUES (900, 'CAIO', 'x', 0, 0)");
  Db().Exec("INSERT INTO TRAVAOP (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDOPERADOR, NRSESSAO, DTINICIO, DTEXPIRA) "
            "VALUES ('0001', '0000000002', 'A', 'CAIO', 900, 0, 4000000000)");
  ServiceOptions o = options_;
  o.heartbeat = 50ms;
  auto survivor = MakeService(uri_, o);
  std::this_thread::sleep_for(300ms);  // several of the survivor's sweeps
  EXPECT_EQ("", Rows("SELECT CDOPERADOR FROM SESSAO WHERE NRSESSAO = 900"));
  EXPECT_EQ("ANA\n", Rows("SELECT CDOPERADOR FROM TRAVAOP"));
  EXPECT_EQ("ANA\n", Rows("SELECT CDOPERADOR FROM SESSAO WHERE IDINSTANCIA = '" + id + "'"));
  EXPECT_EQ("OP_BLOQ", TakeLockHere(kBeto));
  // Heartbeats are dated by the database's clock: its last one moved back
  // past its promise is an instance silent for that long.
  Db().Exec("UPDATE INSTANCIA SET DTVIVO = DTVIVO - 5 WHERE IDINSTANCIA = ?", {id});
  for (int i = 0; i < 250 && !Rows("SELECT NRSESSAO FROM SESSAO WHERE IDINSTANCIA = '" + id + "'").empty(); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ("", Rows("SELECT CDOPERADOR FROM SESSAO WHERE IDINSTANCIA = '" + id + "'"));
  EXPECT_EQ("", Rows("SELECT CDOPERADOR FROM TRAVAOP"));
  EXPECT_EQ("", Rows("SELECT IDINSTANCIA FROM INSTANCIA WHERE IDINSTANCIA = '" + id + "'"));
  EXPECT_EQ("null", TakeLockHere(kBeto));
}

// A second live process given the same name would end the first one's
// sessions at its start: it refuses to start instead (PostgreSQL, where
// instances on several hosts share the database).
TEST_P(InstancesTest, ASecondLiveProcessWithTheSameInstanceIdRefusesToStart) {
  if (GetParam() != Backend::Postgresql) GTEST_SKIP() << "the name is held by a PostgreSQL advisory lock";
  auto& first = Start("a", {"--instance-id", "linha-1"});
  const std::uint16_t port = first.WaitForPort();
  ASSERT_NE(0, port) << first.Log();
  auto ana = Open(port, kAna);
  auto& second = Start("b", {"--instance-id", "linha-1"});
  EXPECT_EQ(0, second.WaitForPort());
  EXPECT_NE(std::string::npos, second.Log().find("another running retman-server uses the instance id \"linha-1\""))
      << second.Log();
  EXPECT_EQ("null", TakeLock(*ana, kAna));
  EXPECT_EQ("ANA|linha-1\n", Rows("SELECT CDOPERADOR, IDINSTANCIA FROM SESSAO"));
}

// More sessions than the database's max_connections, all logged in and
// served: they share the instance's pool of 8 connections.
TEST_P(InstancesTest, MoreSessionsThanTheDatabaseTakesConnectionsAllLogInAndAreServed) {
  if (GetParam() != Backend::Postgresql) GTEST_SKIP() << "max_connections is PostgreSQL's";
  const int max_connections = static_cast<int>(std::stol(Db().QueryValue("SHOW max_connections").AsString()));
  auto& server = Start("a", {"--db-pool", "8", "--max-sessions-per-operator", "1000"});
  const std::uint16_t port = server.WaitForPort();
  ASSERT_NE(0, port) << server.Log();
  std::vector<std::unique_ptr<kit::Channel>> sessions;
  std::vector<std::string> refused;
  for (int i = 0; i < max_connections + 20; ++i) {
    try {
      sessions.push_back(Open(port, i % 2 ? kBeto : kAna));
      auto r = sessions.back()->Call(kRetMan, "GetOperador", kit::Variant(A{i % 2 ? "BETO" : "ANA"}));
      if (!r.ok()) refused.push_back(r.error->message);
    } catch (const kit::ChannelError& e) {
      refused.push_back(e.what());
    }
  }
  EXPECT_EQ(std::vector<std::string>{}, refused);
  EXPECT_EQ(static_cast<std::size_t>(max_connections + 20), sessions.size());
  const std::string name = "retman-server " + InstanceIdOf("a");
  EXPECT_GE(8, Db().QueryValue("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = ?", {name}).AsInteger());
  EXPECT_EQ(std::to_string(max_connections + 20) + "\n",
            Rows("SELECT COUNT(*) FROM SESSAO WHERE IDINSTANCIA = '" + InstanceIdOf("a") + "'"));
}

// A client that has not logged in is told an incident id, never the
// driver's text; the log has the text under that id.
TEST_P(InstancesTest, ADatabaseFaultAtLoginShowsAnIncidentIdAndNoDriverText) {
  auto& server = Start("a");
  const std::uint16_t port = server.WaitForPort();
  ASSERT_NE(0, port) << server.Log();
  Db().Exec("ALTER TABLE OPERADOR RENAME TO OPERADOR_FORA");
  std::string shown;
  try {
    Open(port, kAna);
  } catch (const kit::ChannelError& e) {
    shown = e.what();
  }
  Db().Exec("ALTER TABLE OPERADOR_FORA RENAME TO OPERADOR");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(shown, m, std::regex("^Erro no banco de dados: a ocorrência foi registrada no "
                                                     "servidor com o número ([0-9A-F]{5}-[0-9]+)$")))
      << shown;
  for (const char* leak : {"127.0.0.1", "port", "operador", "OPERADOR", "relation", "no such table"})
    EXPECT_EQ(std::string::npos, shown.find(leak)) << leak << " in " << shown;
  const std::string log = server.Log();
  const auto line = log.find("database incident " + m[1].str() + ": ");
  ASSERT_NE(std::string::npos, line) << log;
  EXPECT_NE(std::string::npos, log.substr(line, log.find('\n', line) - line).find("OPERADOR")) << log;
}

// What the clients of the instance to be stopped keep doing: logging in,
// or authorising a routine (each decision takes a log number) once logged in.
enum class FrozenIn { Login, Autoriza };

// One instance stopped while it has a writing transaction open (a login's,
// or an Autoriza call's): the other logs in, authorises and takes a lock,
// with nothing of it waiting on the stopped one (whose transaction outlives
// the other's lock timeout of 5 s by far, so a wait would answer the timeout), and
// the database ends the stopped one's transaction after the
// idle-in-transaction timeout.
TEST_P(InstancesTest, AFrozenInstanceHoldsNoOtherInstanceBack) {
  if (GetParam() != Backend::Postgresql) GTEST_SKIP() << "instances share a database on PostgreSQL";
  for (FrozenIn where : {FrozenIn::Login, FrozenIn::Autoriza}) {
    SCOPED_TRACE(where == FrozenIn::Login ? "frozen in a login" : "frozen in an Autoriza call");
    servers_.clear();
    auto& frozen = Start("frozen", {"--idle-in-transaction-timeout", "9000"});
    auto& other = Start("other");
    const std::uint16_t frozen_port = frozen.WaitForPort(), other_port = other.WaitForPort();
    ASSERT_NE(0, frozen_port) << frozen.Log();
    ASSERT_NE(0, other_port) << other.Log();
    const std::string frozen_name = "retman-server " + InstanceIdOf("frozen");

    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
      clients.emplace_back([&, i] {
        std::unique_ptr<kit::Channel> session;
        while (!stop) {
          try {
            if (where == FrozenIn::Login) {
              Open(frozen_port, i % 2 ? kBeto : kAna, 1s);
              continue;
            }
            if (!session) session = Open(frozen_port, i % 2 ? kBeto : kAna, 1s);
            session->Call("Kor.rdmAutoriza", "Autoriza", kit::Variant(A{1, "ROTINA", "0001"}));
          } catch (const kit::ChannelError&) {
            session.reset();
          }
        }
      });
    // Stopped until it is caught with a writing transaction open (in the
    // middle of the call it is to be stopped in).
    const std::string last_statement = where == FrozenIn::Login ? "%" : "INSERT INTO LOGAUTORIZA%";
    auto open_writes = [&] {
      return Db().QueryValue("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = ? "
                             "AND state = 'idle in transaction' AND backend_xid IS NOT NULL AND query LIKE ?",
                             {frozen_name, last_statement}).AsInteger();
    };
    bool caught = false;
    for (int attempt = 0; attempt < 400 && !caught; ++attempt) {
      frozen.Signal(SIGSTOP);
      std::this_thread::sleep_for(30ms);
      caught = open_writes() > 0;
      if (!caught) {
        frozen.Signal(SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + attempt % 17));
      }
    }
    ASSERT_TRUE(caught) << "the instance was never stopped inside a transaction";

    const auto started = std::chrono::steady_clock::now();
    std::string seen;
    try {
      auto ana = Open(other_port, kAna, 8s);
      auto auth = ana->Call("Kor.rdmAutoriza", "Autoriza", kit::Variant(A{1, "ROTINA", "0001"}));
      seen += auth.ok() ? auth.value[0].AsString() : auth.error->message;
      seen += "|" + TakeLock(*ana, kAna, "0000000002");
      ana->Call(kRetMan, "SetAcaoRetiradaOp", kit::Variant(A{"0001", "", "0000000002", "A", "P100", "ANA", "DELETE"}));
    } catch (const kit::ChannelError& e) {
      seen = e.what();
    }
    // Printed, not asserted: the other instance's answer time while one is stopped.
    std::printf("other instance's login, Autoriza and lock while one is stopped: %.0f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    EXPECT_EQ("S|null", seen);

    // The stopped instance's transaction is ended by the database.
    for (int i = 0; i < 600 && open_writes() > 0; ++i) std::this_thread::sleep_for(25ms);
    EXPECT_EQ(0, open_writes());
    frozen.Signal(SIGCONT);
    stop = true;
    for (auto& t : clients) t.join();
    // Resumed, it serves again: the connections the database ended are dropped.
    std::string again;
    for (int i = 0; i < 10 && again != "null"; ++i) {
      try {
        auto beto = Open(frozen_port, kBeto);
        again = TakeLock(*beto, kBeto, "0000000001");
        beto->Call(kRetMan, "SetAcaoRetiradaOp",
                   kit::Variant(A{"0001", "", "0000000001", "A", "P100", "BETO", "DELETE"}));
      } catch (const kit::ChannelError& e) {
        again = e.what();
      }
    }
    EXPECT_EQ("null", again);
  }
}

// The heartbeat's sweep passes over rows another transaction holds (an
// instance stopped in the middle of its own sweep, here the test's open
// transaction) and sweeps the rest; the held row goes at a later beat.
TEST_P(InstancesTest, TheSweepPassesOverRowsAnotherTransactionHolds) {
  if (GetParam() != Backend::Postgresql) GTEST_SKIP() << "rows are held one by one on PostgreSQL";
  for (const char* t : {"held", "free"})
    Db().Exec("INSERT INTO TICKET (DSHASHTICKET, CDOPERADOR, DTEMISSAO, DTEXPIRA) VALUES (?, 'ANA', 0, 1)", {t});
  auto holder = db::Open(uri_);
  holder->Raw("BEGIN");
  holder->Exec("DELETE FROM TICKET WHERE DSHASHTICKET = 'held'");
  // A beat each second.
  auto& server = Start("a", {"--lock-lease", "4"});
  ASSERT_NE(0, server.WaitForPort()) << server.Log();
  const std::string tickets = "SELECT DSHASHTICKET FROM TICKET WHERE DTEXPIRA = 1 ORDER BY 1";
  for (int i = 0; i < 300 && Rows(tickets) != "held\n"; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ("held\n", Rows(tickets)) << server.Log();
  holder->Raw("ROLLBACK");
  for (int i = 0; i < 300 && !Rows(tickets).empty(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ("", Rows(tickets)) << server.Log();
  EXPECT_EQ(std::string::npos, server.Log().find("heartbeat failed")) << server.Log();
}

// Started on PostgreSQL without --data-dir, an instance keeps its name in
// the service's state folder, else in the user's, never in the folder it
// was started from; started again there, it has the same name.
TEST_P(InstancesTest, WithoutADataFolderTheNameIsKeptInTheStateFolder) {
  if (GetParam() != Backend::Postgresql) GTEST_SKIP() << "a SQLite instance keeps its name beside the file";
  const fs::path home = dir_ / "home", cwd = dir_ / "cwd", state = dir_ / "state";
  for (const auto& d : {home, cwd}) fs::create_directories(d);
  struct Case {
    std::vector<std::string> env;
    fs::path file;
  } cases[] = {
      {{"HOME=" + home.string()}, home / ".local/state/retman-server/retman-server.instance"},
      {{"HOME=" + home.string(), "XDG_STATE_HOME=" + (dir_ / "xdg").string()},
       dir_ / "xdg/retman-server/retman-server.instance"},
      {{"HOME=" + home.string(), "STATE_DIRECTORY=" + state.string()}, state / "retman-server.instance"},
  };
  for (const Case& c : cases) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
      ServerProcess server({"--db", uri_, "--listen", "127.0.0.1:0"}, dir_ / "nodir.log", c.env, cwd);
      ASSERT_NE(0, server.WaitForPort()) << server.Log();
      std::ifstream in(c.file);
      std::string id;
      std::getline(in, id);
      EXPECT_FALSE(id.empty()) << c.file;
      if (run == 0) first = id;
      EXPECT_EQ(first, id) << c.file;
      EXPECT_EQ(1, Db().QueryValue("SELECT COUNT(*) FROM INSTANCIA WHERE IDINSTANCIA = ?", {id}).AsInteger());
    }
    EXPECT_FALSE(fs::exists(cwd / "retman-server.instance")) << c.file;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, InstancesTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql),
                         BackendName);

}  // namespace
}  // namespace server::testing
