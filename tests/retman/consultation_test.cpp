// The product consultation opened from order 1001's first planned input (the
// resin, 01.001.0001): the order's products, the search once typing pauses
// (600 ms on the kit clock), and the stock of the selected product.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/data/format.h"
#include "retman/tools/consultation.h"
#include "kit/ui/keys.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;
using tools::TfrmConsultaProd;

class ConsultationTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    host_.data_proc = kit::Today();
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("", "1001", "A");
  }
  // Runs `script` in the open window.
  void Consult(const std::function<void(TfrmConsultaProd&)>& script) {
    bool ran = false;
    desk().OnModal("frmConsultaProd", [&](kit::Form& f) {
      ran = true;
      script(dynamic_cast<TfrmConsultaProd&>(f));
      app().Click(f.Get<kit::TButtonFlat>("sbtCancel"));
    });
    ASSERT_TRUE(app().Click(screen().Get<kit::TButtonFlat>("sbtConsProd")));
    EXPECT_TRUE(ran);
  }
  // The products the list shows, by code.
  static std::string Listed(TfrmConsultaProd& w) {
    std::string out;
    kit::ClientDataSet& ds = *w.cdsProdCompl;
    const int keep = ds.RecNo();
    for (int r = 1; r <= ds.RecordCount(); ++r) out += ds.DisplayTextAt(r, ds.FieldByName("CDARVPROD")) + " ";
    if (keep > 0) ds.SetRecNo(keep);
    return out;
  }
  static std::string Positions(TfrmConsultaProd& w) {
    std::string out;
    kit::ClientDataSet& ds = *w.cdsPosiEstoq;
    for (int r = 1; r <= ds.RecordCount(); ++r)
      out += ds.DisplayTextAt(r, ds.FieldByName("NRLOTEESTQ")) + " " +
             ds.DisplayTextAt(r, ds.FieldByName("QTTOTALESTOQ")) + "\n";
    return out;
  }
  // What the server holds for the product in branch 0001's own warehouses.
  double Stock(const std::string& product) {
    return server_
        .QueryValue("SELECT COALESCE(SUM(P.QTTOTALESTOQ), 0) FROM POSIESTOQ P JOIN ALMOXARIFE A ON A.CDFILIAL = "
                    "P.CDFILIAL AND A.CDALMOXARIFE = P.CDALMOXARIFE WHERE P.CDFILIAL = '0001' AND P.CDPRODUTO = ? AND "
                    "A.CDCLIENTE IS NULL AND P.QTTOTALESTOQ > 0",
                    {product})
        .AsFloat();
  }
  // Types `text` into the search edit key by key, `gap` ms apart.
  void Type(TfrmConsultaProd& w, const std::string& text, int gap) {
    for (char ch : text) {
      ASSERT_TRUE(app().TypeText(*w.medProcurar, std::string(1, ch)));
      app().AdvanceClock(gap);
    }
  }
  static constexpr const char* kAll = "01.001.0001 01.001.0002 01.001.0003 01.001.0004 01.003.0001 ";
};

TEST_F(ConsultationTest, OpensOnTheInputsProductAndSearchesOnceTheDelayHasPassed) {
  Consult([&](TfrmConsultaProd& w) {
    EXPECT_EQ("Consulta Produto", w.Caption());
    EXPECT_EQ("Código", w.cbbOrdem->Text());
    EXPECT_FALSE(w.Get<kit::TButtonFlat>("sbtConfirm").Visible());
    EXPECT_EQ(w.medProcurar, w.ActiveControl());
    EXPECT_EQ("01.001.0001", w.medProcurar->Text());
    // Listed at once, searched only when the delay has passed.
    EXPECT_EQ(kAll, Listed(w));
    app().AdvanceClock(TfrmConsultaProd::kSearchDelayMs - 1);
    EXPECT_EQ(kAll, Listed(w));
    app().AdvanceClock(1);
    EXPECT_EQ("01.001.0001 ", Listed(w));
    // The usable lot first; the expired one and the one awaiting analysis after it.
    EXPECT_EQ("RA2405-118 975,00000\nRA2406-080 500,00000\nRA2402-031 300,00000\nRA2406-007 800,00000\n", Positions(w));
    EXPECT_EQ(kit::FormatFloat("#,##0.00000", Stock("0000000100")), w.nedDisponivel->Text());
    EXPECT_EQ("2.575,00000", w.nedDisponivel->Text());
    EXPECT_FALSE(w.tmrPesquisa->Enabled());
  });
}

TEST_F(ConsultationTest, EscapeClosesTheWindow) {
  bool closed = false;
  desk().OnModal("frmConsultaProd", [&](kit::Form& f) {
    app().PressKey(kit::vk::Escape);
    closed = f.ModalResult() != 0;
    if (!closed) app().Click(f.Get<kit::TButtonFlat>("sbtCancel"));
  });
  ASSERT_TRUE(app().Click(screen().Get<kit::TButtonFlat>("sbtConsProd")));
  EXPECT_TRUE(closed);
}

TEST_F(ConsultationTest, QuickTypingSearchesOnlyAfterTheLastKey) {
  Consult([&](TfrmConsultaProd& w) {
    app().AdvanceClock(TfrmConsultaProd::kSearchDelayMs);
    ASSERT_EQ("01.001.0001 ", Listed(w));
    // Cleared: every product again, once the delay passes.
    w.medProcurar->Clear();
    app().AdvanceClock(TfrmConsultaProd::kSearchDelayMs);
    EXPECT_EQ(kAll, Listed(w));
    // Keys 300 ms apart never let the search run; it runs 600 ms after the last.
    Type(w, "01.003", 300);
    EXPECT_EQ(kAll, Listed(w));
    app().AdvanceClock(TfrmConsultaProd::kSearchDelayMs - 300 - 1);
    EXPECT_EQ(kAll, Listed(w));
    app().AdvanceClock(1);
    EXPECT_EQ("01.003.0001 ", Listed(w));
    // Water keeps no stock: no position and the server's total of zero.
    EXPECT_EQ("", Positions(w));
    EXPECT_EQ("0,00000", w.nedDisponivel->Text());
  });
}

TEST_F(ConsultationTest, NameAndUnitSearchTakeFreeText) {
  Consult([&](TfrmConsultaProd& w) {
    app().AdvanceClock(TfrmConsultaProd::kSearchDelayMs);
    ASSERT_TRUE(app().SelectItem(*w.cbbOrdem, 1));
    EXPECT_EQ("", w.medProcurar->GetEditMask());
    w.medProcurar->Clear();
    Type(w, "titanio", 50);
    EXPECT_EQ("TITANIO", w.medProcurar->Text());
    app().AdvanceClock(TfrmConsultaProd::kSearchDelayMs);
    EXPECT_EQ("01.001.0002 ", Listed(w));
    EXPECT_EQ("TI2404-220 275,00000\nTI2405-015 1.150,00000\n", Positions(w));
    EXPECT_EQ(kit::FormatFloat("#,##0.00000", Stock("0000000101")), w.nedDisponivel->Text());
    ASSERT_TRUE(app().SelectItem(*w.cbbOrdem, 2));
    w.medProcurar->Clear();
    Type(w, "l", 50);
    app().AdvanceClock(TfrmConsultaProd::kSearchDelayMs);
    EXPECT_EQ("01.003.0001 ", Listed(w));
  });
}

}  // namespace
}  // namespace retman
