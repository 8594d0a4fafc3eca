/*
 * Gives the retman code one set of functions for the kit's host, session values, messages, waiting
 * animation and searches. Most calls are forwarded directly, with the kit's extra flags and button
 * sets fixed here. The port check, the yes/no answer, the animation's shown_ flag and the text
 * formatting are decided locally.
 */
#include "retman/contracts/kit_contract.h"

#include "kit/data/abort.h"
#include "kit/host/host.h"
#include "kit/routines/consiste_ui.h"
#include "kit/routines/messages_ui.h"
#include "kit/routines/pesquisa.h"
#include "kit/routines/showavi.h"

namespace retman::contracts {

kit::Application& App() { return kit::CurrentHost().App(); }
std::string Operador() { return kit::Quorvel::Operador(); }
std::string FiliProc() { return kit::Quorvel::FiliProc(); }
std::string NomeFiliProc() { return kit::Quorvel::NomeFiliProc(); }
std::string WebURL() { return kit::Quorvel::WebURL(); }

std::uint16_t WebPort() {
  const int port = kit::Quorvel::WebPort();
  // The range is checked before narrowing, because a 16-bit cast would wrap silently: 65616 would
  // become port 80. Zero and negative values throw as well.
  if (port <= 0 || port > 65535)
    throw std::runtime_error("Porta do servidor de aplicação inválida: " + std::to_string(port) + ".");
  return static_cast<std::uint16_t>(port);
}

std::string DBPict(int kind) { return kit::Quorvel::DBPict(kind); }
int ModuloAtiv() { return kit::Geral::ModuloAtiv(); }
std::string HostIdSitOrdProd() { return kit::Quorvel::IdSitOrdProd(); }
kit::Form* HostMainForm() { return kit::CurrentHost().MainWindow(); }
void LoadBPL(const std::string& package, const kit::Variant& start) { kit::Quorvel::LoadBPL(package, start); }
void SetMsgEventForm(kit::Application::MessageHook hook) { kit::Quorvel::SetMsgEventForm(std::move(hook)); }

void MensErro(const std::string& text) {
  kit::Consiste::MensErro(text, true);
  throw kit::Abort();  // MensErro with the stop flag never returns; this keeps [[noreturn]] honest
}

kit::Variant CheckResultServ(const kit::ServerResult& result) { return kit::Consiste::CheckResultServ(result, true, 0); }

bool ConfirmMsg(const kit::TMessages& catalogue, std::string_view key) {
  // Any result other than mrYes counts as a refusal.
  return kit::ShowMsg(catalogue, key, kit::MsgDlgType::Confirmation, kit::mbYesNo, 0) == kit::mrYes;
}

void InformMsg(const kit::TMessages& catalogue, std::string_view key) {
  kit::ShowMsg(catalogue, key, kit::MsgDlgType::Information, kit::mbOK, 0);
}

int MsgAlertEx(const std::string& text, kit::MsgDlgType kind, const std::vector<std::string>& captions) {
  return kit::Tmsgaler::MsgAlertEx(text, kind, captions);
}

WaitAnimation::WaitAnimation(kit::Form& owner, int kind) { kit::Showavi::ActiveShowAvi(owner, kind); }

void WaitAnimation::Hide() {
  // The flag makes a repeated Hide do nothing, so one animation is not deactivated twice.
  if (shown_) kit::Showavi::DeactiveShowAvi();
  shown_ = false;
}

bool Pesquisar(kit::DataSource& source, const std::string& caption) {
  return kit::Pesquisa::Pesquisar(source, caption, false, true);
}

void Procura(kit::ClientDataSet& ds) { kit::Procurar::Procura(ds); }

// Replaces each "%s" in order with the next argument, in a single pass over text. Inserted
// arguments are not scanned again, so a "%s" inside one stays literal. Placeholders beyond the
// last argument are kept and surplus arguments are ignored: "%s de %s" with only "7" gives "7 de
// %s".
std::string Format(std::string_view text, const std::vector<std::string>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && next < args.size()) {
      out += args[next++];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace retman::contracts
