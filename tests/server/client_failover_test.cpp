// A client over three retman-server instances on one PostgreSQL database,
// as a plant's terminal runs: the instance it is on killed (kill -9) between
// calls or under one, and the client carrying on on the next with its
// ticket, its edit lock taken again and the operator told in the status line;
// a call lost under way sent again only when that is safe.

#include <fstream>
#include <future>
#include <thread>
#include <random>

#include "harness.h"
#include "kit/net/credentials.h"
#include "kit/net/server_list.h"
#include "kit/net/socket_connection.h"
#include "server/service/dispatch.h"
#include "server_process.h"

namespace server::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using A = kit::Variant::Array;

const A kTakeAna{"0001", "", "0000000001", "A", "P100", "ANA", "EDICAO"};

class ClientFailoverTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    LoadFixture();
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("retman_failover_" + std::to_string(rd()) + "_" + std::to_string(::getpid()));
    std::vector<kit::ServerAddress> list;
    for (const char* name : {"a", "b", "c"}) {
      fs::create_directories(dir_ / name);
      servers_.push_back(std::make_unique<ServerProcess>(
          std::vector<std::string>{"--db", uri_, "--listen", "127.0.0.1:0", "--data-dir", (dir_ / name).string(),
                                   "--threads", "2", "--instance-timeout", "2"},
          dir_ / (std::string(name) + ".log")));
    }
    for (auto& s : servers_) {
      const std::uint16_t port = s->WaitForPort();
      ASSERT_NE(0, port) << s->Log();
      list.push_back({"127.0.0.1", port});
    }
    ports_ = list;
    kit::SetServerList(list, 0);
    kit::SetConnectionNotices([this](const kit::ConnectionNotice& n) { notices_.push_back(n); });
    kit::SetSessionPassword("ANA", "ana1");
    client_.Options.connect_timeout = 2s;
    client_.Options.call_timeout = 10s;
    client_.Open();
  }
  void TearDown() override {
    client_.Close();
    beto_.reset();
    kit::SetConnectionNotices(nullptr);
    kit::SetServerList({});
    kit::ClearSessionCredentials();
    servers_.clear();
    ServerTest::TearDown();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  void CheckInFlight(std::string_view method, bool keyed, bool resent);
  std::string Rows(const std::string& sql) { return Dump(Db().Query(sql)); }
  // BETO's tries at ANA's order until the killed instance is known dead and
  // its session's lock freed (its heartbeat overdue: --instance-timeout 2).
  std::string BetoTakesOnceFreed() {
    std::string answer;
    for (int i = 0; i < 150 && (answer = BetoTakes()) != "null"; ++i) std::this_thread::sleep_for(100ms);
    return answer;
  }
  std::string Taken(const kit::ServerResult& r) {
    if (!r.ok()) return r.error->message;
    return r.value[0].IsNull() ? "null" : r.value[0].AsString();
  }
  // BETO's try at ANA's order, from a session of this process's service that
  // lives on (a session that ends gives its locks up).
  std::string BetoTakes() {
    if (!beto_) beto_ = LoginAs("BETO", "beto2");
    auto r = beto_->Call(kRetMan, "SetAcaoRetiradaOp", {"0001", "", "0000000001", "A", "P100", "BETO", "EDICAO"});
    return r[0].IsNull() ? "null" : r[0].AsString();
  }
  std::string Moved(int from, int to) {
    return "Conexão com o servidor " + ports_[from].Text() + " perdida; sessão retomada em " + ports_[to].Text() + ".";
  }
  // Stops instance `i` (its sockets still open), starts `call` on the client
  // so it is sent into it, then kills the instance under the call.
  kit::ServerResult KillUnder(int i, std::string_view method, const A& args) {
    servers_[i]->Freeze();
    auto call = std::async(std::launch::async, [&] { return client_.AppServer(method, args); });
    // Time for the call to leave (it only checks the socket and writes).
    std::this_thread::sleep_for(500ms);
    servers_[i]->Kill();
    return call.get();
  }

  fs::path dir_;
  std::unique_ptr<Session> beto_;
  std::vector<std::unique_ptr<ServerProcess>> servers_;
  std::vector<kit::ServerAddress> ports_;
  std::vector<kit::ConnectionNotice> notices_;
  kit::SocketConnection client_{std::string(kRetMan)};
};

