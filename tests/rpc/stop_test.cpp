// A stop (what SIGTERM runs) while calls are in flight: each call running
// finishes and its answer reaches the client before the connection closes,
// and every session then ends in the database, its edit locks given back.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kit/net/channel.h"
#include "server/db/database.h"
#include "server_fixture.h"

namespace rpctest {
namespace {

using kit::Variant;
using A = kit::Variant::Array;

// The real session, its calls held a while so that the stop finds them running.
class SlowSession final : public server::Session {
 public:
  SlowSession(std::unique_ptr<server::Session> inner, std::atomic<int>& running)
      : inner_(std::move(inner)), running_(running) {}
  const server::SessionInfo& info() const override { return inner_->info(); }
  kit::Variant Call(std::string_view module, std::string_view method, const kit::Variant::Array& args) override {
    ++running_;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return inner_->Call(module, method, args);
  }

 private:
  std::unique_ptr<server::Session> inner_;
  std::atomic<int>& running_;
};

class SlowService final : public server::Service {
 public:
  explicit SlowService(server::Service& inner) : inner_(inner) {}
  std::unique_ptr<server::Session> Login(const server::Credentials& c, std::string_view peer) override {
    return std::make_unique<SlowSession>(inner_.Login(c, peer), running);
  }
  std::atomic<int> running{0};

 private:
  server::Service& inner_;
};

class StopTest : public ServerFixture {};

TEST_F(StopTest, CallsInFlightAreAnsweredAndEverySessionEndsWithItsLocks) {
  StopListener();
  SlowService slow(*service_);
  server::net::Listener listener(slow, options_);
  listener.Start();

  kit::Channel alice, bruno;
  alice.Open("127.0.0.1", listener.port(), HelloOf(kAlice));
  bruno.Open("127.0.0.1", listener.port(), HelloOf(kBruno));
  kit::ServerResult first, second;
  // A call the stop cut off would throw here, as a lost connection.
  auto call = [](kit::Channel& c, kit::ServerResult& r, const char* method, A args) {
    return std::thread([&c, &r, method, args] {
      try {
        r = c.Call(kRetMan, method, Variant(args));
      } catch (const std::exception& e) {
        r = kit::ServerResult::Fail(rpc::ErrorCode::Connection, e.what());
      }
    });
  };
  std::thread a = call(alice, first, "GetParamMaf", {"0001"});
  std::thread b = call(bruno, second, "SetAcaoRetiradaOp", {"0001", "1", kLockedOrder, "A", "MP001", "BRUNO", "EDICAO"});
  while (slow.running < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  listener.Stop();
  a.join();
  b.join();
  EXPECT_TRUE(first.ok()) << first.error->message;
  EXPECT_TRUE(second.ok()) << second.error->message;
  auto db = server::db::Open(db_);
  EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM SESSAO", {}).AsInteger(), 0);
  EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM TRAVAOP", {}).AsInteger(), 0);
}

}  // namespace
}  // namespace rpctest
