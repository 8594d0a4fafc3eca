// Closing the withdrawal screen after weighing, and a second start-up for
// another order while the screen is open: the choice acts on the order on
// screen only, every question comes before anything is done, and two orders
// never mix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"
#include "server/db/database.h"

namespace retman {
namespace {

using kit::Variant;

constexpr const char* kWeighingRows = "SELECT COUNT(*) FROM MOVIPESAGEM";
constexpr const char* kDropEdit = "Cancela as alterações efetuadas?";

class CloseTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    server_.Exec("UPDATE PARAMAN SET IDUTBALCWTFECHOP = 'S' WHERE CDFILIAL = '0001'");
  }
  std::vector<std::string> CustomBoxes() {
    std::vector<std::string> boxes;
    for (const auto& shown : desk().Transcript())
      if (shown.what == "custom") boxes.push_back(shown.caption);
    return boxes;
  }
  std::int64_t WeighingRows() { return server_.QueryValue(kWeighingRows).AsInteger(); }
};

// From weighing, but no order on screen: whatever the filter's texts would
// list, there is no order to act on, so there is no choice to offer.
struct NoOrderCase {
  const char* name;
  friend void PrintTo(const NoOrderCase& c, std::ostream* os) { *os << c.name; }
  int module;
  bool load_then_retype_branch;
};

class CloseWithoutOrderTest : public CloseTest, public ::testing::WithParamInterface<NoOrderCase> {};

