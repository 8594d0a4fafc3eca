// The edit lock under contention: while the holder gives the order up, 19
// other sessions ask for it at once. However the race falls, at most one of
// them is told it holds the order, and then the lock row is that one's.

#include <functional>
#include <latch>
#include <thread>

#include "harness.h"
#include "kit/rpc/error.h"
#include "server/service/dispatch.h"

namespace server::testing {
namespace {

enum class GiveUp { Delete, Libera, SessionEnd };

class LockRaceTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    LoadFixture();
  }
  std::unique_ptr<Session> Login(int i) { return i % 2 ? LoginAs("BETO", "beto2") : LoginAs("ANA", "ana1"); }
};

constexpr const char* kOrder = "0000000001";

kit::Variant::Array LockArgs(const Session& s, const char* action) {
  return {"0001", "", kOrder, "A", "P100", s.info().operator_code, action};
}

void RunRounds(GiveUp how, std::vector<std::unique_ptr<Session>>& takers,
               std::function<std::unique_ptr<Session>()> new_holder, db::Database& check) {
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    check.Exec("DELETE FROM TRAVAOP");
    auto holder = new_holder();
    auto r = holder->Call(kRetMan, "SetAcaoRetiradaOp", LockArgs(*holder, "EDICAO"));
    ASSERT_TRUE(r[0].IsNull()) << "round " << round;

    std::latch start(static_cast<std::ptrdiff_t>(takers.size()) + 1);
    std::vector<std::string> answers(takers.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < takers.size(); ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        try {
          auto a = takers[i]->Call(kRetMan, "SetAcaoRetiradaOp", LockArgs(*takers[i], "EDICAO"));
          answers[i] = a[0].IsNull() ? "taken" : a[0].AsString();
        } catch (const rpc::ServerError& e) {
          answers[i] = e.what();
        }
      });
    threads.emplace_back([&] {
      start.arrive_and_wait();
      if (how == GiveUp::Delete)
        holder->Call(kRetMan, "SetAcaoRetiradaOp", LockArgs(*holder, "DELETE"));
      else if (how == GiveUp::Libera)
        holder->Call(kRetMan, "LiberaRetiradaOp", {"0001", "", kOrder, "A", holder->info().operator_code});
      else
        holder.reset();
    });
    for (auto& th : threads) th.join();

    std::string told;
    int taken = 0;
    for (std::size_t i = 0; i < takers.size(); ++i) {
      if (answers[i] == "taken") {
        ++taken;
        told += std::to_string(takers[i]->info().id) + "\n";
      } else {
        EXPECT_EQ("OP_BLOQ", answers[i]) << "round " << round;
      }
    }
    EXPECT_LE(taken, 1) << "round " << round;
    // The one told it holds the order is the lock row's session; when the
    // holder's give-up came last, it is still the holder's (or none).
    const std::string rows = Dump(check.Query("SELECT NRSESSAO FROM TRAVAOP"));
    if (taken > 0) {
      EXPECT_EQ(told, rows) << "round " << round;
    } else if (!rows.empty() && holder) {
      EXPECT_EQ(std::to_string(holder->info().id) + "\n", rows) << "round " << round;
    }
    // Leave nobody holding it for the next round.
    for (auto& s : takers) s->Call(kRetMan, "SetAcaoRetiradaOp", LockArgs(*s, "DELETE"));
    if (holder) holder->Call(kRetMan, "SetAcaoRetiradaOp", LockArgs(*holder, "DELETE"));
  }
}

TEST_P(LockRaceTest, NineteenTakersWhileTheHolderDeletes) {
  std::vector<std::unique_ptr<Session>> takers;
  for (int i = 0; i < 19; ++i) takers.push_back(Login(i));
  RunRounds(GiveUp::Delete, takers, [&] { return Login(1); }, Db());
}

TEST_P(LockRaceTest, NineteenTakersWhileTheHolderReleasesWithLiberaRetiradaOp) {
  std::vector<std::unique_ptr<Session>> takers;
  for (int i = 0; i < 19; ++i) takers.push_back(Login(i));
  RunRounds(GiveUp::Libera, takers, [&] { return Login(1); }, Db());
}

TEST_P(LockRaceTest, NineteenTakersWhileTheHoldersSessionEnds) {
  std::vector<std::unique_ptr<Session>> takers;
  for (int i = 0; i < 19; ++i) takers.push_back(Login(i));
  RunRounds(GiveUp::SessionEnd, takers, [&] { return Login(1); }, Db());
}

// Three instances on one database, the takers spread over them.
TEST_P(LockRaceTest, NineteenTakersOverThreeInstancesWhileTheHolderDeletes) {
  auto second = MakeService(uri_, options_), third = MakeService(uri_, options_);
  Service* services[] = {service_.get(), second.get(), third.get()};
  std::vector<std::unique_ptr<Session>> takers;
  for (int i = 0; i < 19; ++i)
    takers.push_back(services[i % 3]->Login({i % 2 ? "BETO" : "ANA", i % 2 ? "beto2" : "ana1", ""}, "test"));
  RunRounds(GiveUp::Delete, takers, [&] { return Login(1); }, Db());
}

INSTANTIATE_TEST_SUITE_P(Backends, LockRaceTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
