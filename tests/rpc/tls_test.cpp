// TLS between clients and retman-server over loopback: a client that trusts
// the server's authority logs in and calls; one that cannot verify the
// server is refused before its password leaves; a plaintext client and a
// TLS server, or the reverse, fail with a text that says so; the server will
// not serve off the loopback in the clear unless told to.

#include <gtest/gtest.h>

#include <string>

#include "kit/net/channel.h"
#include "kit/net/credentials.h"
#include "kit/net/login_client.h"
#include "kit/net/socket_connection.h"
#include "server/db/database.h"
#include "server_fixture.h"
#include "test_certificates.h"

namespace rpctest {
namespace {

using kit::Variant;
using A = kit::Variant::Array;

// Arguments of SetAcaoRetiradaOp: branch, withdrawal, order, sub-order, product, operator and
// action. In these tests "EDICAO" leaves one row in TRAVAOP and "DELETE" takes it away.
A LockArgs(const Operator& op, const char* action) { return {"0001", "1", kLockedOrder, "A", "MP001", op.code, action}; }

class TlsTest : public ServerFixture {
 protected:
  // The base set-up comes first because the certificates go into its dir_. The listener is then
  // stopped, given the certificate paths and started again, so port() must be read after this
  // point.
  void SetUp() override {
    ServerFixture::SetUp();
    certs_ = MakeTestCertificates(dir_);
    StopListener();
    options_.tls_cert = certs_.cert;
    options_.tls_key = certs_.key;
    StartListener();
  }
  // The TLS setting and the session credentials belong to the process, not to the fixture. Left in
  // place, they would reach the connections of the next test.
  void TearDown() override {
    kit::SetServerTls({});
    kit::ClearSessionCredentials();
    ServerFixture::TearDown();
  }

  // An empty ca_file means the system's authorities. An empty name means the certificate is
  // checked against the host the client connects to; a given name replaces that host in the check.
  static kit::ChannelOptions Tls(std::string ca_file, std::string name = {}) {
    kit::ChannelOptions o;
    o.connect_timeout = std::chrono::seconds(5);
    o.call_timeout = std::chrono::seconds(10);
    o.tls = kit::TlsSettings{true, std::move(ca_file), std::move(name)};
    return o;
  }

  // Counts through a database handle of its own, so the answer comes from what the service stored
  // and not from what it replied.
  std::int64_t LocksHeld() {
    auto db = server::db::Open(db_);
    return db->QueryValue("SELECT COUNT(*) FROM TRAVAOP", {}).AsInteger();
  }

