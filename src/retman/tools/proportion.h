#pragma once
// The raw-material proportion check (Vd_ProporcaoRetirada, as a check): over
// a copy of the planned inputs in cdsAuxInsuPrev, either no raw material
// (input type "001") has a share, or every one has and the shares, each
// rounded to 2 places, add up to exactly 100. Stops with "Prop_Inf" or
// "Soma_Prop" otherwise; changes nothing but the copy.
//
// UI thread only.

#include "retman/screen/screen_context.h"

namespace retman::update {

void Vd_ProporcaoRetirada(ScreenContext& ctx);

}  // namespace retman::update
