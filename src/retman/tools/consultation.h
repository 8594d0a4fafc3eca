#pragma once
// The product consultation ("Consulta Produto", sbtConsProd / mnuConsProd):
// TfrmConsultaProd lists the products the server offers for the order, finds
// them by code, name or unit once typing pauses (tmrPesquisa, 600 ms on the
// kit clock), and shows the selected product's stock positions and their
// total. Opened modally by ConsultaProdEst and gone after it closes.
//
// UI thread only.

#include <memory>
#include <string>

#include "kit/data/dataset.h"
#include "kit/data/datasource.h"
#include "kit/forms/frm_roti_geral.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/edit.h"
#include "kit/ui/timer.h"
#include "retman/screen/screen_context.h"

namespace retman::tools {

// The opening call's texts.
struct ConsultaProdUnit {
  std::string filial, ord_prod, sub_ord, produto_pesq, produto_op;
};

class TfrmConsultaProd : public kit::TfrmRotiGeral {
 public:
  static constexpr int kSearchDelayMs = 600;

  TfrmConsultaProd(kit::Application& app, ScreenContext& ctx, const ConsultaProdUnit& unit);
  ~TfrmConsultaProd() override;

  void FormCreate() override;
  void FormActivate() override;

  kit::ComboBox* cbbOrdem = nullptr;
  kit::MaskEdit* medProcurar = nullptr;
  kit::TNewDBGrid* dbgArquivo = nullptr;
  kit::TNewDBGrid* dbgPosiEstoq = nullptr;
  kit::TNumberEdit* nedDisponivel = nullptr;
  kit::Timer* tmrPesquisa = nullptr;

  std::unique_ptr<kit::ClientDataSet> cdsProdCompl, cdsPosiEstoq, cdsTotPosEstoq;
  kit::DataSource dtsProdCompl, dtsPosiEstoq;

 private:
  void cbbOrdemChange();
  void medProcurarChange();
  void tmrPesquisaTimer();
  void cdsProdComplAfterScroll();
  void ShowAvailable(double total);

  ScreenContext& ctx_;
  ConsultaProdUnit unit_;
  bool first_activation_ = true;
  std::string needle_, field_;  // the rows the filter keeps
};

// Opens the window for the order and searches `produto_pesq` first.
void ConsultaProdEst(ScreenContext& ctx, const std::string& filial, const std::string& ord_prod,
                     const std::string& sub_ord, const std::string& produto_pesq, const std::string& produto_op);

// The screen's command, from the current planned input.
void sbtConsProdClick(ScreenContext& ctx);

}  // namespace retman::tools
