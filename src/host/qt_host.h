#pragma once
// QtHost: retman-host's implementation of the host-integration routines the
// packages call (Quorvel, Geral): the logged operator, the working branch
// and its processing date, the server address, the product-code picture,
// the loading of packages, the active module and the shared database
// session. Values come from the settings and the login; nothing is cached
// from the server here.
//
// One per process, installed with kit::SetHost for its whole life (the
// destructor uninstalls it). GUI thread only.

#include <QString>
#include <memory>
#include <string>

#include "host/host_settings.h"
#include "host/package_loader.h"
#include "kit/host/host.h"
#include "kit/routines/tabvalid.h"

namespace kit {
class DBGeral;
}

namespace host {

class QtHost : public kit::Host {
 public:
  QtHost(kit::Application& app, HostSettings settings, QString operator_code, QString operator_name,
         PackageLoader loader);
  ~QtHost() override;

  kit::Application& App() override { return app_; }
  std::string Operador() const override { return operator_code_; }
  std::string NomeOperador() const override { return operator_name_; }
  std::string FiliProc() const override { return settings_.branch.toStdString(); }
  std::string NomeFiliProc() const override;
  kit::DateTime DataProc(const std::string& branch) const override;
  std::string WebURL() const override { return settings_.server_host.toStdString(); }
  int WebPort() const override { return settings_.server_port; }
  std::string DBPict(int kind) const override;
  const kit::TPictObj& DBPictObj(int kind) const override;
  // Throws std::runtime_error with the operator's text when the package is
  // missing or broken; what the package's entry throws passes on.
  void LoadBPL(const std::string& name, const kit::Variant& start) override;
  int ModuloAtiv() const override { return module_; }
  std::string IdSitOrdProd() const override { return situation_; }
  kit::Form* MainWindow() override { return nullptr; }
  kit::DBGeral& dtmDBGeral() override;

  // What the host module that starts a screen tells it.
  void SetActiveModule(int module, std::string order_situation) {
    module_ = module;
    situation_ = std::move(order_situation);
  }
  const HostSettings& settings() const { return settings_; }
  PackageLoader& loader() { return loader_; }

 private:
  kit::Application& app_;
  HostSettings settings_;
  std::string operator_code_;
  std::string operator_name_;
  PackageLoader loader_;
  kit::TPictObj picture_;
  kit::TPictObj no_picture_;
  int module_ = 0;
  std::string situation_;
  mutable std::string branch_name_;
  std::shared_ptr<kit::DBGeral> db_;  // opened from settings.db_uri
};

}  // namespace host
