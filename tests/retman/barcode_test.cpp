// The barcode tool as the operator runs it on order 1001 of the demo plant:
// labels typed into the kit's reading dialog as a scanner types them, what
// gets marked, what the log window lists under its caption, what the server
// was asked and what the database then holds.
//
// Order 1001's planned inputs (by product): 0000000100 resin (450, one
// withdrawal of RA2405-118), 0000000101 titanium (250, a withdrawal and a
// return of TI2404-220), 0000000102 calcite (200, no lot item), 0000000104
// water. The branch's label layout: "branch;tree code;warehouse;location;
// lot;sub-lot;quantity".

#include <string>
#include <vector>

#include "call_log.h"
#include "kit/data/format.h"
#include "kit/routines/codbarprod.h"
#include "kit/ui/utf8.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;
using retman::testing::CallLog;

constexpr const char* kProdInv =
    "Alguns produtos não fazem parte da ordem de produção ou já foram retirados do estoque";
constexpr const char* kLoteInv = "Alguns itens não tiveram todos os lotes previstos identificados ";
constexpr const char* kQtInv =
    "A quantidade prevista difere da quantidade verificada na leitura do código de barras de alguns itens ou os "
    "mesmos já foram retirados.";
constexpr const char* kErroCodBar = "Favor verificar as inconsistências identificadas na leitura do código de barras:";

// A label of the demo layout; without quantity when `qty` is empty, and
// without lot and quantity when the layout carries neither.
std::string Label(const char* tree, const char* lot, const char* qty, const char* wh = "000001") {
  std::string l = std::string("0001;") + tree + ";" + wh + ";000001";
  if (lot) l += std::string(";") + lot + ";0001";
  if (qty) l += std::string(";") + qty;
  return l;
}

class BarcodeTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    host_.data_proc = kit::Today();
  }
  // The mode, and what the labels carry (which the check mode checks).
  void Mode(const char* mode, const char* lots = "S", const char* quantity = "S") {
    server_.Exec("UPDATE PARAMAN SET IDCODBARRA = ? WHERE CDFILIAL = '0001'", {mode});
    server_.Exec("UPDATE PARAMIMPEST SET IDUTLTSUBCODBAR = ?, IDUTQTCODBARRA = ? WHERE CDFILPARIMPEST = '0001'",
                 {lots, quantity});
  }
  void Open() {
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("", "1001", "A");
  }
  kit::ClientDataSet& ip() { return *screen().Context().cdsInsuPrev; }
  // The products whose inputs are marked, in list order.
  std::string Marked() {
    std::string out;
    kit::ClientDataSet& l = ip();
    const int keep = l.RecNo();
    for (l.First(); !l.Eof(); l.Next())
      if (l.FieldByName("IDCHECK").AsString() == "S") out += l.FieldByName("CDPRODUTO").AsString() + " ";
    l.SetRecNo(keep);
    return out;
  }
  // Scans the labels, confirms, and runs the tool from its button.
  void Scan(std::vector<std::string> labels, bool confirm = true) {
    kit::Codbarprod::ScriptRead(desk(), app(), std::move(labels), confirm);
    app().Click(screen().Get<kit::TButtonFlat>("sbtCodBarras"));
  }
  // The next log window's caption and lines, closed as the operator reads it.
  void ExpectLog(std::string* caption, std::vector<std::string>* lines) {
    desk().OnModal("TfrmLogAtuEst", [this, caption, lines](kit::Form& f) {
      *caption = f.Caption();
      kit::ClientDataSet& ds = *f.Get<kit::TNewDBGrid>("dbGeral").DataSet();
      for (ds.First(); !ds.Eof(); ds.Next()) lines->push_back(ds.FieldByName("DSERRO").AsString());
      app().Click(f.Get<kit::TButtonFlat>("sbtConfirm"));
    });
  }
  std::string Items(const char* product) {
    std::string out;
    for (int i = 0;; ++i) {
      const std::string where =
          " FROM LOTITRETIEST L JOIN ITRETIRADAEST I ON I.CDFILIAL = L.CDFILIAL AND I.NRRETEST = L.NRRETEST AND "
          "I.NRSEQRETPROD = L.NRSEQRETPROD WHERE I.NRORDPROD = '0000001001' AND L.CDPRODUTO = '" +
          std::string(product) + "' ORDER BY L.NRSEQRETLOTE LIMIT 1 OFFSET " + std::to_string(i);
      const Variant seq = server_.QueryValue("SELECT L.NRSEQRETLOTE" + where);
      if (seq.IsNull()) break;
      out += seq.AsString() + " " + server_.QueryValue("SELECT L.IDTPRETEST" + where).AsString() + " " +
             server_.QueryValue("SELECT L.NRLOTEESTQ" + where).AsString() + " " +
             kit::FormatFloat("0.###", server_.QueryValue("SELECT L.QTRETPROD" + where).AsFloat()) + "\n";
    }
    return out;
  }
};

