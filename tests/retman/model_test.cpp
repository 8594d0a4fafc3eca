// The screen's datasets as built from their layouts.
#include "retman/model/build.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "retman/model/layout.h"
#include "retman/screen/messages.h"

namespace retman::model {
namespace {

// name:type:size:label:flags, one line per field, flags h(idden) r(ead-only) c(alculated).
std::string Describe(const kit::ClientDataSet& ds) {
  std::string out;
  for (const kit::Field* f : ds.Fields()) {
    out += f->FieldName() + ":" + std::to_string(static_cast<int>(f->DataType())) + ":" +
           std::to_string(f->Size()) + ":" + f->DisplayLabel() + ":" + (f->Visible() ? "" : "h") +
           (f->ReadOnly() ? "r" : "") + (f->Calculated() ? "c" : "") +
           (f->DisplayFormat().empty() ? "" : ":" + f->DisplayFormat()) + "\n";
  }
  return out;
}

TEST(Layout, InsuPrevHasItsThirtyThreeFieldsInOrderIndexedByProduct) {
  auto ds = MakeDataSet(InsuPrev());
  EXPECT_EQ(ds->Name(), "cdsInsuPrev");
  ASSERT_EQ(ds->FieldCount(), 33);
  EXPECT_EQ(ds->IndexFieldNames(), "CDPRODUTO");
  const std::string text = Describe(*ds);
  EXPECT_NE(text.find("NMETAPAPROD:1:60:Etapa de Produção:\n"), std::string::npos) << text;
  EXPECT_NE(text.find("QTPRERETPROD:3:0:Qtde. Prevista::#,##0.000000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("DTRETPROD:5:0:Dt. Retirada:r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("IDEVOLESTOQ:1:20:IDEVOLESTOQ:hc\n"), std::string::npos) << text;
  EXPECT_NE(text.find("VRPROPORINSU:3:0:Prop. de Insumo (%):h:#,##0.00\n"), std::string::npos) << text;
  EXPECT_EQ(ds->Fields().back()->FieldName(), "NRREQUESTO");
}

TEST(Layout, WorkingCopiesDifferOnlyWhereStated) {
  auto aux = MakeDataSet(AuxInsuPrev());
  ASSERT_EQ(aux->FieldCount(), 32);
  EXPECT_EQ(aux->FieldByName("QTPRERETPROD").DisplayFormat(), "#,##0.00000");
  EXPECT_TRUE(aux->FieldByName("VRPROPORINSU").Visible());
  EXPECT_TRUE(aux->FieldByName("CDTIPOINSU").Visible());
  EXPECT_EQ(aux->FindField("NRREQUESTO"), nullptr);

  auto lots = MakeDataSet(LotItRetiEstAux());
  ASSERT_EQ(lots->FieldCount(), 25);
  EXPECT_EQ(lots->Fields().back()->FieldName(), "DTVALILOTE");
  EXPECT_EQ(lots->FieldByName("QTREJRETPROD").DisplayLabel(), "Qt. Reajustada");
  EXPECT_EQ(lots->FieldByName("QTREJRETPROD").DisplayFormat(), "#,##0.00000");
  EXPECT_EQ(lots->FieldByName("VRAPROVPRODRET").DisplayFormat(), "#,##0.000");
  EXPECT_TRUE(lots->FieldByName("CDOPERADORRETI").Visible());
  EXPECT_TRUE(lots->FieldByName("DTRETIRADA").Visible());

  auto items = MakeDataSet(LotItRetiEst());
  ASSERT_EQ(items->FieldCount(), 27);
  EXPECT_EQ(items->IndexFieldNames(), "");
  EXPECT_EQ(items->FieldByName("QTREJRETPROD").DisplayLabel(), "Qt. Retirada");
  EXPECT_FALSE(items->FieldByName("CDOPERADORRETI").Visible());
}

TEST(Layout, PacketFromTheServerFillsByName) {
  auto ds = MakeDataSet(OrdProd());
  kit::DataPacket p;
  p.fields = {{.name = "NRORDPROD", .size = 10, .label = {}},
              {.name = "EXTRA", .size = 3, .label = {}},
              {.name = "NMPRODUTO", .size = 30, .label = {}}};
  p.rows = {{kit::Variant("0000000001"), kit::Variant("x"), kit::Variant("Tinta")}};
  ds->SetData(kit::Variant(std::move(p)));
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->FieldByName("NRORDPROD").AsString(), "0000000001");
  EXPECT_EQ(ds->FieldByName("NMPRODUTO").AsString(), "Tinta");
  EXPECT_TRUE(ds->FieldByName("CDFILIAL").IsNull());
  EXPECT_EQ(ds->FieldByName("NRORDPROD").DisplayLabel(), "Ordem Produção");
}

TEST(Catalogue, EveryKeyOnceWithItsText) {
  const auto& entries = RetManCatalogue();
  EXPECT_EQ(entries.size(), 117u);
  std::set<std::string_view> keys;
  for (const auto& e : entries) {
    EXPECT_TRUE(keys.insert(e.key).second) << e.key;
    EXPECT_FALSE(e.text.empty()) << e.key;
  }
  EXPECT_EQ(keys.count("data_inv"), 0u);  // shown as its own key
}

}  // namespace
}  // namespace retman::model
