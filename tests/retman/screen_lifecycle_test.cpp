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
  s.RetMan().SetAcaoRetiradaOp("0001", s.cdsInsuPrev->FieldByName("NRRETEST").AsString(), "0000001001", "A",
                               s.cdsInsuPrev->FieldByName("CDPRODUTO").AsString(), "DEMO", "EDICAO");
  s.cdsInsuPrev->Edit();
  desk().Answer("Cancela as alterações efetuadas?", kit::mrNo);
  app().CloseForm(s);
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  ASSERT_EQ(RetManModule::Instance().frmRetMan(), &s);
  EXPECT_TRUE(s.Visible());
  EXPECT_EQ(s.cdsInsuPrev->State(), kit::DataSetState::Edit);
  EXPECT_TRUE(vars().bostCriado);
  EXPECT_TRUE(app().OnMessage);  // the key rule still applies
  EXPECT_TRUE(s.netRetMan.Connected());
  // Not released: the order is still this operator's.
  EXPECT_EQ(server_.QueryValue("SELECT COUNT(*) FROM TRAVAOP WHERE NRORDPROD = '0000001001'").AsInteger(), 1);
  s.cdsInsuPrev->Cancel();
}

}  // namespace
}  // namespace retman
