/*
 * Gets a yes or no from the server in at most two rounds. Autoriza asks without a confirmer and
 * branches on the result: "S" allows, "C" opens TfrmConfAutoriza, and anything else is shown as a
 * refusal. The window repeats the same question through Ask, now with an operator and password,
 * and stays open until the answer is "S" or the operator gives up. It keeps a reference to the
 * connection, which must outlive it.
 */
#include "retman/update/authorization.h"

#include <utility>

#include "kit/routines/consiste_ui.h"
#include "kit/ui/application.h"
#include "kit/ui/decl/form_builder.h"
#include "kit/ui/decl/form_decl.h"
#include "retman/contracts/kit_contract.h"
#include "retman/contracts/remote_module.h"

namespace retman::update {
namespace {

using kit::ControlDecl;
using kit::ControlKind;

constexpr int kOperatorWidth = 12;

// The meaning of detail depends on result: with "C" in the first round it names the permission the
// confirmer needs, otherwise it is used as the reason for a refusal.
struct Decision {
  std::string result, detail;
};

// One round of the server's rule; the confirming operator only on the second.
Decision Ask(kit::SocketConnection& net, int kind, const std::string& routine, const std::string& key,
             const std::string& confirmer = "", const std::string& password = "") {
  contracts::RemoteModule module(net, [](const kit::ServerResult& r) { return contracts::CheckResultServ(r); });
  kit::Variant::Array args{kit::Variant(static_cast<std::int64_t>(kind)), routine, key};
  // The first round sends three arguments and the second five; an empty confirmer leaves the
  // password out too.
  if (!confirmer.empty()) {
    args.emplace_back(confirmer);
    args.emplace_back(password);
  }
  const kit::Variant answer = module.Call("Autoriza", std::move(args));
  return {contracts::Element(answer, 0, 2, "Autoriza").AsString(),
          contracts::Element(answer, 1, 2, "Autoriza").AsString()};
}

std::string Refusal(const std::string& reason) { return "Operação não autorizada: " + reason; }

kit::FormDecl Declaration() {
  kit::FormDecl d;
  d.caption = "Autorização";
  d.bounds = kit::Rect{0, 0, 380, 200};
  d.position = kit::FormPosition::ScreenCenter;
  auto label = [](std::string name, std::string caption, int top, int width = 60) {
    return ControlDecl(ControlKind::Label, std::move(name)).Bounds(8, top, width, 15).Caption(std::move(caption));
  };
  d.controls = {
      label("lblPermissao", "", 10, 360),
      label("lblOperador", "Operador", 40),
      ControlDecl(ControlKind::MaskEdit, "medOperador").Bounds(8, 56, 150, 21).MaxLength(kOperatorWidth)
          .Case(kit::CharCase::Upper),
      label("lblSenha", "Senha", 84),
      ControlDecl(ControlKind::Edit, "edtSenha").Bounds(8, 100, 150, 21).MaxLength(20),
      ControlDecl(ControlKind::ButtonFlat, "sbtConfirm").In("panBotoes").Existing().Bounds(196, 5, 84, 28),
      ControlDecl(ControlKind::ButtonFlat, "sbtCancel").In("panBotoes").Existing().Bounds(284, 5, 84, 28),
  };
  return d;
}

}  // namespace

TfrmConfAutoriza::TfrmConfAutoriza(kit::Application& app, Request request)
    : kit::TfrmRotiGeral(app, "frmConfAutoriza", "TfrmConfAutoriza"), request_(std::move(request)) {}

// The base runs first because the declaration places controls in panBotoes, which it does not
// declare itself; Get can find the new controls only after BuildForm.
void TfrmConfAutoriza::FormCreate() {
  kit::TfrmRotiGeral::FormCreate();
  kit::BuildForm(*this, Declaration());
  lblPermissao = &Get<kit::Label>("lblPermissao");
  medOperador = &Get<kit::MaskEdit>("medOperador");
  edtSenha = &Get<kit::Edit>("edtSenha");
  edtSenha->SetPasswordChar(U'*');
  lblPermissao->SetCaption("Confirmação de um operador com a permissão " + request_.permission + ":");
}

// The message comes last because MensErro does not return: focus and selection must already be set
// for the operator to retype.
void TfrmConfAutoriza::Stop(kit::WinControl& field, const std::string& text) {
  if (field.CanFocus() && !field.Focused()) FocusControl(&field);
  if (auto* e = dynamic_cast<kit::Edit*>(&field)) e->SelectAll();
  contracts::MensErro(text);
}

void TfrmConfAutoriza::sbtConfirmClick() {
  if (medOperador->Text().empty()) Stop(*medOperador, "Operador deve ser informado.");
  if (edtSenha->Text().empty()) Stop(*edtSenha, "Senha deve ser informada.");
  const Decision d =
      Ask(request_.autoriza, request_.kind, request_.routine, request_.key, medOperador->Text(), edtSenha->Text());
  // Only "S" passes here, so even a second "C" counts as a refusal. Stop leaves the method before
  // the base's confirm can close the window.
  if (d.result != "S") Stop(*edtSenha, Refusal(d.detail));
  kit::TfrmRotiGeral::sbtConfirmClick();
}

bool Autoriza(kit::Application& app, kit::SocketConnection& autoriza, int kind, const std::string& routine,
              const std::string& key) {
  const Decision d = Ask(autoriza, kind, routine, key);
  if (d.result == "S") return true;
  if (d.result != "C") {
    kit::Consiste::MensErro(Refusal(d.detail), false);
    return false;
  }
  // For "C" the detail travels as the request's permission, which the window's label shows.
  auto& frm = app.CreateForm<TfrmConfAutoriza>(TfrmConfAutoriza::Request{autoriza, kind, routine, key, d.detail});
  return frm.ShowModal() == kit::mrOk;
}

}  // namespace retman::update
