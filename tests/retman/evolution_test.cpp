// The stock evolution as the operator runs it on Joinville's order 2001,
// whose carbonate withdrawal (160 kg from lot CC2405-900, 900 kg) was posted
// with stock offline and waits for the evolution. The branch is set here to
// evolve from the screen (stock kept online, orders not closed from the
// weighing), the item still waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>
#include <string>

#include "call_log.h"
#include "kit/data/format.h"
#include "screen_fixture.h"
#include "server/app.h"

namespace retman {
namespace {

using kit::Variant;

constexpr const char* kLaunchOf2001 =
    "(SELECT NRLANCESTQ FROM ITRETIRADAEST WHERE CDFILIAL = '0002' AND NRORDPROD = '0000002001' "
    "AND CDPRODUTO = '0000000102')";

// Records what the progress panel shows each time the screen lets the
// desktop repaint.
class WatchingDesktop : public kit::ScriptedDesktop {
 public:
  std::function<std::string()> look;
  std::vector<std::string> seen;
  void ProcessMessages() override {
    if (look) seen.push_back(look());
  }
};

class EvolutionTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    host_.data_proc = kit::Today();
    today_ = std::floor(kit::Today().days);
    server_.Exec("UPDATE PARAMAN SET IDUTBALCWTFECHOP = 'N' WHERE CDFILIAL = '0002'");
    server_.Exec("UPDATE PARAMFILIAL SET IDESTONLINE = 'S' WHERE CDFILIAL = '0002'");
  }
  void Open() {
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("0002", "2001", "A");
  }
  // Another item of the same launch: `quantity` of `product` at a position.
  void AddItem(const std::string& seq, const std::string& product, const std::string& location,
               const std::string& lot, double quantity, double day) {
    server_.Exec(std::string("INSERT INTO ITLANCTOEST (CDFILIAL, NRLANCESTQ, NRSEQUITEM, CDPRODUTO, CDALMOXARIFE, "
                             "CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCTOEST, QTLANCTOEST, VRLANCTOEST, IDEVOLESTOQ) "
                             "SELECT '0002', ") +
                     kLaunchOf2001 + ", ?, ?, '000001', ?, ?, '0001', ?, ?, 0, 'N'",
                 {seq, product, location, lot, day, quantity});
    server_.Exec("UPDATE POSIESTOQ SET QTTOTALESTOQ = QTTOTALESTOQ + ? WHERE CDFILIAL = '0002' AND CDPRODUTO = ? "
                 "AND CDLOCALESTOQ = ? AND NRLOTEESTQ = ?",
                 {quantity, product, location, lot});
  }
  std::string Evolved() {
    std::string out;
    for (int i = 1; i <= 3; ++i) {
      Variant v = server_.QueryValue(std::string("SELECT IDEVOLESTOQ FROM ITLANCTOEST WHERE CDFILIAL = '0002' AND "
                                                 "NRLANCESTQ = ") +
                                         kLaunchOf2001 + " AND NRSEQUITEM = ?",
                                     {"000" + std::to_string(i)});
      out += v.IsNull() ? "-" : v.AsString();
    }
    return out;
  }
  // End-of-day balance of the carbonate lot `days` from today ("none" without a row).
  std::string Balance(int days) {
    Variant v = server_.QueryValue("SELECT QTESTOQDIA FROM SALDODIA WHERE CDFILIAL = '0002' AND CDPRODUTO = "
                                   "'0000000102' AND NRLOTEESTQ = 'CC2405-900' AND DTSALDO = ?",
                                   {today_ + days});
    return v.IsNull() ? "none" : kit::FormatFloat("0.##", v.AsFloat());
  }
  std::string LedgerProblems() {
    std::string out;
    for (const auto& p : server::CheckLedger(server_.db_uri())) out += p.position + " " + p.what + "\n";
    return out;
  }
  TfrmRetMan& s() { return screen(); }
  // From here on the screen repaints on `watch`, which notes the panel.
  void Watch() {
    watch_.OnFailure = [](const std::string& what) { ADD_FAILURE() << what; };
    watch_.look = [this] {
      return std::string(s().panProgresso->Visible() ? "shown " : "hidden ") +
             std::to_string(s().ggProgresso->Progress()) + "/" + std::to_string(s().ggProgresso->MaxValue()) + " " +
             s().lblProgresso->Caption();
    };
    app().SetDesktop(watch_);
  }
  void TearDown() override {
    app().SetDesktop(desk());
    ScreenTest::TearDown();
  }
  double today_ = 0;
  WatchingDesktop watch_;
};

