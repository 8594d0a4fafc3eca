// The stock evolution (GetItLanctoEst, SetUpItLancEst, GetEvolEstq), the
// launch-date change (SetDtLanc) and the product consultation (GetProdCompl,
// GetPosiEstoq) against the demo plant. Branch 0002 keeps stock offline: its
// order 0000002001 has a posted withdrawal of 160 kg of calcium carbonate
// (lot CC2405-900, 900 kg opening balance) waiting for the evolution.

#include <cmath>
#include <thread>
#include <vector>

#include "harness.h"
#include "server/db/transaction.h"
#include "server/service/dispatch.h"
#include "server/stock/ledger.h"

namespace server::testing {
namespace {

// Drives the evolution through a DEMO session while reading the tables directly through Db(). The
// seeded data supplies the process date and one waiting launch, and the expected days are offsets
// from that date.
class EvolutionTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    SeedDemo(uri_, {.minimum_hash_cost = true});
    demo_ = LoginAs("DEMO", "demo123");
    // The process date comes from the branch row and not from the clock, so the offsets stay right
    // whatever day the tests run.
    today_ = Db().QueryValue("SELECT DTPROCESSO FROM FILIAL WHERE CDFILIAL = '0002'").AsFloat();
    launch_ = Db().QueryValue("SELECT NRLANCESTQ FROM ITRETIRADAEST WHERE CDFILIAL = '0002' AND NRORDPROD = "
                              "'0000002001' AND CDPRODUTO = '0000000102'")
                  .AsString();
  }
  // The daily balances of the carbonate position, "day offset|movement|balance".
  std::string Daily() {
    // A day has a line only when a balance row exists for it. The opening balance reads
    // "-30|900|900": thirty days back, 900 moved in, 900 in stock.
    std::string out;
    for (const auto& r : Db().Query("SELECT DTSALDO, QTMOVDIA, QTESTOQDIA FROM SALDODIA WHERE CDFILIAL = '0002' AND "
                                    "CDPRODUTO = '0000000102' AND NRLOTEESTQ = 'CC2405-900' ORDER BY DTSALDO"))
      out += std::to_string(static_cast<int>(r[0].AsFloat() - today_)) + "|" + kit::Variant(r[1].AsFloat()).AsString() +
             "|" + kit::Variant(r[2].AsFloat()).AsString() + "\n";
    return out;
  }
  // One line per item of the launch: "N" while it waits and "S" once it has been evolved.
  std::string Evolved(const std::string& launch) {
    return Dump(Db().Query("SELECT NRSEQUITEM, IDEVOLESTOQ FROM ITLANCTOEST WHERE CDFILIAL = '0002' AND NRLANCESTQ = ? "
                           "ORDER BY NRSEQUITEM",
                           {launch}));
  }
  // Builds the arguments of SetUpItLancEst for an item of branch 0002. The interval runs from
  // `start` to `end`, both included. The last element, index 7, is the flag for negative stock
  // that the screen sends; a test below changes it.
  kit::Variant::Array Evolve(const std::string& launch, const std::string& item, double start, double end,
                             const std::string& product = "0000000102") {
    return {"0002", launch, item, "0002", product, kit::Variant(start), kit::Variant(end), "N"};
  }
  // A withdrawal of `quantity` posted `days_ago` and left for the evolution.
  std::string PostWaiting(double quantity, double days_ago) {
    db::Transaction tx(Db(), true);
    std::string n = ledger::Post(Db(), {"0002", today_ - days_ago, "TESTE", "DEMO", today_,
                                        {{{"0002", "0000000102", "000001", "000001", "CC2405-900", "0001"}, -quantity, 0}}},
                                 false);
    tx.Commit();
    return n;
  }
  std::unique_ptr<Session> demo_;
  double today_ = 0;
  std::string launch_;
};

