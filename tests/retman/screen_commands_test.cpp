// The record commands of the withdrawal screen as the operator uses them: what
// each enables, what a confirm or delete does to the database (nothing is
// shown as saved that the server does not hold), and the lot item's kind and
// defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/data/format.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;

// The first lot item of order 1001's first planned input (300 withdrawn).
constexpr const char* kFirstLot =
    "FROM LOTITRETIEST WHERE CDFILIAL = '0001' AND NRRETEST = '0000000001' AND NRSEQRETPROD = '0001' "
    "AND NRSEQRETLOTE = '001'";

class CommandsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    host_.data_proc = kit::Today();  // the demo's lot items are launched today
    server_.Exec("UPDATE PARAMAN SET IDALTERARETI = 'S' WHERE CDFILIAL = '0001'");
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("", "1001", "A");
  }
  TfrmRetMan& s() { return screen(); }
  ScreenContext& ctx() { return screen().Context(); }
  kit::TButtonFlat& Button(const std::string& name) { return s().Get<kit::TButtonFlat>(name); }
  // The record commands' states as one line: the operator's view of the tool bar.
  std::string Commands() {
    std::string out;
    for (const char* c : {"Incluir", "Alterar", "Excluir", "Procurar", "Verificar", "Confirmar", "Cancelar",
                          "Imprimir"}) {
      kit::TButtonFlat& b = Button(std::string("sbt") + c);
      out += std::string(c) + (b.Enabled() ? "+ " : "- ");
    }
    return out;
  }
  double StoredQuantity(const char* table_where, const char* column) {
    return server_.QueryValue(std::string("SELECT ") + column + " " + table_where).AsFloat();
  }
};

TEST_F(CommandsTest, EveryCommandFollowsOneRuleOnBothGrids) {
  // Loaded, planned-input grid: the current input is open and in production.
  EXPECT_EQ(Commands(), "Incluir+ Alterar+ Excluir+ Procurar+ Verificar+ Confirmar- Cancelar- Imprimir- ");
  ASSERT_TRUE(app().Click(Button("sbtIncluir")));
  EXPECT_EQ(ctx().cdsInsuPrev->State(), kit::DataSetState::Insert);
  EXPECT_EQ(Commands(), "Incluir- Alterar- Excluir- Procurar- Verificar- Confirmar+ Cancelar+ Imprimir- ");
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(Button("sbtCancelar")));
  // The same state after insert and cancel as after loading.
  EXPECT_EQ(Commands(), "Incluir+ Alterar+ Excluir+ Procurar+ Verificar+ Confirmar- Cancelar- Imprimir- ");
  // The lot grid of the first input (which has lot items): its own state
  // decides. The click in the check column marked the input, and no lot
  // item is deleted while an input is marked.
  ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, 0, 1));
  ASSERT_EQ(vars().inContCheck, 1);
  ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  EXPECT_EQ(Commands(), "Incluir+ Alterar+ Excluir- Procurar+ Verificar+ Confirmar- Cancelar- Imprimir- ");
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  EXPECT_EQ(ctx().cdsLotItRetiEst->State(), kit::DataSetState::Edit);
  EXPECT_EQ(Commands(), "Incluir- Alterar- Excluir- Procurar- Verificar- Confirmar+ Cancelar+ Imprimir- ");
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(Button("sbtCancelar")));
  EXPECT_EQ(Commands(), "Incluir+ Alterar+ Excluir- Procurar+ Verificar+ Confirmar- Cancelar- Imprimir- ");
  // Unmarked again: the lot item may be deleted.
  ASSERT_TRUE(app().FocusControl(*s().dbgPadrao));
  ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, 0, 1));
  ASSERT_EQ(vars().inContCheck, 0);
  ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  EXPECT_EQ(Commands(), "Incluir+ Alterar+ Excluir+ Procurar+ Verificar+ Confirmar- Cancelar- Imprimir- ");
  // Back in the filter nothing is loaded and nothing is enabled.
  ASSERT_TRUE(app().FocusControl(*s().medOrdProd));
  EXPECT_EQ(Commands(), "Incluir- Alterar- Excluir- Procurar- Verificar- Confirmar- Cancelar- Imprimir- ");
}

TEST_F(CommandsTest, AClosedOrderAllowsNoChange) {
  ASSERT_TRUE(app().FocusControl(*s().medOrdProd));
  ASSERT_TRUE(app().TypeText(*s().medOrdProd, "1003"));
  ASSERT_TRUE(app().TypeText(*s().medSubOP, "A"));
  ASSERT_TRUE(app().FocusControl(*s().dbgPadrao));
  ASSERT_EQ(vars().stSituOP, "3");
  // The planned inputs of a closed order are not reloaded either.
  EXPECT_EQ(Commands(), "Incluir- Alterar- Excluir- Procurar+ Verificar- Confirmar- Cancelar- Imprimir- ");
  // Nor are its lot items: no include, alter, delete or refresh.
  ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  EXPECT_EQ(Commands(), "Incluir- Alterar- Excluir- Procurar+ Verificar- Confirmar- Cancelar- Imprimir- ");
}

