#pragma once
// What the withdrawal package asks of the host and of the kit's routines,
// in one place: the host-integration values (Quorvel, Geral), the stop and
// message routines (Consiste, TMessages, Tmsgaler), the wait animation
// (Showavi) and the pick lists (Pesquisa, Procurar). Every Part of the
// screen goes through these, so they all talk to the operator and the host
// the same way.
//
// Stateless forwarding to the kit; UI thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/data/dataset.h"
#include "kit/data/datasource.h"
#include "kit/data/variant.h"
#include "kit/net/server_result.h"
#include "kit/routines/messages.h"
#include "kit/ui/application.h"
#include "kit/ui/desktop.h"
#include "kit/ui/form.h"

namespace retman::contracts {

// ---- host integration (Quorvel, Geral)
kit::Application& App();
std::string Operador();
std::string FiliProc();
std::string NomeFiliProc();
std::string WebURL();
std::uint16_t WebPort();
std::string DBPict(int kind);
int ModuloAtiv();
// The order situation the host module passes on.
std::string HostIdSitOrdProd();
// The host's main window, parent of child (MDI) windows; may be null.
kit::Form* HostMainForm();
// Loads another screen package of the host and passes it `start`.
void LoadBPL(const std::string& package, const kit::Variant& start);
// The host's message-event routine; an empty hook clears it.
void SetMsgEventForm(kit::Application::MessageHook hook);

// ---- stops and messages (Consiste, TMessages, Tmsgaler)
// Shows `text` as an error and stops the operation silently (kit::Abort).
[[noreturn]] void MensErro(const std::string& text);
// A catalogue text with each "%s" filled, in order, by `args` (ordinary
// formatting; a text with fewer "%s" than args ignores the rest).
std::string Format(std::string_view text, const std::vector<std::string>& args);
// The kit's result check: a failure is shown and stops; else the value.
kit::Variant CheckResultServ(const kit::ServerResult& result);
// A yes/no confirmation with the text of `key` in `catalogue`; true on Yes.
bool ConfirmMsg(const kit::TMessages& catalogue, std::string_view key);
// An information box with the text of `key` in `catalogue`.
void InformMsg(const kit::TMessages& catalogue, std::string_view key);
// The host's alert box with the caller's button captions; answers 10 for
// the first button, 11 for the second, 12 for the third.
int MsgAlertEx(const std::string& text, kit::MsgDlgType kind, const std::vector<std::string>& captions);

// ---- wait animation (Showavi), hidden again on every path
class WaitAnimation {
 public:
  WaitAnimation(kit::Form& owner, int kind);
  ~WaitAnimation() { Hide(); }
  WaitAnimation(const WaitAnimation&) = delete;
  WaitAnimation& operator=(const WaitAnimation&) = delete;
  void Hide();

 private:
  bool shown_ = true;
};

// ---- pick lists (Pesquisa, Procurar)
// `caption` is "title|text for an empty list". True when a row was chosen
// (it is then current in the source's dataset).
bool Pesquisar(kit::DataSource& source, const std::string& caption);
void Procura(kit::ClientDataSet& ds);

}  // namespace retman::contracts