TEST_P(EvolutionTest, TheWaitingWithdrawalIsListedEvolvedOnceAndLeavesTheLedgerSound) {
  auto items = demo_->Call(kRetMan, "GetItLanctoEst", {"0002", launch_, "DEMO"}).AsPacket();
  EXPECT_EQ("0001|0000000102|000001|000001|01.001.0003|CARBONATO DE CALCIO PRECIPITADO|N\n",
            Dump(items, {"NRSEQUITEM", "CDPRODMOVI", "CDALMOXARIFE", "CDLOCALESTOQ", "CDARVPROD", "NMPRODUTO",
                         "IDEVOLESTOQ"}));
  EXPECT_DOUBLE_EQ(today_, items.Value(0, "DTLANCMOVI").AsFloat());
  // The sub-order is passed here in lower case and still finds the order. "N" says that something
  // is waiting; after the evolution the same question answers no row.
  EXPECT_EQ("N\n", Dump(demo_->Call(kRetMan, "GetEvolEstq", {"0002", "0000002001", "a"}).AsPacket()));
  EXPECT_EQ("-30|900|900\n", Daily());

  auto answer = demo_->Call(kRetMan, "SetUpItLancEst", Evolve(launch_, "0001", today_, today_));
  EXPECT_EQ("", Dump(answer.AsPacket()));
  // 900 - 160 = 740. The opening row stays as it was and the launch adds a row for its own day.
  EXPECT_EQ("-30|900|900\n0|-160|740\n", Daily());
  EXPECT_EQ("0001|S\n", Evolved(launch_));
  EXPECT_TRUE(CheckLedger(uri_).empty());
  EXPECT_EQ("", Dump(demo_->Call(kRetMan, "GetEvolEstq", {"0002", "0000002001", "A"}).AsPacket()));

  // Again: nothing more to bring forward.
  EXPECT_EQ("", Dump(demo_->Call(kRetMan, "SetUpItLancEst", Evolve(launch_, "0001", today_, today_)).AsPacket()));
  EXPECT_EQ("-30|900|900\n0|-160|740\n", Daily());
  EXPECT_TRUE(CheckLedger(uri_).empty());
}

// The older launch reaches back three days, so its evolution must open the days in between and
// also correct a later day that already has a row.
TEST_P(EvolutionTest, EveryDayOfTheIntervalGetsItsBalanceAndLaterDaysFollow) {
  const std::string older = PostWaiting(100, 3);
  // Evolving the later item first leaves a row the older one must move too.
  demo_->Call(kRetMan, "SetUpItLancEst", Evolve(launch_, "0001", today_, today_));
  EXPECT_EQ("", Dump(demo_->Call(kRetMan, "SetUpItLancEst", Evolve(older, "0001", today_ - 3, today_)).AsPacket()));
  // 900 - 100 = 800 on day -3, carried with no movement through days -2 and -1. Today's row stood
  // at 740 after the first call and drops by the older 100 to 640, while its own movement remains
  // -160.
  EXPECT_EQ("-30|900|900\n-3|-100|800\n-2|0|800\n-1|0|800\n0|-160|640\n", Daily());
  EXPECT_TRUE(CheckLedger(uri_).empty());
}

