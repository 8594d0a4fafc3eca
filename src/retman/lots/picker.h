#pragma once
// StockPicker: the edit button of the lot grid's warehouse, location, lot and
// sub-lot columns. Lists the stock positions matching the keys to the left of
// the column (withdrawals) or the positions the order withdrew from
// (returns), and writes the chosen row's whole position into the lot item,
// key by key from the left, so the change handlers' clears cannot undo it.
// Refuses nothing about the position: the column exit and the save check it.
//
// Owned by TfrmRetMan, over its ScreenContext and the stock lookups.
// Single-threaded (the host's user-interface thread).

#include <string_view>

#include "kit/ui/dbgrid.h"
#include "retman/screen/screen_context.h"

namespace retman::lots {

class StockLookups;

class StockPicker {
 public:
  StockPicker(ScreenContext& ctx, StockLookups& lookups);
  StockPicker(const StockPicker&) = delete;
  StockPicker& operator=(const StockPicker&) = delete;

  // Finds the lot grid. REQUIRES: the screen's controls exist.
  void Bind();

  // The edit button of the lot grid's selected column.
  void dbgInsuReqEditButtonClick();

 private:
  // The focus on a column of the lot grid, the grid focused first.
  void Focus(std::string_view field);

  ScreenContext& ctx_;
  StockLookups& lookups_;
  kit::TNewDBGrid* dbgInsuReq_ = nullptr;
};

}  // namespace retman::lots
