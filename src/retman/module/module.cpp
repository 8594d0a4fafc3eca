#include "retman/module/module.h"

#include <stdexcept>

#include "kit/ui/application.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/codes.h"
#include "retman/screen/frm_ret_man.h"

namespace retman {

RetManModule& RetManModule::Of(kit::Application& app) { return app.PackageState<RetManModule>(app); }

void RetManModule::StoreStartup(const StartupValues& start) {
  vars_.stFilial = start.filial;
  vars_.stProduto = start.produto;
  vars_.stProcFabrica = start.proc_fabrica;
  vars_.stPlanoProdu = start.plano_produ;
  vars_.stNrOrdProd = start.nr_ord_prod;
  vars_.stNrSubOrdProd = start.nr_sub_ord_prod;
  vars_.stNrLote = start.nr_lote;
  vars_.stNmProduto = start.nm_produto;
  vars_.IdSitOrdProd = start.id_sit_ord_prod;
  vars_.stIdOrdProdCon = start.id_ord_prod_con;
  vars_.stIdProdPiloto = start.id_prod_piloto;
  vars_.boRecalc = false;
}

void RetManModule::CriaRetMan(const StartupValues& start) {
  {
    kit::CursorGuard hourglass(app_, kit::Cursor::HourGlass);
    if (!vars_.bostCriado) {
      StoreStartup(start);
      vars_.boConfPesagem = start.conf_pesagem;
      form_ = &app_.CreateForm<TfrmRetMan>(vars_);
      vars_.bostCriado = true;
    } else {
      vars_.boConfPesagem = start.conf_pesagem;
      // The screen is open. A host that fixes another order moves the
      // screen to it completely (the old order released first), or the
      // screen refuses and keeps its order; values of one order never mix
      // with another's. Without a host-fixed order the filter owns the
      // order on screen, so the start-up values do not replace it.
      if (codes::HostFixesOrder(contracts::ModuloAtiv()))
        form_->MoveToHostOrder(start.filial, start.nr_ord_prod, start.nr_sub_ord_prod,
                               [&] { StoreStartup(start); });
    }
  }
  // Whatever cursor the host showed while loading the package, the screen
  // starts with the default one (the guard only covers a failed creation).
  app_.SetCursor(kit::Cursor::Default);
  TfrmRetMan& form = *form_;
  if (start.conf_pesagem) {
    // From the weighing confirmation: a maximised top-level window, modal.
    form.SetStyle(kit::FormStyle::Normal);
    form.SetWindowState(kit::WindowState::Maximized);
    if (form.Visible()) form.Hide();
    form.ShowModal();
  } else {
    form.SetStyle(kit::FormStyle::MDIChild);
    form.SetWindowState(kit::WindowState::Normal);
    form.Show();  // shown and brought forward
  }
}

}  // namespace retman

extern "C" void IniProc(const kit::Variant& start) {
  retman::StartupResult unpacked = retman::UnpackStartup(start);
  if (!unpacked.values) {
    // The host gave something this package cannot read: say so, open nothing.
    retman::contracts::App().ShowException(std::invalid_argument(unpacked.error));
    return;
  }
  retman::RetManModule::Of(retman::contracts::App()).CriaRetMan(*unpacked.values);
}
