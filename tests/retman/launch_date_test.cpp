// The launch-date change as the operator uses it on order 1001 (branch 0001:
// later dates refused, earlier ones within 5 days): the dialog, the server's
// window answers, and the reload of the lot items of the current input. The
// first planned input (the resin, one withdrawal of 300 launched today) is
// marked, which enables the command.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "kit/data/format.h"
#include "retman/tools/launch_date.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;
using tools::TfrmDtLancReti;

// Keys of the resin's lot item. It starts at WHERE, so a statement that takes it must end in a
// space, as the two users below do.
constexpr const char* kResinLot =
    "WHERE CDFILIAL = '0001' AND NRRETEST = '0000000001' AND NRSEQRETPROD = '0001' "
    "AND NRSEQRETLOTE = '001'";

// Fixture that opens the real screen on the marked input and reads the launch date from two sides:
// Stored() asks the database, OnScreen() the client's data set. They differ whenever the server
// changed and the screen did not reload, and the tests rely on that.
class LaunchDateTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    host_.data_proc = kit::Today();
    // The whole day, without a time, so that today_ plus an offset is a date and differences from
    // it count days.
    today_ = std::floor(kit::Today().days);
  }
  void Open() {
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("", "1001", "A");
    // The click in column 0 of row 1 sets the mark. The count and the enabled button are asserted
    // here so that a later failure points at the dialog and not at the marking.
    ASSERT_TRUE(app().GridCellClick(*screen().dbgPadrao, 0, 1));
    ASSERT_EQ(1, vars().inContCheck);
    ASSERT_TRUE(Button().Enabled());
  }
  kit::TButtonFlat& Button() { return screen().Get<kit::TButtonFlat>("sbtAltDtLanc"); }
  // Stored launch date of the resin's lot item, in days from today.
  int Stored() {
    // The cast cuts toward zero, so a stored date that carried a time would show as the wrong
    // offset when negative: -1.5 would read as -1.
    return static_cast<int>(server_.QueryValue(std::string("SELECT DTLANCRETDEV FROM LOTITRETIEST ") + kResinLot).AsFloat() - today_);
  }
  // What the lot grid holds for it: date offset and quantity.
  std::string OnScreen() {
    // Reads the record the data set stands on, so the resin's lot must be the current one. An
    // offset of 9 and a quantity of 300.0 give "9 300".
    kit::ClientDataSet& lots = *screen().Context().cdsLotItRetiEst;
    return std::to_string(static_cast<int>(lots.FieldByName("DTLANCRETDEV").AsDateTime().days - today_)) + " " +
           kit::FormatFloat("0.##", lots.FieldByName("QTRETPROD").AsFloat());
  }
  // A change behind the screen's back: only a reload shows it.
  void ChangeBehindTheScreen() {
    server_.Exec("UPDATE LOTITRETIEST SET QTRETPROD = 299 WHERE CDFILIAL = '0001' AND NRRETEST = '0000000001' AND "
                 "NRSEQRETPROD = '0001' AND NRSEQRETLOTE = '001'");
  }
  double today_ = 0;
};

