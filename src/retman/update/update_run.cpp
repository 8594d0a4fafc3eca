/*
 * Takes one click from the checks to the reloaded order. sbtAtualEstoqClick runs the checks in
 * turn, and a refused one leaves by exception, so the steps after it are not reached; Post then
 * sends the list and sorts the server's five-part answer. The steps share state through ctx_: the
 * walks move the cursor of cdsInsuPrev and the lot items follow it, while inContCheck feeds the
 * release step and survives the reload. Bind must run before the first click, since the steps use
 * the control pointers it fetches.
 */
#include "retman/update/update_run.h"

#include <cmath>
#include <cstdint>

#include "kit/data/abort.h"
#include "kit/data/format.h"
#include "kit/routines/consiste.h"
#include "kit/routines/consiste_ui.h"
#include "kit/ui/decl/bindings.h"
#include "retman/contracts/kit_contract.h"
#include "retman/inputs/validations.h"
#include "retman/model/build.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/model/layout.h"
#include "retman/update/authorization.h"
#include "retman/update/run_status.h"
#include "retman/tools/proportion.h"
#include "retman/tools/operator_release.h"
#include "retman/update/update_results.h"

namespace retman::update {
namespace {

constexpr int kAuthorisationKind = 18;
constexpr const char* kAuthorisationRoutine = "ATUALIZA_ESTOQUE";

// A dataset's grids stop following it until the guard goes, on every path.
class ControlsOff {
 public:
  explicit ControlsOff(kit::ClientDataSet& ds) : ds_(ds) { ds_.DisableControls(); }
  ~ControlsOff() { ds_.EnableControls(); }
  ControlsOff(const ControlsOff&) = delete;
  ControlsOff& operator=(const ControlsOff&) = delete;

