#pragma once
// TfrmRetMan: the withdrawal screen. Derives from the kit's TfrmPadrao (tool
// bar, record buttons, page control, dbgPadrao on dtsPadrao, catalogues) and
// adds the order filter, the lot grid, the customer panel, the screen's
// datasets, its three server connections and its handlers.
//
// One form, several files: start-up and parameters (screen/startup.cpp),
// layout (screen/layout.cpp), the order filter (screen/filter.cpp), the
// record commands (screen/commands.cpp), shutdown (screen/shutdown.cpp),
// planned-input events (inputs/), lot-item loading (lots/).
//
// Owned by the kit Application (created by CriaRetMan); reads and writes
// the module's variables through the ModuleVars it is given, which outlive
// it. Single-threaded (the host's user-interface thread).
// Invariant: the datasets and connections live as long as the form; the
// grids' data sources point at them.

#include <memory>
#include <string>

#include "kit/data/dataset.h"
#include "kit/data/datasource.h"
#include "kit/forms/frm_padrao.h"
#include "kit/net/socket_connection.h"
#include "kit/query/adoib_query.h"
#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/edit.h"
#include "kit/ui/lookup_button.h"
#include "retman/contracts/remote_module.h"
#include "retman/contracts/ret_man_server.h"
#include "retman/module/module_vars.h"

namespace retman {

class TfrmRetMan : public kit::TfrmPadrao {
 public:
  TfrmRetMan(kit::Application& app, ModuleVars& vars);
  ~TfrmRetMan() override;

  ModuleVars& Vars() const { return vars_; }
  const contracts::RetManServer& RetMan() const { return ret_man_; }

  // ---- form events
  void FormCreate() override;
  void FormShow() override;
  void FormActivate() override;
  void FormDeactivate() override;
  void FormClose(kit::CloseAction& action) override;

  // ---- shared routines
  void OnMessage(kit::Message& msg, bool& handled);
  // Returns when the operator holds "ALOP"; otherwise shows "sem_permissao" and stops.
  void sem_permissao();
  void Mostra_Colunas();
  void CentraPanel(kit::Panel& panel, bool show);
  void qryPesqProdBeforeOpen();

  // ---- order filter
  void Vd_Filial(bool required);
  void Vd_OrdProd(bool required);
  void Vd_SubOP(bool required);
  void panFiltroEnter();
  void panFiltroExit();
  void GetInsuPrev();

  // ---- record commands
  void sbtIncluirClick() override;
  void sbtAlterarClick() override;
  void sbtConfirmarClick() override;
  void sbtCancelarClick() override;
  void sbtExcluirClick() override;
  void sbtProcurarClick() override;
  void sbtVerificarClick() override;

  // ---- planned-input events (inputs/)
  void cdsInsuPrevAfterOpen();
  void cdsInsuPrevBeforeClose();
  void cdsInsuPrevAfterScroll();
  void cdsInsuPrevCalcFields();

  // ---- lot items of the current planned input (lots/)
  void LoadLotItems();
  void LoadCustomerOrder();
  void SetLotGridEditability();

  void netRetManBeforeConnect(kit::SocketConnection& net);
  void netEstoqueBeforeConnect(kit::SocketConnection& net);
  void netAutorizaBeforeConnect(kit::SocketConnection& net);

  // ---- connections; their server names are fixed here
  kit::SocketConnection netRetMan{"ZUL47300.rdmRetMan"};
  kit::SocketConnection netEstoque{"KOR00000.rdmEstoque"};
  kit::SocketConnection netAutoriza{"Kor.rdmAutoriza"};

  // ---- datasets
  std::unique_ptr<kit::ClientDataSet> cdsInsuPrev, cdsLotItRetiEst, cdsAuxInsuPrev, cdsLotItRetiEstAux;
  std::unique_ptr<kit::ClientDataSet> cdsParamMaf, cdsParaman, cdsParamFilial, cdsParamEstoque, cdsPermissoes;
  std::unique_ptr<kit::ClientDataSet> cdsOrdProd, cdsEvolEstq, cdsLogErro, cdsProdEstIrreg;
  std::unique_ptr<kit::ClientDataSet> cdsOrdProdPed, cdsVerifEvol, cdsPesqEstMatPrima;
  kit::DataSource dtsInsuReq, dtsOrdProd, dtsOrdProdPed, dtsFilial;
  std::unique_ptr<kit::TADOIBQuery> qryFilial;

  // ---- controls of the screen (the base form's are found by name)
  kit::Panel* panFiltro = nullptr;
  kit::MaskEdit* medCdFilial = nullptr;
  kit::TBtnPesquisa* btpFilial = nullptr;
  kit::Edit* edtNmFilial = nullptr;
  kit::MaskEdit* medOrdProd = nullptr;
  kit::MaskEdit* medSubOP = nullptr;
  kit::TBtnPesquisa* btpOrdProd = nullptr;
  kit::Edit* edtNmProduto = nullptr;
  kit::Edit* edtLote = nullptr;
  kit::TNewDBGrid* dbgPadrao = nullptr;
  kit::TNewDBGrid* dbgInsuReq = nullptr;
  kit::Splitter* splGrids = nullptr;
  kit::Panel* panTerceirizado = nullptr;
  kit::Label* lblTerceirizado = nullptr;
  kit::Label* lblNmCliente = nullptr;
  kit::Panel* panNavegador = nullptr;
  kit::Label* lblNmProduto = nullptr;
  kit::Label* lblRequisicao = nullptr;
  kit::Label* lblNrRequesto = nullptr;
  kit::Panel* panCopiando = nullptr;
  kit::Animate* anmCopiando = nullptr;
  kit::Panel* panProgresso = nullptr;
  kit::Gauge* ggProgresso = nullptr;
  kit::Label* lblProgresso = nullptr;
  kit::TButtonFlat *sbtEvolEstq = nullptr, *sbtAtualEstoq = nullptr, *sbtCodBarras = nullptr,
                   *sbtTrocaProdutos = nullptr, *btpProporcao = nullptr, *sbtHeranca = nullptr,
                   *sbtConsProd = nullptr, *sbtAltDtLanc = nullptr;
  kit::MenuItem *mnuEvolEstq = nullptr, *mnuAtuEst = nullptr, *mnuConsProd = nullptr, *mnuCodigoBarra = nullptr;

 private:
  // Builds the screen's declared controls (screen/layout.cpp) and finds the
  // member pointers below by name.
  void BuildLayout();
  void BuildMemberLinks();
  void BindHandlers();
  void CreateDataSets();
  void SetQuantityFormats();
  // After the branch parameters arrive: which name and lot columns show.
  void ApplyBranchVisibility();
  void UpdateRequisitionLabel();
  void UpdateEvolutionCommand();
  // The data page is the active page: record commands act only then.
  bool OnDataPage() const;
  kit::Label* lblCodigoTela = nullptr;
  bool PlannedInputGridActive() const;
  void CopyChosenOrder();
  // Enables a record command's menu item and button together ("Alterar").
  void SetRecordCommand(std::string_view command, bool enabled);
  std::string Msg(std::string_view key);

  ModuleVars& vars_;
  contracts::RemoteModule ret_man_module_;
  contracts::RetManServer ret_man_;
  std::string operador_;  // the logged operator, read at creation
};

}  // namespace retman
