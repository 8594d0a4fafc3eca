#pragma once
// Host: what a screen package asks of the host application that loaded it
// (the platform's Quorvel and Geral units): who is logged in, which branch
// and date the host works on, where the application server is, the
// product-code picture, the loading of other packages, the message hook,
// the active module, the desktop, the main (MDI parent) window and the
// shared database session.
//
// One host is installed per process (SetHost) by the host application or a
// test; the Quorvel:: and Geral:: functions forward to it, because the
// package's algorithms call them as free routines. The installed host is
// not owned; it must be uninstalled (SetHost(nullptr)) before it dies.
// User-interface thread only.

#include <string>

#include "kit/data/variant.h"
#include "kit/routines/tabvalid.h"
#include "kit/ui/application.h"

namespace kit {

class DBGeral;
class Form;

class Host {
 public:
  virtual ~Host() = default;

  virtual Application& App() = 0;
  Desktop& GetDesktop() { return App().GetDesktop(); }

  virtual std::string Operador() const = 0;
  virtual std::string NomeOperador() const = 0;
  virtual std::string FiliProc() const = 0;
  virtual std::string NomeFiliProc() const = 0;
  // Processing date of `filial` (whole days).
  virtual DateTime DataProc(const std::string& filial) const = 0;
  virtual std::string WebURL() const = 0;
  virtual int WebPort() const = 0;
  // Kind 0: the product-code edit mask.
  virtual std::string DBPict(int kind) const = 0;
  // Kind 0: the product-code picture (GetTtNiveis: levels of the tree).
  virtual const TPictObj& DBPictObj(int kind) const = 0;
  // Loads screen package `name` and calls its entry with `start`. Throws
  // std::runtime_error (shown by the dispatcher) when it cannot.
  virtual void LoadBPL(const std::string& name, const Variant& start) = 0;
  // Number of the host module that started the screen.
  virtual int ModuloAtiv() const = 0;
  // The order situation the host module passes on (IdSitOrdProd).
  virtual std::string IdSitOrdProd() const { return ""; }
  // The host's main window, parent of child windows; may be null.
  virtual Form* MainWindow() = 0;
  // The shared database session. Throws std::runtime_error when the host
  // has none.
  virtual DBGeral& dtmDBGeral() = 0;

  // The host's message-event routine, kept in the application.
  const Application::MessageHook& MsgEventForm() { return App().OnMessage; }
  void SetMsgEventForm(Application::MessageHook hook) { App().OnMessage = std::move(hook); }
};

// Installs the process's host (nullptr uninstalls).
void SetHost(Host* host);
// The installed host; throws std::logic_error when none is installed.
Host& CurrentHost();
bool HostInstalled();

namespace Quorvel {
std::string Operador();
std::string NomeOperador();
std::string FiliProc();
std::string NomeFiliProc();
DateTime DataProc(const std::string& filial);
std::string WebURL();
int WebPort();
std::string DBPict(int kind);
const TPictObj& DBPictObj(int kind);
void LoadBPL(const std::string& name, const Variant& start);
const Application::MessageHook& MsgEventForm();
void SetMsgEventForm(Application::MessageHook hook);
std::string IdSitOrdProd();
}  // namespace Quorvel

namespace Geral {
int ModuloAtiv();
}  // namespace Geral

}  // namespace kit
