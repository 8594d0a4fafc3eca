#include "retman/inputs/grid.h"

#include <array>

#include "kit/data/abort.h"
#include "kit/routines/consiste.h"
#include "kit/routines/consiste_ui.h"
#include "kit/ui/application.h"
#include "kit/ui/controls.h"
#include "kit/ui/decl/bindings.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/build.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/model/layout.h"

namespace retman::inputs {
namespace {

using kit::DataSetState;


bool Blank(std::string_view s) { return kit::Consiste::EmptyString(std::string(s)); }

// Posted to stock: a launch number, or water already withdrawn.
bool Updated(std::string_view launch, std::string_view water_withdrawn) {
  return !Blank(launch) || water_withdrawn == codes::kYes;
}

// The code columns and the name each shows in its place.
struct NamedCode {
  std::string_view code, name;
};
// The draw handler scans the whole table, so order does not matter and a further pair is enough to
// make another code column show its name.
constexpr std::array<NamedCode, 5> kNamedCodes{{{"CDETAPAPROD", "NMETAPAPROD"},
                                                {"CDARVPROD", "NMPRODUTO"},
                                                {"CDCENTCUST", "NMCENTCUST"},
                                                {"CDSETOR", "NMSETOR"},
                                                {"CDTIPORETI", "NMTIPORETI"}}};

bool Is(std::string_view a, std::string_view b) { return a == b; }

// Digits, the decimal comma, Backspace and Enter: what a quantity accepts.
bool QuantityChar(char32_t ch) { return (ch >= U'0' && ch <= U'9') || ch == U',' || ch == U'\b' || ch == U'\r'; }

}  // namespace

// Stage and product are checked only while inserting, since a saved input keeps both. Cost centre,
// sector and withdrawal type can change later, so they are checked whenever IsEditing holds.
void RunColumnExitCheck(const ColumnChecks& checks, DataSetState state, std::string_view field) {
  // Calling an empty std::function throws, so a check nobody supplied is skipped. The two checks
  // that take a bool do not fit this helper and carry their own test.
  auto run = [](const std::function<void()>& f) {
    if (f) f();
  };
  if (state == DataSetState::Insert) {
    if (field == "CDETAPAPROD" && checks.Vd_EtapaProd) checks.Vd_EtapaProd(false);
    if (field == "CDARVPROD" && checks.Vd_ProdPadrao) checks.Vd_ProdPadrao(false);
  }
  if (kit::IsEditing(state)) {
    if (field == "CDCENTCUST") run(checks.Vd_CentCust);
    if (field == "CDSETOR") run(checks.Vd_Setor);
    if (field == "CDTIPORETI") run(checks.Vd_TipoReti);
  }
}

PlannedInputGrid::PlannedInputGrid(ScreenContext& ctx)
    : ctx_(ctx), cdsExisRetDev_(model::MakeDataSet(model::ExisRetDev())) {}

// dbgPadrao_ is set in Bind, so the test tells whether there is a state handler of ours to remove.
PlannedInputGrid::~PlannedInputGrid() {
  // The data source outlives this grid's handlers.
  if (dbgPadrao_) ctx_.dtsPadrao().OnStateChange = nullptr;
}

void PlannedInputGrid::Bind() {
  kit::Form& form = ctx_.form;
  dbgPadrao_ = &form.Get<kit::TNewDBGrid>("dbgPadrao");
  dbgInsuReq_ = &form.Get<kit::TNewDBGrid>("dbgInsuReq");
  panFiltro_ = &form.Get<kit::Panel>("panFiltro");
  // The base form's key rules run first, inside ours.
  dbgPadrao_->OnKeyDown = nullptr;
  dbgPadrao_->OnKeyPress = nullptr;
  // The check column is marked by Space and the click, never typed in: the
  // grid starts on it, and columns chosen for the grid run no column entry.
  if (kit::Column* check = dbgPadrao_->ColumnByField("IDCHECK")) check->SetReadOnly(true);
  kit::Bind(form, {
      {"dbgPadrao", "OnDrawColumnCell",
       [this](const kit::CellContext& cell, kit::CellPaint& paint) { dbgPadraoDrawColumnCell(cell, paint); }},
      {"dbgPadrao", "OnColEnter", [this] { dbgPadraoColEnter(); }},
      {"dbgPadrao", "OnColExit", [this] { dbgPadraoColExit(); }},
      {"dbgPadrao", "OnKeyDown", [this](kit::Key& key, kit::ShiftState shift) { dbgPadraoKeyDown(key, shift); }},
      {"dbgPadrao", "OnKeyPress", [this](char32_t& ch) { dbgPadraoKeyPress(ch); }},
      {"dbgPadrao", "OnEnter", [this] { dbgPadraoEnter(); }},
      {"dbgPadrao", "OnCellClick", [this](kit::Column& c) { dbgPadraoCellClick(c); }},
      {"dbgPadrao", "OnTitleClick", [this](kit::Column& c) { dbgPadraoTitleClick(c); }},
  });
  ctx_.dtsPadrao().OnStateChange = [this](kit::DataSource&) { dtsPadraoStateChange(); };
}

// Gives an empty name when no column is selected. That matches none of the field names compared
// below, so callers need no null test of their own.
std::string PlannedInputGrid::SelectedFieldName() const {
  const kit::Column* c = dbgPadrao_->SelectedColumn();
  return c ? c->FieldName() : std::string();
}

// ---- painting

void PlannedInputGrid::dbgPadraoDrawColumnCell(const kit::CellContext& cell, kit::CellPaint& paint) const {
  // Used only for questions about the list as a whole. Row values are read through cell, because
  // the row being painted need not be the current one.
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  const std::string field = cell.GetColumn().FieldName();
  const bool updated = Updated(cell.AsString("NRLANCESTQ"), cell.AsString("IDAGUARETIRADA"));
  const bool weighed = cell.AsString("IDPESPRODRET") == codes::kYes;
  const kit::DrawState st = cell.State();
  paint.background = st.selected ? kit::clHighlight : kit::clInfoBk;
  // Posted comes before selected: a posted row keeps its olive or grey text even on the highlight
  // background.
  if (updated)
    paint.font_color = weighed ? kit::clOlive : kit::clInactiveCaption;
  else if (st.selected)
    paint.font_color = kit::clHighlightText;
  else
    paint.font_color = weighed ? kit::clGreen : kit::clWindowText;
  paint.text_left = 3;
  paint.text_top = 3;
  if (field == "QTPRERETPROD") paint.alignment = kit::Alignment::Right;

  // The cell being typed in shows the code; every other cell the name.
  const bool typing = cell.Grid().EditorMode() && st.selected && !st.focused && !st.fixed;
  // A CDSETOR cell holding a code shows the text of NMSETOR instead. With a blank code the cell
  // keeps its own text, so no name appears without a code behind it.
  for (const NamedCode& nc : kNamedCodes)
    if (Is(field, nc.code) && !Blank(cell.AsString(nc.code)) && !typing) paint.text = cell.DisplayText(nc.name);

  if (field == "IDCHECK" && !ip.IsEmpty()) {
    // A posted row can no longer be marked, so the column shows its evolution instead: codes::kNo
    // in IDEVOLESTOQ gives imgNaoOk, every other value imgOk.
    if (updated)
      paint.image = cell.AsString("IDEVOLESTOQ") == codes::kNo ? "imgNaoOk" : "imgOk";
    else
      paint.image = cell.AsString("IDCHECK") == codes::kYes ? "imgCheck" : "imgUnCheck";
    paint.text.clear();
    paint.text_left = 2;
  } else if (field == "IDCALC" && !ip.IsEmpty() && !kit::IsEditing(ip.State())) {
    paint.image = "imgCalcQtd";
    paint.text.clear();
    paint.text_left = 4;
  }
}

// ---- columns

void PlannedInputGrid::dbgPadraoColEnter() {
  const std::string field = SelectedFieldName();
  const bool weighing_closes = FieldText(*ctx_.cdsParaman, "IDUTBALCWTFECHOP") == codes::kYes;
  // The editing option belongs to the whole grid, so it is set again on each column entry. IDCHECK
  // is toggled rather than typed, and the quantity is closed when the weighing parameter says so.
  dbgPadrao_->SetOption(kit::dgEditing, field != "IDCHECK" && !(field == "QTPRERETPROD" && weighing_closes));
}

void PlannedInputGrid::dbgPadraoColExit() {
  // Relies on the selected column still being the one that is left when this event arrives.
  RunColumnExitCheck(checks_, ctx_.cdsInsuPrev->State(), SelectedFieldName());
}

// ---- keys

void PlannedInputGrid::dbgPadraoKeyDown(kit::Key& key, kit::ShiftState shift) {
  ctx_.form.dbgPadraoKeyDown(key, shift);
  // A zero key means the form's own rules have already consumed it.
  if (key == 0) return;
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  const std::string field = SelectedFieldName();
  // Stage, product and quantity of a saved input cannot be erased: an edit
  // gives up its changes instead.
  if ((key == kit::vk::Delete || key == kit::vk::Back) &&
      (field == "QTPRERETPROD" || field == "CDETAPAPROD" || field == "CDARVPROD") &&
      ip.State() != DataSetState::Insert) {
    // Only an open edit has changes to drop; in the other states the key is just swallowed. Cancel
    // gives up every pending change of the row, not just this column's.
    if (ip.State() == DataSetState::Edit) ip.Cancel();
    key = 0;
    throw kit::Abort();
  }
  // Alt with Page Up or Page Down moves to the other grid, but not during an edit, when the state
  // handler keeps that grid disabled.
  if (!kit::IsEditing(ip.State()) && shift.alt && (key == kit::vk::Prior || key == kit::vk::Next)) {
    key = 0;
    ctx_.form.FocusControl(dbgInsuReq_);
    return;
  }
  if (field == "IDCHECK" && key == kit::vk::Space) {
    key = 0;
    // Cannot be null here: field is IDCHECK only if a column was selected.
    kit::Column& check = *dbgPadrao_->SelectedColumn();
    if (shift.ctrl)
      dbgPadraoTitleClick(check);
    else
      dbgPadraoCellClick(check);
  }
}

void PlannedInputGrid::dbgPadraoKeyPress(char32_t& ch) {
  ctx_.form.dbgPadraoKeyPress(ch);  // insert-only fields of a saved input
  if (ch == 0) return;
  const std::string field = SelectedFieldName();
  if (field == "QTPRERETPROD" && !QuantityChar(ch)) ch = 0;
  // The proportion can be typed only for raw material. For other input types each character is
  // dropped, Backspace and Enter included.
  if (field == "VRPROPORINSU" && (FieldText(*ctx_.cdsInsuPrev, "CDTIPOINSU") != codes::kInputRawMaterial || !QuantityChar(ch))) ch = 0;
}

// ---- state change

void ShowCodeLookupButtons(kit::TNewDBGrid& grid, const kit::ClientDataSet& inputs, const ModuleVars& vars) {
  const std::string water = FieldText(inputs, "IDAGUARETIRADA");
  // An empty water flag counts as not withdrawn here, whereas Markable insists on codes::kNo.
  const bool open = Blank(FieldText(inputs, "NRLANCESTQ")) && (water == codes::kNo || water.empty()) &&
                    vars.stSituOP == codes::kSituationInProduction;
  for (const char* f : {"CDCENTCUST", "CDSETOR", "CDTIPORETI"})
    if (kit::Column* c = grid.ColumnByField(f))
      c->SetButtonStyle(open ? kit::ColumnButtonStyle::Ellipsis : kit::ColumnButtonStyle::None);
}

void PlannedInputGrid::dtsPadraoStateChange() {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  const DataSetState state = ip.State();
  const bool inserting = state == DataSetState::Insert;
  // Set before the focus test below, so the date follows the state wherever the focus is.
  ip.FieldByName("DTRETPROD").SetReadOnly(!inserting);
  kit::WinControl* active = ctx_.form.ActiveControl();
  const bool here = active == dbgPadrao_ || active == panFiltro_ ||
                    active == ctx_.form.FindControlByName("medCdFilial") || active == ctx_.form.FindControlByName("medOrdProd") ||
                    active == ctx_.form.FindControlByName("medSubOP");
  // The test of active is needed besides here: with no active control, a name lookup that also
  // gives null would compare equal and make here true.
  if (!here || !active) return;
  kit::RepaintLock lock(ctx_.form.App());
  ctx_.screen.UpdateCommands();
  dbgInsuReq_->SetEnabled(!kit::IsEditing(state));
  for (const char* f : {"CDETAPAPROD", "CDARVPROD"})
    if (kit::Column* c = dbgPadrao_->ColumnByField(f))
      c->SetButtonStyle(inserting ? kit::ColumnButtonStyle::Ellipsis : kit::ColumnButtonStyle::None);
  if (kit::Column* c = dbgPadrao_->ColumnByField("QTPRERETPROD")) c->SetReadOnly(!inserting);
  ShowCodeLookupButtons(*dbgPadrao_, ip, ctx_.vars);
  // The filter opens only while the list is closed or being browsed, so the order cannot be
  // switched in the middle of an edit. When the host fixes the order, the panel is left alone.
  if (!codes::HostFixesOrder(contracts::ModuloAtiv()))
    kit::Consiste::SetChildEnabled(*panFiltro_, !ip.Active() || state == DataSetState::Browse);
}

// ---- marking

bool PlannedInputGrid::Markable() const {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  // Browse is required because marking opens and posts its own edit, which must not mix with one
  // the operator has begun. A row with an empty water flag is not markable.
  return ip.Active() && ip.State() == DataSetState::Browse && !ip.IsEmpty() &&
         !Updated(FieldText(ip, "NRLANCESTQ"), FieldText(ip, "IDAGUARETIRADA")) &&
         FieldText(ip, "IDAGUARETIRADA") == codes::kNo && ctx_.vars.stSituOP == codes::kSituationInProduction;
}

void PlannedInputGrid::dbgPadraoCellClick(kit::Column&) {
  if (SelectedFieldName() != "IDCHECK" || !Markable()) return;
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  // A mark is no change to check, save or reload.
  kit::DetachedEvents detached(ip, &ctx_.dtsPadrao(),
                               kit::kBeforeEdit | kit::kBeforePost | kit::kAfterPost | kit::kAfterScroll);
  // Posting at once returns the list to Browse, which the next click needs to pass Markable.
  auto set_mark = [&](std::string_view mark) {
    ip.Edit();
    ip.FieldByName("IDCHECK").SetAsString(std::string(mark));
    ip.Post();
  };
  if (FieldText(ip, "IDCHECK") == codes::kYes) {
    set_mark(codes::kNo);
    --ctx_.vars.inContCheck;
  } else {
    // Inputs other than water must have withdrawals or returns on the server. These checks come
    // before set_mark, so an exception from one leaves both the row and the count untouched.
    if (FieldText(ip, "IDPRODAGUA") == codes::kNo) {
      ctx_.RetMan().GetExisRetDev(*cdsExisRetDev_, FieldText(ip, "CDFILIAL"), FieldText(ip, "NRRETEST"),
                                  FieldText(ip, "NRSEQRETPROD"), FieldText(ip, "CDPRODUTO"));
      if (cdsExisRetDev_->IsEmpty()) contracts::MensErro(ctx_.Msg("QtMov_Irreg"));
      if (checks_.AbreInsumoEtapa) checks_.AbreInsumoEtapa();
    }
    set_mark(codes::kYes);
    // Counted after the post, so a post that throws does not put the count out of step with the
    // rows.
    ++ctx_.vars.inContCheck;
  }
  ctx_.screen.UpdateCommands();
}

void PlannedInputGrid::dbgPadraoTitleClick(kit::Column& column) {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  if (kit::IsEditing(ip.State()) || column.FieldName() != "IDCHECK" ||
      ctx_.vars.stSituOP != codes::kSituationInProduction)
    return;
  {
    kit::RepaintLock lock(ctx_.form.App());
    kit::DetachedEvents detached(ip, &ctx_.dtsPadrao(), kit::kBeforeEdit | kit::kBeforePost | kit::kAfterPost);
    try {
      // The title works as a toggle. With 3 rows marked, the walk clears those 3 and brings the
      // count to 0; the next click finds 0 and asks the server to mark the list.
      if (ctx_.vars.inContCheck > 0) {
        // Walking the list loads no lot items.
        kit::DetachedEvents no_scroll(ip, nullptr, kit::kAfterScroll);
        for (ip.First(); !ip.Eof(); ip.Next()) {
          if (FieldText(ip, "IDCHECK") != codes::kYes) continue;
          ip.Edit();
          ip.FieldByName("IDCHECK").SetAsString(std::string(codes::kNo));
          ip.Post();
          --ctx_.vars.inContCheck;
        }
      } else {
        const kit::Variant answer =
            ctx_.RetMan().MarcaItem(ip.Data(), ctx_.vars.stProcFabrica, ctx_.vars.stProduto);
        // Both elements are read before anything is stored, so a bad answer cannot leave the new
        // list beside the old count.
        const kit::Variant& list = contracts::Element(answer, 0, 2, "MarcaItem");
        const std::int64_t count = contracts::Element(answer, 1, 2, "MarcaItem").AsInteger();
        contracts::LoadPacket(ip, list, "MarcaItem");
        ctx_.vars.inContCheck = count;
        ctx_.screen.UpdateCommands();
      }
    } catch (const kit::Abort&) {
      // The refusal has been shown by the result check; the list stays as it was.
    }
  }
  // Called by hand once the block has released the repaint lock and given the events back. A
  // refusal gets here too, because Abort is caught above; other exceptions skip it.
  dtsPadraoStateChange();
}

}  // namespace retman::inputs
