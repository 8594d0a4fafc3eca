// The order edit lock: taken, renewed, refused with the holder's name,
// released by DELETE, by LiberaRetiradaOp, by the end of the session and by
// the end of the lease.

#include <chrono>

#include "harness.h"
#include "server/service/dispatch.h"

namespace server::testing {
namespace {

class LockTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    LoadFixture();
    ana_ = LoginAs("ANA", "ana1");
    beto_ = LoginAs("BETO", "beto2");
  }
  // The answer to an action, as "key|name".
  std::string Act(Session& s, const std::string& op, const std::string& action, const std::string& order = "0000000001") {
    auto r = s.Call(kRetMan, "SetAcaoRetiradaOp", {"0001", "0000000001", order, "A", "P100", op, action});
    return (r[0].IsNull() ? std::string("null") : r[0].AsString()) + "|" + r[1].AsString();
  }
  // The holder and how long its lease runs from its "since".
  std::string Holder() {
    return Dump(Db().Query("SELECT CDOPERADOR, DTEXPIRA - DTINICIO FROM TRAVAOP"));
  }
  // Lets `seconds` pass: leases are on the database's clock, so the rows are
  // moved back; the service's clock (which paces renewals) moves on.
  void Pass(int seconds) {
    Db().Exec("UPDATE TRAVAOP SET DTINICIO = DTINICIO - ?, DTEXPIRA = DTEXPIRA - ?", {seconds, seconds});
    now_ += seconds;
  }
  std::unique_ptr<Session> ana_, beto_;
};

TEST_P(LockTest, TakenRenewedAndRefusedWithTheHoldersName) {
  EXPECT_EQ("null|ANA LIMA", Act(*ana_, "ANA", "EDICAO"));
  EXPECT_EQ("ANA|300\n", Holder());
  Pass(100);
  EXPECT_EQ("null|ANA LIMA", Act(*ana_, "ANA", "EDICAO"));  // renewal keeps "since"
  EXPECT_EQ("ANA|400\n", Holder());
  EXPECT_EQ("OP_BLOQ|ANA LIMA", Act(*beto_, "BETO", "EDICAO"));
  EXPECT_EQ("ANA|400\n", Holder());
  // Another order is free.
  EXPECT_EQ("null|BETO REIS", Act(*beto_, "BETO", "EDICAO", "0000000002"));
}

TEST_P(LockTest, TheSameOperatorInAnotherSessionIsRefusedToo) {
  auto ana_elsewhere = LoginAs("ANA", "ana1");
  EXPECT_EQ("null|ANA LIMA", Act(*ana_, "ANA", "EDICAO"));
  EXPECT_EQ("OP_BLOQ|ANA LIMA", Act(*ana_elsewhere, "ANA", "EDICAO"));
}

TEST_P(LockTest, DeleteGivesItUpAndOnlyTheHoldersDeleteCounts) {
  EXPECT_EQ("null|ANA LIMA", Act(*ana_, "ANA", "EDICAO"));
  EXPECT_EQ("null|BETO REIS", Act(*beto_, "BETO", "DELETE"));  // not held: nothing happens
  EXPECT_EQ("OP_BLOQ|ANA LIMA", Act(*beto_, "BETO", "EDICAO"));
  EXPECT_EQ("null|ANA LIMA", Act(*ana_, "ANA", "DELETE"));
  EXPECT_EQ("", Holder());
  EXPECT_EQ("null|BETO REIS", Act(*beto_, "BETO", "EDICAO"));
}

TEST_P(LockTest, EndOfSessionReleasesIt) {
  EXPECT_EQ("null|ANA LIMA", Act(*ana_, "ANA", "EDICAO"));
  ana_.reset();
  EXPECT_EQ("", Holder());
  EXPECT_EQ("null|BETO REIS", Act(*beto_, "BETO", "EDICAO"));
}

TEST_P(LockTest, ASessionThatVanishedWithoutClosingHoldsNothing) {
  EXPECT_EQ("null|ANA LIMA", Act(*ana_, "ANA", "EDICAO"));
  // As when a server instance dies: the lock row stays, the session row goes.
  Db().Exec("DELETE FROM SESSAO WHERE CDOPERADOR = 'ANA'");
  EXPECT_EQ("null|BETO REIS", Act(*beto_, "BETO", "EDICAO"));
  EXPECT_EQ("BETO", Db().QueryValue("SELECT CDOPERADOR FROM TRAVAOP").AsString());
}

