#include "retman/inputs/planned_inputs.h"

#include "kit/routines/consiste.h"
#include "retman/contracts/kit_contract.h"
#include "retman/lots/lot_items.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"

namespace retman::inputs {

PlannedInputs::PlannedInputs(ScreenContext& ctx, lots::LotItems& lots) : ctx_(ctx), lots_(lots) {}

void PlannedInputs::Bind() {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  ip.AfterOpen = [this](kit::ClientDataSet&) { cdsInsuPrevAfterOpen(); };
  ip.BeforeClose = [this](kit::ClientDataSet&) { cdsInsuPrevBeforeClose(); };
  ip.AfterClose = [this](kit::ClientDataSet&) { cdsInsuPrevAfterClose(); };
  ip.AfterScroll = [this](kit::ClientDataSet&) { cdsInsuPrevAfterScroll(); };
  ip.AfterCancel = [this](kit::ClientDataSet&) { cdsInsuPrevAfterCancel(); };
  ip.OnCalcFields = [this](kit::ClientDataSet&) { cdsInsuPrevCalcFields(); };
  ip.BeforePost = [this](kit::ClientDataSet&) { cdsInsuPrevBeforePost(); };
  ip.BeforeDelete = [this](kit::ClientDataSet&) { cdsInsuPrevBeforeDelete(); };
  dbgPadrao_ = &ctx_.form.Get<kit::TNewDBGrid>("dbgPadrao");
  lblNmProduto_ = &ctx_.form.Get<kit::Label>("lblNmProduto");
  lblNrRequesto_ = &ctx_.form.Get<kit::Label>("lblNrRequesto");
  lblRequisicao_ = &ctx_.form.Get<kit::Label>("lblRequisicao");
}

bool PlannedInputs::AlterAllowed() const {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  if (!ip.Active() || ip.IsEmpty()) return false;
  return kit::Consiste::EmptyString(FieldText(ip, "NRLANCESTQ")) && FieldText(ip, "IDAGUARETIRADA") == codes::kNo &&
         ctx_.vars.stSituOP == codes::kSituationInProduction;
}

bool PlannedInputs::DeleteAllowed() const {
  return AlterAllowed() && ctx_.vars.inContCheck == 0 &&
         FieldText(*ctx_.cdsParamMaf, "IDALTERAPCPRET") == codes::kYes;
}

void PlannedInputs::cdsInsuPrevAfterOpen() { ctx_.screen.Mostra_Colunas(); }

void PlannedInputs::cdsInsuPrevBeforeClose() { ctx_.vars.inContCheck = 0; }

void PlannedInputs::cdsInsuPrevAfterClose() {
  // Nothing of the closed list may stay on screen.
  UpdateNavigatorBar();
  ctx_.screen.UpdateCommands();
}

void PlannedInputs::cdsInsuPrevAfterScroll() {
  lots_.SetLotGridEditability();
  ctx_.screen.Mostra_Colunas();
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  if (ctx_.form.ActiveControl() == dbgPadrao_) {
    const bool buttons = kit::Consiste::EmptyString(FieldText(ip, "NRLANCESTQ")) &&
                         (FieldText(ip, "IDAGUARETIRADA") == codes::kNo || FieldText(ip, "IDAGUARETIRADA").empty()) &&
                         ctx_.vars.stSituOP == codes::kSituationInProduction;
    for (const char* field : {"CDCENTCUST", "CDSETOR", "CDTIPORETI"})
      if (kit::Column* c = dbgPadrao_->ColumnByField(field))
        c->SetButtonStyle(buttons ? kit::ColumnButtonStyle::Ellipsis : kit::ColumnButtonStyle::None);
  }
  UpdateNavigatorBar();
  ctx_.screen.UpdateCommands();
  contracts::WaitAnimation wait(ctx_.form, 6);
  lots_.LoadLotItems();
  if (!kit::Consiste::EmptyString(FieldText(ip, "CDPRODUTO"))) lots_.LoadCustomerOrder();
}

void PlannedInputs::cdsInsuPrevAfterCancel() {
  // The cancelled record is gone; the current one is another.
  UpdateNavigatorBar();
  ctx_.screen.UpdateCommands();
}

void PlannedInputs::UpdateNavigatorBar() {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  const bool current = ip.Active() && !ip.IsEmpty();
  const std::string requisition = current ? FieldText(ip, "NRREQUESTO") : std::string();
  lblNmProduto_->SetCaption(current ? FieldText(ip, "NMPRODUTO") : std::string());
  lblNrRequesto_->SetCaption(requisition);
  // The label names what the number beside it is: the order's consolidated
  // requisition, else the input's own; hidden when there is neither.
  const bool consolidated = ip.Active() && !kit::Consiste::EmptyString(ctx_.vars.stNRSEQRELAC);
  const bool own = !kit::Consiste::EmptyString(requisition);
  lblRequisicao_->SetVisible(consolidated || own);
  if (consolidated)
    lblRequisicao_->SetCaption(ctx_.Msg("Req_Cons"));
  else if (own)
    lblRequisicao_->SetCaption(ctx_.Msg("Req"));
}

void PlannedInputs::cdsInsuPrevCalcFields() {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  const std::string launch = ip.FieldByName("NRLANCESTQ").AsString();
  std::string flag;
  if (!kit::Consiste::EmptyString(launch) || ip.FieldByName("IDAGUARETIRADA").AsString() == codes::kYes) {
    ctx_.RetMan().GetVerifEvol(*ctx_.cdsVerifEvol, ip.FieldByName("CDFILIAL").AsString(), launch);
    if (!ctx_.cdsVerifEvol->IsEmpty()) flag = std::string(codes::kNo);
  }
  ip.FieldByName("IDEVOLESTOQ").SetValue(kit::Variant(flag));
}

void PlannedInputs::cdsInsuPrevBeforePost() { contracts::MensErro(ctx_.Msg("InsuPrev_SemGrav")); }

void PlannedInputs::cdsInsuPrevBeforeDelete() { contracts::MensErro(ctx_.Msg("InsuPrev_SemGrav")); }

}  // namespace retman::inputs
