#pragma once
// PlannedInputs: the planned inputs of the order on screen (cdsInsuPrev, shown
// in dbgPadrao): what the list does when it opens, closes and moves to another
// input (the lot items, customer link and bottom bar of the new current
// input), its calculated flag, and which record commands the current input
// allows.
//
// Owned by TfrmRetMan, over its ScreenContext; binds its own handlers to the
// dataset. Single-threaded (the host's user-interface thread).
// Saving is not available yet: a post or delete is refused with
// "InsuPrev_SemGrav" before anything changes, so the grid never shows a
// change the server does not hold.

#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "retman/screen/screen_context.h"

namespace retman::lots {
class LotItems;
}

namespace retman::inputs {

class PlannedInputs {
 public:
  PlannedInputs(ScreenContext& ctx, lots::LotItems& lots);
  PlannedInputs(const PlannedInputs&) = delete;
  PlannedInputs& operator=(const PlannedInputs&) = delete;

  // Binds the dataset's handlers and finds the controls it drives.
  // REQUIRES: the screen's controls exist.
  void Bind();

  // ---- what the current input allows (record commands and tools)
  // The current input is not yet posted to stock and may be changed.
  bool AlterAllowed() const;
  bool DeleteAllowed() const;

  // ---- handlers of cdsInsuPrev
  void cdsInsuPrevAfterOpen();
  void cdsInsuPrevBeforeClose();
  void cdsInsuPrevAfterClose();
  void cdsInsuPrevAfterScroll();
  void cdsInsuPrevAfterCancel();
  void cdsInsuPrevCalcFields();
  void cdsInsuPrevBeforePost();
  void cdsInsuPrevBeforeDelete();

  // The bottom bar shows the current input's name and requisition, and
  // nothing while no list is open.
  void UpdateNavigatorBar();

 private:
  ScreenContext& ctx_;
  lots::LotItems& lots_;
  kit::TNewDBGrid* dbgPadrao_ = nullptr;
  kit::Label* lblNmProduto_ = nullptr;
  kit::Label* lblNrRequesto_ = nullptr;
  kit::Label* lblRequisicao_ = nullptr;
};

}  // namespace retman::inputs
