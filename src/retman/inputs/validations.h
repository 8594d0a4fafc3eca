#pragma once
// PlannedInputValidations: the field checks of a planned input (and the two of
// a lot item that look at the planned input's type and dates). Each routine
// checks its field of the current record, brings the code to its width, looks
// it up (server or host database), copies the names and dependent codes into
// the record, and otherwise shows the catalogue text and stops the operation
// (kit::Abort) with the focus on its column. `required` says whether a blank
// value is itself an error (False on column exit, True before post).
//
// Owned by TfrmRetMan, over its ScreenContext; owns the lookup datasets and
// queries it fills (cdsEtapaProd, cdsProduto, cdsVdTipoReti, qryValidProd,
// qryPesqProd, qryCentCust, qrySetor, qryTipoReti, qryExisteProdTReti,
// qryValidProdReti, qryInsumetapa), registered with the form by those names.
// Single-threaded (the host's user-interface thread).

#include <memory>

#include "retman/screen/screen_context.h"

namespace retman::inputs {

class PlannedInputValidations {
 public:
  explicit PlannedInputValidations(ScreenContext& ctx);
  ~PlannedInputValidations();
  PlannedInputValidations(const PlannedInputValidations&) = delete;
  PlannedInputValidations& operator=(const PlannedInputValidations&) = delete;

  // Finds the controls it needs. REQUIRES: the screen's controls exist.
  void Bind();

  void Vd_EtapaProd(bool required);
  void Vd_ProdPadrao(bool required);
  void Vd_Setor();
  void Vd_CentCust();
  void Vd_TipoReti();
  // Lot item: the movement kind against the input's withdrawal type, and the
  // launch date against the branch's and stock's date windows.
  void Vd_TpMovi();
  void Vd_DataRetirada();

  // The stages of the order (GetEtapaProd), also read by a new input's defaults.
  kit::ClientDataSet& cdsEtapaProd();

  // The stage-input settings of the current planned input (qryInsumetapa).
  void AbreInsumoEtapa();
  kit::ClientDataSet& qryInsumetapa();

  // The lookup list of the planned-input grid's selected column (ellipsis).
  void dbgPadraoEditButtonClick();
  void qryPesqProdBeforeOpen();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace retman::inputs
