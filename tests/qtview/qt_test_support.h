#pragma once
// What the renderer tests share: a Qt desktop with a kit application on it,
// pumping the event loop, screenshots saved under the build folder, and
// answering the boxes the desktop shows.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "kit/ui/application.h"
#include "qtview/qt_desktop.h"

namespace qtview_test {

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
