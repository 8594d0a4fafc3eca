// The lot inheritance as the operator runs it on demo order 1002: the lots
// the server names replace the lot items of the inputs they are planned for
// (the old items deleted and one new item of the planned quantity inserted
// by one server call, so a refused insert keeps the old ones), a lot without the stock for the planned quantity is
// shown in the log window and its input keeps its items, and the run ends
// with the text that says which of the three ways it went.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/data/format.h"
#include "kit/net/credentials.h"
#include "kit/net/socket_connection.h"
#include "retman/update/update_forms.h"
#include "call_log.h"
#include "kit/ui/keys.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;
using retman::testing::CallLog;

constexpr const char* kTurpentine = "0000000103";  // planned 180; inherits AG2406-002 (1000 in stock)
constexpr const char* kLabel = "0000000201";       // planned 300; inherits EB2406-020 (exactly 300)
constexpr const char* kBase = "0000000300";        // planned 960; BB2406-050 (2000) yes, BB2406-099 (100) no

class InheritanceTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    host_.data_proc = kit::Today();
  }
  void Open() {
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("", "1002", "A");
  }
  kit::TButtonFlat& Heranca() { return screen().Get<kit::TButtonFlat>("sbtHeranca"); }
  // Closing after lots were replaced asks first; Yes lets the screen go.
  void LeaveAsked() {
    desk().Answer("Ao sair da tela, caso a retirada não tenha sido efetuada, todas as alterações realizadas serão "
                  "perdidas. Deseja continuar?",
                  kit::mrYes);
    app().CloseForm(screen());
    EXPECT_EQ(nullptr, RetManModule::Of(app()).frmRetMan());
  }

  std::string Where(const char* product) {
    return " FROM LOTITRETIEST L JOIN ITRETIRADAEST I ON I.CDFILIAL = L.CDFILIAL AND I.NRRETEST = L.NRRETEST "
           "AND I.NRSEQRETPROD = L.NRSEQRETPROD AND I.CDPRODUTO = L.CDPRODUTO WHERE I.CDFILIAL = '0001' "
           "AND I.NRORDPROD = '0000001002' AND L.CDPRODUTO = '" +
           std::string(product) + "'";
  }
  // A product's lot items in the database, one line each, by number.
  std::string Stored(const char* product) {
    std::string out;
    const int n = static_cast<int>(server_.QueryValue("SELECT COUNT(*)" + Where(product)).AsInteger());
    for (int i = 0; i < n; ++i) {
      const std::string at = " ORDER BY L.NRSEQRETLOTE LIMIT 1 OFFSET " + std::to_string(i);
      auto text = [&](const char* c) { return server_.QueryValue(std::string("SELECT L.") + c + Where(product) + at).AsString(); };
      out += text("NRSEQRETLOTE") + " " + text("IDTPRETEST") + " " + text("CDALMOXARIFE") + "/" +
             text("CDLOCALESTOQ") + "/" + text("NRLOTEESTQ") + "/" + text("NRSUBLOTE") + " " +
             kit::FormatFloat("0.###", server_.QueryValue("SELECT L.QTRETPROD" + Where(product) + at).AsFloat()) +
             "\n";
    }
    return out;
  }
  // Three withdrawals of the turpentine, typed in by somebody before.
  void ThreeTurpentineItems() {
    const std::string in = "FROM ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001002' AND CDPRODUTO = '" +
                           std::string(kTurpentine) + "'";
    const std::string ret = server_.QueryValue("SELECT NRRETEST " + in).AsString();
    const std::string seq = server_.QueryValue("SELECT NRSEQRETPROD " + in).AsString();
    const double today = kit::Today().days;
    for (auto [n, loc, lot, q] : {std::tuple{"001", "000002", "AG2405-044", 60.0}, {"002", "000002", "AG2406-002", 70.0},
                                  {"003", "000002", "AG2405-044", 50.0}})
      server_.Exec(
          "INSERT INTO LOTITRETIEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE, IDTPRETEST, "
          "CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCRETDEV, QTRETPROD, QTDEVRETPROD, QTEXTRETPROD, "
          "QTRETLIQPROD, CDOPERADORRETI, DTRETIRADA, IDMANUAL) VALUES ('0001', ?, ?, ?, ?, ?, '000001', ?, ?, "
          "'0001', ?, ?, 0, 0, ?, 'DEMO', ?, 'S')",
          {ret, seq, kTurpentine, n, std::string(n) == "003" ? "D" : "R", loc, lot, today, q, q, today});
  }
};