TEST_P(EvolutionTest, ADayBelowZeroRefusesTheItemUnlessTheBranchPermitsIt) {
  const std::string big = PostWaiting(1000, 2);
  const std::string before = Daily();
  auto refused = demo_->Call(kRetMan, "SetUpItLancEst", Evolve(big, "0001", today_ - 2, today_)).AsPacket();
  // 900 - 1000 = -100 already on the first day, so the item is refused with one row naming that
  // day and its balance.
  EXPECT_EQ("LIB00200_3|0000000102|01.001.0003|-100\n",
            Dump(refused, {"CDERRO", "CDPRODUTO", "CDARVPROD", "QTESTOQDIA"}));
  EXPECT_DOUBLE_EQ(today_ - 2, refused.Value(0, "DTSALDO").AsFloat());
  // The refusal is an ordinary answer and not an exception, so the tables are checked to show that
  // no balance row and no flag was left behind.
  EXPECT_EQ(before, Daily());
  EXPECT_EQ("0001|N\n", Evolved(big));
  // The other waiting item still goes.
  EXPECT_EQ("", Dump(demo_->Call(kRetMan, "SetUpItLancEst", Evolve(launch_, "0001", today_, today_)).AsPacket()));
  EXPECT_EQ("0001|S\n", Evolved(launch_));

  // The flag the screen sends is not the permission: the branch's is.
  auto args = Evolve(big, "0001", today_ - 2, today_);
  args[7] = "S";
  EXPECT_EQ("LIB00200_3\n", Dump(demo_->Call(kRetMan, "SetUpItLancEst", args).AsPacket(), {"CDERRO"}));
  Db().Exec("UPDATE PARAMFILIAL SET IDPERMESTNEG = 'S' WHERE CDFILIAL = '0002'");
  auto warned = demo_->Call(kRetMan, "SetUpItLancEst", Evolve(big, "0001", today_ - 2, today_)).AsPacket();
  // Now the item goes through and the row is only a warning. Today already carried 740 from the
  // other launch, and 740 - 1000 = -260 is the figure reported.
  EXPECT_EQ("Inc_bloq_prod|-260\n", Dump(warned, {"CDERRO", "QTESTOQDIA"}));
  EXPECT_EQ("0001|S\n", Evolved(big));
  // Day -2 ends at -100, day -1 repeats it without movement, and today's -160 brings it to -260.
  EXPECT_EQ("-30|900|900\n-2|-1000|-100\n-1|0|-100\n0|-160|-260\n", Daily());
  EXPECT_TRUE(CheckLedger(uri_).empty());
}

TEST_P(EvolutionTest, SetUpItLancEstRefusesWhatDoesNotNameTheItemOrItsInterval) {
  struct Case {
    kit::Variant::Array args;
    std::string error;
  };
  // In order: an interval that ends before it starts, one that begins after the launch date, a
  // product that is not the item's, an unknown item and an unknown launch.
  const Case cases[] = {
      {Evolve(launch_, "0001", today_ + 1, today_), "bad_arguments"},
      {Evolve(launch_, "0001", today_ + 1, today_ + 2), "bad_arguments"},
      {Evolve(launch_, "0001", today_, today_, "0000000101"), "bad_arguments"},
      {Evolve(launch_, "0009", today_, today_), "not_found"},
      {Evolve("9999999999", "0001", today_, today_), "not_found"},
  };
  for (const Case& c : cases) {
    const std::string error = ErrorOf(*demo_, kRetMan, "SetUpItLancEst", c.args);
    // Only the code before the colon is compared, so the wording of the message may change.
    EXPECT_EQ(c.error, error.substr(0, error.find(':'))) << error;
  }
  auto maria = LoginAs("MARIA", "maria123");
  const std::string forbidden = ErrorOf(*maria, kRetMan, "SetUpItLancEst", Evolve(launch_, "0001", today_, today_));
  EXPECT_EQ("forbidden", forbidden.substr(0, forbidden.find(':')));
  // After the refusals the item is still waiting and can be evolved normally.
  EXPECT_EQ("0001|N\n", Evolved(launch_));
  EXPECT_EQ("", Dump(demo_->Call(kRetMan, "GetItLanctoEst", {"0002", "", "DEMO"}).AsPacket()));
}