TEST_F(BarcodeTest, ACancelledDialogOrNothingReadMarksNothing) {
  Mode("C", "S", "S");
  Open();
  CallLog calls;
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed empty" : "cancelled");
    Scan(confirm ? std::vector<std::string>{} : std::vector<std::string>{Label("01.001.0001", "RA2405-118", "450")},
         confirm);
    ASSERT_NE(nullptr, screen().Barcode().cdsLeitura());
    EXPECT_TRUE(screen().Barcode().cdsLeitura()->IsEmpty());
    EXPECT_EQ("", Marked());
    EXPECT_EQ(0, vars().inContCheck);
  }
  EXPECT_EQ(0, calls.Calls("setGravaProd"));
  EXPECT_TRUE(desk().Failures().empty());
}

TEST_F(BarcodeTest, AnUnplannedProductIsLoggedWhileTheOtherLabelsAreMarked) {
  Mode("N");
  // A long name: the log line is cut at 150 characters.
  server_.Exec("UPDATE PRODUTO SET NMPRODUTO = ? WHERE CDPRODUTO = '0000000200'",
               {std::string("LATA METALICA 3,6 L ") + std::string(60, 'X')});
  Open();
  std::string caption;
  std::vector<std::string> lines;
  ExpectLog(&caption, &lines);
  Scan({Label("01.001.0001", "RA2405-118", "300"), Label("02.001.0001", "", "10", "000002"),
        Label("01.001.0002", "TI2404-220", "250")});
  EXPECT_EQ(kErroCodBar, caption);
  const std::string line = "02.001.0001 - LATA METALICA 3,6 L " + std::string(30, 'X') + " - " + kProdInv;
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(kit::utf8::Left(line, 150), lines[0]);
  EXPECT_EQ(150u, kit::utf8::Length(lines[0]));
  EXPECT_EQ("0000000100 0000000101 ", Marked());
  EXPECT_EQ(2, vars().inContCheck);
  // The stock update follows the marks.
  EXPECT_TRUE(screen().mnuAtuEst->Enabled());
  // Each reading keeps the verdict of the run.
  kit::ClientDataSet& read = *screen().Barcode().cdsLeitura();
  std::string verdicts;
  for (read.First(); !read.Eof(); read.Next()) verdicts += read.FieldByName("IDOK").AsString();
  EXPECT_EQ("SNS", verdicts);
}

TEST_F(BarcodeTest, OnlyL1OfAnInputPlannedWithL1AndL2IsLoggedAndAnInputWithoutLotsPasses) {
  Mode("C", "S", "N");
  // The resin input draws on a second lot.
  const Variant ret = server_.QueryValue(
      "SELECT NRRETEST FROM ITRETIRADAEST WHERE NRORDPROD = '0000001001' AND CDPRODUTO = '0000000100'");
  server_.Exec(
      "INSERT INTO LOTITRETIEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE, IDTPRETEST, CDALMOXARIFE, "
      "CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCRETDEV, QTRETPROD, QTDEVRETPROD, CDOPERADORRETI, DTRETIRADA) "
      "SELECT CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, '002', 'R', '000001', '000001', 'RA2406-080', '0001', "
      "DTLANCRETDEV, 150, 0, 'DEMO', DTRETIRADA FROM LOTITRETIEST WHERE NRRETEST = ? AND CDPRODUTO = '0000000100'",
      {ret});
  Open();
  std::string caption;
  std::vector<std::string> lines;
  ExpectLog(&caption, &lines);
  // The titanium's lot is read after the calcite: it is found among all readings.
  Scan({Label("01.001.0001", "RA2405-118", nullptr), Label("01.001.0003", "CC2405-002", nullptr),
        Label("01.001.0002", "TI2404-220", nullptr)});
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(std::string("01.001.0001 - RESINA ALQUIDICA MEDIA 60% - ") + kLoteInv, lines[0]);
  EXPECT_EQ("0000000101 0000000102 ", Marked());
  EXPECT_EQ(2, vars().inContCheck);
}

