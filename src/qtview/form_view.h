#pragma once
// FormView: a kit form drawn as a Qt widget: its main menu as a menu bar and
// its controls as widgets placed where the kit's layout puts them. It
// observes the form, which hears about every change of every control inside
// it, and forwards each change to the control's view; keys, focus moves,
// clicks and resizes on its widgets go back to the kit through the
// Application dispatcher, so the kit alone decides what they do.
//
// Owned by its window (see QtDesktop); it never owns the kit form. When the
// form is destroyed first, the view stops touching it. GUI thread only.

#include <QHash>
#include <QWidget>
#include <map>
#include <memory>

#include "kit/ui/component.h"
#include "kit/ui/form.h"

class QMenuBar;

namespace qtview {

class ControlView;
class MenuBarView;

class FormView : public QWidget, public kit::ComponentObserver {
  Q_OBJECT
 public:
  explicit FormView(kit::Form& form, QWidget* parent = nullptr);
  ~FormView() override;

  // nullptr once the kit form is gone.
  kit::Form* form() const { return form_; }
  kit::Application& app() const { return *app_; }
  // The widget showing a control (nullptr when it has none).
  QWidget* WidgetOf(const kit::Control& control) const;
  ControlView* ViewOf(const kit::Component& control) const;
  // The client area (below the menu bar), form-sized.
  QWidget* client() const { return client_; }
  QSize ClientSize() const;
  // Height of the menu bar above the client area (0 without a menu).
  int MenuBarHeight() const;

  // Gives the Qt focus to the kit's active control.
  void SyncFocus();
  // A widget of a view, to watch for keys, focus and mouse.
  void Watch(QWidget* widget, ControlView* view);
  void Unwatch(QWidget* widget);
  // The kit asked the widget for the focus (suppresses the echo to the kit).
  bool syncing_focus() const { return syncing_focus_; }

  // kit::ComponentObserver
  void ComponentChanged(kit::Component& source, kit::Property what) override;
  void ComponentDestroyed(kit::Component& source) override;

 signals:
  void CaptionChanged(const QString& caption);
  void WindowStateChanged();
  // The kit moved or resized the form.
  void GeometryChanged();
  // The kit form was destroyed.
  void FormGone();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Build(kit::WinControl& container, QWidget* parent);
  void DropViews(kit::Control& control);
  bool ForwardKey(ControlView* view, QKeyEvent* event);
  void EnsureActive();
  // The operator clicked `w`: the kit moves its focus there (false when an
  // exit handler refused).
  bool FocusFromMouse(kit::WinControl& w);
  void Detach();

  kit::Form* form_;
  kit::Application* app_;
  QWidget* client_;
  QMenuBar* bar_;
  std::unique_ptr<MenuBarView> menu_;
  std::map<const kit::Component*, std::unique_ptr<ControlView>> views_;
  QHash<QObject*, ControlView*> watched_;
  bool syncing_focus_ = false;
  // The control a click's focus-in already took to the kit (compared only).
  const kit::WinControl* clicked_ = nullptr;
  bool resizing_from_kit_ = false;
};

}  // namespace qtview
