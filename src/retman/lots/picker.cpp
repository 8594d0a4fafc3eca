// StockPicker: the pick lists of the lot grid's position columns.
#include "retman/lots/picker.h"

#include <array>
#include <string>

#include "kit/routines/consiste.h"
#include "retman/contracts/kit_contract.h"
#include "retman/lots/lookups.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"

namespace retman::lots {
namespace {

// The four keys of a stock position, from the left.
constexpr std::array<std::string_view, 4> kKeys = {"CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE"};
constexpr std::size_t kLotColumn = 2;

// Caption keys of a column's list: its title and what an empty list says,
// for a withdrawal and for a return.
struct ListCaption {
  std::string_view title, empty_withdrawal, empty_return;
};
constexpr std::array<ListCaption, 4> kCaptions = {{
    {"Almox", "Almox_Empty", "AlmoxRet_Empty"},
    {"Local", "Local_Empty", "LocalRet_Empty"},
    {"Lote", "Lote_Empty", "loteRet_Empty"},
    {"Sub_Lote", "SubLote_Empty", "SubLoteRet_Empty"},
}};

// The column's place among the keys; kKeys.size() when it is none of them.
std::size_t KeyIndex(std::string_view field) {
  std::size_t i = 0;
  while (i < kKeys.size() && kKeys[i] != field) ++i;
  return i;
}

}  // namespace

StockPicker::StockPicker(ScreenContext& ctx, StockLookups& lookups) : ctx_(ctx), lookups_(lookups) {}

void StockPicker::Bind() { dbgInsuReq_ = &ctx_.form.Get<kit::TNewDBGrid>("dbgInsuReq"); }

void StockPicker::Focus(std::string_view field) {
  if (!dbgInsuReq_) return;
  if (ctx_.form.ActiveControl() != dbgInsuReq_) ctx_.form.FocusControl(dbgInsuReq_);
  dbgInsuReq_->SetSelectedField(field);
}

void StockPicker::dbgInsuReqEditButtonClick() {
  kit::ClientDataSet& lot = *ctx_.cdsLotItRetiEst;
  // Entering edit is what makes the lot grid choose the stock source.
  if (lot.State() == kit::DataSetState::Browse) lot.Edit();
  if (kit::Consiste::EmptyString(FieldText(lot, "IDTPRETEST"))) {
    Focus("IDTPRETEST");
    contracts::MensErro(ctx_.Msg("TpMov_Deve"));
  }
  const kit::Field* selected = dbgInsuReq_ ? dbgInsuReq_->SelectedField() : nullptr;
  if (!selected) return;
  const std::size_t column = KeyIndex(selected->FieldName());
  if (column == kKeys.size()) return;
  // The lot list opens only where withdrawals may be changed, or for a returned input.
  if (column == kLotColumn && FieldText(*ctx_.cdsParaman, "IDALTERARETI") != codes::kYes &&
      FieldText(*ctx_.cdsInsuPrev, "IDTIPOMOVI") != codes::kMoveReturn)
    return;

  // The keys to the left of the column narrow the list as typed; the rest stay open.
  std::array<std::string, 4> keys;
  for (std::size_t i = 0; i < column; ++i) keys[i] = FieldText(lot, kKeys[i]);
  const bool withdrawal = FieldText(lot, "IDTPRETEST") == codes::kWithdrawal;
  const ListCaption& caption = kCaptions[column];
  kit::DataSource* source = nullptr;
  if (withdrawal) {
    // The lot list is a list of its own, so the position list keeps what the last check loaded.
    const bool lots = column == kLotColumn;
    source = lots ? &ctx_.dtsPesqEstMatPrimaAux : &ctx_.dtsPesqEstMatPrima;
    lookups_.PesqEstoque(ctx_.vars.stFilial, FieldText(*ctx_.cdsInsuPrev, "CDPRODUTO"), keys[0], keys[1], keys[2],
                         keys[3], *source->DataSet());
  } else {
    source = &ctx_.dtsPesqLoteRet;
    lookups_.PesqLoteRetirado(keys[0], keys[1], keys[2], keys[3]);
  }
  const std::string text =
      ctx_.Msg(caption.title) + "|" + ctx_.Msg(withdrawal ? caption.empty_withdrawal : caption.empty_return);
  if (!contracts::Pesquisar(*source, text)) return;

  if (!kit::IsEditing(lot.State())) lot.Edit();
  // Each key after the keys above it: a changed key may clear those below.
  const kit::ClientDataSet& chosen = *source->DataSet();
  for (const char* name : {"CDALMOXARIFE", "DSALMOXARIFE", "CDLOCALESTOQ", "DSLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE"}) {
    kit::Field& field = lot.FieldByName(name);
    // A lot or sub-lot the grid has made read-only is not the picker's to change.
    const bool lot_key = field.FieldName() == "NRLOTEESTQ" || field.FieldName() == "NRSUBLOTE";
    if (!(lot_key && field.ReadOnly())) field.SetValue(chosen.FieldByName(name).Value());
  }
  if (!withdrawal) return;
  // A new position: its approval, and the quantities typed again.
  lookups_.CarregaProdFilial();
  lookups_.ValorAprovacao(chosen);
  for (const char* name : {"QTRETPROD", "QTREJRETPROD", "QTRETLIQPROD"}) lot.FieldByName(name).SetAsFloat(0);
}

}  // namespace retman::lots
