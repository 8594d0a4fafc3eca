/*
 * Drives Qt windows for the renderer tests: it runs the event loop for a bounded number of rounds,
 * saves pictures of widgets and answers message boxes. A screenshot pumps first, so pending
 * layouts and paints are in it. Answers are queued with Press beforehand and used front to back as
 * OnBoxShown fires; leftovers fail the test on destruction.
 */
#include "qt_test_support.h"

#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace qtview_test {

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

QString ScreenshotDir() {
  // The X11 runs keep their pictures apart from the offscreen ones.
  const QString dir = qEnvironmentVariable("RETMAN_SCREENSHOT_DIR");
  return dir.isEmpty() ? QStringLiteral(RETMAN_SCREENSHOTS) : dir;
}

QImage Screenshot(QWidget* widget, const std::string& name) {
  Pump();
  QDir().mkpath(ScreenshotDir());
  QImage image = widget->grab().toImage();
  const QString path = ScreenshotDir() + QLatin1Char('/') + QString::fromStdString(name) + ".png";
  EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
  return image;
}

BoxAnswers::BoxAnswers(qtview::QtDesktop& desktop) : desktop_(desktop) {
  desktop_.OnBoxShown = [this](QMessageBox& box) {
    seen_.push_back(box.windowTitle().toStdString() + ": " + box.text().toStdString());
    if (answers_.empty()) {
      ADD_FAILURE() << "unexpected box: " << seen_.back();
      QTimer::singleShot(0, &box, [&box] { box.reject(); });
      return;
    }
    Answer a = answers_.front();
    answers_.erase(answers_.begin());
    // The click waits for a zero timer, so it runs from the event loop after OnBoxShown has
    // returned. The answer is captured by copy because it has already left the queue.
    QTimer::singleShot(0, &box, [&box, a] {
      if (!a.screenshot.empty()) Screenshot(&box, a.screenshot);
      for (QAbstractButton* b : box.buttons()) {
        if (b->text().toStdString() == a.button) {
          b->click();
          return;
        }
      }
      ADD_FAILURE() << "no button " << a.button << " in the box";
      box.reject();
    });
  };
}

BoxAnswers::~BoxAnswers() {
  desktop_.OnBoxShown = nullptr;
  EXPECT_TRUE(answers_.empty()) << answers_.size() << " answers were not used";
}

BoxAnswers& BoxAnswers::Press(std::string button, std::string screenshot) {
  answers_.push_back({std::move(button), std::move(screenshot)});
  return *this;
}

}  // namespace qtview_test
