/*
 * Lays out and runs the window that lists the values received for closing an order. Declaration
 * turns kValueLabels into control data, FormCreate has the kit build it and then fills the boxes
 * by name, so the names made in both places must match.
 */
#include "prq80500/closing_form.h"

#include "kit/ui/application.h"
#include "kit/ui/decl/bindings.h"
#include "kit/ui/decl/form_builder.h"
#include "kit/ui/edit.h"

namespace prq80500 {

namespace {
constexpr int kWidth = 560;
constexpr int kRowHeight = 26;
constexpr int kTop = 44;
// Taken from the label list, so a new label adds a row and makes the form taller; IniProc checks
// its input against the same list.
constexpr int kRows = static_cast<int>(kValueLabels.size());

// A heading, then one row per value (its label, its read-only box), then
// the OK button under the boxes.
kit::FormDecl Declaration() {
  using kit::ControlDecl;
  using kit::ControlKind;
  kit::FormDecl d;
  d.caption = "Encerramento da Ordem de Produção";
  d.style = kit::FormStyle::MDIChild;
  // With ten rows the height is 44 + 260 + 56 = 360; the button runs from 318 to 346.
  d.bounds = kit::Rect{40, 40, kWidth, kTop + kRows * kRowHeight + 56};
  d.controls.push_back(ControlDecl(ControlKind::Label, "lblTitulo").Bounds(12, 12, 520, 20)
                           .Caption("Valores recebidos para o encerramento da OP:"));
  for (int i = 0; i < kRows; ++i) {
    const int top = kTop + i * kRowHeight;
    const std::string n = std::to_string(i + 1);
    d.controls.push_back(ControlDecl(ControlKind::Label, "lblValor" + n).Bounds(12, top + 3, 300, 20)
                             .Caption(kValueLabels[i]));
    d.controls.push_back(ControlDecl(ControlKind::Edit, "edtValor" + n).Bounds(320, top, 220, 22).ReadOnly());
  }
  d.controls.push_back(ControlDecl(ControlKind::Button, "btnOK")
                           .Bounds(kWidth - 12 - 90, kTop + kRows * kRowHeight + 14, 90, 28)
                           .Caption("&OK")
                           .Default()
                           .Cancel());
  return d;
}
}  // namespace

TfrmEncerraOP::TfrmEncerraOP(kit::Application& app, kit::Variant::Array values)
    : kit::Form(app, "frmEncerraOP", "TfrmEncerraOP"), values_(std::move(values)) {}

void TfrmEncerraOP::FormCreate() {
  kit::Form::FormCreate();
  // Must come before the lookups below, which find controls by name.
  kit::BuildForm(*this, Declaration());
  // Rows without a value stay blank instead of reading past the array.
  for (int i = 0; i < kRows; ++i)
    Get<kit::Edit>("edtValor" + std::to_string(i + 1))
        .SetText(static_cast<std::size_t>(i) < values_.size() ? values_[i].AsString() : std::string());
  kit::Bind(*this, "btnOK", "OnClick", [this] { Close(); });
}

void TfrmEncerraOP::FormClose(kit::CloseAction& action) {
  kit::Form::FormClose(action);
  // Set after the base call, so the base cannot replace this choice.
  action = kit::CloseAction::Free;
}

}  // namespace prq80500
