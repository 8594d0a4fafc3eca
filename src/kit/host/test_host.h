#pragma once
// TestHost: a Host whose values tests set, with a ScriptedDesktop and its
// own Application. Records every LoadBPL call (a test can also make it
// fail). Installs itself on construction and uninstalls on destruction,
// so a test body simply declares one.
//
// Not thread-safe; one per test.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/host/host.h"
#include "kit/ui/scripted_desktop.h"

namespace kit {

class TestHost : public Host {
 public:
  struct LoadCall {
    std::string name;
    Variant start;
  };

  TestHost();
  ~TestHost() override;

  ScriptedDesktop& desktop() { return desktop_; }
  Application& App() override { return *app_; }

  std::string Operador() const override { return operador; }
  std::string NomeOperador() const override { return nome_operador; }
  std::string FiliProc() const override { return filial; }
  std::string NomeFiliProc() const override { return nome_filial; }
  DateTime DataProc(const std::string& f) const override { return data_proc; }
  std::string WebURL() const override { return web_url; }
  int WebPort() const override { return web_port; }
  std::string DBPict(int kind) const override { return kind == 0 ? pict_.EditMask() : std::string(); }
  const TPictObj& DBPictObj(int kind) const override { return kind == 0 ? pict_ : empty_pict_; }
  void LoadBPL(const std::string& name, const Variant& start) override;
  int ModuloAtiv() const override { return modulo; }
  std::string IdSitOrdProd() const override { return situacao_op; }
  Form* MainWindow() override { return main_window; }
  DBGeral& dtmDBGeral() override;

  void SetProductPicture(std::string_view picture) { pict_ = TPictObj(picture); }
  void SetDatabase(DBGeral* db) { db_ = db; }
  const std::vector<LoadCall>& LoadCalls() const { return loads_; }

  std::string operador = "OPERADOR";
  std::string nome_operador = "Operador de Teste";
  std::string filial = "0001";
  std::string nome_filial = "Filial de Teste";
  DateTime data_proc{46000.0};
  std::string web_url = "127.0.0.1";
  int web_port = 8211;
  int modulo = 0;
  std::string situacao_op;
  Form* main_window = nullptr;
  // Runs on each LoadBPL after it is recorded; may throw to make it fail.
  std::function<void(const std::string&, const Variant&)> on_load;

 private:
  ScriptedDesktop desktop_;
  std::unique_ptr<Application> app_;
  TPictObj pict_{"99.999.9999"};  // the demo plant's tree codes
  TPictObj empty_pict_;
  DBGeral* db_ = nullptr;
  std::vector<LoadCall> loads_;
  Host* previous_ = nullptr;
};

}  // namespace kit