TEST_P(LockTest, LeaseRunsOutWithoutCallsAndIsKeptAliveByTheHoldersCalls) {
  EXPECT_EQ("null|ANA LIMA", Act(*ana_, "ANA", "EDICAO"));
  // Any call of the holder renews the lease once a quarter of it has passed.
  for (int i = 0; i < 4; ++i) {
    Pass(200);
    ana_->Call(kRetMan, "GetParaman", {"0001"});
  }
  EXPECT_EQ("OP_BLOQ|ANA LIMA", Act(*beto_, "BETO", "EDICAO"));
  Pass(301);
  EXPECT_EQ("null|BETO REIS", Act(*beto_, "BETO", "EDICAO"));
  EXPECT_EQ("OP_BLOQ|BETO REIS", Act(*ana_, "ANA", "EDICAO"));
}

TEST_P(LockTest, LiberaRetiradaOpReleasesEveryLockOfTheOperatorOnTheOrder) {
  auto ana_elsewhere = LoginAs("ANA", "ana1");
  EXPECT_EQ("null|ANA LIMA", Act(*ana_elsewhere, "ANA", "EDICAO"));
  EXPECT_EQ(0, beto_->Call(kRetMan, "LiberaRetiradaOp", {"0001", "", "0000000001", "A", "BETO"}).AsInteger());
  EXPECT_EQ(1, ana_->Call(kRetMan, "LiberaRetiradaOp", {"0001", "", "0000000001", "A", "ANA"}).AsInteger());
  EXPECT_EQ("null|BETO REIS", Act(*beto_, "BETO", "EDICAO"));
}

TEST_P(LockTest, TwoServiceInstancesOnOneDatabaseShareTheLock) {
  auto other = MakeService(uri_, options_);
  auto beto_there = other->Login({"BETO", "beto2", ""}, "other");
  EXPECT_EQ("null|ANA LIMA", Act(*ana_, "ANA", "EDICAO"));
  EXPECT_EQ("OP_BLOQ|ANA LIMA", Act(*beto_there, "BETO", "EDICAO"));
}

// The screen sends its host's working branch; the order may be another
// branch's. The lock must still be that order's, so that a host of either
// branch sees it and the release with the order's own branch frees it.
TEST_P(LockTest, KeyedByTheOrdersOwnBranchWhateverBranchTheCallerPasses) {
  Db().Exec("INSERT INTO RETIRADAEST (CDFILIAL, NRRETEST, NRORDPROD, NRSUBORDPROD, DTRETEST) VALUES (?, ?, ?, ?, ?)",
            {"0002", "0000000001", "0000000009", "A", 45000.0});
  auto lock = [&](Session& s, const std::string& op, const std::string& branch, const std::string& withdrawal,
                  const std::string& action) {
    auto r = s.Call(kRetMan, "SetAcaoRetiradaOp", {branch, withdrawal, "0000000009", "a", "P100", op, action});
    return (r[0].IsNull() ? std::string("null") : r[0].AsString()) + "|" + r[1].AsString();
  };
  auto held = [&] { return Dump(Db().Query("SELECT CDFILIAL, NRORDPROD, NRSUBORDPROD, CDOPERADOR FROM TRAVAOP")); };

  // Host of branch 0001, order 0002/0000000009A: found by its withdrawal.
  EXPECT_EQ("null|ANA LIMA", lock(*ana_, "ANA", "0001", "0000000001", "EDICAO"));
  EXPECT_EQ("0002|0000000009|A|ANA\n", held());
  // A host of the order's own branch is refused.
  EXPECT_EQ("OP_BLOQ|ANA LIMA", lock(*beto_, "BETO", "0002", "0000000001", "EDICAO"));
  // The release with the order's branch leaves nothing behind.
  EXPECT_EQ(1, ana_->Call(kRetMan, "LiberaRetiradaOp", {"0002", "0000000001", "0000000009", "A", "ANA"}).AsInteger());
  EXPECT_EQ("", held());

  // Without a withdrawal: the one branch that has the order.
  EXPECT_EQ("null|BETO REIS", lock(*beto_, "BETO", "0001", "", "EDICAO"));
  EXPECT_EQ("0002|0000000009|A|BETO\n", held());
  EXPECT_EQ("null|BETO REIS", lock(*beto_, "BETO", "0001", "", "DELETE"));
  EXPECT_EQ("", held());
}

TEST_P(LockTest, AnOrderThatDoesNotExistIsNeitherLockedNorAnError) {
  EXPECT_EQ("not_found: ordem de produção 0001/0000000404A",
            ErrorOf(*ana_, kRetMan, "SetAcaoRetiradaOp", {"0001", "0000000001", "0000000404", "A", "P100", "ANA", "EDICAO"}));
  EXPECT_EQ("", Holder());
  // Nothing is held of it, so giving it up is no error.
  EXPECT_EQ("null|ANA LIMA", Act(*ana_, "ANA", "DELETE", "0000000404"));
  EXPECT_EQ(0, ana_->Call(kRetMan, "LiberaRetiradaOp", {"0001", "", "0000000404", "A", "ANA"}).AsInteger());
}

