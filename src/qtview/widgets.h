#pragma once
// Small Qt widgets the kit's controls need and Qt does not have as such: a
// panel that draws its caption and bevel, and a spinning wait animation.
// Plain widgets: they show what they are told and decide nothing.
// GUI thread only.

#include <QFrame>
#include <QTimer>
#include <QWidget>

namespace qtview {

// The platform's panel: a raised bevel with its caption centred.
class PanelWidget : public QFrame {
  Q_OBJECT
 public:
  explicit PanelWidget(QWidget* parent = nullptr);
  void SetCaption(const QString& caption);
  void SetBackground(const QColor& color);  // invalid: the window's own

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
  QColor background_;
};

// A wait animation: an arc that turns while running. Its rate is fixed so
// screenshots taken at once look the same.
class SpinnerWidget : public QWidget {
  Q_OBJECT
 public:
  explicit SpinnerWidget(QWidget* parent = nullptr);
  void SetRunning(bool running);
  bool running() const { return timer_.isActive(); }
  QSize sizeHint() const override { return {32, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer timer_;
  int angle_ = 0;
};

}  // namespace qtview
