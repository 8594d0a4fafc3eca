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

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

TfrmRetMan::TfrmRetMan(kit::Application& app, ModuleVars& vars)
    : kit::TfrmPadrao(app, "frmRetMan"),
      vars_(vars),
      ret_man_module_(netRetMan, [](const kit::ServerResult& r) { return contracts::CheckResultServ(r); }),
      ret_man_(ret_man_module_) {
  CreateDataSets();
  BuildLayout();
  BindHandlers();
}

TfrmRetMan::~TfrmRetMan() {
  // Grids and data sources watch the datasets: unhook them before the datasets go.
  if (dbgPadrao) dbgPadrao->SetDataSource(nullptr);
  if (dbgInsuReq) dbgInsuReq->SetDataSource(nullptr);
  dtsPadrao().SetDataSet(nullptr);
  dtsInsuReq.SetDataSet(nullptr);
  dtsOrdProd.SetDataSet(nullptr);
  dtsOrdProdPed.SetDataSet(nullptr);
  dtsFilial.SetDataSet(nullptr);
}

std::string TfrmRetMan::Msg(std::string_view key) { return msgPadrao().Msg(key); }

void TfrmRetMan::CreateDataSets() {
  cdsInsuPrev = model::MakeDataSet(model::InsuPrev());
  cdsLotItRetiEst = model::MakeDataSet(model::LotItRetiEst());
  cdsAuxInsuPrev = model::MakeDataSet(model::AuxInsuPrev());
  cdsLotItRetiEstAux = model::MakeDataSet(model::LotItRetiEstAux());
  cdsParamMaf = model::MakeDataSet(model::ParamMaf());
  cdsParaman = model::MakeDataSet(model::Paraman());
  cdsParamFilial = model::MakeDataSet(model::ParamFilial());
  cdsParamEstoque = model::MakeDataSet(model::ParamEstoque());
  cdsPermissoes = model::MakeDataSet(model::Permissoes());
  cdsOrdProd = model::MakeDataSet(model::OrdProd());
  cdsEvolEstq = model::MakeDataSet(model::EvolEstq());
  cdsOrdProdPed = model::MakeDataSet(model::OrdProdPed());
  cdsVerifEvol = model::MakeDataSet(model::VerifEvol());
  cdsPesqEstMatPrima = model::MakeDataSet(model::PesqEstMatPrima());
  cdsLogErro = model::MakeDataSet(model::LogErro());
  for (kit::ClientDataSet* ds :
       {cdsInsuPrev.get(), cdsLotItRetiEst.get(), cdsAuxInsuPrev.get(), cdsLotItRetiEstAux.get(), cdsParamMaf.get(),
        cdsParaman.get(), cdsParamFilial.get(), cdsParamEstoque.get(), cdsPermissoes.get(), cdsOrdProd.get(),
        cdsEvolEstq.get(), cdsOrdProdPed.get(), cdsVerifEvol.get(), cdsPesqEstMatPrima.get(), cdsLogErro.get()})
    RegisterDataSet(*ds);
  dtsPadrao().SetDataSet(cdsInsuPrev.get());
  dtsInsuReq.SetDataSet(cdsLotItRetiEst.get());
  dtsOrdProd.SetDataSet(cdsOrdProd.get());
  dtsOrdProdPed.SetDataSet(cdsOrdProdPed.get());

  for (const CatalogueEntry& e : RetManCatalogue())
    msgPadrao().Add(std::string(e.key) + "|" + std::string(e.text));
}

