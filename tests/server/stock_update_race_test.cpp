// The stock update under contention, in a test program of its own that
// ctest runs alone: 50 sessions hold 50 connections, which next to the other
// PostgreSQL tests would pass the cluster's connection limit.
//
// 50 sessions drawing on two 10-unit positions at once, half of them naming
// the positions the other way round, post exactly 10 and never take a
// balance below zero; 10 sessions posting one order at once post it once;
// sessions posting orders of one branch at once get launch numbers of their
// own, and one refused among them writes nothing; two postings let go at once
// over one balance row each see the other's balance.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <set>
#include <thread>

#include "kit/rpc/error.h"
#include "stock_update_fixture.h"

namespace server::testing {
namespace {

class StockUpdateRaceTest : public StockUpdateTest {
 protected:
  // One session an order, ANA and BETO by turns, each with its order's list
  // marked.
  struct Posters {
    std::vector<std::string> orders;
    std::vector<std::unique_ptr<Session>> sessions;
    std::vector<Variant> lists;
  };
  Posters LogIn(std::vector<std::string> orders) {
    Posters p{std::move(orders), {}, {}};
    for (std::size_t i = 0; i < p.orders.size(); ++i) {
      p.sessions.push_back(i % 2 ? LoginAs("BETO", "beto2") : LoginAs("ANA", "ana1"));
      p.lists.push_back(Marked(*p.sessions.back(), p.orders[i]));
    }
    return p;
  }
  // All post at the same moment. What each got, as `outcome` names the
  // answer, or the text of the error raised.
  template <class Outcome>
  static std::vector<std::string> PostAtOnce(Posters& p, Outcome outcome) {
    const int n = static_cast<int>(p.orders.size());
    std::latch start(n);
    std::vector<std::string> got(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        try {
          Session& s = *p.sessions[i];
          got[i] = outcome(s.Call(kRetMan, "GetAtualEstoq", PostArgs(s, p.lists[i], p.orders[i])));
        } catch (const rpc::ServerError& e) {
          got[i] = e.what();
        }
      });
    for (auto& t : threads) t.join();
    return got;
  }
};

TEST_P(StockUpdateRaceTest, FiftySessionsDrawingOnTenUnitsPostExactlyTen) {
  constexpr int kSessions = 50;
  AddLot("P100", "LX", 10);
  AddLot("P101", "LY", 10);
  std::vector<std::string> orders;
  for (int i = 0; i < kSessions; ++i) {
    char order[16];
    std::snprintf(order, sizeof order, "00000001%02d", i);
    orders.push_back(order);
    // Half of them name the two positions the other way round.
    if (i % 2)
      AddOrder(order, {{"P101", "LY", "R", 1}, {"P100", "LX", "R", 1}});
    else
      AddOrder(order, {{"P100", "LX", "R", 1}, {"P101", "LY", "R", 1}});
  }
  Posters posters = LogIn(orders);
  std::atomic<bool> done{false};
  std::atomic<double> lowest{10};
  std::thread watcher([&] {
    auto db = db::Open(uri_);
    while (!done) {
      auto v = db->QueryValue("SELECT MIN(QTTOTALESTOQ) FROM POSIESTOQ WHERE NRLOTEESTQ IN ('LX', 'LY')").AsFloat();
      if (v < lowest) lowest = v;
    }
  });
  const std::vector<std::string> outcome = PostAtOnce(posters, [](const Variant& a) {
    return !a[0].IsNull() ? "log" : a[1].IsNull() ? "posted" : "irregular";
  });
  done = true;
  watcher.join();
  int posted = 0, irregular = 0;
  std::string other;
  for (const auto& o : outcome) {
    if (o == "posted")
      ++posted;
    else if (o == "irregular")
      ++irregular;
    else
      other += o + "\n";
  }
  EXPECT_EQ("", other);
  EXPECT_EQ(10, posted);
  EXPECT_EQ(40, irregular);
  EXPECT_DOUBLE_EQ(0, Balance("P100", "LX"));
  EXPECT_DOUBLE_EQ(0, Balance("P101", "LY"));
  EXPECT_GE(lowest.load(), 0.0);
  EXPECT_EQ(0, Count("SELECT COUNT(*) FROM SALDODIA WHERE NRLOTEESTQ IN ('LX', 'LY') AND QTESTOQDIA < 0"));
  EXPECT_EQ(20, Count("SELECT COUNT(*) FROM ITLANCTOEST WHERE NRLOTEESTQ IN ('LX', 'LY') AND QTLANCTOEST < 0"));
  EXPECT_EQ(10, Count("SELECT COUNT(*) FROM ITRETIRADAEST WHERE NRORDPROD LIKE '00000001%' AND NRLANCESTQ IS NOT NULL "
                      "AND CDPRODUTO = 'P100'"));
  EXPECT_EQ("", LedgerProblems());
}

// Ten sessions posting the same order at once: one posts, the others find
// its inputs posted and post nothing.
TEST_P(StockUpdateRaceTest, TenSessionsPostingOneOrderPostItOnce) {
  constexpr int kSessions = 10;
  AddLot("P101", "LZ", 100);
  std::vector<Line> lines;
  for (int i = 0; i < 20; ++i) lines.push_back({i % 2 ? "P101" : "P100", i % 2 ? "LZ" : "L1", "R", 1});
  AddOrder("0000000070", lines);
  Posters posters = LogIn(std::vector<std::string>(kSessions, "0000000070"));
  const std::vector<std::string> outcome = PostAtOnce(posters, [](const Variant& a) {
    return !a[0].IsNull() ? "log" : !a[1].IsNull() ? "irregular" : "answered";
  });
  for (const auto& o : outcome) EXPECT_EQ("answered", o);
  EXPECT_EQ(1, Count("SELECT COUNT(*) FROM LANCTOEST WHERE DSLANCTOEST LIKE '%0000000070%'"));
  EXPECT_EQ(20, Count("SELECT COUNT(*) FROM ITLANCTOEST I JOIN LANCTOEST L ON L.CDFILIAL = I.CDFILIAL AND "
                      "L.NRLANCESTQ = I.NRLANCESTQ WHERE L.DSLANCTOEST LIKE '%0000000070%'"));
  EXPECT_DOUBLE_EQ(90, Balance("P101", "LZ"));
  EXPECT_DOUBLE_EQ(990, Balance("P100", "L1"));
  EXPECT_EQ("", LedgerProblems());
}

// Orders of one branch on positions of their own, posted at the same moment,
// with one among them drawing more than its lot holds: each posted order gets
// a launch number no other has (ten digits, its items under it), and the
// refused one leaves no launch, item, number or balance movement behind.
TEST_P(StockUpdateRaceTest, PostingsOfOneBranchAtOnceGetNumbersOfTheirOwnAndARefusedOneWritesNothing) {
  constexpr int kOrders = 8;
  std::vector<std::string> orders;
  for (int i = 0; i <= kOrders; ++i) {
    char order[16], lot[8];
    std::snprintf(order, sizeof order, "00000002%02d", i);
    std::snprintf(lot, sizeof lot, "LN%02d", i);
    orders.push_back(order);
    AddLot("P101", lot, 2);
    AddOrder(order, {{"P101", lot, "R", i == kOrders ? 5.0 : 1.0}});
  }
  const std::string refused = orders.back(), refused_lot = "LN08";
  const std::int64_t launches = Count("SELECT COUNT(*) FROM LANCTOEST");
  const std::string daily = Dump(Db().Query("SELECT * FROM SALDODIA WHERE NRLOTEESTQ = ?", {refused_lot}));
  Posters posters = LogIn(orders);
  const std::vector<std::string> outcome = PostAtOnce(posters, [](const Variant& a) {
    return !a[0].IsNull() ? "log" : a[1].IsNull() ? "posted" : "irregular";
  });
  for (int i = 0; i < kOrders; ++i) EXPECT_EQ("posted", outcome[i]) << orders[i];
  EXPECT_EQ("irregular", outcome[kOrders]);

  std::set<std::string> numbers;
  for (int i = 0; i < kOrders; ++i) {
    const std::string number =
        Db().QueryValue("SELECT NRLANCESTQ FROM ITRETIRADAEST WHERE NRORDPROD = ?", {orders[i]}).AsString();
    EXPECT_EQ(10u, number.size()) << number;
    EXPECT_EQ(std::string::npos, number.find_first_not_of("0123456789")) << number;
    numbers.insert(number);
    EXPECT_EQ("Lanc. referente à OP " + orders[i] + "\\A|1\n",
              Dump(Db().Query("SELECT L.DSLANCTOEST, COUNT(*) FROM LANCTOEST L JOIN ITLANCTOEST I ON I.CDFILIAL = "
                              "L.CDFILIAL AND I.NRLANCESTQ = L.NRLANCESTQ WHERE L.CDFILIAL = '0001' AND "
                              "L.NRLANCESTQ = ? GROUP BY L.DSLANCTOEST",
                              {number})));
  }
  EXPECT_EQ(static_cast<std::size_t>(kOrders), numbers.size());
  EXPECT_EQ(launches + kOrders, Count("SELECT COUNT(*) FROM LANCTOEST"));

  EXPECT_EQ(0, Count("SELECT COUNT(*) FROM LANCTOEST WHERE DSLANCTOEST LIKE ?", {"%" + refused + "%"}));
  EXPECT_EQ(1, Count("SELECT COUNT(*) FROM ITLANCTOEST WHERE NRLOTEESTQ = ?", {refused_lot}));  // its entry only
  EXPECT_EQ("null|null\n", Dump(Db().Query("SELECT I.NRLANCESTQ, L.NRLANCESTQ FROM ITRETIRADAEST I JOIN LOTITRETIEST L "
                                           "ON L.CDFILIAL = I.CDFILIAL AND L.NRRETEST = I.NRRETEST AND L.NRSEQRETPROD "
                                           "= I.NRSEQRETPROD AND L.CDPRODUTO = I.CDPRODUTO WHERE I.NRORDPROD = ?",
                                           {refused})));
  EXPECT_DOUBLE_EQ(2, Balance("P101", refused_lot));
  EXPECT_EQ(daily, Dump(Db().Query("SELECT * FROM SALDODIA WHERE NRLOTEESTQ = ?", {refused_lot})));
  EXPECT_EQ("", LedgerProblems());
}

// Two postings drawing on one position, let go at the same moment from
// behind a lock on its balance row (PostgreSQL; SQLite takes its writers one
// at a time anyway): each must see the other's balance before its check, so
// the balance is exactly the sum of what posted and a draw past the stock is
// refused. Without the posting's lock on the balance rows both read the same
// balance and both post.
TEST_P(StockUpdateRaceTest, TwoPostingsOverOneBalanceRowEachSeeTheOthersBalance) {
  struct Case {
    double each;
    int posted;
  };
  const bool pg = GetParam() == Backend::Postgresql;
  int round = 0;
  for (const Case& c : {Case{6, 1}, Case{3, 2}}) {
    const std::string lot = "LB" + std::to_string(++round);
    AddLot("P101", lot, 10);
    std::vector<std::string> orders;
    for (int i = 0; i < 2; ++i) {
      orders.push_back("00000003" + std::to_string(round) + std::to_string(i));
      AddOrder(orders.back(), {{"P101", lot, "R", c.each}});
    }
    Posters posters = LogIn(orders);
    auto holder = db::Open(uri_);
    std::vector<std::string> outcome;
    auto post = [&] {
      outcome = PostAtOnce(posters, [](const Variant& a) {
        return !a[0].IsNull() ? "log" : a[1].IsNull() ? "posted" : "irregular";
      });
    };
    if (pg) {
      db::Transaction tx(*holder, true);
      holder->Query("SELECT QTTOTALESTOQ FROM POSIESTOQ WHERE CDFILIAL = '0001' AND CDPRODUTO = 'P101' AND "
                    "NRLOTEESTQ = ? FOR NO KEY UPDATE",
                    {lot});
      std::thread poster(post);
      // Both postings queued behind the holder, wherever they wait.
      auto watch = db::Open(uri_);
      for (int i = 0; i < 2000; ++i) {
        if (watch->QueryValue("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                              "wait_event_type = 'Lock' AND query LIKE '%POSIESTOQ%'")
                .AsInteger() == 2)
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      tx.Commit();
      poster.join();
    } else {
      post();
    }
    const int posted = static_cast<int>(std::count(outcome.begin(), outcome.end(), "posted"));
    EXPECT_EQ(c.posted, posted) << c.each;
    EXPECT_EQ(2 - c.posted, std::count(outcome.begin(), outcome.end(), "irregular")) << c.each;
    EXPECT_DOUBLE_EQ(10 - c.each * c.posted, Balance("P101", lot)) << c.each;
    EXPECT_DOUBLE_EQ(10 - c.each * c.posted,
                     Db().QueryValue("SELECT QTESTOQDIA FROM SALDODIA WHERE NRLOTEESTQ = ? AND DTSALDO = ?",
                                     {lot, today_})
                         .AsFloat())
        << c.each;
  }
  EXPECT_EQ("", LedgerProblems());
}

INSTANTIATE_TEST_SUITE_P(Backends, StockUpdateRaceTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql),
                         BackendName);

}  // namespace
}  // namespace server::testing
