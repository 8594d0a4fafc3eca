// TfrmRetMan: loading the lot items and the customer-order link of the
// current planned input, and whether the lot grid may be typed in.
#include "kit/routines/consiste.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/screen/frm_ret_man.h"

namespace retman {
namespace {

// Height of the customer panel when it shows a customer.
constexpr int kCustomerPanelHeight = 20;

}  // namespace

void TfrmRetMan::LoadLotItems() {
  const kit::ClientDataSet& ip = *cdsInsuPrev;
  ret_man_.GetLotItRetiEst(*cdsLotItRetiEst, FieldText(ip, "CDFILIAL"), FieldText(ip, "NRRETEST"),
                           FieldText(ip, "NRSEQRETPROD"), FieldText(ip, "CDPRODUTO"), vars_.stIdProdPiloto);
}

void TfrmRetMan::LoadCustomerOrder() {
  const kit::ClientDataSet& ip = *cdsInsuPrev;
  ret_man_.GetOrdProdPed(*cdsOrdProdPed, FieldText(ip, "CDFILIAL"), FieldText(ip, "NRORDPROD"),
                         FieldText(ip, "NRSUBORDPROD"), FieldText(ip, "CDPRODUTO"));
  const std::string customer = FieldText(*cdsOrdProdPed, "NMRAZSOCCLIE");
  lblNmCliente->SetCaption(customer);
  panTerceirizado->SetHeight(kit::Consiste::EmptyString(customer) ? 0 : kCustomerPanelHeight);
}

void TfrmRetMan::SetLotGridEditability() {
  const bool editable = FieldText(*cdsParaman, "IDALTERARETI") == codes::kYes ||
                        FieldText(*cdsInsuPrev, "IDTIPOMOVI") == codes::kMoveReturn;
  dbgInsuReq->SetReadOnly(!editable);
}

}  // namespace retman
