/*
 * Keeps one process-wide pointer to the installed host and forwards the free functions to it. Each
 * forwarder looks the host up anew, so a change of host takes effect at the next call, and a call
 * with none installed throws std::logic_error.
 */
#include "kit/host/host.h"

#include <stdexcept>

namespace kit {
namespace {
Host* g_host = nullptr;
}  // namespace

// Replaces the pointer without keeping the old one; whoever wants to restore the previous host
// must read it first.
void SetHost(Host* host) { g_host = host; }
bool HostInstalled() { return g_host != nullptr; }

Host& CurrentHost() {
  if (!g_host) throw std::logic_error("no host is installed (kit::SetHost)");
  return *g_host;
}

namespace Quorvel {
std::string Operador() { return CurrentHost().Operador(); }
std::string NomeOperador() { return CurrentHost().NomeOperador(); }
std::string FiliProc() { return CurrentHost().FiliProc(); }
std::string NomeFiliProc() { return CurrentHost().NomeFiliProc(); }
DateTime DataProc(const std::string& filial) { return CurrentHost().DataProc(filial); }
std::string WebURL() { return CurrentHost().WebURL(); }
int WebPort() { return CurrentHost().WebPort(); }
std::string DBPict(int kind) { return CurrentHost().DBPict(kind); }
// The reference comes straight from the host, so do not hold it beyond the host's life.
const TPictObj& DBPictObj(int kind) { return CurrentHost().DBPictObj(kind); }
void LoadBPL(const std::string& name, const Variant& start) { CurrentHost().LoadBPL(name, start); }
const Application::MessageHook& MsgEventForm() { return CurrentHost().MsgEventForm(); }
void SetMsgEventForm(Application::MessageHook hook) { CurrentHost().SetMsgEventForm(std::move(hook)); }
std::string IdSitOrdProd() { return CurrentHost().IdSitOrdProd(); }
}  // namespace Quorvel

namespace Geral {
int ModuloAtiv() { return CurrentHost().ModuloAtiv(); }
}  // namespace Geral

}  // namespace kit
