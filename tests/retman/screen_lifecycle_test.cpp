// Opening and closing the withdrawal screen: what the host sees around the
// start-up call and what a close the operator holds back leaves in place.
#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;

TEST_F(ScreenTest, CursorIsTheDefaultOnceTheScreenIsShown) {
  // The host shows the hourglass while it loads the package.
  app().SetCursor(kit::Cursor::HourGlass);
  ASSERT_TRUE(Start(Variant()));
  EXPECT_EQ(app().GetCursor(), kit::Cursor::Default);
}

TEST_F(ScreenTest, KeepingAnEditOnCloseKeepsTheScreenAndTheOrderHeld) {
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1001", "A");
  TfrmRetMan& s = screen();
  s.RetMan().SetAcaoRetiradaOp("0001", s.Context().cdsInsuPrev->FieldByName("NRRETEST").AsString(), "0000001001", "A",
                               s.Context().cdsInsuPrev->FieldByName("CDPRODUTO").AsString(), "DEMO", "EDICAO");
  s.Context().cdsInsuPrev->Edit();
  desk().Answer("Cancela as alterações efetuadas?", kit::mrNo);
  app().CloseForm(s);
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  ASSERT_EQ(RetManModule::Of(app()).frmRetMan(), &s);
  EXPECT_TRUE(s.Visible());
  EXPECT_EQ(s.Context().cdsInsuPrev->State(), kit::DataSetState::Edit);
  EXPECT_TRUE(vars().bostCriado);
  EXPECT_TRUE(app().OnMessage);  // the key rule still applies
  EXPECT_TRUE(s.Context().netRetMan.Connected());
  // Not released: the order is still this operator's.
  EXPECT_EQ(server_.QueryValue("SELECT COUNT(*) FROM TRAVAOP WHERE NRORDPROD = '0000001001'").AsInteger(), 1);
  s.Context().cdsInsuPrev->Cancel();
}

}  // namespace
}  // namespace retman

namespace retman {
namespace {

using kit::Variant;

TEST_F(ScreenTest, UnplannedInputPermissionNeedsTheWholeOperatorCode) {
  // DEMO loses the group that may add unplanned inputs; another operator
  // whose code begins with DEMO holds it.
  server_.Exec("UPDATE OPERADOR SET CDGRUPOPER = '02' WHERE CDOPERADOR = 'DEMO'");
  server_.Exec("CREATE TABLE OPCOPIA AS SELECT * FROM OPERADOR WHERE CDOPERADOR = 'JOAO'");
  server_.Exec("UPDATE OPCOPIA SET CDOPERADOR = 'DEMO2', CDGRUPOPER = '01'");
  server_.Exec("INSERT INTO OPERADOR SELECT * FROM OPCOPIA");
  ASSERT_TRUE(Start(Variant()));
  EXPECT_FALSE(screen().Context().cdsPermissoes->IsEmpty());
  EXPECT_FALSE(vars().boInsumoNPrev);
}

TEST_F(ScreenTest, UnplannedInputPermissionIgnoresCase) {
  host_.operador = "demo";
  ASSERT_TRUE(Start(Variant()));
  EXPECT_TRUE(vars().boInsumoNPrev);
}

TEST_F(ScreenTest, WeighingParameterWithoutWeighingStartShowsNoChoice) {
  server_.Exec("UPDATE PARAMAN SET IDUTBALCWTFECHOP = 'S' WHERE CDFILIAL = '0001'");
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1001", "A");
  ASSERT_TRUE(app().CloseForm(screen()));
  for (const auto& shown : desk().Transcript()) EXPECT_NE(shown.what, "custom") << shown.caption;
  EXPECT_EQ(RetManModule::Of(app()).frmRetMan(), nullptr);
}

TEST_F(ScreenTest, FailingReturnToWeighingKeepsTheScreenAndTheOrderHeld) {
  server_.Exec("UPDATE PARAMAN SET IDUTBALCWTFECHOP = 'S' WHERE CDFILIAL = '0001'");
  // The database refuses to drop the weighing movements.
  server_.Exec("CREATE TRIGGER KEEP_PESAGEM BEFORE DELETE ON MOVIPESAGEM BEGIN SELECT RAISE(ABORT, 'kept'); END");
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("", "1001", "A");
  TfrmRetMan& s = screen();
  s.RetMan().SetAcaoRetiradaOp("0001", s.Context().cdsInsuPrev->FieldByName("NRRETEST").AsString(), "0000001001", "A",
                               s.Context().cdsInsuPrev->FieldByName("CDPRODUTO").AsString(), "DEMO", "EDICAO");
  vars().boConfPesagem = true;  // as if opened from the weighing confirmation
  desk().Choose("Qual ação deseja tomar?", 0);  // "Retornar a pesagem"
  desk().SetAutoAcknowledge(true);
  app().SetCursor(kit::Cursor::HourGlass);
  EXPECT_FALSE(app().CloseForm(s));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  ASSERT_EQ(RetManModule::Of(app()).frmRetMan(), &s);
  EXPECT_TRUE(s.Visible());
  EXPECT_EQ(app().GetCursor(), kit::Cursor::Default);
  EXPECT_EQ(server_.QueryValue("SELECT COUNT(*) FROM MOVIPESAGEM WHERE NRORDPROD = '0000001001'").AsInteger(), 2);
  EXPECT_EQ(server_.QueryValue("SELECT COUNT(*) FROM TRAVAOP WHERE NRORDPROD = '0000001001'").AsInteger(), 1);
  vars().boConfPesagem = false;
}

}  // namespace
}  // namespace retman
