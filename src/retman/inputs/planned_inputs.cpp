/*
 * Reacts to the events of the planned-input list and carries its saves and deletes to the server.
 * A save runs in two halves: cdsInsuPrevBeforePost checks and numbers the row, and
 * cdsInsuPrevAfterPost sends the delta, completes a new input and reloads. The halves share no
 * arguments; they pass the row's key, the new-input flag and the list of null fields through
 * ctx_.vars. A step is refused by an exception, so the checks rely on MensErro not returning.
 */
#include "retman/inputs/planned_inputs.h"

#include <stdexcept>

#include "kit/data/abort.h"
#include "kit/routines/consiste.h"
#include "retman/contracts/kit_contract.h"
#include "retman/inputs/grid.h"
#include "retman/inputs/validations.h"
#include "retman/lots/lot_items.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"

namespace retman::inputs {

namespace {

// Width of the item sequence of a withdrawal.
constexpr int kSequenceWidth = 4;

}  // namespace

PlannedInputs::PlannedInputs(ScreenContext& ctx, lots::LotItems& lots, PlannedInputValidations& checks)
    : ctx_(ctx), lots_(lots), checks_(checks) {}

// Must finish before the list opens: the handlers are attached first and the control pointers
// found last, and UpdateNavigatorBar uses those pointers without a test. The handlers capture
// this, so the object must outlive the dataset's last event.
void PlannedInputs::Bind() {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  ip.AfterOpen = [this](kit::ClientDataSet&) { cdsInsuPrevAfterOpen(); };
  ip.BeforeClose = [this](kit::ClientDataSet&) { cdsInsuPrevBeforeClose(); };
  ip.AfterClose = [this](kit::ClientDataSet&) { cdsInsuPrevAfterClose(); };
  ip.AfterScroll = [this](kit::ClientDataSet&) { cdsInsuPrevAfterScroll(); };
  ip.AfterCancel = [this](kit::ClientDataSet&) { cdsInsuPrevAfterCancel(); };
  ip.OnCalcFields = [this](kit::ClientDataSet&) { cdsInsuPrevCalcFields(); };
  ip.BeforeInsert = [this](kit::ClientDataSet&) { cdsInsuPrevBeforeInsert(); };
  ip.OnNewRecord = [this](kit::ClientDataSet&) { cdsInsuPrevNewRecord(); };
  ip.BeforeEdit = [this](kit::ClientDataSet&) { cdsInsuPrevBeforeEdit(); };
  ip.BeforePost = [this](kit::ClientDataSet&) { cdsInsuPrevBeforePost(); };
  ip.AfterPost = [this](kit::ClientDataSet&) { cdsInsuPrevAfterPost(); };
  ip.AfterDelete = [this](kit::ClientDataSet&) { cdsInsuPrevAfterDelete(); };
  ip.FieldByName("DTRETPROD").OnSetText = [this](kit::Field& f, const std::string& text) {
    cdsInsuPrevDTRETPRODSetText(f, text);
  };
  dbgPadrao_ = &ctx_.form.Get<kit::TNewDBGrid>("dbgPadrao");
  lblNmProduto_ = &ctx_.form.Get<kit::Label>("lblNmProduto");
  lblNrRequesto_ = &ctx_.form.Get<kit::Label>("lblNrRequesto");
  lblRequisicao_ = &ctx_.form.Get<kit::Label>("lblRequisicao");
}

// False with no current input. IDAGUARETIRADA must read kNo exactly, so an empty flag also answers
// false.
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

// DeleteAllowed needs a zero count, so one carried over from the closed list would block deletion
// in the next.
void PlannedInputs::cdsInsuPrevBeforeClose() { ctx_.vars.inContCheck = 0; }

void PlannedInputs::cdsInsuPrevAfterClose() {
  // Nothing of the closed list may stay on screen.
  UpdateNavigatorBar();
  ctx_.screen.UpdateCommands();
}

// Captions and commands are brought up to date before the slower loads, so the screen already
// names the new input while its lot items arrive. An input without a product, such as on an empty
// list, loads no customer order.
void PlannedInputs::cdsInsuPrevAfterScroll() {
  lots_.SetLotGridEditability();
  ctx_.screen.Mostra_Colunas();
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  if (ctx_.form.ActiveControl() == dbgPadrao_) ShowCodeLookupButtons(*dbgPadrao_, ip, ctx_.vars);
  UpdateNavigatorBar();
  ctx_.screen.UpdateCommands();
  contracts::WaitAnimation wait(ctx_.form, 6);
  lots_.LoadLotItems();
  if (!kit::Consiste::EmptyString(FieldText(ip, "CDPRODUTO"))) lots_.LoadCustomerOrder();
}

void PlannedInputs::cdsInsuPrevAfterCancel() {
  // Marks made since the last save go with the edit.
  ctx_.cdsInsuPrev->CancelUpdates();
  // Raised before sbtVerificarClick runs, as after a post and after a delete; keep the three paths
  // alike.
  ctx_.vars.boVdInsNPrev = true;
  UpdateNavigatorBar();
  ctx_.screen.UpdateCommands();
  ctx_.screen.sbtVerificarClick();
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
  // The consolidated case needs only an open list, so the label can show on an empty one; the own
  // requisition needs a current row. When hidden, the label keeps its former caption.
  lblRequisicao_->SetVisible(consolidated || own);
  if (consolidated)
    lblRequisicao_->SetCaption(ctx_.Msg("Req_Cons"));
  else if (own)
    lblRequisicao_->SetCaption(ctx_.Msg("Req"));
}

// Only an input with a launch number or IDAGUARETIRADA at kYes is looked up, and each lookup
// refills the shared cdsVerifEvol. Rows found give kNo; no rows, or no lookup, give an empty flag.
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

void PlannedInputs::cdsInsuPrevBeforeInsert() {
  if (FieldText(*ctx_.cdsParaman, "IDRECALCINSUMO") == codes::kYes) contracts::MensErro(ctx_.Msg("Inc_N_Perm"));
  // Stops without a message, unlike the check above. Only kNo refuses here; the defaults in
  // cdsInsuPrevNewRecord need kYes.
  if (ctx_.vars.stSituOP == codes::kSituationClosed || FieldText(*ctx_.cdsParamMaf, "IDALTERAPCPRET") == codes::kNo)
    throw kit::Abort();
  // The new input starts in the stage of the input the operator was on.
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  const bool current = ip.Active() && !ip.IsEmpty();
  // Kept in the variables because cdsInsuPrevNewRecord runs with the new blank row current, where
  // the former input's stage can no longer be read.
  ctx_.vars.stEtapa = current ? FieldText(ip, "CDETAPAPROD") : std::string();
  ctx_.vars.stNMEtapa = current ? FieldText(ip, "NMETAPAPROD") : std::string();
}

void PlannedInputs::cdsInsuPrevNewRecord() {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  const ModuleVars& v = ctx_.vars;
  ip.FieldByName("CDFILIAL").SetAsString(v.stFilial);
  ip.FieldByName("NRORDPROD").SetAsString(v.stNrOrdProd);
  ip.FieldByName("NRSUBORDPROD").SetAsString(v.stNrSubOrdProd);
  ip.FieldByName("DTRETPROD").SetAsDateTime(v.dtServidor);
  ip.FieldByName("CDETAPAPROD").SetAsString(v.stEtapa);
  ip.FieldByName("NMETAPAPROD").SetAsString(v.stNMEtapa);
  // This is the validations' own stage dataset, so it must be loaded before its sector is read
  // below.
  kit::ClientDataSet& stages = checks_.cdsEtapaProd();
  ctx_.RetMan().GetEtapaProd(stages, v.stFilial, v.stNrOrdProd, v.stNrSubOrdProd, v.stEtapa);
  if (FieldText(*ctx_.cdsParamMaf, "IDALTERAPCPRET") == codes::kYes) {
    // One test picks the source of both code and name, so they never mix: a stage with sector 12
    // and no name gives 12 and an empty name, not the name from cdsParamMaf.
    const bool stage_sector = !kit::Consiste::EmptyString(FieldText(stages, "CDSETOR"));
    ip.FieldByName("CDSETOR").SetAsString(stage_sector ? FieldText(stages, "CDSETOR")
                                                       : FieldText(*ctx_.cdsParamMaf, "CDSETORPROD"));
    ip.FieldByName("NMSETOR").SetAsString(stage_sector ? FieldText(stages, "NMSETOR")
                                                       : FieldText(*ctx_.cdsParamMaf, "NMSETOR"));
    ip.FieldByName("CDTIPORETI").SetAsString(FieldText(*ctx_.cdsParamMaf, "CDTIPORETI"));
    ip.FieldByName("NMTIPORETI").SetAsString(FieldText(*ctx_.cdsParamMaf, "NMTIPORETI"));
  }
}

// Refuses silently whichever way the edit was started. Marking in the grid detaches this handler,
// so these conditions do not apply to it.
void PlannedInputs::cdsInsuPrevBeforeEdit() {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  if (ctx_.vars.stSituOP == codes::kSituationClosed || !kit::Consiste::EmptyString(FieldText(ip, "NRLANCESTQ")) ||
      FieldText(ip, "IDAGUARETIRADA") == codes::kYes)
    throw kit::Abort();
}

// The first check that fails stops the post, so the later ones, the numbering and the server calls
// do not run.
void PlannedInputs::cdsInsuPrevBeforePost() {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  ModuleVars& v = ctx_.vars;
  ctx_.screen.sem_permissao();
  ctx_.screen.Mostra_Colunas();
  checks_.Vd_EtapaProd(true);
  checks_.Vd_ProdPadrao(true);
  checks_.Vd_Setor();
  checks_.Vd_CentCust();
  checks_.Vd_TipoReti();
  if (ip.FieldByName("DTRETPROD").AsDateTime().days == 0) contracts::MensErro(ctx_.Msg("data_inv"));
  kit::Field& quantity = ip.FieldByName("QTPRERETPROD");
  // With kNo the typed quantity must be above zero: null and 0 are both refused, 0.5 passes. With
  // kYes it is overwritten by 0. Any other setting leaves the quantity as it is. The column is
  // selected before MensErro, since nothing after that call would run.
  const std::string weighing = FieldText(*ctx_.cdsParaman, "IDUTBALCWTFECHOP");
  if (weighing == codes::kNo) {
    if (quantity.IsNull()) {
      dbgPadrao_->SetSelectedField("QTPRERETPROD");
      contracts::MensErro(ctx_.Msg("QtPrev_Deve"));
    }
    if (quantity.AsFloat() <= 0) {
      dbgPadrao_->SetSelectedField("QTPRERETPROD");
      contracts::MensErro(ctx_.Msg("QtPrev>0"));
    }
  } else if (weighing == codes::kYes) {
    // Weighed at closing: the quantity comes from the scale, never typed.
    quantity.SetAsFloat(0);
  }
  // Cleared first and raised only once numbering has succeeded, so a failed server call does not
  // leave the row marked as new.
  v.boAtualiza = false;
  if (ip.State() == kit::DataSetState::Insert) {
    const std::string number = ctx_.RetMan().GetPrxRetiEsto(v.stFilial);
    kit::ClientDataSet& seq = *ctx_.cdsSeqItemRetEst;
    ctx_.RetMan().GetSeqItemRetEst(seq, v.stFilial, number, ip.FieldByName("DTRETPROD").AsDateTime(), v.stNrOrdProd,
                                   FieldText(ip, "CDETAPAPROD"), FieldText(ip, "CDCENTCUST"), FieldText(ip, "CDSETOR"),
                                   v.stNrSubOrdProd, FieldText(ip, "CDPRODUTO"));
    ip.FieldByName("CDFILIAL").SetAsString(v.stFilial);
    ip.FieldByName("NRRETEST").SetAsString(number);
    // The new item follows the last sequence returned for this withdrawal: 7 gives 8, which Ajusta
    // then fits to width 4.
    const std::int64_t last = seq.FieldByName("NRSEQRETPROD").AsInteger();
    ip.FieldByName("NRSEQRETPROD").SetAsString(kit::Consiste::Ajusta(std::to_string(last + 1), kSequenceWidth));
    v.boAtualiza = true;
  } else {
    // This call reaches the server before the row's own changes, which follow only in
    // cdsInsuPrevAfterPost.
    ctx_.RetMan().SetUp_RetiradaEsto(FieldText(ip, "CDCENTCUST"), FieldText(ip, "CDSETOR"),
                                     ip.FieldByName("DTRETPROD").AsDateTime(), FieldText(ip, "CDFILIAL"),
                                     FieldText(ip, "NRRETEST"), FieldText(ip, "NRORDPROD"),
                                     FieldText(ip, "CDETAPAPROD"));
  }
  // The key is saved here because the reload after the post can move the cursor; LocateSaved uses
  // it to return to the row.
  v.stNrRetProd = FieldText(ip, "NRRETEST");
  v.stNrSeqRetProd = FieldText(ip, "NRSEQRETPROD");
  kit::Field& proportion = ip.FieldByName("VRPROPORINSU");
  // Names the field for SetInsuPrev when it is null or empty, with a closing bar as separator;
  // otherwise the list is empty.
  v.stCamposNull = proportion.IsNull() || proportion.AsString().empty() ? "VRPROPORINSU|" : "";
}

// Sends all unmerged rows in one delta. A refusal comes back as a message key in element 0 with
// its detail in element 1; MensErro then leaves through the catch below, which discards the
// changes. The change log is merged only after success, so the same rows are not sent twice.
void PlannedInputs::WriteDelta() {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  if (ip.ChangeCount() == 0) return;
  try {
    contracts::WaitAnimation wait(ctx_.form, 1);
    const kit::Variant answer = ctx_.RetMan().SetInsuPrev(ip.Delta(), ctx_.vars.stCamposNull);
    // Another operator holds the order or changed the input meanwhile.
    const kit::Variant& refusal = contracts::Element(answer, 0, 2, "SetInsuPrev");
    if (!refusal.IsNull() && !refusal.AsString().empty()) {
      wait.Hide();
      contracts::MensErro(
          contracts::Format(ctx_.Msg(refusal.AsString()), {contracts::Element(answer, 1, 2, "SetInsuPrev").AsString()}));
    }
  } catch (...) {
    // Nothing the server refused may stay on screen as if saved.
    ip.CancelUpdates();
    // Passed on so that the callers skip their remaining steps, the reload among them.
    throw;
  }
  ip.MergeChangeLog();
}

void PlannedInputs::LocateSaved() {
  ctx_.cdsInsuPrev->Locate(
      "CDFILIAL;NRRETEST;NRSEQRETPROD",
      {kit::Variant(ctx_.vars.stFilial), kit::Variant(ctx_.vars.stNrRetProd), kit::Variant(ctx_.vars.stNrSeqRetProd)},
      kit::LocateOptions{.case_insensitive = true});
}

void PlannedInputs::cdsInsuPrevAfterPost() {
  WriteDelta();
  ModuleVars& v = ctx_.vars;
  if (v.boAtualiza) {
    // Lowers the flag when the block is left, also when AtuRetirada throws, so that the next post
    // does not take its row for a new one.
    struct Clear {
      bool& flag;
      ~Clear() { flag = false; }
    } clear{v.boAtualiza};
    // AtuRetirada reads the stage, quantity and key from the current row, so the cursor must stand
    // on the saved input first. The second call, at the end, puts it back after the reload.
    LocateSaved();
    AtuRetirada(FieldText(*ctx_.cdsInsuPrev, "CDPRODUTO"));
    lots_.LoadLotItems();
  }
  v.boVdInsNPrev = true;
  ctx_.screen.sbtVerificarClick();
  ctx_.screen.Mostra_Colunas();
  LocateSaved();
}

void PlannedInputs::cdsInsuPrevAfterDelete() {
  WriteDelta();
  ctx_.vars.boVdInsNPrev = true;
  ctx_.screen.sbtVerificarClick();
}

// An empty answer means success. Two known codes are shown as translated messages; any other text
// is thrown as it came.
void PlannedInputs::AtuRetirada(const std::string& produto) {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  const ModuleVars& v = ctx_.vars;
  std::string answer = ctx_.RetMan().AtuRetirada(
      v.stPlanoProdu, contracts::FiliProc(), produto, v.stProduto, v.stProcFabrica, FieldText(ip, "CDETAPAPROD"),
      ip.FieldByName("QTPRERETPROD").AsFloat(), FieldText(ip, "NRRETEST"), FieldText(ip, "NRSEQRETPROD"),
      ctx_.operador, v.stIdProdPiloto, FieldText(ip, "CDTIPORETI"));
  if (answer.size() > 255) answer.resize(255);
  if (answer.empty()) return;
  if (answer == "ALMOX_N_HABIL" || answer == "LOCAL_N_HABIL") contracts::MensErro(ctx_.Msg(answer));
  throw std::runtime_error(answer);
}

void PlannedInputs::cdsInsuPrevDTRETPRODSetText(kit::Field& field, const std::string& text) {
  kit::Consiste::DateSetText(field, text);
}

}  // namespace retman::inputs
