/*
 * Sends catalogue messages and custom-button alerts to the installed host's desktop, and holds the
 * process-wide window translator that Trad applies to a form.
 */
#include "kit/routines/messages_ui.h"

#include "kit/host/host.h"

namespace kit {

int ShowMsg(const TMessages& catalogue, std::string_view key, MsgDlgType kind, MsgDlgButtons buttons,
            int help_context) {
  MessageBoxRequest r;
  r.text = catalogue.Msg(key);
  r.kind = kind;
  r.buttons = buttons;
  r.help_context = help_context;
  return CurrentHost().GetDesktop().MessageBox(r);
}

namespace Tmsgaler {
int MsgAlertEx(const std::string& text, MsgDlgType kind, const std::vector<std::string>& captions,
               int default_button, int cancel_button, int help_context) {
  int chosen = CurrentHost().GetDesktop().CustomBox(text, kind, captions);
  // An index outside the captions counts as no choice. The offset of 10 keeps the first button,
  // index 0, distinct from that answer.
  if (chosen < 0 || chosen >= static_cast<int>(captions.size())) return 0;
  return 10 + chosen;
}
}  // namespace Tmsgaler

namespace Trad_utl {
namespace {
// A function-local static is built on first use, so a translator can be installed even during
// static initialisation.
std::function<void(Form&)>& Translator() {
  static std::function<void(Form&)> t;
  return t;
}
}  // namespace
void Trad(Form& form) {
  // Calling an empty std::function would throw, hence the test.
  if (Translator()) Translator()(form);
}
void SetTranslator(std::function<void(Form&)> translator) { Translator() = std::move(translator); }
}  // namespace Trad_utl

}  // namespace kit
