#pragma once
// PlannedInputs: the planned inputs of the order on screen (cdsInsuPrev, shown
// in dbgPadrao): what the list does when it opens, closes and moves to another
// input (the lot items, customer link and bottom bar of the new current
// input), its calculated flag, and which record commands the current input
// allows.
//
// Every save, delete and cancel goes to the server at once and is followed by
// a reload, so the list always shows what the server holds: a save is checked
// field by field in a fixed order (PlannedInputValidations), numbered when
// new, written as the list's delta (SetInsuPrev), and a new input gets the
// lot items the server proposes (AtuRetirada). A failed write discards every
// unmerged change, so nothing unsaved stays on screen as if saved.
//
// Owned by TfrmRetMan, over its ScreenContext; binds its own handlers to the
// dataset. Single-threaded (the host's user-interface thread).

#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "retman/screen/screen_context.h"

namespace retman::lots {
class LotItems;
}

namespace retman::inputs {

class PlannedInputValidations;

class PlannedInputs {
 public:
  PlannedInputs(ScreenContext& ctx, lots::LotItems& lots, PlannedInputValidations& checks);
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
  void cdsInsuPrevBeforeInsert();
  void cdsInsuPrevNewRecord();
  void cdsInsuPrevBeforeEdit();
  void cdsInsuPrevAfterPost();
  void cdsInsuPrevAfterDelete();
  void cdsInsuPrevDTRETPRODSetText(kit::Field& field, const std::string& text);
  void cdsInsuPrevAfterOpen();
  void cdsInsuPrevBeforeClose();
  void cdsInsuPrevAfterClose();
  void cdsInsuPrevAfterScroll();
  void cdsInsuPrevAfterCancel();
  void cdsInsuPrevCalcFields();
  void cdsInsuPrevBeforePost();

  // The server proposes the lot items of the new input `produto`; a refusal
  // shows its text and stops.
  void AtuRetirada(const std::string& produto);

  // The bottom bar shows the current input's name and requisition, and
  // nothing while no list is open.
  void UpdateNavigatorBar();

 private:
  // Sends the list's unmerged changes; on any failure discards them all.
  void WriteDelta();
  // The grid back on the saved input.
  void LocateSaved();

  ScreenContext& ctx_;
  lots::LotItems& lots_;
  PlannedInputValidations& checks_;
  kit::TNewDBGrid* dbgPadrao_ = nullptr;
  kit::Label* lblNmProduto_ = nullptr;
  kit::Label* lblNrRequesto_ = nullptr;
  kit::Label* lblRequisicao_ = nullptr;
};

}  // namespace retman::inputs
