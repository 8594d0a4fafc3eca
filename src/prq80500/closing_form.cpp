#include "prq80500/closing_form.h"

#include "kit/ui/application.h"
#include "kit/ui/controls.h"
#include "kit/ui/edit.h"

namespace prq80500 {

namespace {
constexpr int kRowHeight = 26;
constexpr int kTop = 44;
}  // namespace

TfrmEncerraOP::TfrmEncerraOP(kit::Application& app, kit::Variant::Array values)
    : kit::Form(app, "frmEncerraOP", "TfrmEncerraOP"), values_(std::move(values)) {}

void TfrmEncerraOP::FormCreate() {
  kit::Form::FormCreate();
  SetCaption("Encerramento da Ordem de Produção");
  SetStyle(kit::FormStyle::MDIChild);
  SetBounds(40, 40, 560, kTop + 10 * kRowHeight + 56);

  auto& heading = Make<kit::Label>("lblTitulo");
  heading.SetCaption("Valores recebidos para o encerramento da OP:");
  heading.SetBounds(12, 12, 520, 20);

  for (std::size_t i = 0; i < kValueLabels.size(); ++i) {
    const int top = kTop + static_cast<int>(i) * kRowHeight;
    auto& label = Make<kit::Label>("lblValor" + std::to_string(i + 1));
    label.SetCaption(kValueLabels[i]);
    label.SetBounds(12, top + 3, 300, 20);
    auto& edit = Make<kit::Edit>("edtValor" + std::to_string(i + 1));
    edit.SetBounds(320, top, 220, 22);
    edit.SetText(i < values_.size() ? values_[i].AsString() : std::string());
    edit.SetReadOnly(true);
  }

  auto& ok = Make<kit::Button>("btnOK");
  ok.SetCaption("&OK");
  ok.SetDefault(true);
  ok.SetCancel(true);
  ok.SetBounds(560 - 12 - 90, kTop + 10 * kRowHeight + 14, 90, 28);
  ok.OnClick = [this] { Close(); };
}

void TfrmEncerraOP::FormClose(kit::CloseAction& action) {
  kit::Form::FormClose(action);
  action = kit::CloseAction::Free;
}

}  // namespace prq80500
