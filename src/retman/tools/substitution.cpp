// TfrmProdSubst and the substitution command: the substitutes are marked
// and given quantities in the dialog; the server replaces the input after a
// confirmed Yes, once the dialog is gone.
#include "retman/tools/substitution.h"

#include "kit/data/abort.h"
#include "kit/routines/consiste.h"
#include "kit/routines/consiste_ui.h"
#include "kit/routines/messages_ui.h"
#include "kit/ui/application.h"
#include "kit/ui/colors.h"
#include "kit/ui/decl/bindings.h"
#include "kit/ui/decl/form_builder.h"
#include "kit/ui/decl/form_decl.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/build.h"
#include "retman/model/field_text.h"
#include "retman/model/layout.h"

namespace retman::tools {

namespace {

using kit::Alignment;
using kit::ColumnDecl;
using kit::ControlDecl;
using kit::ControlKind;

constexpr const char* kYes = "S";
constexpr const char* kNo = "N";

// The control names here are the keys by which FormCreate fetches the grid and the label and binds
// the events, so a rename has to be made in both places. The grid starts read-only;
// dbgPadraoKeyPress opens it once a quantity is typed.
kit::FormDecl Declaration() {
  kit::FormDecl d;
  d.caption = "Produtos Substitutos";
  d.bounds = kit::Rect{0, 0, 560, 300};
  d.position = kit::FormPosition::ScreenCenter;
  d.controls = {
      ControlDecl(ControlKind::Grid, "dbgPadrao").Bounds(8, 8, 544, 240).ReadOnly().BackColor(kit::clInfoBk)
          .Options(kit::dgEditing | kit::dgTitles | kit::dgColumnResize | kit::dgColLines | kit::dgRowLines |
                   kit::dgTabs | kit::dgAlwaysShowSelection | kit::dgConfirmDelete | kit::dgCancelOnExit)
          .Columns({
              ColumnDecl("IDMARCADO").Width(20).Title("4").TitleAlign(Alignment::Center)
                  .TitleFont("Monotype Sorts", kit::clWindowText),
              ColumnDecl("CDARVPROD").Width(98).Title("Produto"),
              ColumnDecl("NMPRODUTO").Width(300).Title("Nome"),
              ColumnDecl("QTDADE").Width(100).Title("Quantidade").TextAlign(Alignment::Right),
          }),
      ControlDecl(ControlKind::Label, "lblCodigoTela").In("panBotoes").Bounds(8, 12, 80, 15).Caption("ZUL47305"),
      ControlDecl(ControlKind::ButtonFlat, "sbtConfirm").In("panBotoes").Existing().Bounds(376, 5, 84, 28),
      ControlDecl(ControlKind::ButtonFlat, "sbtCancel").In("panBotoes").Existing().Bounds(466, 5, 84, 28),
  };
  return d;
}

// Digits, the decimal comma and backspace. A minus sign or a point is refused, so a negative
// quantity cannot be typed.
bool QuantityChar(char32_t ch) { return (ch >= U'0' && ch <= U'9') || ch == U',' || ch == U'\b'; }

// The list shows every substitute again, on every path.
class Unfiltered {
 public:
  explicit Unfiltered(kit::ClientDataSet& ds) : ds_(ds) {}
  // A destructor is noexcept by default, so an exception leaving it would end the program; that is
  // why a failure to lift the filter is swallowed.
  ~Unfiltered() {
    try {
      ds_.SetFiltered(false);
    } catch (...) {
      // On an unwinding path the list stays as the filter left it.
    }
  }
  Unfiltered(const Unfiltered&) = delete;
  Unfiltered& operator=(const Unfiltered&) = delete;

