#pragma once
// The two small windows of the withdrawal tools, for their Cria routines and
// for the tests that look at them: TfrmLiberaProc (operator release,
// operator_release.cpp) and TfrmInfoLote (lot information, lot_info.cpp).
// Each is declared as data, built by the kit and bound by name; each frees
// itself when closed, and its unit state (kept by the Application for the
// process) then forgets it, so the next use builds a new one.
//
// UI thread only.

#include <memory>
#include <string>

#include "kit/data/dataset.h"
#include "kit/data/datasource.h"
#include "kit/forms/frm_roti_geral.h"
#include "kit/routines/messages.h"
#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/edit.h"
#include "kit/ui/lookup_button.h"
#include "retman/screen/screen_context.h"

namespace retman::tools {

class TfrmLiberaProc;
class TfrmInfoLote;

// What the release unit keeps between calls.
struct LiberaProcUnit {
  std::string stOperador;  // the code the caller gave; empty: any permitted operator
  bool boCriado = false;
  bool boPrimAtiv = false;  // the first activation of the window is still due
  TfrmLiberaProc* frm = nullptr;
};

struct InfoLoteUnit {
  bool boCriado = false;
  TfrmInfoLote* frm = nullptr;
};

class TfrmLiberaProc : public kit::TfrmRotiGeral {
 public:
  TfrmLiberaProc(kit::Application& app, ScreenContext& ctx, LiberaProcUnit& unit);

  void FormCreate() override;
  void FormActivate() override;
  void FormClose(kit::CloseAction& action) override;
  void sbtConfirmClick() override;
  void sbtCancelClick() override;

  const kit::TMessages& msgLiberaProc() const { return messages_; }

  kit::MaskEdit* medOperador = nullptr;
  kit::Edit* edtNmOperador = nullptr;
  kit::TBtnPesquisa* btpOperador = nullptr;
  kit::Edit* edtSenha = nullptr;
  kit::MaskEdit* medData = nullptr;

  std::unique_ptr<kit::ClientDataSet> cdsVdOperador, cdsOper, cdsOperador;
  kit::DataSource dtsOper;

 private:
  bool CodeGiven() const { return !unit_.stOperador.empty(); }
  // Leaving the operator edit, and the confirm without a given code.
  void VerificaOperador(bool senha_obrigatoria);
  [[noreturn]] void Stop(kit::WinControl& field, std::string_view key, bool select = false);

  ScreenContext& ctx_;
  LiberaProcUnit& unit_;
  kit::TMessages messages_;
};

class TfrmInfoLote : public kit::TfrmRotiGeral {
 public:
  TfrmInfoLote(kit::Application& app, InfoLoteUnit& unit);
  ~TfrmInfoLote() override;

  void FormCreate() override;
  void FormClose(kit::CloseAction& action) override;
  // Replaces the rows with `packet`'s.
  void Carrega(const kit::Variant& packet);

  kit::Label* lblTitulo = nullptr;
  kit::TNewDBGrid* dbgInfoLote = nullptr;
  kit::Label* lblLote = nullptr;
  kit::Label* lblNrLote = nullptr;

  std::unique_ptr<kit::ClientDataSet> cdsInfoLote;
  kit::DataSource dtsInfoLote;

 private:
  InfoLoteUnit& unit_;
};

}  // namespace retman::tools
