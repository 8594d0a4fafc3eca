#pragma once
// RetManModule: the withdrawal package as the host sees it. Owns the module
// variables and knows the one withdrawal screen; CriaRetMan stores the
// start-up values, creates the screen while none exists and shows it in the
// window mode the start-up asks for.
//
// One per host application, kept as the application's package state (see
// Of), so its variables live as long as the host and a new application (a
// test's host) starts from fresh ones. Used on the host's user-interface
// thread only. The screen is owned by the kit Application; the module
// forgets it when the screen's close sets bostCriado to False.

#include <string>

#include "kit/data/variant.h"
#include "kit/ui/application.h"
#include "retman/module/module_vars.h"
#include "retman/module/startup.h"

namespace retman {

class TfrmRetMan;

class RetManModule {
 public:
  // The module of `app`, made on first use.
  static RetManModule& Of(kit::Application& app);

  explicit RetManModule(kit::Application& app) : app_(app) {}

  ModuleVars& Vars() { return vars_; }
  // The screen while it exists (bostCriado), else null.
  TfrmRetMan* frmRetMan() const { return vars_.bostCriado ? form_ : nullptr; }

  // Stores, creates and shows. Returns once the screen is shown (child
  // window) or closed (modal window). Errors of creation pass on unchanged.
  void CriaRetMan(const StartupValues& start);

 private:
  void StoreStartup(const StartupValues& start);

  kit::Application& app_;
  ModuleVars vars_;
  TfrmRetMan* form_ = nullptr;
};

}  // namespace retman

// The package's entry point, found by the host with dlsym. A start-up value
// that is neither null nor a twelve-element array is refused with an error
// box and opens nothing.
extern "C" void IniProc(const kit::Variant& start);
