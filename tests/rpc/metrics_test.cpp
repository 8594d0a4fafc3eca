// The metrics and health endpoint while the real Service serves over
// loopback: Prometheus' own checker accepts /metrics, and the figures move
// as sessions open, calls are served or refused, logins fail and edit locks
// are taken; /healthz and /readyz answer.

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include "kit/net/channel.h"
#include "server/db/database.h"
#include "server/net/health.h"
#include "server_fixture.h"

namespace rpctest {
namespace {

using kit::Variant;
using A = kit::Variant::Array;

class MetricsTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    health_ = std::make_unique<server::net::HealthServer>(*service_, server::net::HealthOptions{});
    health_->Start();
  }
  void TearDown() override {
    health_.reset();
    ServerFixture::TearDown();
  }

  httplib::Result Get(const std::string& path) {
    httplib::Client http("127.0.0.1", health_->port());
    return http.Get(path);
  }
  std::string Scrape() {
    auto r = Get("/metrics");
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    return r->body;
  }
  // The sample's value ("name{labels}" exactly as exposed), or -1 if absent.
  static double Value(const std::string& text, const std::string& sample) {
    std::size_t at = 0;
    while ((at = text.find(sample + " ", at)) != std::string::npos) {
      if (at == 0 || text[at - 1] == '\n') return std::stod(text.substr(at + sample.size() + 1));
      ++at;
    }
    return -1;
  }
  // What `promtool check metrics` says of the text, and its exit code.
  static std::pair<int, std::string> Promtool(const std::string& text, const std::filesystem::path& dir) {
    const auto file = dir / "scrape.txt";
    std::ofstream(file) << text;
    std::string out;
    FILE* p = ::popen(("promtool check metrics < " + file.string() + " 2>&1").c_str(), "r");
    if (!p) return {-1, "promtool did not start"};
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    return {WEXITSTATUS(::pclose(p)), out};
  }

  std::unique_ptr<server::net::HealthServer> health_;
};

constexpr const char* kParamOk =
    "retman_calls_total{module=\"ZUL47300.rdmRetMan\",method=\"GetParamMaf\",result=\"ok\"}";
constexpr const char* kParamRefused =
    "retman_calls_total{module=\"ZUL47300.rdmRetMan\",method=\"GetParamMaf\",result=\"refused\"}";
constexpr const char* kParamCount =
    "retman_call_duration_seconds_count{module=\"ZUL47300.rdmRetMan\",method=\"GetParamMaf\"}";
constexpr const char* kParamUnder5s =
    "retman_call_duration_seconds_bucket{module=\"ZUL47300.rdmRetMan\",method=\"GetParamMaf\",le=\"5\"}";
constexpr const char* kParamInf =
    "retman_call_duration_seconds_bucket{module=\"ZUL47300.rdmRetMan\",method=\"GetParamMaf\",le=\"+Inf\"}";

TEST_F(MetricsTest, FiguresMoveAsTheServerServesAndPromtoolAcceptsThem) {
  const std::string before = Scrape();
  auto [code0, said0] = Promtool(before, dir_);
  EXPECT_EQ(code0, 0) << said0;
  const double ok0 = std::max(0.0, Value(before, kParamOk));
  const double refused_logins0 = Value(before, "retman_logins_refused_total");
  EXPECT_EQ(Value(before, "retman_sessions_open"), 0);
  EXPECT_EQ(Value(before, "retman_edit_locks_held"), 0);
  EXPECT_EQ(Value(before, "retman_database_up"), 1);

  kit::Channel alice, bruno;
  alice.Open("127.0.0.1", port(), HelloOf(kAlice));
  bruno.Open("127.0.0.1", port(), HelloOf(kBruno));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(alice.Call(kRetMan, "GetParamMaf", Variant(A{"0001"})).ok());
  EXPECT_FALSE(alice.Call(kRetMan, "GetParamMaf", Variant(A{})).ok());  // no argument: refused
  auto lock = bruno.Call(kRetMan, "SetAcaoRetiradaOp", Variant(A{"0001", "1", kLockedOrder, "A", "MP001", "BRUNO", "EDICAO"}));
  ASSERT_TRUE(lock.ok()) << lock.error->message;
  EXPECT_THROW(kit::Channel().Open("127.0.0.1", port(), {rpc::kProtocolVersion, "ALICE", "errada", {}}), std::exception);

  const std::string during = Scrape();
  auto [code1, said1] = Promtool(during, dir_);
  EXPECT_EQ(code1, 0) << said1 << during;
  EXPECT_EQ(Value(during, kParamOk), ok0 + 3);
  EXPECT_EQ(Value(during, kParamRefused), 1);
  EXPECT_EQ(Value(during, kParamCount), ok0 + 4);
  EXPECT_EQ(Value(during, kParamInf), ok0 + 4);
  // Cumulative: every call took less than the last finite bound.
  EXPECT_EQ(Value(during, kParamUnder5s), ok0 + 4);
  EXPECT_GT(Value(during, "retman_call_duration_seconds_sum{module=\"ZUL47300.rdmRetMan\",method=\"GetParamMaf\"}"), 0);
  EXPECT_EQ(Value(during, "retman_sessions_open"), 2);
  EXPECT_EQ(Value(during, "retman_logins_refused_total"), refused_logins0 + 1);
  EXPECT_EQ(Value(during, "retman_edit_locks_held"), 1);
  EXPECT_EQ(Value(during, "retman_db_pool_in_use"), 0);  // lent only while a call runs

  alice.Close();
  bruno.Close();
  ASSERT_TRUE(WaitForConnections(0));
  const std::string after = Scrape();
  EXPECT_EQ(Value(after, "retman_sessions_open"), 0);
  EXPECT_EQ(Value(after, "retman_edit_locks_held"), 0);  // an ended session gives its locks back
}

TEST_F(MetricsTest, HealthAnswersAndReadinessFollowsTheDatabase) {
  auto alive = Get("/healthz");
  ASSERT_TRUE(alive);
  EXPECT_EQ(alive->status, 200);
  auto ready = Get("/readyz");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->status, 200);
  EXPECT_EQ(ready->body, "ready\n");
  auto missing = Get("/nothing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  // A database that no longer answers the server's questions (a table of
  // its schema gone): not ready, still alive.
  {
    auto db = server::db::Open(db_);
    db->Exec("DROP TABLE TRAVAOP", {});
  }
  auto down = Get("/readyz");
  ASSERT_TRUE(down);
  EXPECT_EQ(down->status, 503);
  EXPECT_EQ(Get("/healthz")->status, 200);
  EXPECT_NE(Scrape().find("\nretman_database_up 0\n"), std::string::npos);
}

TEST_F(MetricsTest, AnAddressOffTheLoopbackNeedsTls) {
  server::net::HealthServer open(*service_, server::net::HealthOptions{"0.0.0.0", 0, {}, {}, false});
  EXPECT_THROW(open.Start(), std::runtime_error);
}

}  // namespace
}  // namespace rpctest
