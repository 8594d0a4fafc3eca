// kit::SocketConnection and the login client against a real in-process
// server: before-connect, credentials, errors as values, and reconnection
// after the server restarts.

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <regex>
#include <sstream>

#include "kit/net/credentials.h"
#include "kit/net/login_client.h"
#include "kit/net/socket_connection.h"
#include "server_fixture.h"

namespace rpctest {
namespace {

using kit::Variant;
using A = kit::Variant::Array;

A LockArgs(const char* action) { return {"0001", "1", kOtherOrder, "A", "MP001", "ALICE", action}; }

class SocketConnectionTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    kit::ClearSessionCredentials();
  }
  void TearDown() override {
    kit::ClearSessionCredentials();
    ServerFixture::TearDown();
  }

  // A connection set up as the screen does: address read in BeforeConnect.
  void Configure(kit::SocketConnection& c) {
    c.ServerName = kRetMan;
    c.BeforeConnect = [this](kit::SocketConnection& self) {
      ++before_connect_calls_;
      self.Host = "127.0.0.1";
      self.Port = port();
    };
  }
  int before_connect_calls_ = 0;
};

TEST_F(SocketConnectionTest, LoginClientReturnsTicketAndName) {
  kit::LoginAnswer a = kit::Login("127.0.0.1", port(), "alice", "alice-senha-1");
  ASSERT_TRUE(a.ok()) << a.error->message;
  EXPECT_EQ(a.operator_code, "ALICE");
  EXPECT_EQ(a.operator_name, "Alice Amaral");
  EXPECT_EQ(a.ticket.size(), 64u);

  kit::LoginAnswer bad = kit::Login("127.0.0.1", port(), "ALICE", "nope");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error->code, rpc::ErrorCode::LoginFailed);
  EXPECT_EQ(bad.error->message, "Operador ou senha inválidos.");
}

TEST_F(SocketConnectionTest, LoginClientNamesAnUnreachableServer) {
  std::uint16_t dead = port();
  StopListener();
  kit::LoginAnswer a = kit::Login("127.0.0.1", dead, "ALICE", "alice-senha-1");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error->code, rpc::ErrorCode::Connection);
  EXPECT_EQ(a.error->message, "Falha na conexão com o servidor de aplicação: 127.0.0.1:" + std::to_string(dead) +
                                  " (conexão recusada)");
}

TEST_F(SocketConnectionTest, CallsWithTheTicketOfTheHostsLogin) {
  kit::LoginAnswer a = kit::Login("127.0.0.1", port(), "ALICE", "alice-senha-1");
  ASSERT_TRUE(a.ok());
  kit::SetSessionCredentials(a.operator_code, a.ticket);

  kit::SocketConnection c;
  Configure(c);
  EXPECT_FALSE(c.Connected());
  c.SetConnected(true);
  EXPECT_TRUE(c.Connected());
  EXPECT_EQ(before_connect_calls_, 1);
  EXPECT_EQ(c.session().operator_name, "Alice Amaral");

  kit::ServerResult r = c.AppServer("SetAcaoRetiradaOp", LockArgs("EDICAO"));
  ASSERT_TRUE(r.ok()) << r.error->message;
  EXPECT_EQ(r.value, Variant(A{nullptr, "Alice Amaral"}));

  // A server error is a value, never an exception, and the connection stays.
  kit::ServerResult bad = c.AppServer("NaoExiste", A{});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error->code, rpc::ErrorCode::UnknownMethod);
  EXPECT_EQ(bad.error->message, "Método desconhecido: NaoExiste (ZUL47300.rdmRetMan)");
  EXPECT_TRUE(c.Connected());
  EXPECT_EQ(before_connect_calls_, 1);

  c.SetConnected(false);
  EXPECT_FALSE(c.Connected());
}

TEST_F(SocketConnectionTest, PasswordCredentialsAreExchangedForTheTicket) {
  kit::SetSessionPassword("ALICE", "alice-senha-1");
  kit::SocketConnection c;
  Configure(c);
  c.Open();
  auto creds = kit::GetSessionCredentials();
  ASSERT_TRUE(creds);
  EXPECT_EQ(creds->password, "");
  EXPECT_EQ(creds->ticket.size(), 64u);
  // A second connection works with what is left: the ticket.
  kit::SocketConnection other;
  Configure(other);
  other.ServerName = "KOR00000.rdmEstoque";
  other.Open();
  EXPECT_TRUE(other.Connected());
}