// A confirm or delete of a lot item reaches the database, and the grid then
// shows what the server holds.
TEST_F(CommandsTest, ConfirmingAChangedLotItemStoresTheTypedQuantity) {
  ASSERT_EQ(StoredQuantity(kFirstLot, "QTRETPROD"), 300.0);
  ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  s().dbgInsuReq->SetSelectedField("QTRETPROD");
  ASSERT_TRUE(app().TypeText("299"));
  ASSERT_TRUE(s().dbgInsuReq->EditorMode());
  // The text open in the cell reaches the record and the database.
  EXPECT_TRUE(app().Click(Button("sbtConfirmar")));
  EXPECT_EQ(ctx().cdsLotItRetiEst->State(), kit::DataSetState::Browse);
  EXPECT_EQ(ctx().cdsLotItRetiEst->ChangeCount(), 0);
  EXPECT_EQ(ctx().cdsLotItRetiEst->FieldByName("QTRETPROD").AsFloat(), 299.0);
  EXPECT_EQ(StoredQuantity(kFirstLot, "QTRETPROD"), 299.0);
  EXPECT_FALSE(Button("sbtCancelar").Enabled());
}

TEST_F(CommandsTest, DeletingALotItemRemovesItFromTheScreenAndTheDatabase) {
  constexpr const char* kCount = "SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = '0001' AND NRRETEST = '0000000001'";
  const std::int64_t stored = server_.QueryValue(kCount).AsInteger();
  ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  kit::ClientDataSet& li = *ctx().cdsLotItRetiEst;
  const int shown = li.RecordCount();
  ASSERT_TRUE(Button("sbtExcluir").Enabled());
  desk().Answer(kit::mrYes);  // the standard delete confirmation
  EXPECT_TRUE(app().Click(Button("sbtExcluir")));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(li.RecordCount(), shown - 1);
  EXPECT_EQ(li.ChangeCount(), 0);
  EXPECT_EQ(server_.QueryValue(kCount).AsInteger(), stored - 1);
}

TEST_F(CommandsTest, LotKindShowsItsNameAndANewItemCarriesTheInputsKeys) {
  ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  const int kind = s().dbgInsuReq->ColumnIndex("IDTPRETEST");
  EXPECT_EQ(s().dbgInsuReq->DisplayText(1, kind), "Retirada");
  ASSERT_TRUE(app().Click(Button("sbtIncluir")));
  kit::ClientDataSet& li = *ctx().cdsLotItRetiEst;
  const kit::ClientDataSet& ip = *ctx().cdsInsuPrev;
  for (const char* key : {"CDFILIAL", "NRRETEST", "NRSEQRETPROD", "CDPRODUTO"}) {
    EXPECT_FALSE(ip.FieldByName(key).AsString().empty()) << key;
    EXPECT_EQ(li.FieldByName(key).AsString(), ip.FieldByName(key).AsString()) << key;
  }
  EXPECT_EQ(li.FieldByName("IDTPRETEST").AsString(), "R");
  EXPECT_EQ(li.FieldByName("IDTPRETEST").DisplayText(), "Retirada");
  EXPECT_EQ(li.FieldByName("IDMANUAL").AsString(), "S");
  EXPECT_EQ(li.FieldByName("DTLANCRETDEV").AsDateTime(), kit::Today());
  // The pick list's texts are stored as their codes.
  li.FieldByName("IDTPRETEST").SetText("Devolvida");
  EXPECT_EQ(li.FieldByName("IDTPRETEST").AsString(), "D");
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(Button("sbtCancelar")));
}

TEST_F(CommandsTest, AReturnInputProposesAReturn) {
  server_.Exec("UPDATE TIPORETI SET IDTIPOMOVI = 'D'");
  ASSERT_TRUE(app().FocusControl(*s().medSubOP));
  ASSERT_TRUE(app().FocusControl(*s().dbgPadrao));
  ASSERT_EQ(ctx().cdsInsuPrev->FieldByName("IDTIPOMOVI").AsString(), "D");
  ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  ASSERT_TRUE(app().Click(Button("sbtIncluir")));
  EXPECT_EQ(ctx().cdsLotItRetiEst->FieldByName("IDTPRETEST").AsString(), "D");
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(Button("sbtCancelar")));
}

TEST_F(CommandsTest, BottomBarFollowsTheCurrentInputAndEmptiesWithTheList) {
  const std::string first = ctx().cdsInsuPrev->FieldByName("NMPRODUTO").AsString();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(s().lblNmProduto->Caption(), first);
  // An insert cancelled: the bar shows the input that is current again.
  ASSERT_TRUE(app().Click(Button("sbtIncluir")));
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(Button("sbtCancelar")));
  EXPECT_EQ(s().lblNmProduto->Caption(), ctx().cdsInsuPrev->FieldByName("NMPRODUTO").AsString());
  EXPECT_FALSE(s().lblNmProduto->Caption().empty());
  // Back in the filter: nothing of the old order stays on the bar.
  ASSERT_TRUE(app().FocusControl(*s().medOrdProd));
  EXPECT_EQ(s().lblNmProduto->Caption(), "");
  EXPECT_EQ(s().lblNrRequesto->Caption(), "");
  EXPECT_FALSE(s().lblRequisicao->Visible());
}

}  // namespace
}  // namespace retman