TEST_F(EvolutionTest, TheWaitingWithdrawalIsEvolvedAndTheCommandTurnsOff) {
  Open();
  ASSERT_TRUE(s().sbtEvolEstq->Enabled());
  ASSERT_TRUE(s().mnuEvolEstq->Enabled());
  EXPECT_EQ("none", Balance(0));
  Watch();
  ASSERT_TRUE(app().Click(*s().sbtEvolEstq));
  EXPECT_EQ("S--", Evolved());
  EXPECT_EQ("740", Balance(0));
  EXPECT_EQ("", LedgerProblems());
  // The panel showed each input's items as they went, then went away.
  const std::string item = "Atualizando estoque do produto: 01.001.0003 CARBONATO DE CALCIO PRECIPITADO";
  // Before the item: its input's gauge at 0 of 1; after it: 1 of 1 and its product.
  auto before = std::find(watch_.seen.begin(), watch_.seen.end(), "shown 0/1 ");
  ASSERT_NE(before, watch_.seen.end());
  ASSERT_NE(before + 1, watch_.seen.end());
  EXPECT_EQ("shown 1/1 " + item, *(before + 1));
  EXPECT_EQ(watch_.seen.back().substr(0, 7), "hidden ");
  EXPECT_FALSE(s().panProgresso->Visible());
  EXPECT_TRUE(watch_.BoxTexts().empty());
  // Nothing waits any more: the reloaded list is empty and the command off.
  EXPECT_TRUE(s().Context().cdsEvolEstq->IsEmpty());
  EXPECT_FALSE(s().sbtEvolEstq->Enabled());
  EXPECT_FALSE(s().mnuEvolEstq->Enabled());
  EXPECT_EQ(1, s().Context().cdsInsuPrev->RecNo());
}

TEST_F(EvolutionTest, AnItemThatWouldTurnTheStockIrregularStopsTheRunAndChangesNothingOfItsOwn) {
  AddItem("0002", "0000000102", "000001", "CC2405-900", -5000, today_);
  AddItem("0003", "0000000103", "000002", "AG2406-500", -10, today_);
  Open();
  desk().Answer("A atualização de estoque de alguns produtos faria com que a posição de estoque se tornasse irregular.",
                kit::mrOk);
  app().Click(*s().sbtEvolEstq);
  EXPECT_EQ(0u, desk().PendingAnswers());
  // The first stays evolved, the refused one waits unchanged, the walk stopped.
  EXPECT_EQ("SNN", Evolved());
  EXPECT_EQ("740", Balance(0));
  EXPECT_EQ("", LedgerProblems());
  EXPECT_FALSE(s().panProgresso->Visible());
  EXPECT_EQ(2, s().ggProgresso->Progress());
  // The list was not reloaded: the command stays on for another try.
  EXPECT_TRUE(s().sbtEvolEstq->Enabled());
  EXPECT_EQ(3, s().Context().cdsEvolEstq->RecordCount());
}

TEST_F(EvolutionTest, WithTheBranchsPermissionTheItemIsEvolvedWithAWarningAndTheWalkGoesOn) {
  server_.Exec("UPDATE PARAMFILIAL SET IDPERMESTNEG = 'S' WHERE CDFILIAL = '0002'");
  AddItem("0002", "0000000102", "000001", "CC2405-900", -5000, today_);
  AddItem("0003", "0000000103", "000002", "AG2406-500", -10, today_);
  Open();
  Watch();
  watch_.Choose("A inclusão do produto 01.001.0003 (CARBONATO DE CALCIO PRECIPITADO) faria com que o seu estoque se "
                "tornasse irregular.",
                0);
  ASSERT_TRUE(app().Click(*s().sbtEvolEstq));
  EXPECT_EQ(0u, watch_.PendingAnswers());
  // The answers' dataset is left without the evolution's fields.
  EXPECT_EQ(0, s().Context().cdsProdEstIrreg->FieldCount());
  EXPECT_EQ("SSS", Evolved());
  EXPECT_EQ("-4260", Balance(0));
  EXPECT_EQ("", LedgerProblems());
  // After the warning the panel went on to the third item.
  auto third = std::find(watch_.seen.begin(), watch_.seen.end(),
                         "shown 3/3 Atualizando estoque do produto: 01.002.0001 SOLVENTE AGUARRAS MINERAL");
  EXPECT_NE(third, watch_.seen.end());
  EXPECT_FALSE(s().sbtEvolEstq->Enabled());
}

