// TfrmRetMan: what the planned-input list does when it opens, closes and
// moves to another input (the lot items, customer link and lot-grid
// editability of the new current input), and its calculated flag.
#include "kit/routines/consiste.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/screen/frm_ret_man.h"

namespace retman {

void TfrmRetMan::cdsInsuPrevAfterOpen() { Mostra_Colunas(); }

// Excluir and btpProporcao in cdsInsuPrevAfterScroll need a zero count, so a count left over from
// the closed list would keep them disabled in the next one.
void TfrmRetMan::cdsInsuPrevBeforeClose() { vars_.inContCheck = 0; }

void TfrmRetMan::cdsInsuPrevAfterScroll() {
  SetLotGridEditability();
  Mostra_Colunas();
  if (ActiveControl() == dbgPadrao) {
    const kit::ClientDataSet& ip = *cdsInsuPrev;
    const bool open = kit::Consiste::EmptyString(FieldText(ip, "NRLANCESTQ"));
    const std::string water = FieldText(ip, "IDAGUARETIRADA");
    const bool in_production = vars_.stSituOP == codes::kSituationInProduction;
    const bool recalc = FieldText(*cdsParaman, "IDRECALCINSUMO") == codes::kYes;
    // During an edit or insert, and on an empty list, the commands keep the state they had.
    if (ip.State() == kit::DataSetState::Browse && !ip.IsEmpty()) {
      const bool alter = open && water == codes::kNo && in_production;
      const bool remove = alter && vars_.inContCheck == 0 && FieldText(*cdsParamMaf, "IDALTERAPCPRET") == codes::kYes;
      SetRecordCommand("Alterar", alter);
      SetRecordCommand("Excluir", remove);
      sbtTrocaProdutos->SetEnabled(alter);
      btpProporcao->SetEnabled(in_production && vars_.inContCheck == 0 && recalc);
    }
    // Wider than alter: an empty water flag still gives the three code columns their buttons,
    // while Alterar needs the flag to read kNo.
    const bool buttons = open && (water == codes::kNo || water.empty()) && in_production;
    for (const char* field : {"CDCENTCUST", "CDSETOR", "CDTIPORETI"})
      if (kit::Column* c = dbgPadrao->ColumnByField(field))
        c->SetButtonStyle(buttons ? kit::ColumnButtonStyle::Ellipsis : kit::ColumnButtonStyle::None);
  }
  lblNmProduto->SetCaption(FieldText(*cdsInsuPrev, "NMPRODUTO"));
  lblNrRequesto->SetCaption(FieldText(*cdsInsuPrev, "NRREQUESTO"));
  // The wait object lives until the handler returns, so it covers both loads below.
  contracts::WaitAnimation wait(*this, 6);
  LoadLotItems();
  if (!kit::Consiste::EmptyString(FieldText(*cdsInsuPrev, "CDPRODUTO"))) LoadCustomerOrder();
}

// The flag becomes kNo when the input has a launch number or withdrawn water and GetVerifEvol
// finds rows for it, else empty. An input with neither costs no server call.
void TfrmRetMan::cdsInsuPrevCalcFields() {
  kit::ClientDataSet& ip = *cdsInsuPrev;
  const std::string launch = ip.FieldByName("NRLANCESTQ").AsString();
  std::string flag;
  if (!kit::Consiste::EmptyString(launch) || ip.FieldByName("IDAGUARETIRADA").AsString() == codes::kYes) {
    ret_man_.GetVerifEvol(*cdsVerifEvol, ip.FieldByName("CDFILIAL").AsString(), launch);
    if (!cdsVerifEvol->IsEmpty()) flag = std::string(codes::kNo);
  }
  ip.FieldByName("IDEVOLESTOQ").SetValue(kit::Variant(flag));
}

}  // namespace retman
