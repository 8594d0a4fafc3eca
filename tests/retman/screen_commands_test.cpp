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

constexpr const char* kLotsNotSaved =
    "A gravação de lotes de retirada ainda não está disponível nesta versão; nada foi gravado. Cancele a alteração.";

// The first lot item of order 1001's first planned input (300 withdrawn).
constexpr const char* kFirstLot =
    "FROM LOTITRETIEST WHERE CDFILIAL = '0001' AND NRRETEST = '0000000001' AND NRSEQRETPROD = '0001' "
    "AND NRSEQRETLOTE = '001'";

class CommandsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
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
  // The lot grid of the first input (which has lot items): its own state decides.
  ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, 0, 1));
  ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  EXPECT_EQ(Commands(), "Incluir+ Alterar+ Excluir+ Procurar+ Verificar+ Confirmar- Cancelar- Imprimir- ");
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  EXPECT_EQ(ctx().cdsLotItRetiEst->State(), kit::DataSetState::Edit);
  EXPECT_EQ(Commands(), "Incluir- Alterar- Excluir- Procurar- Verificar- Confirmar+ Cancelar+ Imprimir- ");
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(Button("sbtCancelar")));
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
  ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  EXPECT_EQ(Commands(), "Incluir- Alterar- Excluir- Procurar+ Verificar+ Confirmar- Cancelar- Imprimir- ");
}

// Until saving lot items exists, a confirm or delete says so and the database
// and the screen keep what the server holds.
TEST_F(CommandsTest, ConfirmingAChangedLotItemIsRefusedAndTheDatabaseKeepsItsQuantity) {
  ASSERT_EQ(StoredQuantity(kFirstLot, "QTRETPROD"), 300.0);
  ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  ASSERT_TRUE(app().Click(Button("sbtAlterar")));
  s().dbgInsuReq->SetSelectedField("QTRETPROD");
  ASSERT_TRUE(app().TypeText("999"));
  ASSERT_TRUE(s().dbgInsuReq->EditorMode());
  desk().Answer(kLotsNotSaved, kit::mrOk);
  EXPECT_FALSE(app().Click(Button("sbtConfirmar")));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  // The text open in the cell reached the record before the refusal.
  EXPECT_EQ(ctx().cdsLotItRetiEst->FieldByName("QTRETPROD").AsFloat(), 999.0);
  EXPECT_EQ(ctx().cdsLotItRetiEst->State(), kit::DataSetState::Edit);
  EXPECT_TRUE(Button("sbtCancelar").Enabled());
  EXPECT_EQ(StoredQuantity(kFirstLot, "QTRETPROD"), 300.0);
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(Button("sbtCancelar")));
  EXPECT_EQ(ctx().cdsLotItRetiEst->FieldByName("QTRETPROD").AsFloat(), 300.0);
}

struct DeleteCase {
  const char* name;
  friend void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }
  bool lot_grid;
  const char* text;
  const char* count_sql;
};

class DeleteTest : public CommandsTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, DeletingIsRefusedAndTheRowStaysOnScreenAndInTheDatabase) {
  const DeleteCase& c = GetParam();
  const std::int64_t stored = server_.QueryValue(c.count_sql).AsInteger();
  if (c.lot_grid) {
    ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  }
  kit::ClientDataSet& ds = c.lot_grid ? *ctx().cdsLotItRetiEst : *ctx().cdsInsuPrev;
  const int shown = ds.RecordCount();
  ASSERT_TRUE(Button("sbtExcluir").Enabled());
  desk().Answer(kit::mrYes);  // the standard delete confirmation
  desk().Answer(c.text, kit::mrOk);
  EXPECT_FALSE(app().Click(Button("sbtExcluir")));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(ds.RecordCount(), shown);
  EXPECT_EQ(server_.QueryValue(c.count_sql).AsInteger(), stored);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, DeleteTest,
    ::testing::Values(
        DeleteCase{"LotItem", true, kLotsNotSaved,
                   "SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = '0001' AND NRRETEST = '0000000001'"}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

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
