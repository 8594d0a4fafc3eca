/*
 * Builds the confirm and cancel panel in the constructor, so the buttons exist before a derived
 * FormCreate runs. Clicks reach the virtual handlers, and dialog keys go through the same buttons'
 * Click, so one override serves both. The handlers set the modal result or close the form, and
 * FormClose then settles whether it is freed.
 */
#include "kit/forms/frm_roti_geral.h"

#include "kit/ui/desktop.h"

namespace kit {

TfrmRotiGeral::TfrmRotiGeral(Application& app, std::string name, std::string class_name)
    : Form(app, std::move(name), std::move(class_name)) {
  SetBounds(0, 0, 480, 320);
  SetPosition(FormPosition::ScreenCenter);
  auto& buttons = Make<Panel>("panBotoes");
  buttons.SetHeight(38);
  buttons.SetAlign(Align::Bottom);
  auto& ok = buttons.Make<TButtonFlat>("sbtConfirm");
  ok.SetCaption("&Confirmar");
  ok.SetBounds(300, 5, 84, 28);
  ok.OnClick = [this] { sbtConfirmClick(); };
  auto& cancel = buttons.Make<TButtonFlat>("sbtCancel");
  cancel.SetCaption("&Cancelar");
  cancel.SetBounds(390, 5, 84, 28);
  cancel.OnClick = [this] { sbtCancelClick(); };
}

void TfrmRotiGeral::FormCreate() { Form::FormCreate(); }

void TfrmRotiGeral::FormClose(CloseAction& action) {
  Form::FormClose(action);
  // None is kept, since it means the form stays open.
  if (action != CloseAction::None) action = CloseAction::Free;
}

void TfrmRotiGeral::sbtConfirmClick() {
  if (IsModal()) SetModalResult(mrOk);
  else Close();
}

void TfrmRotiGeral::sbtCancelClick() { Close(); }

bool TfrmRotiGeral::DialogKey(Key key) {
  if (!enter_and_escape_) return false;
  // A hidden or disabled button counts as absent: Enter is then left unhandled, while Escape
  // closes the form directly.
  auto usable = [this](const char* name) {
    auto* b = FindControl<TButtonFlat>(name);
    return b && b->Showing() && b->EffectivelyEnabled() ? b : nullptr;
  };
  if (key == vk::Return) {
    if (TButtonFlat* ok = usable("sbtConfirm")) {
      ok->Click();
      return true;
    }
    return false;
  }
  if (key != vk::Escape) return false;
  if (TButtonFlat* cancel = usable("sbtCancel"))
    cancel->Click();
  else
    Close();
  return true;
}

}  // namespace kit
