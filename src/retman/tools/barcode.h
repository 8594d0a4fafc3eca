#pragma once
// BarcodeReading: the barcode tool of the withdrawal screen (sbtCodBarras,
// mnuCodigoBarra). The kit's reading dialog returns the labels read; every
// planned input whose product was read is marked for the stock update, in
// check mode ("C") only when its planned lots were all read and the total
// read is its planned quantity (as the label layout's flags say); in write
// mode ("S") the accepted readings then go to the server as lot items.
// Labels that do not fit are listed in the inconsistency log window.
//
// Owned by TfrmRetMan, over its ScreenContext; holds the reading list, its
// scratch copy and the label layout, made on first use. UI thread only.
// Invariant: after a run, on every path, the planned-input list's
// after-scroll handler is the one it had before the run.

#include <memory>
#include <string>
#include <string_view>

#include "kit/data/dataset.h"
#include "retman/inputs/grid.h"
#include "retman/inputs/planned_inputs.h"
#include "retman/screen/screen_context.h"

namespace retman::tools {

class BarcodeReading {
 public:
  BarcodeReading(ScreenContext& ctx, inputs::PlannedInputs& inputs, inputs::PlannedInputGrid& grid);
  BarcodeReading(const BarcodeReading&) = delete;
  BarcodeReading& operator=(const BarcodeReading&) = delete;

  // Binds the button's and the menu item's clicks.
  // REQUIRES: the screen's controls exist.
  void Bind();

  void sbtCodBarrasClick();
  void mnuCodigoBarraClick() { sbtCodBarrasClick(); }

  // The reading list of the last run (null before the first).
  kit::ClientDataSet* cdsLeitura() const { return leitura_.get(); }

 private:
  // Appends the refusal of the current reading with the text of `key` and
  // sets its IDOK to "N".
  void Log(std::string_view key);
  void SetIdOk(std::string_view value);
  // Marks the current planned input, with its events detached; the
  // after-scroll handler is attached again afterwards.
  void Mark();
  // The check mode's lot and quantity checks of the current reading against
  // the current planned input; false when the reading was logged or skipped.
  bool Checked();

  ScreenContext& ctx_;
  inputs::PlannedInputs& inputs_;
  inputs::PlannedInputGrid& grid_;
  std::unique_ptr<kit::ClientDataSet> leitura_, leitura_aux_, param_imp_est_;
  kit::ClientDataSet::Event after_scroll_;
};

}  // namespace retman::tools
