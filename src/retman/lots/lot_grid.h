#pragma once
// LotGrid: the lot grid dbgInsuReq and the order edit lock. Its data source's
// state change recomputes the commands and column buttons and, when an item
// starts being edited from the grid, chooses the stock source and asks the
// server for the order's lock ("EDICAO"); a refusal abandons the edit with
// the server's text. Also the cell painting, keys, characters, double click on
// the type, column entry and the column-exit checks.
//
// Owned by TfrmRetMan, over its ScreenContext, the lot checks and the
// planned-input checks. Single-threaded (the host's user-interface thread).

#include <string>

#include "kit/ui/dbgrid.h"
#include "retman/screen/screen_context.h"

namespace retman::inputs {
class PlannedInputValidations;
}

namespace retman::lots {

class StockLookups;
class LotValidations;

class LotGrid {
 public:
  LotGrid(ScreenContext& ctx, StockLookups& lookups, LotValidations& checks,
          inputs::PlannedInputValidations& input_checks);
  LotGrid(const LotGrid&) = delete;
  LotGrid& operator=(const LotGrid&) = delete;

  // Binds the grid's and dtsInsuReq's handlers. REQUIRES: the screen's controls exist.
  void Bind();

  void dtsInsuReqStateChange();
  void dbgInsuReqEnter();
  void dbgInsuReqColEnter();
  void dbgInsuReqColExit();
  void dbgInsuReqDblClick();

 private:
  ScreenContext& ctx_;
  StockLookups& lookups_;
  LotValidations& checks_;
  inputs::PlannedInputValidations& input_checks_;
  kit::TNewDBGrid* dbgInsuReq_ = nullptr;
};

}  // namespace retman::lots
