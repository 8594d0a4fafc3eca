// TfrmRetMan: the record commands of the tool bar. One set of buttons serves
// both grids: a command acts on the planned inputs while their grid has the
// focus and on the lot items otherwise.
#include "retman/contracts/kit_contract.h"
#include "retman/model/codes.h"
#include "retman/screen/frm_ret_man.h"

namespace retman {

bool TfrmRetMan::OnDataPage() const {
  kit::PageControl& pages = Get<kit::PageControl>("pgcPadrao");
  return pages.ActivePage() == &Get<kit::TabSheet>("tshFolhaDados");
}

bool TfrmRetMan::PlannedInputGridActive() const { return ActiveControl() == dbgPadrao; }

void TfrmRetMan::SetRecordCommand(std::string_view command, bool enabled) {
  if (kit::MenuItem* m = FindMenuItem("mnu" + std::string(command))) m->SetEnabled(enabled);
  if (auto* b = FindControl<kit::TButtonFlat>("sbt" + std::string(command))) b->SetEnabled(enabled);
}


void TfrmRetMan::sbtIncluirClick() {
  if (!OnDataPage()) return;
  if (PlannedInputGridActive()) {
    kit::TfrmPadrao::sbtIncluirClick();
    dbgPadrao->SetSelectedField("CDETAPAPROD");
  } else {
    dbgInsuReq->SetSelectedField("IDTPRETEST");
    cdsLotItRetiEst->Insert();
  }
  mnuCodigoBarra->SetEnabled(false);
}

void TfrmRetMan::sbtAlterarClick() {
  if (!OnDataPage()) return;
  if (PlannedInputGridActive()) {
    kit::TfrmPadrao::sbtAlterarClick();
    dbgPadrao->SetSelectedField("CDSETOR");
  } else {
    dbgInsuReq->SetSelectedField("DTLANCRETDEV");
    cdsLotItRetiEst->Edit();
  }
}

void TfrmRetMan::sbtConfirmarClick() {
  if (!OnDataPage()) return;
  if (PlannedInputGridActive())
    kit::TfrmPadrao::sbtConfirmarClick();
  else
    cdsLotItRetiEst->Post();
}

void TfrmRetMan::sbtCancelarClick() {
  if (!OnDataPage()) return;
  const bool planned = PlannedInputGridActive();
  if (!contracts::ConfirmMsg(msgMensagensPadroes(), "Canc")) return;
  if (planned) {
    cdsInsuPrev->Cancel();
  } else {
    cdsLotItRetiEst->Cancel();
    ret_man_.SetAcaoRetiradaOp(contracts::FiliProc(), cdsInsuPrev->FieldByName("NRRETEST").AsString(),
                               cdsInsuPrev->FieldByName("NRORDPROD").AsString(),
                               cdsInsuPrev->FieldByName("NRSUBORDPROD").AsString(),
                               cdsInsuPrev->FieldByName("CDPRODUTO").AsString(), operador_,
                               std::string(codes::kLockDrop));
    if (dtsInsuReq.OnStateChange) dtsInsuReq.OnStateChange(dtsInsuReq);
  }
  if (!cdsInsuPrev->Active() || cdsInsuPrev->IsEmpty()) EnableRecordButtons(false);
}

void TfrmRetMan::sbtExcluirClick() {
  if (!OnDataPage()) return;
  const bool planned = PlannedInputGridActive();
  if (!contracts::ConfirmMsg(msgMensagensPadroes(), "Excl")) return;
  if (planned) {
    cdsInsuPrev->Delete();
    sbtVerificarClick();
  } else {
    cdsLotItRetiEst->Delete();
    if (dtsInsuReq.OnStateChange) dtsInsuReq.OnStateChange(dtsInsuReq);
  }
}

void TfrmRetMan::sbtProcurarClick() {
  if (!OnDataPage()) return;
  if (PlannedInputGridActive())
    kit::TfrmPadrao::sbtProcurarClick();
  else
    contracts::Procura(*cdsLotItRetiEst);
}

void TfrmRetMan::sbtVerificarClick() {
  if (!OnDataPage()) return;
  contracts::WaitAnimation wait(*this, 6);
  GetInsuPrev();
}

}  // namespace retman
