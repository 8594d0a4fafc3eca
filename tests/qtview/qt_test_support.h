#pragma once
// What the renderer tests share: a Qt desktop with a kit application on it,
// pumping the event loop, screenshots saved under the build folder, and
// answering the boxes the desktop shows.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/host/host.h"
#include "kit/ui/application.h"
#include "qtview/qt_desktop.h"

namespace qtview_test {

// The host as far as the package's windows ask it: the demo operator in
// branch 0001, no database, and the product-code picture given (none: no
// mask). Installed while it lives.
class WindowHost : public kit::Host {
 public:
  explicit WindowHost(kit::Application& app, std::string product_picture = {})
      : app_(app), pict_(std::move(product_picture)) {
    kit::SetHost(this);
  }
  ~WindowHost() override { kit::SetHost(nullptr); }
  kit::Application& App() override { return app_; }
  std::string Operador() const override { return "DEMO"; }
  std::string NomeOperador() const override { return "OPERADOR DEMONSTRACAO"; }
  std::string FiliProc() const override { return "0001"; }
  std::string NomeFiliProc() const override { return "MATRIZ"; }
  kit::DateTime DataProc(const std::string&) const override { return kit::DateTime{46009.0}; }
  std::string WebURL() const override { return "127.0.0.1"; }
  int WebPort() const override { return 1; }
  std::string DBPict(int kind) const override { return kind == 0 ? pict_.EditMask() : std::string(); }
  const kit::TPictObj& DBPictObj(int) const override { return pict_; }
  void LoadBPL(const std::string& name, const kit::Variant&) override { throw std::runtime_error(name); }
  int ModuloAtiv() const override { return 0; }
  kit::Form* MainWindow() override { return nullptr; }
  kit::DBGeral& dtmDBGeral() override { throw std::runtime_error("no database in this test"); }

 private:
  kit::Application& app_;
  kit::TPictObj pict_;
};

// Lets queued events (layouts, paints, queued focus moves) run.
void Pump(int rounds = 5);

// Where screenshots go: $RETMAN_SCREENSHOT_DIR, else RETMAN_SCREENSHOTS.
QString ScreenshotDir();
// Saves `widget` as <ScreenshotDir()>/<name>.png and returns the picture.
QImage Screenshot(QWidget* widget, const std::string& name);

// The widget of a kit control in a shown form (by object name).
template <class W>
W* Find(QWidget* window, const char* name) {
  return window->findChild<W*>(QString::fromLatin1(name));
}

// Answers boxes in order: each answer names the button caption to press
// (with '&' as written) and records the box's title and text; the box can be
// photographed first.
class BoxAnswers {
 public:
  explicit BoxAnswers(qtview::QtDesktop& desktop);
  ~BoxAnswers();
  BoxAnswers& Press(std::string button, std::string screenshot = {});
  const std::vector<std::string>& Seen() const { return seen_; }

 private:
  struct Answer {
    std::string button, screenshot;
  };
  qtview::QtDesktop& desktop_;
  std::vector<Answer> answers_;
  std::vector<std::string> seen_;
};

class Fixture {
 public:
  Fixture() : app_(desktop_) { desktop_.SetApplication(&app_); }
  ~Fixture() { desktop_.SetApplication(nullptr); }
  qtview::QtDesktop desktop_;
  kit::Application app_;
};

}  // namespace qtview_test
