// The kit's password comparison against the real server: the verdict comes
// from the server, and a failed call is a stop, never "wrong password".

#include <gtest/gtest.h>

#include "kit/data/abort.h"
#include "kit/host/test_host.h"
#include "kit/net/credentials.h"
#include "kit/net/login_client.h"
#include "kit/net/socket_connection.h"
#include "kit/routines/criptografa.h"
#include "server_fixture.h"

namespace rpctest {
namespace {

// Runs the kit's check as a client program would: the login's ticket becomes the session
// credentials, and the connection finds the test's server through its hook.
class PasswordCheckTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    kit::LoginAnswer a = kit::Login("127.0.0.1", port(), kAlice.code, kAlice.password);
    ASSERT_TRUE(a.ok());
    kit::SetSessionCredentials(a.operator_code, a.ticket);
    autoriza_.ServerName = "Kor.rdmAutoriza";
    // The hook asks for the port at connect time, since the listener has a port to report only
    // after it has started.
    autoriza_.BeforeConnect = [this](kit::SocketConnection& self) {
      self.Host = "127.0.0.1";
      self.Port = port();
    };
  }
  // The connection closes while the listener is still up, and the credentials are cleared so that
  // the next test does not inherit them.
  void TearDown() override {
    autoriza_.Close();
    kit::ClearSessionCredentials();
    ServerFixture::TearDown();
  }

  kit::TestHost host_;
  kit::SocketConnection autoriza_;
};

TEST_F(PasswordCheckTest, TheServerComparesTheTypedPassword) {
  struct Case {
    const char* op;
    const char* typed;
    bool ok;
  } cases[] = {
      {kAlice.code, kAlice.password, true},
      {kAlice.code, "alice-senha-2", false},
      {kAlice.code, "", false},
      {kBruno.code, kBruno.password, true},  // a second operator confirming
      {kBruno.code, kAlice.password, false},
      {"NINGUEM", kAlice.password, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kit::Criptografa::SenhaOK(autoriza_, c.op, c.typed), c.ok) << c.op << " / " << c.typed;
  // A wrong password is an ordinary answer: false comes back and nothing is shown to the user.
  EXPECT_TRUE(host_.desktop().Transcript().empty());
}

TEST_F(PasswordCheckTest, AFailedCallStopsWithTheServersTextInsteadOfAnsweringFalse) {
  // port() keeps its last value after the stop, so the connection is tried on a port where this
  // server no longer listens.
  StopListener();
  // The answer is set before the call because the error is shown inside SenhaOK, before it throws.
  host_.desktop().Answer(1);
  EXPECT_THROW(kit::Criptografa::SenhaOK(autoriza_, kAlice.code, kAlice.password), kit::Abort);
  const auto& shown = host_.desktop().Transcript();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].what, "error");
  EXPECT_NE(shown[0].text.find("Falha na conexão com o servidor de aplicação"), std::string::npos) << shown[0].text;
}

}  // namespace
}  // namespace rpctest
