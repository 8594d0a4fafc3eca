/*
 * Puts message boxes, server-result checks and grid or container helpers on top of the installed
 * host's desktop. Stopping an operation is done by throwing Abort after the box has been answered,
 * so callers need no test of their own.
 */
#include "kit/routines/consiste_ui.h"

#include "kit/data/abort.h"
#include "kit/host/host.h"
#include "kit/ui/dbgrid.h"

namespace kit::Consiste {

void MensErro(const std::string& text, bool stop) {
  MessageBoxRequest r;
  r.text = text;
  r.kind = stop ? MsgDlgType::Error : MsgDlgType::Information;
  r.buttons = mbOK;
  CurrentHost().GetDesktop().MessageBox(r);
  if (stop) throw Abort();
}

Variant CheckResultServ(const ServerResult& result, bool show, int help_context) {
  if (result.ok()) return result.value;
  if (show) {
    MessageBoxRequest r;
    // A failure without text shows the wire name of its code, so the box is not blank.
    r.text = result.error->message.empty() ? std::string(rpc::WireName(result.error->code)) : result.error->message;
    r.kind = MsgDlgType::Error;
    r.buttons = mbOK;
    r.help_context = help_context;
    CurrentHost().GetDesktop().MessageBox(r);
  }
  // Thrown with or without the box: a silent check still stops the caller.
  throw Abort();
}

int IndiceCol(const TNewDBGrid& grid, std::string_view field) { return grid.ColumnIndex(field); }

std::string GridText(const TNewDBGrid& grid, std::string_view field, bool display) {
  Column* selected = grid.SelectedColumn();
  // The editor's text counts only when the selected column is the one showing the requested field;
  // other cells are read from the dataset.
  if (grid.EditorMode() && selected && selected->GetField() &&
      grid.ColumnIndex(field) == selected->Index())
    return grid.EditorText();
  ClientDataSet* ds = grid.DataSet();
  Field* f = ds ? ds->FindField(field) : nullptr;
  if (!f) return "";
  return display ? f->DisplayText() : f->Text();
}

void SetChildEnabled(WinControl& container, bool enabled) {
  for (Control* c : AllControls(container)) c->SetEnabled(enabled);
}

}  // namespace kit::Consiste
