#pragma once
// The operator release window (TfrmLiberaProc): an operator's password before a
// guarded operation goes on. With `operador` given (the logged operator) it
// confirms that operator; with an empty code any operator holding "IINP" may
// authorise. The result is the module variable boSenhaOk (True only after a
// successful confirm). Opened modally and gone after it closes.
//
// UI thread only.

#include <string>

#include "retman/screen/screen_context.h"

namespace retman::tools {

void CriaContQuali(ScreenContext& ctx, const std::string& operador);

}  // namespace retman::tools
