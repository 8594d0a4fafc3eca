// Backups taken while 20 clients write through a real retman-server: the
// copy restores to a database whose ledger checks sound and that holds every
// write acknowledged before the backup started. SQLite through
// `retman-server --backup`, PostgreSQL through pg_dump and pg_restore.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "harness.h"
#include "kit/net/channel.h"
#include "kit/rpc/message.h"
#include "server/schema/migrations.h"
#include "server/service/dispatch.h"
#include "process_test.h"

namespace server::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using A = kit::Variant::Array;
using Clock = std::chrono::steady_clock;

// 20 sessions of ANA each writing one authorisation log row after another,
// a key of its own in each, until stopped; each acknowledged key is kept
// with the instant its answer arrived.
class Writers {
 public:
  // The threads start in the constructor's body, when every member they use through `this` already
  // exists.
  Writers(std::uint16_t port, int count) {
    for (int i = 0; i < count; ++i)
      threads_.emplace_back([this, port, i] {
        // An exception leaving a thread function would end the whole test process, so it is kept
        // as text for the test to look at after Stop().
        try {
          kit::Channel c;
          c.Open("127.0.0.1", port, rpc::Hello{rpc::kProtocolVersion, "ANA", "ana1", {}}, {});
          for (int n = 0; !stop_; ++n) {
            // Writer 3's first key is "w3-0" and its next "w3-1", so no two writes share a key and
            // each can be looked for in the copy.
            const std::string key = "w" + std::to_string(i) + "-" + std::to_string(n);
            auto r = c.Call(kAutoriza, "Autoriza", kit::Variant(A{1, "COPIA", key, "", ""}));
            if (!r.ok()) throw std::runtime_error(r.error->message);
            // The clock is read after the answer arrived and after the lock is held. A wait for
            // the lock can only make the instant later, so a key may drop out of Before() but is
            // never counted as earlier than it was.
            std::lock_guard lock(mutex_);
            acknowledged_.emplace_back(key, Clock::now());
          }
        } catch (const std::exception& e) {
          std::lock_guard lock(mutex_);
          errors_ += e.what() + std::string("\n");
        }
      });
  }
  ~Writers() { Stop(); }
  // The flag is looked at between calls, so a write under way still gets its answer recorded.
  // Calling this again is harmless because joined threads are passed over; the destructor relies
  // on that.
  void Stop() {
    stop_ = true;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  std::size_t Count() {
    std::lock_guard lock(mutex_);
    return acknowledged_.size();
  }
  // The keys acknowledged before `instant`.
  std::vector<std::string> Before(Clock::time_point instant) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [key, at] : acknowledged_)
      if (at < instant) out.push_back(key);
    return out;
  }
  std::string errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::pair<std::string, Clock::time_point>> acknowledged_;
  std::string errors_;
  std::vector<std::thread> threads_;
};

// Gives each test a retman-server process of its own on the test's database, with the helpers that
// run a backup under load and compare the copy with what was acknowledged.
class BackupTest : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be tested here before
    // a server is started.
    if (IsSkipped()) return;
    auto& server = Start("served", {"--max-handshakes-per-address", "64"});
    port_ = server.WaitForPort();
    ASSERT_NE(0, port_) << server.Log();
  }

  // Writers at work, then `backup` run while they go on; answers the keys
  // acknowledged before it started.
  std::vector<std::string> BackUpUnderWrites(const std::function<void()>& backup) {
    Writers writers(port_, 20);
    // Waits at most 500 times 10 ms, about 5 seconds, for 200 acknowledged writes. Running out of
    // time is not reported here but by the check on before.size() below.
    for (int i = 0; i < 500 && writers.Count() < 200; ++i) std::this_thread::sleep_for(10ms);
    // Taken before the backup begins: a key acknowledged by now must be in the copy, while a later
    // one may or may not be.
    const auto started = Clock::now();
    backup();
    const std::size_t at_end = writers.Count();
    // A hundred more writes after the backup show that it did not leave the writers blocked or
    // disconnected.
    for (int i = 0; i < 500 && writers.Count() < at_end + 100; ++i) std::this_thread::sleep_for(10ms);
    // The writers are joined before their errors are read, so a failure in the last call is seen
    // as well.
    writers.Stop();
    EXPECT_EQ("", writers.errors());
    auto before = writers.Before(started);
    EXPECT_GE(before.size(), 200u);
    EXPECT_GT(writers.Count(), at_end) << "the writers stopped during the backup";
    return before;
  }

  // Rows in the copy that are not among the keys are fine, since writes went on during the backup.
  // Missing keys are counted first, so a bad copy gives one failure with a total instead of one
  // for each key.
  static void ExpectHoldsEvery(db::Database& copy, const std::vector<std::string>& keys) {
    std::set<std::string> stored;
    for (const auto& row : copy.Query("SELECT DSCHAVE FROM LOGAUTORIZA WHERE CDROTINA = 'COPIA'"))
      stored.insert(row[0].AsString());
    std::size_t missing = 0;
    for (const auto& k : keys) missing += stored.count(k) == 0;
    EXPECT_EQ(0u, missing) << "of " << keys.size() << " acknowledged before the backup";
  }

  // Runs a second server process that checks the database and exits without listening, so it can
  // look at a copy while the served one is still up.
  RunResult Check(const std::string& uri) { return RunServer({"--db", uri, "--check", "--no-serve"}, dir_ / "check.log"); }

  std::uint16_t port_ = 0;
};

