#pragma once
// The stock update's result windows, for their Cria routines
// (update_results.h) and for the tests that look at them:
// TfrmLogAtuEst (update_log.cpp), TfrmLancIrreg (irregular_stock.cpp) and
// TfrmRelProdRetIrr (irregular_report.cpp). Each is declared as data, built
// by the kit and bound by name; each is made afresh by its Cria routine and
// frees itself when closed.
//
// UI thread only.

#include <memory>
#include <string>

#include "kit/data/dataset.h"
#include "kit/data/datasource.h"
#include "kit/forms/frm_dados_ger_rel.h"
#include "kit/forms/frm_roti_geral.h"
#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/form.h"
#include "retman/screen/screen_context.h"

namespace retman::update {

// The refused items of a stock update, one line each.
class TfrmLogAtuEst : public kit::TfrmRotiGeral {
 public:
  explicit TfrmLogAtuEst(kit::Application& app);
  ~TfrmLogAtuEst() override;

  void FormCreate() override;
  void FormActivate() override;
  // Replaces the lines with the whole content of `log` (none when it is closed).
  void Carrega(const kit::ClientDataSet& log);

  kit::TNewDBGrid* dbGeral = nullptr;
  kit::Label* lblCodigoTela = nullptr;
  std::unique_ptr<kit::ClientDataSet> cdsErro;
  kit::DataSource dtsErro;
};

// The products whose stock the update would turn irregular (upper grid) and
// the stock positions of the product under the cursor (lower grid).
class TfrmLancIrreg : public kit::Form {
 public:
  // `origem` publishes cdsIrregEst, cdsProdIrreg and cdsParamMaf by name.
  TfrmLancIrreg(kit::Application& app, kit::Form& origem, std::string nr_ord_prod);
  ~TfrmLancIrreg() override;

  void FormCreate() override;
  void FormActivate() override;
  void FormClose(kit::CloseAction& action) override;
  void btnOKClick();
  void btnVisualizarClick();

  kit::Image* imgAtencao = nullptr;
  kit::Label* lblMensagem = nullptr;
  kit::Label* lblCodigoTela = nullptr;
  kit::TNewDBGrid* DBSortGrid1 = nullptr;
  kit::TNewDBGrid* DBSortGrid2 = nullptr;
  kit::Button* btnOK = nullptr;
  kit::Button* btnVisualizar = nullptr;
  std::unique_ptr<kit::ClientDataSet> cdsProdIrregular, cdsIrregEstoque;
  kit::DataSource dtsProdIrregular, dtsIrregEstoque;

 private:
  // The positions shown follow the current product.
  void FiltraPosicoes();

  kit::Form& origem_;
  std::string nr_ord_prod_;
};

// The printable report of the irregular positions, by branch and product.
class TfrmRelProdRetIrr : public kit::TfrmDadosGerRel {
 public:
  TfrmRelProdRetIrr(kit::Application& app, std::string nr_ord_prod);

  void FormCreate() override;
  void FormClose(kit::CloseAction& action) override;
  // Copies the whole content of `dados` with the display formats it shows.
  void Carrega(const kit::ClientDataSet& dados);

  kit::Label* lblCodigoTela = nullptr;
  std::unique_ptr<kit::ClientDataSet> cdsIrregEstoque;

 private:
  std::string nr_ord_prod_;
};

// CriaRelProdRetIrr with the order the report names under its title (empty:
// none); the irregular-stock window passes its own.
void CriaRelProdRetIrr(kit::Application& app, const kit::ClientDataSet& dados, const std::string& nr_ord_prod);

}  // namespace retman::update
