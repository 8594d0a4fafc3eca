#pragma once
// LotValidations: the checks of a lot item's stock position and quantities.
// Each routine checks its field of the current lot item against the stock
// positions (withdrawals) or the order's earlier withdrawals (returns),
// copies the descriptions and the approval that follow from a valid position,
// and otherwise moves the focus to its column, shows the catalogue text and
// stops the operation (kit::Abort); the item then stays in edit. `required`
// says whether a blank value is itself an error (False on column exit, True
// before post).
//
// Owned by TfrmRetMan, over its ScreenContext, the stock lookups and the
// planned-input checks. Keeps nothing between calls but boAltReasjust (the
// withdrawn quantity is the one to keep), which Vd_Retirada consumes.
// Single-threaded (the host's user-interface thread).

#include <string_view>

#include "kit/ui/dbgrid.h"
#include "retman/screen/screen_context.h"

namespace retman::inputs {
class PlannedInputValidations;
}

namespace retman::lots {

class StockLookups;

class LotValidations {
 public:
  LotValidations(ScreenContext& ctx, StockLookups& lookups, inputs::PlannedInputValidations& checks);
  LotValidations(const LotValidations&) = delete;
  LotValidations& operator=(const LotValidations&) = delete;

  // Finds the lot grid. REQUIRES: the screen's controls exist.
  void Bind();

  void Vd_Almoxarif(bool required);
  void Vd_LocalEstoq(bool required);
  void Vd_LoteInsu(bool required);
  void Vd_Sublote();
  // Converts between the moved (QTRETPROD) and the withdrawn (QTREJRETPROD)
  // quantity by the position's approval or conversion factor.
  void Vd_Retirada();
  // A return of an input tied to a production loss is refused.
  void Vd_MoviPerda();
  // A return may not exceed what the order withdrew from the position.
  void Vd_QuantDevol();

 private:
  // The focus on a column of the lot grid, the grid focused first.
  void Focus(std::string_view field);
  // Focus on `field`, the text of `key`, and the stop.
  [[noreturn]] void StopAt(std::string_view field, std::string_view key);
  // The warehouse or the location: blank test, lookup and name copied from
  // the list; the two checks differ only in these.
  struct PositionKey;
  void CheckPositionKey(const PositionKey& key, bool required);

  ScreenContext& ctx_;
  StockLookups& lookups_;
  inputs::PlannedInputValidations& checks_;
  kit::TNewDBGrid* dbgInsuReq_ = nullptr;
};

}  // namespace retman::lots
