// The renderer tests run on Qt's offscreen platform with a fixed screen,
// style and font, so screenshots come out the same on every machine; under
// tests/x11/run-under-xvfb they run on a real X server (QT_QPA_PLATFORM=xcb)
// with the same style and font.
#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" RETMAN_OFFSCREEN_CONFIG);
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
