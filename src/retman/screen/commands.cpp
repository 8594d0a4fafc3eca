// TfrmRetMan: the record commands of the tool bar and their one enabling rule.
// One set of buttons serves both grids: a command acts on the planned inputs
// while their grid has the focus and on the lot items otherwise.
#include "retman/contracts/kit_contract.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/screen/frm_ret_man.h"

namespace retman {
namespace {

bool InEdit(const kit::ClientDataSet& ds) {
  return ds.State() == kit::DataSetState::Edit || ds.State() == kit::DataSetState::Insert;
}

}  // namespace

bool TfrmRetMan::OnDataPage() const {
  kit::PageControl& pages = Get<kit::PageControl>("pgcPadrao");
  return pages.ActivePage() == &Get<kit::TabSheet>("tshFolhaDados");
}

bool TfrmRetMan::PlannedInputGridActive() const { return ActiveControl() == dbgPadrao; }

bool TfrmRetMan::EditingAnyRecord() const { return InEdit(*ctx_.cdsInsuPrev) || lots_.Editing(); }

void TfrmRetMan::SetRecordCommand(std::string_view command, bool enabled) {
  // The base form's buttons mirror their menu items.
  if (kit::MenuItem* m = FindMenuItem("mnu" + std::string(command))) m->SetEnabled(enabled);
}

void TfrmRetMan::UpdateCommands() {
  if (!dbgPadrao || !dbgInsuReq) return;  // still being built
  // An order without planned inputs leaves nothing to act on.
  const bool loaded = OnDataPage() && ctx_.cdsInsuPrev->Active() && !ctx_.cdsInsuPrev->IsEmpty();
  const bool on_inputs = PlannedInputGridActive();
  const kit::ClientDataSet& target = on_inputs ? *ctx_.cdsInsuPrev : *ctx_.cdsLotItRetiEst;
  const bool editing = loaded && InEdit(target);
  const bool browsing = loaded && !EditingAnyRecord();
  const bool rows = target.Active() && !target.IsEmpty();
  bool insert = false, alter = false, remove = false;
  if (browsing && on_inputs) {
    insert = vars_.stSituOP != codes::kSituationClosed;
    alter = inputs_.AlterAllowed();
    remove = inputs_.DeleteAllowed();
  } else if (browsing) {
    insert = lots_.InsertAllowed();
    alter = remove = lots_.AlterAllowed();
  }
  SetRecordCommand("Incluir", insert);
  SetRecordCommand("Alterar", alter);
  SetRecordCommand("Excluir", remove);
  SetRecordCommand("Procurar", browsing && rows);
  SetRecordCommand("Verificar", browsing);
  SetRecordCommand("Confirmar", editing);
  SetRecordCommand("Cancelar", editing);
  SetRecordCommand("Listagem", false);
  SetRecordCommand("Impressora", false);
  Get<kit::TButtonFlat>("sbtImprimir").SetEnabled(false);
  // Tools on the current planned input.
  const bool in_production = vars_.stSituOP == codes::kSituationInProduction;
  const bool recalc = FieldText(*ctx_.cdsParaman, "IDRECALCINSUMO") == codes::kYes;
  sbtTrocaProdutos->SetEnabled(browsing && inputs_.AlterAllowed());
  btpProporcao->SetEnabled(browsing && in_production && vars_.inContCheck == 0 && recalc);
  UpdateEvolutionCommand();
}

void TfrmRetMan::sbtIncluirClick() {
  if (!OnDataPage()) return;
  if (PlannedInputGridActive()) {
    kit::TfrmPadrao::sbtIncluirClick();
    dbgPadrao->SetSelectedField("CDETAPAPROD");
  } else {
    lots_.Insert();
  }
  mnuCodigoBarra->SetEnabled(false);
  UpdateCommands();
}

void TfrmRetMan::sbtAlterarClick() {
  if (!OnDataPage()) return;
  if (PlannedInputGridActive()) {
    kit::TfrmPadrao::sbtAlterarClick();
    dbgPadrao->SetSelectedField("CDSETOR");
  } else {
    lots_.Alter();
  }
  UpdateCommands();
}

void TfrmRetMan::sbtConfirmarClick() {
  if (!OnDataPage()) return;
  if (PlannedInputGridActive())
    kit::TfrmPadrao::sbtConfirmarClick();
  else
    lots_.Confirm();
  UpdateCommands();
}

void TfrmRetMan::sbtCancelarClick() {
  if (!OnDataPage()) return;
  const bool planned = PlannedInputGridActive();
  if (!contracts::ConfirmMsg(msgMensagensPadroes(), "Canc")) return;
  if (planned)
    ctx_.cdsInsuPrev->Cancel();
  else
    lots_.Cancel();
  UpdateCommands();
}

void TfrmRetMan::sbtExcluirClick() {
  if (!OnDataPage()) return;
  const bool planned = PlannedInputGridActive();
  if (!contracts::ConfirmMsg(msgMensagensPadroes(), "Excl")) return;
  if (planned) {
    ctx_.cdsInsuPrev->Delete();
    sbtVerificarClick();
  } else {
    lots_.Delete();
  }
}

void TfrmRetMan::sbtProcurarClick() {
  if (!OnDataPage()) return;
  if (PlannedInputGridActive())
    kit::TfrmPadrao::sbtProcurarClick();
  else
    lots_.Find();
}

void TfrmRetMan::sbtVerificarClick() {
  if (!OnDataPage()) return;
  {
    contracts::WaitAnimation wait(*this, 6);
    GetInsuPrev();
  }
  UpdateCommands();
}

}  // namespace retman
