#pragma once
// StockLookups: the stock positions a lot item may name, asked of the server
// at every validation and picker opening (nothing cached): which of the three
// sources the current planned input uses (stPesqEstMatPrima), the position
// and lot lists, the positions the order withdrew from (for returns), the
// product-branch settings, the order's own sub-lot and a lot's approval.
//
// Owned by TfrmRetMan, over its ScreenContext and the planned-input checks
// (which own the stage-input settings, qryInsumetapa). Each lookup replaces
// the whole content of its list and leaves it on the first row; a server
// failure stops the operation (kit::Abort) with nothing written to the lot
// item. Single-threaded (the host's user-interface thread).

#include <string>
#include <string_view>

#include "kit/data/dataset.h"
#include "retman/screen/screen_context.h"

namespace retman::inputs {
class PlannedInputValidations;
}

namespace retman::lots {

// The three stock sources stPesqEstMatPrima names.
inline constexpr std::string_view kSourcePlan = "PesqEstMPPlano";
inline constexpr std::string_view kSourceStock = "PesqEstMP";
inline constexpr std::string_view kSourceCustomer = "PedidoTerceirizado";

class StockLookups {
 public:
  StockLookups(ScreenContext& ctx, inputs::PlannedInputValidations& checks);
  StockLookups(const StockLookups&) = delete;
  StockLookups& operator=(const StockLookups&) = delete;

  // " " for an empty or null text (the blank key), else the text.
  static std::string ResultValue(const std::string& text);

  // Sets stPesqEstMatPrima for the current planned input: "PedidoTerceirizado"
  // when its customer order names a customer, else "PesqEstMPPlano" for a
  // semi-finished input of its stage, else "PesqEstMP".
  void EscolheOrigemEstoque();
  // Fills `list` (cdsPesqEstMatPrima or cdsPesqEstMatPrimaAux) from the
  // chosen source, on the day after the lot item's launch date. Keys go as
  // given: "" open, " " blank; the customer source takes none of them.
  // A lot item that starts editing outside the lot grid has had no source
  // chosen yet: it is chosen here then.
  void PesqEstoque(const std::string& filial, const std::string& produto, const std::string& almox,
                   const std::string& local, const std::string& lote, const std::string& sublote,
                   kit::ClientDataSet& list);
  // Fills cdsPesqLoteRet with the positions the order withdrew the input from.
  void PesqLoteRetirado(const std::string& almox, const std::string& local, const std::string& lote,
                        const std::string& sublote);
  // cdsProdfilial of the host branch and the planned input's product,
  // loaded without the result check.
  void CarregaProdFilial();
  // The lot item's VRAPROVPRODRET from `list`'s current row: its conversion
  // factor when the product uses variable factors, else its approval.
  void ValorAprovacao(const kit::ClientDataSet& list);
  // cdsVerifSubLote: the lot and sub-lot of the product the order makes.
  void VerifSubLote();
  // cdsTeorLote: the approval of one lot and sub-lot of the planned input's product.
  void CarregaTeorLote(const std::string& lote, const std::string& sublote);

 private:
  ScreenContext& ctx_;
  inputs::PlannedInputValidations& checks_;
};

}  // namespace retman::lots
