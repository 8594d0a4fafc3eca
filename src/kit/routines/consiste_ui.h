#pragma once
// The Consiste routines that talk to the operator, the server result or the
// controls: the stop with a message, the result check, column lookups in a
// grid, the text typed in a grid cell, and enabling a container's controls.
// They reach the desktop through the installed host (kit/host/host.h).
//
// User-interface thread only.

#include <string>
#include <string_view>

#include "kit/data/variant.h"
#include "kit/net/server_result.h"

namespace kit {
class TNewDBGrid;
class WinControl;
}  // namespace kit

namespace kit::Consiste {

// Shows `text` (an error box when `stop`, an information box otherwise);
// with `stop`, then throws kit::Abort: the operation ends silently, a record
// being posted stays in edit, an event chain ends.
void MensErro(const std::string& text, bool stop);

// The result check of every server call: a failure reported by the server
// (or the connection) is shown with the server's text when `show` and then
// stops with kit::Abort; otherwise the value is returned. `help_context` is
// the help page of the box (0: none).
Variant CheckResultServ(const ServerResult& result, bool show = true, int help_context = 0);

// Index of the grid column showing `field` (case-insensitive); -1 when none.
int IndiceCol(const TNewDBGrid& grid, std::string_view field);

// The text currently in the cell of `field` in the current row: the
// editor's text while that cell is being typed in, else the field's edit
// text (its display text when `display`). Empty when the field is absent.
std::string GridText(const TNewDBGrid& grid, std::string_view field, bool display);

// Enables or disables every control inside `container` (at every depth);
// the container itself keeps its state.
void SetChildEnabled(WinControl& container, bool enabled);

}  // namespace kit::Consiste
