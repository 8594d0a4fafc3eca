// TfrmRetMan: the record commands of the tool bar and their one enabling rule.
// One set of buttons serves both grids: a command acts on the planned inputs
// while their grid has the focus and on the lot items otherwise.
#include "kit/routines/consiste.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/screen/frm_ret_man.h"

namespace retman {

bool TfrmRetMan::OnDataPage() const {
  kit::PageControl& pages = Get<kit::PageControl>("pgcPadrao");
  return pages.ActivePage() == &Get<kit::TabSheet>("tshFolhaDados");
}

bool TfrmRetMan::PlannedInputGridActive() const { return ActiveControl() == dbgPadrao; }

bool TfrmRetMan::EditingAnyRecord() const { return kit::IsEditing(ctx_.cdsInsuPrev->State()) || lots_.Editing(); }

void TfrmRetMan::SetRecordCommand(std::string_view command, bool enabled) {
  // The base form's buttons mirror their menu items.
  if (kit::MenuItem* m = FindMenuItem("mnu" + std::string(command))) m->SetEnabled(enabled);
}

void TfrmRetMan::UpdateCommands() {
  if (!dbgPadrao || !dbgInsuReq) return;  // still being built
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  const bool opened = OnDataPage() && ip.Active();
  // An order without planned inputs leaves nothing to act on but its first input.
  const bool loaded = opened && !ip.IsEmpty();
  const bool on_inputs = PlannedInputGridActive();
  const kit::ClientDataSet& target = on_inputs ? ip : *ctx_.cdsLotItRetiEst;
  const bool editing = opened && kit::IsEditing(target.State());
  const bool idle = opened && !EditingAnyRecord();
  const bool browsing = loaded && idle;
  const bool rows = target.Active() && !target.IsEmpty();
  // What the current planned input and the order allow.
  const std::string& situation = vars_.stSituOP;
  const bool closed = situation == codes::kSituationClosed;
  const bool in_production = situation == codes::kSituationInProduction;
  const bool open_input = loaded && kit::Consiste::EmptyString(FieldText(ip, "NRLANCESTQ")) &&
                          FieldText(ip, "IDAGUARETIRADA") == codes::kNo;
  const bool pcp_changes = FieldText(*ctx_.cdsParamMaf, "IDALTERAPCPRET") == codes::kYes;
  const bool recalc = FieldText(*ctx_.cdsParaman, "IDRECALCINSUMO") == codes::kYes;
  const bool marked = vars_.inContCheck > 0;
  const bool alterable = browsing && open_input && in_production;
  // Lot items may change while the parameters allow it, and returns always.
  const bool lots_alterable = FieldText(*ctx_.cdsParaman, "IDALTERARETI") != codes::kNo ||
                              FieldText(ip, "IDTIPOMOVI") == codes::kMoveReturn;
  bool insert = false, alter = false, remove = false, verify = false;
  if (idle && on_inputs) {
    insert = !closed && pcp_changes;
    alter = alterable;
    // A planned order ("1") or one in production may lose an open input
    // that is not marked, while nothing is marked.
    remove = open_input && FieldText(ip, "IDCHECK") != codes::kYes && !closed && !marked && pcp_changes &&
             (situation == codes::kSituationPlanned || in_production);
    verify = loaded && !closed;
  } else if (browsing) {
    const kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
    insert = open_input && lots_alterable && in_production;
    // Alter and delete follow the lot item's own posting.
    alter = rows && kit::Consiste::EmptyString(FieldText(li, "NRLANCESTQ")) && !closed && lots_alterable;
    remove = alter && !marked;
    verify = rows && !closed;
  }
  SetRecordCommand("Incluir", insert);
  SetRecordCommand("Alterar", alter);
  SetRecordCommand("Excluir", remove);
  SetRecordCommand("Procurar", browsing && rows);
  SetRecordCommand("Verificar", verify);
  SetRecordCommand("Confirmar", editing);
  SetRecordCommand("Cancelar", editing);
  SetRecordCommand("Listagem", false);
  SetRecordCommand("Impressora", false);
  Get<kit::TButtonFlat>("sbtImprimir").SetEnabled(false);
  // Tools on the current planned input and on the marked ones.
  const bool lots_browsing = ctx_.cdsLotItRetiEst->State() == kit::DataSetState::Browse;
  const bool post_marked = browsing && marked && !closed && kit::Consiste::EmptyString(vars_.stNRSEQRELAC) &&
                           lots_browsing;
  const kit::ClientDataSet& paraman = *ctx_.cdsParaman;
  const bool barcode = paraman.Active() && !paraman.IsEmpty() && !paraman.FieldByName("IDCODBARRA").IsNull();
  auto both = [](kit::MenuItem* m, kit::TButtonFlat* b, bool enabled) {
    m->SetEnabled(enabled);
    b->SetEnabled(enabled);
  };
  both(mnuAtuEst, sbtAtualEstoq, post_marked);
  both(mnuConsProd, sbtConsProd, browsing);
  both(mnuCodigoBarra, sbtCodBarras, browsing && barcode);
  sbtTrocaProdutos->SetEnabled(alterable && (on_inputs || rows));
  btpProporcao->SetEnabled(browsing && in_production && !marked && recalc);
  sbtHeranca->SetEnabled(browsing);
  Get<kit::TButtonFlat>("sbtAltDtLanc").SetEnabled(post_marked);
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
  if (!planned) lot_grid_.dtsInsuReqStateChange();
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
    lot_grid_.dtsInsuReqStateChange();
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
