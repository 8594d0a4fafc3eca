// TfrmRetMan: the order filter (branch, order, sub-order), its lookups, and
// loading the order when the operator leaves the filter.
#include "kit/routines/consiste.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/screen/frm_ret_man.h"

namespace retman {
namespace {

constexpr int kBranchWidth = 4;
constexpr int kOrderWidth = 10;

// Puts the focus back into the field under test, then stops with its text.
[[noreturn]] void FailIn(kit::WinControl& field, const std::string& text) {
  if (field.CanFocus() && !field.Focused()) {
    try {
      field.SetFocus();
    } catch (const std::exception&) {
      // The message matters more than where the caret ends up.
    }
  }
  contracts::MensErro(text);
}

}  // namespace

void TfrmRetMan::Vd_Filial(bool required) {
  if (kit::Consiste::EmptyString(medCdFilial->Text())) {
    if (required) FailIn(*medCdFilial, Msg("Fili_Deve"));
    return;
  }
  const std::string code = kit::Consiste::Ajusta(medCdFilial->Text(), kBranchWidth);
  if (code != medCdFilial->Text()) medCdFilial->SetText(code);
  qryFilial->Close();
  qryFilial->ParamByName("P_CDFILIAL").SetValue(kit::Variant(code));
  qryFilial->Open();
  if (qryFilial->IsEmpty()) FailIn(*medCdFilial, Msg("Fili_NCad"));
  edtNmFilial->SetText(qryFilial->FieldByName("NMFILIAL").AsString());
}

void TfrmRetMan::Vd_OrdProd(bool required) {
  if (kit::Consiste::EmptyString(medOrdProd->Text())) {
    if (required) FailIn(*medOrdProd, Msg("OrdProd_Deve"));
    return;
  }
  const std::string code = kit::Consiste::Ajusta(medOrdProd->Text(), kOrderWidth);
  if (code != medOrdProd->Text()) medOrdProd->SetText(code);
  ret_man_.GetOrdemProd(*cdsOrdProd, medCdFilial->Text(), medOrdProd->Text(), "", operador_);
  if (cdsOrdProd->IsEmpty()) FailIn(*medOrdProd, Msg("OrdProd_NCad"));
}

void TfrmRetMan::Vd_SubOP(bool required) {
  if (kit::Consiste::EmptyString(medSubOP->Text())) {
    if (required) FailIn(*medSubOP, Msg("SubOP_Deve"));
    return;
  }
  ret_man_.GetOrdemProd(*cdsOrdProd, medCdFilial->Text(), medOrdProd->Text(), medSubOP->Text(), operador_);
  if (cdsOrdProd->IsEmpty()) FailIn(*medSubOP, Msg("SubOP_NCad"));
  edtNmProduto->SetText(FieldText(*cdsOrdProd, "NMPRODUTO"));
  edtLote->SetText(FieldText(*cdsOrdProd, "NRLOTEESTQ"));
  vars_.stNrLote = FieldText(*cdsOrdProd, "NRLOTEESTQ");
  vars_.stSituOP = FieldText(*cdsOrdProd, "IDSITORDPROD");
  vars_.stNRSEQRELAC = FieldText(*cdsOrdProd, "NRSEQRELAC");
}

void TfrmRetMan::panFiltroEnter() {
  cdsInsuPrev->Close();
  cdsLotItRetiEst->Close();
  vars_.inContCheck = 0;
}

void TfrmRetMan::panFiltroExit() {
  if (!codes::HostFixesOrder(contracts::ModuloAtiv())) {
    Vd_Filial(true);
    Vd_OrdProd(true);
    Vd_SubOP(true);
    vars_.stFilial = FieldText(*cdsOrdProd, "CDFILIAL");
    vars_.stNrOrdProd = FieldText(*cdsOrdProd, "NRORDPROD");
    vars_.stNrSubOrdProd = FieldText(*cdsOrdProd, "NRSUBORDPROD");
    vars_.stProcFabrica = FieldText(*cdsOrdProd, "CDPROCFABRIC");
    vars_.stProduto = FieldText(*cdsOrdProd, "CDPRODUTO");
    vars_.stNrLote = FieldText(*cdsOrdProd, "NRLOTEESTQ");
    vars_.stPlanoProdu = FieldText(*cdsOrdProd, "CDPLANPRODOP");
    vars_.stIdOrdProdCon = FieldText(*cdsOrdProd, "IDORDPRODCON");
  }
  {
    contracts::WaitAnimation wait(*this, 6);
    kit::Variant answer =
        ret_man_.GetParamFilial(vars_.stFilial, vars_.stNrOrdProd, vars_.stNrSubOrdProd, vars_.stProduto,
                                vars_.stProcFabrica, vars_.stPlanoProdu, operador_, vars_.stIdOrdProdCon);
    contracts::LoadPacket(*cdsParamFilial, contracts::Element(answer, 0, 4, "GetParamFilial"), "GetParamFilial");
    contracts::LoadPacket(*cdsInsuPrev, contracts::Element(answer, 1, 4, "GetParamFilial"), "GetParamFilial");
    contracts::LoadPacket(*cdsEvolEstq, contracts::Element(answer, 2, 4, "GetParamFilial"), "GetParamFilial");
    contracts::LoadPacket(*cdsParamEstoque, contracts::Element(answer, 3, 4, "GetParamFilial"), "GetParamFilial");
  }
  ApplyBranchVisibility();
  UpdateRequisitionLabel();
  UpdateEvolutionCommand();
}

void TfrmRetMan::ApplyBranchVisibility() {
  const bool warehouses = FieldText(*cdsParamFilial, "IDUTILALMOX") == codes::kYes;
  const bool locations = FieldText(*cdsParamFilial, "IDUTILLCESTQ") == codes::kYes;
  const bool lots = FieldText(*cdsParamFilial, "IDUTILLOTE") == codes::kYes;
  auto show = [](kit::ClientDataSet& ds, const char* field, bool visible) {
    if (kit::Field* f = ds.FindField(field)) f->SetVisible(visible);
  };
  show(*cdsPesqEstMatPrima, "DSALMOXARIFE", warehouses);
  show(*cdsLotItRetiEst, "DSALMOXARIFE", warehouses);
  show(*cdsPesqEstMatPrima, "DSLOCALESTOQ", locations);
  show(*cdsLotItRetiEst, "DSLOCALESTOQ", locations);
  show(*cdsPesqEstMatPrima, "NRLOTEESTQ", lots);
  show(*cdsPesqEstMatPrima, "NRSUBLOTE", lots);
  show(*cdsLotItRetiEst, "NRLOTEESTQ", lots);
  // The lot grid has its own columns: they follow their fields.
  for (const char* field : {"CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ"}) {
    kit::Column* c = dbgInsuReq->ColumnByField(field);
    if (!c) continue;
    const std::string name = field;
    c->SetVisible(name == "CDALMOXARIFE" ? warehouses : name == "CDLOCALESTOQ" ? locations : lots);
  }
}

void TfrmRetMan::UpdateRequisitionLabel() {
  const std::string requisition = FieldText(*cdsInsuPrev, "NRREQUESTO");
  const bool consolidated = !kit::Consiste::EmptyString(vars_.stNRSEQRELAC);
  lblRequisicao->SetVisible(consolidated || !kit::Consiste::EmptyString(requisition));
  if (consolidated)
    lblRequisicao->SetCaption(Msg("Req_Cons"));
  else if (!kit::Consiste::EmptyString(requisition))
    lblRequisicao->SetCaption(Msg("Req"));
  lblNrRequesto->SetCaption(requisition);
}

void TfrmRetMan::UpdateEvolutionCommand() {
  const bool enabled = dtsPadrao().State() == kit::DataSetState::Browse && !cdsEvolEstq->IsEmpty() &&
                       vars_.stSituOP != codes::kSituationClosed &&
                       FieldText(*cdsParaman, "IDUTBALCWTFECHOP") != codes::kYes;
  mnuEvolEstq->SetEnabled(enabled);
  sbtEvolEstq->SetEnabled(enabled);
}

void TfrmRetMan::GetInsuPrev() {
  ret_man_.GetInsuPrev(*cdsInsuPrev, vars_.stFilial, vars_.stNrOrdProd, vars_.stNrSubOrdProd, operador_);
}

void TfrmRetMan::CopyChosenOrder() {
  medOrdProd->SetText(FieldText(*cdsOrdProd, "NRORDPROD"));
  medSubOP->SetText(FieldText(*cdsOrdProd, "NRSUBORDPROD"));
  edtNmProduto->SetText(FieldText(*cdsOrdProd, "NMPRODUTO"));
  edtLote->SetText(FieldText(*cdsOrdProd, "NRLOTEESTQ"));
  vars_.stSituOP = FieldText(*cdsOrdProd, "IDSITORDPROD");
  vars_.stNRSEQRELAC = FieldText(*cdsOrdProd, "NRSEQRELAC");
}

}  // namespace retman
