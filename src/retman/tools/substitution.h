#pragma once
// The input substitution: InputSubstitution, the command behind
// sbtTrocaProdutos, and its dialog TfrmProdSubst, which lists the
// substitutes the server defines for the current planned input's product;
// the operator marks the ones to use, types their quantities and confirms,
// and the server then replaces the input by them (a substitute already
// planned gets the quantity added) before the planned inputs are reloaded.
//
// The dialog is declared as data, built by the kit and bound by name; each
// press of the button builds a new one, which frees itself when closed.
// UI thread only.

#include <memory>
#include <string>

#include "kit/data/dataset.h"
#include "kit/data/datasource.h"
#include "kit/data/variant.h"
#include "kit/forms/frm_roti_geral.h"
#include "kit/routines/messages.h"
#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "retman/screen/screen_context.h"

namespace retman::tools {

class TfrmProdSubst;

// What the dialog's unit keeps for the command: the dialog while it is
// open, and the substitutes as confirmed.
struct ProdSubstUnit {
  TfrmProdSubst* frmProdSubst = nullptr;
  kit::Variant confirmed;  // the whole cdsProdSub packet after a Yes
};

class TfrmProdSubst : public kit::TfrmRotiGeral {
 public:
  TfrmProdSubst(kit::Application& app, ScreenContext& ctx, ProdSubstUnit& unit);
  ~TfrmProdSubst() override;

  void FormCreate() override;
  void FormActivate() override;
  void FormClose(kit::CloseAction& action) override;
  void sbtConfirmClick() override;
  void sbtCancelClick() override;
  void dbgPadraoCellClick(kit::Column& column);
  void dbgPadraoKeyDown(kit::Key& key, kit::ShiftState shift);
  void dbgPadraoKeyPress(char32_t& ch);
  void dbgPadraoDrawColumnCell(const kit::CellContext& cell, kit::CellPaint& paint) const;
  void AlteraCheck();

  const kit::TMessages& msgProdSubst() const { return messages_; }

  kit::TNewDBGrid* dbgPadrao = nullptr;
  kit::Label* lblCodigoTela = nullptr;
  std::unique_ptr<kit::ClientDataSet> cdsProdSub;
  kit::DataSource dtsPadrao;
  bool boPrimVez = true;  // the first activation has not loaded the list yet

 private:
  std::string SelectedFieldName() const;
  [[noreturn]] void Stop(const char* field, std::string_view key);

  ScreenContext& ctx_;
  ProdSubstUnit& unit_;
  kit::TMessages messages_;
};

// Opens the dialog modally and returns once it is closed and gone.
void CriaProdSubst(ScreenContext& ctx);

class InputSubstitution {
 public:
  explicit InputSubstitution(ScreenContext& ctx) : ctx_(ctx) {}
  InputSubstitution(const InputSubstitution&) = delete;
  InputSubstitution& operator=(const InputSubstitution&) = delete;

  // REQUIRES: the screen's controls exist.
  void Bind();
  void sbtTrocaProdutosClick();

 private:
  ScreenContext& ctx_;
};

}  // namespace retman::tools
