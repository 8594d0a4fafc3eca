// SQLite's group commit: the writers queued behind the writers' turn are
// run by its holder in one transaction, each under a savepoint of its own,
// with one COMMIT. A member that fails is rolled back alone and its caller
// gets its own error, no other member sees any of it, and no caller is
// answered before the COMMIT; when the group's transaction is lost, no
// member is acknowledged and nothing is written. Through a real
// retman-server: a write failing half-way inside a group is its caller's alone, and
// kill -9 under group commits loses no acknowledged write and leaves none
// half-written.

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "harness.h"
#include "keyed_client.h"
#include "kit/rpc/error.h"
#include "server/db/transaction.h"
#include "server/metrics/metrics.h"
#include "server/service/dispatch.h"
#include "server_process.h"

namespace server::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using A = kit::Variant::Array;
using Clock = std::chrono::steady_clock;

class GroupCommitTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    LoadFixture();
  }
};

// Runs piece(db, i) for i = 0..n in the writers' turn as one group: piece 0
// holds the turn until the n others are queued behind it. Each caller's
// error ("" when none) and whether, once answered, its ticket "G<i>" was
// already in the database for another connection.
struct Group {
  std::vector<std::string> errors;
  std::vector<bool> durable_when_answered;
};

Group RunAsOneGroup(const std::string& uri, int n, const std::function<void(db::Database&, int)>& piece) {
  auto& waiting = metrics::Get().sqlite_writers_waiting;
  Group g{std::vector<std::string>(static_cast<std::size_t>(n + 1)), std::vector<bool>(static_cast<std::size_t>(n + 1))};
  std::atomic<bool> holding{false};
  auto run = [&](int i) {
    auto db = db::Open(uri), other = db::Open(uri);
    try {
      db->Serialized(true, [&] {
        if (i == 0) {
          holding = true;
          for (auto until = Clock::now() + 10s; waiting.value() < n && Clock::now() < until;)
            std::this_thread::sleep_for(1ms);
        }
        piece(*db, i);
      });
      g.durable_when_answered[static_cast<std::size_t>(i)] =
          other->QueryValue("SELECT COUNT(*) FROM TICKET WHERE DSHASHTICKET = ?", {"G" + std::to_string(i)})
              .AsInteger() == 1;
    } catch (const std::exception& e) {
      g.errors[static_cast<std::size_t>(i)] = e.what();
    }
  };
  std::vector<std::thread> threads;
  threads.emplace_back(run, 0);
  while (!holding) std::this_thread::sleep_for(1ms);
  for (int i = 1; i <= n; ++i) threads.emplace_back(run, i);
  for (auto& t : threads) t.join();
  return g;
}

void InsertTicket(db::Database& db, const std::string& key) {
  db.Exec("INSERT INTO TICKET (DSHASHTICKET, CDOPERADOR, DTEMISSAO, DTEXPIRA) VALUES (?, 'ANA', 1, 2)", {key});
}

TEST_P(GroupCommitTest, AFailingWriterInAGroupIsRolledBackAloneAndItsCallerGetsItsOwnError) {
  // A deferred constraint is checked at COMMIT: a member breaking one must
  // be refused alone, not fail the whole group's COMMIT.
  Db().Raw("CREATE TABLE FILHO_TESTE (ID TEXT, PAI TEXT REFERENCES TICKET (DSHASHTICKET) DEFERRABLE INITIALLY DEFERRED)");
  constexpr int kQueued = 8;
  const auto groups = metrics::Get().sqlite_groups.count(), members = metrics::Get().sqlite_groups.sum();
  std::atomic<int> saw_failed{0};
  // The groups committed before each piece ran: the same for the pieces of
  // one group (a group is counted at its commit).
  std::vector<std::uint64_t> group_of(kQueued + 1);
  Group g = RunAsOneGroup(uri_, kQueued, [&](db::Database& db, int i) {
    const std::string key = "G" + std::to_string(i);
    group_of[static_cast<std::size_t>(i)] = metrics::Get().sqlite_groups.count();
    // What a failed member wrote is seen by no later one.
    saw_failed += static_cast<int>(
        db.QueryValue("SELECT COUNT(*) FROM TICKET WHERE DSHASHTICKET LIKE 'G3%' OR DSHASHTICKET LIKE 'G5%' OR "
                      "DSHASHTICKET LIKE 'G6%'")
            .AsInteger());
    db::Transaction tx(db, true);
    InsertTicket(db, key);
    InsertTicket(db, key + "-b");
    if (i == 3) throw rpc::ServerError(rpc::ErrorCode::BadArguments, "recusado: " + key);
    if (i == 5) InsertTicket(db, key);  // the database refuses it: a key twice
    if (i == 6) db.Exec("INSERT INTO FILHO_TESTE (ID, PAI) VALUES ('F', 'NINGUEM')");
    tx.Commit();
  });
  // All nine in one group, or a few when a loaded machine passed the
  // group's time bound; each failing piece in a group with others.
  EXPECT_LE(metrics::Get().sqlite_groups.count(), groups + 3);
  EXPECT_EQ(members + kQueued + 1, metrics::Get().sqlite_groups.sum());
  for (int failing : {3, 5, 6})
    EXPECT_GE(std::count(group_of.begin(), group_of.end(), group_of[static_cast<std::size_t>(failing)]), 2) << failing;
  for (int i = 0; i <= kQueued; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (i == 3) {
      EXPECT_NE(std::string::npos, g.errors[at].find("recusado: G3")) << g.errors[at];
    } else if (i == 5 || i == 6) {
      EXPECT_NE(std::string::npos, g.errors[at].find("a ocorrência foi registrada")) << i << ": " << g.errors[at];
    } else {
      EXPECT_EQ("", g.errors[at]) << i;
      EXPECT_TRUE(g.durable_when_answered[at]) << i << " answered before its group's commit";
    }
  }
  EXPECT_EQ(0, saw_failed.load());
  EXPECT_EQ("G0\nG0-b\nG1\nG1-b\nG2\nG2-b\nG4\nG4-b\nG7\nG7-b\nG8\nG8-b\n",
            Dump(Db().Query("SELECT DSHASHTICKET FROM TICKET WHERE DSHASHTICKET LIKE 'G%' ORDER BY 1")));
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM FILHO_TESTE").AsInteger());
}

