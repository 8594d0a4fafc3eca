// What retman-host shows when one of its connections moved to another server
// instance: the status line, the server it is on now, and a box only when
// the work on screen was lost. The move itself (a killed instance, the
// ticket, the lock) is proven by the server's failover test; here the host
// is given the connection's notice as the connection posts it.

#include <QLabel>
#include <QStatusBar>

#include "kit/net/server_list.h"
#include "typed_host.h"

namespace retman::e2e {
namespace {

class ConnectionNotices : public TypedHost {
 protected:
  void TearDown() override {
    kit::SetServerList({});
    TypedHost::TearDown();
  }
  QString ServerLabel() {
    for (QLabel* l : host_->window().statusBar()->findChildren<QLabel*>())
      if (l->text().startsWith(QStringLiteral("Servidor: "))) return l->text();
    return {};
  }
};

TEST_F(ConnectionNotices, AMoveShowsInTheStatusLineAndLostWorkAlsoInABox) {
  ASSERT_NO_FATAL_FAILURE(LogIn("DEMO", "demo123", "0001"));
  const std::string here = "127.0.0.1:" + std::to_string(server_.port());
  kit::SetServerList({{"127.0.0.1", 1}, {"127.0.0.1", server_.port()}}, 1);
  const std::string moved = "Conexão com o servidor 127.0.0.1:1 perdida; sessão retomada em " + here + ".";

  kit::PostConnectionNotice({moved, false});
  EXPECT_EQ(host_->window().statusBar()->currentMessage().toStdString(), moved);
  EXPECT_EQ(ServerLabel().toStdString(), "Servidor: " + here);
  EXPECT_TRUE(boxes_.empty());

  const std::string lost =
      moved + " A ordem 0000001001A está bloqueada por JOAO: o que não foi gravado nela se perdeu.";
  expected_box_ = lost;
  kit::PostConnectionNotice({lost, true});
  EXPECT_EQ(host_->window().statusBar()->currentMessage().toStdString(), lost);
  EXPECT_EQ(boxes_, std::vector<std::string>{lost});
}

}  // namespace
}  // namespace retman::e2e
