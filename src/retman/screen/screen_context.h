#pragma once
// ScreenContext: what every subsystem of the withdrawal screen works on, passed
// to each explicitly: the screen's datasets and data sources, its three server
// connections and the typed server contract over them, the module variables,
// the logged operator, the screen's catalogue, and the screen's shared
// routines (ScreenRoutines) for what a subsystem must ask of the window.
//
// Owned by TfrmRetMan, which builds it before its controls and destroys it
// after them; the subsystems hold a reference for their whole life. Only the
// host's user-interface thread touches it.
// Invariant: every dataset exists for the context's whole life (opened and
// closed, never replaced), so handlers may keep references to them.

#include <memory>
#include <string>
#include <string_view>

#include "kit/data/dataset.h"
#include "kit/data/datasource.h"
#include "kit/forms/frm_padrao.h"
#include "kit/net/socket_connection.h"
#include "kit/ui/controls.h"
#include "retman/contracts/remote_module.h"
#include "retman/contracts/ret_man_server.h"
#include "retman/module/module_vars.h"

namespace retman {

// The routines of the screen itself that subsystems call.
class ScreenRoutines {
 public:
  virtual ~ScreenRoutines() = default;
  // Returns when the operator holds "ALOP"; otherwise shows "sem_permissao" and stops.
  virtual void sem_permissao() = 0;
  // The assay columns of the lot grid follow the current planned input.
  virtual void Mostra_Colunas() = 0;
  // The check command: reloads the planned inputs from the server.
  virtual void sbtVerificarClick() = 0;
  // Recomputes every record command from the screen's state (one rule).
  virtual void UpdateCommands() = 0;
  virtual void CentraPanel(kit::Panel& panel, bool show) = 0;
  // The application server's date and time now (the host's DtServ "H").
  virtual kit::DateTime DtServ() = 0;
};

class ScreenContext {
 public:
  ScreenContext(kit::TfrmPadrao& form, ScreenRoutines& routines, ModuleVars& vars);
  ~ScreenContext();
  ScreenContext(const ScreenContext&) = delete;
  ScreenContext& operator=(const ScreenContext&) = delete;

  kit::TfrmPadrao& form;
  ScreenRoutines& screen;
  ModuleVars& vars;
  std::string operador;  // the logged operator, read when the screen is created

  // The screen's catalogue text of `key` (the key itself when unknown).
  std::string Msg(std::string_view key) const { return form.msgPadrao().Msg(key); }
  const kit::TMessages& Standard() const { return form.msgMensagensPadroes(); }

  // ---- connections; their server names are fixed here
  kit::SocketConnection netRetMan{"ZUL47300.rdmRetMan"};
  kit::SocketConnection netEstoque{"KOR00000.rdmEstoque"};
  kit::SocketConnection netAutoriza{"Kor.rdmAutoriza"};
  const contracts::RetManServer& RetMan() const { return ret_man_; }

  // ---- datasets (record layouts in model/layout.h)
  std::unique_ptr<kit::ClientDataSet> cdsInsuPrev, cdsLotItRetiEst, cdsAuxInsuPrev, cdsLotItRetiEstAux;
  std::unique_ptr<kit::ClientDataSet> cdsParamMaf, cdsParaman, cdsParamFilial, cdsParamEstoque, cdsPermissoes;
  std::unique_ptr<kit::ClientDataSet> cdsOrdProd, cdsEvolEstq, cdsLogErro, cdsProdEstIrreg;
  std::unique_ptr<kit::ClientDataSet> cdsOrdProdPed, cdsVerifEvol, cdsPesqEstMatPrima;
  std::unique_ptr<kit::ClientDataSet> cdsSeqItemRetEst;  // the numbering of a new planned input
  // What the stock update would turn irregular: positions and products, read
  // by name by the irregular-stock window.
  std::unique_ptr<kit::ClientDataSet> cdsIrregEst, cdsProdIrreg;
  // The lot items' stock lookups and checks (one answer each, replaced by every call).
  std::unique_ptr<kit::ClientDataSet> cdsPesqEstMatPrimaAux, cdsPesqLoteRet, cdsProdfilial, cdsVerifSubLote,
      cdsTeorLote, cdsTotalRet, cdsTotalDev, cdsMovePerda, cdsSeqRetLote, cdsVd_pkRetirada, cdsEstoque;
  // dtsPadrao is the base form's and shows cdsInsuPrev.
  kit::DataSource& dtsPadrao() const { return form.dtsPadrao(); }
  kit::DataSource dtsInsuReq, dtsOrdProd, dtsOrdProdPed, dtsFilial;
  kit::DataSource dtsPesqEstMatPrima, dtsPesqEstMatPrimaAux, dtsPesqLoteRet;  // the stock picker's lists

 private:
  contracts::RemoteModule ret_man_module_;
  contracts::RetManServer ret_man_;
};

}  // namespace retman
