/*
 * Translates between a form's Qt window and the kit in both directions: close and activation
 * events go to the kit, caption changes come back to the title bar. Both window classes build a
 * FormView as their content and forward closeEvent and WindowActivate to the shared
 * FormWindowState. Once FormGone has cleared the form pointer, both handlers stop calling the kit.
 */
#include "qtview/form_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "kit/ui/application.h"
#include "kit/ui/form.h"
#include "qtview/convert.h"
#include "qtview/form_view.h"

namespace qtview {

// The answer is false even when CloseForm does let the form go, because the desktop hides and
// deletes the window itself.
bool FormWindowState::OnCloseRequest() {
  if (closing_by_kit_ || !form_) return true;
  // The kit runs the form's close query and close handlers; when it lets the
  // form go, the desktop closes this window.
  form_->App().CloseForm(*form_);
  return false;
}

void FormWindowState::OnActivated() {
  if (!form_) return;
  kit::Application& app = form_->App();
  // While another form is modal on top, activating this window does not make its form the active
  // one.
  if (app.ActiveForm() != form_ && (!app.TopModal() || app.TopModal() == form_)) app.ActivateForm(*form_);
  if (view_) view_->SyncFocus();
}

TopLevelFormWindow::TopLevelFormWindow(kit::Form& form, QWidget* parent)
    : QWidget(parent, Qt::Window), FormWindowState(form) {
  view_ = new FormView(form, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  setWindowTitle(Q(form.Caption()));
  connect(view_, &FormView::CaptionChanged, this, &QWidget::setWindowTitle);
}

void TopLevelFormWindow::closeEvent(QCloseEvent* event) {
  if (OnCloseRequest()) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool TopLevelFormWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) OnActivated();
  return QWidget::event(event);
}

MdiFormWindow::MdiFormWindow(kit::Form& form, QWidget* parent) : QMdiSubWindow(parent), FormWindowState(form) {
  view_ = new FormView(form, this);
  setWidget(view_);
  setWindowTitle(Q(form.Caption()));
  // Closing must leave the object alive, since QtDesktop::DropWindow deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  connect(view_, &FormView::CaptionChanged, this, &QWidget::setWindowTitle);
}

void MdiFormWindow::closeEvent(QCloseEvent* event) {
  if (OnCloseRequest()) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool MdiFormWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) OnActivated();
  return QMdiSubWindow::event(event);
}

}  // namespace qtview