// Killed between two calls: the next call is served by the next instance
// under the same ticket, the order's lock is ANA's again (her new session's),
// and the status line says so.
TEST_P(ClientFailoverTest, TheNextInstanceCarriesOnWithTheTicketAndTheLock) {
  if (GetParam() != Backend::Postgresql) GTEST_SKIP() << "instances share a database on PostgreSQL";
  ASSERT_EQ("null", Taken(client_.AppServer("SetAcaoRetiradaOp", kTakeAna)));
  const std::string first_session = std::to_string(client_.session().session_id);
  servers_[0]->Kill();

  // The lock is the ticket's: the client takes it again at once, with no
  // lease or heartbeat to wait for.
  kit::ServerResult r = client_.AppServer("GetOperador", A{"ANA"});
  ASSERT_TRUE(r.ok()) << r.error->message;
  ASSERT_EQ(1u, notices_.size());
  EXPECT_EQ(Moved(0, 1) + " Bloqueio da ordem 0000000001A retomado.", notices_[0].text);
  EXPECT_FALSE(notices_[0].work_lost);
  EXPECT_EQ(1u, kit::CurrentServer());
  const std::string session = std::to_string(client_.session().session_id);
  EXPECT_NE(first_session, session);
  EXPECT_EQ("ANA|" + session + "\n", Rows("SELECT CDOPERADOR, NRSESSAO FROM TRAVAOP"));
  EXPECT_EQ("OP_BLOQ", BetoTakes());
  // The new session is instance b's, opened with the ticket: the process
  // keeps no password after its first login.
  std::ifstream id_file(dir_ / "b" / "retman-server.instance");
  std::string b_id;
  std::getline(id_file, b_id);
  EXPECT_EQ(b_id + "\n", Rows("SELECT IDINSTANCIA FROM SESSAO WHERE NRSESSAO = " + session));
  const auto creds = kit::GetSessionCredentials();
  ASSERT_TRUE(creds);
  EXPECT_TRUE(creds->password.empty());
  EXPECT_FALSE(creds->ticket.empty());
}

// The order went to someone else while the client was away: the work on it
// is lost, which is worth a box (work_lost), and the lock is not claimed.
TEST_P(ClientFailoverTest, ALockTakenByAnotherMeanwhileIsToldAsLostWork) {
  if (GetParam() != Backend::Postgresql) GTEST_SKIP() << "instances share a database on PostgreSQL";
  ASSERT_EQ("null", Taken(client_.AppServer("SetAcaoRetiradaOp", kTakeAna)));
  servers_[0]->Kill();
  ASSERT_EQ("null", BetoTakesOnceFreed());

  ASSERT_TRUE(client_.AppServer("GetOperador", A{"ANA"}).ok());
  ASSERT_EQ(1u, notices_.size());
  EXPECT_EQ(Moved(0, 1) + " A ordem 0000000001A está bloqueada por BETO REIS: o que não foi gravado nela se perdeu.",
            notices_[0].text);
  EXPECT_TRUE(notices_[0].work_lost);
  EXPECT_EQ("BETO\n", Rows("SELECT CDOPERADOR FROM TRAVAOP"));
}

// A call sent into an instance that dies before answering: a read is sent
// again on the next instance and answered; a write with its key is sent
// again too; a write without one is not, and the operator is told to check.
void ClientFailoverTest::CheckInFlight(std::string_view method, bool keyed, bool resent) {
  client_.KeyWrites = keyed;
  const bool lock = method == "SetAcaoRetiradaOp";
  kit::ServerResult r = KillUnder(0, method, lock ? kTakeAna : A{"ANA"});
  const std::string session = std::to_string(client_.session().session_id);
  if (resent) {
    ASSERT_TRUE(r.ok()) << r.error->message;
    ASSERT_EQ(1u, notices_.size());
    EXPECT_EQ(Moved(0, 1), notices_[0].text);
    if (lock) EXPECT_EQ("ANA|" + session + "\n", Rows("SELECT CDOPERADOR, NRSESSAO FROM TRAVAOP"));
    return;
  }
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(rpc::ErrorCode::Connection, r.error->code);
  const std::string told = "Conexão com o servidor " + ports_[0].Text() + " perdida durante " + std::string(method) +
                           ", que não foi enviado de novo: confira se foi gravado antes de repetir.";
  EXPECT_NE(std::string::npos, r.error->message.find(told)) << r.error->message;
  ASSERT_EQ(1u, notices_.size());
  EXPECT_EQ(told, notices_[0].text);
  // The killed instance never ran it, and it was sent nowhere else.
  EXPECT_EQ("", Rows("SELECT CDOPERADOR FROM TRAVAOP"));
  // The next call logs in on the next instance, and says so.
  ASSERT_TRUE(client_.AppServer("GetOperador", A{"ANA"}).ok());
  ASSERT_EQ(2u, notices_.size());
  EXPECT_EQ(Moved(0, 1), notices_[1].text);
}

TEST_P(ClientFailoverTest, AReadInFlightIsSentAgainOnTheNextInstance) {
  if (GetParam() != Backend::Postgresql) GTEST_SKIP() << "instances share a database on PostgreSQL";
  CheckInFlight("GetOperador", true, true);
}

TEST_P(ClientFailoverTest, AWriteInFlightWithItsKeyIsSentAgain) {
  if (GetParam() != Backend::Postgresql) GTEST_SKIP() << "instances share a database on PostgreSQL";
  CheckInFlight("SetAcaoRetiradaOp", true, true);
}

TEST_P(ClientFailoverTest, AWriteInFlightWithoutAKeyIsNotSentAgainAndTheOperatorIsTold) {
  if (GetParam() != Backend::Postgresql) GTEST_SKIP() << "instances share a database on PostgreSQL";
  CheckInFlight("SetAcaoRetiradaOp", false, false);
}

INSTANTIATE_TEST_SUITE_P(Backends, ClientFailoverTest, ::testing::Values(Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