// The layout read again for the check fails (its table gone while the
// dialog was open): the reading stops with the server's error, and no label
// counts as checked.
TEST_F(BarcodeTest, AFailedReadOfTheLabelLayoutStopsTheCheckWithTheError) {
  Mode("C", "S", "S");
  Open();
  desk().OnModal("TfrmLeitura", [this](kit::Form& f) {
    auto& edit = f.Get<kit::Edit>("edtLeitura");
    for (const std::string& label : {Label("01.001.0001", "RA2405-118", "450"), Label("01.001.0003", "CC2405-002", "200")})
      app().TypeText(edit, label + "\r");
    server_.Exec("ALTER TABLE PARAMIMPEST RENAME TO PARAMIMPEST_FORA");
    app().Click(f.Get<kit::TButtonFlat>("sbtConfirm"));
  });
  desk().Answer(kit::mrOk);
  CallLog calls;
  EXPECT_FALSE(app().Click(screen().Get<kit::TButtonFlat>("sbtCodBarras")));
  server_.Exec("ALTER TABLE PARAMIMPEST_FORA RENAME TO PARAMIMPEST");
  EXPECT_EQ(0u, desk().PendingAnswers());
  const std::vector<std::string> boxes = desk().BoxTexts();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(0u, boxes[0].rfind("Erro no banco de dados", 0)) << boxes[0];
  EXPECT_EQ("", Marked());
  EXPECT_EQ(0, vars().inContCheck);
  EXPECT_EQ(2, calls.Calls("GetParametrosCodBar"));  // the dialog's, then the first label's check
  EXPECT_FALSE(desk().WaitAnimationVisible());
}

struct QuantityCase {
  const char* name;
  double planned;
  bool passes;
};

class BarcodeQuantityTest : public BarcodeTest, public ::testing::WithParamInterface<QuantityCase> {};

TEST_P(BarcodeQuantityTest, ThreeLabelsOf10And20And30AgainstThePlannedQuantity) {
  Mode("C", "N", "S");
  server_.Exec("UPDATE ITRETIRADAEST SET QTPRERETPROD = ? WHERE NRORDPROD = '0000001001' AND CDPRODUTO = '0000000102'",
               {GetParam().planned});
  Open();
  std::string caption;
  std::vector<std::string> lines;
  if (!GetParam().passes) ExpectLog(&caption, &lines);
  Scan({Label("01.001.0003", nullptr, "10"), Label("01.001.0003", nullptr, "20"), Label("01.001.0003", nullptr, "30")});
  if (GetParam().passes) {
    EXPECT_EQ("0000000102 ", Marked());
    EXPECT_EQ(1, vars().inContCheck);
  } else {
    // Once per label of the product, each cut at 150 characters.
    const std::string line = kit::utf8::Left(std::string("01.001.0003 - CARBONATO DE CALCIO PRECIPITADO - ") + kQtInv, 150);
    EXPECT_EQ((std::vector<std::string>{line, line, line}), lines);
    EXPECT_EQ("", Marked());
    EXPECT_EQ(0, vars().inContCheck);
  }
  EXPECT_TRUE(desk().Failures().empty());
}

