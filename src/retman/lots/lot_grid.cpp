/*
 * Drives the grid of lot items under a planned input: colours, key filters, column buttons, the
 * edit lock and the checks run on leaving a column. Bind must come before the handlers, which use
 * the two grid pointers it sets. A state change of the list refreshes commands and buttons, then,
 * when an insertion or edit is open, chooses the stock source and asks the server for the lock.
 * Colours, buttons and the typing rule of the kind column come from the current planned input, not
 * from the lot item.
 */
#include "retman/lots/lot_grid.h"

#include <array>

#include "kit/routines/consiste.h"
#include "kit/ui/application.h"
#include "kit/ui/decl/bindings.h"
#include "kit/ui/edit.h"
#include "retman/contracts/kit_contract.h"
#include "retman/inputs/validations.h"
#include "retman/lots/lookups.h"
#include "retman/lots/lot_items.h"
#include "retman/lots/validations.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"

namespace retman::lots {
namespace {

using kit::DataSetState;

bool Blank(std::string_view s) { return kit::Consiste::EmptyString(std::string(s)); }

// The stock columns that open the stock picker.
constexpr std::array<const char*, 4> kStockColumns{"CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE"};

// The code columns drawn as the name beside them.
struct NamedCode {
  std::string_view code, name;
};
constexpr std::array<NamedCode, 2> kNamedCodes{{{"CDALMOXARIFE", "DSALMOXARIFE"}, {"CDLOCALESTOQ", "DSLOCALESTOQ"}}};

// Both key handlers test this, so the approval columns take no typed character while arrows and
// Tab still move through them.
bool ApprovalColumn(std::string_view field) { return field == "VRAPROVPROD" || field == "VRAPROVPRODRET"; }

// Digits, the decimal comma, Backspace and Enter: what a quantity accepts.
bool QuantityChar(char32_t ch) { return (ch >= U'0' && ch <= U'9') || ch == U',' || ch == U'\b' || ch == U'\r'; }

// Both cases of D and R pass, and nothing here converts them. Escape passes too, unlike in
// QuantityChar.
bool KindChar(char32_t ch) {
  return ch == U'\b' || ch == U'\r' || ch == U'\x1b' || ch == U'D' || ch == U'R' || ch == U'd' || ch == U'r';
}

bool ArrowOrTab(kit::Key key) {
  return key == kit::vk::Tab || key == kit::vk::Left || key == kit::vk::Right || key == kit::vk::Up ||
         key == kit::vk::Down;
}

}  // namespace

// Keeps references only, so all four objects must outlive the grid.
LotGrid::LotGrid(ScreenContext& ctx, StockLookups& lookups, LotValidations& checks,
                 inputs::PlannedInputValidations& input_checks)
    : ctx_(ctx), lookups_(lookups), checks_(checks), input_checks_(input_checks) {}

LotGrid::~LotGrid() {
  // The data source outlives this grid's handlers.
  if (dbgInsuReq_) {
    // Both handlers capture this, so a later state or record change would otherwise call into a
    // destroyed grid.
    ctx_.dtsInsuReq.OnStateChange = nullptr;
    ctx_.dtsInsuReq.OnDataChange = nullptr;
  }
}

void LotGrid::Bind() {
  kit::Form& form = ctx_.form;
  dbgInsuReq_ = &form.Get<kit::TNewDBGrid>("dbgInsuReq");
  dbgPadrao_ = &form.Get<kit::TNewDBGrid>("dbgPadrao");
  kit::Bind(form, {
      {"dbgInsuReq", "OnDrawColumnCell",
       [this](const kit::CellContext& cell, kit::CellPaint& paint) { dbgInsuReqDrawColumnCell(cell, paint); }},
      {"dbgInsuReq", "OnKeyDown", [this](kit::Key& key, kit::ShiftState shift) { dbgInsuReqKeyDown(key, shift); }},
      {"dbgInsuReq", "OnKeyPress", [this](char32_t& ch) { dbgInsuReqKeyPress(ch); }},
      {"dbgInsuReq", "OnDblClick", [this] { dbgInsuReqDblClick(); }},
      {"dbgInsuReq", "OnColEnter", [this] { dbgInsuReqColEnter(); }},
      {"dbgInsuReq", "OnColExit", [this] { dbgInsuReqColExit(); }},
      {"dbgInsuReq", "OnEnter", [this] { dbgInsuReqEnter(); }},
  });
  ctx_.dtsInsuReq.OnStateChange = [this](kit::DataSource&) { dtsInsuReqStateChange(); };
  // Alter and delete follow the current item's own launch: moving to
  // another item recomputes them too.
  ctx_.dtsInsuReq.OnDataChange = [this](kit::DataSource& source, kit::Field* field) {
    // A null field means the record as a whole changed, not one value. While editing,
    // dtsInsuReqStateChange has already set the commands.
    if (!field && source.State() == DataSetState::Browse && ctx_.form.ActiveControl() == dbgInsuReq_)
      ctx_.screen.UpdateCommands();
  };
}

// Empty when no column is selected. An empty name matches no column test, so the key filters and
// exit checks then do nothing.
std::string LotGrid::SelectedFieldName() const {
  const kit::Column* c = dbgInsuReq_->SelectedColumn();
  return c ? c->FieldName() : std::string();
}

// ---- state change

void LotGrid::dtsInsuReqStateChange() {
  // Changes made while the focus is elsewhere are skipped here; dbgInsuReqEnter runs this again
  // when the grid gets the focus.
  if (ctx_.form.ActiveControl() != dbgInsuReq_) return;
  const bool editing = kit::IsEditing(ctx_.cdsLotItRetiEst->State());
  kit::RepaintLock lock(ctx_.form.App());
  ctx_.screen.UpdateCommands();
  // Disabled during an edit, so the operator cannot move to another planned input through that
  // grid while the lock, source and buttons rest on the current one.
  dbgPadrao_->SetEnabled(!editing);
  SetColumnButtons();
  if (!editing) return;
  lookups_.EscolheOrigemEstoque();
  AskEditLock();
}

void LotGrid::SetColumnButtons() {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  // Open means not yet posted (blank NRLANCESTQ), not flagged in IDAGUARETIRADA, and the order in
  // production. One failed condition removes the buttons of the stock columns and of the kind
  // column.
  const bool open = ip.Active() && !ip.IsEmpty() && Blank(FieldText(ip, "NRLANCESTQ")) &&
                    FieldText(ip, "IDAGUARETIRADA") == codes::kNo &&
                    ctx_.vars.stSituOP == codes::kSituationInProduction;
  // Stock may be picked when the parameter allows altering withdrawals, or when the input takes
  // returns only. The kind column below ignores this test.
  const bool pickable = FieldText(*ctx_.cdsParaman, "IDALTERARETI") == codes::kYes ||
                        FieldText(ip, "IDTIPOMOVI") == codes::kMoveReturn;
  for (const char* f : kStockColumns)
    if (kit::Column* c = dbgInsuReq_->ColumnByField(f)) {
      if (!open)
        c->SetButtonStyle(kit::ColumnButtonStyle::None);
      else if (pickable)
        c->SetButtonStyle(kit::ColumnButtonStyle::Ellipsis);
      // Otherwise the column keeps the style it had.
    }
  if (kit::Column* c = dbgInsuReq_->ColumnByField("IDTPRETEST"))
    c->SetButtonStyle(open ? kit::ColumnButtonStyle::PickList : kit::ColumnButtonStyle::None);
}

// Asks for the lock with the keys of the planned input and the operator. The answer holds two
// elements: a refusal key, null or empty when the lock is granted, and the name to put in the
// refusal text.
void LotGrid::AskEditLock() {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  std::string key, holder;
  try {
    const kit::Variant answer = ctx_.RetMan().SetAcaoRetiradaOp(
        contracts::FiliProc(), FieldText(ip, "NRRETEST"), FieldText(ip, "NRORDPROD"), FieldText(ip, "NRSUBORDPROD"),
        FieldText(ip, "CDPRODUTO"), ctx_.operador, std::string(codes::kLockEdit));
    const kit::Variant& refusal = contracts::Element(answer, 0, 2, "SetAcaoRetiradaOp");
    const kit::Variant& name = contracts::Element(answer, 1, 2, "SetAcaoRetiradaOp");
    key = refusal.IsNull() ? std::string() : refusal.AsString();
    holder = name.IsNull() ? std::string() : name.AsString();
  } catch (...) {
    // A lock the server would not give, for whatever reason, leaves no
    // insertion or edit open: the error goes on to the operator.
    li.CancelUpdates();
    throw;
  }
  if (key.empty()) return;
  // Any refusal ("OP_BLOQ", "ATU_BLOQ" or a key this screen does not know)
  // abandons the insertion or edit that was starting.
  li.CancelUpdates();
  // The edit is cancelled before the message, so no unlocked edit stays open while the operator
  // reads it.
  contracts::MensErro(contracts::Format(ctx_.Msg(key), {holder}));
}

// ---- painting

void LotGrid::dbgInsuReqDrawColumnCell(const kit::CellContext& cell, kit::CellPaint& paint) const {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  const std::string field = cell.GetColumn().FieldName();
  // Every row takes its colours from the current planned input.
  const bool posted = !Blank(FieldText(ip, "NRLANCESTQ")) || FieldText(ip, "IDAGUARETIRADA") == codes::kYes;
  const bool weighed = FieldText(ip, "IDPESPRODRET") == codes::kYes;
  const kit::DrawState st = cell.State();
  // Posted is tested before selected: a posted row keeps its olive or grey text even on the
  // highlight, while a selected row not yet posted loses the green that marks a weighed input.
  paint.background = st.selected ? kit::clHighlight : kit::clInfoBk;
  if (posted)
    paint.font_color = weighed ? kit::clOlive : kit::clInactiveCaption;
  else if (st.selected)
    paint.font_color = kit::clHighlightText;
  else
    paint.font_color = weighed ? kit::clGreen : kit::clWindowText;
  paint.text_top = 3;
  if (field == "NRLOTEESTQ" || field == "IDTPRETEST") {
    paint.alignment = kit::Alignment::Left;
    paint.text_left = 3;
  } else {
    paint.alignment = kit::Alignment::Right;
  }
  // The cell being typed in shows the code; every other cell the name.
  const bool typing = cell.Grid().EditorMode() && st.selected && !st.focused;
  // A blank code skips this, leaving the cell's text as it came and the alignment set above.
  for (const NamedCode& nc : kNamedCodes)
    if (field == nc.code && !Blank(cell.AsString(nc.code))) {
      paint.alignment = kit::Alignment::Left;
      paint.text_left = 3;
      paint.text = typing ? cell.DisplayText(nc.code) : cell.DisplayText(nc.name);
    }
}

// ---- keys

void LotGrid::dbgInsuReqKeyDown(kit::Key& key, kit::ShiftState shift) {
  // Alt+PageUp or Alt+PageDown goes back to the planned inputs, but not during an edit. Zeroing
  // the key keeps it from being handled further.
  if (!kit::IsEditing(ctx_.cdsLotItRetiEst->State()) && shift.alt &&
      (key == kit::vk::Prior || key == kit::vk::Next)) {
    key = 0;
    ctx_.form.FocusControl(dbgPadrao_);
    return;
  }
  // No deleting a record from the keyboard.
  if (shift.ctrl && key == kit::vk::Delete) {
    key = 0;
    return;
  }
  // Insert is the tool bar's insert, under its rule; the grid's own insert
  // would need the current column to take typing.
  ctx_.form.dbgPadraoKeyDown(key, shift);
  // The form's handler takes the key by reference and zeroes it when consumed. It runs before the
  // approval filter, which would otherwise swallow Insert in those columns.
  if (key == 0) return;
  if (ApprovalColumn(SelectedFieldName()) && !ArrowOrTab(key)) key = 0;
}

void LotGrid::dbgInsuReqKeyPress(char32_t& ch) {
  const std::string field = SelectedFieldName();
  if (ApprovalColumn(field)) ch = 0;
  // Refused characters are dropped one by one: typing "-12.5" leaves "125", while "12,5" passes
  // whole.
  if (field == "QTRETPROD" && !QuantityChar(ch)) ch = 0;
  if (field == "IDTPRETEST" && !KindChar(ch)) ch = 0;
}

// ---- double click, columns, entry

void LotGrid::dbgInsuReqDblClick() {
  // The kind can be toggled only if altering is not switched off and the input allows both
  // movements. Anything other than a withdrawal, a blank included, becomes a withdrawal.
  if (FieldText(*ctx_.cdsParaman, "IDALTERARETI") == codes::kNo || SelectedFieldName() != "IDTPRETEST" ||
      FieldText(*ctx_.cdsInsuPrev, "IDTIPOMOVI") != codes::kMoveBoth)
    return;
  kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  if (li.State() == DataSetState::Browse) li.Edit();
  kit::Field& kind = li.FieldByName("IDTPRETEST");
  // The change clears the stock fields.
  kind.SetAsString(std::string(kind.AsString() == codes::kWithdrawal ? codes::kReturn : codes::kWithdrawal));
}

void LotGrid::dbgInsuReqColEnter() {
  // The kind of an input that allows one movement only is not typed.
  const bool editing = SelectedFieldName() != "IDTPRETEST" ||
                       FieldText(*ctx_.cdsInsuPrev, "IDTIPOMOVI") == codes::kMoveBoth;
  // The option belongs to the whole grid, not to a column, so each column entry must set it again,
  // on as well as off.
  dbgInsuReq_->SetOption(kit::dgEditing, editing);
}

void LotGrid::dbgInsuReqEnter() {
  dbgInsuReqColEnter();
  dtsInsuReqStateChange();
  ctx_.screen.Mostra_Colunas();
}

// The column's own check comes first, then the checks that span several fields. A check that stops
// with kit::Abort skips everything after it.
void LotGrid::dbgInsuReqColExit() {
  kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  if (!kit::IsEditing(li.State())) return;
  const std::string field = SelectedFieldName();
  if (field == "DTLANCRETDEV") input_checks_.Vd_DataRetirada();
  if (field == "CDALMOXARIFE") checks_.Vd_Almoxarif(false);
  if (field == "CDLOCALESTOQ") checks_.Vd_LocalEstoq(false);
  if (field == "NRLOTEESTQ") checks_.Vd_LoteInsu(false);
  if (field == "NRSUBLOTE") checks_.Vd_Sublote();
  if (field == "IDTPRETEST") {
    input_checks_.Vd_TpMovi();
    // Runs after Vd_TpMovi, so it works with a kind that passed the check. The callback is
    // optional.
    if (dimension_quantity_) dimension_quantity_();
  }
  if (field == "CDALMOXARIFE" || field == "CDLOCALESTOQ" || field == "NRLOTEESTQ" || field == "NRSUBLOTE" ||
      field == "QTREJRETPROD" || field == "QTRETPROD")
    checks_.Vd_Retirada();
  // Read after the checks, so a quantity they changed is the one used. This step runs on leaving
  // any column, not only QTRETPROD, but skips returns and zero quantities.
  const double quantity = li.FieldByName("QTRETPROD").AsFloat();
  if (FieldText(li, "IDTPRETEST") == codes::kWithdrawal && quantity != 0)
    Arredond_Parametrizado(ctx_.netEstoque, ctx_.form.Get<kit::MaskEdit>("medCdFilial").Text(),
                           FieldText(li, "CDPRODUTO"), quantity);
}

}  // namespace retman::lots
