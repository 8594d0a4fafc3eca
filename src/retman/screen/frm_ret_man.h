#pragma once
// TfrmRetMan: the withdrawal screen, as a window: derives from the kit's
// TfrmPadrao (tool bar, record buttons, page control, dbgPadrao on dtsPadrao,
// catalogues) and adds the order filter, the lot grid, the customer panel and
// the bottom bar. What the screen works on (datasets, connections, server
// contract, module variables) is its ScreenContext; each subsystem is a class
// of its own over that context, binding its own handlers:
//   screen/   this window: start-up (startup.cpp), layout (layout.cpp), the
//             order filter (filter.cpp), the record commands and their one
//             enabling rule (commands.cpp), shutdown (shutdown.cpp)
//   inputs/   PlannedInputs (the planned-input list and its saves),
//             PlannedInputValidations (field checks and host queries),
//             PlannedInputGrid (painting, keys, marking)
//   lots/     LotItems: the lot items of the current planned input and their
//             saves; LotGrid: the lot grid and the order edit lock;
//             StockLookups, LotValidations, StockPicker: their stock
//             positions, field checks and pick lists
//   update/   UpdateRun: the stock update of the marked planned inputs, and
//             its result windows (log, irregular stock, report)
//   tools/    the small windows (operator release, lot information, launch
//             date, product consultation), the lot inheritance, the input
//             substitution, the stock evolution, and the packaging,
//             proportion and dimension quantities
//
// Owned by the kit Application (created by CriaRetMan); reads and writes the
// module's variables through the ModuleVars it is given, which outlive it.
// Single-threaded (the host's user-interface thread).
// Invariant: the context and the subsystems live as long as the form; the
// grids' data sources point at the context's datasets.

#include <functional>
#include <memory>
#include <string>

#include "kit/forms/frm_padrao.h"
#include "kit/query/adoib_query.h"
#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/edit.h"
#include "kit/ui/lookup_button.h"
#include "retman/inputs/grid.h"
#include "retman/inputs/planned_inputs.h"
#include "retman/inputs/validations.h"
#include "retman/lots/lookups.h"
#include "retman/lots/lot_grid.h"
#include "retman/lots/lot_items.h"
#include "retman/lots/picker.h"
#include "retman/lots/validations.h"
#include "retman/module/module_vars.h"
#include "retman/screen/screen_context.h"
#include "retman/tools/evolution.h"
#include "retman/tools/inheritance.h"
#include "retman/tools/packaging.h"
#include "retman/tools/substitution.h"
#include "retman/update/update_run.h"
#include "retman/tools/barcode.h"

namespace retman {

class TfrmRetMan : public kit::TfrmPadrao, private ScreenRoutines {
 public:
  TfrmRetMan(kit::Application& app, ModuleVars& vars);
  ~TfrmRetMan() override;

  ModuleVars& Vars() const { return vars_; }
  ScreenContext& Context() { return ctx_; }
  const contracts::RetManServer& RetMan() const { return ctx_.RetMan(); }
  inputs::PlannedInputs& Inputs() { return inputs_; }
  inputs::PlannedInputGrid& InputsGrid() { return inputs_grid_; }
  lots::LotItems& Lots() { return lots_; }
  lots::LotGrid& LotsGrid() { return lot_grid_; }
  inputs::PlannedInputValidations& Checks() { return checks_; }
  lots::StockLookups& LotLookups() { return lot_lookups_; }
  lots::LotValidations& LotChecks() { return lot_checks_; }
  lots::StockPicker& Picker() { return picker_; }
  tools::StockEvolution& Evolution() { return evolution_; }
  tools::LotInheritance& Inheritance() { return inheritance_; }
  update::UpdateRun& StockUpdate() { return update_run_; }
  tools::BarcodeReading& Barcode() { return barcode_; }
  tools::Packaging& PackagingTool() { return packaging_; }

  // ---- form events
  void FormCreate() override;
  void FormShow() override;
  void FormActivate() override;
  void FormDeactivate() override;
  void FormClose(kit::CloseAction& action) override;

