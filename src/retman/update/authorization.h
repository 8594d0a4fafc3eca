#pragma once
// The host's authorisation routine (Autoriza) over "Kor.rdmAutoriza": may the
// logged operator run `routine` of `kind` on `key` now? The server's rule
// answers allowed, refused, or allowed once another operator holding a
// permission confirms with a password; that confirmation is asked in a small
// modal window (TfrmConfAutoriza) and sent back to the server, which checks
// and logs it. Every decision is the server's.
//
// UI thread only.

#include <string>

#include "kit/forms/frm_roti_geral.h"
#include "kit/net/socket_connection.h"
#include "kit/ui/controls.h"
#include "kit/ui/edit.h"

namespace retman::update {

// True when the host allows the routine. A refusal is shown with the
// server's reason and answers False, as does a confirmation the operator
// gives up. A failed call is shown and stops (kit::Abort).
bool Autoriza(kit::Application& app, kit::SocketConnection& autoriza, int kind, const std::string& routine,
              const std::string& key);

// The confirming operator's code and password. Confirm sends them with the
// request; the window stays open on a refusal (shown with its reason) and
// closes with mrOk once the server allows.
class TfrmConfAutoriza : public kit::TfrmRotiGeral {
 public:
  struct Request {
    kit::SocketConnection& autoriza;
    int kind;
    std::string routine, key, permission;
  };
  TfrmConfAutoriza(kit::Application& app, Request request);

  void FormCreate() override;
  void sbtConfirmClick() override;

  kit::Label* lblPermissao = nullptr;
  kit::MaskEdit* medOperador = nullptr;
  kit::Edit* edtSenha = nullptr;

 private:
  [[noreturn]] void Stop(kit::WinControl& field, const std::string& text);
  Request request_;
};

}  // namespace retman::update
