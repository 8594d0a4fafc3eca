// Writers of one database at once, each on its own connection: work given
// to Database::Serialized and transactions begun on their own. Every piece
// of work runs once and commits; one that fails comes back to its own
// caller and writes nothing; on SQLite no two write transactions of the
// process overlap, and work queued behind the writers' turn is run by the
// thread holding it.

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "kit/rpc/error.h"
#include "server/db/transaction.h"

namespace server::testing {
namespace {

class WritersTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    LoadFixture();
  }
};

// Tracks how many write transactions are open at once.
struct Overlap {
  std::atomic<int> inside{0}, most{0};
  void Enter() {
    int now = ++inside;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
  }
  void Leave() { --inside; }
};

void InsertTicket(db::Database& db, Overlap& overlap, const std::string& key, bool fail) {
  db::Transaction tx(db, true);
  overlap.Enter();
  db.Exec("INSERT INTO TICKET (DSHASHTICKET, CDOPERADOR, DTEMISSAO, DTEXPIRA) VALUES (?, 'ANA', 1, 2)", {key});
  // Long enough for the others to pile up behind.
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  overlap.Leave();
  if (fail) throw rpc::ServerError(rpc::ErrorCode::BadArguments, "recusado: " + key);
  tx.Commit();
}

TEST_P(WritersTest, EveryPieceOfWorkCommitsOnceAndAFailureComesBackToItsCaller) {
  constexpr int kThreads = 12, kEach = 20;
  Overlap overlap;
  std::atomic<int> ran{0}, ran_elsewhere{0}, refused{0}, wrong_refusal{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      auto db = db::Open(uri_);
      start.arrive_and_wait();
      for (int i = 0; i < kEach; ++i) {
        const std::string key = "T" + std::to_string(t) + "-" + std::to_string(i);
        const bool fail = i % 5 == 4;
        try {
          if (t % 3 == 2) {
            // A writer that takes its own transaction, outside Serialized.
            ++ran;
            InsertTicket(*db, overlap, key, fail);
          } else {
            const auto caller = std::this_thread::get_id();
            db->Serialized(true, [&] {
              ++ran;
              if (std::this_thread::get_id() != caller) ++ran_elsewhere;
              InsertTicket(*db, overlap, key, fail);
            });
          }
        } catch (const rpc::ServerError& e) {
          ++refused;
          if (std::string(e.what()).find("recusado: " + key) == std::string::npos) ++wrong_refusal;
        }
      }
    });
  for (auto& t : threads) t.join();

  EXPECT_EQ(kThreads * kEach, ran.load());
  EXPECT_EQ(kThreads * kEach / 5, refused.load());
  EXPECT_EQ(0, wrong_refusal.load());
  EXPECT_EQ(kThreads * kEach * 4 / 5, Db().QueryValue("SELECT COUNT(*) FROM TICKET").AsInteger());
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM TICKET WHERE DSHASHTICKET LIKE '%-4' OR DSHASHTICKET LIKE '%-9' "
                               "OR DSHASHTICKET LIKE '%-14' OR DSHASHTICKET LIKE '%-19'")
                   .AsInteger());
  if (GetParam() == Backend::Sqlite) {
    EXPECT_EQ(1, overlap.most.load());
    // Writers piled up behind the turn had their work run by its holder.
    EXPECT_GT(ran_elsewhere.load(), 0);
  } else {
    EXPECT_EQ(0, ran_elsewhere.load());
  }
}

TEST_P(WritersTest, ReadWorkAndWorkInsideATransactionRunAtOnceOnTheCallersThread) {
  auto db = db::Open(uri_);
  const auto me = std::this_thread::get_id();
  std::thread::id ran_on;
  db->Serialized(false, [&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(me, ran_on);
  db::Transaction tx(*db, true);
  db->Serialized(true, [&] {
    ran_on = std::thread::id();
    db->Exec("INSERT INTO TICKET (DSHASHTICKET, CDOPERADOR, DTEMISSAO, DTEXPIRA) VALUES ('X', 'ANA', 1, 2)");
    ran_on = std::this_thread::get_id();
  });
  tx.Commit();
  EXPECT_EQ(me, ran_on);
  EXPECT_EQ(1, Db().QueryValue("SELECT COUNT(*) FROM TICKET WHERE DSHASHTICKET = 'X'").AsInteger());
}

TEST_P(WritersTest, WorkThatLeavesItsTransactionOpenHoldsNoLaterWriterBack) {
  auto abandoning = db::Open(uri_), next = db::Open(uri_);
  EXPECT_THROW(abandoning->Serialized(true,
                                      [&] {
                                        abandoning->Begin(true);
                                        abandoning->Exec("INSERT INTO TICKET (DSHASHTICKET, CDOPERADOR, DTEMISSAO, "
                                                         "DTEXPIRA) VALUES ('LEFT', 'ANA', 1, 2)");
                                        throw std::runtime_error("abandoned");
                                      }),
               std::runtime_error);
  next->Serialized(true, [&] {
    db::Transaction tx(*next, true);
    next->Exec("INSERT INTO TICKET (DSHASHTICKET, CDOPERADOR, DTEMISSAO, DTEXPIRA) VALUES ('NEXT', 'ANA', 1, 2)");
    tx.Commit();
  });
  EXPECT_EQ(Dump(Db().Query("SELECT DSHASHTICKET FROM TICKET ORDER BY DSHASHTICKET")), "NEXT\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, WritersTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql),
                         BackendName);

}  // namespace
}  // namespace server::testing
