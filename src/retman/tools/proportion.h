#pragma once
// The raw-material proportions (Vd_ProporcaoRetirada): one routine that
// checks the shares and, for the proportion button, redistributes the
// planned quantities by them.
//
// The check, over a copy of the planned inputs in cdsAuxInsuPrev: either no
// raw material (input type "001") has a share VRPROPORINSU, or every one
// has and the shares, each rounded to 2 places, add up to exactly 100.
// Stops with "Prop_Inf" or "Soma_Prop" otherwise. This is the whole routine
// for the stock update. While the proportion button runs (boCalcInsuPropor)
// it goes on: with no share at all it stops with "Propor_Inf"; after a Yes
// to "Recalc_Insumo_Propor" each raw material's planned quantity becomes its
// share (2 places) of the total the server names (getMaxInsumo), saved
// input by input through the planned-input save; the server then redoes the
// order's other inputs (GetCalculaInsumos), the list is reloaded on the
// input that was current and "recalcProporOk" is shown. Inputs already
// saved stay saved when a later one is refused.
//
// UI thread only.

#include "retman/screen/screen_context.h"

namespace retman::tools {

void Vd_ProporcaoRetirada(ScreenContext& ctx);

// The proportion button: the maintenance permission, then the routine with
// boCalcInsuPropor set for its duration. A branch that weighs at closing
// (IDUTBALCWTFECHOP "S") saves every planned quantity as 0, so there the
// button stops with "Propor_Pesagem" before asking anything.
void btpProporcaoClick(ScreenContext& ctx);

}  // namespace retman::tools
