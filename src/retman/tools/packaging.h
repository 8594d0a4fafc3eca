#pragma once
// Packaging: the quantities the screen recalculates from production data
// instead of the operator's typing.
//   - dbgPadraoDblClick: a double click on the packaging column IDCALC of
//     an open input of an order in production makes the input's planned
//     quantity proportional to what it packs (getEmbProporcional), stores it
//     on the server (recalcQtEmbalagem), reloads the list and sets boRecalc.
//   - the proportion button btpProporcao (tools/proportion.h).
//   - DimensaoProd: leaving the type column of a lot item of a product of
//     variable dimensions asks for the measured height and length (the
//     kit's dimension dialog) and makes the moved quantity the unit weight
//     scaled by the measured area over the stored one.
//
// Owned by TfrmRetMan, over its ScreenContext; binds its own handlers.
// Single-threaded (the host's user-interface thread).

#include <memory>

#include "kit/data/dataset.h"
#include "kit/query/adoib_query.h"
#include "retman/screen/screen_context.h"

namespace retman::tools {

class Packaging {
 public:
  explicit Packaging(ScreenContext& ctx);
  ~Packaging();
  Packaging(const Packaging&) = delete;
  Packaging& operator=(const Packaging&) = delete;

  // REQUIRES: the screen's controls exist.
  void Bind();
  void dbgPadraoDblClick();
  void btpProporcaoClick();
  void DimensaoProd();

  const kit::ClientDataSet& EmbPropor() const { return *cdsEmbPropor_; }
  kit::TADOIBQuery& qryProdDimensao() { return *qryProdDimensao_; }

 private:
  ScreenContext& ctx_;
  std::unique_ptr<kit::ClientDataSet> cdsEmbPropor_, cdsQtInsumo_;
  std::unique_ptr<kit::TADOIBQuery> qryProdDimensao_;
};

}  // namespace retman::tools
