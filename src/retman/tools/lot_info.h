#pragma once
// The lot information window (TfrmInfoLote): the other production orders that
// use a lot, with the quantities used and available, over the rows the server
// sent after a lot item was posted. Opened modally and gone after it closes.
//
// UI thread only.

#include "kit/data/variant.h"
#include "retman/screen/screen_context.h"

namespace retman::tools {

void CriaInfoLote(ScreenContext& ctx, const kit::Variant& packet);

}  // namespace retman::tools
