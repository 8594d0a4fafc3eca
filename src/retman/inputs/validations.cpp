// PlannedInputValidations: the field checks of a planned input and of a lot
// item, and the lookup lists of the planned-input grid.
#include "retman/inputs/validations.h"

#include <cmath>
#include <string>

#include "kit/data/abort.h"
#include "kit/host/host.h"
#include "kit/routines/consiste.h"
#include "kit/routines/pesquisa.h"
#include "kit/routines/tabvalid.h"
#include "kit/ui/dbgrid.h"
#include "retman/contracts/kit_contract.h"
#include "retman/inputs/queries.h"
#include "retman/model/build.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/model/layout.h"
#include "retman/tools/operator_release.h"

namespace retman::inputs {
namespace {

// Pad brings typed codes to these widths before the lookups, so the record and the lookup argument
// carry the same text.
constexpr int kStageWidth = 10;
constexpr int kSectorWidth = 4;
constexpr int kCostCentreWidth = 4;
constexpr int kTypeWidth = 2;

bool Blank(const kit::Field& f) { return kit::Consiste::EmptyString(f.AsString()); }

// Brings the field's code to `width` in the record and answers it.
std::string Pad(kit::Field& f, int width) {
  const std::string code = kit::Consiste::Ajusta(f.AsString(), width);
  // The field is written only when the adjusted text differs, so a code already at its width
  // causes no change to the record. The adjusted code is returned in both cases.
  if (code != f.AsString()) f.SetAsString(code);
  return code;
}

}  // namespace

struct PlannedInputValidations::Impl {
  explicit Impl(ScreenContext& c) : ctx(c) {}

  ScreenContext& ctx;
  std::unique_ptr<kit::ClientDataSet> cdsEtapaProd = model::MakeDataSet(model::EtapaProd());
  std::unique_ptr<kit::ClientDataSet> cdsProduto = model::MakeDataSet(model::Produto());
  std::unique_ptr<kit::ClientDataSet> cdsVdTipoReti = model::MakeDataSet(model::VdTipoReti());
  std::unique_ptr<kit::TADOIBQuery> qryValidProd = queries::ValidProd();
  std::unique_ptr<kit::TADOIBQuery> qryPesqProd = queries::PesqProd();
  std::unique_ptr<kit::TADOIBQuery> qryCentCust = queries::CentCust();
  std::unique_ptr<kit::TADOIBQuery> qrySetor = queries::Setor();
  std::unique_ptr<kit::TADOIBQuery> qryTipoReti = queries::TipoReti();
  std::unique_ptr<kit::TADOIBQuery> qryExisteProdTReti = queries::ExisteProdTReti();
  std::unique_ptr<kit::TADOIBQuery> qryValidProdReti = queries::ValidProdReti();
  std::unique_ptr<kit::TADOIBQuery> qryInsumetapa = queries::Insumetapa();
  // The sources take raw pointers from the datasets above, and members are built in declaration
  // order and destroyed in reverse. They must stay declared after the datasets, or they would be
  // built from pointers that are not yet set.
  kit::DataSource dtsEtapaProd{cdsEtapaProd.get()}, dtsProduto{cdsProduto.get()}, dtsPesqProd{qryPesqProd.get()},
      dtsCentCust{qryCentCust.get()}, dtsSetor{qrySetor.get()}, dtsTipoReti{qryTipoReti.get()};
  // Both grid pointers are null until Bind runs.
  kit::TNewDBGrid* dbgPadrao = nullptr;
  kit::TNewDBGrid* dbgInsuReq = nullptr;

  kit::ClientDataSet& ip() const { return *ctx.cdsInsuPrev; }
  kit::Field& F(std::string_view name) const { return ctx.cdsInsuPrev->FieldByName(name); }
  ModuleVars& vars() const { return ctx.vars; }

