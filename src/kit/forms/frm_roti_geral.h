#pragma once
// TfrmRotiGeral: the base of the small dialogs. A bottom panel panBotoes
// with sbtConfirm ("&Confirmar") and sbtCancel ("&Cancelar"). The base
// confirm closes the dialog with mrOk; the base cancel (sbtCancelClick)
// closes it (mrCancel when modal). Dialogs override the handlers and call
// the base first. Closing frees the dialog (CloseAction::Free). Enter
// presses the confirm button and Escape the cancel button, when shown and
// enabled, as a desktop dialog's default and cancel buttons; Escape closes
// it when it has no cancel button. A dialog whose fields take Enter
// themselves (a label reader) calls LeaveEnterAndEscapeToFields.
// Single-threaded.

#include <string>

#include "kit/ui/controls.h"
#include "kit/ui/form.h"

namespace kit {

class TfrmRotiGeral : public Form {
 public:
  TfrmRotiGeral(Application& app, std::string name, std::string class_name = "TfrmRotiGeral");

  void FormCreate() override;
  void FormClose(CloseAction& action) override;
  virtual void sbtConfirmClick();
  virtual void sbtCancelClick();
  bool DialogKey(Key key) override;

 protected:
  void LeaveEnterAndEscapeToFields() { enter_and_escape_ = false; }

 private:
  bool enter_and_escape_ = true;
};

}  // namespace kit
