// The stock update against the fixture plant: the guard, the release counts,
// the quantity check, every stop of the posting with its text, the
// irregular-stock lists, a posting that fails half-way, a repeated posting
// and the lot the order makes (the races are in stock_update_race_test.cpp).
// After each, what the ledger and the balances hold, and --check.

#include "kit/rpc/error.h"
#include "stock_update_fixture.h"

namespace server::testing {
namespace {

// ---------------------------------------------------------------------------
// The guard, the counts and the quantity check

TEST_P(StockUpdateTest, GuardAnswersNullOkOpBloqAndAtuBloq) {
  // Joins the two answers into code|name, with a null spelled out so that it differs from an empty
  // name; the last check of this test depends on that.
  auto valida = [&](Session& s, Variant list) {
    auto r = s.Call(kRetMan, "GetValidaRetirada", {"0001", "", kOrder, "A", list});
    return (r[0].IsNull() ? std::string("null") : r[0].AsString()) + "|" +
           (r[1].IsNull() ? std::string("null") : r[1].AsString());
  };
  // Nothing is marked, so there is nothing to guard and both answers are null.
  EXPECT_EQ("null|null", valida(*ana_, Unmarked(*ana_)));
  // Kept for the whole test: the later calls send this same list while the database moves on
  // beneath it.
  const Variant anas = Marked(*ana_);
  EXPECT_EQ("OK|ANA LIMA", valida(*ana_, anas));
  // BETO edits the order: ANA is told who.
  auto lock = beto_->Call(kRetMan, "SetAcaoRetiradaOp", {"0001", "", kOrder, "A", "P100", "BETO", "EDICAO"});
  // A null here means BETO obtained the edit lock. Without it the next check would prove nothing.
  ASSERT_TRUE(lock[0].IsNull());
  EXPECT_EQ("OP_BLOQ|BETO REIS", valida(*ana_, anas));
  // BETO posts; ANA's list, read before, is stale now.
  auto posted = Post(*beto_);
  ASSERT_TRUE(posted[0].IsNull() && posted[1].IsNull()) << Log(posted);
  // The lock has to go first, or the guard could still answer OP_BLOQ and the stale list would not
  // be what is tested.
  beto_->Call(kRetMan, "SetAcaoRetiradaOp", {"0001", "", kOrder, "A", "P100", "BETO", "DELETE"});
  EXPECT_EQ("ATU_BLOQ|BETO REIS", valida(*ana_, anas));
  // The water BETO withdrew is enough on its own.
  auto water_only = anas.AsPacket();
  // Works on a copy of the packet, so the marks in ANA's own list stay as they were.
  const int product = water_only.FieldIndex("CDPRODUTO"), check = water_only.FieldIndex("IDCHECK");
  // Only P104, the water, keeps its mark. It has no lot item and gets no launch number when
  // posted, just the IDAGUARETIRADA flag, so the guard has to recognise it by that flag.
  for (kit::RowRef row : water_only.rows)
    if (row[static_cast<std::size_t>(product)].AsString() != "P104") row[static_cast<std::size_t>(check)] = Variant("N");
  EXPECT_EQ("ATU_BLOQ|BETO REIS", valida(*ana_, Variant(water_only)));
  // A fresh list has nothing left to post.
  EXPECT_EQ("null|null", valida(*ana_, Marked(*ana_)));
  // A marked input removed since the list was read names nobody.
  auto pigment = Unmarked(*ana_).AsPacket();
  // P101 was not part of BETO's posting, so marking it by hand gives a list that is still valid
  // until its row is deleted below.
  for (kit::RowRef row : pigment.rows)
    if (row[static_cast<std::size_t>(product)].AsString() == "P101") row[static_cast<std::size_t>(check)] = Variant("S");
  EXPECT_EQ("OK|ANA LIMA", valida(*ana_, Variant(pigment)));
  Db().Exec("DELETE FROM ITRETIRADAEST WHERE NRORDPROD = ? AND CDPRODUTO = 'P101'", {kOrder});
  // With the row gone there is no operator to read from it, so the name is empty rather than null.
  EXPECT_EQ("ATU_BLOQ|", valida(*ana_, Variant(pigment)));
}

TEST_P(StockUpdateTest, CountsBeforeAndAfterPosting) {
  auto number = [&](const char* method) {
    // The count comes as a packet with one value, read from the first column of the first row.
    return static_cast<int>(ana_->Call(kRetMan, method, {"0001", kOrder, "A"}).AsPacket().rows.at(0).at(0).AsFloat());
  };
  EXPECT_EQ(1, number("GetCountProdRet"));  // the resin; water has no lot item
  EXPECT_EQ(0, number("GetVdEvolEstq"));
  // Posting moves the inputs from one count to the other. The second rises by two, not one,
  // because the water counts as posted although it was missing from the first.
  Post(*ana_);
  EXPECT_EQ(0, number("GetCountProdRet"));
  EXPECT_EQ(2, number("GetVdEvolEstq"));  // the resin and the water
  // The message joins order and suborder without a separator, hence the A after 0000000404.
  EXPECT_EQ("not_found: ordem de produção 0001/0000000404A",
            ErrorOf(*ana_, kRetMan, "GetCountProdRet", {"0001", "0000000404", "A"}));
}

TEST_P(StockUpdateTest, MovedQuantityAgainstPlanned) {
  // The return and the further withdrawal below are added to this same input, so the comparison is
  // made on the sum of its lot items.
  const auto in = ResinInput();
  auto differs = [&] {
    return ana_->Call(kRetMan, "GetVdQtPrevDifMov", {"0001", in[0], "P100", in[1]}).AsBoolean();
  };
  EXPECT_FALSE(differs());  // 100 withdrawn, 100 planned
  // A return counts against the withdrawals: 100 - 10 = 90, which differs from the 100 planned.
  AddLotItem(in[0].AsString(), in[1].AsString(), "P100", "002", "D", "L1", 10, today_);
  EXPECT_TRUE(differs());  // 90
  AddLotItem(in[0].AsString(), in[1].AsString(), "P100", "003", "R", "L1", 10, today_);
  // 100 - 10 + 10 is 100 again, so equal totals count as no difference however many lot items make
  // them up.
  EXPECT_FALSE(differs());
  // A sequence the withdrawal does not have is an error, not a false answer.
  EXPECT_EQ("not_found: insumo " + in[0].AsString() + "/9999 P100",
            ErrorOf(*ana_, kRetMan, "GetVdQtPrevDifMov", {"0001", in[0], "P100", "9999"}));
}

// ---------------------------------------------------------------------------
// Posting

TEST_P(StockUpdateTest, PostsOneLaunchMovesBalancesAndWritesTheNumberBack) {
  const auto in = ResinInput();
  auto answer = Post(*ana_);
  ASSERT_TRUE(answer[0].IsNull()) << Log(answer);
  EXPECT_TRUE(answer[1].IsNull());
  EXPECT_TRUE(answer[3].IsNull());
  EXPECT_TRUE(answer[4].IsNull());
  auto launch = Db().QueryRow("SELECT NRLANCESTQ, DTLANCTOEST, DSLANCTOEST, CDOPERADOR FROM LANCTOEST WHERE "
                              "DSLANCTOEST LIKE 'Lanc.%'");
  ASSERT_FALSE(launch.empty());
  const std::string number = launch[0].AsString();
  EXPECT_EQ(today_, launch[1].AsFloat());
  EXPECT_EQ("Lanc. referente à OP 0000000001\\A|ANA", launch[2].AsString() + "|" + launch[3].AsString());
  EXPECT_EQ("0001|P100|L1|-100|S\n",
            Dump(Db().Query("SELECT NRSEQUITEM, CDPRODUTO, NRLOTEESTQ, QTLANCTOEST, IDEVOLESTOQ FROM ITLANCTOEST "
                            "WHERE NRLANCESTQ = ?",
                            {number})));
  EXPECT_DOUBLE_EQ(900, Balance("P100", "L1"));
  EXPECT_DOUBLE_EQ(900, Db().QueryValue("SELECT QTESTOQDIA FROM SALDODIA WHERE CDPRODUTO = 'P100' AND DTSALDO = ?",
                                        {today_})
                            .AsFloat());
  EXPECT_EQ(number + "|0001\n", Dump(Db().Query("SELECT NRLANCESTQ, NRSEQUITEM FROM LOTITRETIEST WHERE NRRETEST = ? "
                                                "AND NRSEQRETPROD = ?",
                                                {in[0], in[1]})));
  // The list answered shows it: the resin carries the launch, the water is withdrawn.
  EXPECT_EQ("P100|" + number + "|N\nP101|null|N\nP104|null|S\n",
            Dump(answer[2].AsPacket(), {"CDPRODUTO", "NRLANCESTQ", "IDAGUARETIRADA"}));
  // Every field of it as the order's inputs are now stored.
  EXPECT_EQ(Dump(Unmarked(*ana_).AsPacket()),
            Dump(answer[2].AsPacket()));
  EXPECT_EQ("", LedgerProblems());

  // Again with the same list: nothing is posted twice.
  const std::string before = Snapshot();
  auto again = ana_->Call(kRetMan, "GetAtualEstoq", PostArgs(*ana_, Marked(*ana_)));
  EXPECT_TRUE(again[0].IsNull() && again[1].IsNull());
  auto stale = answer[2].AsPacket();
  const int check = stale.FieldIndex("IDCHECK");
  for (kit::RowRef row : stale.rows) row[static_cast<std::size_t>(check)] = Variant("S");
  ana_->Call(kRetMan, "GetAtualEstoq", PostArgs(*ana_, Variant(stale)));
  EXPECT_EQ(before, Snapshot());
}

// An input the operator marked that has no lot item cannot be posted: the
// log says so and nothing is posted, not even the other marked inputs.
TEST_P(StockUpdateTest, AMarkedInputWithoutLotItemsIsLoggedAndNothingIsPosted) {
  kit::DataPacket list = Unmarked(*ana_).AsPacket();
  const int check = list.FieldIndex("IDCHECK"), product = list.FieldIndex("CDPRODUTO");
  for (kit::RowRef row : list.rows) {
    const std::string code = row[static_cast<std::size_t>(product)].AsString();
    if (code == "P100" || code == "P101") row[static_cast<std::size_t>(check)] = Variant("S");
  }
  const std::string before = Snapshot();
  auto answer = ana_->Call(kRetMan, "GetAtualEstoq", PostArgs(*ana_, Variant(list)));
  const std::string tree = Db().QueryValue("SELECT CDARVPROD FROM PRODUTO WHERE CDPRODUTO = 'P101'").AsString();
  EXPECT_EQ("Produto " + tree + " - sem itens de lote: nada a atualizar no estoque.\n", Log(answer));
  EXPECT_TRUE(answer[1].IsNull());
  EXPECT_EQ(before, Snapshot());
  EXPECT_EQ("P100|null\nP101|null\nP104|null\n", Dump(answer[2].AsPacket(), {"CDPRODUTO", "NRLANCESTQ"}));
}

TEST_P(StockUpdateTest, BranchWithoutOnlineStockLeavesTheItemsWaiting) {
  Db().Exec("UPDATE PARAMFILIAL SET IDESTONLINE = 'N'");
  // Taken before the posting, because here the daily balances are expected to stay exactly as they
  // are.
  const auto daily = Dump(Db().Query("SELECT * FROM SALDODIA ORDER BY CDPRODUTO, DTSALDO"));
  auto answer = Post(*ana_);
  ASSERT_TRUE(answer[0].IsNull() && answer[1].IsNull()) << Log(answer);
  // The item is booked with the same quantity but flagged N. The condition on negative quantities
  // leaves the stock entries out.
  EXPECT_EQ("-100|N\n", Dump(Db().Query("SELECT QTLANCTOEST, IDEVOLESTOQ FROM ITLANCTOEST WHERE CDPRODUTO = 'P100' "
                                        "AND QTLANCTOEST < 0")));
  // The current balance moves at once even so; just the daily one waits.
  EXPECT_DOUBLE_EQ(900, Balance("P100", "L1"));
  EXPECT_EQ(daily, Dump(Db().Query("SELECT * FROM SALDODIA ORDER BY CDPRODUTO, DTSALDO")));
  // CheckLedger has to accept items that wait, or each branch without online stock would be
  // reported.
  EXPECT_EQ("", LedgerProblems());
}

// Every check of the posting stops it with its line of the log, composed
// from the texts the screen sent, and posts nothing.
struct StopCase {
  const char* name;
  // In the SQL, {n} stands for the date n days from today, replaced before it runs.
  const char* setup;  // SQL on the fixture; "@RETURN", "@LOTS" add lot items
  const char* log;    // "%d": the date the line names
  // Used only where the log text has a %d; the other cases leave it 0.
  double date;        // days from today
};

// Each case changes the fixture, commits, posts, compares the whole log and puts the fixture back.
// The cases share one database, so one that is not undone completely would spoil those after it.
TEST_P(StockUpdateTest, EveryCheckStopsWithItsText) {
  const StopCase cases[] = {
      {"expired lot", "UPDATE LOTE SET DTVALILOTE = {-1} WHERE NRLOTEESTQ = 'L1'",
       "Produto 01.001.0001 - Lote L1/0001 com data de validade vencida (%d).\n", -1},
      {"analysis not released", "UPDATE LOTE SET IDANALIBERADA = 'N' WHERE NRLOTEESTQ = 'L1'",
       "A análise do produto 01.001.0001 - Lote L1/0001 não foi liberada.\n", 0},
      {"analysis expired", "UPDATE LOTE SET DTVALIANALISE = {-2} WHERE NRLOTEESTQ = 'L1'",
       "Produto 01.001.0001 - Lote L1/0001 com análise vencida em %d.\n", -2},
      {"inspection pending", "UPDATE LOTE SET IDINSPPEND = 'S' WHERE NRLOTEESTQ = 'L1'",
       "A inspeção do produto 01.001.0001 - Lote L1/0001 não foi liberada.\n", 0},
      {"returns above withdrawals", "@RETURN",
       "Produto 01.001.0001: A soma das qtde. devolvidas deve ser menor ou igual a soma das qtde. retiradas.\n"
       "Produto 01.001.0001 - Lote L1/0001 (000001/000001): Quantidade devolvida deve ser menor ou igual a "
       "quantidade retirada.\n",
       0},
      {"more lots than allowed", "@LOTS",
       "Produto 01.001.0001: Não é permitida a retirada de mais de 1 lote diferente por produto.\n", 0},
  };
  const auto in = ResinInput();
  // The state each case has to return to, compared at the end of every round.
  const std::string untouched = Snapshot();
  for (const StopCase& k : cases) {
    SCOPED_TRACE(k.name);
    // Committed before the posting, since ANA's session works on a connection of its own.
    db::Transaction tx(Db(), true);
    std::string setup = k.setup;
    if (setup == "@RETURN") {
      // 150 returned against 100 withdrawn from the same lot breaks the rule for the product's sum
      // and the rule for the single position, so this case expects two lines.
      AddLotItem(in[0].AsString(), in[1].AsString(), "P100", "002", "D", "L1", 150, today_);
    } else if (setup == "@LOTS") {
      // With the limit at 1, the fixture's L1 and the added L2 are one lot too many.
      Db().Exec("UPDATE PARAMMAF SET NRRETMAXLOT = '1'");
      // L2 is valid for another 50 days, so the validity check stays silent and the log holds just
      // the line about the number of lots.
      db::Insert(Db(), "LOTE", {{"CDFILIAL", "0001"}, {"CDPRODUTO", "P100"}, {"NRLOTEESTQ", "L2"},
                                {"NRSUBLOTE", "0001"}, {"DTVALILOTE", today_ + 50}});
      AddLotItem(in[0].AsString(), in[1].AsString(), "P100", "002", "R", "L2", 1, today_);
    } else {
      auto at = setup.find('{');
      if (at != std::string::npos) {
        auto end = setup.find('}', at);
        // Puts the date in place of the braces: {-1} becomes yesterday's day number, written with
        // decimals because the sum is a double.
        setup = setup.substr(0, at) + std::to_string(today_ + std::stod(setup.substr(at + 1, end - at - 1))) +
                setup.substr(end + 1);
      }
      Db().Exec(setup);
    }
    tx.Commit();
    // Taken after the setup, so the comparison below sees the posting's changes and not those of
    // the case.
    const std::string before = Snapshot();
    auto answer = Post(*ana_);
    std::string want = k.log;
    if (auto at = want.find("%d"); at != std::string::npos) want.replace(at, 2, FormatDate(today_ + k.date));
    // Compares the full log, so a second check that fires by accident fails the case as well.
    EXPECT_EQ(want, Log(answer));
    EXPECT_TRUE(answer[1].IsNull());
    EXPECT_EQ(before, Snapshot());  // nothing posted
    // Back to the fixture for the next case.
    db::Transaction undo(Db(), true);
    // The fixture's lot items are numbered 001 and those the cases add 002, so this removes the
    // additions alone.
    Db().Exec("DELETE FROM LOTITRETIEST WHERE NRSEQRETLOTE <> '001'");
    Db().Exec("DELETE FROM LOTE WHERE NRLOTEESTQ = 'L2'");
    // Sets back every column of L1 that a case may have changed, whichever case it was. A new case
    // that touches another column needs its reset here.
    Db().Exec("UPDATE LOTE SET DTVALILOTE = ?, IDANALIBERADA = 'S', DTVALIANALISE = NULL, IDINSPPEND = 'N' "
              "WHERE NRLOTEESTQ = 'L1'",
              {today_ + 100});
    Db().Exec("UPDATE PARAMMAF SET NRRETMAXLOT = '3'");
    undo.Commit();
    // Shows a forgotten reset in the round that caused it, under that case's name.
    EXPECT_EQ(untouched, Snapshot());
  }
  // Untouched, the same order posts.
  auto answer = Post(*ana_);
  // Proves that the refusals came from the setups and not from something in the order itself.
  EXPECT_TRUE(answer[0].IsNull()) << Log(answer);
  EXPECT_EQ("", LedgerProblems());
}

TEST_P(StockUpdateTest, RefusedWithoutPermissionOnAClosedOrderAndWhileAnotherEdits) {
  auto caio = LoginAs("CAIO", "caio3");
  // The list was read by ANA, as CAIO is turned away for the missing permission whatever list he
  // sends.
  EXPECT_EQ("forbidden: GetAtualEstoq: o operador CAIO não possui a permissão ALOP",
            ErrorOf(*caio, kRetMan, "GetAtualEstoq", PostArgs(*caio, Unmarked(*ana_))));
  // The arguments carry BETO's operator code but travel over ANA's session, and the server
  // compares the two.
  EXPECT_EQ("forbidden: GetAtualEstoq: o operador \"BETO\" não é o operador da sessão",
            ErrorOf(*ana_, kRetMan, "GetAtualEstoq", PostArgs(*beto_, Marked(*ana_))));
  // An unmarked list will do, because a closed order is refused even with nothing marked.
  EXPECT_EQ("forbidden: GetAtualEstoq: a ordem de produção 0000000003A está encerrada",
            ErrorOf(*ana_, kRetMan, "GetAtualEstoq", PostArgs(*ana_, Unmarked(*ana_, "0000000003"), "0000000003")));
  // Read before BETO takes the lock, as on a screen left open while someone else starts to edit.
  const Variant list = Marked(*ana_);
  beto_->Call(kRetMan, "SetAcaoRetiradaOp", {"0001", "", kOrder, "A", "P100", "BETO", "EDICAO"});
  const std::string before = Snapshot();
  // Posting checks the lock by itself; it does not count on the client having called
  // GetValidaRetirada first.
  EXPECT_EQ("forbidden: GetAtualEstoq: a ordem de produção 0000000001A já está sendo alterada pelo usuário BETO REIS",
            ErrorOf(*ana_, kRetMan, "GetAtualEstoq", PostArgs(*ana_, list)));
  EXPECT_EQ(before, Snapshot());
  // A list of another order is no list of this one.
  EXPECT_EQ("bad_arguments: GetAtualEstoq: a lista tem insumos de outra ordem de produção",
            ErrorOf(*beto_, kRetMan, "GetAtualEstoq", PostArgs(*beto_, list, "0000000002")));
}

// ---------------------------------------------------------------------------
// Irregular stock

TEST_P(StockUpdateTest, StockThatWouldTurnNegativeAnswersTheIrregularLists) {
  const auto in = ResinInput();
  // Raises the withdrawal to 1500 against a stock of 1000. Both quantity columns change together,
  // as AddLotItem writes them.
  Db().Exec("UPDATE LOTITRETIEST SET QTRETPROD = 1500, QTRETLIQPROD = 1500 WHERE NRRETEST = ? AND NRSEQRETPROD = ?",
            {in[0], in[1]});
  const std::string before = Snapshot();
  auto answer = Post(*ana_);
  // Too little stock is not a line of the log: element 0 stays null and the lists from element 1
  // on carry the result.
  EXPECT_TRUE(answer[0].IsNull()) << Log(answer);
  ASSERT_FALSE(answer[1].IsNull());
  // One row for the product, ending in the 1000 held and the 1500 the posting would move.
  EXPECT_EQ("0001|P100|01.001.0001|RESINA|1000|1500\n", Dump(answer[1].AsPacket()));
  // The same shortage by position, with branch, product, warehouse and location each shown as code
  // and name.
  EXPECT_EQ("0001 - MATRIZ|01.001.0001 - RESINA|000001 - MATERIA-PRIMA|000001 - RUA 1|L1|0001|1000|100|1500|null|P100\n",
            Dump(answer[3].AsPacket()));
  EXPECT_EQ("0001 - MATRIZ|01.001.0001|RESINA|100|P100\n", Dump(answer[4].AsPacket()));
  // The order's list is answered even when nothing was posted, and no input in it has a launch.
  EXPECT_EQ("P100|null\nP101|null\nP104|null\n", Dump(answer[2].AsPacket(), {"CDPRODUTO", "NRLANCESTQ"}));
  EXPECT_EQ(before, Snapshot());

  // Where the branch permits negative stock it posts.
  Db().Exec("UPDATE PARAMFILIAL SET IDPERMESTNEG = 'S'");
  // The same order posts now with no other change, since the refusal left it unposted.
  answer = Post(*ana_);
  EXPECT_TRUE(answer[0].IsNull() && answer[1].IsNull());
  // 1000 - 1500 = -500, a balance the ledger check accepts below.
  EXPECT_DOUBLE_EQ(-500, Balance("P100", "L1"));
  EXPECT_EQ("", LedgerProblems());
}

TEST_P(StockUpdateTest, APositionThatNeverHeldStockListsItsProductWithoutPositions) {
  const auto in = ResinInput();
  // Points the resin's lot item at L9, which has no stock entry, so there is no position to read a
  // balance from.
  Db().Exec("UPDATE LOTITRETIEST SET NRLOTEESTQ = 'L9' WHERE NRRETEST = ? AND NRSEQRETPROD = ?", {in[0], in[1]});
  const std::string before = Snapshot();
  auto answer = Post(*ana_);
  ASSERT_TRUE(answer[0].IsNull()) << Log(answer);
  ASSERT_FALSE(answer[1].IsNull());
  // A missing position counts as a stock of 0 against the 100 to be moved.
  EXPECT_EQ("P100|0|100\n", Dump(answer[1].AsPacket(), {"CDPRODUTO", "QTESTOQUE", "QTMOVIMENTADA"}));
  // The packet of positions is there but has no rows, so a reader has to allow for an irregular
  // product without any position.
  EXPECT_EQ("", Dump(answer[3].AsPacket()));
  EXPECT_EQ(1u, answer[4].AsPacket().rows.size());
  EXPECT_EQ(before, Snapshot());  // no empty position left behind
}

TEST_P(StockUpdateTest, AnEarlierDayThatWouldTurnNegativeIsIrregularToo) {
  // 1000 from three days ago, 500 more yesterday; 1200 taken two days ago
  // leaves 300 now but -200 on that day.
  {
    db::Transaction tx(Db(), true);
    // Yesterday's entry brings the current balance to 1500, enough for the 1200, so a check of the
    // current balance alone would let the posting through.
    ledger::Post(Db(), {"0001", today_ - 1, "ENTRADA", "ANA", today_ - 1,
                        {{{"0001", "P100", "000001", "000001", "L1", "0001"}, 500, 0}}},
                 true);
    tx.Commit();
  }
  const auto in = ResinInput();
  // The lot item's own date decides the day it is booked on, here before yesterday's entry came
  // in.
  Db().Exec("UPDATE LOTITRETIEST SET QTRETPROD = 1200, QTRETLIQPROD = 1200, DTLANCRETDEV = ? WHERE NRRETEST = ? "
            "AND NRSEQRETPROD = ?",
            {today_ - 2, in[0], in[1]});
  auto answer = Post(*ana_);
  ASSERT_TRUE(answer[0].IsNull()) << Log(answer);
  ASSERT_FALSE(answer[1].IsNull());
  // The stock shown is the 1000 of the day concerned, not the 1500 of today: 1000 - 1200 = -200.
  EXPECT_EQ("L1|1000|1200\n", Dump(answer[3].AsPacket(), {"NRLOTEESTQ", "QTESTOQDIA", "QTMOVIMENTADA"}));
  // The refused posting left the current balance alone.
  EXPECT_DOUBLE_EQ(1500, Balance("P100", "L1"));
  // Offline, only the current balance counts: it posts, dated two days ago.
  Db().Exec("UPDATE PARAMFILIAL SET IDESTONLINE = 'N'");
  answer = Post(*ana_);
  ASSERT_TRUE(answer[0].IsNull() && answer[1].IsNull());
  // 1500 - 1200 = 300. The -200 two days ago no longer stops it, as this branch does not keep its
  // daily balances online.
  EXPECT_DOUBLE_EQ(300, Balance("P100", "L1"));
  // The launch item takes the lot item's date and not the day of the posting.
  EXPECT_EQ(today_ - 2, Db().QueryValue("SELECT DTLANCTOEST FROM ITLANCTOEST WHERE QTLANCTOEST = -1200").AsFloat());
  EXPECT_EQ("", LedgerProblems());
}

// ---------------------------------------------------------------------------
// All or nothing, and concurrency

TEST_P(StockUpdateTest, AFailureHalfWayThroughTwoHundredLinesLeavesEverythingAsItWas) {
  // Two lots beside the fixture's L1, so that the failing launch has moved several positions by
  // the time it stops.
  AddLot("P100", "LA", 150);
  AddLot("P101", "LB", 150);
  std::vector<Line> lines;
  for (int i = 0; i < 200; ++i)
    lines.push_back(i % 2 ? Line{"P101", "LB", "R", 1.5} : Line{"P100", i % 10 ? "LA" : "L1", "R", 1.0});
  lines[7] = {"P100", "LA", "D", 0.5};  // a return among them
  AddOrder("0000000050", lines);
  // The 150th launch item of a launch fails.
  if (GetParam() == Backend::Sqlite) {
    // The trigger runs before the insert and counts the items the launch already has, so at 149 it
    // is the 150th that fails.
    Db().Raw(
        "CREATE TRIGGER FAIL_ITEM BEFORE INSERT ON ITLANCTOEST WHEN (SELECT COUNT(*) FROM ITLANCTOEST I WHERE "
        "I.CDFILIAL = NEW.CDFILIAL AND I.NRLANCESTQ = NEW.NRLANCESTQ) >= 149 BEGIN SELECT RAISE(ABORT, "
        "'falha injetada'); END");
  } else {
    // PostgreSQL wants the trigger's body as a function, so the same condition is written twice,
    // once for each backend.
    Db().Raw(
        "CREATE FUNCTION FAIL_ITEM() RETURNS trigger AS $$ BEGIN IF (SELECT COUNT(*) FROM ITLANCTOEST I WHERE "
        "I.CDFILIAL = NEW.CDFILIAL AND I.NRLANCESTQ = NEW.NRLANCESTQ) >= 149 THEN RAISE EXCEPTION 'falha injetada'; "
        "END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
    Db().Raw("CREATE TRIGGER FAIL_ITEM BEFORE INSERT ON ITLANCTOEST FOR EACH ROW EXECUTE FUNCTION FAIL_ITEM()");
  }
  // Taken with the trigger in place and before the list is read, so neither is mistaken for an
  // effect of the posting.
  const std::string before = Snapshot();
  const Variant list = Marked(*ana_, "0000000050");
  EXPECT_EQ(200u, list.AsPacket().rows.size());
  const std::string error = ErrorOf(*ana_, kRetMan, "GetAtualEstoq", PostArgs(*ana_, list, "0000000050"));
  // The client is told of an incident, never the driver's text.
  EXPECT_NE(std::string::npos, error.find("a ocorrência foi registrada no servidor")) << error;
  // The trigger's message stands for any database error; its text must stay on the server.
  EXPECT_EQ(std::string::npos, error.find("falha injetada")) << error;
  // By the failure 149 items had gone in. Equal snapshots mean that those, the launch, the
  // balances and the number drawn were all rolled back.
  EXPECT_EQ(before, Snapshot());
  EXPECT_EQ("", LedgerProblems());

  // PostgreSQL needs the table named to drop a trigger, SQLite does not accept it. The function
  // stays behind there, but nothing calls it any more.
  Db().Raw("DROP TRIGGER FAIL_ITEM" + std::string(GetParam() == Backend::Sqlite ? "" : " ON ITLANCTOEST"));
  // Sends the list read before the failure: as nothing was posted, it is still current and a user
  // may simply try again.
  auto answer = ana_->Call(kRetMan, "GetAtualEstoq", PostArgs(*ana_, list, "0000000050"));
  ASSERT_TRUE(answer[0].IsNull() && answer[1].IsNull()) << Log(answer);
  // One launch item for each of the 200 lines; lines on the same position are not merged.
  EXPECT_EQ(200, Count("SELECT COUNT(*) FROM ITLANCTOEST I JOIN LANCTOEST L ON L.CDFILIAL = I.CDFILIAL AND "
                       "L.NRLANCESTQ = I.NRLANCESTQ WHERE L.DSLANCTOEST LIKE '%0000000050%'"));
  EXPECT_EQ(0, Count("SELECT COUNT(*) FROM ITRETIRADAEST WHERE NRORDPROD = '0000000050' AND NRLANCESTQ IS NULL"));
  EXPECT_EQ(0, Count("SELECT COUNT(*) FROM LOTITRETIEST WHERE NRRETEST = 'R000000050' AND NRSEQUITEM IS NULL"));
  // LB: 99 x 1.5 out (line 7 is the return); LA: 80 x 1 out, 0.5 back; L1: 20 x 1 out.
  EXPECT_DOUBLE_EQ(150 - 148.5, Balance("P101", "LB"));
  // 150 - 80 + 0.5 = 70.5: the return adds to the lot, so its launch item has the opposite sign of
  // the withdrawals.
  EXPECT_DOUBLE_EQ(150 - 80 + 0.5, Balance("P100", "LA"));
  EXPECT_DOUBLE_EQ(1000 - 20, Balance("P100", "L1"));
  EXPECT_EQ("", LedgerProblems());
  // Once more: nothing.
  const std::string posted = Snapshot();
  // The same old list a third time. Its marks are still set, but the inputs now carry their
  // launch.
  ana_->Call(kRetMan, "GetAtualEstoq", PostArgs(*ana_, list, "0000000050"));
  EXPECT_EQ(posted, Snapshot());
}

// ---------------------------------------------------------------------------
// The order's own lot

TEST_P(StockUpdateTest, TheOrdersLotTakesTheEarliestValidityOfTheSemiFinishedLotsItConsumed) {
  // The last argument is the validity in days: SA 40, SB 20, SC 5 and LP 2. The two shortest
  // belong to lots that must not count, so taking either by mistake changes the result.
  AddLot("P300", "SA", 10, 40);
  AddLot("P300", "SB", 10, 20);
  AddLot("P300", "SC", 10, 5);  // withdrawn but not posted: does not count
  AddLot("P101", "LP", 10, 2);  // no semi-finished product
  // SC is left out here on purpose, because Post would book each line of the order.
  AddOrder("0000000060", {{"P300", "SA", "R", 1}, {"P300", "SB", "R", 1}, {"P101", "LP", "R", 1}});
  auto answer = Post(*ana_, "0000000060");
  ASSERT_TRUE(answer[0].IsNull() && answer[1].IsNull()) << Log(answer);
  {
    db::Transaction tx(Db(), true);
    // Added after the posting, so SC's item has no launch. It hangs on input 0001, the one that
    // drew on SA.
    AddLotItem("R000000060", "0001", "P300", "002", "R", "SC", 1, today_);
    tx.Commit();
  }
  const A args = {"0000000060", "A", "0001", "P300", "PF1", "P300"};
  // The answer is 1 where a validity was set and 0, further down, where the order consumed no
  // semi-finished lot.
  EXPECT_EQ(1, ana_->Call(kRetMan, "DataSemiacabado", args).AsInteger());
  // The earlier of 40 and 20 days. B0000000060 is the lot AddOrder named for this order.
  EXPECT_DOUBLE_EQ(today_ + 20, Db().QueryValue("SELECT DTVALILOTE FROM LOTE WHERE CDPRODUTO = 'P300' AND "
                                                "NRLOTEESTQ = 'B0000000060'")
                                    .AsFloat());
  // An order that consumed none keeps its lot as it is.
  EXPECT_EQ(0, ana_->Call(kRetMan, "DataSemiacabado", {kOrder, "A", "0001", "P300", "PF1", "P100"}).AsInteger());
  auto caio = LoginAs("CAIO", "caio3");
  // The permission is checked on this call as well, with arguments that have just worked for ANA.
  EXPECT_EQ("forbidden: DataSemiacabado: o operador CAIO não possui a permissão ALOP",
            ErrorOf(*caio, kRetMan, "DataSemiacabado", args));
}

// A database whose launch numbers came from SEQUENCIA, given the launches'
// own sequence by --init (PostgreSQL): its numbers go on past every number
// used before, whether another branch's row holds the largest or a launch
// written by other means does; SQLite goes on with the branch's row.
TEST_P(StockUpdateTest, LaunchNumbersGoOnPastTheNumbersUsedBeforeTheSchemaUpgrade) {
  const bool sqlite = Db().dialect().is_sqlite();
  AddLot("P101", "LQ", 10);
  AddOrder("0000000061", {{"P101", "LQ", "R", 1}});
  const struct {
    const char* order;
    std::int64_t other_branch;  // the LANCTOEST row of branch 0002
    const char* written;        // a launch of branch 0001 not numbered by the row
    const char* expected;       // on PostgreSQL
  } cases[] = {{kOrder, 85, "0000000070", "0000000086"}, {"0000000061", 90, "0000000120", "0000000121"}};
  for (const auto& c : cases) {
    // The database as the schema version before the sequence left it.
    if (!sqlite) Db().Raw("DROP SEQUENCE sq_lanctoest");
    Db().Exec("DELETE FROM VERSAOESQUEMA WHERE NRVERSAO >= 8");
    Db().Exec("DELETE FROM SEQUENCIA WHERE NMSEQUENCIA = 'LANCTOEST' AND CDFILIAL = '0002'");
    Db().Exec("INSERT INTO SEQUENCIA (NMSEQUENCIA, CDFILIAL, NRULTIMO) VALUES ('LANCTOEST', '0002', ?)",
              {c.other_branch});
    for (const char* number : {c.written, "AJUSTE 99"})
      Db().Exec("INSERT INTO LANCTOEST (CDFILIAL, NRLANCESTQ, DTLANCTOEST, DSLANCTOEST, CDOPERADOR, DTREGISTRO) "
                "VALUES ('0001', ?, ?, 'AJUSTE', 'ANA', ?) ON CONFLICT DO NOTHING",
                {number, today_, today_});
    const auto row =
        Db().QueryValue("SELECT NRULTIMO FROM SEQUENCIA WHERE NMSEQUENCIA = 'LANCTOEST' AND CDFILIAL = '0001'");
    char next[16];
    std::snprintf(next, sizeof next, "%010lld", static_cast<long long>(row.IsNull() ? 1 : row.AsInteger() + 1));
    InitSchema(uri_);
    auto answer = Post(*ana_, c.order);
    ASSERT_TRUE(answer[0].IsNull() && answer[1].IsNull()) << Log(answer);
    EXPECT_EQ(sqlite ? std::string(next) : c.expected,
              Db().QueryValue("SELECT NRLANCESTQ FROM LANCTOEST WHERE DSLANCTOEST LIKE ?",
                              {"Lanc.%" + std::string(c.order) + "%"})
                  .AsString())
        << c.order;
  }
  EXPECT_EQ("", LedgerProblems());
}

// Runs each test once on SQLite and once on PostgreSQL, so the SQL in the tests has to be valid
// for both unless a test branches on GetParam().
INSTANTIATE_TEST_SUITE_P(Backends, StockUpdateTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql),
                         BackendName);

}  // namespace
}  // namespace server::testing
