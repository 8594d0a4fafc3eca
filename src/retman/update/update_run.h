#pragma once
// UpdateRun: "Atualizar Estoque", the run that posts the marked planned
// inputs to stock. Before anything is posted it checks, in this order, that
// no other operator holds the order, the operator's permission, the lots of
// the order's own lot and sub-lot, the operator release the production
// parameters ask for, the raw-material proportions, the planned quantities
// and the host's authorisation; then the whole planned-input list goes to the
// server in one call, which answers with a log of inconsistencies, with the
// refreshed list and (where stock would turn irregular) the irregular-stock
// lists, or with the refreshed list alone. Each stop shows its catalogue
// text and posts nothing.
//
// Owned by TfrmRetMan, over its ScreenContext and the planned-input checks
// (for the stage-input settings); owns the release counts cdsCountProdRet and
// cdsVdEvolEstq, registered with the form by those names.
// Single-threaded (the host's user-interface thread).
// Invariant: the panel panCopiando is hidden whenever the run is not inside
// its post, whatever the post ended in.

#include <memory>
#include <string>

#include "kit/data/dataset.h"
#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/edit.h"
#include "retman/screen/screen_context.h"

namespace retman::inputs {
class PlannedInputValidations;
}

namespace retman::update {

class UpdateRun {
 public:
  UpdateRun(ScreenContext& ctx, inputs::PlannedInputValidations& input_checks);
  ~UpdateRun();
  UpdateRun(const UpdateRun&) = delete;
  UpdateRun& operator=(const UpdateRun&) = delete;

  // Binds the button and its menu entry. REQUIRES: the screen's controls exist.
  void Bind();

  void sbtAtualEstoqClick();
  // Clicks the button, so the menu entry and Ctrl+A run the same command.
  void mnuAtuEstClick();

  // The lot items of the marked inputs whose stage needs the order's own lot
  // carry that lot, and its sub-lot (blank with blank); a mismatch focuses
  // the item's field and stops.
  void vd_Lote_OP();
  void vd_SubLote_OP();
  // The logged operator's release; refused: the screen's pending edits are
  // cancelled and the run stops.
  bool ConfirmaAlteracao();

  kit::ClientDataSet& cdsCountProdRet() { return *cdsCountProdRet_; }
  kit::ClientDataSet& cdsVdEvolEstq() { return *cdsVdEvolEstq_; }

 private:
  // The release step by IDUTAUTSENHARET.
  void Release();
  // Planned against moved quantity of every marked input but water.
  void CheckPlannedQuantities();
  // Walks the marked withdrawal inputs whose stage needs the order's lot and
  // hands `check` each of their lot items; the grids' refresh comes back on
  // every path.
  template <class Check>
  void WalkOwnLotItems(Check check);
  // Inside the panel: the authorisation, the server's post and its answer.
  void Post();
  // The answer's irregular-stock lists and their window; positions-less
  // irregular products stop with "Irreg_Prod_Est".
  void ShowIrregularStock(const kit::Variant& answer);
  // Loads the refreshed planned inputs; the marked count is the run's to
  // keep, so the reload does not reset it.
  void LoadPlannedInputs(const kit::Variant& packet);
  void FocusLotItem(const char* field);

  ScreenContext& ctx_;
  inputs::PlannedInputValidations& input_checks_;
  std::unique_ptr<kit::ClientDataSet> cdsCountProdRet_, cdsVdEvolEstq_;
  kit::TButtonFlat* sbtAtualEstoq_ = nullptr;
  kit::Panel* panCopiando_ = nullptr;
  kit::TNewDBGrid* dbgInsuReq_ = nullptr;
  kit::MaskEdit *medCdFilial_ = nullptr, *medOrdProd_ = nullptr, *medSubOP_ = nullptr;
  kit::Label* lblStatus_ = nullptr;
};

}  // namespace retman::update