TEST_P(BackupTest, ASqliteBackupUnderTwentyWritersHoldsEveryEarlierWriteAndChecksSound) {
  const fs::path copy = dir_ / "copy.db";
  RunResult backup;
  auto before = BackUpUnderWrites(
      [&] { backup = RunServer({"--db", uri_, "--backup", copy.string()}, dir_ / "backup.log"); });
  // Fatal, because nothing below makes sense without a finished copy.
  ASSERT_EQ(0, backup.exit_code) << backup.output;
  EXPECT_NE(std::string::npos, backup.output.find("backup written to " + copy.string())) << backup.output;
  EXPECT_FALSE(fs::exists(copy.string() + ".partial"));

  auto check = Check(copy.string());
  EXPECT_EQ(0, check.exit_code) << check.output;
  EXPECT_NE(std::string::npos, check.output.find("ledger sound")) << check.output;
  auto db = db::Open(copy.string());
  ExpectHoldsEvery(*db, before);
  EXPECT_EQ(schema::CurrentVersion(), schema::StoredVersion(*db));
}

TEST_P(BackupTest, BackupRefusesWhatItCannotCopy) {
  // The three refusals differ in kind: the target is the source itself, the source is PostgreSQL,
  // and the source file does not exist. The last must not leave an empty target behind either.
  auto onto_itself = RunServer({"--db", uri_, "--backup", uri_}, dir_ / "self.log");
  EXPECT_EQ(1, onto_itself.exit_code);
  EXPECT_NE(std::string::npos, onto_itself.output.find("--backup would write over the database itself"))
      << onto_itself.output;
  auto postgres = RunServer({"--db", "postgresql://nobody@127.0.0.1:1/none", "--backup", (dir_ / "x.db").string()},
                            dir_ / "pg.log");
  EXPECT_EQ(1, postgres.exit_code);
  EXPECT_NE(std::string::npos, postgres.output.find("back PostgreSQL up with pg_dump")) << postgres.output;
  auto missing = RunServer({"--db", (dir_ / "none.db").string(), "--backup", (dir_ / "y.db").string()}, dir_ / "m.log");
  EXPECT_EQ(1, missing.exit_code);
  EXPECT_FALSE(fs::exists(dir_ / "y.db"));
}

// SQLite only, since --backup turns a PostgreSQL URI away.
INSTANTIATE_TEST_SUITE_P(Backends, BackupTest, ::testing::Values(Backend::Sqlite), BackendName);

// PostgreSQL is backed up with its own tools, as the README says: pg_dump's
// custom format of the schema while the writers write, restored with
// pg_restore into a database of its own.
class PgDumpTest : public BackupTest {};

// Answers the status from std::system, which is 0 only when the command itself succeeded.
int Shell(const std::string& command) { return std::system(command.c_str()); }

TEST_P(PgDumpTest, APgDumpUnderTwentyWritersRestoresHoldingEveryEarlierWriteAndChecksSound) {
  // The test's URI: postgresql://user@host:port/db?options=-csearch_path%3Dschema
  const std::string base = std::getenv("RETMAN_TEST_PG_URI");
  const auto slash = base.find('/', base.find("://") + 3);
  const auto query = base.find('?');
  const std::string server_part = base.substr(0, slash + 1);
  const std::string database = base.substr(slash + 1, query == std::string::npos ? std::string::npos : query - slash - 1);
  // The schema name is what follows the last "%3D" of the test's URI: "search_path%3Dt1" gives
  // "t1", and the restored database is then "restore_t1".
  const std::string schema = uri_.substr(uri_.rfind("%3D") + 3);
  const std::string restored = "restore_" + schema;
  const fs::path dump = dir_ / "plant.dump";

  // Starts as a failure, so the assertion below cannot pass unless the dump ran.
  int dumped = -1;
  auto before = BackUpUnderWrites([&] {
    dumped = Shell("pg_dump --format=custom --no-owner --schema=" + schema + " --file=" + dump.string() + " '" +
                 server_part + database + "' 2>" + (dir_ / "pg_dump.log").string());
  });
  ASSERT_EQ(0, dumped) << ReadFile(dir_ / "pg_dump.log");
  // PostgreSQL creates and drops a database from a connection to another one, so this connection
  // stays on the base database throughout.
  auto admin = db::Open(base);
  admin->Raw("CREATE DATABASE " + restored);
  const int restore = Shell("pg_restore --no-owner --exit-on-error --dbname='" + server_part + restored + "' " +
                          dump.string() + " 2>" + (dir_ / "pg_restore.log").string());
  const std::string restored_uri = server_part + restored + "?options=-csearch_path%3D" + schema;
  {
    // The checks in this block are EXPECT, so a failed one still reaches the DROP DATABASE below.
    // The block also closes the connection to the restored database first, because PostgreSQL
    // refuses to drop a database that is in use.
    EXPECT_EQ(0, restore) << ReadFile(dir_ / "pg_restore.log");
    auto check = Check(restored_uri);
    EXPECT_EQ(0, check.exit_code) << check.output;
    EXPECT_NE(std::string::npos, check.output.find("ledger sound")) << check.output;
    auto db = db::Open(restored_uri);
    ExpectHoldsEvery(*db, before);
    EXPECT_EQ(schema::CurrentVersion(), schema::StoredVersion(*db));
  }
  admin->Raw("DROP DATABASE " + restored);
}

// Tests written for BackupTest are not run again for this derived suite; only the dump test above
// is.
INSTANTIATE_TEST_SUITE_P(Backends, PgDumpTest, ::testing::Values(Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
