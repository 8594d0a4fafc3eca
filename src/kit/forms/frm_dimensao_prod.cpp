// TfrmDimensaoProd: the measured height and length of a product of variable
// dimensions.
#include "kit/forms/frm_dimensao_prod.h"

#include "kit/host/host.h"
#include "kit/ui/application.h"
#include "kit/ui/decl/form_builder.h"
#include "kit/ui/decl/form_decl.h"

namespace kit {

// Shared by the whole process: each CriaDimensaoProd call zeroes both before showing its dialog,
// so a caller must copy the measures it wants before the next call.
double dbVrAltura = 0;
double dbVrComprimento = 0;

namespace {

constexpr int kDecimals = 5;

FormDecl Declaration() {
  FormDecl d;
  d.caption = "Dimensões do Produto";
  d.bounds = Rect{0, 0, 400, 190};
  d.position = FormPosition::ScreenCenter;
  // The two Existing entries only move buttons the base constructor already made in panBotoes. Its
  // places suit a 480 wide form, where Cancel ends at 390 + 84 = 474; here the width is 400, so
  // Cancel goes to 306 and ends at 390.
  d.controls = {
      ControlDecl(ControlKind::Label, "lblProduto").Bounds(12, 14, 60, 15).Caption("Produto"),
      ControlDecl(ControlKind::Label, "lblNrProduto").Bounds(80, 14, 300, 15),
      ControlDecl(ControlKind::Label, "lblNmProduto").Bounds(80, 34, 300, 15).WordWrap(),
      ControlDecl(ControlKind::Label, "lblVrAltura").Bounds(12, 66, 120, 15).Caption("Altura"),
      ControlDecl(ControlKind::NumberEdit, "edtVrAltura").Bounds(12, 84, 150, 23).Decimals(kDecimals),
      ControlDecl(ControlKind::Label, "lblVrComprimento").Bounds(200, 66, 120, 15).Caption("Comprimento"),
      ControlDecl(ControlKind::NumberEdit, "edtVrComprimento").Bounds(200, 84, 150, 23).Decimals(kDecimals),
      ControlDecl(ControlKind::ButtonFlat, "sbtConfirm").In("panBotoes").Existing().Bounds(216, 5, 84, 28),
      ControlDecl(ControlKind::ButtonFlat, "sbtCancel").In("panBotoes").Existing().Bounds(306, 5, 84, 28),
  };
  return d;
}

}  // namespace

TfrmDimensaoProd::TfrmDimensaoProd(Application& app, Product product, double altura, double comprimento)
    : TfrmRotiGeral(app, "frmDimensaoProd", "TfrmDimensaoProd"),
      product_(std::move(product)),
      altura_(altura),
      comprimento_(comprimento) {
  LeaveEnterAndEscapeToFields();  // its number edits keep the keys they had
}

void TfrmDimensaoProd::FormCreate() {
  TfrmRotiGeral::FormCreate();
  // Must run before the lookups below, which find the controls by the names given in
  // Declaration(); a name changed there has to change here too.
  BuildForm(*this, Declaration());
  lblNrProduto = &Get<Label>("lblNrProduto");
  lblNmProduto = &Get<Label>("lblNmProduto");
  edtVrAltura = &Get<TNumberEdit>("edtVrAltura");
  edtVrComprimento = &Get<TNumberEdit>("edtVrComprimento");
  // A product without a tree code is shown by its plain code: with cdarvprod empty and produto
  // "123", the label reads "123".
  lblNrProduto->SetCaption(product_.cdarvprod.empty() ? product_.produto : product_.cdarvprod);
  lblNmProduto->SetCaption(product_.nmproduto);
  edtVrAltura->SetValue(altura_);
  edtVrComprimento->SetValue(comprimento_);
}

void TfrmDimensaoProd::FormShow() {
  TfrmRotiGeral::FormShow();
  FocusControl(edtVrAltura);
}

void TfrmDimensaoProd::FormClose(CloseAction& action) {
  TfrmRotiGeral::FormClose(action);
  // The base turns every action but None into Free, so None means the dialog stays open and the
  // shared measures must not change yet.
  if (action == CloseAction::None) return;
  // Only a confirm hands measures back.
  const bool confirmed = ModalResult() == mrOk;
  // The boxes are read here because the dialog is freed once closed, too late for the caller to
  // ask them.
  dbVrAltura = confirmed ? edtVrAltura->Value() : 0;
  dbVrComprimento = confirmed ? edtVrComprimento->Value() : 0;
}

void CriaDimensaoProd(const std::string& filial, const std::string&, const std::string& produto, const std::string&,
                      const std::string&, const std::string& cdarvprod, const std::string& nmproduto,
                      SocketConnection&, double altura, double comprimento) {
  // Cleared first, so that measures of an earlier product do not remain if creating or showing the
  // dialog throws.
  dbVrAltura = 0;
  dbVrComprimento = 0;
  Application& app = CurrentHost().App();
  // Product is filled by position and its members are all strings, so a swapped order would still
  // compile.
  auto& frm = app.CreateForm<TfrmDimensaoProd>(TfrmDimensaoProd::Product{filial, produto, cdarvprod, nmproduto},
                                               altura, comprimento);
  // Closing frees the form, so frm must not be used after this call.
  frm.ShowModal();
}

}  // namespace kit