TEST_P(CloseWithoutOrderTest, OffersNoChoiceAndTouchesNoWeighing) {
  const NoOrderCase& c = GetParam();
  host_.modulo = c.module;
  const std::int64_t before = WeighingRows();
  ASSERT_GT(before, 0);
  desk().OnModal("frmRetMan", [&](kit::Form& f) {
    TfrmRetMan& s = screen();
    if (c.load_then_retype_branch) {
      LoadOrder("", "1001", "A");
      ASSERT_TRUE(s.Context().cdsInsuPrev->Active());
      ASSERT_TRUE(app().TypeText(*s.medCdFilial, "0001"));
    }
    app().CloseForm(f);
  });
  ASSERT_TRUE(Start(FixedOrder("", "", true)));
  EXPECT_TRUE(CustomBoxes().empty());
  EXPECT_EQ(WeighingRows(), before);
  EXPECT_TRUE(host_.LoadCalls().empty());
  EXPECT_EQ(RetManModule::Of(app()).frmRetMan(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Filter, CloseWithoutOrderTest,
                         ::testing::Values(NoOrderCase{"NothingTyped", 0, false},
                                           NoOrderCase{"BranchRetypedAfterLoading", 0, true}),
                         [](const ::testing::TestParamInfo<NoOrderCase>& info) { return std::string(info.param.name); });

// From weighing, with an order the server no longer has under the screen's
// keys: the choice cannot act on it, and the operator is told why it is not
// offered before the screen closes.
TEST_F(CloseTest, AnOrderGoneFromTheServerSaysWhyNoWeighingChoiceIsOffered) {
  host_.modulo = 59;
  const std::int64_t before = WeighingRows();
  desk().OnModal("frmRetMan", [&](kit::Form& f) {
    ASSERT_TRUE(screen().Context().cdsInsuPrev->Active());
    // Renumbered by another system behind the screen's back (its rows keep the old keys).
    auto db = server::db::Open(server_.db_uri());
    db->Exec("PRAGMA foreign_keys = OFF");
    db->Exec("UPDATE ORDPRODUCAO SET NRSUBORDPROD = 'B' WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001'");
    desk().Answer("Ordem de produção não cadastrada.", kit::mrOk);
    app().CloseForm(f);
  });
  ASSERT_TRUE(Start(FixedOrder("0000001001", "2", true)));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_TRUE(CustomBoxes().empty());
  EXPECT_EQ(WeighingRows(), before);
  EXPECT_TRUE(host_.LoadCalls().empty());
  EXPECT_EQ(RetManModule::Of(app()).frmRetMan(), nullptr);
}

// Answering No to dropping an edit keeps everything: the weighing movements
// and the closing package are untouched, because the choice only acts once
// every question has been answered.
struct EditKeptCase {
  const char* name;
  friend void PrintTo(const EditKeptCase& c, std::ostream* os) { *os << c.name; }
  int choice;  // button of the weighing box
  bool lot_grid;
};

class CloseKeepingAnEditTest : public CloseTest, public ::testing::WithParamInterface<EditKeptCase> {};

TEST_P(CloseKeepingAnEditTest, KeepsTheWeighingAndStartsNothing) {
  const EditKeptCase& c = GetParam();
  server_.Exec("UPDATE PARAMAN SET IDALTERARETI = 'S' WHERE CDFILIAL = '0001'");
  // "Fechar OP" is offered only for a fully posted order, whose inputs and
  // lot items can no longer be edited; a lot item put in edit past its
  // edit guard stands for the edit there.
  if (c.choice == 2)
    server_.Exec("UPDATE ITRETIRADAEST SET NRLANCESTQ = '9999999999' WHERE CDFILIAL = '0001' AND "
                 "NRORDPROD = '0000001001' AND (NRLANCESTQ IS NULL OR NRLANCESTQ = '')");
  host_.modulo = 59;
  const std::int64_t before = WeighingRows();
  ASSERT_TRUE(Start(FixedOrder("0000001001", "2", false)));
  vars().boConfPesagem = true;  // as if opened from the weighing confirmation
  TfrmRetMan& s = screen();
  ScreenContext& ctx = s.Context();
  kit::ClientDataSet& edited = c.lot_grid ? *ctx.cdsLotItRetiEst : *ctx.cdsInsuPrev;
  ASSERT_TRUE(app().FocusControl(c.lot_grid ? *s.dbgInsuReq : *s.dbgPadrao));
  {
    kit::DetachedEvents unguarded(edited, nullptr, c.choice == 2 ? kit::kBeforeEdit : 0u);
    edited.Edit();
  }
  desk().Choose("Qual ação deseja tomar?", c.choice);
  desk().Answer(kDropEdit, kit::mrNo);
  app().CloseForm(s);
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(RetManModule::Of(app()).frmRetMan(), &s);
  EXPECT_TRUE(s.Visible());
  EXPECT_EQ(edited.State(), kit::DataSetState::Edit);
  EXPECT_EQ(WeighingRows(), before);
  EXPECT_TRUE(host_.LoadCalls().empty());
  edited.Cancel();
  vars().boConfPesagem = false;
}

INSTANTIATE_TEST_SUITE_P(
    Choices, CloseKeepingAnEditTest,
    ::testing::Values(EditKeptCase{"BackToWeighingPlannedInput", 0, false},
                      EditKeptCase{"BackToWeighingLotItem", 0, true},
                      EditKeptCase{"CloseOrderLotItem", 2, true}),
    [](const ::testing::TestParamInfo<EditKeptCase>& info) { return std::string(info.param.name); });

// A second host start-up for another order while the screen is open.
TEST_F(ScreenTest, ASecondHostOrderReplacesTheFirstCompletely) {
  host_.modulo = 59;
  ASSERT_TRUE(Start(FixedOrder("0000001001", "2", false)));
  TfrmRetMan& s = screen();
  s.RetMan().SetAcaoRetiradaOp("0001", s.Context().cdsInsuPrev->FieldByName("NRRETEST").AsString(), "0000001001", "A",
                               s.Context().cdsInsuPrev->FieldByName("CDPRODUTO").AsString(), "DEMO", "EDICAO");
  ASSERT_EQ(server_.QueryValue("SELECT COUNT(*) FROM TRAVAOP WHERE NRORDPROD = '0000001001'").AsInteger(), 1);

  Variant second = FixedOrder("0000001004", "2", false);
  ASSERT_TRUE(Start(second));
  EXPECT_EQ(&screen(), &s);  // no second screen
  // Filter, module variables and the loaded inputs all name the new order.
  EXPECT_EQ(s.medOrdProd->Text(), "0000001004");
  EXPECT_EQ(vars().stNrOrdProd, "0000001004");
  ASSERT_TRUE(s.Context().cdsInsuPrev->Active());
  ASSERT_FALSE(s.Context().cdsInsuPrev->IsEmpty());
  for (s.Context().cdsInsuPrev->First(); !s.Context().cdsInsuPrev->Eof(); s.Context().cdsInsuPrev->Next())
    EXPECT_EQ(s.Context().cdsInsuPrev->FieldByName("NRORDPROD").AsString(), "0000001004");
  EXPECT_FALSE(s.medOrdProd->Enabled());
  // The old order was released before the new one was loaded.
  EXPECT_EQ(server_.QueryValue("SELECT COUNT(*) FROM TRAVAOP WHERE NRORDPROD = '0000001001'").AsInteger(), 0);
  // Check reloads the new order's inputs, and the close releases the new one.
  ASSERT_TRUE(app().Click(s.Get<kit::TButtonFlat>("sbtVerificar")));
  EXPECT_EQ(s.Context().cdsInsuPrev->FieldByName("NRORDPROD").AsString(), "0000001004");
}

TEST_F(ScreenTest, ASecondHostOrderIsRefusedWhileARecordIsBeingEdited) {
  host_.modulo = 59;
  ASSERT_TRUE(Start(FixedOrder("0000001001", "2", false)));
  TfrmRetMan& s = screen();
  ASSERT_TRUE(app().FocusControl(*s.dbgPadrao));
  s.Context().cdsInsuPrev->Edit();
  desk().Answer("A OP 0000001001/A está em alteração nesta tela. Confirme ou cancele a alteração antes de abrir "
                "outra OP.",
                kit::mrOk);
  EXPECT_FALSE(Start(FixedOrder("0000001004", "2", false)));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(s.medOrdProd->Text(), "0000001001");
  EXPECT_EQ(vars().stNrOrdProd, "0000001001");
  EXPECT_EQ(s.Context().cdsInsuPrev->FieldByName("NRORDPROD").AsString(), "0000001001");
  EXPECT_EQ(s.Context().cdsInsuPrev->State(), kit::DataSetState::Edit);
  s.Context().cdsInsuPrev->Cancel();
}

}  // namespace
}  // namespace retman