// The sub-order is read as the order lookup reads it: "a" names order "A".
TEST_P(LockTest, ASubOrderInLowerCaseNamesTheSameOrder) {
  EXPECT_EQ("null|ANA LIMA", Act(*ana_, "ANA", "EDICAO"));
  auto r = beto_->Call(kRetMan, "SetAcaoRetiradaOp", {"0001", "", " 0000000001 ", "a", "P100", "BETO", "EDICAO"});
  EXPECT_EQ("OP_BLOQ|ANA LIMA", r[0].AsString() + "|" + r[1].AsString());
  EXPECT_EQ("ANA|300\n", Holder());
}

// Only an operator who may maintain orders locks one, and only an existing
// order that is not closed; nothing is written when refused.
TEST_P(LockTest, RefusedWithoutMaintenancePermissionForAClosedOrderAndForAnOverlongKey) {
  auto caio = LoginAs("CAIO", "caio3");
  const std::string long_order(4000, '1');
  struct Case {
    Session* s;
    std::string op, order, sub, error;
  } cases[] = {
      {caio.get(), "CAIO", "0000000001", "A", "forbidden: SetAcaoRetiradaOp: o operador CAIO não possui a permissão ALOP"},
      {caio.get(), "CAIO", "0000000404", "A", "forbidden: SetAcaoRetiradaOp: o operador CAIO não possui a permissão ALOP"},
      {ana_.get(), "ANA", "0000000003", "A", "forbidden: SetAcaoRetiradaOp: a ordem de produção 0000000003A está encerrada"},
      {ana_.get(), "ANA", "0000000003", "a", "forbidden: SetAcaoRetiradaOp: a ordem de produção 0000000003A está encerrada"},
      {ana_.get(), "ANA", long_order, "A",
       "bad_arguments: SetAcaoRetiradaOp: argumento 3 (NRORDPROD) longo demais: 4000 caracteres, a coluna comporta 10"},
      {caio.get(), "CAIO", "0000000001", std::string(4000, 'A'),
       "bad_arguments: SetAcaoRetiradaOp: argumento 4 (NRSUBORDPROD) longo demais: 4000 caracteres, a coluna comporta 1"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.error, ErrorOf(*k.s, kRetMan, "SetAcaoRetiradaOp", {"0001", "", k.order, k.sub, "P100", k.op, "EDICAO"}))
        << k.op << " " << k.order.substr(0, 12);
    EXPECT_EQ("", Holder()) << k.op << " " << k.order.substr(0, 12);
  }
  // Giving up stays harmless for anyone.
  EXPECT_EQ("null|CAIO DIAS", Act(*caio, "CAIO", "DELETE"));
  EXPECT_EQ("null|ANA LIMA", Act(*ana_, "ANA", "DELETE", "0000000003"));
}

// Leases are on the database's clock: an instance whose clock runs 30 s
// ahead does not see a lock of a 20 s lease as run out, and the lease it
// writes starts at the database's now, not at its own.
TEST_P(LockTest, AnInstanceWithItsClockAheadDoesNotTakeALockStillHeld) {
  using namespace std::chrono;
  auto wall = [] { return duration_cast<seconds>(system_clock::now().time_since_epoch()).count(); };
  ServiceOptions here = options_, ahead = options_;
  here.lock_lease_seconds = ahead.lock_lease_seconds = 20;
  here.clock = wall;
  ahead.clock = [wall] { return wall() + 30; };
  auto a = MakeService(uri_, here), b = MakeService(uri_, ahead);
  auto ana_here = a->Login({"ANA", "ana1", ""}, "here"), beto_ahead = b->Login({"BETO", "beto2", ""}, "ahead");
  EXPECT_EQ("null|ANA LIMA", Act(*ana_here, "ANA", "EDICAO"));
  EXPECT_EQ("OP_BLOQ|ANA LIMA", Act(*beto_ahead, "BETO", "EDICAO"));
  EXPECT_EQ("null|BETO REIS", Act(*beto_ahead, "BETO", "EDICAO", "0000000002"));
  // Both leases start within a second or two of the database's now.
  const std::string now = GetParam() == Backend::Postgresql ? "CAST(EXTRACT(EPOCH FROM CURRENT_TIMESTAMP) AS BIGINT)"
                                                            : "CAST(strftime('%s', 'now') AS INTEGER)";
  EXPECT_EQ("ANA|1|20\nBETO|1|20\n",
            Dump(Db().Query("SELECT CDOPERADOR, CASE WHEN ABS(DTINICIO - " + now + ") <= 2 THEN 1 ELSE 0 END, "
                            "DTEXPIRA - DTINICIO FROM TRAVAOP ORDER BY CDOPERADOR")));
}

INSTANTIATE_TEST_SUITE_P(Backends, LockTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