void TfrmRetMan::FormCreate() {
  kit::TfrmPadrao::FormCreate();
  vars_.boPrimVez = true;
  for (kit::SocketConnection* net : {&netRetMan, &netEstoque, &netAutoriza}) net->Open();
  vars_.inContCheck = 0;
  cdsLogErro->CreateDataSet();
  cdsLotItRetiEstAux->CreateDataSet();
  operador_ = contracts::Operador();
  vars_.boSenhaOk = false;
  vars_.boVdInsNPrev = true;
  {
    contracts::WaitAnimation wait(*this, 0);
    const std::string filial = contracts::FiliProc();
    kit::Variant maf = ret_man_.GetParamMaf(filial);
    contracts::LoadPacket(*cdsParamMaf, contracts::Element(maf, 0, 2, "GetParamMaf"), "GetParamMaf");
    vars_.dtServidor = contracts::Element(maf, 1, 2, "GetParamMaf").AsDateTime();
    ret_man_.GetParaman(*cdsParaman, filial);
    ret_man_.getPermissao(*cdsPermissoes, "", std::string(codes::kPermUnplannedInput));
  }
  if (kit::Column* c = dbgPadrao->ColumnByField("VRPROPORINSU"))
    c->SetVisible(FieldText(*cdsParaman, "IDRECALCINSUMO") == codes::kYes);
  if (!cdsPermissoes->IsEmpty()) {
    // Whole-code comparison: an operator whose code merely begins a permitted one is not permitted.
    vars_.boInsumoNPrev =
        cdsPermissoes->Locate("CDOPERADOR", {kit::Variant(operador_)}, kit::LocateOptions{.case_insensitive = true});
  }
  cdsProdEstIrreg = std::make_unique<kit::ClientDataSet>("cdsProdEstIrreg");
  RegisterDataSet(*cdsProdEstIrreg);
  // The host that fixes the order gives its situation with the start-up values.
  if (codes::HostFixesOrder(contracts::ModuloAtiv()))
    vars_.stSituOP = vars_.IdSitOrdProd.empty() ? contracts::HostIdSitOrdProd() : vars_.IdSitOrdProd;
  else
    vars_.stSituOP.clear();
  panTerceirizado->SetHeight(0);
}

void TfrmRetMan::FormShow() {
  kit::TfrmPadrao::FormShow();
  ret_man_.GetOrdemProd(*cdsOrdProd, vars_.stFilial, vars_.stNrOrdProd, vars_.stNrSubOrdProd, operador_);
}

void TfrmRetMan::FormActivate() {
  kit::TfrmPadrao::FormActivate();
  Invalidate();
  contracts::SetMsgEventForm([this](kit::Message& msg, bool& handled) { OnMessage(msg, handled); });
  SetLotGridEditability();
  if (vars_.boPrimVez) {
    vars_.boAtualiza = false;
    kit::TabSheet& data_page = Get<kit::TabSheet>("tshFolhaDados");
    data_page.SetTabVisible(false);
    Get<kit::PageControl>("pgcPadrao").SetActivePage(&data_page);
    medCdFilial->SetText(contracts::FiliProc());
    edtNmFilial->SetText(contracts::NomeFiliProc());
    const std::string product_mask = contracts::DBPict(0);
    cdsInsuPrev->FieldByName("CDARVPROD").SetEditMask(product_mask);
    for (const char* name : {"qryPesqProd", "cdsProduto"})  // the product lookups, once they exist
      if (kit::ClientDataSet* ds = FindDataSet(name))
        if (kit::Field* f = ds->FindField("CDARVPROD")) f->SetEditMask(product_mask);
    cdsInsuPrev->FieldByName("DTRETPROD").SetEditMask(std::string(kit::Consiste::DateMask));
    cdsLotItRetiEst->FieldByName("DTLANCRETDEV").SetEditMask(std::string(kit::Consiste::DateMask));
    for (const char* name : {"CDETAPAPROD", "CDARVPROD", "QTPRERETPROD", "DTRETPROD"})
      cdsInsuPrev->FieldByName(name).SetTag(1);
    if (kit::Column* c = dbgInsuReq->ColumnByField("IDTPRETEST")) {
      c->AddPickItem(Msg("Ret"));
      c->AddPickItem(Msg("Dev"));
    }
    if (codes::HostFixesOrder(contracts::ModuloAtiv())) {
      medOrdProd->SetText(vars_.stNrOrdProd);
      medSubOP->SetText(vars_.stNrSubOrdProd);
      edtNmProduto->SetText(vars_.stNmProduto);
      edtLote->SetText(vars_.stNrLote);
      vars_.stNRSEQRELAC = FieldText(*cdsOrdProd, "NRSEQRELAC");
      FocusControl(dbgPadrao);
      panFiltroExit();
      kit::Consiste::SetChildEnabled(*panFiltro, false);
    } else {
      FocusControl(medOrdProd);
    }
    vars_.boPrimVez = false;
  }
  SetQuantityFormats();
  vars_.boUtiliza_NmProd_Codificado = ret_man_.Utiliza_NmProd_Codificado(operador_);
}

