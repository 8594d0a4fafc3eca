// retman-server processes over loopback on one database, as a plant runs
// them: an instance killed and started again, an instance that never comes
// back, an instance stopped (SIGSTOP) in the middle of its logins, more
// sessions than the database takes connections, and a database fault seen
// by a client that has not logged in.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "harness.h"
#include "kit/net/channel.h"
#include "kit/rpc/message.h"
#include "server/service/dispatch.h"

extern char** environ;

namespace server::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using A = kit::Variant::Array;

// One retman-server process; its stdout and stderr go to `log`.
class ServerProcess {
 public:
  ServerProcess(std::vector<std::string> args, fs::path log) : log_(std::move(log)) {
    args.insert(args.begin(), RETMAN_SERVER_BIN);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ServerProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 250 && !Ended(); ++i) std::this_thread::sleep_for(20ms);
    if (pid_ > 0) Kill();
  }
  // The port it serves on, once it says so; 0 when it does not within 15 s.
  std::uint16_t WaitForPort() {
    static const std::regex listening("listening 127\\.0\\.0\\.1:([0-9]+)");
    for (int i = 0; i < 750; ++i) {
      std::smatch m;
      const std::string text = Log();
      if (std::regex_search(text, m, listening)) return static_cast<std::uint16_t>(std::stoi(m[1]));
      if (Ended()) return 0;
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  bool Ended() {
    if (pid_ <= 0) return true;
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ <= 0;
  }
  pid_t pid_ = -1;
  fs::path log_;
};

struct Login {
  const char* op;
  const char* password;
};
constexpr Login kAna{"ANA", "ana1"}, kBeto{"BETO", "beto2"};

class InstancesTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    LoadFixture();
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("retman_instances_" + std::to_string(rd()) + "_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    servers_.clear();
    ServerTest::TearDown();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Starts instance `name` (its data folder is dir_/name) and answers its port.
  ServerProcess& Start(const std::string& name, std::vector<std::string> extra = {}) {
    fs::create_directories(dir_ / name);
    std::vector<std::string> args = {"--db", uri_, "--listen", "127.0.0.1:0", "--data-dir", (dir_ / name).string(),
                                     "--threads", "4"};
    args.insert(args.end(), extra.begin(), extra.end());
    servers_.push_back(std::make_unique<ServerProcess>(args, dir_ / (name + "-" + std::to_string(servers_.size()) + ".log")));
    return *servers_.back();
  }
  std::string InstanceIdOf(const std::string& name) {
    std::ifstream in(dir_ / name / "retman-server.instance");
    std::string id;
    std::getline(in, id);
    return id;
  }
  static std::unique_ptr<kit::Channel> Open(std::uint16_t port, const Login& who,
                                            std::chrono::milliseconds limit = 10s) {
    auto c = std::make_unique<kit::Channel>();
    kit::ChannelOptions o;
    o.call_timeout = limit;
    c->Open("127.0.0.1", port, rpc::Hello{rpc::kProtocolVersion, who.op, who.password, {}}, o);
    return c;
  }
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

  fs::path dir_;
  std::vector<std::unique_ptr<ServerProcess>> servers_;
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
// locks once its heartbeat is older than the lease, and not before.
TEST_P(InstancesTest, TheRowsOfAnInstanceThatNeverReturnsAreSweptOnceItsLeaseRunsOut) {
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
  // The lease runs on the database's clock: its last heartbeat moved back
  // past the lease is the lease run out.
  Db().Exec("UPDATE INSTANCIA SET DTVIVO = DTVIVO - 301 WHERE IDINSTANCIA = ?", {id});
  for (int i = 0; i < 100 && !Rows("SELECT NRSESSAO FROM SESSAO WHERE IDINSTANCIA = '" + id + "'").empty(); ++i)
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

// One instance stopped while it has a login's transaction open: the other
// logs in, authorises and takes a lock at once, and the database ends the
// stopped one's transaction after the idle-in-transaction timeout.
TEST_P(InstancesTest, AFrozenInstanceHoldsNoOtherInstanceBack) {
  if (GetParam() != Backend::Postgresql) GTEST_SKIP() << "instances share a database on PostgreSQL";
  // Its open transaction outlives the other's lock timeout (5 s): whatever
  // the other waited on it would show.
  auto& frozen = Start("frozen", {"--idle-in-transaction-timeout", "6000"});
  auto& other = Start("other");
  const std::uint16_t frozen_port = frozen.WaitForPort(), other_port = other.WaitForPort();
  ASSERT_NE(0, frozen_port) << frozen.Log();
  ASSERT_NE(0, other_port) << other.Log();
  const std::string frozen_name = "retman-server " + InstanceIdOf("frozen");

  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i)
    clients.emplace_back([&, i] {
      while (!stop) {
        try {
          Open(frozen_port, i % 2 ? kBeto : kAna, 1s);
        } catch (const kit::ChannelError&) {
        }
      }
    });
  // Stopped until it is caught with a writing transaction open.
  auto open_writes = [&] {
    return Db().QueryValue("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = ? "
                           "AND state = 'idle in transaction' AND backend_xid IS NOT NULL",
                           {frozen_name}).AsInteger();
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
  } catch (const kit::ChannelError& e) {
    seen = e.what();
  }
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ("S|null", seen);
  // Well within the lock timeout (5 s): nothing waited on the stopped one.
  EXPECT_LT(waited, 3s);

  // The stopped instance's transaction is ended by the database.
  for (int i = 0; i < 400 && open_writes() > 0; ++i) std::this_thread::sleep_for(25ms);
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
    } catch (const kit::ChannelError& e) {
      again = e.what();
    }
  }
  EXPECT_EQ("null", again);
}

INSTANTIATE_TEST_SUITE_P(Backends, InstancesTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql),
                         BackendName);

}  // namespace
}  // namespace server::testing
