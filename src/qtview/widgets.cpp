/*
 * Paints a captioned panel and a turning wait arc from stored state: the setters record a value
 * and request a repaint only when it changed, and paintEvent reads it back. The spinner's timer
 * doubles as its running flag.
 */
#include "qtview/widgets.h"

#include <QPainter>
#include <QPen>

namespace qtview {

PanelWidget::PanelWidget(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
}

void PanelWidget::SetCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  update();
}

void PanelWidget::SetBackground(const QColor& color) {
  if (color == background_) return;
  background_ = color;
  update();
}

void PanelWidget::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QFrame opens its own on the same widget; the bevel
    // comes last so the fill cannot cover it.
    QPainter p(this);
    p.fillRect(rect(), background_.isValid() ? background_ : palette().color(QPalette::Window));
    if (!caption_.isEmpty()) {
      p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
      p.drawText(rect(), Qt::AlignCenter, caption_);
    }
  }
  QFrame::paintEvent(event);
}

SpinnerWidget::SpinnerWidget(QWidget* parent) : QWidget(parent) {
  timer_.setInterval(80);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 30) % 360;
    update();
  });
}

void SpinnerWidget::SetRunning(bool running) {
  if (running == timer_.isActive()) return;
  if (running) {
    timer_.start();
  } else {
    timer_.stop();
    angle_ = 0;
  }
  update();
}

void SpinnerWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int side = qMin(width(), height()) - 6;
  if (side <= 0) return;
  QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
  p.setPen(QPen(palette().color(QPalette::Mid), 3));
  p.drawEllipse(r);
  p.setPen(QPen(palette().color(QPalette::Highlight), 3, Qt::SolidLine, Qt::RoundCap));
  // Qt counts sixteenths of a degree, counter-clockwise, so the minus sign turns the arc
  // clockwise: angle_ 30 starts at -480 and spans 1600, or 100 degrees.
  p.drawArc(r, -angle_ * 16, 100 * 16);
}

}  // namespace qtview