TEST_F(EvolutionTest, TheIntervalRunsFromTheEarlierToTheLaterOfMovementAndProcessingDate) {
  struct Case {
    int moved, processing;  // days from today
    std::string balances;   // days -3 .. +1 after the run
    int start, end;         // the interval the screen sends, days from today
  };
  const Case cases[] = {
      {-3, 0, "740 740 740 740 none", -3, 0},   // every day from the movement to the processing date
      {0, -2, "none none none 740 none", -2, 0},  // moved after the processing date: its own day
  };
  auto dmy = [this](int days) {
    const kit::DateParts d = kit::DecodeDate(kit::DateTime{today_ + days});
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.day, d.month, d.year);
    return std::string(text);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moved);
    server_.Exec(std::string("UPDATE ITLANCTOEST SET DTLANCTOEST = ?, IDEVOLESTOQ = 'N' WHERE CDFILIAL = '0002' AND "
                             "NRLANCESTQ = ") +
                     kLaunchOf2001,
                 {today_ + c.moved});
    server_.Exec("DELETE FROM SALDODIA WHERE CDFILIAL = '0002' AND NRLOTEESTQ = 'CC2405-900' AND DTSALDO > ?",
                 {today_ - 20});
    host_.data_proc = kit::DateTime{today_ + c.processing};
    Open();
    retman::testing::CallLog log;
    ASSERT_TRUE(app().Click(*s().sbtEvolEstq));
    EXPECT_TRUE(desk().BoxTexts().empty());
    // The server evolves up to the end and only checks that the interval holds
    // the movement: the start is seen in what the screen asked.
    const std::vector<std::string> asked = log.Traces("SetUpItLancEst");
    ASSERT_EQ(asked.size(), 1u);
    const std::string interval = "de=" + dmy(c.start) + " a=" + dmy(c.end);
    EXPECT_NE(asked[0].find(interval), std::string::npos) << asked[0] << " wants " << interval;
    std::string balances;
    for (int d = -3; d <= 1; ++d) balances += (d > -3 ? " " : "") + Balance(d);
    EXPECT_EQ(c.balances, balances);
    EXPECT_EQ("", LedgerProblems());
    desk().SetAutoAcknowledge(true);
    app().CloseForm(s());
    desk().SetAutoAcknowledge(false);
  }
}

TEST_F(EvolutionTest, WithStockOfflineNothingIsEvolvedButTheListIsReloaded) {
  server_.Exec("UPDATE PARAMFILIAL SET IDESTONLINE = 'N' WHERE CDFILIAL = '0002'");
  Open();
  ASSERT_TRUE(s().sbtEvolEstq->Enabled());
  // Evolved meanwhile at another station: the reloaded list is empty.
  server_.Exec(std::string("UPDATE ITLANCTOEST SET IDEVOLESTOQ = 'S' WHERE CDFILIAL = '0002' AND NRLANCESTQ = ") +
               kLaunchOf2001);
  server_.Exec("INSERT INTO SALDODIA (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTSALDO, "
               "QTMOVDIA, QTESTOQDIA) VALUES ('0002', '0000000102', '000001', '000001', 'CC2405-900', '0001', ?, "
               "-160, 740)",
               {today_});
  // The operator is told why nothing was brought forward.
  desk().Choose("A filial não atualiza o estoque on-line: nenhum item foi evoluído.", 0);
  ASSERT_TRUE(app().Click(*s().sbtEvolEstq));
  EXPECT_EQ(0u, desk().PendingAnswers());
  EXPECT_EQ("S--", Evolved());
  EXPECT_EQ("740", Balance(0));
  EXPECT_EQ("", LedgerProblems());
  EXPECT_EQ(0, s().ggProgresso->Progress());
  EXPECT_TRUE(s().Context().cdsEvolEstq->IsEmpty());
  EXPECT_FALSE(s().sbtEvolEstq->Enabled());
}

