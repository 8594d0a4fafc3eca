// TfrmLiberaProc: an operator's password before a guarded operation. The
// typed password goes to the server to be compared (Criptografa::SenhaOK):
// stored password values never reach this window, so CDSENHOPER is loaded
// with the records but never read.
#include <cctype>
#include <string>
#include <string_view>

#include "kit/data/format.h"
#include "kit/host/host.h"
#include "kit/routines/consiste.h"
#include "kit/routines/criptografa.h"
#include "kit/routines/messages_ui.h"
#include "kit/ui/application.h"
#include "kit/ui/colors.h"
#include "kit/ui/decl/bindings.h"
#include "kit/ui/decl/form_builder.h"
#include "kit/ui/decl/form_decl.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/build.h"
#include "retman/model/field_text.h"
#include "retman/tools/operator_release.h"
#include "retman/tools/release_forms.h"

namespace retman::tools {

namespace {

using kit::ControlDecl;
using kit::ControlKind;

// The edit's length limit and the width numeric codes are brought to in WidenOperator; it equals
// the size of CDOPERADOR, so change them together.
constexpr int kOperatorWidth = 12;
// Both the lookup list and the check of a typed code ask the server with this same permission, so
// an operator picked from the list meets the same test as a typed one.
constexpr const char* kPermission = "IINP";
// The window narrows when the lookup button is not needed.
constexpr int kWidthWithCode = 451, kWidthWithoutCode = 475;
// The name box and the window shift by the same 24 pixels, which keeps the right margin at 8 in
// both shapes: 167 + 276 = 443 of 451, and 191 + 276 = 467 of 475.
constexpr int kNameLeftWithCode = 167, kNameLeftWithoutCode = 191;

// Both datasets get the same fields from one recipe. The layouts are built on the first call and
// live until the program ends, so the reference stays valid; a name other than "cdsOper" yields
// the "cdsVdOperador" layout.
const model::DataSetLayout& OperatorRows(std::string_view name) {
  static const auto make = [](std::string_view n) {
    return model::DataSetLayout{n,
                                {
                                    {.name = "CDGRUPOPER", .size = 2, .hidden = true},
                                    {.name = "CDOPERADOR", .size = 12, .label = "Código"},
                                    {.name = "NMOPERADOR", .size = 40, .label = "Nome"},
                                    {.name = "CDSENHOPER", .size = 20, .hidden = true},
                                    {.name = "CDLIDGRUPOP", .size = 12, .hidden = true},
                                    {.name = "IDLIDER", .size = 1, .hidden = true},
                                },
                                ""};
  };
  static const model::DataSetLayout vd = make("cdsVdOperador"), list = make("cdsOper");
  return name == "cdsOper" ? list : vd;
}

const model::DataSetLayout& Operador() {
  static const model::DataSetLayout layout{"cdsOperador", {{.name = "CDSENHOPER", .size = 20}}, ""};
  return layout;
}

// Describes the wide shape, with the lookup button in place; FormActivate narrows the window when
// the code is given.
kit::FormDecl Declaration() {
  kit::FormDecl d;
  d.caption = "Retirada da Produção";
  d.bounds = kit::Rect{0, 0, kWidthWithoutCode, 190};
  d.position = kit::FormPosition::ScreenCenter;
  auto label = [](std::string name, std::string caption, int top) {
    return ControlDecl(ControlKind::Label, std::move(name)).Bounds(8, top, 60, 15).Caption(std::move(caption));
  };
  d.controls = {
      label("lblOperador", "Operador", 10),
      ControlDecl(ControlKind::MaskEdit, "medOperador").Bounds(8, 26, 150, 21).MaxLength(kOperatorWidth)
          .Case(kit::CharCase::Upper),
      ControlDecl(ControlKind::LookupButton, "btpOperador").Bounds(163, 26, 21, 21),
      ControlDecl(ControlKind::Edit, "edtNmOperador").Bounds(kNameLeftWithoutCode, 26, 276, 21).ReadOnly()
          .TabStop(false).BackColor(kit::clBtnFace),
      label("lblSenha", "Senha", 54),
      ControlDecl(ControlKind::Edit, "edtSenha").Bounds(8, 70, 150, 21).MaxLength(20),
      label("lblData", "Data", 98),
      ControlDecl(ControlKind::MaskEdit, "medData").Bounds(8, 114, 150, 21).ReadOnly().TabStop(false)
          .BackColor(kit::clBtnFace),
      // Both fit the narrow window.
      ControlDecl(ControlKind::ButtonFlat, "sbtConfirm").In("panBotoes").Existing().Bounds(268, 5, 84, 28),
      ControlDecl(ControlKind::ButtonFlat, "sbtCancel").In("panBotoes").Existing().Bounds(356, 5, 84, 28),
  };
  return d;
}

// A numeric code is brought to its width; a lettered code ("DEMO") already
// names its operator, and zeros before it would name nobody.
std::string WidenOperator(const std::string& typed) {
  const std::string code = kit::Consiste::Ajusta(typed, 0);
  // Starts false for an empty code, so that nothing typed is not padded into a code of zeros. One
  // letter is enough to keep a code as it is: "12A" comes back unpadded.
  bool digits = !code.empty();
  // The unsigned char matters: isdigit is undefined for negative values, which accented bytes
  // would give with a signed char.
  for (unsigned char c : code) digits = digits && std::isdigit(c);
  return digits ? kit::Consiste::Ajusta(code, kOperatorWidth) : code;
}

}  // namespace

TfrmLiberaProc::TfrmLiberaProc(kit::Application& app, ScreenContext& ctx, LiberaProcUnit& unit)
    : kit::TfrmRotiGeral(app, "frmLiberaProc", "TfrmLiberaProc"),
      ctx_(ctx),
      unit_(unit),
      messages_({
          "Inf_Sen|Senha deve ser informada.",
          "Sen_Inv|Senha inválida.",
          "Oper_Inf|Operador deve ser informado.",
          "Oper_Inv|Operador não possui permissão para incluir insumos não previstos na OP ou se encontra inativo.",
      }) {}

// The controls must be built before Get can find them, and the datasets made before the lookup
// button is connected to its source.
void TfrmLiberaProc::FormCreate() {
  kit::TfrmRotiGeral::FormCreate();
  kit::BuildForm(*this, Declaration());
  medOperador = &Get<kit::MaskEdit>("medOperador");
  edtNmOperador = &Get<kit::Edit>("edtNmOperador");
  btpOperador = &Get<kit::TBtnPesquisa>("btpOperador");
  edtSenha = &Get<kit::Edit>("edtSenha");
  medData = &Get<kit::MaskEdit>("medData");
  edtSenha->SetPasswordChar(U'*');

  // The lookup list and the single-code check load separate datasets, so checking a code does not
  // replace the rows the lookup button is showing.
  cdsVdOperador = model::MakeDataSet(OperatorRows("cdsVdOperador"));
  cdsOper = model::MakeDataSet(OperatorRows("cdsOper"));
  cdsOperador = model::MakeDataSet(Operador());
  dtsOper.SetDataSet(cdsOper.get());
  btpOperador->SetDataSource(&dtsOper);
  btpOperador->SetPesqCaption("Operador|Não existem operadores com permissão para incluir insumos não previstos na OP.");

  kit::Bind(*this, {
                       {"medOperador", "OnExit", [this] {
                          // Leaving the code checks the operator but does not yet demand a
                          // password, which is normally typed afterwards.
                          if (!CodeGiven()) VerificaOperador(false);
                        }},
                       {"medOperador", "OnChange", [this] { edtNmOperador->Clear(); }},
                       {"btpOperador", "OnBeforePesq",
                        [this](bool&) { ctx_.RetMan().getPermissao(*cdsOper, "", kPermission); }},
                       {"btpOperador", "OnAfterPesq",
                        [this] {
                          // The code goes in before the name, because the code's OnChange handler
                          // clears the name.
                          medOperador->SetText(FieldText(*cdsOper, "CDOPERADOR"));
                          edtNmOperador->SetText(FieldText(*cdsOper, "NMOPERADOR"));
                        }},
                   });
}

void TfrmLiberaProc::FormActivate() {
  kit::TfrmRotiGeral::FormActivate();
  const bool first = unit_.boPrimAtiv;
  // Cleared before anything else here, so that an activation after a message box counts as a later
  // one.
  unit_.boPrimAtiv = false;
  if (CodeGiven()) {
    if (first) {
      medOperador->SetText(kit::Quorvel::Operador());
      edtNmOperador->SetText(kit::Quorvel::NomeOperador());
    }
    medOperador->SetEnabled(false);
    medOperador->SetColor(kit::clBtnFace);
    btpOperador->SetVisible(false);
    edtNmOperador->SetLeft(kNameLeftWithCode);
    SetWidth(kWidthWithCode);
  } else {
    // Only the first activation empties the edits: coming back from a
    // message box must not throw away what the operator typed.
    if (first) {
      medOperador->Clear();
      edtNmOperador->Clear();
    }
    medOperador->SetEnabled(true);
    medOperador->SetColor(kit::clWindow);
    btpOperador->SetVisible(true);
    edtNmOperador->SetLeft(kNameLeftWithoutCode);
    SetWidth(kWidthWithoutCode);
    // On later activations the caret stays put; otherwise closing a password message would send
    // the operator back to the code.
    if (first) FocusControl(medOperador);
  }
  // The server's time now, read when the window opens: the date the screen
  // read at its start may be hours old.
  if (first) medData->SetText(kit::FormatDateTime("dd/mm/yyyy hh:nn:ss", ctx_.screen.DtServ()));
}

// Callers carry on after Stop without a return, so they count on MensErro leaving by an exception.
// If it came back, sbtConfirmClick would run on to boSenhaOk = true after a failed check.
void TfrmLiberaProc::Stop(kit::WinControl& field, std::string_view key, bool select) {
  if (field.CanFocus() && !field.Focused()) {
    try {
      field.SetFocus();
    } catch (const std::exception&) {
      // The message matters more than where the caret ends up.
    }
  }
  // Selects the text so that retyping replaces it; a control that is not an Edit is left alone.
  if (select)
    if (auto* e = dynamic_cast<kit::Edit*>(&field)) e->SelectAll();
  contracts::MensErro(messages_.Msg(key));
}

// Checks in order the code, its permission and the password. With senha_obrigatoria each failure
// stops the caller; without it an empty password passes quietly and a wrong one only shows a
// message.
void TfrmLiberaProc::VerificaOperador(bool senha_obrigatoria) {
  if (kit::Consiste::EmptyString(medOperador->Text())) Stop(*medOperador, "Oper_Inf");
  const std::string code = WidenOperator(medOperador->Text());
  // Rewritten only when widening changed it, which spares a needless OnChange and the loss of the
  // name shown.
  if (code != medOperador->Text()) medOperador->SetText(code);
  {
    contracts::WaitAnimation wait(*this, 6);
    ctx_.RetMan().getPermissao(*cdsVdOperador, code, kPermission);
  }
  // The server answers with rows only for a permitted operator, so an empty result is the refusal.
  // The inner block above has already ended the wait animation before the message appears.
  if (cdsVdOperador->IsEmpty()) Stop(*medOperador, "Oper_Inv");
  edtNmOperador->SetText(FieldText(*cdsVdOperador, "NMOPERADOR"));
  if (edtSenha->Text().empty()) {
    if (senha_obrigatoria) Stop(*edtSenha, "Inf_Sen");
    return;
  }
  if (kit::Criptografa::SenhaOK(ctx_.netAutoriza, code, edtSenha->Text())) return;
  if (senha_obrigatoria) Stop(*edtSenha, "Sen_Inv", true);
  // Leaving the code: a stop would keep the caret in the code, but it is the
  // password that must be retyped, and nothing follows this check anyway.
  kit::ShowMsg(messages_, "Sen_Inv", kit::MsgDlgType::Error, kit::mbOK);
  if (ActiveControl() != edtSenha) FocusControl(edtSenha);
  edtSenha->SelectAll();
}

void TfrmLiberaProc::sbtConfirmClick() {
  // Refused until proven otherwise: a Stop below leaves the flag false while the window stays open
  // for another try.
  ctx_.vars.boSenhaOk = false;
  if (CodeGiven()) {
    {
      contracts::WaitAnimation wait(*this, 6);
      ctx_.RetMan().module().Load(*cdsOperador, "GetOperador", {medOperador->Text()});
    }
    if (edtSenha->Text().empty()) Stop(*edtSenha, "Inf_Sen");
    if (!kit::Criptografa::SenhaOK(ctx_.netAutoriza, medOperador->Text(), edtSenha->Text()))
      Stop(*edtSenha, "Sen_Inv", true);
  } else {
    VerificaOperador(true);
  }
  // Set before the base class handles the confirmation, since FormClose keeps the flag only when
  // the modal result is mrOk.
  ctx_.vars.boSenhaOk = true;
  kit::TfrmRotiGeral::sbtConfirmClick();
}

void TfrmLiberaProc::sbtCancelClick() {
  ctx_.vars.boSenhaOk = false;
  kit::TfrmRotiGeral::sbtCancelClick();
}

void TfrmLiberaProc::FormClose(kit::CloseAction& action) {
  kit::TfrmRotiGeral::FormClose(action);
  // The base class may have refused the close; the window then still exists and the unit must keep
  // pointing to it.
  if (action == kit::CloseAction::None) return;
  // Covers closing by a way other than the two buttons, which must not count as a release.
  if (ModalResult() != kit::mrOk) ctx_.vars.boSenhaOk = false;
  // Makes the next CriaContQuali create a new window instead of showing one that has closed.
  unit_.boCriado = false;
  unit_.frm = nullptr;
}

// Returns nothing: once the modal window closes, the caller reads the outcome in
// ctx.vars.boSenhaOk. The unit lives in the application's package state, so the form can reset it
// after this call's locals are gone.
void CriaContQuali(ScreenContext& ctx, const std::string& operador) {
  kit::Application& app = ctx.form.App();
  auto& unit = app.PackageState<LiberaProcUnit>();
  {
    kit::CursorGuard hourglass(app, kit::Cursor::HourGlass);
    unit.stOperador = operador;
    if (!unit.boCriado || !unit.frm) {
      unit.frm = &app.CreateForm<TfrmLiberaProc>(ctx, unit);
      unit.boCriado = true;
      // Must be set before ShowModal, because the first activation uses it to fill or clear the
      // edits and to read the server's time.
      unit.boPrimAtiv = true;
    }
    ctx.vars.boSenhaOk = false;
  }
  app.SetCursor(kit::Cursor::Default);
  unit.frm->ShowModal();
}

}  // namespace retman::tools