 private:
  kit::ClientDataSet& ds_;
};

// Counts arrive as floating point; rounding to the nearest integer makes the equality tests in
// Release exact, so 2.9999999 counts as 3.
std::int64_t WholeNumber(const kit::ClientDataSet& ds, const char* field) {
  return std::llround(ds.FieldByName(field).AsFloat());
}

}  // namespace

UpdateRun::UpdateRun(ScreenContext& ctx, inputs::PlannedInputValidations& input_checks)
    : ctx_(ctx),
      input_checks_(input_checks),
      cdsCountProdRet_(model::MakeDataSet(model::CountProdRet())),
      cdsVdEvolEstq_(model::MakeDataSet(model::VdEvolEstq())) {
  ctx_.form.RegisterDataSet(*cdsCountProdRet_);
  ctx_.form.RegisterDataSet(*cdsVdEvolEstq_);
}

UpdateRun::~UpdateRun() = default;

void UpdateRun::Bind() {
  kit::Form& f = ctx_.form;
  sbtAtualEstoq_ = &f.Get<kit::TButtonFlat>("sbtAtualEstoq");
  panCopiando_ = &f.Get<kit::Panel>("panCopiando");
  dbgInsuReq_ = &f.Get<kit::TNewDBGrid>("dbgInsuReq");
  medCdFilial_ = &f.Get<kit::MaskEdit>("medCdFilial");
  medOrdProd_ = &f.Get<kit::MaskEdit>("medOrdProd");
  medSubOP_ = &f.Get<kit::MaskEdit>("medSubOP");
  lblStatus_ = &f.Get<kit::Label>("lblStatus");
  kit::Bind(f, {
      {"sbtAtualEstoq", "OnClick", [this] { sbtAtualEstoqClick(); }},
      {"mnuAtuEst", "OnClick", [this] { mnuAtuEstClick(); }},
  });
}

void UpdateRun::mnuAtuEstClick() { sbtAtualEstoq_->Click(); }

void UpdateRun::sbtAtualEstoqClick() {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  const ModuleVars& vars = ctx_.vars;
  // Nobody else holds the order, and nothing marked changed since it was read.
  kit::Variant guard;
  {
    contracts::WaitAnimation wait(ctx_.form, 6);
    guard = ctx_.RetMan().GetValidaRetirada(FieldText(ip, "CDFILIAL"), FieldText(ip, "NRRETEST"),
                                            FieldText(ip, "NRORDPROD"), FieldText(ip, "NRSUBORDPROD"), ip.Data());
  }
  const kit::Variant& status = contracts::Element(guard, 0, 2, "GetValidaRetirada");
  // A null status ends the run without a message, before the status line or the panel is touched.
  if (status.IsNull()) return;
  const std::string answer = status.AsString();
  // The status code doubles as the catalogue key of its message, and the second element of the
  // answer fills the text's placeholder. Any other non-null status lets the run go on.
  if (answer == "ATU_BLOQ" || answer == "OP_BLOQ")
    contracts::MensErro(
        contracts::Format(ctx_.Msg(answer), {contracts::Element(guard, 1, 2, "GetValidaRetirada").AsString()}));

  ctx_.screen.sem_permissao();
  vd_Lote_OP();
  vd_SubLote_OP();
  Release();
  if (FieldText(*ctx_.cdsParaman, "IDRECALCINSUMO") == codes::kYes) tools::Vd_ProporcaoRetirada(ctx_);
  if (FieldText(*ctx_.cdsParaman, "IDBLOQRETMPREV") == codes::kYes) CheckPlannedQuantities();

  // A failure or a stop inside the post hides the panel and ends the run.
  const RunStatus posting(ip);
  // Cleared so that a run which fails does not leave the previous run's result on the screen. The
  // open inputs were noted just before, while the list still shows its state ahead of the post.
  lblStatus_->SetCaption("");
  ctx_.screen.CentraPanel(*panCopiando_, true);
  try {
    Post();
  } catch (...) {
    ctx_.screen.CentraPanel(*panCopiando_, false);
    throw;
  }
  ctx_.screen.CentraPanel(*panCopiando_, false);
  // Whatever the post ended in, the status line says what reached the stock.
  lblStatus_->SetCaption(posting.Text(ip, ctx_));

  // The order's record as the post left it.
  ctx_.RetMan().GetOrdemProd(*ctx_.cdsOrdProd, medCdFilial_->Text(), medOrdProd_->Text(), medSubOP_->Text(),
                             ctx_.operador);
  const kit::ClientDataSet& paraman = *ctx_.cdsParaman;
  // Any one of the three parameters is enough for this call. It must follow GetOrdemProd, because
  // it takes CDPRODUTO from the order just reloaded.
  if (FieldText(paraman, "IDVDSEMIVDACAB") == codes::kYes || FieldText(paraman, "IDVDINSUVDACA") == codes::kYes ||
      FieldText(paraman, "IDCONDTFABSEMACAB") == codes::kYes)
    ctx_.RetMan().DataSemiacabado(vars.stNrOrdProd, vars.stNrSubOrdProd, contracts::FiliProc(),
                                  FieldText(*ctx_.cdsOrdProd, "CDPRODUTO"), vars.stProcFabrica,
                                  FieldText(ip, "CDPRODUTO"));
  ctx_.screen.UpdateCommands();
}

void UpdateRun::Post() {
  const std::string key = medCdFilial_->Text() + medOrdProd_->Text() + medSubOP_->Text();
  // Not authorised: nothing is posted, and the order is reloaded all the same.
  if (!Autoriza(ctx_.form.App(), ctx_.netAutoriza, kAuthorisationKind, kAuthorisationRoutine, key)) return;
  const ModuleVars& vars = ctx_.vars;
  auto msg = [this](const char* k) { return ctx_.Msg(k); };
  // The arguments are positional and many are plain catalogue texts, so two swapped ones would
  // still compile. The first text ends in order and sub-order: 123 and 1 give "123\1".
  const kit::Variant answer = ctx_.RetMan().GetAtualEstoq(
      contracts::FiliProc(), msg("DsLancEstq") + medOrdProd_->Text() + "\\" + medSubOP_->Text(),
      ctx_.cdsInsuPrev->Data(), vars.stNrOrdProd, vars.stNrSubOrdProd, msg("QtMov<QtREt"), msg("Produto"),
      msg("DATA"), msg("Lote"), msg("ANALISE"), msg("ANAPROD"), msg("N_LIB"), ctx_.operador, msg("DEVOLU>RETIRADA"),
      msg("INSP_PEN"), msg("nao_permitida"), msg("lotes"));
  // A log that is not null takes precedence over the rest: even an empty one ends the post here,
  // without reloading the planned inputs. The direct reads of answer[1] to answer[4] further on
  // count on the five elements named here.
  const kit::Variant& log = contracts::Element(answer, 0, 5, "GetAtualEstoq");
  if (!log.IsNull()) {
    contracts::LoadPacket(*ctx_.cdsLogErro, log, "GetAtualEstoq");
    if (!ctx_.cdsLogErro->IsEmpty()) update::CriaLogAtuEst(ctx_);
    return;
  }
  if (!answer[1].IsNull()) {
    ShowIrregularStock(answer);
    return;
  }
  LoadPlannedInputs(answer[2]);
}

void UpdateRun::ShowIrregularStock(const kit::Variant& answer) {
  contracts::LoadPacket(*ctx_.cdsProdEstIrreg, answer[1], "GetAtualEstoq");
  // Reloaded before the emptiness test, so the screen gets the refreshed inputs whether or not a
  // window follows.
  LoadPlannedInputs(answer[2]);
  if (ctx_.cdsProdEstIrreg->IsEmpty()) return;
  kit::ClientDataSet& positions = *ctx_.cdsIrregEst;
  // Brings the positions to an open and empty state, whatever an earlier run left in them, before
  // the new packet is loaded.
  if (!positions.Active())
    positions.CreateDataSet();
  else if (!positions.IsEmpty())
    positions.EmptyDataSet();
  contracts::LoadPacket(positions, answer[3], "GetAtualEstoq");
  contracts::LoadPacket(*ctx_.cdsProdIrreg, answer[4], "GetAtualEstoq");
  // The caller hides the panel on the way out.
  if (positions.IsEmpty()) contracts::MensErro(ctx_.Msg("Irreg_Prod_Est"));
  // The window receives no lists as arguments: it finds cdsIrregEst and cdsProdIrreg by name on
  // this form, so both must be loaded by now.
  update::CriaLancIrreg(ctx_.vars.stNrOrdProd, ctx_.form);
}

void UpdateRun::LoadPlannedInputs(const kit::Variant& packet) {
  const std::int64_t marked = ctx_.vars.inContCheck;
  contracts::LoadPacket(*ctx_.cdsInsuPrev, packet, "GetAtualEstoq");
  ctx_.vars.inContCheck = marked;
}

// ---- operator release

void UpdateRun::Release() {
  const std::string kind = FieldText(*ctx_.cdsParaman, "IDUTAUTSENHARET");
  const ModuleVars& vars = ctx_.vars;
  // Kind 2 asks for the release in two cases only. With 3 inputs marked, a QTPRODRET of 3 asks at
  // once; a QTPRODRET of 5 asks only if QTRETEST is 4, since 4 + 1 = 5. Kind 3 asks on each run,
  // and other values never do.
  if (kind == "2") {
    ctx_.RetMan().GetCountProdRet(*cdsCountProdRet_, vars.stFilial, vars.stNrOrdProd, vars.stNrSubOrdProd);
    const std::int64_t moving = WholeNumber(*cdsCountProdRet_, "QTPRODRET");
    if (moving == vars.inContCheck) {
      ConfirmaAlteracao();
      return;
    }
    ctx_.RetMan().GetVdEvolEstq(*cdsVdEvolEstq_, vars.stFilial, vars.stNrOrdProd, vars.stNrSubOrdProd);
    if (moving == WholeNumber(*cdsVdEvolEstq_, "QTRETEST") + 1) ConfirmaAlteracao();
  } else if (kind == "3") {
    ConfirmaAlteracao();
  }
}

bool UpdateRun::ConfirmaAlteracao() {
  tools::CriaContQuali(ctx_, contracts::Operador());
  // The outcome of CriaContQuali is read from the shared boSenhaOk. This method returns true or
  // throws, so its callers need not test the result.
  if (!ctx_.vars.boSenhaOk) {
    ctx_.form.sbtCancelarClick();
    throw kit::Abort();
  }
  return true;
}

// ---- the order's own lot and sub-lot

void UpdateRun::FocusLotItem(const char* field) {
  ctx_.form.FocusControl(dbgInsuReq_);
  dbgInsuReq_->SetSelectedField(field);
}

template <class Check>
void UpdateRun::WalkOwnLotItems(Check check) {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  kit::ClientDataSet& items = *ctx_.cdsLotItRetiEst;
  ControlsOff off(ip);
  // Each move loads the input's lot items; the first one tells its kind.
  for (ip.First(); !ip.Eof(); ip.Next()) {
    // The tests that need only loaded data come first, so the stage settings are opened just for
    // marked withdrawals. When check throws, both cursors stay on the offending input and lot
    // item.
    if (FieldText(ip, "IDCHECK") != codes::kYes || FieldText(items, "IDTPRETEST") != codes::kWithdrawal) continue;
    input_checks_.AbreInsumoEtapa();
    if (FieldText(input_checks_.qryInsumetapa(), "IDLOTEPRETAP") != codes::kYes) continue;
    for (items.First(); !items.Eof(); items.Next()) check(items);
  }
}

void UpdateRun::vd_Lote_OP() {
  const std::string& lot = ctx_.vars.stNrLote;
  WalkOwnLotItems([&](const kit::ClientDataSet& item) {
    if (FieldText(item, "NRLOTEESTQ") == lot) return;
    FocusLotItem("NRLOTEESTQ");
    contracts::MensErro(ctx_.Msg("LotRet<>LotProd"));
  });
}

void UpdateRun::vd_SubLote_OP() {
  const ModuleVars& vars = ctx_.vars;
  ctx_.RetMan().GetVerifSubLote(*ctx_.cdsVerifSubLote, vars.stFilial, vars.stNrOrdProd, vars.stNrSubOrdProd);
  const std::string own = FieldText(*ctx_.cdsVerifSubLote, "NRSUBLOTE");
  WalkOwnLotItems([&](const kit::ClientDataSet& item) {
    const std::string sub = FieldText(item, "NRSUBLOTE");
    // A blank sub-lot matches only a blank one, and otherwise the texts must be identical: with
    // own sub-lot 2, an item with 2 passes while a blank or 3 is refused.
    const bool same = kit::Consiste::EmptyString(sub) ? kit::Consiste::EmptyString(own) : sub == own;
    if (same) return;
    FocusLotItem("NRSUBLOTE");
    contracts::MensErro(ctx_.Msg("SuLotRet<>SubLotProd"));
  });
}

// ---- planned quantities

void UpdateRun::CheckPlannedQuantities() {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  kit::ClientDataSet& items = *ctx_.cdsLotItRetiEst;
  // The refusal is kept as text and shown after the block, when both guards are gone and the grids
  // follow their datasets again.
  std::string refusal;
  {
    ControlsOff inputs_off(ip);
    ControlsOff items_off(items);
    try {
      for (ip.First(); !ip.Eof(); ip.Next()) {
        // The two flags are tested differently: IDEVOLESTOQ skips the input only when it is kNo,
        // whereas IDPRODAGUA skips it for anything other than kNo.
        if (FieldText(ip, "IDCHECK") != codes::kYes || FieldText(ip, "IDEVOLESTOQ") == codes::kNo ||
            FieldText(ip, "IDPRODAGUA") != codes::kNo)
          continue;
        if (ctx_.RetMan().GetVdQtPrevDifMov(FieldText(ip, "CDFILIAL"), FieldText(ip, "NRRETEST"),
                                            FieldText(ip, "CDPRODUTO"), FieldText(ip, "NRSEQRETPROD")))
          refusal = contracts::Format(
              ctx_.Msg("QtRetdifPrev"),
              {kit::FloatToStr(kit::Consiste::RoundDec(ip.FieldByName("QTPRERETPROD").AsFloat(), 10))});
        // Stops at the first refusal without moving on, so the cursor stays on that input and
        // FocusLotItem has only the column left to choose.
        if (!refusal.empty()) break;
      }
    } catch (...) {
      items.SetFiltered(false);
      throw;
    }
    items.SetFiltered(false);
  }
  if (refusal.empty()) return;
  FocusLotItem("QTRETPROD");
  contracts::MensErro(refusal);
}

}  // namespace retman::update
