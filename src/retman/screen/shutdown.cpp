// TfrmRetMan: closing the screen. After weighing it may send the operator
// back to weighing or on to the order-closing package; it asks before
// unsaved recalculations are lost, then releases the order on the server.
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
  if (FieldText(*cdsParaman, "IDUTBALCWTFECHOP") == codes::kYes && vars_.boConfPesagem) {
    // An order is fully posted when every planned input has a launch number;
    // an empty list counts as posted.
    bool posted = true;
    if (cdsInsuPrev->Active()) {
      cdsAuxInsuPrev->CopyFrom(*cdsInsuPrev);
      for (cdsAuxInsuPrev->First(); !cdsAuxInsuPrev->Eof(); cdsAuxInsuPrev->Next())
        if (kit::Consiste::EmptyString(cdsAuxInsuPrev->FieldByName("NRLANCESTQ").AsString())) posted = false;
    }
    ret_man_.GetOrdemProd(*cdsOrdProd, medCdFilial->Text(), medOrdProd->Text(), medSubOP->Text(), operador_);
    std::vector<std::string> buttons = {Msg("BtnVoltar"), Msg("BtnPermanecer")};
    if (posted) buttons.push_back(Msg("BtnProsseguir"));
    const int answer = contracts::MsgAlertEx(Msg("confirma"), kit::MsgDlgType::Confirmation, buttons);
    if (answer == kCloseOrder) {
      ret_man_.GetOrdemProd(*cdsOrdProd, FieldText(*cdsOrdProd, "CDFILIAL"), FieldText(*cdsOrdProd, "NRORDPROD"),
                            FieldText(*cdsOrdProd, "NRSUBORDPROD"), operador_);
      kit::Variant::Array start;
      for (const char* field : {"IDORDPRODCON", "CDFILIAL", "NRORDPROD", "NRSUBORDPROD", "CDPRODUTO", "IDSITORDPROD",
                                "NRLOTEESTQ", "NRSUBLOTE", "IDORDPRODCON", "CDPROCFABRIC"})
        start.emplace_back(FieldText(*cdsOrdProd, field));
      contracts::LoadBPL("PRQ80500", kit::Variant(std::move(start)));
    } else if (answer == kBackToWeighing) {
      try {
        ret_man_.DelMoviPesagem(FieldText(*cdsOrdProd, "CDFILIAL"), FieldText(*cdsOrdProd, "NRORDPROD"),
                                FieldText(*cdsOrdProd, "NRSUBORDPROD"), operador_);
      } catch (...) {
        App().SetCursor(kit::Cursor::Default);
        throw;
      }
    } else {
      // Staying on the withdrawal, or the box closed without a choice.
      action = kit::CloseAction::None;
      return;
    }
  }
  if (vars_.boRecalc && !contracts::ConfirmMsg(msgPadrao(), "Conf_sair")) {
    action = kit::CloseAction::None;
    return;
  }
  kit::TfrmPadrao::FormClose(action);
  // The base form keeps the screen when the operator will not drop an edit
  // in progress; the order then stays held with it.
  if (action == kit::CloseAction::None) return;
  try {
    ret_man_.LiberaRetiradaOp(FieldText(*cdsOrdProd, "CDFILIAL"), FieldText(*cdsInsuPrev, "NRRETEST"),
                              FieldText(*cdsOrdProd, "NRORDPROD"), FieldText(*cdsOrdProd, "NRSUBORDPROD"), operador_);
  } catch (...) {
    App().SetCursor(kit::Cursor::Default);
    action = kit::CloseAction::None;
    throw;
  }
  cdsProdEstIrreg->Close();
  for (kit::SocketConnection* net : {&netRetMan, &netEstoque, &netAutoriza}) net->Close();
  vars_.bostCriado = false;
  contracts::SetMsgEventForm(nullptr);
  action = kit::CloseAction::Free;
}

}  // namespace retman