// The list was read before another station evolved the item: the walk
// finds nothing waiting and says so.
TEST_F(EvolutionTest, NothingLeftWaitingIsSaid) {
  Open();
  ASSERT_TRUE(s().sbtEvolEstq->Enabled());
  server_.Exec(std::string("UPDATE ITLANCTOEST SET IDEVOLESTOQ = 'S' WHERE CDFILIAL = '0002' AND NRLANCESTQ = ") +
               kLaunchOf2001);
  desk().Choose("Nenhum item desta OP aguardava a evolução do estoque.", 0);
  ASSERT_TRUE(app().Click(*s().sbtEvolEstq));
  EXPECT_EQ(0u, desk().PendingAnswers());
  EXPECT_FALSE(s().sbtEvolEstq->Enabled());
}

// The demo plant as it is: order 1006's film withdrawal of two days ago
// waits, and the command, enabled there, brings the daily balances forward.
TEST_F(EvolutionTest, TheDemosOrder1006IsEvolvedFromTheScreen) {
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1006", "A");
  ASSERT_TRUE(s().sbtEvolEstq->Enabled());
  const std::string launch = "(SELECT NRLANCESTQ FROM ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRORDPROD = "
                             "'0000001006' AND CDPRODUTO = '0000000202')";
  auto film = [&](int days) {
    Variant v = server_.QueryValue("SELECT QTESTOQDIA FROM SALDODIA WHERE CDFILIAL = '0001' AND CDPRODUTO = "
                                   "'0000000202' AND CDALMOXARIFE = '000002' AND DTSALDO = ?",
                                   {today_ + days});
    return v.IsNull() ? std::string("none") : kit::FormatFloat("0.##", v.AsFloat());
  };
  ASSERT_EQ("N", server_.QueryValue("SELECT IDEVOLESTOQ FROM ITLANCTOEST WHERE CDFILIAL = '0001' AND NRLANCESTQ = " +
                                    launch).AsString());
  ASSERT_EQ("none", film(-2));
  ASSERT_TRUE(app().Click(*s().sbtEvolEstq));
  EXPECT_TRUE(desk().BoxTexts().empty());
  EXPECT_EQ("S", server_.QueryValue("SELECT IDEVOLESTOQ FROM ITLANCTOEST WHERE CDFILIAL = '0001' AND NRLANCESTQ = " +
                                    launch).AsString());
  EXPECT_EQ("1450 1450 1450", film(-2) + " " + film(-1) + " " + film(0));
  EXPECT_EQ("", LedgerProblems());
  EXPECT_FALSE(s().sbtEvolEstq->Enabled());
}

TEST_F(EvolutionTest, AnOperatorWithoutMaintenancePermissionIsStopped) {
  host_.operador = "MARIA";
  kit::SetSessionPassword("MARIA", "maria123");
  Open();
  ASSERT_TRUE(s().sbtEvolEstq->Enabled());
  desk().Answer("Operação Bloqueada! Operador não possui permissão de realizar manutenção na Ordem de Produção e "
                "seus Processos.",
                kit::mrOk);
  app().Click(*s().sbtEvolEstq);
  EXPECT_EQ(0u, desk().PendingAnswers());
  EXPECT_EQ("N--", Evolved());
  EXPECT_FALSE(s().panProgresso->Visible());
}

TEST_F(EvolutionTest, CtrlEChoosesTheCommandFromTheMenu) {
  Open();
  ASSERT_TRUE(app().ChooseMenu(*s().mnuEvolEstq));
  EXPECT_EQ("S--", Evolved());
  EXPECT_FALSE(s().mnuEvolEstq->Enabled());
}

}  // namespace
}  // namespace retman