TEST_P(GroupCommitTest, WhenTheGroupsTransactionIsLostNoMemberIsAcknowledgedAndNothingIsWritten) {
  constexpr int kQueued = 6;
  const auto failed = metrics::Get().sqlite_groups_failed.value();
  Group g = RunAsOneGroup(uri_, kQueued, [&](db::Database& db, int i) {
    db::Transaction tx(db, true);
    InsertTicket(db, "G" + std::to_string(i));
    // As SQLite does by itself on a full disk or an I/O error: the whole
    // transaction rolled back under the members already run.
    if (i == 2) db.Raw("ROLLBACK");
    tx.Commit();
  });
  EXPECT_EQ(failed + 1, metrics::Get().sqlite_groups_failed.value());
  for (int i = 0; i <= kQueued; ++i) EXPECT_NE("", g.errors[static_cast<std::size_t>(i)]) << i << " acknowledged";
  // The others' work was sound and none of it stands: they are told to send
  // it again, not given an incident of their own.
  const std::string try_again = rpc::ServerError(rpc::ErrorCode::TryAgain, "").what();
  for (int i = 0; i <= kQueued; ++i)
    if (i != 2) EXPECT_EQ(try_again, g.errors[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM TICKET WHERE DSHASHTICKET LIKE 'G%'").AsInteger());
  // The writers' connection serves the next group.
  g = RunAsOneGroup(uri_, 2, [&](db::Database& db, int i) {
    db::Transaction tx(db, true);
    InsertTicket(db, "G" + std::to_string(i));
    tx.Commit();
  });
  EXPECT_EQ((std::vector<std::string>{"", "", ""}), g.errors);
  EXPECT_EQ(3, Db().QueryValue("SELECT COUNT(*) FROM TICKET WHERE DSHASHTICKET LIKE 'G%'").AsInteger());
}

std::uint16_t FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  return ntohs(addr.sin_port);
}

// One operator's session writing authorisation records (one LOGAUTORIZA
// row per call, keyed by its own key) until stopped or its line breaks.
struct Writer {
  std::unique_ptr<KeyedClient> client;
  std::unique_ptr<db::Database> reader;  // another connection to the file
  // `early`: acknowledged while another connection could not see it yet.
  std::vector<std::string> acknowledged, errors, early;
  void Run(int index, const std::atomic<bool>& stop, std::atomic<int>& acks) {
    try {
      KeyedClient& c = *client;
      for (int n = 1; !stop && n <= 5000; ++n) {
        const std::string key = "w" + std::to_string(index) + "-" + std::to_string(n);
        auto m = c.Call(kAutoriza, "Autoriza", A{std::int64_t{1}, "ATUALIZA_ESTOQUE", key}, key);
        if (const auto* e = std::get_if<rpc::Error>(&m)) {
          errors.push_back(key + " " + e->message);
          continue;
        }
        acknowledged.push_back(key);
        ++acks;
        if (reader->QueryValue("SELECT COUNT(*) FROM LOGAUTORIZA WHERE DSCHAVE = ?", {key}).AsInteger() != 1)
          early.push_back(key);
      }
    } catch (const Broken&) {
      // Killed: what it was told so far stands.
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    }
  }
};

class GroupCommitServerTest : public GroupCommitTest {
 protected:
  void SetUp() override {
    GroupCommitTest::SetUp();
    if (IsSkipped()) return;
    dir_ = fs::temp_directory_path() / ("retman_group_" + std::to_string(std::random_device{}()) + "_" +
                                        std::to_string(::getpid()));
    fs::create_directories(dir_);
    metrics_port_ = FreePort();
    server_ = std::make_unique<ServerProcess>(
        std::vector<std::string>{"--db", uri_, "--listen", "127.0.0.1:0", "--data-dir", dir_.string(), "--threads",
                                 "32", "--metrics-listen", "127.0.0.1:" + std::to_string(metrics_port_)},
        dir_ / "server.log");
    port_ = server_->WaitForPort();
    ASSERT_NE(0, port_) << server_->Log();
  }
  void TearDown() override {
    server_.reset();
    ServerTest::TearDown();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  // Groups committed so far and their writers, from the server's /metrics.
  std::pair<long, long> Groups() {
    httplib::Client http("127.0.0.1", metrics_port_);
    auto r = http.Get("/metrics");
    if (!r) return {-1, -1};
    std::smatch count, sum;
    std::regex_search(r->body, count, std::regex("retman_sqlite_group_size_count (\\d+)"));
    std::regex_search(r->body, sum, std::regex("retman_sqlite_group_size_sum (\\d+)"));
    if (count.empty() || sum.empty()) return {-1, -1};
    return {std::stol(count[1]), std::stol(sum[1])};
  }
  // `n` writers logged in (one after the other: password checks at once
  // count against the operator until they match), then started.
  void StartWriters(int n) {
    writers_.resize(static_cast<std::size_t>(n));
    for (auto& w : writers_) {
      w.client = std::make_unique<KeyedClient>(port_, rpc::Hello{rpc::kProtocolVersion, "ANA", "ana1", {}}, 10s);
      w.reader = db::Open(uri_);
    }
    for (int i = 0; i < n; ++i)
      threads_.emplace_back([this, i] { writers_[static_cast<std::size_t>(i)].Run(i, stop_, acks_); });
  }
  void StopWriters() {
    stop_ = true;
    for (auto& t : threads_) t.join();
    threads_.clear();
  }
  void WaitForAcks(int n) {
    for (auto until = Clock::now() + 60s; acks_ < n && Clock::now() < until;) std::this_thread::sleep_for(5ms);
  }

  fs::path dir_;
  std::uint16_t port_ = 0, metrics_port_ = 0;
  std::unique_ptr<ServerProcess> server_;
  std::vector<Writer> writers_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false};
  std::atomic<int> acks_{0};
};

// A write that fails half-way (its key claimed, its log number taken, then
// its row refused by the database) while twenty other writers' calls are
// grouped with it: its caller alone gets an error, the incident's text;
// nothing of it is left (no key record, no number used up), and every
// other write is in the database. Then a key already used for another
// method, refused by the call itself: its caller's own text, and its edit
// lock not taken.
TEST_P(GroupCommitServerTest, AWriteFailingInAGroupIsRolledBackAloneAndOnlyItsCallerIsTold) {
  Db().Raw("CREATE TRIGGER FALHA_TESTE BEFORE INSERT ON LOGAUTORIZA WHEN NEW.DSCHAVE LIKE 'falha%' BEGIN "
           "SELECT RAISE(ABORT, 'falha injetada'); END");
  KeyedClient failing(port_, {rpc::kProtocolVersion, "BETO", "beto2", {}}, 10s);
  const A used{std::int64_t{1}, "ATUALIZA_ESTOQUE", "usada"};
  ASSERT_TRUE(std::holds_alternative<rpc::Result>(failing.Call(kAutoriza, "Autoriza", used, "usada")));
  StartWriters(20);
  WaitForAcks(200);
  std::vector<std::string> failures, refusals;
  for (int i = 0; i < 50; ++i) {
    const std::string key = "falha-" + std::to_string(i);
    auto m = failing.Call(kAutoriza, "Autoriza", A{std::int64_t{1}, "ATUALIZA_ESTOQUE", key}, key);
    const auto* e = std::get_if<rpc::Error>(&m);
    failures.push_back(e ? e->message : "acknowledged");
    m = failing.Call(kRetMan, "SetAcaoRetiradaOp", A{"0001", "", "0000000001", "A", "P100", "BETO", "EDICAO"}, "usada");
    e = std::get_if<rpc::Error>(&m);
    refusals.push_back(e ? e->message : "acknowledged");
  }
  WaitForAcks(acks_ + 200);
  const auto [groups, members] = Groups();
  StopWriters();
  for (const auto& f : failures) EXPECT_NE(std::string::npos, f.find("a ocorrência foi registrada no servidor")) << f;
  for (const auto& r : refusals) {
    EXPECT_NE(std::string::npos, r.find("a chave da chamada já foi usada por ")) << r;
    EXPECT_NE(std::string::npos, r.find("Autoriza, não por ")) << r;
  }
  // Writers were committed in groups.
  EXPECT_GT(members, groups + 100) << groups << " groups of " << members;
  std::set<std::string> stored;
  for (const auto& row : Db().Query("SELECT DSCHAVE FROM LOGAUTORIZA WHERE DSCHAVE LIKE 'w%'"))
    stored.insert(row[0].AsString());
  std::size_t acknowledged = 0;
  for (const auto& w : writers_) {
    EXPECT_EQ(std::vector<std::string>{}, w.errors);
    EXPECT_EQ(std::vector<std::string>{}, w.early) << "acknowledged before its group's commit";
    for (const auto& key : w.acknowledged) EXPECT_EQ(1u, stored.count(key)) << key << " acknowledged, not stored";
    acknowledged += w.acknowledged.size();
  }
  EXPECT_EQ(stored.size(), acknowledged);
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM CHAMADA WHERE DSIDCHAMADA LIKE 'falha%'").AsInteger());
  EXPECT_EQ(0, Db().QueryValue("SELECT MAX(NRLOGAUT) - MIN(NRLOGAUT) + 1 - COUNT(*) FROM LOGAUTORIZA").AsInteger())
      << "a failed write's log number was used up";
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM TRAVAOP").AsInteger()) << "the refused edit took its lock";
  std::printf("  %zu writes in %ld groups (mean %.1f writers)\n", acknowledged, groups,
              groups > 0 ? static_cast<double>(members) / static_cast<double>(groups) : 0.0);
}

// kill -9 of the server while 24 operators write in groups: every write it
// acknowledged is in the database once it is opened again, and every write
// there is whole: its row and the record of its key, or neither.
TEST_P(GroupCommitServerTest, KilledUnderGroupCommitsItLosesNoAcknowledgedWriteAndLeavesNoneHalfWritten) {
  StartWriters(24);
  WaitForAcks(300);
  const auto [groups, members] = Groups();
  WaitForAcks(acks_ + 200);
  server_->Kill();
  StopWriters();
  EXPECT_GT(members, groups) << "no group of more than one writer";
  auto reopened = db::Open(uri_);
  EXPECT_EQ("ok", reopened->QueryValue("PRAGMA integrity_check").AsString());
  std::set<std::string> stored;
  for (const auto& row : reopened->Query("SELECT DSCHAVE FROM LOGAUTORIZA WHERE DSCHAVE LIKE 'w%'"))
    stored.insert(row[0].AsString());
  std::size_t acknowledged = 0;
  for (const auto& w : writers_) {
    EXPECT_EQ(std::vector<std::string>{}, w.errors);
    EXPECT_EQ(std::vector<std::string>{}, w.early) << "acknowledged before its group's commit";
    for (const auto& key : w.acknowledged) EXPECT_EQ(1u, stored.count(key)) << key << " acknowledged, lost";
    acknowledged += w.acknowledged.size();
  }
  EXPECT_GT(acknowledged, 300u);
  // Whole: each row with its key's record and answer, and no record
  // without its row.
  EXPECT_EQ(0, reopened
                   ->QueryValue("SELECT COUNT(*) FROM LOGAUTORIZA L WHERE L.DSCHAVE LIKE 'w%' AND NOT EXISTS (SELECT 1 "
                                "FROM CHAMADA C WHERE C.DSIDCHAMADA = L.DSCHAVE AND C.DSRESPOSTA IS NOT NULL)")
                   .AsInteger());
  EXPECT_EQ(0, reopened
                   ->QueryValue("SELECT COUNT(*) FROM CHAMADA C WHERE C.DSIDCHAMADA LIKE 'w%' AND NOT EXISTS (SELECT 1 "
                                "FROM LOGAUTORIZA L WHERE L.DSCHAVE = C.DSIDCHAMADA)")
                   .AsInteger());
  std::printf("  %zu acknowledged writes before kill -9 (%ld groups of %ld writers by then), %zu stored\n",
              acknowledged, groups, members, stored.size());
}

INSTANTIATE_TEST_SUITE_P(Backends, GroupCommitTest, ::testing::Values(Backend::Sqlite), BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, GroupCommitServerTest, ::testing::Values(Backend::Sqlite), BackendName);

}  // namespace
}  // namespace server::testing