  // The focus on a column of a grid, the grid focused first when it is not.
  void Focus(kit::TNewDBGrid* grid, std::string_view field) {
    // A null grid is accepted, so a check that fails before Bind still reports its error and just
    // leaves the focus where it was.
    if (!grid) return;
    if (ctx.form.ActiveControl() != grid) ctx.form.FocusControl(grid);
    grid->SetSelectedField(field);
  }
  void FocusInput(std::string_view field) { Focus(dbgPadrao, field); }
  // The focus moves first because MensErro does not return: it stops the operation by throwing.
  // Routines that already restore the focus in a catch block can call MensErro directly instead.
  [[noreturn]] void StopAt(std::string_view field, std::string_view key) {
    FocusInput(field);
    contracts::MensErro(ctx.Msg(key));
  }
  // The list's title and the text for an empty list travel in one argument, joined by a bar.
  std::string Caption(std::string_view title, std::string_view empty) const {
    return ctx.Msg(title) + "|" + ctx.Msg(empty);
  }
  // The grid's record is put into edit for a value chosen in a list.
  void EditForPick() {
    // A record already being inserted or edited keeps its state. Callers come here only after a
    // row was chosen, so closing a list without a choice leaves a browsed record in browse.
    if (ip().State() == kit::DataSetState::Browse) ip().Edit();
  }
  std::string ProductName(const kit::ClientDataSet& q) const {
    return q.FieldByName(vars().boUtiliza_NmProd_Codificado ? "NMFANTPROD" : "NMPRODUTO").AsString();
  }
  // The name goes through ProductName here, while CopyProcessProduct takes NMPRODUTO as the server
  // list gives it. Neither writes CDARVPROD, which keeps what was typed.
  void CopyValidProd() {
    F("CDPRODUTO").SetAsString(qryValidProd->FieldByName("CDPRODUTO").AsString());
    F("NMPRODUTO").SetAsString(ProductName(*qryValidProd));
    F("SGUNIDADE").SetAsString(qryValidProd->FieldByName("SGUNIDADE").AsString());
  }
  void CopyProcessProduct() {
    for (const char* name : {"CDPRODUTO", "NMPRODUTO", "SGUNIDADE"})
      F(name).SetAsString(cdsProduto->FieldByName(name).AsString());
  }
  // The checks pass a code and leave list_operator empty; the lookup list does the opposite, with
  // an empty code and the operator's name. Either way the result replaces what cdsProduto is used
  // for next, so callers read it straight after the call.
  void LoadProcessProducts(const std::string& code, const std::string& list_operator = "") {
    ctx.RetMan().GetProduto(*cdsProduto, vars().stFilial, vars().stNrOrdProd, vars().stNrSubOrdProd, code,
                            ctx.operador, list_operator);
  }
  void OpenValidProd(const std::string& code) {
    // The query is closed before its parameter changes, so the rows read afterwards belong to this
    // code and not to the previous one.
    qryValidProd->Close();
    qryValidProd->ParamByName("P_CDARVPROD").SetAsString(code);
    qryValidProd->Open();
  }
  std::string NormalisedTreeCode() const {
    std::string code = F("CDARVPROD").AsString();
    // ValidEx works on a local copy with the product tree's picture, so this routine never alters
    // the record's own CDARVPROD.
    kit::Tabvalid::ValidEx(code, kit::Quorvel::DBPictObj(0));
    return code;
  }
  // Branch C: a product outside the process, present in stock.
  void AuthoriseUnplanned();
  bool LaterDateStop(double d, double p, std::string& key) const;
  bool EarlierDateStop(double d, double p, std::string& key) const;
};

// Registration passes each owned dataset to the form. The BeforeOpen hook captures this object,
// which is why the object must not be copied, and it has to be in place before the product list is
// first opened.
PlannedInputValidations::PlannedInputValidations(ScreenContext& ctx) : impl_(std::make_unique<Impl>(ctx)) {
  for (kit::ClientDataSet* ds : std::initializer_list<kit::ClientDataSet*>{
           impl_->cdsEtapaProd.get(), impl_->cdsProduto.get(), impl_->cdsVdTipoReti.get(),
        impl_->qryValidProd.get(), impl_->qryPesqProd.get(),
        impl_->qryCentCust.get(), impl_->qrySetor.get(), impl_->qryTipoReti.get(), impl_->qryExisteProdTReti.get(),
        impl_->qryValidProdReti.get(), impl_->qryInsumetapa.get()})
    ctx.form.RegisterDataSet(*ds);
  impl_->qryPesqProd->BeforeOpen = [this](kit::ClientDataSet&) { qryPesqProdBeforeOpen(); };
}

// Defined here because Impl is incomplete in the header, and unique_ptr needs the complete type to
// destroy it.
PlannedInputValidations::~PlannedInputValidations() = default;

// Until this has run, the focus helpers do nothing and dbgPadraoEditButtonClick returns at once.
void PlannedInputValidations::Bind() {
  impl_->dbgPadrao = &impl_->ctx.form.Get<kit::TNewDBGrid>("dbgPadrao");
  impl_->dbgInsuReq = &impl_->ctx.form.Get<kit::TNewDBGrid>("dbgInsuReq");
}

kit::ClientDataSet& PlannedInputValidations::qryInsumetapa() { return *impl_->qryInsumetapa; }

kit::ClientDataSet& PlannedInputValidations::cdsEtapaProd() { return *impl_->cdsEtapaProd; }

// The server looks the padded code up among the stages of the current order, and the stage name is
// copied from the result. A blank code that is not required returns early and leaves NMETAPAPROD
// as it was.
void PlannedInputValidations::Vd_EtapaProd(bool required) {
  Impl& m = *impl_;
  try {
    kit::Field& stage = m.F("CDETAPAPROD");
    if (Blank(stage)) {
      if (required) contracts::MensErro(m.ctx.Msg("Etapa_Deve"));
      return;
    }
    const std::string code = Pad(stage, kStageWidth);
    m.ctx.RetMan().GetEtapaProd(*m.cdsEtapaProd, m.vars().stFilial, m.vars().stNrOrdProd, m.vars().stNrSubOrdProd,
                                code);
    if (m.cdsEtapaProd->IsEmpty()) contracts::MensErro(m.ctx.Msg("Etapa_NCad"));
    m.cdsEtapaProd->First();
    m.F("NMETAPAPROD").SetAsString(m.cdsEtapaProd->FieldByName("NMETAPAPROD").AsString());
  } catch (...) {
    // Every failure in the block passes here, including one raised by the server call. The focus
    // returns to the column and the exception goes on, so the caller's operation still stops.
    m.FocusInput("CDETAPAPROD");
    throw;
  }
}

// The product is sought in up to two places: the products of the order's process and the stock
// register. Which one is asked, and in what order, depends on cdsPermissoes and boInsumoNPrev, as
// the three branches below show.
void PlannedInputValidations::Vd_ProdPadrao(bool required) {
  Impl& m = *impl_;
  try {
    if (Blank(m.F("CDARVPROD"))) {
      if (required) contracts::MensErro(m.ctx.Msg("Prod_Deve"));
      return;
    }
    const std::string code = m.NormalisedTreeCode();
    // Without permission rows only the process counts: a product missing from it is an error, and
    // the stock register is not consulted.
    if (m.ctx.cdsPermissoes->IsEmpty()) {
      m.LoadProcessProducts(code);
      if (m.cdsProduto->IsEmpty()) contracts::MensErro(m.ctx.Msg("Prod_NCad_Proc"));
      m.CopyProcessProduct();
      return;
    }
    // With boInsumoNPrev set, the stock register alone decides, and no confirmation or password is
    // asked.
    if (m.vars().boInsumoNPrev) {
      m.OpenValidProd(code);
      if (m.qryValidProd->IsEmpty()) contracts::MensErro(m.ctx.Msg("Prod_NCadEst"));
      m.CopyValidProd();
      return;
    }
    // Otherwise the process is tried first, and only a product it lacks goes on to the stock
    // register. Being found there is not enough: AuthoriseUnplanned must still let it in.
    m.LoadProcessProducts(code);
    if (!m.cdsProduto->IsEmpty()) {
      m.CopyProcessProduct();
      return;
    }
    m.OpenValidProd(code);
    if (m.qryValidProd->IsEmpty()) contracts::MensErro(m.ctx.Msg("Prod_NCadEst"));
    m.AuthoriseUnplanned();
  } catch (...) {
    m.FocusInput("CDARVPROD");
    throw;
  }
}

// Asks for confirmation and then for a release before a product outside the process enters the
// record. It ends in one of three ways: the product's data are copied, the edit is cancelled with
// a normal return, or the operation is stopped with kit::Abort. It reads qryValidProd, so
// OpenValidProd must have found the product first.
void PlannedInputValidations::Impl::AuthoriseUnplanned() {
  // Asked only from the product column: a save from another column keeps
  // the values the record had.
  kit::Field* selected = dbgPadrao ? dbgPadrao->SelectedField() : nullptr;
  if (!selected || selected->FieldName() != "CDARVPROD") return;
  const std::string typed = F("CDARVPROD").AsString();
  // A code released before is not asked about again: if stArvProdAux holds the typed code and
  // boVdInsNPrev is false, leaving the column a second time returns here. Another code, or a
  // release that failed, asks again.
  if (!vars().boVdInsNPrev && typed == vars().stArvProdAux) return;
  if (!contracts::ConfirmMsg(ctx.form.msgPadrao(), "Insumo_N_CadProc")) {
    // A refusal is not an error. The edit is dropped and the routine returns normally, so
    // Vd_ProdPadrao does not reach its catch block.
    ip().Cancel();
    ip().CancelUpdates();
    return;
  }
  vars().stArvProdAux = typed;
  // The flag is cleared before the release dialog, so a true value left by an earlier release
  // cannot count for this product.
  vars().boSenhaOk = false;
  tools::CriaContQuali(ctx, "");
  if (!vars().boSenhaOk) {
    F("NMPRODUTO").SetAsString(ProductName(*qryValidProd));
    ctx.form.sbtCancelarClick();
    // stArvProdAux already holds this code, so without this flag the next attempt would match the
    // test above and skip the question.
    vars().boVdInsNPrev = true;
    // The abort unwinds through Vd_ProdPadrao, whose catch block puts the focus back on CDARVPROD.
    throw kit::Abort();
  }
  CopyValidProd();
  vars().boVdInsNPrev = false;
}

// Besides the sector's name, this can fill in the cost centre. There is no catch block here, so
// the focus moves only when the sector is not found, through StopAt.
void PlannedInputValidations::Vd_Setor() {
  Impl& m = *impl_;
  kit::Field& sector = m.F("CDSETOR");
  if (Blank(sector)) return;
  const std::string code = Pad(sector, kSectorWidth);
  m.qrySetor->Close();
  m.qrySetor->ParamByName("P_CDSETOR").SetAsString(code);
  m.qrySetor->Open();
  if (m.qrySetor->IsEmpty()) m.StopAt("CDSETOR", "Setor_NCad");
  m.F("NMSETOR").SetAsString(m.qrySetor->FieldByName("NMSETOR").AsString());
  // The sector's cost centre is a default only: a centre already in the record is kept, even if it
  // differs from the sector's.
  if (Blank(m.F("CDCENTCUST"))) {
    m.F("CDCENTCUST").SetValue(m.qrySetor->FieldByName("CDCENTCUST").Value());
    m.F("NMCENTCUST").SetValue(m.qrySetor->FieldByName("NMCENTCUST").Value());
  }
}

void PlannedInputValidations::Vd_CentCust() {
  Impl& m = *impl_;
  kit::Field& centre = m.F("CDCENTCUST");
  // A blank centre is accepted and returns before any query; NMCENTCUST is not cleared.
  if (Blank(centre)) return;
  const std::string code = Pad(centre, kCostCentreWidth);
  m.qryCentCust->Close();
  m.qryCentCust->ParamByName("P_CDCENTCUST").SetAsString(code);
  m.qryCentCust->Open();
  if (m.qryCentCust->IsEmpty()) m.StopAt("CDCENTCUST", "Cent_NCad");
  m.F("NMCENTCUST").SetAsString(m.qryCentCust->FieldByName("NMCENTCUST").AsString());
}

// Three tests run in order: the type exists, the lot items already typed fit it, and the product
// is allowed for it. The type's name is written after the first, so a failure in the later ones
// leaves the new name in the record.
void PlannedInputValidations::Vd_TipoReti() {
  Impl& m = *impl_;
  try {
    kit::Field& type = m.F("CDTIPORETI");
    if (Blank(type)) return;
    const std::string code = Pad(type, kTypeWidth);
    m.ctx.RetMan().getVdTipoReti(*m.cdsVdTipoReti, code);
    if (m.cdsVdTipoReti->IsEmpty()) m.StopAt("CDTIPORETI", "TpReti_Ncad");
    m.F("NMTIPORETI").SetAsString(m.cdsVdTipoReti->FieldByName("NMTIPORETI").AsString());
    const std::string kind = m.cdsVdTipoReti->FieldByName("IDTIPOMOVI").AsString();
    kit::ClientDataSet& lots = *m.ctx.cdsLotItRetiEst;
    // Kind A accepts both movements, so the lot items need no test; neither does a lot list that
    // is closed or empty.
    if (kind != "A" && lots.Active() && !lots.IsEmpty()) {
      // The lot items already typed must all be of a kind the type allows.
      kit::ClientDataSet& aux = *m.ctx.cdsLotItRetiEstAux;
      // The filter is applied to a copy, so the lot grid keeps its current row and its full list.
      // The auxiliary set is created on first use, because it must be open before it can be
      // emptied and loaded.
      if (!aux.Active()) aux.CreateDataSet();
      aux.EmptyDataSet();
      aux.SetData(lots.Data());
      // The filter looks for the movement the type forbids. With kind R, one lot item marked D
      // leaves one row in the copy, so the type is refused with tipo_n_confere_dev; any kind other
      // than A or R searches for items marked R.
      const bool withdrawals_only = kind == "R";
      aux.SetFilter(withdrawals_only ? "(IDTPRETEST = 'D')" : "(IDTPRETEST = 'R')");
      aux.SetFiltered(true);
      const bool misfit = !aux.IsEmpty();
      // The filter is removed before the stop below can throw, so the auxiliary set is never left
      // filtered. The result was saved first because it depends on the filter.
      aux.SetFiltered(false);
      if (misfit) m.StopAt("CDTIPORETI", withdrawals_only ? "tipo_n_confere_dev" : "tipo_n_confere_ret");
    }
    m.qryExisteProdTReti->Close();
    m.qryExisteProdTReti->ParamByName("P_CDTIPORETI").SetAsString(code);
    m.qryExisteProdTReti->Open();
    // The product test applies only to types for which this query returns a row; for the others
    // any product passes.
    if (!m.qryExisteProdTReti->Eof()) {
      m.qryValidProdReti->Close();
      m.qryValidProdReti->ParamByName("P_CDTIPORETI").SetAsString(code);
      m.qryValidProdReti->ParamByName("P_CDPRODUTO").SetAsString(m.F("CDARVPROD").AsString());
      m.qryValidProdReti->Open();
      if (m.qryValidProdReti->IsEmpty()) contracts::MensErro(m.ctx.Msg("TReti_NRelacProd"));
    }
  } catch (...) {
    m.FocusInput("CDTIPORETI");
    throw;
  }
}

void PlannedInputValidations::Vd_TpMovi() {
  Impl& m = *impl_;
  kit::ClientDataSet& lot = *m.ctx.cdsLotItRetiEst;
  // The field belongs to the lot item, so the focus goes to the lot grid and not to the
  // planned-input grid that StopAt uses.
  if (Blank(lot.FieldByName("IDTPRETEST"))) {
    m.Focus(m.dbgInsuReq, "IDTPRETEST");
    contracts::MensErro(m.ctx.Msg("TpMov_Deve"));
  }
  // Without an assay the whole withdrawn quantity is net.
  kit::Field& net = lot.FieldByName("QTRETLIQPROD");
  // When VRAPROVPRODRET has a value, the net quantity comes from QTREJRETPROD. With QTRETPROD 10
  // and QTREJRETPROD 9.5, the net is 9.5; with a null VRAPROVPRODRET it is 10.
  net.SetValue(lot.FieldByName(lot.FieldByName("VRAPROVPRODRET").IsNull() ? "QTRETPROD" : "QTREJRETPROD").Value());
}

// Both d and p are day numbers: the launch date and the processing date. The key is written only
// when the answer is true. The returns use the comma operator, which assigns the key and then
// yields true.
bool PlannedInputValidations::Impl::LaterDateStop(double d, double p, std::string& key) const {
  const std::string branch = FieldText(*ctx.cdsParamFilial, "IDLANCDTMAIFIL");
  const std::string stock = FieldText(*ctx.cdsParamEstoque, "IDLANCDTMAI");
  // If neither setting is exactly yes, a later date is refused outright: with p 100, a launch on
  // 101 gives Data_Mai.
  if (branch != codes::kYes && stock != codes::kYes && d > p) return key = "Data_Mai", true;
  double days = 0;
  // The branch's day count takes precedence; the stock's is read only when the branch does not
  // allow later dates.
  if (branch == codes::kYes)
    days = ctx.cdsParamFilial->FieldByName("NRDIASSAIDPDFIL").AsFloat();
  else if (stock == codes::kYes)
    days = ctx.cdsParamEstoque->FieldByName("NRDIASSAIDPD").AsFloat();
  else
    return false;
  // With p 100 and 3 days, 103 passes and 104 stops. The first comparison keeps a negative day
  // count from stopping a date that is not later than p.
  if (d > p && d > p + days) return key = "Data_M", true;
  return false;
}

bool PlannedInputValidations::Impl::EarlierDateStop(double d, double p, std::string& key) const {
  const std::string branch = FieldText(*ctx.cdsParamFilial, "IDLANCDTMENFIL");
  const std::string stock = FieldText(*ctx.cdsParamEstoque, "IDLANCDTMEN");
  // Here the settings are compared with no, so both must be exactly no to forbid earlier dates
  // outright. Any other value, a blank one included, leads to the day window below.
  if (branch == codes::kNo && stock == codes::kNo && d < p) return key = "Data_Men", true;
  double days = 0;
  if (branch != codes::kNo)
    days = ctx.cdsParamFilial->FieldByName("NRDIASSAIDFIL").AsFloat();
  else if (stock != codes::kNo)
    days = ctx.cdsParamEstoque->FieldByName("NRDIASSAID").AsFloat();
  else
    return false;
  // With p 100 and 5 days, 95 passes and 94 stops.
  if (d < p && d < p - days) return key = "Data_M", true;
  return false;
}

void PlannedInputValidations::Vd_DataRetirada() {
  Impl& m = *impl_;
  kit::ClientDataSet& lot = *m.ctx.cdsLotItRetiEst;
  kit::Field& date = lot.FieldByName("DTLANCRETDEV");
  if (kit::Consiste::EmptyString(date.Text())) contracts::MensErro(m.ctx.Msg("DtLanc_inf"));
  const bool editing = lot.State() == kit::DataSetState::Edit || lot.State() == kit::DataSetState::Insert;
  // The missing-date test above applies in every state, but the date windows are checked only
  // while the lot item is being edited or inserted and stock parameters are loaded.
  if (!editing || m.ctx.cdsParamEstoque->IsEmpty()) return;
  // The time of day is dropped from the processing date: 100.6 becomes 100, so a launch on day 100
  // is not taken for an earlier one.
  const double p = std::floor(kit::Quorvel::DataProc(contracts::FiliProc()).days);
  const double d = date.AsDateTime().days;
  std::string key;
  // The second test runs only when the first lets the date pass, so key holds the message of the
  // one that stopped it.
  if (m.LaterDateStop(d, p, key) || m.EarlierDateStop(d, p, key)) contracts::MensErro(m.ctx.Msg(key));
}

// Product and process come from the screen's variables, stage and input product from the current
// record. The query stays open for its readers, and finding no row is not an error here;
// StockLookups::EscolheOrigemEstoque calls this and then tests for that.
void PlannedInputValidations::AbreInsumoEtapa() {
  Impl& m = *impl_;
  kit::TADOIBQuery& q = *m.qryInsumetapa;
  q.Close();
  q.ParamByName("P_CDFILIAL").SetAsString(contracts::FiliProc());
  q.ParamByName("P_CDPRODUTO").SetAsString(m.vars().stProduto);
  q.ParamByName("P_CDPROCFABRIC").SetAsString(m.vars().stProcFabrica);
  q.ParamByName("P_CDETAPAPROD").SetAsString(m.F("CDETAPAPROD").AsString());
  q.ParamByName("P_CDPRODINSUMO").SetAsString(m.F("CDPRODUTO").AsString());
  q.Open();
}

// Each branch loads a full list, shows it, and returns before touching the record if nothing is
// chosen. After a choice the record is put into edit and the code and its dependent fields are
// copied. A column without a branch does nothing.
void PlannedInputValidations::dbgPadraoEditButtonClick() {
  Impl& m = *impl_;
  kit::Field* selected = m.dbgPadrao ? m.dbgPadrao->SelectedField() : nullptr;
  if (!selected) return;
  const std::string column = selected->FieldName();
  const ModuleVars& v = m.vars();
  auto pick = [](kit::DataSource& source, const std::string& caption) {
    return kit::Pesquisa::Pesquisar(source, caption, false, true);
  };
  if (column == "CDETAPAPROD") {
    // The empty code asks for the order's stages instead of a single one, so cdsEtapaProd no
    // longer holds the result of the last check.
    m.ctx.RetMan().GetEtapaProd(*m.cdsEtapaProd, v.stFilial, v.stNrOrdProd, v.stNrSubOrdProd, "");
    if (!pick(m.dtsEtapaProd, m.Caption("Etapa", "Etapa_Empty"))) return;
    m.EditForPick();
    for (const char* name : {"CDETAPAPROD", "NMETAPAPROD"})
      m.F(name).SetAsString(m.cdsEtapaProd->FieldByName(name).AsString());
  } else if (column == "CDARVPROD") {
    const std::string caption = m.Caption("Produto", "Prod_Empty_Est");
    kit::ClientDataSet* chosen = nullptr;
    // The stock list is offered only with permission rows and boInsumoNPrev both present, the same
    // case in which Vd_ProdPadrao goes straight to the stock register.
    if (m.ctx.cdsPermissoes->IsEmpty() || !v.boInsumoNPrev) {
      m.LoadProcessProducts("", m.ctx.operador);
      if (!pick(m.dtsProduto, caption)) return;
      chosen = m.cdsProduto.get();
    } else {
      // Only the last level of the product tree is withdrawn.
      m.qryPesqProd->Close();
      m.qryPesqProd->ParamByName("P_CDNIVEL").SetAsString(std::to_string(kit::Quorvel::DBPictObj(0).GetTtNiveis()));
      // Opening fires qryPesqProdBeforeOpen, which settles the visible name column before the list
      // is shown.
      m.qryPesqProd->Open();
      if (!kit::Pesquisa::Pesquisar_Plus(m.dtsPesqProd, caption, false, true)) return;
      chosen = m.qryPesqProd.get();
    }
    m.EditForPick();
    for (const char* name : {"CDARVPROD", "NMPRODUTO", "CDPRODUTO", "SGUNIDADE"})
      m.F(name).SetAsString(chosen->FieldByName(name).AsString());
  } else if (column == "CDCENTCUST") {
    m.qryCentCust->Close();
    // Vd_CentCust may have left a single code in this shared query. Clearing the parameter removes
    // it; the sector and type lists below do the same.
    m.qryCentCust->ParamByName("P_CDCENTCUST").Clear();
    m.qryCentCust->Open();
    if (!pick(m.dtsCentCust, m.Caption("CentCust", "CentCust_Empty"))) return;
    m.EditForPick();
    for (const char* name : {"CDCENTCUST", "NMCENTCUST"})
      m.F(name).SetAsString(m.qryCentCust->FieldByName(name).AsString());
  } else if (column == "CDSETOR") {
    m.qrySetor->Close();
    m.qrySetor->ParamByName("P_CDSETOR").Clear();
    m.qrySetor->Open();
    if (!pick(m.dtsSetor, m.Caption("Setor", "Setor_Empty"))) return;
    m.EditForPick();
    for (const char* name : {"CDSETOR", "NMSETOR"}) m.F(name).SetAsString(m.qrySetor->FieldByName(name).AsString());
    // As in Vd_Setor, the sector's cost centre fills only a blank one.
    if (Blank(m.F("CDCENTCUST")))
      for (const char* name : {"CDCENTCUST", "NMCENTCUST"}) m.F(name).SetValue(m.qrySetor->FieldByName(name).Value());
  } else if (column == "CDTIPORETI") {
    m.qryTipoReti->Close();
    m.qryTipoReti->ParamByName("P_CDTIPORETI").Clear();
    m.qryTipoReti->Open();
    if (!pick(m.dtsTipoReti, m.Caption("TipoReti", "TipoReti_Empty"))) return;
    m.EditForPick();
    for (const char* name : {"CDTIPORETI", "NMTIPORETI"})
      m.F(name).SetAsString(m.qryTipoReti->FieldByName(name).AsString());
  }
}

void PlannedInputValidations::qryPesqProdBeforeOpen() {
  // Exactly one name column: the fantasy name for operators who use coded names.
  kit::TADOIBQuery& q = *impl_->qryPesqProd;
  // The query is not open yet at this point, so both name fields must already be defined on it.
  kit::Field& name = q.FieldByName("NMPRODUTO");
  name.SetVisible(!impl_->vars().boUtiliza_NmProd_Codificado);
  q.FieldByName("NMFANTPROD").SetVisible(!name.Visible());
}

}  // namespace retman::inputs