TEST_F(LaunchDateTest, EachAnswerOfTheBranchWindow) {
  struct Case {
    std::string setup;  // run on branch 0001's parameters first
    int offset;
    std::string box;    // "" when accepted
  };
  // Each limit is tried on both sides: with 2 days allowed ahead, 2 passes and 3 is refused.
  // Earlier dates are refused only when the branch and the stock parameters both say 'N'; with the
  // branch's alone, -1 still passes.
  const Case cases[] = {
      {"", 0, ""},
      {"", -2, ""},
      {"", 1, "Data informada não deve ser maior que a data de processamento."},
      {"", -6, "Data informada fora do período permitido."},
      {"UPDATE PARAMFILIAL SET IDLANCDTMAIFIL = 'S', NRDIASSAIDPDFIL = 2", 2, ""},
      {"UPDATE PARAMFILIAL SET IDLANCDTMAIFIL = 'S', NRDIASSAIDPDFIL = 2", 3, "Data informada fora do período permitido."},
      {"UPDATE PARAMFILIAL SET IDLANCDTMENFIL = 'N'", -1, ""},
      {"UPDATE PARAMFILIAL SET IDLANCDTMENFIL = 'N'; UPDATE PARAMESTOQUE SET IDLANCDTMEN = 'N'", -1,
       "Data informada não deve ser menor que a data de processamento."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + c.setup);
    // Parameters changed by one case stay in the database, so every round first restores the
    // defaults.
    server_.Exec("UPDATE PARAMFILIAL SET IDLANCDTMAIFIL = 'N', NRDIASSAIDPDFIL = 0, IDLANCDTMENFIL = 'S' WHERE "
                 "CDFILIAL = '0001'");
    server_.Exec("UPDATE PARAMESTOQUE SET IDLANCDTMAI = 'N', IDLANCDTMEN = 'S' WHERE CDFILIAL = '0001'");
    // 9 days ahead is an offset no case asks for, so an accepted date, even today's, differs from
    // one left unchanged.
    server_.Exec(std::string("UPDATE LOTITRETIEST SET DTLANCRETDEV = ?, QTRETPROD = 300 ") + kResinLot, {today_ + 9});
    std::string sql = c.setup;
    // Runs each statement of the setup, split at "; ", with the branch's WHERE added. The last
    // case gives two rounds: the first update, then the rest, where find returns npos, the whole
    // text is taken and sql becomes empty. An empty setup runs nothing.
    for (std::size_t at; !sql.empty(); sql = at == std::string::npos ? "" : sql.substr(at + 2)) {
      at = sql.find("; ");
      server_.Exec(sql.substr(0, at) + " WHERE CDFILIAL = '0001'");
    }
    // Opened only after the updates, so the screen loads the date 9 days ahead.
    Open();
    ASSERT_EQ("9 300", OnScreen());
    bool stayed = false;
    // Registered before the click, because the dialog opens and is answered within it.
    desk().OnModal("frmDtLancReti", [&](kit::Form& f) {
      auto& w = dynamic_cast<TfrmDtLancReti&>(f);
      w.depDtLanc->SetDate(Variant(kit::DateTime{today_ + c.offset}));
      app().Click(w.Get<kit::TButtonFlat>("sbtConfirm"));
      // A modal result of 0 means the dialog is still open after the refusal, with the focus back
      // on the date. The handler must then cancel it itself.
      stayed = w.ModalResult() == 0;
      if (stayed) {
        EXPECT_EQ(w.depDtLanc, w.ActiveControl());
        app().Click(w.Get<kit::TButtonFlat>("sbtCancel"));
      }
    });
    if (!c.box.empty()) desk().Answer(c.box, kit::mrOk);
    ASSERT_TRUE(app().Click(Button()));
    // No answer left over proves that the expected box really appeared.
    EXPECT_EQ(0u, desk().PendingAnswers());
    EXPECT_EQ(!c.box.empty(), stayed);
    if (c.box.empty()) {
      EXPECT_EQ(c.offset, Stored());
      EXPECT_EQ(std::to_string(c.offset) + " 300", OnScreen());  // reloaded
    } else {
      EXPECT_EQ(9, Stored());
      EXPECT_EQ("9 300", OnScreen());
    }
    // Acknowledges whatever the closing shows. It is switched off again so that an unexpected box
    // in the next round is not swallowed.
    desk().SetAutoAcknowledge(true);
    app().CloseForm(screen());
    desk().SetAutoAcknowledge(false);
  }
}

TEST_F(LaunchDateTest, CancelAndTheCloseBoxAfterARefusalReloadNothing) {
  Open();
  const std::string before = OnScreen();
  // Cancel: nothing sent.
  desk().OnModal("frmDtLancReti", [&](kit::Form& f) {
    dynamic_cast<TfrmDtLancReti&>(f).depDtLanc->SetDate(Variant(kit::DateTime{today_ - 1}));
    app().Click(f.Get<kit::TButtonFlat>("sbtCancel"));
  });
  // From here the database holds 299 and the screen 300, for both halves of the test: a reload
  // after either one would change OnScreen().
  ChangeBehindTheScreen();
  ASSERT_TRUE(app().Click(Button()));
  EXPECT_EQ(0, Stored());
  EXPECT_EQ(before, OnScreen());
  // A refused date, then the window's close box.
  desk().OnModal("frmDtLancReti", [&](kit::Form& f) {
    dynamic_cast<TfrmDtLancReti&>(f).depDtLanc->SetDate(Variant(kit::DateTime{today_ + 1}));
    app().Click(f.Get<kit::TButtonFlat>("sbtConfirm"));
    app().CloseForm(f);
  });
  desk().Answer("Data informada não deve ser maior que a data de processamento.", kit::mrOk);
  ASSERT_TRUE(app().Click(Button()));
  EXPECT_EQ(0, Stored());
  EXPECT_EQ(before, OnScreen());
}

