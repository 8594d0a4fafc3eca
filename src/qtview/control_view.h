#pragma once
// ControlView: the Qt side of one kit control. It owns nothing of the kit:
// it reads the control's properties into its widget whenever the control
// says something changed, and hands the operator's gestures on the widget to
// the kit's dispatcher (kit::Application), never deciding what they mean.
//
// Each view is owned by its FormView; its widget by Qt's parent chain. The
// kit control outlives the view (the form view drops its views when the
// control reports its destruction). GUI thread only.

#include <QPointer>
#include <QWidget>
#include <memory>

#include "kit/ui/component.h"
#include "kit/ui/control.h"

namespace kit {
class Application;
}

namespace qtview {

class FormView;

class ControlView {
 public:
  ControlView(FormView& form, kit::Control& control, QWidget* widget);
  virtual ~ControlView();
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  kit::Control& control() const { return control_; }
  QWidget* widget() const { return widget_; }
  // Where the widgets of this control's children go (a page of a tab widget
  // for a TabSheet, the widget itself for other containers).
  virtual QWidget* ChildParent() const { return widget_; }
  // The kit moves this widget itself (false for pages placed by a tab widget).
  virtual bool OwnsGeometry() const { return true; }
  // The widget turns its own mouse events into kit input (grids: which cell).
  virtual bool OwnsMouse() const { return false; }

  // Re-reads one aspect of the control; the base handles what every control
  // has (enabled, visible, bounds, hint, colours).
  virtual void Sync(kit::Property what);
  // Re-reads everything (after creation).
  void SyncAll();

  // A gesture the view wants the kit to hear about.
  virtual void Clicked();
  virtual void DoubleClicked();

 protected:
  kit::Application& app() const;
  FormView& form() const { return form_; }

 private:
  FormView& form_;
  kit::Control& control_;
  QPointer<QWidget> widget_;
};

// Makes the view of a control by its class; `parent` receives the widget.
std::unique_ptr<ControlView> MakeControlView(FormView& form, kit::Control& control, QWidget* parent);

}  // namespace qtview
