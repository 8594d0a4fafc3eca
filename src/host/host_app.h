#pragma once
// HostApp: retman-host once the operator has logged in: the Qt desktop, the
// kit application and host routines, the main window, and the commands that
// start the screen packages the way the host's modules do (as a child
// window from any module; for an order chosen in modules 59 and 74; from the
// weighing confirmation, maximised and modal; the order-closing package).
//
// One per process, on the stack of main(); GUI thread only. Members are
// declared in the order they must die in reverse: the windows go before
// the host routines, which go before the kit application and its forms,
// which go before the desktop.

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "host/command_line.h"
#include "host/host_settings.h"
#include "host/login.h"
#include "host/startup_array.h"
#include "kit/ui/application.h"
#include "qtview/qt_desktop.h"

namespace host {

class MainWindow;
class QtHost;

class HostApp {
 public:
  HostApp(HostSettings settings, LoggedOperator logged);
  ~HostApp();

  // Shows the main window, runs the start-up commands of the command line,
  // and the event loop. Returns the process's exit code.
  int Run(const CommandLine& command_line);

  // The host module's commands (also the menus').
  void OpenWithdrawal(int module, const std::optional<ChosenOrder>& order, bool from_weighing);
  void ChooseOrderAndOpen(int module, bool from_weighing);
  void OpenOrderClosing();
  // Opens the withdrawal for an order named on the command line.
  void OpenWithdrawalFor(const host::OpenWithdrawal& spec);

  qtview::QtDesktop& desktop() { return desktop_; }
  kit::Application& app() { return app_; }
  MainWindow& window() { return *window_; }

 private:
  void RunPackage(const std::string& name, const kit::Variant& start);
  void ShowError(const QString& text);
  void EditSettings();
  void Screenshot(const QString& path);
  QWidget* ScreenshotTarget() const;
  // Photographs the active window once the start-up commands are done or
  // wait for the operator in a modal window or box.
  void ScreenshotWhenReady(const QString& path);

  HostSettings settings_;
  LoggedOperator logged_;
  qtview::QtDesktop desktop_;
  kit::Application app_;
  std::unique_ptr<QtHost> host_;
  std::unique_ptr<MainWindow> window_;
  bool startup_done_ = false;
};

}  // namespace host