TEST_F(InheritanceTest, ALotWithoutTheStockIsLoggedWhileTheOthersReplaceTheirInputsItems) {
  ThreeTurpentineItems();
  Open();
  ASSERT_EQ("001 R 000001/000002/AG2405-044/0001 60\n002 R 000001/000002/AG2406-002/0001 70\n"
            "003 D 000001/000002/AG2405-044/0001 50\n",
            Stored(kTurpentine));
  // A line an earlier run left in the log is not this run's.
  kit::ClientDataSet& log = *screen().Context().cdsLogErro;
  log.Append();
  log.FieldByName("DSERRO").SetAsString("PRODUTO DE UMA LEITURA ANTERIOR");
  log.Post();

  std::string caption;
  std::vector<std::string> lines;
  desk().OnModal("frmLogAtuEst", [&](kit::Form& f) {
    auto& w = dynamic_cast<update::TfrmLogAtuEst&>(f);
    caption = w.Caption();
    for (w.cdsErro->First(); !w.cdsErro->Eof(); w.cdsErro->Next())
      lines.push_back(w.cdsErro->FieldByName("DSERRO").AsString());
    // Enter is its OK.
    app().PressKey(kit::vk::Return);
    EXPECT_EQ(w.ModalResult(), kit::mrOk);
  });
  CallLog calls;
  vars().boRecalc = false;
  ASSERT_TRUE(Heranca().Enabled());
  EXPECT_TRUE(app().Click(Heranca()));

  EXPECT_EQ("Lotes sem estoque Disponível", caption);
  EXPECT_EQ(std::vector<std::string>{"Lote/SubLote: BB2406-0990001Quantidade: 100"}, lines);
  EXPECT_EQ(std::vector<std::string>{}, desk().BoxTexts());  // no "HerancaOK"
  EXPECT_FALSE(vars().boRecalc);
  // The three items went, and the inherited lot came in their place, one
  // call per inherited lot.
  EXPECT_EQ("001 R 000001/000002/AG2406-002/0001 180\n", Stored(kTurpentine));
  EXPECT_EQ("001 R 000002/000001/EB2406-020/0001 300\n", Stored(kLabel));
  EXPECT_EQ("001 R 000003/000001/BB2406-050/0001 960\n", Stored(kBase));
  EXPECT_EQ(0, calls.Calls("SetLotItRetiEst"));
  EXPECT_EQ(3, calls.Calls("SetIns_LotItRetEst"));
  // The list was reloaded whole, unfiltered.
  EXPECT_FALSE(screen().Context().cdsInsuPrev->Filtered());
  EXPECT_EQ(5, screen().Context().cdsInsuPrev->RecordCount());
  EXPECT_FALSE(desk().RepaintLocked());
  EXPECT_FALSE(desk().WaitAnimationVisible());
}

TEST_F(InheritanceTest, EveryLotInheritedEndsWithHerancaOKAndAsksBeforeLeaving) {
  server_.Exec("DELETE FROM HERANCALOTE WHERE NRLOTEESTQ = 'BB2406-099'");
  Open();
  desk().Answer("Todos os lotes compátiveis foram substituidos com sucesso! ", kit::mrOk);
  EXPECT_TRUE(app().Click(Heranca()));
  EXPECT_TRUE(vars().boRecalc);
  EXPECT_EQ("001 R 000001/000002/AG2406-002/0001 180\n", Stored(kTurpentine));
  EXPECT_EQ("001 R 000003/000001/BB2406-050/0001 960\n", Stored(kBase));
  EXPECT_EQ("001 R 000002/000001/EB2406-020/0001 300\n", Stored(kLabel));
  LeaveAsked();
}

TEST_F(InheritanceTest, NoInheritableLotShowsHerancaNCadAndChangesNothing) {
  server_.Exec("DELETE FROM HERANCALOTE WHERE NRORDPROD = '0000001002'");
  ThreeTurpentineItems();
  Open();
  vars().boRecalc = true;
  CallLog calls;
  desk().Answer("Não foram encontradas heranças.leitura do código de barras:", kit::mrOk);
  EXPECT_TRUE(app().Click(Heranca()));
  EXPECT_FALSE(vars().boRecalc);
  EXPECT_EQ("001 R 000001/000002/AG2405-044/0001 60\n002 R 000001/000002/AG2406-002/0001 70\n"
            "003 D 000001/000002/AG2405-044/0001 50\n",
            Stored(kTurpentine));
  EXPECT_EQ(0, calls.Calls("SetLotItRetiEst"));
  EXPECT_EQ(0, calls.Calls("GetInsuPrev"));
  EXPECT_FALSE(desk().RepaintLocked());
}

