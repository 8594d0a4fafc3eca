#pragma once
// The windows a stock-update run opens when it did not simply succeed: the
// inconsistency log (TfrmLogAtuEst), the products whose stock would turn
// irregular with their positions (TfrmLancIrreg) and the printable report of
// those positions (TfrmRelProdRetIrr). Each call builds a new window, shows
// it modally and returns once it is closed and gone.
//
// UI thread only.

#include <string>

#include "kit/data/dataset.h"
#include "kit/ui/form.h"
#include "retman/screen/screen_context.h"

namespace retman::update {

// The log window over a copy of the screen's cdsLogErro; a caption given
// replaces the stock update's.
void CriaLogAtuEst(ScreenContext& ctx, const std::string& caption = "");

// The irregular-stock window for order `nr_ord_prod`, over copies of the
// datasets `origem` publishes as "cdsIrregEst" (the positions) and
// "cdsProdIrreg" (the products); its quantities take the decimal places of
// `origem`'s "cdsParamMaf".NRCASASRET. Throws std::runtime_error naming a
// dataset `origem` does not publish.
void CriaLancIrreg(const std::string& nr_ord_prod, kit::Form& origem);

// The report window over a copy of `dados` (the stock-position layout),
// ordered and grouped by branch and product.
void CriaRelProdRetIrr(kit::Application& app, const kit::ClientDataSet& dados);

}  // namespace retman::update
