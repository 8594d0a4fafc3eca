// TfrmRetMan: creation, showing and activation; the key rule of the lot
// grid and the small routines every subsystem calls.
#include <algorithm>
#include <cctype>

#include "kit/data/abort.h"
#include "kit/routines/consiste.h"
#include "kit/routines/consiste_ui.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/build.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/model/layout.h"
#include "retman/screen/frm_ret_man.h"
#include "retman/screen/messages.h"

namespace retman {
namespace {

// The size test comes first because std::equal is given no end for b: with a longer a it would
// read past it. It also means a code that only begins the other never matches.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // toupper is undefined for negative values, which a plain char holding an accented
           // letter may be, hence the casts.
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Climbs the parent chain from c, so the container itself counts as inside and a control nested at
// any depth is found. A null c, when no control is active, gives false.
bool Inside(const kit::Control* c, const kit::WinControl& container) {
  for (; c; c = c->Parent())
    if (c == &container) return true;
  return false;
}

}  // namespace

// C++ builds members in the order the class declares them, not in the order of this list, so keep
// the declarations in step when adding a subsystem that takes another one. The body then goes from
// catalogue to layout to bindings: Bind routines such as BarcodeReading's find their controls by
// name on the form, so the layout has to come first.
TfrmRetMan::TfrmRetMan(kit::Application& app, ModuleVars& vars)
    : kit::TfrmPadrao(app, "frmRetMan", "TfrmRetMan"),
      vars_(vars),
      ctx_(*this, *this, vars),
      checks_(ctx_),
      lot_lookups_(ctx_, checks_),
      lot_checks_(ctx_, lot_lookups_, checks_),
      picker_(ctx_, lot_lookups_),
      lots_(ctx_, lot_checks_, checks_),
      inputs_(ctx_, lots_, checks_),
      lot_grid_(ctx_, lot_lookups_, lot_checks_, checks_) {
  LoadCatalogue();
  BuildLayout();
  BindHandlers();
  inputs_.Bind();
  inputs_grid_.Bind();
  lots_.Bind();
  lot_grid_.Bind();
  checks_.Bind();
  lot_checks_.Bind();
  picker_.Bind();
  evolution_.Bind();
  update_run_.Bind();
  barcode_.Bind();
  // Leaving a column runs that field's check.
  inputs_grid_.SetColumnChecks({
      .Vd_EtapaProd = [this](bool required) { checks_.Vd_EtapaProd(required); },
      .Vd_ProdPadrao = [this](bool required) { checks_.Vd_ProdPadrao(required); },
      .Vd_Setor = [this] { checks_.Vd_Setor(); },
      .Vd_CentCust = [this] { checks_.Vd_CentCust(); },
      .Vd_TipoReti = [this] { checks_.Vd_TipoReti(); },
      .AbreInsumoEtapa = [this] { checks_.AbreInsumoEtapa(); },
  });
  BindToolCommands();
  inheritance_.Bind();
  substitution_.Bind();
  packaging_.Bind();
  // The lot grid gets the packaging calculation as a callback, so it needs no reference to
  // packaging_. The lambda captures this and is valid only while the screen exists.
  lot_grid_.SetDimensionQuantity([this] { packaging_.DimensaoProd(); });
}

TfrmRetMan::~TfrmRetMan() {
  // Grids and data sources watch the datasets: unhook them before the datasets go.
  if (dbgPadrao) dbgPadrao->SetDataSource(nullptr);
  if (dbgInsuReq) dbgInsuReq->SetDataSource(nullptr);
  if (btpFilial) btpFilial->SetDataSource(nullptr);
  if (btpOrdProd) btpOrdProd->SetDataSource(nullptr);
  // dtsFilial is a member of the context rather than a control pointer, so it needs no null test.
  ctx_.dtsFilial.SetDataSet(nullptr);
}

void TfrmRetMan::LoadCatalogue() {
  for (const CatalogueEntry& e : RetManCatalogue())
    msgPadrao().Add(std::string(e.key) + "|" + std::string(e.text));
}

// The connections open before the first server call, and operador is set before the permission
// lookup that searches for it. The last part takes the order's situation from the start-up values,
// or from the host when those are empty.
void TfrmRetMan::FormCreate() {
  kit::TfrmPadrao::FormCreate();
  // Arms the first-activation work, which FormActivate does once and then disarms.
  vars_.boPrimVez = true;
  for (kit::SocketConnection* net : {&ctx_.netRetMan, &ctx_.netEstoque, &ctx_.netAutoriza}) net->Open();
  vars_.inContCheck = 0;
  ctx_.cdsLogErro->CreateDataSet();
  ctx_.cdsLotItRetiEstAux->CreateDataSet();
  ctx_.operador = contracts::Operador();
  vars_.boSenhaOk = false;
  vars_.boVdInsNPrev = true;
  {
    // The block limits the animation's life to the server calls, including when one of them
    // throws.
    contracts::WaitAnimation wait(*this, 0);
    const std::string filial = contracts::FiliProc();
    LoadModuleParameters(filial);
    RetMan().GetParaman(*ctx_.cdsParaman, filial);
    // Asked with no operator, so the answer is searched for the logged one below. sem_permissao
    // later refills this same dataset for another permission, so the result has to be kept in
    // boInsumoNPrev now.
    RetMan().getPermissao(*ctx_.cdsPermissoes, "", std::string(codes::kPermUnplannedInput));
  }
  if (kit::Column* c = dbgPadrao->ColumnByField("VRPROPORINSU"))
    c->SetVisible(FieldText(*ctx_.cdsParaman, "IDRECALCINSUMO") == codes::kYes);
  // When no row comes back, boInsumoNPrev keeps the value it already had.
  if (!ctx_.cdsPermissoes->IsEmpty()) {
    // Whole-code comparison: an operator whose code merely begins a permitted one is not permitted.
    vars_.boInsumoNPrev =
        ctx_.cdsPermissoes->Locate("CDOPERADOR", {kit::Variant(ctx_.operador)}, kit::LocateOptions{.case_insensitive = true});
  }
  // The host that fixes the order gives its situation with the start-up values.
  if (codes::HostFixesOrder(contracts::ModuloAtiv()))
    vars_.stSituOP = vars_.IdSitOrdProd.empty() ? contracts::HostIdSitOrdProd() : vars_.IdSitOrdProd;
  else
    vars_.stSituOP.clear();
  panTerceirizado->SetHeight(0);
}

// Fetches the order under the keys in vars_. LoadHostOrder reads NRSEQRELAC from this row, so
// showing has to come before the first activation.
void TfrmRetMan::FormShow() {
  kit::TfrmPadrao::FormShow();
  RetMan().GetOrdemProd(*ctx_.cdsOrdProd, vars_.stFilial, vars_.stNrOrdProd, vars_.stNrSubOrdProd, ctx_.operador);
}

// Runs each time the screen becomes active: the key hook, the grid's editability and the formats
// are renewed every time, while the block under boPrimVez runs once.
void TfrmRetMan::FormActivate() {
  kit::TfrmPadrao::FormActivate();
  Invalidate();
  // Removed again by FormDeactivate and FormClose, so the hook, which captures this, does not
  // outlive the screen's use.
  contracts::SetMsgEventForm([this](kit::Message& msg, bool& handled) { OnMessage(msg, handled); });
  lots_.SetLotGridEditability();
  if (vars_.boPrimVez) {
    vars_.boAtualiza = false;
    kit::TabSheet& data_page = Get<kit::TabSheet>("tshFolhaDados");
    data_page.SetTabVisible(false);
    Get<kit::PageControl>("pgcPadrao").SetActivePage(&data_page);
    medCdFilial->SetText(contracts::FiliProc());
    edtNmFilial->SetText(contracts::NomeFiliProc());
    const std::string product_mask = contracts::DBPict(0);
    ctx_.cdsInsuPrev->FieldByName("CDARVPROD").SetEditMask(product_mask);
    for (const char* name : {"qryPesqProd", "cdsProduto"})  // the product lookups, once they exist
      if (kit::ClientDataSet* ds = FindDataSet(name))
        if (kit::Field* f = ds->FindField("CDARVPROD")) f->SetEditMask(product_mask);
    ctx_.cdsInsuPrev->FieldByName("DTRETPROD").SetEditMask(std::string(kit::Consiste::DateMask));
    ctx_.cdsLotItRetiEst->FieldByName("DTLANCRETDEV").SetEditMask(std::string(kit::Consiste::DateMask));
    for (const char* name : {"CDETAPAPROD", "CDARVPROD", "QTPRERETPROD", "DTRETPROD"})
      ctx_.cdsInsuPrev->FieldByName(name).SetTag(1);
    if (kit::Column* c = dbgInsuReq->ColumnByField("IDTPRETEST")) {
      c->AddPickItem(Msg("Ret"));
      c->AddPickItem(Msg("Dev"));
    }
    // Cleared first: a failing load of a host-fixed order must not run the
    // first-activation work again on the next activation.
    vars_.boPrimVez = false;
    if (codes::HostFixesOrder(contracts::ModuloAtiv()))
      LoadHostOrder();
    else
      FocusControl(medOrdProd);
  }
  // Outside the first-activation block on purpose of order: if loading a host order throws, these
  // two lines are skipped, and the next activation still reaches them.
  SetQuantityFormats();
  vars_.boUtiliza_NmProd_Codificado = RetMan().Utiliza_NmProd_Codificado(ctx_.operador);
}

// Fills the filter from vars_ and then calls its exit routine directly, as if the operator had
// typed the order and left. The texts must be set before that call. The filter is disabled last,
// so if the exit routine throws it stays enabled.
void TfrmRetMan::LoadHostOrder() {
  medOrdProd->SetText(vars_.stNrOrdProd);
  medSubOP->SetText(vars_.stNrSubOrdProd);
  edtNmProduto->SetText(vars_.stNmProduto);
  edtLote->SetText(vars_.stNrLote);
  vars_.stNRSEQRELAC = FieldText(*ctx_.cdsOrdProd, "NRSEQRELAC");
  FocusControl(dbgPadrao);
  panFiltroExit();
  kit::Consiste::SetChildEnabled(*panFiltro, false);
}

// The server answers with two elements: the parameter packet at 0 and its date and time at 1.
void TfrmRetMan::LoadModuleParameters(const std::string& branch) {
  kit::Variant maf = RetMan().GetParamMaf(branch);
  contracts::LoadPacket(*ctx_.cdsParamMaf, contracts::Element(maf, 0, 2, "GetParamMaf"), "GetParamMaf");
  vars_.dtServidor = contracts::Element(maf, 1, 2, "GetParamMaf").AsDateTime();
  // Recorded last, so a load that throws does not leave this branch noted as the loaded one.
  param_maf_branch_ = branch;
}

// The number of places comes from NRCASASRET, so LoadModuleParameters must have filled cdsParamMaf
// first. Only the display changes; the stored quantities keep their precision.
void TfrmRetMan::SetQuantityFormats() {
  const int places = static_cast<int>(ctx_.cdsParamMaf->FieldByName("NRCASASRET").AsInteger());
  const std::string format = std::string(model::kQuantityFormatPrefix) + kit::Consiste::Ajusta("0", places);
  ctx_.cdsInsuPrev->FieldByName("QTPRERETPROD").SetDisplayFormat(format);
  for (const char* name :
       {"QTRETLIQPROD", "QTREJRETPROD", "QTRETPROD", "QTDEVRETPROD", "VRAPROVPROD", "QTEXTRETPROD"})
    ctx_.cdsLotItRetiEst->FieldByName(name).SetDisplayFormat(format);
}

void TfrmRetMan::FormDeactivate() {
  kit::TfrmPadrao::FormDeactivate();
  contracts::SetMsgEventForm(nullptr);
}

void TfrmRetMan::qryPesqProdBeforeOpen() { checks_.qryPesqProdBeforeOpen(); }

// Works by rewriting the key and leaving handled alone, so the message carries on as a Tab.
// Ctrl+Enter, other keys and messages arriving while another form is active pass unchanged.
void TfrmRetMan::OnMessage(kit::Message& msg, bool& handled) {
  if (msg.kind != kit::MessageKind::KeyDown || msg.shift.ctrl || msg.key != kit::vk::Return) return;
  if (App().ActiveForm() != this) return;
  kit::WinControl* active = ActiveControl();
  // Enter moves to the next column of a lot item being typed, and to the next
  // field of the filter, as Tab does.
  if (active == dbgInsuReq) {
    // With no lot item being typed, Enter stays Enter in this grid.
    if (lots_.Editing()) msg.key = kit::vk::Tab;
  } else if (Inside(active, *panFiltro)) {
    msg.key = kit::vk::Tab;
  }
}

// Asks the server again on every call, so a permission changed while the screen is open takes
// effect. One matching row is enough; an empty answer refuses. Callers place it first and rely on
// the error ending their command.
void TfrmRetMan::sem_permissao() {
  RetMan().getPermissao(*ctx_.cdsPermissoes, ctx_.operador, std::string(codes::kPermMaintainOrder));
  bool permitted = false;
  for (ctx_.cdsPermissoes->First(); !ctx_.cdsPermissoes->Eof(); ctx_.cdsPermissoes->Next())
    if (SameText(ctx_.cdsPermissoes->FieldByName("IDAUTGRUPOP").AsString(), codes::kPermMaintainOrder)) permitted = true;
  if (!permitted) contracts::MensErro(Msg("sem_permissao"));
}

// Reads the current planned input, so it has to be called again after the list moves to another
// row.
void TfrmRetMan::Mostra_Colunas() {
  const bool assay = FieldText(*ctx_.cdsInsuPrev, "IDTEOROBRIG") == codes::kYes;
  for (const char* name : {"VRAPROVPRODRET", "QTREJRETPROD"})
    if (kit::Column* c = dbgInsuReq->ColumnByField(name)) c->SetVisible(assay);
  // The packaging recalculation starts from its column ("EB"): shown while
  // the order has a packaging input, so the operator can reach it.
  if (kit::Column* c = dbgPadrao->ColumnByField("IDCALC")) c->SetVisible(OrderHasPackaging());
}

// Reads by row number, from 1 to RecordCount, instead of moving the cursor: the current input
// stays put and no scroll handler runs. A closed list counts as having no packaging.
bool TfrmRetMan::OrderHasPackaging() const {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  if (!ip.Active()) return false;
  const kit::Field& kind = ip.FieldByName("CDTIPOINSU");
  for (int row = 1; row <= ip.RecordCount(); ++row)
    if (ip.ValueAt(row, kind).AsString() == codes::kInputPackaging) return true;
  return false;
}

kit::DateTime TfrmRetMan::DtServ() {
  const kit::Variant maf = RetMan().GetParamMaf(contracts::FiliProc());
  return contracts::Element(maf, 1, 2, "GetParamMaf").AsDateTime();
}

// Shows or hides the panel and runs the copying animation with it, so each call with true needs a
// later one with false.
void TfrmRetMan::CentraPanel(kit::Panel& panel, bool show) {
  panel.SetVisible(show);
  anmCopiando->SetActive(show);
  if (show) {
    // Integer division rounds towards zero, as the platform's div does.
    panel.SetLeft((Width() - panel.Width()) / 2);
    // In a form 600 high, a panel of 301 gives 299 / 2 = 149. A panel of 701 gives -101 / 2 = -50
    // and starts above the top edge.
    panel.SetTop((Height() - panel.Height()) / 2);
  }
  Invalidate();
}

}  // namespace retman
