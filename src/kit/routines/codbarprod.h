#pragma once
// Codbarprod: the kit's barcode-reading routine. CriaLeitura opens the
// reading dialog (form "frmLeitura", class "TfrmLeitura"): the operator
// scans labels into the edit "edtLeitura" (a keyboard-wedge scanner types
// the label and Enter; a GS it sends as Ctrl+] is kept); each label is
// decoded at once (kit/routines/barcode.h) by the branch's layout, which the
// dialog reads from the stock module (GetParametrosCodBar) when it opens,
// and its product is looked up there (GetProdCodBar). A label read becomes
// a row of the grid "dbgLeitura" (code, name, warehouse, location, lot,
// sub-lot, quantity); a label that cannot be read, or names no product,
// becomes a line of "dbgRecusadas" saying why. "sbtRemover" (or Delete in
// the grid) removes the current reading. Confirm ("sbtConfirm") answers the
// readings as a data packet with the fields of `leitura`; cancel
// ("sbtCancel", Escape, the close box) answers a packet of those fields
// without rows.
//
// A warehouse or location the label does not carry is the product's default
// in the branch; a sub-lot it does not carry is the lot's first. The
// planned-input list, the reading kind ("3": stock labels of a withdrawal)
// and the module code are the callers'; the dialog reads labels the same
// way for all of them and leaves the judging of the plan to the caller.
//
// A failed layout read stops with the kit's result check (nothing opens).
// UI thread only; the dialog is modal and gone when the routine returns.

#include <string>
#include <vector>

#include "kit/data/dataset.h"
#include "kit/data/variant.h"
#include "kit/net/socket_connection.h"

namespace kit {

class Application;
class ScriptedDesktop;

namespace Codbarprod {

Variant CriaLeitura(const std::string& filial, ClientDataSet& insu_prev, const std::string& tipo,
                    const std::string& modulo, SocketConnection& estoque, ClientDataSet& leitura);

// Test helper: the next reading dialog gets `labels` typed as a scanner
// types them (each followed by Enter), then removes the readings at the
// 1-based rows of `remove` (highest first) and confirms, or cancels.
void ScriptRead(ScriptedDesktop& desktop, Application& app, std::vector<std::string> labels, bool confirm = true,
                std::vector<int> remove = {});

}  // namespace Codbarprod
}  // namespace kit