// The keyboard answers the dialog as its buttons do: Escape cancels, Enter
// in the date confirms it.
TEST_F(LaunchDateTest, EscapeCancelsAndEnterConfirms) {
  Open();
  const std::string before = OnScreen();
  bool closed = false;
  desk().OnModal("frmDtLancReti", [&](kit::Form& f) {
    auto& w = dynamic_cast<TfrmDtLancReti&>(f);
    w.depDtLanc->SetDate(Variant(kit::DateTime{today_ - 1}));
    // The keys go to the focused control, so the date must have the focus for this to test the
    // dialog's keyboard.
    ASSERT_EQ(w.depDtLanc, w.ActiveControl());
    app().PressKey(kit::vk::Escape);
    closed = f.ModalResult() != 0;
  });
  ChangeBehindTheScreen();
  ASSERT_TRUE(app().Click(Button()));
  EXPECT_TRUE(closed);
  EXPECT_EQ(0, Stored());
  EXPECT_EQ(before, OnScreen());
  desk().OnModal("frmDtLancReti", [&](kit::Form& f) {
    dynamic_cast<TfrmDtLancReti&>(f).depDtLanc->SetDate(Variant(kit::DateTime{today_ - 2}));
    app().PressKey(kit::vk::Return);
    closed = f.ModalResult() != 0;
  });
  ASSERT_TRUE(app().Click(Button()));
  EXPECT_TRUE(closed);
  EXPECT_EQ(-2, Stored());
  // The 299 written before the Escape appears only now, which shows that the confirmation reloaded
  // the items and the Escape did not.
  EXPECT_EQ("-2 299", OnScreen());  // reloaded
}

TEST_F(LaunchDateTest, EveryOpeningShowsTodayAgain) {
  Open();
  std::string first, second;
  desk().OnModal("frmDtLancReti", [&](kit::Form& f) {
    auto& w = dynamic_cast<TfrmDtLancReti&>(f);
    first = w.depDtLanc->Text();
    EXPECT_EQ("Alterar Data de Lançamento", w.Caption());
    // A date other than today's is left in the field, so the second opening would show it if the
    // dialog kept its last value.
    w.depDtLanc->SetDate(Variant(kit::DateTime{today_ - 3}));
    app().Click(w.Get<kit::TButtonFlat>("sbtCancel"));
  });
  ASSERT_TRUE(app().Click(Button()));
  desk().OnModal("frmDtLancReti", [&](kit::Form& f) {
    second = dynamic_cast<TfrmDtLancReti&>(f).depDtLanc->Text();
    app().Click(f.Get<kit::TButtonFlat>("sbtCancel"));
  });
  ASSERT_TRUE(app().Click(Button()));
  EXPECT_EQ(kit::FormatDateTime("dd/mm/yyyy", kit::Today()), first);
  EXPECT_EQ(first, second);
}

TEST_F(LaunchDateTest, AServerErrorTextIsReportedAndReloadsNothing) {
  Open();
  // Another operator now edits the order.
  server_.Exec("INSERT INTO SESSAO (NRSESSAO, CDOPERADOR, DSORIGEM, DTINICIO, DTULTIMO, IDINSTANCIA) VALUES "
               "(9999, 'JOAO', 'outra', 0, 0, 'outra')");
  // The lock names order 1001 A by its padded keys and belongs to session 9999 inserted above. The
  // server's message joins the same number and suborder as 0000001001A.
  server_.Exec("INSERT INTO TRAVAOP (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDOPERADOR, NRSESSAO, DTINICIO, DTEXPIRA) "
               "VALUES ('0001', '0000001001', 'A', 'JOAO', 9999, 0, 99999999999)");
  bool stayed = false;
  desk().OnModal("frmDtLancReti", [&](kit::Form& f) {
    dynamic_cast<TfrmDtLancReti&>(f).depDtLanc->SetDate(Variant(kit::DateTime{today_ - 1}));
    app().Click(f.Get<kit::TButtonFlat>("sbtConfirm"));
    // An error text from the server keeps the dialog open just as a refused date does, so it is
    // cancelled by hand.
    stayed = f.ModalResult() == 0;
    app().Click(f.Get<kit::TButtonFlat>("sbtCancel"));
  });
  desk().Answer("A ordem de produção 0000001001A está em edição por JOAO CARLOS PEREIRA.", kit::mrOk);
  ASSERT_TRUE(app().Click(Button()));
  EXPECT_EQ(0u, desk().PendingAnswers());
  EXPECT_TRUE(stayed);
  EXPECT_EQ(0, Stored());
}

}  // namespace
}  // namespace retman
