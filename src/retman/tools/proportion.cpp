#include "retman/tools/proportion.h"

#include <string>

#include "kit/data/format.h"
#include "kit/routines/consiste.h"
#include "kit/ui/application.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/build.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/model/layout.h"

namespace retman::tools {
namespace {

// The raw materials, whose shares the recalculation divides.
std::string RawMaterialFilter() { return "(CDTIPOINSU = '" + std::string(codes::kInputRawMaterial) + "')"; }

// Whatever ends the recalculation, the copy shows every input again and the
// planned-input grid follows its list again.
class Restore {
 public:
  Restore(kit::ClientDataSet& copy, kit::ClientDataSet& list) : copy_(copy), list_(list) {}
  ~Restore() {
    try {
      if (frozen_) list_.EnableControls();
      copy_.SetFiltered(false);
    } catch (...) {
      // Nothing to report on an unwinding path: the list is reloaded next.
    }
  }
  void Freeze() {
    list_.DisableControls();
    frozen_ = true;
  }
  void Thaw() {
    if (!frozen_) return;
    frozen_ = false;
    list_.EnableControls();
  }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  kit::ClientDataSet& copy_;
  kit::ClientDataSet& list_;
  bool frozen_ = false;
};

// The planned input of the copy's current row in the list; the key is the
// input's own (branch, withdrawal and sequence), since several inputs of
// a stage share one withdrawal.
bool LocateInput(kit::ClientDataSet& list, const std::string& filial, const std::string& withdrawal,
                 const std::string& sequence) {
  return list.Locate("CDFILIAL;NRRETEST;NRSEQRETPROD",
                     {kit::Variant(filial), kit::Variant(withdrawal), kit::Variant(sequence)},
                     kit::LocateOptions{.case_insensitive = true});
}

void Recalculate(ScreenContext& ctx, int with_share) {
  if (with_share == 0) contracts::MensErro(ctx.Msg("Propor_Inf"));
  if (!contracts::ConfirmMsg(ctx.form.msgPadrao(), "Recalc_Insumo_Propor")) return;
  const ModuleVars& v = ctx.vars;
  auto cdsMaxQtInsumo = model::MakeDataSet(model::MaxQtInsumo());
  {
    contracts::WaitAnimation wait(ctx.form, 6);
    ctx.RetMan().getMaxInsumo(*cdsMaxQtInsumo, v.stFilial, v.stNrOrdProd, v.stNrSubOrdProd);
  }
  cdsMaxQtInsumo->First();
  const double total = cdsMaxQtInsumo->FieldByName("VRCALC").AsFloat();

  kit::ClientDataSet& copy = *ctx.cdsAuxInsuPrev;
  kit::ClientDataSet& list = *ctx.cdsInsuPrev;
  kit::Application& app = ctx.form.App();
  Restore restore(copy, list);
  copy.SetFilter(RawMaterialFilter());
  copy.SetFiltered(true);
  const std::string back_withdrawal = FieldText(list, "NRRETEST"), back_sequence = FieldText(list, "NRSEQRETPROD");
  {
    kit::RepaintLock repaint(app);
    restore.Freeze();
    for (copy.First(); !copy.Eof(); copy.Next()) {
      if (!LocateInput(list, FieldText(copy, "CDFILIAL"), FieldText(copy, "NRRETEST"),
                       FieldText(copy, "NRSEQRETPROD")))
        continue;
      list.Edit();
      const double share = kit::Consiste::RoundDec(copy.FieldByName("VRPROPORINSU").AsFloat(), 2);
      list.FieldByName("QTPRERETPROD").SetAsFloat(share * total / 100);
      list.Post();
    }
    restore.Thaw();
  }
  ctx.RetMan().GetCalculaInsumos(v.stFilial, v.stNrOrdProd, v.stNrSubOrdProd, v.stProduto, v.stProcFabrica,
                                 v.stPlanoProdu, ctx.operador, v.stIdOrdProdCon);
  ctx.screen.sbtVerificarClick();
  LocateInput(list, v.stFilial, back_withdrawal, back_sequence);
  contracts::InformMsg(ctx.form.msgPadrao(), "recalcProporOk");
}

}  // namespace

void Vd_ProporcaoRetirada(ScreenContext& ctx) {
  kit::ClientDataSet& copy = *ctx.cdsAuxInsuPrev;
  copy.SetFiltered(false);
  copy.SetData(ctx.cdsInsuPrev->Data());
  int with_share = 0, raw = 0;
  double total = 0;
  for (copy.First(); !copy.Eof(); copy.Next()) {
    if (FieldText(copy, "CDTIPOINSU") != codes::kInputRawMaterial) continue;
    ++raw;
    const kit::Field& share = copy.FieldByName("VRPROPORINSU");
    if (share.IsNull()) continue;
    ++with_share;
    total += kit::Consiste::RoundDec(share.AsFloat(), 2);
  }
  if (with_share > 0) {
    // Some raw materials with a share and others without.
    if (with_share != raw) contracts::MensErro(ctx.Msg("Prop_Inf"));
    // Compared as the host writes the sum, so 33.33 + 33.33 + 33.34 is 100.
    if (kit::FloatToStr(total) != "100") contracts::MensErro(ctx.Msg("Soma_Prop"));
  }
  if (ctx.vars.boCalcInsuPropor) Recalculate(ctx, with_share);
}

void btpProporcaoClick(ScreenContext& ctx) {
  ctx.screen.sem_permissao();
  // Where the scale gives the planned quantities at closing, every save
  // writes 0 in their place: the shares' quantities could never be stored.
  if (FieldText(*ctx.cdsParaman, "IDUTBALCWTFECHOP") == codes::kYes) contracts::MensErro(ctx.Msg("Propor_Pesagem"));
  struct Flag {
    bool& on;
    explicit Flag(bool& f) : on(f) { on = true; }
    ~Flag() { on = false; }
  } running{ctx.vars.boCalcInsuPropor};
  Vd_ProporcaoRetirada(ctx);
}

}  // namespace retman::tools
