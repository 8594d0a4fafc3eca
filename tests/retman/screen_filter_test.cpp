// The order filter as the operator leaves it: where the focus goes when a
// field fails, what a sub-order typed without an order loads, Enter moving on
// as Tab, and which orders allow the stock evolution.
#include <gtest/gtest.h>

#include <string>

#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;

enum class Field { Branch, Order, SubOrder };

struct LeaveCase {
  const char* name;
  friend void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }
  bool clear_branch;
  const char* order;
  const char* sub;
  Field leave_from;  // the field the operator leaves the panel from
  const char* text;
  Field failing;  // where the focus must end
};

class LeavePanelTest : public ScreenTest, public ::testing::WithParamInterface<LeaveCase> {
 protected:
  kit::MaskEdit* Edit(Field f) {
    TfrmRetMan& s = screen();
    return f == Field::Branch ? s.medCdFilial : f == Field::Order ? s.medOrdProd : s.medSubOP;
  }
};

// Leaving the panel checks all three fields as required; the first that fails
// shows its text and takes the focus, wherever the operator left from.
TEST_P(LeavePanelTest, FocusGoesToTheFailingField) {
  const LeaveCase& c = GetParam();
  ASSERT_TRUE(Start(Variant()));
  TfrmRetMan& s = screen();
  if (c.clear_branch) {
    ASSERT_TRUE(app().TypeText(*s.medCdFilial, "\b\b\b\b"));
  }
  if (*c.order) {
    ASSERT_TRUE(app().TypeText(*s.medOrdProd, c.order));
  }
  if (*c.sub) {
    ASSERT_TRUE(app().TypeText(*s.medSubOP, c.sub));
  }
  ASSERT_TRUE(app().FocusControl(*Edit(c.leave_from)));
  desk().Answer(c.text, kit::mrOk);
  EXPECT_FALSE(app().FocusControl(*s.dbgPadrao));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(s.ActiveControl(), Edit(c.failing));
  EXPECT_FALSE(s.Context().cdsInsuPrev->Active());
}

INSTANTIATE_TEST_SUITE_P(
    Filter, LeavePanelTest,
    ::testing::Values(
        LeaveCase{"NoBranchLeavingFromTheSubOrder", true, "", "", Field::SubOrder, "Filial deve ser informada.",
                  Field::Branch},
        LeaveCase{"NoOrderLeavingFromTheSubOrder", false, "", "", Field::SubOrder,
                  "Ordem de produção deve ser informada.", Field::Order},
        LeaveCase{"NoSubOrderLeavingFromTheOrder", false, "1001", "", Field::Order, "Sub-OP deve ser informada.",
                  Field::SubOrder},
        LeaveCase{"NoSubOrderLeavingFromTheBranch", false, "1001", "", Field::Branch, "Sub-OP deve ser informada.",
                  Field::SubOrder}),
    [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, ASubOrderWithoutAnOrderNamesNoOrder) {
  ASSERT_TRUE(Start(Variant()));
  TfrmRetMan& s = screen();
  ASSERT_TRUE(app().TypeText(*s.medSubOP, "A"));
  desk().Answer("Sub-OP não cadastrada para a ordem de produção informada.", kit::mrOk);
  EXPECT_FALSE(app().PressKey(kit::vk::Tab));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(s.ActiveControl(), s.medSubOP);
  // Nothing of some other open order was taken.
  EXPECT_EQ(s.edtNmProduto->Text(), "");
  EXPECT_EQ(s.edtLote->Text(), "");
  EXPECT_EQ(vars().stSituOP, "");
  EXPECT_EQ(vars().stNrLote, "");
}

TEST_F(ScreenTest, EnterInTheFilterMovesToTheNextFieldAsTabDoes) {
  ASSERT_TRUE(Start(Variant()));
  TfrmRetMan& s = screen();
  ASSERT_EQ(s.ActiveControl(), s.medOrdProd);
  ASSERT_TRUE(app().TypeText("1001\r"));
  EXPECT_EQ(s.medOrdProd->Text(), "0000001001");
  EXPECT_EQ(s.ActiveControl(), s.medSubOP);
  ASSERT_TRUE(app().TypeText("a\r"));
  EXPECT_EQ(s.medSubOP->Text(), "A");
  // Enter on the last field leaves the panel: the order is loaded.
  EXPECT_NE(s.ActiveControl(), s.medSubOP);
  EXPECT_TRUE(s.Context().cdsInsuPrev->Active());
}

// The stock evolution needs an order that is not closed; the fixture's order
// has launches waiting for evolution, so only the situation decides.
struct EvolutionCase {
  const char* name;
  friend void PrintTo(const EvolutionCase& c, std::ostream* os) { *os << c.name; }
  const char* situation;
  bool enabled;
};

class EvolutionCommandTest : public ScreenTest, public ::testing::WithParamInterface<EvolutionCase> {};

TEST_P(EvolutionCommandTest, FollowsTheOrdersSituation) {
  const EvolutionCase& c = GetParam();
  server_.Exec("UPDATE ITLANCTOEST SET IDEVOLESTOQ = 'N' WHERE CDFILIAL = '0001' AND NRLANCESTQ IN "
               "(SELECT NRLANCESTQ FROM ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001003')");
  server_.Exec(std::string("UPDATE ORDPRODUCAO SET IDSITORDPROD = '") + c.situation +
               "' WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001003'");
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1003", "A");
  TfrmRetMan& s = screen();
  ASSERT_FALSE(s.Context().cdsEvolEstq->IsEmpty());
  EXPECT_EQ(vars().stSituOP, c.situation);
  EXPECT_EQ(s.mnuEvolEstq->Enabled(), c.enabled);
  EXPECT_EQ(s.sbtEvolEstq->Enabled(), c.enabled);
  if (c.enabled) {
    // The run evolves what waits; the reloaded list is empty and the command off.
    EXPECT_TRUE(app().Click(*s.sbtEvolEstq));
    EXPECT_TRUE(desk().BoxTexts().empty());
    EXPECT_TRUE(s.Context().cdsEvolEstq->IsEmpty());
    EXPECT_FALSE(s.sbtEvolEstq->Enabled());
  }
}

INSTANTIATE_TEST_SUITE_P(Situations, EvolutionCommandTest,
                         ::testing::Values(EvolutionCase{"InProduction", "2", true},
                                           EvolutionCase{"Closed", "3", false}),
                         [](const ::testing::TestParamInfo<EvolutionCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace retman
