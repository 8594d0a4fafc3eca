// TfrmRetMan: closing the screen. After weighing it may send the operator
// back to weighing or on to the order-closing package; it asks before
// unsaved recalculations or edits are lost, then releases the order on the
// server. Every question is asked before anything is done, so an answer
// that keeps the screen open leaves the order, its weighing and the screen
// exactly as they were.
#include "kit/data/abort.h"
#include "kit/routines/consiste.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/screen/frm_ret_man.h"

namespace retman {
namespace {

// Answers of the host's alert box: 10 plus the index of the button chosen.
constexpr int kBackToWeighing = 10;
constexpr int kCloseOrder = 12;

}  // namespace

void TfrmRetMan::FormClose(kit::CloseAction& action) {
  auto keep_open = [&action] { action = kit::CloseAction::None; };
  // The weighing choice acts on the order on screen, never on whatever the
  // filter's texts would list: without a loaded order there is no choice.
  int weighing = 0;
  const bool order_loaded = ctx_.cdsInsuPrev->Active() && !kit::Consiste::EmptyString(vars_.stNrOrdProd);
  if (FieldText(*ctx_.cdsParaman, "IDUTBALCWTFECHOP") == codes::kYes && vars_.boConfPesagem && order_loaded) {
    // An order is fully posted when every planned input has a launch number;
    // an empty list counts as posted.
    bool posted = true;
    ctx_.cdsAuxInsuPrev->CopyFrom(*ctx_.cdsInsuPrev);
    for (ctx_.cdsAuxInsuPrev->First(); !ctx_.cdsAuxInsuPrev->Eof(); ctx_.cdsAuxInsuPrev->Next())
      if (kit::Consiste::EmptyString(ctx_.cdsAuxInsuPrev->FieldByName("NRLANCESTQ").AsString())) posted = false;
    RetMan().GetOrdemProd(*ctx_.cdsOrdProd, vars_.stFilial, vars_.stNrOrdProd, vars_.stNrSubOrdProd, ctx_.operador);
    if (ctx_.cdsOrdProd->IsEmpty()) {
      // The order on screen is no longer on the server under its keys: there
      // is no weighing to return to and no order to close, and the operator
      // is told so rather than losing the choice unseen.
      contracts::InformMsg(msgPadrao(), "OrdProd_NCad");
    } else {
      std::vector<std::string> buttons = {Msg("BtnVoltar"), Msg("BtnPermanecer")};
      if (posted) buttons.push_back(Msg("BtnProsseguir"));
      weighing = contracts::MsgAlertEx(Msg("confirma"), kit::MsgDlgType::Confirmation, buttons);
      // Staying on the withdrawal, or the box closed without a choice.
      if (weighing != kBackToWeighing && weighing != kCloseOrder) return keep_open();
    }
  }
  if (vars_.boRecalc && !contracts::ConfirmMsg(msgPadrao(), "Conf_sair")) return keep_open();
  // A lot item being typed is lost as a planned input being typed is.
  if (lots_.Editing()) {
    if (!contracts::ConfirmMsg(msgMensagensPadroes(), "Canc")) return keep_open();
    ctx_.cdsLotItRetiEst->Cancel();
  }
  kit::TfrmPadrao::FormClose(action);
  // The base form keeps the screen when the operator will not drop an edit
  // in progress; the order then stays held with it.
  if (action == kit::CloseAction::None) return;

  if (weighing == kCloseOrder) {
    kit::Variant::Array start;
    for (const char* field : {"IDORDPRODCON", "CDFILIAL", "NRORDPROD", "NRSUBORDPROD", "CDPRODUTO", "IDSITORDPROD",
                              "NRLOTEESTQ", "NRSUBLOTE", "IDORDPRODCON", "CDPROCFABRIC"})
      start.emplace_back(FieldText(*ctx_.cdsOrdProd, field));
    contracts::LoadBPL("PRQ80500", kit::Variant(std::move(start)));
  } else if (weighing == kBackToWeighing) {
    try {
      RetMan().DelMoviPesagem(FieldText(*ctx_.cdsOrdProd, "CDFILIAL"), FieldText(*ctx_.cdsOrdProd, "NRORDPROD"),
                              FieldText(*ctx_.cdsOrdProd, "NRSUBORDPROD"), ctx_.operador);
    } catch (...) {
      App().SetCursor(kit::Cursor::Default);
      keep_open();
      throw;
    }
  }
  try {
    // The order on screen is released, not whatever row the order lookup
    // left current.
    const kit::ClientDataSet& op = *ctx_.cdsOrdProd;
    RetMan().LiberaRetiradaOp(order_loaded ? vars_.stFilial : FieldText(op, "CDFILIAL"),
                              FieldText(*ctx_.cdsInsuPrev, "NRRETEST"),
                              order_loaded ? vars_.stNrOrdProd : FieldText(op, "NRORDPROD"),
                              order_loaded ? vars_.stNrSubOrdProd : FieldText(op, "NRSUBORDPROD"), ctx_.operador);
  } catch (...) {
    App().SetCursor(kit::Cursor::Default);
    keep_open();
    throw;
  }
  ctx_.cdsProdEstIrreg->Close();
  for (kit::SocketConnection* net : {&ctx_.netRetMan, &ctx_.netEstoque, &ctx_.netAutoriza}) net->Close();
  vars_.bostCriado = false;
  contracts::SetMsgEventForm(nullptr);
  action = kit::CloseAction::Free;
}

}  // namespace retman
