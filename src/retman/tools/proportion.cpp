#include "retman/update/proportion.h"

#include "kit/data/format.h"
#include "kit/routines/consiste.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"

namespace retman::update {
namespace {

constexpr std::string_view kRawMaterial = "001";

}  // namespace

void Vd_ProporcaoRetirada(ScreenContext& ctx) {
  kit::ClientDataSet& copy = *ctx.cdsAuxInsuPrev;
  copy.SetFiltered(false);
  copy.SetData(ctx.cdsInsuPrev->Data());
  int with_share = 0, raw = 0;
  double total = 0;
  for (copy.First(); !copy.Eof(); copy.Next()) {
    if (FieldText(copy, "CDTIPOINSU") != kRawMaterial) continue;
    ++raw;
    const kit::Field& share = copy.FieldByName("VRPROPORINSU");
    if (share.IsNull()) continue;
    ++with_share;
    total += kit::Consiste::RoundDec(share.AsFloat(), 2);
  }
  if (with_share == 0) return;
  // Some raw materials with a share and others without.
  if (with_share != raw) contracts::MensErro(ctx.Msg("Prop_Inf"));
  // Compared as the host writes the sum, so 33.33 + 33.33 + 33.34 is 100.
  if (kit::FloatToStr(total) != "100") contracts::MensErro(ctx.Msg("Soma_Prop"));
}

}  // namespace retman::update