TEST_F(SocketConnectionTest, WithoutCredentialsTheCallSaysSo) {
  kit::SocketConnection c;
  Configure(c);
  kit::ServerResult r = c.AppServer("SetAcaoRetiradaOp", LockArgs("EDICAO"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, rpc::ErrorCode::NotLoggedIn);
  EXPECT_EQ(r.error->message, "Sessão não autenticada.");
  EXPECT_THROW(c.Open(), kit::ChannelError);
}

TEST_F(SocketConnectionTest, FirstCallOpensTheConnection) {
  kit::SetSessionPassword("ALICE", "alice-senha-1");
  kit::SocketConnection c;
  Configure(c);
  EXPECT_TRUE(c.AppServer("SetAcaoRetiradaOp", LockArgs("EDICAO")).ok());
  EXPECT_TRUE(c.Connected());
  EXPECT_EQ(before_connect_calls_, 1);
}

TEST_F(SocketConnectionTest, ReconnectsAfterTheServerRestarts) {
  kit::SetSessionPassword("ALICE", "alice-senha-1");
  kit::SocketConnection c;
  Configure(c);
  c.Open();
  ASSERT_TRUE(c.AppServer("SetAcaoRetiradaOp", LockArgs("EDICAO")).ok());

  std::uint16_t same = port();
  StopListener();
  // While the server is down, the call reports it, naming the address.
  kit::ServerResult down = c.AppServer("SetAcaoRetiradaOp", LockArgs("EDICAO"));
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(down.error->code, rpc::ErrorCode::Connection);
  EXPECT_EQ(down.error->message, "Falha na conexão com o servidor de aplicação: 127.0.0.1:" + std::to_string(same) +
                                     " (conexão recusada)");
  EXPECT_FALSE(c.Connected());

  // Back on the same port: the next call opens a new session by itself.
  StartListener(same);
  int before = before_connect_calls_;
  kit::ServerResult back = c.AppServer("SetAcaoRetiradaOp", LockArgs("EDICAO"));
  ASSERT_TRUE(back.ok()) << back.error->message;
  EXPECT_EQ(back.value, Variant(A{nullptr, "Alice Amaral"}));
  EXPECT_EQ(before_connect_calls_, before + 1);
}

TEST_F(SocketConnectionTest, RestartWhileConnectedIsHealedOnTheNextCall) {
  kit::SetSessionPassword("ALICE", "alice-senha-1");
  kit::SocketConnection c;
  Configure(c);
  c.Open();
  std::uint16_t same = port();
  StopListener();
  StartListener(same);
  // The old socket was closed by the stopped server; the call notices it
  // before sending and goes through a new session.
  kit::ServerResult r = c.AppServer("SetAcaoRetiradaOp", LockArgs("EDICAO"));
  ASSERT_TRUE(r.ok()) << r.error->message;
  EXPECT_TRUE(c.Connected());
}

TEST_F(SocketConnectionTest, BeforeConnectAddressIsReadAtEachOpen) {
  kit::SetSessionPassword("ALICE", "alice-senha-1");
  kit::SocketConnection c;
  c.ServerName = kRetMan;
  std::uint16_t target = 1;  // nothing listens there
  c.BeforeConnect = [&](kit::SocketConnection& self) { self.Port = target; };
  try {
    c.Open();
    FAIL() << "connected to port 1";
  } catch (const kit::ChannelError& e) {
    EXPECT_EQ(e.code(), rpc::ErrorCode::Connection);
    EXPECT_STREQ(e.what(), "Falha na conexão com o servidor de aplicação: 127.0.0.1:1 (conexão recusada)");
  }
  target = port();
  c.Open();
  EXPECT_TRUE(c.Connected());
}

// Every event of a connection's life is one log line: the network side logs
// the connection, the service the session it carries.
TEST_F(SocketConnectionTest, EachEventOfASessionIsLoggedOnce) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  sink->set_pattern("%v");
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", sink));
  {
    kit::SetSessionPassword("ALICE", "alice-senha-1");
    kit::SocketConnection c;
    Configure(c);
    EXPECT_TRUE(c.AppServer("GetOperador", A{"ALICE"}).ok());
  }
  EXPECT_TRUE(WaitForConnections(0));
  spdlog::set_default_logger(previous);
  // Numbers vary from run to run (ports, ids): compare the text without them.
  const std::string text = std::regex_replace(out.str(), std::regex("[0-9]+"), "#");
  EXPECT_EQ("connection # from #.#.#.#:# opened\n"
            "session # opened for ALICE from #.#.#.#:# (password)\n"
            "connection # from #.#.#.#:# closed (closed by the client)\n"
            "session # of ALICE ended\n",
            text);
}

}  // namespace
}  // namespace rpctest