void TfrmRetMan::SetQuantityFormats() {
  const int places = static_cast<int>(cdsParamMaf->FieldByName("NRCASASRET").AsInteger());
  const std::string format = std::string(model::kQuantityFormatPrefix) + kit::Consiste::Ajusta("0", places);
  cdsInsuPrev->FieldByName("QTPRERETPROD").SetDisplayFormat(format);
  for (const char* name :
       {"QTRETLIQPROD", "QTREJRETPROD", "QTRETPROD", "QTDEVRETPROD", "VRAPROVPROD", "QTEXTRETPROD"})
    cdsLotItRetiEst->FieldByName(name).SetDisplayFormat(format);
}

void TfrmRetMan::FormDeactivate() {
  kit::TfrmPadrao::FormDeactivate();
  contracts::SetMsgEventForm(nullptr);
}

void TfrmRetMan::qryPesqProdBeforeOpen() {
  kit::ClientDataSet* q = FindDataSet("qryPesqProd");
  if (!q) return;
  kit::Field* nm = q->FindField("NMPRODUTO");
  kit::Field* fant = q->FindField("NMFANTPROD");
  if (nm) nm->SetVisible(!vars_.boUtiliza_NmProd_Codificado);
  if (fant) fant->SetVisible(!(nm ? nm->Visible() : true));
}

void TfrmRetMan::OnMessage(kit::Message& msg, bool& handled) {
  if (msg.kind != kit::MessageKind::KeyDown || msg.shift.ctrl) return;
  if (ActiveControl() != dbgInsuReq || App().ActiveForm() != this) return;
  const kit::DataSetState state = cdsLotItRetiEst->State();
  if (msg.key == kit::vk::Return && (state == kit::DataSetState::Edit || state == kit::DataSetState::Insert))
    msg.key = kit::vk::Tab;
}

void TfrmRetMan::sem_permissao() {
  ret_man_.getPermissao(*cdsPermissoes, operador_, std::string(codes::kPermMaintainOrder));
  bool permitted = false;
  for (cdsPermissoes->First(); !cdsPermissoes->Eof(); cdsPermissoes->Next())
    if (SameText(cdsPermissoes->FieldByName("IDAUTGRUPOP").AsString(), codes::kPermMaintainOrder)) permitted = true;
  if (!permitted) contracts::MensErro(Msg("sem_permissao"));
}

void TfrmRetMan::Mostra_Colunas() {
  const bool assay = FieldText(*cdsInsuPrev, "IDTEOROBRIG") == codes::kYes;
  for (const char* name : {"VRAPROVPRODRET", "QTREJRETPROD"})
    if (kit::Column* c = dbgInsuReq->ColumnByField(name)) c->SetVisible(assay);
}

void TfrmRetMan::CentraPanel(kit::Panel& panel, bool show) {
  panel.SetVisible(show);
  anmCopiando->SetActive(show);
  if (show) {
    // Integer division rounds towards zero, as the platform's div does.
    panel.SetLeft((Width() - panel.Width()) / 2);
    panel.SetTop((Height() - panel.Height()) / 2);
  }
  Invalidate();
}

}  // namespace retman