INSTANTIATE_TEST_SUITE_P(Planned, BarcodeQuantityTest,
                         ::testing::Values(QuantityCase{"Sixty", 60, true}, QuantityCase{"SixtyAtSixPlaces", 60.0000004, true},
                                           QuantityCase{"JustUnder", 59.99, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BarcodeTest, TwoLabelsOfOneProductMarkItsInputOnce) {
  Mode("N");
  Open();
  // A mark left from before the run is cleared first.
  ASSERT_TRUE(ip().Locate("CDPRODUTO", {Variant("0000000102")}));
  {
    kit::DetachedEvents quiet(ip(), nullptr, kit::kBeforeEdit | kit::kBeforePost | kit::kAfterPost);
    ip().Edit();
    ip().FieldByName("IDCHECK").SetAsString("S");
    ip().Post();
  }
  vars().inContCheck = 1;
  kit::Codbarprod::ScriptRead(desk(), app(), {Label("01.001.0001", "RA2405-118", "100"),
                                              Label("01.001.0001", "RA2406-080", "200")});
  ASSERT_TRUE(app().ChooseMenu(*screen().mnuCodigoBarra));
  EXPECT_EQ("0000000100 ", Marked());
  EXPECT_EQ(1, vars().inContCheck);
  // The list is left on the input of the last matching label, with its lot items.
  EXPECT_EQ("0000000100", ip().FieldByName("CDPRODUTO").AsString());
  EXPECT_EQ("0000000100", screen().Context().cdsLotItRetiEst->FieldByName("CDPRODUTO").AsString());
}

TEST_F(BarcodeTest, WriteModeCallsTheServerOnlyWithAnAcceptedReading) {
  Mode("S");
  Open();
  CallLog calls;
  std::string caption;
  std::vector<std::string> lines;
  ExpectLog(&caption, &lines);
  Scan({Label("02.001.0001", "", "10", "000002")});
  EXPECT_EQ(1u, lines.size());
  EXPECT_EQ(0, calls.Calls("setGravaProd"));
  EXPECT_EQ("", Marked());

  // An accepted label is written: the resin's withdrawal becomes what was read.
  Scan({Label("01.001.0001", "RA2406-080", "120"), Label("01.001.0001", "RA2406-080", "30")});
  EXPECT_EQ(1, calls.Calls("setGravaProd"));
  EXPECT_EQ("002 R RA2406-080 150\n", Items("0000000100"));
  EXPECT_EQ("0000000100 ", Marked());
  // The lot grid shows what the server holds.
  kit::ClientDataSet& li = *screen().Context().cdsLotItRetiEst;
  ASSERT_EQ(1, li.RecordCount());
  EXPECT_EQ("RA2406-080", li.FieldByName("NRLOTEESTQ").AsString());
  EXPECT_TRUE(desk().Failures().empty());
}

TEST_F(BarcodeTest, ARefusedWriteKeepsTheMarksAndTheAfterScrollHandler) {
  Mode("S");
  Open();
  desk().Answer(
      "Operação não permitida: setGravaProd: produto 0000000100: Almoxarifado parametrizado não habilitado para o "
      "operador.",
      kit::mrOk);
  Scan({Label("01.001.0001", "RA2406-080", "120", "000077")});
  EXPECT_EQ("0000000100 ", Marked());
  EXPECT_EQ("001 R RA2405-118 300\n", Items("0000000100"));
  // Moving to another input loads its lot items again.
  ASSERT_TRUE(static_cast<bool>(ip().AfterScroll));
  ASSERT_TRUE(app().GridCellClick(*screen().dbgPadrao, screen().dbgPadrao->ColumnIndex("QTPRERETPROD"), 2));
  EXPECT_EQ("0000000101", screen().Context().cdsLotItRetiEst->FieldByName("CDPRODUTO").AsString());
  EXPECT_EQ(0u, desk().PendingAnswers());
}

}  // namespace
}  // namespace retman

namespace retman {
namespace {

TEST_F(BarcodeTest, WithBothChecksTheLotsOfAProductReadAfterAnotherAreFound) {
  Mode("C", "S", "S");
  Open();
  Scan({Label("01.001.0001", "RA2405-118", "450"), Label("01.001.0002", "TI2404-220", "250")});
  EXPECT_EQ("0000000100 0000000101 ", Marked());
  EXPECT_EQ(2, vars().inContCheck);
  EXPECT_TRUE(desk().Failures().empty());
}

TEST_F(BarcodeTest, AReadingRemovedInTheDialogIsNotReturnedAndAGsTypedIsKept) {
  Mode("N");
  Open();
  // The GS1 label with its separators as a scanner sends them (Ctrl+]).
  const std::string gs1 = std::string("0117891000100032") + '\x1d' + "10CC2405-002" + '\x1d' + "30200";
  kit::Codbarprod::ScriptRead(desk(), app(),
                              {Label("01.001.0001", "RA2405-118", "450"), gs1, Label("01.001.0002", "TI2404-220", "250")},
                              true, {1});
  ASSERT_TRUE(app().ChooseMenu(*screen().mnuCodigoBarra));
  kit::ClientDataSet& read = *screen().Barcode().cdsLeitura();
  std::string rows;
  for (read.First(); !read.Eof(); read.Next())
    rows += read.FieldByName("CDPRODUTO").AsString() + " " + read.FieldByName("NRLOTEESTQ").AsString() + " " +
            read.FieldByName("CDALMOXARIFE").AsString() + "/" + read.FieldByName("CDLOCALESTOQ").AsString() + " " +
            kit::FormatFloat("0.###", read.FieldByName("QTLANCTOEST").AsFloat()) + "\n";
  // The GS1 label's position is the product's default in the branch.
  EXPECT_EQ("0000000102 CC2405-002 000001/000001 200\n0000000101 TI2404-220 000001/000001 250\n", rows);
  EXPECT_EQ("0000000101 0000000102 ", Marked());
}

}  // namespace
}  // namespace retman
