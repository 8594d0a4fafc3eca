/*
 * Runs the lot item dataset through its events: the record commands start an insert, edit, post,
 * cancel or delete, and the handlers wired in Bind guard, fill in, check and save it. A post
 * passes the checks in BeforePost, then AfterPost sends the pending changes through Write and
 * either merges the change log or cancels the updates and rethrows; a delete takes the same road
 * without those checks. Refusals are thrown, so an error also skips the steps after it.
 * ProductionPosition depends on the product-branch settings fetched last, and the keys stored when
 * an edit begins decide whether its post repeats the duplicate and stock tests.
 */
#include "retman/lots/lot_items.h"

#include <algorithm>

#include "kit/data/abort.h"
#include "kit/data/format.h"
#include "kit/routines/consiste.h"
#include "kit/ui/edit.h"
#include "retman/contracts/kit_contract.h"
#include "retman/contracts/remote_module.h"
#include "retman/inputs/validations.h"
#include "retman/lots/lookups.h"
#include "retman/lots/validations.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/tools/lot_info.h"

namespace retman::lots {
namespace {

// Height of the customer panel when it shows a customer.
constexpr int kCustomerPanelHeight = 20;
// Width of a lot item's number within its planned input ("001").
constexpr int kLotSequenceWidth = 3;
// Only this much of the access check's answer is read.
constexpr std::size_t kAccessAnswerLength = 255;
// Places to which a moved quantity must stay above zero.
constexpr int kQuantityPlaces = 6;
// The elements of the save's answer.
constexpr std::size_t kSaveElements = 5;

// The number of entries must equal LotItems::kKeyCount, because NormalisedKeys walks both with one
// index. Stored and current keys are compared position by position, so a field left out here could
// change without the duplicate and stock tests running again.
constexpr std::array<const char*, 10> kKeyFields{"CDFILIAL",   "NRRETEST",     "NRSEQRETPROD", "CDPRODUTO",
                                                 "NRLOTEESTQ", "NRSUBLOTE",    "CDALMOXARIFE", "CDLOCALESTOQ",
                                                 "NRSEQRETLOTE", "IDTPRETEST"};

bool Blank(const std::string& s) { return kit::Consiste::EmptyString(s); }

// Null turns into an empty text, so an element the server left out can be compared with a key
// without a null test first.
std::string Text(const kit::Variant& v) { return v.IsNull() ? std::string() : v.AsString(); }

// Either sign is enough: NRLANCESTQ filled, or IDAGUARETIRADA at yes. Both the insert guard and
// the edit guard refuse on it.
bool Posted(const kit::ClientDataSet& ip) {
  return !Blank(FieldText(ip, "NRLANCESTQ")) || FieldText(ip, "IDAGUARETIRADA") == codes::kYes;
}

}  // namespace

void Arredond_Parametrizado(kit::SocketConnection& net, const std::string& filial, const std::string& produto,
                            double quantity) {
  // The call's own return value is dropped, so the CheckResultServ handed over here is what makes
  // a server failure reach the caller.
  const contracts::RemoteModule stock(net, [](const kit::ServerResult& r) { return contracts::CheckResultServ(r); });
  stock.Call("Arredond_Parametrizado", {filial, produto, quantity});
}

LotItems::LotItems(ScreenContext& ctx, LotValidations& checks, inputs::PlannedInputValidations& input_checks)
    : ctx_(ctx), checks_(checks), input_checks_(input_checks) {}

// The handlers capture this object, so it must outlive the dataset's last event. The grid, panel
// and label pointers stay null until this has run, and the methods use them without a test, so
// Bind comes before the loads and the record commands.
void LotItems::Bind() {
  kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  li.BeforeInsert = [this](kit::ClientDataSet&) { cdsLotItRetiEstBeforeInsert(); };
  li.OnNewRecord = [this](kit::ClientDataSet&) { cdsLotItRetiEstNewRecord(); };
  li.AfterInsert = [this](kit::ClientDataSet&) { cdsLotItRetiEstAfterInsert(); };
  li.BeforeEdit = [this](kit::ClientDataSet&) { cdsLotItRetiEstBeforeEdit(); };
  li.BeforePost = [this](kit::ClientDataSet&) { cdsLotItRetiEstBeforePost(); };
  li.AfterPost = [this](kit::ClientDataSet&) { cdsLotItRetiEstAfterPost(); };
  li.BeforeDelete = [this](kit::ClientDataSet&) { cdsLotItRetiEstBeforeDelete(); };
  li.AfterDelete = [this](kit::ClientDataSet&) { cdsLotItRetiEstAfterDelete(); };
  li.AfterCancel = [this](kit::ClientDataSet&) { cdsLotItRetiEstAfterCancel(); };
  kit::Field& kind = li.FieldByName("IDTPRETEST");
  kind.OnGetText = [this](kit::Field& f, std::string& text, bool) { cdsLotItRetiEstIDTPRETESTGetText(f, text); };
  kind.OnSetText = [this](kit::Field& f, const std::string& text) { cdsLotItRetiEstIDTPRETESTSetText(f, text); };
  kind.OnChange = [this](kit::Field&) { cdsLotItRetiEstIDTPRETESTChange(); };
  kit::Field& date = li.FieldByName("DTLANCRETDEV");
  date.OnSetText = [this](kit::Field& f, const std::string& text) { cdsLotItRetiEstDTLANCRETDEVSetText(f, text); };
  date.OnChange = [this](kit::Field&) { cdsLotItRetiEstDTLANCRETDEVChange(); };
  li.FieldByName("CDLOCALESTOQ").OnChange = [this](kit::Field&) { cdsLotItRetiEstCDLOCALESTOQChange(); };
  li.FieldByName("NRLOTEESTQ").OnChange = [this](kit::Field&) { cdsLotItRetiEstNRLOTEESTQChange(); };
  li.FieldByName("QTREJRETPROD").OnChange = [this](kit::Field&) { cdsLotItRetiEstQTREJRETPRODChange(); };
  // A new warehouse has no handler: it leaves location, lot and sub-lot
  // alone, and the operator or the stock picker sets them again.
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
  // A blank customer name collapses the panel to height 0, so it takes no room when the order has
  // no customer.
  panTerceirizado_->SetHeight(Blank(customer) ? 0 : kCustomerPanelHeight);
}

void LotItems::SetLotGridEditability() {
  // Either condition opens the grid: a planned input whose movement is a return stays editable
  // even when IDALTERARETI is off.
  const bool editable = FieldText(*ctx_.cdsParaman, "IDALTERARETI") == codes::kYes ||
                        FieldText(*ctx_.cdsInsuPrev, "IDTIPOMOVI") == codes::kMoveReturn;
  dbgInsuReq_->SetReadOnly(!editable);
}

bool LotItems::Editing() const { return kit::IsEditing(ctx_.cdsLotItRetiEst->State()); }

// Fetches nothing itself. BeforeEdit loads the item's settings just before asking; AfterInsert and
// the location handler rely on whatever an earlier fetch left in cdsProdfilial.
bool LotItems::ProductionPosition() const {
  return !Blank(FieldText(*ctx_.cdsProdfilial, "CDALMOXPROD")) &&
         FieldText(*ctx_.cdsParaman, "IDCTRLESTPROD") == codes::kYes;
}

// The rounding and access checks use this branch, while the duplicate and stock queries take
// CDFILIAL from the record.
std::string LotItems::TypedBranch() const { return ctx_.form.Get<kit::MaskEdit>("medCdFilial").Text(); }

// Called just before an error is raised, because MensErro does not return: the operator must
// already be on the column at fault when the message appears.
void LotItems::Focus(const char* field) {
  ctx_.form.FocusControl(dbgInsuReq_);
  dbgInsuReq_->SetSelectedField(field);
}

// ---- record commands

void LotItems::Insert() {
  // Without a planned input the list was never opened: nothing to add to.
  if (!ctx_.cdsLotItRetiEst->Active()) return;
  // The selection stays here only if the insert is refused; otherwise NewRecord, running inside
  // Insert, moves it on to CDALMOXARIFE.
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
  // Sent after the local cancel, so the hold on the server is given up only once the edit has
  // ended here. If the cancel throws, the hold is kept.
  ctx_.RetMan().SetAcaoRetiradaOp(contracts::FiliProc(), FieldText(ip, "NRRETEST"), FieldText(ip, "NRORDPROD"),
                                  FieldText(ip, "NRSUBORDPROD"), FieldText(ip, "CDPRODUTO"), ctx_.operador,
                                  std::string(codes::kLockDrop));
}

void LotItems::Delete() { ctx_.cdsLotItRetiEst->Delete(); }

void LotItems::Find() { contracts::Procura(*ctx_.cdsLotItRetiEst); }

// ---- insert and edit

void LotItems::cdsLotItRetiEstBeforeInsert() {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  // The order of the tests matters: an inactive or empty planned input is caught first, so Posted
  // reads its fields only from a current record.
  if (!ip.Active() || ip.IsEmpty() || Posted(ip) || ctx_.vars.stSituOP == codes::kSituationClosed)
    throw kit::Abort();
}

void LotItems::cdsLotItRetiEstNewRecord() {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  // These four keys tie the new item to its planned input; they are the same four by which
  // LoadLotItems fetches the list.
  for (const char* key : {"CDFILIAL", "NRRETEST", "NRSEQRETPROD", "CDPRODUTO"})
    li.FieldByName(key).SetValue(kit::Variant(FieldText(ip, key)));
  const std::string movement = FieldText(ip, "IDTIPOMOVI");
  // A movement that allows both kinds starts as a withdrawal; a movement other than these two
  // starts as a return.
  const bool withdrawal = movement == codes::kMoveBoth || movement == codes::kMoveWithdrawal;
  // Kind and date are set before the operator fills a stock key, since the change handlers of both
  // clear warehouse, location and lot.
  li.FieldByName("IDTPRETEST").SetValue(kit::Variant(std::string(withdrawal ? codes::kWithdrawal : codes::kReturn)));
  li.FieldByName("DTLANCRETDEV").SetValue(kit::Variant(kit::Today()));
  // Kind and date already have defaults, so entry starts at the warehouse.
  dbgInsuReq_->SetSelectedField("CDALMOXARIFE");
}

void LotItems::cdsLotItRetiEstAfterInsert() {
  if (!ProductionPosition())
    ctx_.cdsLotItRetiEst->FieldByName("IDMANUAL").SetValue(kit::Variant(std::string(codes::kYes)));
}

void LotItems::cdsLotItRetiEstBeforeEdit() {
  if (Posted(*ctx_.cdsInsuPrev) || ctx_.vars.stSituOP == codes::kSituationClosed) throw kit::Abort();
  const kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  // The settings held may belong to another product, so they are fetched for this item before
  // ProductionPosition is asked.
  ctx_.RetMan().GetProdFili(*ctx_.cdsProdfilial, FieldText(li, "CDFILIAL"), FieldText(li, "CDPRODUTO"));
  // Such an item can only be deleted and entered again.
  if (ProductionPosition()) contracts::MensErro(ctx_.Msg("NAO_ALTERAR"));
  // Taken after the refusals and before the first change, so the keys are those of the stored
  // record.
  stored_keys_ = NormalisedKeys();
  stored_known_ = true;
}

LotItems::Keys LotItems::NormalisedKeys() const {
  Keys keys;
  // Both sides of the later comparison pass through ResultValue, so a difference in form that it
  // evens out does not count as a changed key.
  for (std::size_t i = 0; i < kKeyCount; ++i)
    keys[i] = StockLookups::ResultValue(FieldText(*ctx_.cdsLotItRetiEst, kKeyFields[i]));
  return keys;
}

// ---- post

void LotItems::cdsLotItRetiEstBeforePost() {
  kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  const kit::ClientDataSet& stock = *ctx_.cdsParamEstoque;
  const bool inserting = li.State() == kit::DataSetState::Insert;
  auto rv = [&](const char* field) { return StockLookups::ResultValue(FieldText(li, field)); };

  ctx_.screen.sem_permissao();
  input_checks_.Vd_DataRetirada();
  // Warehouse, location and lot are checked only where the stock parameters say they are used. The
  // sub-lot has no switch of its own here and follows the lot's.
  if (FieldText(stock, "IDUTILALMOX") == codes::kYes) checks_.Vd_Almoxarif(true);
  if (FieldText(stock, "IDUTILLCESTQ") == codes::kYes) checks_.Vd_LocalEstoq(true);
  if (FieldText(stock, "IDUTILLOTE") == codes::kYes) {
    checks_.Vd_LoteInsu(true);
    checks_.Vd_Sublote();
  }
  checks_.Vd_Retirada();
  input_checks_.Vd_TpMovi();
  checks_.Vd_MoviPerda();

  kit::Field& quantity = li.FieldByName("QTRETPROD");
  // Null and zero are told apart: a missing quantity gets QtRq_Deve, a zero or negative one
  // QtRq>0.
  if (quantity.IsNull()) {
    Focus("QTRETPROD");
    contracts::MensErro(ctx_.Msg("QtRq_Deve"));
  }
  // Rounding comes before the comparison, so 0.0000004 becomes 0 and is refused, while 0.000001
  // passes.
  if (kit::Consiste::RoundDec(quantity.AsFloat(), kQuantityPlaces) <= 0) {
    Focus("QTRETPROD");
    contracts::MensErro(ctx_.Msg("QtRq>0"));
  }
  const std::string kind = FieldText(li, "IDTPRETEST");
  // Only a withdrawal goes through the server's decimal-places check; a return has its own
  // quantity check at the end of this method.
  if (kind == codes::kWithdrawal)
    Arredond_Parametrizado(ctx_.netEstoque, TypedBranch(), FieldText(li, "CDPRODUTO"), quantity.AsFloat());

  std::string access = ctx_.RetMan().Verifica_Acesso(TypedBranch(), ctx_.operador, rv("CDALMOXARIFE"),
                                                     rv("CDLOCALESTOQ"));
  if (access.size() > kAccessAnswerLength) access.resize(kAccessAnswerLength);
  // A blank answer means the operator may use this warehouse and location. Two answers are
  // catalogue keys and are looked up; another text is shown as the server sent it.
  if (!Blank(access)) {
    if (access == "ALMOX_N_HABIL" || access == "LOCAL_N_HABIL") contracts::MensErro(ctx_.Msg(access));
    contracts::MensErro(access);
  }

  // Only a new item is numbered; an edited one keeps its number. This must come before the
  // duplicate test, which passes NRSEQRETLOTE along with the other keys.
  if (inserting) {
    kit::ClientDataSet& seq = *ctx_.cdsSeqRetLote;
    ctx_.RetMan().GetSeqRetLote(seq, FieldText(ip, "CDFILIAL"), FieldText(ip, "NRRETEST"),
                                FieldText(ip, "NRSEQRETPROD"), FieldText(ip, "CDPRODUTO"), rv("NRLOTEESTQ"),
                                rv("NRSUBLOTE"), rv("CDALMOXARIFE"), rv("CDLOCALESTOQ"), kind);
    // With no earlier item the count starts from 0 and the new one becomes 001; after a last
    // number of 7 comes 008.
    const std::int64_t last = seq.IsEmpty() ? 0 : seq.FieldByName("NRSEQRETLOTE").AsInteger();
    li.FieldByName("NRSEQRETLOTE").SetAsString(kit::Consiste::Ajusta(std::to_string(last + 1), kLotSequenceWidth));
  }

  // Only a change of type, stock keys or lot key needs the duplicate and
  // stock tests; an edit of quantities or date does not. A new item has
  // nothing stored, and an edit begun past the edit guard no known keys:
  // both count as changed.
  const bool keys_changed = inserting || !stored_known_ || NormalisedKeys() != stored_keys_;
  if (keys_changed) {
    ctx_.RetMan().GetPK_Retirada(*ctx_.cdsVd_pkRetirada, FieldText(li, "CDFILIAL"), FieldText(li, "NRRETEST"),
                                 FieldText(li, "NRSEQRETPROD"), FieldText(li, "CDPRODUTO"), rv("NRLOTEESTQ"),
                                 rv("NRSUBLOTE"), rv("CDALMOXARIFE"), rv("CDLOCALESTOQ"), rv("IDTPRETEST"),
                                 FieldText(li, "NRSEQRETLOTE"));
    if (!ctx_.cdsVd_pkRetirada->IsEmpty()) {
      Focus("CDALMOXARIFE");
      contracts::MensErro(ctx_.Msg("Reti_Dupli"));
    }
    // The balance is asked for the item's own date, not for today.
    ctx_.RetMan().GetEstoque(*ctx_.cdsEstoque, FieldText(li, "CDPRODUTO"), rv("NRLOTEESTQ"),
                             FieldText(li, "CDFILIAL"), rv("CDALMOXARIFE"), rv("CDLOCALESTOQ"),
                             li.FieldByName("DTLANCRETDEV").AsDateTime());
    // A quantity equal to the balance passes: 10 against a stock of 10 goes on, 10.5 enters this
    // branch.
    if (quantity.AsFloat() > ctx_.cdsEstoque->FieldByName("QTTOTALESTOQ").AsFloat()) {
      ctx_.RetMan().GetProdFili(*ctx_.cdsProdfilial, FieldText(li, "CDFILIAL"), FieldText(li, "CDPRODUTO"));
      // Refused only towards a destination warehouse, which nothing names yet.
      if (kind == codes::kWithdrawal && !Blank(ctx_.vars.almoxDestino)) {
        Focus("NRLOTEESTQ");
        contracts::MensErro(ctx_.Msg("nao_estoque"));
      }
    }
  }

  // Operator and server time are stamped only after the tests above, so a post they refuse leaves
  // the earlier stamps in place.
  li.FieldByName("CDOPERADORRETI").SetAsString(contracts::Operador());
  li.FieldByName("DTRETIRADA").SetAsDateTime(ctx_.vars.dtServidor);
  if (kind == codes::kReturn) checks_.Vd_QuantDevol();
  ctx_.vars.boAtualiza = false;
  // Cleared as the last step, so a post refused further up keeps the stored keys and the next
  // attempt is still compared with them.
  stored_known_ = false;  // the next edit takes its own keys
}

kit::Variant LotItems::Write(const std::string& produto) {
  const kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  // Deleting the last item leaves no current record, and the quantity is then sent as 0 instead of
  // being read from the field.
  const bool current = li.Active() && !li.IsEmpty();
  // Order and sub-order travel joined in one argument without a separator: 000123 and 001 go as
  // 000123001.
  const kit::Variant answer = ctx_.RetMan().SetLotItRetiEst(
      li.Delta(), ctx_.vars.stFilial, FieldText(li, "NRRETEST"), FieldText(li, "NRSEQRETPROD"), produto,
      FieldText(li, "NRLOTEESTQ"), FieldText(li, "NRSUBLOTE"),
      FieldText(ip, "NRORDPROD") + FieldText(ip, "NRSUBORDPROD"), FieldText(li, "IDTPRETEST"),
      current ? li.FieldByName("QTRETPROD").AsFloat() : 0.0, ctx_.vars.stIdProdPiloto, contracts::Operador(),
      ctx_.vars.dtServidor);
  // Called for its check alone, with the result dropped: asking for the last of the five elements
  // tests the answer's shape before the callers take it apart.
  contracts::Element(answer, kSaveElements - 1, kSaveElements, "SetLotItRetiEst");
  return answer;
}

void LotItems::StopWithLock(const kit::Variant& answer) {
  // The screen goes back to what the server holds.
  ctx_.cdsInsuPrev->CancelUpdates();
  // Element 3 names the catalogue message and element 4 is the value put into it. The updates are
  // cancelled first because nothing after MensErro runs.
  const std::string key = Text(contracts::Element(answer, 3, kSaveElements, "SetLotItRetiEst"));
  contracts::MensErro(contracts::Format(
      ctx_.Msg(key), {Text(contracts::Element(answer, 4, kSaveElements, "SetLotItRetiEst"))}));
}

void LotItems::StopWithRefusal(const std::string& error) {
  if (error == "N_RETIRADA" || error == "DEVOLU>RETIRADA") contracts::MensErro(ctx_.Msg(error));
  contracts::MensErro(error);
}

void LotItems::cdsLotItRetiEstAfterPost() {
  kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  // A post that left nothing in the change log has nothing to send.
  if (li.ChangeCount() == 0) return;
  try {
    contracts::WaitAnimation wait(ctx_.form, 1);
    const kit::Variant answer = Write(FieldText(li, "CDPRODUTO"));
    auto element = [&](std::size_t i) -> const kit::Variant& {
      return contracts::Element(answer, i, kSaveElements, "SetLotItRetiEst");
    };
    const std::string error = Text(element(2));
    const std::string lock = Text(element(3));
    // The refusal is tested first and so wins over whatever else the answer carries. Next comes
    // element 1, the lot information, which is shown before the stored rows of element 0 are
    // loaded.
    if (!element(2).IsNull()) {
      // Hidden here because the stop does not return, so the hide at the end of the block would
      // not be reached.
      wait.Hide();
      StopWithRefusal(error);
    } else if (!element(1).IsNull()) {
      tools::CriaInfoLote(ctx_, element(1));
      contracts::LoadPacket(li, element(0), "SetLotItRetiEst");
    } else if (!element(3).IsNull()) {
      if (lock == "OP_BLOQ" || lock == "ATU_BLOQ") {
        wait.Hide();
        StopWithLock(answer);
      }
    } else {
      contracts::LoadPacket(li, element(0), "SetLotItRetiEst");
    }
    wait.Hide();
    // Reached only when no stop was raised. Merging marks the changes as saved, so the next post
    // does not send them again.
    li.MergeChangeLog();
  } catch (...) {
    // A new item disappears, an edited one returns to its stored values.
    li.CancelUpdates();
    throw;
  }
}

void LotItems::cdsLotItRetiEstAfterDelete() {
  kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  // The deleted row is gone, so the product comes from the row that is now current, or from the
  // planned input when the list is empty or that row has none. NewRecord copies the product from
  // the planned input, so both sources agree for items entered here.
  std::string produto = li.IsEmpty() ? std::string() : FieldText(li, "CDPRODUTO");
  if (Blank(produto)) produto = FieldText(*ctx_.cdsInsuPrev, "CDPRODUTO");
  if (li.ChangeCount() == 0) return;
  try {
    contracts::WaitAnimation wait(ctx_.form, 1);
    const kit::Variant answer = Write(produto);
    const std::string lock = Text(contracts::Element(answer, 3, kSaveElements, "SetLotItRetiEst"));
    // The lock is tested before the refusal, the other way round from AfterPost: if both arrive,
    // the lock message is shown and the planned inputs' unsaved changes are discarded too.
    if (lock == "OP_BLOQ" || lock == "ATU_BLOQ") {
      wait.Hide();
      StopWithLock(answer);
    }
    // A deletion the server refused (a withdrawal that returns still lean
    // on) must not look done: the item comes back with the server's reason.
    const kit::Variant& refusal = contracts::Element(answer, 2, kSaveElements, "SetLotItRetiEst");
    if (!refusal.IsNull()) {
      wait.Hide();
      StopWithRefusal(Text(refusal));
    }
    wait.Hide();
    // No rows are loaded from the answer: the list already lacks the item, and the merge makes
    // that final.
    li.MergeChangeLog();
  } catch (...) {
    // The deleted item comes back.
    li.CancelUpdates();
    throw;
  }
}

void LotItems::cdsLotItRetiEstAfterCancel() {
  stored_known_ = false;
  // Cancel ends the open record only; this also drops what is still in the change log. The
  // commands are recomputed last, so they reflect the restored list.
  ctx_.cdsLotItRetiEst->CancelUpdates();
  ctx_.screen.UpdateCommands();
}

// ---- texts

void LotItems::cdsLotItRetiEstIDTPRETESTGetText(kit::Field& field, std::string& text) {
  const std::string kind = field.AsString();
  if (kind == codes::kWithdrawal)
    text = ctx_.Msg("Ret");
  else if (kind == codes::kReturn)
    text = ctx_.Msg("Dev");
  else
    text.clear();
}

void LotItems::cdsLotItRetiEstIDTPRETESTSetText(kit::Field& field, const std::string& text) {
  // Accepts the text that GetText shows, or a single letter in either case, so typing R or D is
  // enough. Setting the value then runs the kind's change handler, which clears the stock keys.
  if (text == ctx_.Msg("Ret") || text == "r" || text == "R")
    field.SetValue(kit::Variant(std::string(codes::kWithdrawal)));
  else if (text == ctx_.Msg("Dev") || text == "d" || text == "D")
    field.SetValue(kit::Variant(std::string(codes::kReturn)));
  // Anything else leaves the kind as it was.
}

void LotItems::cdsLotItRetiEstDTLANCRETDEVSetText(kit::Field& field, const std::string& text) {
  std::string digits = text;
  // The slashes are removed only to see whether something was typed: an entry of just // leaves
  // nothing and clears the date, while a filled one goes on with its slashes.
  digits.erase(std::remove(digits.begin(), digits.end(), '/'), digits.end());
  if (Blank(digits))
    field.Clear();
  else
    kit::Consiste::DateSetText(field, text);
}

// ---- dependent fields; each clear runs the cleared field's own handler

void LotItems::ClearUnlessReadOnly(const char* field) {
  kit::Field& f = ctx_.cdsLotItRetiEst->FieldByName(field);
  // A field that is read-only at the moment keeps its value; warehouse and location are cleared
  // without this test.
  if (!f.ReadOnly()) f.Clear();
}

// Clearing the location already clears the lot through its own handler, and the lot's handler
// clears the sub-lot. The lot is still cleared by name because the location handler leaves it
// alone under production stock control.
void LotItems::cdsLotItRetiEstIDTPRETESTChange() {
  kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  li.FieldByName("CDALMOXARIFE").Clear();
  li.FieldByName("CDLOCALESTOQ").Clear();
  ClearUnlessReadOnly("NRLOTEESTQ");
}

void LotItems::cdsLotItRetiEstDTLANCRETDEVChange() {
  kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  li.FieldByName("CDALMOXARIFE").Clear();
  li.FieldByName("CDLOCALESTOQ").Clear();
  ClearUnlessReadOnly("NRLOTEESTQ");
  // Needed besides the lot's own handler: when the lot is read-only its clear is skipped, that
  // handler does not run, and the sub-lot would keep its old value.
  ClearUnlessReadOnly("NRSUBLOTE");
}

void LotItems::cdsLotItRetiEstCDLOCALESTOQChange() {
  // Production stock keeps its lot.
  if (!ProductionPosition()) ClearUnlessReadOnly("NRLOTEESTQ");
}

void LotItems::cdsLotItRetiEstNRLOTEESTQChange() { ClearUnlessReadOnly("NRSUBLOTE"); }

void LotItems::cdsLotItRetiEstQTREJRETPRODChange() {
  // Only raises the flag: setting the quantity back to 0 does not lower it here.
  if (ctx_.cdsLotItRetiEst->FieldByName("QTREJRETPROD").AsFloat() > 0) ctx_.vars.boAltReasjust = true;
}

}  // namespace retman::lots