 private:
  kit::ClientDataSet& ds_;
};

}  // namespace

// Each message is its key, a bar and the text; Stop and sbtConfirmClick look them up by that key.
TfrmProdSubst::TfrmProdSubst(kit::Application& app, ScreenContext& ctx, ProdSubstUnit& unit)
    : kit::TfrmRotiGeral(app, "frmProdSubst", "TfrmProdSubst"),
      ctx_(ctx),
      unit_(unit),
      messages_({
          "Subs_inf|Produto substituto deve ser informado.",
          "qtdade_inv|Quantidade movimentada deve ser maior que 0.",
          "Conf_troca|Ao confirmar, o insumo original será substituído pelo(s) produto(s) marcado(s). Deseja "
          "continuar? Atenção! Se o produto substituto já existir, a quantidade será acrescida ao insumo original.",
      }) {}

TfrmProdSubst::~TfrmProdSubst() {
  // The grid belongs to the base form and outlives this class's members.
  if (dbgPadrao) dbgPadrao->SetDataSource(nullptr);
}

// The order matters: the controls must be built before Get can find them, and the dataset must
// exist before the data source points to it and its field takes an edit mask. The dataset is
// created empty here and filled by the first activation.
void TfrmProdSubst::FormCreate() {
  kit::TfrmRotiGeral::FormCreate();
  kit::BuildForm(*this, Declaration());
  dbgPadrao = &Get<kit::TNewDBGrid>("dbgPadrao");
  lblCodigoTela = &Get<kit::Label>("lblCodigoTela");
  cdsProdSub = model::MakeDataSet(model::ProdSub());
  cdsProdSub->CreateDataSet();
  RegisterDataSet(*cdsProdSub);
  dtsPadrao.SetDataSet(cdsProdSub.get());
  dbgPadrao->SetDataSource(&dtsPadrao);
  boPrimVez = true;
  cdsProdSub->FieldByName("CDARVPROD").SetEditMask(contracts::DBPict(0));
  kit::Bind(*this, {
      {"dbgPadrao", "OnCellClick", [this](kit::Column& c) { dbgPadraoCellClick(c); }},
      {"dbgPadrao", "OnKeyDown", [this](kit::Key& key, kit::ShiftState shift) { dbgPadraoKeyDown(key, shift); }},
      {"dbgPadrao", "OnKeyPress", [this](char32_t& ch) { dbgPadraoKeyPress(ch); }},
      {"dbgPadrao", "OnDrawColumnCell",
       [this](const kit::CellContext& cell, kit::CellPaint& paint) { dbgPadraoDrawColumnCell(cell, paint); }},
  });
}

// Loads the substitutes once. Later activations return early, because a reload would throw away
// the marks and quantities already entered. boPrimVez goes down only after a load that succeeded.
void TfrmProdSubst::FormActivate() {
  kit::TfrmRotiGeral::FormActivate();
  Invalidate();
  if (!boPrimVez) return;
  try {
    contracts::WaitAnimation wait(*this, 0);
    ctx_.RetMan().getSubProd(*cdsProdSub, FieldText(*ctx_.cdsInsuPrev, "CDPRODUTO"), ctx_.operador);
    cdsProdSub->First();
  } catch (const kit::Abort&) {
    // The result check has shown the refusal; the next activation tries again.
    return;
  }
  boPrimVez = false;
}

void TfrmProdSubst::FormClose(kit::CloseAction& action) {
  kit::TfrmRotiGeral::FormClose(action);
  // The base form can refuse the close by setting None; the window then stays in use, so its grid
  // and the unit's pointer are left alone.
  if (action == kit::CloseAction::None) return;
  dbgPadrao->SetDataSource(nullptr);
  unit_.frmProdSubst = nullptr;
}

std::string TfrmProdSubst::SelectedFieldName() const {
  const kit::Column* c = dbgPadrao->SelectedColumn();
  return c ? c->FieldName() : std::string();
}

// Selects the field at fault, brings the focus to the grid and ends the caller through MensErro,
// so code after a call to Stop does not run.
void TfrmProdSubst::Stop(const char* field, std::string_view key) {
  dbgPadrao->SetSelectedField(field);
  if (dbgPadrao->CanFocus() && ActiveControl() != dbgPadrao) FocusControl(dbgPadrao);
  contracts::MensErro(messages_.Msg(key));
}

void TfrmProdSubst::AlteraCheck() {
  kit::ClientDataSet& ds = *cdsProdSub;
  // A row being edited is not toggled, so a mark cannot post a half-typed quantity along with it.
  if (ds.State() != kit::DataSetState::Browse || ds.IsEmpty()) return;
  kit::RepaintLock repaint(App());
  ds.Edit();
  // Whatever is not "S", an empty mark included, becomes "S"; the change is posted at once and
  // leaves the list in browse state.
  ds.FieldByName("IDMARCADO").SetAsString(FieldText(ds, "IDMARCADO") == kYes ? kNo : kYes);
  ds.Post();
}

void TfrmProdSubst::dbgPadraoCellClick(kit::Column& column) {
  if (column.FieldName() == "IDMARCADO") AlteraCheck();
}

// A key set to 0 counts as handled here. Space toggles the mark whichever column is selected.
void TfrmProdSubst::dbgPadraoKeyDown(kit::Key& key, kit::ShiftState shift) {
  if (key == kit::vk::Space) {
    key = 0;
    AlteraCheck();
  } else if (key == kit::vk::Return && shift.None() && kit::IsEditing(cdsProdSub->State())) {
    // Enter ends the quantity being typed; the next Enter is the confirm button.
    key = 0;
    // The text of the open cell has to reach the record before the record is posted.
    dbgPadrao->UpdateData();
    cdsProdSub->Post();
  } else if (key == kit::vk::Delete && shift.ctrl) {
    key = 0;  // substitutes are not removed from the list
  }
}

void TfrmProdSubst::dbgPadraoKeyPress(char32_t& ch) {
  kit::ClientDataSet& ds = *cdsProdSub;
  // Only a quantity's characters start typing: the character of Enter or
  // Escape must not put the substitute back into edit.
  if (SelectedFieldName() != "QTDADE" || ds.IsEmpty() || !QuantityChar(ch)) {
    ch = 0;
    return;
  }
  dbgPadrao->SetReadOnly(false);
  if (ds.State() == kit::DataSetState::Browse) ds.Edit();
  // A second decimal comma is dropped: with "12,5" in the cell, another comma becomes 0.
  if (ch == U',' && kit::Consiste::GridText(*dbgPadrao, "QTDADE", false).find(',') != std::string::npos) ch = 0;
}

void TfrmProdSubst::dbgPadraoDrawColumnCell(const kit::CellContext& cell, kit::CellPaint& paint) const {
  if (cdsProdSub->IsEmpty() || cell.GetColumn().FieldName() != "IDMARCADO") return;
  paint.image = cell.AsString("IDMARCADO") == kYes ? "imgCheck" : "imgUnCheck";
  paint.text.clear();
  paint.text_left = 2;
  paint.text_top = 0;
}

// Checks the marked rows under a filter, then asks for the confirmation. The flag and the packet
// are cleared first, so a stopped check or a No leaves nothing for the command to act on.
void TfrmProdSubst::sbtConfirmClick() {
  kit::ClientDataSet& ds = *cdsProdSub;
  if (ds.IsEmpty()) return;
  dbgPadrao->UpdateData();  // the quantity still open in its cell
  if (kit::IsEditing(ds.State())) ds.Post();
  ctx_.vars.boTrocaSubst = false;
  unit_.confirmed = kit::Variant();
  std::string without_quantity;
  {
    kit::RepaintLock repaint(App());
    Unfiltered whole(ds);
    ds.SetFilter("IDMARCADO='S'");
    ds.SetFiltered(true);
    if (ds.IsEmpty()) {
      // Lifted here already, since the guard acts only when Stop unwinds, and the operator should
      // have the whole list back when the message comes.
      ds.SetFiltered(false);
      Stop("IDMARCADO", "Subs_inf");
    }
    // Stops at the first marked row whose quantity is null, zero or negative and keeps its product
    // code. Next still runs once after the find, so the cursor has moved on and the row must be
    // located again.
    for (ds.First(); !ds.Eof() && without_quantity.empty(); ds.Next())
      if (ds.FieldByName("QTDADE").IsNull() || ds.FieldByName("QTDADE").AsFloat() <= 0)
        without_quantity = FieldText(ds, "CDPRODUTO");
  }
  if (!without_quantity.empty()) {
    // Done after the block above, when the filter is off, so the cursor lands on the row within
    // the full list.
    ds.Locate("CDPRODUTO", {kit::Variant(without_quantity)}, kit::LocateOptions{.case_insensitive = true});
    Stop("QTDADE", "qtdade_inv");
  }
  // Either answer goes on to the base confirm. After a No the flag is still false, and
  // sbtTrocaProdutosClick returns without calling the server.
  if (contracts::ConfirmMsg(messages_, "Conf_troca")) {
    ctx_.vars.boTrocaSubst = true;
    unit_.confirmed = ds.Data();
  }
  kit::TfrmRotiGeral::sbtConfirmClick();
}

void TfrmProdSubst::sbtCancelClick() {
  kit::TfrmRotiGeral::sbtCancelClick();
  ctx_.vars.boTrocaSubst = false;
}

void CriaProdSubst(ScreenContext& ctx) {
  kit::Application& app = ctx.form.App();
  auto& unit = app.PackageState<ProdSubstUnit>();
  // The unit is kept by the Application and outlives each dialog, so a packet from an earlier use
  // is dropped before the new window opens.
  unit.confirmed = kit::Variant();
  {
    kit::CursorGuard hourglass(app, kit::Cursor::HourGlass);
    unit.frmProdSubst = &app.CreateForm<TfrmProdSubst>(ctx, unit);
  }
  app.SetCursor(kit::Cursor::Default);
  unit.frmProdSubst->ShowModal();
}

// ---------------------------------------------------------------------------

void InputSubstitution::Bind() {
  kit::Bind(ctx_.form, {{"sbtTrocaProdutos", "OnClick", [this] { sbtTrocaProdutosClick(); }}});
}

// Runs the whole command: permission, dialog, replacement on the server, then reload. boTrocaSubst
// is how the dialog reports a Yes, and it stays true through the server calls and the reload until
// lower goes out of scope.
void InputSubstitution::sbtTrocaProdutosClick() {
  ModuleVars& v = ctx_.vars;
  // The flag is down again however the command ends.
  struct Lower {
    ModuleVars& v;
    ~Lower() { v.boTrocaSubst = false; }
  } lower{v};
  ctx_.screen.sem_permissao();
  v.boTrocaSubst = false;
  CriaProdSubst(ctx_);
  if (!v.boTrocaSubst) return;
  auto& unit = ctx_.form.App().PackageState<ProdSubstUnit>();
  // Copied out and cleared in the unit before the server is called, so the packet is not left
  // behind if a call fails.
  const kit::Variant substitutes = unit.confirmed;
  unit.confirmed = kit::Variant();
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  std::string process = FieldText(*ctx_.cdsOrdProd, "CDPROCFABRIC");
  // An order without a process of its own falls back on the one held in the module variables.
  if (process.empty()) process = v.stProcFabrica;
  {
    contracts::WaitAnimation wait(ctx_.form, 0);
    // The fields of ip identify the input being replaced and are read before the reload changes
    // the list. If this call throws, neither GetParamFilial nor the reload runs.
    ctx_.RetMan().trocaInsumo(substitutes, FieldText(ip, "CDPRODUTO"), contracts::FiliProc(), FieldText(ip, "NRRETEST"),
                              FieldText(ip, "NRSEQRETPROD"), ip.FieldByName("QTPRERETPROD").AsFloat(),
                              ip.FieldByName("DTRETPROD").AsDateTime(), FieldText(ip, "CDTIPORETI"), v.stNrOrdProd,
                              v.stNrSubOrdProd, FieldText(ip, "CDETAPAPROD"), process);
    ctx_.RetMan().GetParamFilial(v.stFilial, v.stNrOrdProd, v.stNrSubOrdProd, v.stProduto, v.stProcFabrica,
                                 v.stPlanoProdu, ctx_.operador, v.stIdOrdProdCon);
    ctx_.screen.sbtVerificarClick();
  }
}

}  // namespace retman::tools
