#include "retman/lots/lot_items.h"

#include <algorithm>

#include "kit/data/format.h"
#include "kit/routines/consiste.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"

namespace retman::lots {
namespace {

// Height of the customer panel when it shows a customer.
constexpr int kCustomerPanelHeight = 20;


}  // namespace

LotItems::LotItems(ScreenContext& ctx) : ctx_(ctx) {}

void LotItems::Bind() {
  kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  li.OnNewRecord = [this](kit::ClientDataSet&) { cdsLotItRetiEstNewRecord(); };
  li.AfterInsert = [this](kit::ClientDataSet&) { cdsLotItRetiEstAfterInsert(); };
  li.BeforePost = [this](kit::ClientDataSet&) { cdsLotItRetiEstBeforePost(); };
  li.BeforeDelete = [this](kit::ClientDataSet&) { cdsLotItRetiEstBeforeDelete(); };
  li.FieldByName("IDTPRETEST").OnGetText = [this](kit::Field& f, std::string& text, bool) {
    cdsLotItRetiEstIDTPRETESTGetText(f, text);
  };
  li.FieldByName("IDTPRETEST").OnSetText = [this](kit::Field& f, const std::string& text) {
    cdsLotItRetiEstIDTPRETESTSetText(f, text);
  };
  li.FieldByName("DTLANCRETDEV").OnSetText = [this](kit::Field& f, const std::string& text) {
    cdsLotItRetiEstDTLANCRETDEVSetText(f, text);
  };
  // Confirm and cancel follow the lot grid's own state.
  ctx_.dtsInsuReq.OnStateChange = [this](kit::DataSource&) { ctx_.screen.UpdateCommands(); };
  dbgInsuReq_ = &ctx_.form.Get<kit::TNewDBGrid>("dbgInsuReq");
  panTerceirizado_ = &ctx_.form.Get<kit::Panel>("panTerceirizado");
  lblNmCliente_ = &ctx_.form.Get<kit::Label>("lblNmCliente");
}

void LotItems::LoadLotItems() {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  ctx_.RetMan().GetLotItRetiEst(*ctx_.cdsLotItRetiEst, FieldText(ip, "CDFILIAL"), FieldText(ip, "NRRETEST"),
                                FieldText(ip, "NRSEQRETPROD"), FieldText(ip, "CDPRODUTO"), ctx_.vars.stIdProdPiloto);
}

void LotItems::LoadCustomerOrder() {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  ctx_.RetMan().GetOrdProdPed(*ctx_.cdsOrdProdPed, FieldText(ip, "CDFILIAL"), FieldText(ip, "NRORDPROD"),
                              FieldText(ip, "NRSUBORDPROD"), FieldText(ip, "CDPRODUTO"));
  const std::string customer = FieldText(*ctx_.cdsOrdProdPed, "NMRAZSOCCLIE");
  lblNmCliente_->SetCaption(customer);
  panTerceirizado_->SetHeight(kit::Consiste::EmptyString(customer) ? 0 : kCustomerPanelHeight);
}

void LotItems::SetLotGridEditability() {
  const bool editable = FieldText(*ctx_.cdsParaman, "IDALTERARETI") == codes::kYes ||
                        FieldText(*ctx_.cdsInsuPrev, "IDTIPOMOVI") == codes::kMoveReturn;
  dbgInsuReq_->SetReadOnly(!editable);
}

bool LotItems::InsertAllowed() const {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  if (!ip.Active() || ip.IsEmpty() || !ctx_.cdsLotItRetiEst->Active() || dbgInsuReq_->ReadOnly()) return false;
  return kit::Consiste::EmptyString(FieldText(ip, "NRLANCESTQ")) &&
         FieldText(ip, "IDAGUARETIRADA") != codes::kYes && ctx_.vars.stSituOP != codes::kSituationClosed;
}

bool LotItems::AlterAllowed() const { return InsertAllowed() && !ctx_.cdsLotItRetiEst->IsEmpty(); }

bool LotItems::Editing() const { return kit::IsEditing(ctx_.cdsLotItRetiEst->State()); }

void LotItems::Insert() {
  dbgInsuReq_->SetSelectedField("IDTPRETEST");
  ctx_.cdsLotItRetiEst->Insert();
}

void LotItems::Alter() {
  dbgInsuReq_->SetSelectedField("DTLANCRETDEV");
  ctx_.cdsLotItRetiEst->Edit();
}

void LotItems::Confirm() {
  dbgInsuReq_->UpdateData();
  if (Editing()) ctx_.cdsLotItRetiEst->Post();
}

void LotItems::Cancel() {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  ctx_.cdsLotItRetiEst->Cancel();
  ctx_.RetMan().SetAcaoRetiradaOp(contracts::FiliProc(), FieldText(ip, "NRRETEST"), FieldText(ip, "NRORDPROD"),
                                  FieldText(ip, "NRSUBORDPROD"), FieldText(ip, "CDPRODUTO"), ctx_.operador,
                                  std::string(codes::kLockDrop));
  ctx_.screen.UpdateCommands();
}

void LotItems::Delete() {
  ctx_.cdsLotItRetiEst->Delete();
  ctx_.screen.UpdateCommands();
}

void LotItems::Find() { contracts::Procura(*ctx_.cdsLotItRetiEst); }

void LotItems::cdsLotItRetiEstNewRecord() {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  for (const char* key : {"CDFILIAL", "NRRETEST", "NRSEQRETPROD", "CDPRODUTO"})
    li.FieldByName(key).SetValue(kit::Variant(FieldText(ip, key)));
  const std::string movement = FieldText(ip, "IDTIPOMOVI");
  const bool withdrawal = movement == codes::kMoveBoth || movement == codes::kMoveWithdrawal;
  li.FieldByName("IDTPRETEST").SetValue(kit::Variant(std::string(withdrawal ? codes::kWithdrawal : codes::kReturn)));
  li.FieldByName("DTLANCRETDEV").SetValue(kit::Variant(kit::Today()));
  dbgInsuReq_->SetSelectedField("CDALMOXARIFE");
}

void LotItems::cdsLotItRetiEstAfterInsert() {
  ctx_.cdsLotItRetiEst->FieldByName("IDMANUAL").SetValue(kit::Variant(std::string(codes::kYes)));
}

void LotItems::cdsLotItRetiEstBeforePost() { contracts::MensErro(ctx_.Msg("LotIt_SemGrav")); }

void LotItems::cdsLotItRetiEstBeforeDelete() { contracts::MensErro(ctx_.Msg("LotIt_SemGrav")); }

void LotItems::cdsLotItRetiEstIDTPRETESTGetText(kit::Field& field, std::string& text) {
  const std::string kind = field.AsString();
  if (kind == codes::kWithdrawal)
    text = ctx_.Msg("Ret");
  else if (kind == codes::kReturn)
    text = ctx_.Msg("Dev");
  else
    text = kind;
}

void LotItems::cdsLotItRetiEstIDTPRETESTSetText(kit::Field& field, const std::string& text) {
  // The pick list offers the texts; a typed code is taken as it stands.
  if (text == ctx_.Msg("Ret"))
    field.SetValue(kit::Variant(std::string(codes::kWithdrawal)));
  else if (text == ctx_.Msg("Dev"))
    field.SetValue(kit::Variant(std::string(codes::kReturn)));
  else
    field.SetValue(kit::Variant(text));
}

void LotItems::cdsLotItRetiEstDTLANCRETDEVSetText(kit::Field& field, const std::string& text) {
  std::string digits = text;
  digits.erase(std::remove(digits.begin(), digits.end(), '/'), digits.end());
  if (kit::Consiste::EmptyString(digits))
    field.Clear();
  else
    kit::Consiste::DateSetText(field, text);
}

}  // namespace retman::lots