TEST_P(EvolutionTest, TwoSessionsEvolvingTheSameItemsAtOnceEvolveEachOnce) {
  // Ten waiting items of the same position, evolved by two sessions at once.
  std::vector<std::string> launches;
  // The launches fall on days 0 to 3 back: three each on today and the day before, two each on the
  // others. The interval used below starts at day -4 and so covers them.
  for (int i = 0; i < 10; ++i) launches.push_back(PostWaiting(10, i % 4));
  auto other = LoginAs("DEMO", "demo123");
  std::vector<std::string> errors(2);
  // One walks them forwards, the other backwards: they meet on the same
  // items and each also opens days of the position the other needs.
  auto run = [&](Session& s, std::string& error, bool backwards) {
    // An exception leaving a thread function would end the process, so it is kept as text. Each
    // thread writes only its own slot, and the slots are read after both joins.
    try {
      for (std::size_t i = 0; i < launches.size(); ++i) {
        const std::string& l = launches[backwards ? launches.size() - 1 - i : i];
        s.Call(kRetMan, "SetUpItLancEst", Evolve(l, "0001", today_ - 4, today_));
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
  };
  std::thread a([&] { run(*demo_, errors[0], false); });
  std::thread b([&] { run(*other, errors[1], true); });
  a.join();
  b.join();
  EXPECT_EQ("", errors[0]);
  EXPECT_EQ("", errors[1]);
  for (const auto& l : launches) EXPECT_EQ("0001|S\n", Evolved(l));
  // Ten launches of 10 take 100 from the opening 900. Both sessions ask for each item, so a double
  // evolution would leave less than 800. The seeded launch of 160 is not evolved here and does not
  // count.
  EXPECT_DOUBLE_EQ(800, Db().QueryValue("SELECT QTESTOQDIA FROM SALDODIA WHERE CDFILIAL = '0002' AND CDPRODUTO = "
                                         "'0000000102' AND NRLOTEESTQ = 'CC2405-900' AND DTSALDO = ?",
                                         {today_})
                            .AsFloat());
  EXPECT_TRUE(CheckLedger(uri_).empty());
}

// Works on branch 0001 with the today_ read from branch 0002, so the two branches must share the
// same process date in the seeded data; the first check on Dates() relies on it.
class LaunchDateTest : public EvolutionTest {
 protected:
  // Order 1001's planned inputs with the resin marked.
  kit::DataPacket Marked(const std::string& product = "0000000100") {
    auto list = demo_->Call(kRetMan, "GetInsuPrev", {"0001", "0000001001", "A", "DEMO"}).AsPacket();
    const auto check = static_cast<std::size_t>(list.FieldIndex("IDCHECK"));
    for (std::size_t r = 0; r < list.rows.size(); ++r)
      if (list.Value(r, "CDPRODUTO").AsString() == product) list.rows[r][check] = kit::Variant("S");
    return list;
  }
  // One line per lot item of order 0000001001, as the product and its launch date in days from
  // today_. A product with two items appears twice.
  std::string Dates() {
    std::string out;
    for (const auto& r : Db().Query("SELECT CDPRODUTO, DTLANCRETDEV FROM LOTITRETIEST L WHERE CDFILIAL = '0001' AND "
                                    "EXISTS (SELECT 1 FROM ITRETIRADAEST I WHERE I.NRRETEST = L.NRRETEST AND "
                                    "I.NRORDPROD = '0000001001') ORDER BY CDPRODUTO, NRSEQRETLOTE"))
      out += r[0].AsString() + "|" + std::to_string(static_cast<int>(r[1].AsFloat() - today_)) + "\n";
    return out;
  }
};

// "Data_Mai" and "Data_Men" mean that later or earlier dates are not permitted at all; "Data_M"
// means that the direction is permitted but the date lies beyond the number of days.
TEST_P(LaunchDateTest, EachAnswerOfTheBranchWindow) {
  struct Case {
    const char* setup;
    int offset;
    const char* answer;
  };
  // Branch 0001: later days not allowed, earlier ones within 5 days (branch flag).
  const Case cases[] = {
      {"", 0, "OK"},
      {"", 1, "Data_Mai"},
      {"", -5, "OK"},
      {"", -6, "Data_M"},
      {"UPDATE PARAMFILIAL SET IDLANCDTMAIFIL = 'S', NRDIASSAIDPDFIL = 2", 2, "OK"},
      {"UPDATE PARAMFILIAL SET IDLANCDTMAIFIL = 'S', NRDIASSAIDPDFIL = 2", 3, "Data_M"},
      {"UPDATE PARAMESTOQUE SET IDLANCDTMAI = 'S', NRDIASSAIDPD = 5", 5, "OK"},
      {"UPDATE PARAMFILIAL SET IDLANCDTMENFIL = 'N'", -10, "OK"},
      {"UPDATE PARAMFILIAL SET IDLANCDTMENFIL = 'N'", -11, "Data_M"},
      {"UPDATE PARAMFILIAL SET IDLANCDTMENFIL = 'N'; UPDATE PARAMESTOQUE SET IDLANCDTMEN = 'N'", -1, "Data_Men"},
  };
  for (const Case& c : cases) {
    std::string sql = c.setup;
    // Splits the setup at "; " and adds the branch condition to each statement, so the table must
    // not contain a WHERE. `at` is set in the body before the loop expression reads it. On the
    // last statement it is npos, which empties the string; an empty setup never enters the loop.
    for (std::size_t at; !sql.empty(); sql = at == std::string::npos ? "" : sql.substr(at + 2)) {
      at = sql.find("; ");
      Db().Exec(sql.substr(0, at) + " WHERE CDFILIAL = '0001'");
    }
    // Dates moved by an earlier accepted case stay moved, so each case compares with its own
    // snapshot.
    const std::string before = Dates();
    auto answer = demo_->Call(kRetMan, "SetDtLanc", {kit::Variant(Marked()), kit::Variant(today_ + c.offset), "0001"});
    EXPECT_EQ(c.answer, answer.AsString()) << c.setup << " " << c.offset;
    if (std::string(c.answer) == "OK")
      EXPECT_NE(std::string::npos, Dates().find("0000000100|" + std::to_string(c.offset) + "\n")) << Dates();
    else
      EXPECT_EQ(before, Dates());
    // The parameters go back to their starting values; without this a permission granted in one
    // case would decide the next.
    Db().Exec("UPDATE PARAMFILIAL SET IDLANCDTMAIFIL = 'N', NRDIASSAIDPDFIL = 0, IDLANCDTMENFIL = 'S' "
              "WHERE CDFILIAL = '0001'");
    Db().Exec("UPDATE PARAMESTOQUE SET IDLANCDTMAI = 'N', NRDIASSAIDPD = 0, IDLANCDTMEN = 'S' WHERE CDFILIAL = '0001'");
  }
}

TEST_P(LaunchDateTest, OnlyTheMarkedInputsUnpostedItemsMoveAndNothingMovesWhenRefused) {
  EXPECT_EQ("0000000100|0\n0000000101|0\n0000000101|0\n", Dates());
  // The date carries a time of day, today_ - 2 + 0.75. Had the fraction been stored, the
  // difference would be -1.25 and Dates() would print -1; the -2 below shows that only the day is
  // kept.
  EXPECT_EQ("OK", demo_->Call(kRetMan, "SetDtLanc", {kit::Variant(Marked("0000000101")),
                                                     kit::Variant(today_ - 2 + 0.75), "0001"})
                      .AsString());
  EXPECT_EQ("0000000100|0\n0000000101|-2\n0000000101|-2\n", Dates());

  // Another operator editing the order holds it.
  auto joao = LoginAs("JOAO", "joao123");
  auto taken = joao->Call(kRetMan, "SetAcaoRetiradaOp", {"0001", "", "0000001001", "A", "0000000100", "JOAO", "EDICAO"});
  // A null or blank first element means the lock was granted to JOAO.
  EXPECT_TRUE(taken[0].IsNull() || taken[0].AsString().empty()) << taken[0].AsString();
  // These refusals come back as the answer's text, for the screen to show. Only the missing right,
  // at the end, is raised as an error.
  EXPECT_EQ("A ordem de produção 0000001001A está em edição por JOAO CARLOS PEREIRA.",
            demo_->Call(kRetMan, "SetDtLanc", {kit::Variant(Marked()), kit::Variant(today_), "0001"}).AsString());
  EXPECT_EQ("0000000100|0\n0000000101|-2\n0000000101|-2\n", Dates());

  // Nothing marked, or a posted input, moves nothing either.
  auto unmarked = Marked("none");
  EXPECT_EQ("Nenhum insumo marcado para alterar a data de lançamento.",
            demo_->Call(kRetMan, "SetDtLanc", {kit::Variant(unmarked), kit::Variant(today_), "0001"}).AsString());
  // Another order's list is fetched and its first row marked, because the order to change is known
  // only from the rows of the packet.
  auto closed = demo_->Call(kRetMan, "GetInsuPrev", {"0001", "0000001003", "A", "DEMO"}).AsPacket();
  closed.rows[0][static_cast<std::size_t>(closed.FieldIndex("IDCHECK"))] = kit::Variant("S");
  EXPECT_EQ("A ordem de produção 0000001003A está encerrada.",
            demo_->Call(kRetMan, "SetDtLanc", {kit::Variant(closed), kit::Variant(today_), "0001"}).AsString());
  auto maria = LoginAs("MARIA", "maria123");
  const std::string forbidden = ErrorOf(*maria, kRetMan, "SetDtLanc", {kit::Variant(Marked()), kit::Variant(today_), "0001"});
  EXPECT_EQ("forbidden", forbidden.substr(0, forbidden.find(':')));
}

TEST_P(EvolutionTest, TheConsultationListsTheOrdersProductsAndAProductsPositions) {
  auto products = demo_->Call(kRetMan, "GetProdCompl", {"0001", "0000001001", "A", "DEMO"}).AsPacket();
  // The order's inputs, the process's other inputs and the resin's substitute.
  EXPECT_EQ("01.001.0001|0000000100\n01.001.0002|0000000101\n01.001.0003|0000000102\n01.001.0004|0000000105\n"
            "01.003.0001|0000000104\n",
            Dump(products, {"CDARVPROD", "CDPRODUTO"}));
  // The answer has two packets: the positions, then one row with their total.
  auto answer = demo_->Call(kRetMan, "GetPosiEstoq", {"0001", "0000000101", "0000000300"});
  EXPECT_EQ("000001|000001|TI2404-220|0001\n000001|000001|TI2405-015|0001\n",
            Dump(answer[0].AsPacket(), {"CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE"}));
  double sum = 0;
  for (std::size_t r = 0; r < answer[0].AsPacket().rows.size(); ++r)
    sum += answer[0].AsPacket().Value(r, "QTTOTALESTOQ").AsFloat();
  // The total is compared with the sum of the listed positions and not with a fixed number, so it
  // holds when the seeded quantities change.
  EXPECT_DOUBLE_EQ(sum, answer[1].AsPacket().Value(0, "QTTOTALEST").AsFloat());
  // Water keeps no stock: no position, a total of zero.
  auto none = demo_->Call(kRetMan, "GetPosiEstoq", {"0001", "0000000104", "0000000300"});
  EXPECT_EQ("", Dump(none[0].AsPacket()));
  EXPECT_EQ("0\n", Dump(none[1].AsPacket()));
  // An unknown product is an error, unlike a product without stock, which gives an empty list and
  // a zero total.
  const std::string unknown = ErrorOf(*demo_, kRetMan, "GetPosiEstoq", {"0001", "XX", "0000000300"});
  EXPECT_EQ("not_found", unknown.substr(0, unknown.find(':')));
  const std::string no_order = ErrorOf(*demo_, kRetMan, "GetProdCompl", {"0001", "0000009999", "A", "DEMO"});
  EXPECT_EQ("not_found", no_order.substr(0, no_order.find(':')));
}

INSTANTIATE_TEST_SUITE_P(Backends, EvolutionTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);
// Deriving from EvolutionTest shares its set-up but not its tests. The derived suite needs its own
// instantiation, or its cases would not run on either backend.
INSTANTIATE_TEST_SUITE_P(Backends, LaunchDateTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
