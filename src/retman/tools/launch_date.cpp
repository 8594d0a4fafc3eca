// TfrmDtLancReti: the new launch date of the marked planned inputs' lot items.
#include "retman/tools/launch_date.h"

#include <cmath>

#include "kit/data/format.h"
#include "kit/ui/application.h"
#include "kit/ui/decl/form_builder.h"
#include "kit/ui/decl/form_decl.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/field_text.h"

namespace retman::tools {

namespace {

using kit::ControlDecl;
using kit::ControlKind;

// Lays out the dialog for BuildForm, which FormCreate calls once. Names given to In must match a
// panel that exists by then: panRegistro and grpDtLanc are declared above their children, while
// panBotoes is not declared here and has to come from the base form, like the two buttons marked
// Existing.
kit::FormDecl Declaration() {
  kit::FormDecl d;
  d.caption = "Alterar Data de Lançamento";
  d.bounds = kit::Rect{0, 0, 300, 170};
  d.position = kit::FormPosition::ScreenCenter;
  d.controls = {
      // The record buttons the dialog's base shows have no use here.
      ControlDecl(ControlKind::Panel, "panRegistro").Bounds(0, 0, 300, 30).Enabled(false),
      ControlDecl(ControlKind::ButtonFlat, "sbtIncluir").In("panRegistro").Bounds(4, 3, 24, 24).Enabled(false)
          .Picture("imgIncluir"),
      ControlDecl(ControlKind::ButtonFlat, "sbtAlterar").In("panRegistro").Bounds(30, 3, 24, 24).Enabled(false)
          .Picture("imgAlterar"),
      ControlDecl(ControlKind::ButtonFlat, "sbtExcluir").In("panRegistro").Bounds(56, 3, 24, 24).Enabled(false)
          .Picture("imgExcluir"),
      ControlDecl(ControlKind::Panel, "grpDtLanc").Bounds(8, 38, 284, 72),
      ControlDecl(ControlKind::Label, "lblDtLanc").In("grpDtLanc").Bounds(12, 12, 140, 15)
          .Caption("Nova Dt. Lançamento"),
      ControlDecl(ControlKind::DateEdit, "depDtLanc").In("grpDtLanc").Bounds(12, 32, 110, 21),
      ControlDecl(ControlKind::ButtonFlat, "sbtConfirm").In("panBotoes").Existing().Bounds(112, 5, 84, 28),
      ControlDecl(ControlKind::ButtonFlat, "sbtCancel").In("panBotoes").Existing().Bounds(204, 5, 84, 28),
  };
  return d;
}

}  // namespace

// Keeps references to the context and the unit, so both must outlive the dialog. The part of each
// message before the bar is the code that sbtConfirmClick compares with the server's answer, so
// the two lists must change together.
TfrmDtLancReti::TfrmDtLancReti(kit::Application& app, ScreenContext& ctx, DtLancUnit& unit)
    : kit::TfrmRotiGeral(app, "frmDtLancReti", "TfrmDtLancReti"),
      ctx_(ctx),
      unit_(unit),
      messages_({
          "Data_Mai|Data informada não deve ser maior que a data de processamento.",
          "Data_Men|Data informada não deve ser menor que a data de processamento.",
          "Data_M|Data informada fora do período permitido.",
      }) {}

void TfrmDtLancReti::FormCreate() {
  kit::TfrmRotiGeral::FormCreate();
  kit::BuildForm(*this, Declaration());
  depDtLanc = &Get<kit::TDateEditPlus>("depDtLanc");
  depDtLanc->SetDate(kit::Variant(kit::DateTime{std::floor(kit::Today().days)}));
}

void TfrmDtLancReti::FormActivate() {
  kit::TfrmRotiGeral::FormActivate();
  Invalidate();
}

// The result flag is cleared first and set only after the server has accepted, so an exception on
// the way leaves it false. The base's confirm comes last, and is reached only on success.
void TfrmDtLancReti::sbtConfirmClick() {
  unit_.boConfirma = false;
  try {
    contracts::WaitAnimation wait(*this, 1);
    const kit::Variant typed = depDtLanc->Date();
    if (typed.IsNull()) contracts::MensErro(ctx_.Msg("DtLanc_inf"));
    // The time of day is not kept.
    const kit::DateTime day{std::floor(typed.AsDateTime().days)};
    // The whole planned-input packet goes to the server, but the branch is read from the current
    // row alone.
    const std::string answer =
        ctx_.RetMan().SetDtLanc(ctx_.cdsInsuPrev->Data(), day, FieldText(*ctx_.cdsInsuPrev, "CDFILIAL"));
    // These three codes have a text of their own in messages_. Another answer that is neither
    // empty nor "OK" is raised below as a Forbidden failure carrying the answer itself.
    if (answer == "Data_Mai" || answer == "Data_Men" || answer == "Data_M") contracts::MensErro(messages_.Msg(answer));
    if (!answer.empty() && answer != "OK")
      contracts::CheckResultServ(kit::ServerResult::Fail(rpc::ErrorCode::Forbidden, answer));
    unit_.boConfirma = true;
  } catch (...) {
    // After a failure the focus returns to the date for another try. Rethrowing skips the base's
    // confirm.
    if (depDtLanc->CanFocus()) FocusControl(depDtLanc);
    throw;
  }
  kit::TfrmRotiGeral::sbtConfirmClick();
}

void TfrmDtLancReti::sbtCancelClick() {
  kit::TfrmRotiGeral::sbtCancelClick();
  unit_.boConfirma = false;
}

void TfrmDtLancReti::FormClose(kit::CloseAction& action) {
  kit::TfrmRotiGeral::FormClose(action);
  // With None the close was refused and the form lives on, so the unit must keep pointing to it.
  if (action == kit::CloseAction::None) return;
  unit_.boIdCriado = false;
  unit_.frmDtLancReti = nullptr;
}

// The result is read from the unit and not from the form, which may be gone once ShowModal
// returns.
bool criaDtLanc(ScreenContext& ctx) {
  kit::Application& app = ctx.form.App();
  auto& unit = app.PackageState<DtLancUnit>();
  {
    kit::CursorGuard hourglass(app, kit::Cursor::HourGlass);
    if (!unit.boIdCriado || !unit.frmDtLancReti) {
      unit.frmDtLancReti = &app.CreateForm<TfrmDtLancReti>(ctx, unit);
      unit.boIdCriado = true;
    }
  }
  app.SetCursor(kit::Cursor::Default);
  // Drops the previous use's result, so closing without confirming returns false.
  unit.boConfirma = false;
  unit.frmDtLancReti->ShowModal();
  return unit.boConfirma;
}

void sbtAltDtLancClick(ScreenContext& ctx) {
  if (!criaDtLanc(ctx)) return;
  const kit::ClientDataSet& ip = *ctx.cdsInsuPrev;
  // The dates changed on the server, so the current input's items are fetched again. A cancelled
  // dialog skips this call.
  ctx.RetMan().GetLotItRetiEst(*ctx.cdsLotItRetiEst, FieldText(ip, "CDFILIAL"), FieldText(ip, "NRRETEST"),
                               FieldText(ip, "NRSEQRETPROD"), FieldText(ip, "CDPRODUTO"), ctx.vars.stIdProdPiloto);
}

}  // namespace retman::tools