  TestCertificates certs_;
};

TEST_F(TlsTest, ATrustingClientLogsInAndCalls) {
  // By address (the certificate names 127.0.0.1) and by name.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    kit::Channel c;
    rpc::Welcome w = c.Open(host, port(), HelloOf(kAlice), Tls(certs_.ca));
    EXPECT_EQ(w.operator_name, "Alice Amaral") << host;
    kit::ServerResult r = c.Call(kRetMan, "SetAcaoRetiradaOp", Variant(LockArgs(kAlice, "EDICAO")));
    ASSERT_TRUE(r.ok()) << host << ": " << r.error->message;
    // The first element is null when the lock was granted; the second names the operator who holds
    // it.
    EXPECT_EQ(r.value, Variant(A{nullptr, "Alice Amaral"}));
    EXPECT_EQ(LocksHeld(), 1) << host;
    EXPECT_TRUE(c.Alive());
    c.Ping();
    // Releasing the lock brings the count back to zero, so the second host starts from the same
    // state and can expect exactly one lock again.
    ASSERT_TRUE(c.Call(kRetMan, "SetAcaoRetiradaOp", Variant(LockArgs(kAlice, "DELETE"))).ok());
    EXPECT_EQ(LocksHeld(), 0) << host;
  }
}

// The host sets the process's TLS from its ini; the login and the screen's
// connections, which name no TLS of their own, take it.
TEST_F(TlsTest, TheProcessSettingReachesTheLoginAndTheConnections) {
  kit::SetServerTls({true, certs_.ca, ""});
  kit::LoginAnswer login = kit::Login("127.0.0.1", port(), kBruno.code, kBruno.password);
  ASSERT_TRUE(login.ok()) << login.error->message;
  // The connection below is given no operator or password. It authenticates with the operator code
  // and ticket stored here, so this must come before its first call.
  kit::SetSessionCredentials(login.operator_code, login.ticket);
  kit::SocketConnection conn(kRetMan);
  conn.Port = port();
  kit::ServerResult r = conn.AppServer("SetAcaoRetiradaOp", LockArgs(kBruno, "EDICAO"));
  ASSERT_TRUE(r.ok()) << r.error->message;
  EXPECT_EQ(r.value, Variant(A{nullptr, "Bruno Barros"}));
  EXPECT_EQ(LocksHeld(), 1);
}

// Each case spoils one part of the verification, the authority or the expected name, while the
// address and the operator stay valid. The refusal can then come only from the certificate check.
TEST_F(TlsTest, AServerThatCannotBeVerifiedIsRefused) {
  struct Case {
    const char* name;
    std::string ca_file, tls_name, text;
  };
  // The text holds the port, which is ephemeral, so the expected message is built at run time.
  const std::string prefix = "Falha na conexão com o servidor de aplicação: 127.0.0.1:" + std::to_string(port()) +
                             " (certificado do servidor não confiável: ";
  const Case cases[] = {
      {"another authority", certs_.other_ca, "", prefix + "self-signed certificate in certificate chain)"},
      {"the system's authorities", "", "", prefix + "self-signed certificate in certificate chain)"},
      {"another name", certs_.ca, "outro.exemplo", prefix + "o certificado não é de outro.exemplo)"},
  };
  for (const Case& c : cases) {
    kit::Channel ch;
    try {
      ch.Open("127.0.0.1", port(), HelloOf(kAlice), Tls(c.ca_file, c.tls_name));
      ADD_FAILURE() << c.name << ": logged in";
    } catch (const kit::ChannelError& e) {
      EXPECT_EQ(e.code(), rpc::ErrorCode::Connection) << c.name;
      EXPECT_EQ(e.what(), c.text) << c.name;
    }
    EXPECT_FALSE(ch.IsOpen()) << c.name;
  }
  // No session was opened by any of them.
  EXPECT_TRUE(WaitForConnections(0));
  // The rows are counted after the connections have ended, so a session still being opened could
  // not slip past the check.
  auto db = server::db::Open(db_);
  EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM SESSAO", {}).AsInteger(), 0);
}

TEST_F(TlsTest, APlaintextClientIsToldTheServerSpeaksTls) {
  kit::ChannelOptions plain;
  // The settings are given explicitly as disabled, so the client speaks in the clear whatever the
  // process setting is.
  plain.tls = kit::TlsSettings{};
  kit::Channel c;
  try {
    c.Open("127.0.0.1", port(), HelloOf(kAlice), plain);
    ADD_FAILURE() << "logged in in the clear";
  } catch (const kit::ChannelError& e) {
    // The code is Protocol here because the server answers in a form the client can read. In the
    // reverse case below the handshake itself fails, which is reported as Connection.
    EXPECT_EQ(e.code(), rpc::ErrorCode::Protocol);
    EXPECT_EQ(std::string(e.what()),
              rpc::Describe(rpc::ErrorCode::Protocol, "o servidor só aceita conexões TLS; configure o cliente para usar TLS"));
  }
}

TEST_F(TlsTest, ATlsClientOfAPlaintextServerFailsClearly) {
  StopListener();
  options_.tls_cert.clear();
  options_.tls_key.clear();
  StartListener();
  kit::Channel c;
  try {
    c.Open("127.0.0.1", port(), HelloOf(kAlice), Tls(certs_.ca));
    ADD_FAILURE() << "logged in";
  } catch (const kit::ChannelError& e) {
    EXPECT_EQ(e.code(), rpc::ErrorCode::Connection);
    // Only the stable part of the message is compared; the text around it is left free.
    EXPECT_NE(std::string(e.what()).find("falha no início do TLS (o servidor atende em TLS?)"), std::string::npos)
        << e.what();
  }
}

TEST_F(TlsTest, TheListenerServesOffTheLoopbackInTheClearOnlyWhenTold) {
  StopListener();
  struct Case {
    const char* name;
    std::string host, cert, key;
    bool allow_plaintext;
    std::string error;  // empty: it listens
  };
  const Case cases[] = {
      {"any address in the clear", "0.0.0.0", "", "", false,
       "refusing to serve 0.0.0.0:0 without TLS: passwords and tickets would cross the network in the clear "
       "(give --tls-cert and --tls-key, or --allow-plaintext to accept that)"},
      {"any address in the clear, allowed", "0.0.0.0", "", "", true, ""},
      {"any address in TLS", "0.0.0.0", certs_.cert, certs_.key, false, ""},
      {"loopback in the clear", "127.0.0.1", "", "", false, ""},
      {"a certificate without its key", "127.0.0.1", certs_.cert, "", false,
       "TLS needs both a certificate (--tls-cert) and its private key (--tls-key)"},
      {"an unreadable certificate", "127.0.0.1", (dir_ / "missing.pem").string(), certs_.key, false,
       "cannot read the TLS certificate " + (dir_ / "missing.pem").string() + ": No such file or directory"},
      {"a key of another certificate", "127.0.0.1", certs_.cert, certs_.other_key, false,
       "cannot read the TLS private key " + certs_.other_key + ": key values mismatch (x509 certificate routines)"},
  };
  for (const Case& c : cases) {
    // The copy still carries the certificate and key from SetUp, so both are overwritten in each
    // case, also with empty strings. Otherwise the plaintext cases would run in TLS.
    server::net::ListenerOptions o = options_;
    o.host = c.host;
    o.port = 0;
    o.tls_cert = c.cert;
    o.tls_key = c.key;
    o.allow_plaintext = c.allow_plaintext;
    server::net::Listener l(*service_, o);
    try {
      l.Start();
      EXPECT_TRUE(c.error.empty()) << c.name << ": listened";
      EXPECT_NE(l.port(), 0) << c.name;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.error) << c.name;
    }
    // Stop is called after a refused Start as well as after a successful one.
    l.Stop();
  }
}

}  // namespace
}  // namespace rpctest
