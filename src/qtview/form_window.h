#pragma once
// The Qt windows a kit form is shown in: a top-level window (normal and
// modal forms) or a child window of the host's multiple-document area. The
// window's close box asks the kit (Application::CloseForm) instead of
// closing, and its activation tells the kit which form is active; the kit
// decides, and the desktop hides or deletes the window when the form goes.
// GUI thread only; owned by QtDesktop (Qt parent chain).

#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

namespace kit {
class Form;
}

namespace qtview {

class FormView;

// What both window kinds share.
class FormWindowState {
 public:
  explicit FormWindowState(kit::Form& form) : form_(&form) {}
  kit::Form* form() const { return form_; }
  void FormGone() { form_ = nullptr; }
  FormView* view() const { return view_; }
  // The kit hides the form: the next close is not a close request.
  void set_closing_by_kit(bool c) { closing_by_kit_ = c; }

 protected:
  // Returns true when Qt may close the window.
  bool OnCloseRequest();
  void OnActivated();

  kit::Form* form_;
  QPointer<FormView> view_;
  bool closing_by_kit_ = false;
};

class TopLevelFormWindow : public QWidget, public FormWindowState {
  Q_OBJECT
 public:
  TopLevelFormWindow(kit::Form& form, QWidget* parent);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
};

class MdiFormWindow : public QMdiSubWindow, public FormWindowState {
  Q_OBJECT
 public:
  MdiFormWindow(kit::Form& form, QWidget* parent);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
};

}  // namespace qtview
