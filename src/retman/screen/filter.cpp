// TfrmRetMan: the order filter (branch, order, sub-order), its lookups, and
// loading the order when the operator leaves the filter.
#include "kit/data/abort.h"
#include "kit/routines/consiste.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/screen/frm_ret_man.h"

namespace retman {
namespace {

// The two widths agree with the lengths the layout lets the operator type, four characters in
// medCdFilial and ten in medOrdProd. Change one side and the other has to follow.
constexpr int kBranchWidth = 4;
constexpr int kOrderWidth = 10;

// Puts the focus back into the field under test, then stops with its text.
[[noreturn]] void FailIn(kit::WinControl& field, const std::string& text) {
  // Focus moves only when the field can take it and does not already have it.
  if (field.CanFocus() && !field.Focused()) {
    try {
      field.SetFocus();
    } catch (const std::exception&) {
      // The message matters more than where the caret ends up.
    }
  }
  // FailIn is declared noreturn, so MensErro has to leave by an exception. The Vd_ checks rely on
  // this: they carry on after FailIn as if the row had been found.
  contracts::MensErro(text);
}

}  // namespace

// An empty branch is refused only when required; otherwise the check ends early and edtNmFilial
// keeps its text.
void TfrmRetMan::Vd_Filial(bool required) {
  if (kit::Consiste::EmptyString(medCdFilial->Text())) {
    if (required) FailIn(*medCdFilial, Msg("Fili_Deve"));
    return;
  }
  // The adjusted code goes back into the edit because Vd_OrdProd and Vd_SubOP read the branch from
  // there, not from this local.
  const std::string code = kit::Consiste::Ajusta(medCdFilial->Text(), kBranchWidth);
  if (code != medCdFilial->Text()) medCdFilial->SetText(code);
  // The query is closed first so that Open runs it again with the new branch instead of keeping
  // the previous row.
  qryFilial->Close();
  qryFilial->ParamByName("P_CDFILIAL").SetValue(kit::Variant(code));
  qryFilial->Open();
  if (qryFilial->IsEmpty()) FailIn(*medCdFilial, Msg("Fili_NCad"));
  edtNmFilial->SetText(qryFilial->FieldByName("NMFILIAL").AsString());
}

// Looks the order up with an empty sub-order, within the branch typed in medCdFilial, so Vd_Filial
// has to run first. It only proves that the order exists; product, lot and situation are filled by
// Vd_SubOP.
void TfrmRetMan::Vd_OrdProd(bool required) {
  if (kit::Consiste::EmptyString(medOrdProd->Text())) {
    if (required) FailIn(*medOrdProd, Msg("OrdProd_Deve"));
    return;
  }
  const std::string code = kit::Consiste::Ajusta(medOrdProd->Text(), kOrderWidth);
  if (code != medOrdProd->Text()) medOrdProd->SetText(code);
  RetMan().GetOrdemProd(*ctx_.cdsOrdProd, medCdFilial->Text(), medOrdProd->Text(), "", ctx_.operador);
  if (ctx_.cdsOrdProd->IsEmpty()) FailIn(*medOrdProd, Msg("OrdProd_NCad"));
}

// Loads cdsOrdProd again, now narrowed to the sub-order, and replaces what Vd_OrdProd left there.
// The filter's texts and the module variables are touched only after the row is found.
void TfrmRetMan::Vd_SubOP(bool required) {
  if (kit::Consiste::EmptyString(medSubOP->Text())) {
    if (required) FailIn(*medSubOP, Msg("SubOP_Deve"));
    return;
  }
  RetMan().GetOrdemProd(*ctx_.cdsOrdProd, medCdFilial->Text(), medOrdProd->Text(), medSubOP->Text(), ctx_.operador);
  if (ctx_.cdsOrdProd->IsEmpty()) FailIn(*medSubOP, Msg("SubOP_NCad"));
  edtNmProduto->SetText(FieldText(*ctx_.cdsOrdProd, "NMPRODUTO"));
  edtLote->SetText(FieldText(*ctx_.cdsOrdProd, "NRLOTEESTQ"));
  // UpdateCommands decides from these variables: stSituOP tells closed and in-production orders
  // apart, and a stNRSEQRELAC that is not empty keeps the stock update disabled.
  vars_.stNrLote = FieldText(*ctx_.cdsOrdProd, "NRLOTEESTQ");
  vars_.stSituOP = FieldText(*ctx_.cdsOrdProd, "IDSITORDPROD");
  vars_.stNRSEQRELAC = FieldText(*ctx_.cdsOrdProd, "NRSEQRELAC");
}

// Gives up the rows on screen, also for MoveToHostOrder. The mark count returns to zero with them,
// since a count left above zero would block deletion and the proportion tool in the next order.
void TfrmRetMan::panFiltroEnter() {
  ctx_.cdsInsuPrev->Close();
  ctx_.cdsLotItRetiEst->Close();
  vars_.inContCheck = 0;
  Get<kit::Label>("lblStatus").SetCaption("");  // the last update spoke of the order left
}

// When the host fixes the order, the module variables already hold it and the checks are skipped.
// Otherwise branch, order and sub-order are checked in that order, each using the one before, and
// a failure leaves before any order is loaded.
void TfrmRetMan::panFiltroExit() {
  if (!codes::HostFixesOrder(contracts::ModuloAtiv())) {
    Vd_Filial(true);
    Vd_OrdProd(true);
    Vd_SubOP(true);
    // The key is taken from the row Vd_SubOP found, not from the edits, so later server calls use
    // the values as the server returned them.
    vars_.stFilial = FieldText(*ctx_.cdsOrdProd, "CDFILIAL");
    vars_.stNrOrdProd = FieldText(*ctx_.cdsOrdProd, "NRORDPROD");
    vars_.stNrSubOrdProd = FieldText(*ctx_.cdsOrdProd, "NRSUBORDPROD");
    vars_.stProcFabrica = FieldText(*ctx_.cdsOrdProd, "CDPROCFABRIC");
    vars_.stProduto = FieldText(*ctx_.cdsOrdProd, "CDPRODUTO");
    vars_.stNrLote = FieldText(*ctx_.cdsOrdProd, "NRLOTEESTQ");
    vars_.stPlanoProdu = FieldText(*ctx_.cdsOrdProd, "CDPLANPRODOP");
    vars_.stIdOrdProdCon = FieldText(*ctx_.cdsOrdProd, "IDORDPRODCON");
  }
  {
    // The inner block ends the wait animation before the columns and commands are refreshed, and
    // also when a call inside it throws.
    contracts::WaitAnimation wait(*this, 6);
    // The places of the quantities, among the module parameters, are those
    // of the order's branch, whichever branch the host works in.
    if (vars_.stFilial != param_maf_branch_) LoadModuleParameters(vars_.stFilial);
    // One call brings four packets whose positions are fixed: 0 branch parameters, 1 planned
    // inputs, 2 stock evolution, 3 stock parameters.
    kit::Variant answer =
        RetMan().GetParamFilial(vars_.stFilial, vars_.stNrOrdProd, vars_.stNrSubOrdProd, vars_.stProduto,
                                vars_.stProcFabrica, vars_.stPlanoProdu, ctx_.operador, vars_.stIdOrdProdCon);
    contracts::LoadPacket(*ctx_.cdsParamFilial, contracts::Element(answer, 0, 4, "GetParamFilial"), "GetParamFilial");
    contracts::LoadPacket(*ctx_.cdsInsuPrev, contracts::Element(answer, 1, 4, "GetParamFilial"), "GetParamFilial");
    contracts::LoadPacket(*ctx_.cdsEvolEstq, contracts::Element(answer, 2, 4, "GetParamFilial"), "GetParamFilial");
    contracts::LoadPacket(*ctx_.cdsParamEstoque, contracts::Element(answer, 3, 4, "GetParamFilial"), "GetParamFilial");
  }
  // These steps read the datasets just loaded, so they cannot move above the block.
  ApplyBranchVisibility();
  SetQuantityFormats();
  inputs_.UpdateNavigatorBar();
  UpdateCommands();
}

// Each flag shows its columns only when the branch parameter is exactly yes; an empty or other
// value hides them.
void TfrmRetMan::ApplyBranchVisibility() {
  const bool warehouses = FieldText(*ctx_.cdsParamFilial, "IDUTILALMOX") == codes::kYes;
  const bool locations = FieldText(*ctx_.cdsParamFilial, "IDUTILLCESTQ") == codes::kYes;
  const bool lots = FieldText(*ctx_.cdsParamFilial, "IDUTILLOTE") == codes::kYes;
  auto show = [](kit::ClientDataSet& ds, const char* field, bool visible) {
    // A field the dataset does not have is skipped.
    if (kit::Field* f = ds.FindField(field)) f->SetVisible(visible);
  };
  show(*ctx_.cdsPesqEstMatPrima, "DSALMOXARIFE", warehouses);
  show(*ctx_.cdsLotItRetiEst, "DSALMOXARIFE", warehouses);
  show(*ctx_.cdsPesqEstMatPrima, "DSLOCALESTOQ", locations);
  show(*ctx_.cdsLotItRetiEst, "DSLOCALESTOQ", locations);
  show(*ctx_.cdsPesqEstMatPrima, "NRLOTEESTQ", lots);
  show(*ctx_.cdsPesqEstMatPrima, "NRSUBLOTE", lots);
  show(*ctx_.cdsLotItRetiEst, "NRLOTEESTQ", lots);
  // The lot grid has its own columns: they follow their fields.
  for (const char* field : {"CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ"}) {
    kit::Column* c = dbgInsuReq->ColumnByField(field);
    if (!c) continue;
    const std::string name = field;
    // For example, with warehouses off and lots on, CDALMOXARIFE is hidden, while NRLOTEESTQ falls
    // through both tests and is shown.
    c->SetVisible(name == "CDALMOXARIFE" ? warehouses : name == "CDLOCALESTOQ" ? locations : lots);
  }
}

// Runs at the end of UpdateCommands and needs all four conditions: planned inputs in browse state,
// evolution rows present, an order not closed, and IDUTBALCWTFECHOP other than yes.
void TfrmRetMan::UpdateEvolutionCommand() {
  const bool enabled = ctx_.dtsPadrao().State() == kit::DataSetState::Browse && !ctx_.cdsEvolEstq->IsEmpty() &&
                       vars_.stSituOP != codes::kSituationClosed &&
                       FieldText(*ctx_.cdsParaman, "IDUTBALCWTFECHOP") != codes::kYes;
  mnuEvolEstq->SetEnabled(enabled);
  sbtEvolEstq->SetEnabled(enabled);
}

// Reads only the planned inputs again, by the key in the module variables; the parameters from
// panFiltroExit stay as they are.
void TfrmRetMan::GetInsuPrev() {
  RetMan().GetInsuPrev(*ctx_.cdsInsuPrev, vars_.stFilial, vars_.stNrOrdProd, vars_.stNrSubOrdProd, ctx_.operador);
}

void TfrmRetMan::MoveToHostOrder(const std::string& filial, const std::string& ord_prod, const std::string& sub_ord,
                                 const std::function<void()>& store_startup) {
  // An active planned-input dataset means an order is on screen and has to be released. If it is
  // the same order, nothing happens and store_startup is not run.
  const bool loaded = ctx_.cdsInsuPrev->Active();
  if (loaded && filial == vars_.stFilial && ord_prod == vars_.stNrOrdProd && sub_ord == vars_.stNrSubOrdProd) return;
  if (loaded) {
    if (EditingAnyRecord())
      contracts::MensErro(contracts::Format(Msg("OP_EmEdicao"), {vars_.stNrOrdProd + "/" + vars_.stNrSubOrdProd}));
    // A refusal aborts before the release and before store_startup, so the old order stays as it
    // was.
    if (vars_.boRecalc && !contracts::ConfirmMsg(msgPadrao(), "Conf_sair")) throw kit::Abort();
    // The old order is released before anything of the new one is read, so
    // a failing release leaves the screen on the old order, still held.
    RetMan().LiberaRetiradaOp(vars_.stFilial, FieldText(*ctx_.cdsInsuPrev, "NRRETEST"), vars_.stNrOrdProd,
                              vars_.stNrSubOrdProd, ctx_.operador);
  }
  // Replaces the variables the release has just used, hence its place after it. The datasets are
  // closed later still, because the release reads NRRETEST from cdsInsuPrev.
  store_startup();
  panFiltroEnter();
  // The situation given at start-up wins; the host's own is asked for only when that one is empty.
  vars_.stSituOP = vars_.IdSitOrdProd.empty() ? contracts::HostIdSitOrdProd() : vars_.IdSitOrdProd;
  RetMan().GetOrdemProd(*ctx_.cdsOrdProd, vars_.stFilial, vars_.stNrOrdProd, vars_.stNrSubOrdProd, ctx_.operador);
  LoadHostOrder();
}

// Copies the current cdsOrdProd row into the filter. The order key in the module variables is not
// set here; panFiltroExit does that after its checks.
void TfrmRetMan::CopyChosenOrder() {
  medOrdProd->SetText(FieldText(*ctx_.cdsOrdProd, "NRORDPROD"));
  medSubOP->SetText(FieldText(*ctx_.cdsOrdProd, "NRSUBORDPROD"));
  edtNmProduto->SetText(FieldText(*ctx_.cdsOrdProd, "NMPRODUTO"));
  edtLote->SetText(FieldText(*ctx_.cdsOrdProd, "NRLOTEESTQ"));
  vars_.stSituOP = FieldText(*ctx_.cdsOrdProd, "IDSITORDPROD");
  vars_.stNRSEQRELAC = FieldText(*ctx_.cdsOrdProd, "NRSEQRELAC");
}

}  // namespace retman
