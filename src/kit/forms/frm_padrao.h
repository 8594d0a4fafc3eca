#pragma once
// TfrmPadrao: the base of maintenance screens. Declares the standard
// controls once, by name:
//   panMenu (tool bar): sbtIncluir, sbtAlterar, sbtExcluir, sbtProcurar,
//     sbtVerificar, sbtCancelar, sbtConfirmar, sbtImprimir, sbtAjuda,
//     sbtFechar;
//   main menu mnuManutencao: mnuIncluir, mnuAlterar, mnuExcluir,
//     mnuProcurar, mnuVerificar, mnuCancelar, mnuConfirmar, mnuListagem,
//     mnuImpressora, and mnuFechar;
//   pgcPadrao with the data page tshFolhaDados holding dbgPadrao over
//     dtsPadrao, and the navigator dbnPadrao;
//   the catalogues msgPadrao (filled by each screen) and
//     msgMensagensPadroes (the host's standard texts, "Canc" and "Excl").
//
// Every record button mirrors the Enabled of its menu item: code sets the
// menu item and the button follows. Button and menu item run the same
// virtual handler (sbtIncluirClick...), which a screen overrides, calling
// the base first where it wants the base's work. The base commands act on
// the dataset of dtsPadrao and then recompute the record commands from its
// state (UpdateRecordButtons); they all start disabled.
//
// A field whose Tag is 1 is insert-only: while the grid's dataset is not
// inserting, dbgPadrao discards every character typed in its column except
// Tab and Enter.
//
// Owned like any form; the dataset behind dtsPadrao is the screen's.
// Single-threaded.

#include <string>

#include "kit/data/datasource.h"
#include "kit/routines/messages.h"
#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/form.h"

namespace kit {

// A record navigator: first, prior, next, last over a data source.
class TDBNavigator : public Panel {
 public:
  enum class Btn : unsigned char { First, Prior, Next, Last };
  explicit TDBNavigator(std::string name) : Panel(std::move(name)) {}
  const char* ClassName() const override { return "TDBNavigator"; }
  DataSource* GetDataSource() const { return source_; }
  void SetDataSource(DataSource* s) { source_ = s; }
  // The operator presses one of the navigator's buttons (through
  // Application::Dispatch).
  void BtnClick(Btn b);

 private:
  DataSource* source_ = nullptr;
};

class TfrmPadrao : public Form {
 public:
  TfrmPadrao(Application& app, std::string name, std::string class_name = "TfrmPadrao");
  ~TfrmPadrao() override;

  TMessages& msgPadrao() { return msg_padrao_; }
  TMessages& msgMensagensPadroes() { return msg_padroes_; }
  DataSource& dtsPadrao() { return dts_padrao_; }

  // ---- handlers (override; call the base first where its work is wanted)
  void FormCreate() override;
  void FormClose(CloseAction& action) override;
  virtual void sbtIncluirClick();
  virtual void sbtAlterarClick();
  virtual void sbtExcluirClick();
  virtual void sbtProcurarClick();
  virtual void sbtVerificarClick();
  virtual void sbtCancelarClick();
  virtual void sbtConfirmarClick();
  virtual void sbtImprimirClick() {}
  virtual void sbtAjudaClick() {}
  virtual void sbtFecharClick() { Close(); }
  virtual void dbgPadraoKeyDown(Key& key, ShiftState shift);
  virtual void dbgPadraoKeyPress(char32_t& ch);
  // State change of dtsPadrao; the base recomputes the record commands.
  virtual void dtsPadraoStateChange();

  // Record commands from the state of dtsPadrao's dataset; a screen whose
  // commands serve more than that dataset overrides it with its own rule.
  virtual void UpdateRecordButtons();
  // Every record command (and listing/printer) on or off.
  void EnableRecordButtons(bool enabled);

 protected:
  ClientDataSet* PadraoDataSet() const { return dts_padrao_.DataSet(); }

 private:
  class Mirror;
  void Bind(const char* button, const char* menu, const std::string& caption, const std::string& hint,
            void (TfrmPadrao::*handler)());

  TMessages msg_padrao_;
  TMessages msg_padroes_;
  DataSource dts_padrao_;
  std::vector<std::unique_ptr<Mirror>> mirrors_;
};

}  // namespace kit
