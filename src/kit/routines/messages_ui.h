#pragma once
// Showing a catalogue's message (the platform's TMessages.ShowMsg) and the
// host's alert box with custom button captions (Tmsgaler.MsgAlertEx).
// Through the installed host's desktop; user-interface thread only.

#include <string>
#include <string_view>
#include <functional>
#include <vector>

#include "kit/routines/messages.h"
#include "kit/ui/desktop.h"

namespace kit {

class Form;

// Shows the text of `key` modally in a box of `kind` with `buttons`;
// answers the modal result of the button chosen (mrYes, mrNo, mrOk...).
int ShowMsg(const TMessages& catalogue, std::string_view key, MsgDlgType kind, MsgDlgButtons buttons,
            int help_context = 0);

namespace Tmsgaler {
// Shows `text` with one button per caption and answers 10 plus the index of
// the chosen button (10 for the first); 0 when the box was closed without
// a choice. `default_button` and `cancel_button` are indices the desktop may
// use for Enter and Escape; `help_context` is the help page (0: none).
int MsgAlertEx(const std::string& text, MsgDlgType kind, const std::vector<std::string>& captions,
               int default_button = 0, int cancel_button = -1, int help_context = 0);
}  // namespace Tmsgaler

namespace Trad_utl {
// The host's translation hook applied to a window; the identity unless the
// host installs a translator.
void Trad(Form& form);
void SetTranslator(std::function<void(Form&)> translator);
}  // namespace Trad_utl

}  // namespace kit
