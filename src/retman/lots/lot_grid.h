#pragma once
// LotGrid: the lot grid dbgInsuReq and the order edit lock. Its data source's
// state change recomputes the commands and column buttons and, when an item
// starts being edited from the grid, chooses the stock source and asks the
// server for the order's lock ("EDICAO"); a refusal abandons the edit with
// the server's text. Also the cell painting, keys, characters, double click on
// the type, column entry and the column-exit checks.
//
// Owned by TfrmRetMan, over its ScreenContext, the lot checks and the
// planned-input checks; binds dbgInsuReq's and dtsInsuReq's handlers itself.
// The command states stay with the screen's one rule
// (ScreenRoutines::UpdateCommands), which this class runs.
// Single-threaded (the host's user-interface thread).
// Invariant: the lock is asked only while the lot grid is the active control,
// so a reload or a bulk run elsewhere never takes it.

#include <functional>
#include <string>

#include "kit/ui/dbgrid.h"
#include "kit/ui/keys.h"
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
  ~LotGrid();
  LotGrid(const LotGrid&) = delete;
  LotGrid& operator=(const LotGrid&) = delete;

  // Binds the grid's and dtsInsuReq's handlers. REQUIRES: the screen's controls exist.
  void Bind();

  void dtsInsuReqStateChange();
  void dbgInsuReqDrawColumnCell(const kit::CellContext& cell, kit::CellPaint& paint) const;
  void dbgInsuReqKeyDown(kit::Key& key, kit::ShiftState shift);
  void dbgInsuReqKeyPress(char32_t& ch);
  void dbgInsuReqEnter();
  void dbgInsuReqColEnter();
  void dbgInsuReqColExit();
  void dbgInsuReqDblClick();
  // What leaving the type column runs after the type check: the quantity of
  // a product of variable dimensions (DimensaoProd).
  void SetDimensionQuantity(std::function<void()> step) { dimension_quantity_ = std::move(step); }

 private:
  std::string SelectedFieldName() const;
  // The stock columns' picker buttons and the kind's list, by the current
  // planned input and the order.
  void SetColumnButtons();
  // "EDICAO" for the current input's order; a refusal or an error abandons the edit
  // that was starting and stops with the server's text.
  void AskEditLock();

  ScreenContext& ctx_;
  StockLookups& lookups_;
  LotValidations& checks_;
  inputs::PlannedInputValidations& input_checks_;
  kit::TNewDBGrid* dbgInsuReq_ = nullptr;
  kit::TNewDBGrid* dbgPadrao_ = nullptr;
  std::function<void()> dimension_quantity_;
};

}  // namespace retman::lots