  // ---- shared routines (ScreenRoutines)
  void OnMessage(kit::Message& msg, bool& handled);
  void sem_permissao() override;
  void Mostra_Colunas() override;
  void CentraPanel(kit::Panel& panel, bool show) override;
  kit::DateTime DtServ() override;
  void qryPesqProdBeforeOpen();

  // ---- order filter
  void Vd_Filial(bool required);
  void Vd_OrdProd(bool required);
  void Vd_SubOP(bool required);
  void panFiltroEnter();
  void panFiltroExit();
  void GetInsuPrev();
  // A host that fixes another order while the screen is open: gives up the
  // order on screen (asking first when something would be lost), has
  // `store_startup` replace the module variables and loads the new order as
  // the first activation does. Refuses with "OP_EmEdicao" while a record is
  // being edited; the screen then keeps its order.
  void MoveToHostOrder(const std::string& filial, const std::string& ord_prod, const std::string& sub_ord,
                       const std::function<void()>& store_startup);

  // ---- record commands
  void sbtIncluirClick() override;
  void sbtAlterarClick() override;
  void sbtConfirmarClick() override;
  void sbtCancelarClick() override;
  void sbtExcluirClick() override;
  void sbtProcurarClick() override;
  void sbtVerificarClick() override;
  // Every record command's state from one rule: the commands' target (the
  // planned inputs while their grid has the focus, else the lot items), its
  // state and what its current record allows. Nothing is enabled off the
  // data page, before an order is loaded or while it has no planned input
  // (nothing to act on); confirm and cancel only while
  // the target is being edited; printing never (this screen has no report).
  void UpdateCommands() override;
  void UpdateRecordButtons() override { UpdateCommands(); }

  void netRetManBeforeConnect(kit::SocketConnection& net);
  void netEstoqueBeforeConnect(kit::SocketConnection& net);
  void netAutorizaBeforeConnect(kit::SocketConnection& net);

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
  // The tool commands whose tools bind no handler of their own.
  void BindToolCommands();
  void LoadCatalogue();
  void SetQuantityFormats();
  // The module parameters (cdsParamMaf, the places of quantities among them)
  // of `branch`, with the server's date; read again only when the branch changes.
  void LoadModuleParameters(const std::string& branch);
  // Whether any planned input of the order on screen is packaging.
  bool OrderHasPackaging() const;
  // After the branch parameters arrive: which name and lot columns show.
  void ApplyBranchVisibility();
  void UpdateEvolutionCommand();
  // The host-fixed order of the module variables into the filter, loaded,
  // and the filter locked.
  void LoadHostOrder();
  // A record of either list is being inserted or edited.
  bool EditingAnyRecord() const;
  // The data page is the active page: record commands act only then.
  bool OnDataPage() const;
  kit::Label* lblCodigoTela = nullptr;
  bool PlannedInputGridActive() const;
  void CopyChosenOrder();
  // Enables a record command's menu item and button together ("Alterar").
  void SetRecordCommand(std::string_view command, bool enabled);
  std::string Msg(std::string_view key) const { return ctx_.Msg(key); }

  ModuleVars& vars_;
  std::string param_maf_branch_;  // whose module parameters cdsParamMaf holds
  ScreenContext ctx_;
  inputs::PlannedInputValidations checks_;
  lots::StockLookups lot_lookups_;
  lots::LotValidations lot_checks_;
  lots::StockPicker picker_;
  lots::LotItems lots_;
  inputs::PlannedInputs inputs_;
  inputs::PlannedInputGrid inputs_grid_{ctx_};
  lots::LotGrid lot_grid_;
  tools::StockEvolution evolution_{ctx_};
  tools::LotInheritance inheritance_{ctx_};
  tools::InputSubstitution substitution_{ctx_};
  update::UpdateRun update_run_{ctx_, checks_};
  tools::BarcodeReading barcode_{ctx_, inputs_, inputs_grid_};
  tools::Packaging packaging_{ctx_};
};

}  // namespace retman
