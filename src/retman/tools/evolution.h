#pragma once
// StockEvolution: the "Evoluir Estoque" command (sbtEvolEstq, mnuEvolEstq,
// Ctrl+E). Walks every planned input of the order and every item of its
// stock launch, has the server bring the daily balances of each item's
// position forward from the movement date to the processing date, and shows
// the progress in the screen's panProgresso while it runs. An item whose
// stock would turn irregular stops the command ("Irreg_Prod_Est"); one evolved
// below zero by the branch's permission is a warning ("Inc_bloq_prod") and the
// walk goes on. Afterwards the evolution list is reloaded and the command's
// enabled state recomputed.
//
// Owned by TfrmRetMan; works on the screen's context. UI thread only.

#include <memory>

#include "kit/data/dataset.h"
#include "retman/screen/screen_context.h"

namespace retman::tools {

class StockEvolution {
 public:
  explicit StockEvolution(ScreenContext& ctx);
  ~StockEvolution();
  StockEvolution(const StockEvolution&) = delete;
  StockEvolution& operator=(const StockEvolution&) = delete;

  // Binds the command's button and menu item.
  void Bind();
  void sbtEvolEstqClick();

  kit::ClientDataSet& cdsItLanctoEst() { return *cdsItLanctoEst_; }

 private:
  ScreenContext& ctx_;
  std::unique_ptr<kit::ClientDataSet> cdsItLanctoEst_;
};

}  // namespace retman::tools