// Another operator at work on the order: the first replacement is refused
// with the lock's text and the run stops there, the items as they were.
TEST_F(InheritanceTest, AnOrderHeldByAnotherOperatorStopsTheRunAtTheFirstReplacement) {
  ThreeTurpentineItems();
  const std::string before = Stored(kTurpentine);
  kit::SocketConnection joao("ZUL47300.rdmRetMan");
  kit::SetSessionPassword("JOAO", "joao123");
  joao.Host = "127.0.0.1";
  joao.Port = server_.port();
  joao.Open();
  kit::SetSessionPassword("DEMO", "demo123");
  const std::string ret = server_.QueryValue("SELECT NRRETEST FROM ITRETIRADAEST WHERE NRORDPROD = '0000001002' "
                                             "AND CDPRODUTO = '0000000103'").AsString();
  ASSERT_TRUE(joao.AppServer("SetAcaoRetiradaOp", {"0001", ret, "0000001002", "A", kTurpentine, "JOAO", "EDICAO"}).ok());
  Open();
  CallLog calls;
  desk().Answer("Operação não permitida: Esta OP já está sendo alterada pelo usuário JOAO CARLOS PEREIRA", kit::mrOk);
  EXPECT_FALSE(app().Click(Heranca()));
  EXPECT_EQ(before, Stored(kTurpentine));
  EXPECT_EQ("", Stored(kLabel));
  EXPECT_EQ(1, calls.Calls("SetIns_LotItRetEst"));
  EXPECT_FALSE(vars().boRecalc);
  EXPECT_FALSE(screen().Context().cdsInsuPrev->Filtered());
  EXPECT_FALSE(desk().RepaintLocked());
  EXPECT_FALSE(desk().WaitAnimationVisible());
  EXPECT_EQ(kit::Cursor::Default, desk().CurrentCursor());
}

// The inherited label lot lies in a warehouse the operator may not use: the
// insert is refused with its text and the label keeps the item it had,
// instead of being left with none.
TEST_F(InheritanceTest, ARefusedInsertKeepsTheInputsItems) {
  server_.Exec("DELETE FROM HERANCALOTE WHERE NRORDPROD = '0000001002' AND CDPRODUTO <> ?", {kLabel});
  const std::string in = "FROM ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001002' AND CDPRODUTO = '" +
                         std::string(kLabel) + "'";
  const double today = kit::Today().days;
  server_.Exec(
      "INSERT INTO LOTITRETIEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE, IDTPRETEST, "
      "CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCRETDEV, QTRETPROD, QTDEVRETPROD, QTEXTRETPROD, "
      "QTRETLIQPROD, CDOPERADORRETI, DTRETIRADA, IDMANUAL) SELECT CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, '001', "
      "'R', '000002', '000001', '', '', ?, 300, 0, 0, 300, 'DEMO', ?, 'S' " + in,
      {today, today});
  const std::string before = Stored(kLabel);
  ASSERT_EQ("001 R 000002/000001// 300\n", before);
  server_.Exec("DELETE FROM OPERLOCAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0001' AND CDALMOXARIFE = '000002'");
  server_.Exec("DELETE FROM OPERALMOX WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0001' AND CDALMOXARIFE = '000002'");
  Open();
  desk().Answer("Operação não permitida: Almoxarifado parametrizado não habilitado para o operador.", kit::mrOk);
  EXPECT_FALSE(app().Click(Heranca()));
  EXPECT_EQ(0u, desk().PendingAnswers());
  EXPECT_EQ(before, Stored(kLabel));
  EXPECT_FALSE(vars().boRecalc);
  EXPECT_FALSE(desk().RepaintLocked());
  EXPECT_FALSE(desk().WaitAnimationVisible());
}

TEST_F(InheritanceTest, ALotOfAProductThatIsNotPlannedIsSkippedSilently) {
  server_.Exec("DELETE FROM HERANCALOTE WHERE NRORDPROD = '0000001002'");
  server_.Exec("INSERT INTO HERANCALOTE (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDPRODUTO, NRLOTEESTQ, NRSUBLOTE) "
               "VALUES ('0001', '0000001002', 'A', '0000000100', 'RA2405-118', '0001')");
  Open();
  CallLog calls;
  desk().Answer("Todos os lotes compátiveis foram substituidos com sucesso! ", kit::mrOk);
  EXPECT_TRUE(app().Click(Heranca()));
  EXPECT_EQ(0, calls.Calls("GetPesqEstMP"));
  EXPECT_EQ(0, calls.Calls("SetIns_LotItRetEst"));
  LeaveAsked();
}

}  // namespace
}  // namespace retman
