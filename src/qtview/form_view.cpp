#include "qtview/form_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QVBoxLayout>

#include "kit/ui/application.h"
#include "kit/ui/utf8.h"
#include "qtview/control_view.h"
#include "qtview/convert.h"
#include "qtview/menu_bar_view.h"

namespace qtview {

FormView::FormView(kit::Form& form, QWidget* parent) : QWidget(parent), form_(&form), app_(&form.App()) {
  setObjectName(Q(form.Name()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QMenuBar(this);
  bar->setNativeMenuBar(false);
  bar_ = bar;
  layout->addWidget(bar);
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  layout->addWidget(client_, 1);
  menu_ = std::make_unique<MenuBarView>(*app_, form.Menu(), bar);
  client_->setMinimumSize(1, 1);
  Build(form, client_);
  form.AddObserver(this);
  resize(form.Width(), form.Height() + MenuBarHeight());
}

int FormView::MenuBarHeight() const { return bar_->isHidden() ? 0 : bar_->sizeHint().height(); }

FormView::~FormView() { Detach(); }

void FormView::Detach() {
  if (form_) form_->RemoveObserver(this);
  form_ = nullptr;
  views_.clear();
  watched_.clear();
}

QSize FormView::ClientSize() const { return form_ ? QSize(form_->Width(), form_->Height()) : QSize(); }

QWidget* FormView::WidgetOf(const kit::Control& control) const {
  if (ControlView* v = ViewOf(control)) return v->widget();
  return nullptr;
}

ControlView* FormView::ViewOf(const kit::Component& c) const {
  auto it = views_.find(&c);
  return it == views_.end() ? nullptr : it->second.get();
}

void FormView::Build(kit::WinControl& container, QWidget* parent) {
  for (kit::Control* child : container.Controls()) {
    auto view = MakeControlView(*this, *child, parent);
    ControlView* raw = view.get();
    views_[child] = std::move(view);
    raw->SyncAll();
    if (child->IsWinControl()) Build(static_cast<kit::WinControl&>(*child), raw->ChildParent());
  }
}

void FormView::DropViews(kit::Control& control) {
  if (control.IsWinControl()) {
    for (kit::Control* child : static_cast<kit::WinControl&>(control).Controls()) DropViews(*child);
  }
  auto it = views_.find(&control);
  if (it == views_.end()) return;
  QWidget* w = it->second->widget();
  views_.erase(it);
  if (w) {
    Unwatch(w);
    w->deleteLater();
    w->hide();
  }
}

void FormView::Watch(QWidget* widget, ControlView* view) {
  watched_.insert(widget, view);
  widget->installEventFilter(this);
}

void FormView::Unwatch(QWidget* widget) {
  watched_.remove(widget);
  widget->removeEventFilter(this);
}

void FormView::ComponentChanged(kit::Component& source, kit::Property what) {
  if (!form_) return;
  if (&source == form_) {
    switch (what) {
      case kit::Property::Caption: emit CaptionChanged(Q(form_->Caption())); return;
      case kit::Property::Focus:
        // Grids and edits draw whether they hold the focus (selection, buttons).
        for (auto& [c, v] : views_) v->Sync(kit::Property::Focus);
        SyncFocus();
        return;
      case kit::Property::WindowState: emit WindowStateChanged(); return;
      case kit::Property::Children: {
        for (kit::Control* child : form_->Controls()) {
          if (!ViewOf(*child)) {
            auto view = MakeControlView(*this, *child, client_);
            ControlView* raw = view.get();
            views_[child] = std::move(view);
            raw->SyncAll();
            if (child->IsWinControl()) Build(static_cast<kit::WinControl&>(*child), raw->ChildParent());
          }
        }
        return;
      }
      case kit::Property::Bounds:
        if (!resizing_from_kit_) emit GeometryChanged();
        return;
      case kit::Property::Color:
        if (form_->GetColor() != kit::clDefault) {
          QPalette p = client_->palette();
          p.setColor(QPalette::Window, ToQColor(form_->GetColor(), palette()));
          client_->setPalette(p);
          client_->setAutoFillBackground(true);
        }
        return;
      default: return;
    }
  }
  if (menu_->Has(&source)) {
    menu_->Sync(static_cast<kit::MenuItem&>(source), what == kit::Property::Children);
    return;
  }
  if (auto* item = dynamic_cast<kit::MenuItem*>(&source)) {
    // A new item somewhere in the tree.
    menu_->Sync(*item, true);
    return;
  }
  ControlView* view = ViewOf(source);
  if (!view) return;
  if (what == kit::Property::Children) {
    auto& container = static_cast<kit::WinControl&>(view->control());
    for (kit::Control* child : container.Controls()) {
      if (!ViewOf(*child)) {
        auto child_view = MakeControlView(*this, *child, view->ChildParent());
        ControlView* raw = child_view.get();
        views_[child] = std::move(child_view);
        raw->SyncAll();
        if (child->IsWinControl()) Build(static_cast<kit::WinControl&>(*child), raw->ChildParent());
      }
    }
  }
  view->Sync(what);
}

void FormView::ComponentDestroyed(kit::Component& source) {
  if (&source == form_) {
    Detach();
    emit FormGone();
    return;
  }
  menu_->Forget(&source);
  auto it = views_.find(&source);
  if (it == views_.end()) return;
  QWidget* w = it->second->widget();
  views_.erase(it);
  if (w) {
    Unwatch(w);
    w->hide();
    w->deleteLater();
  }
}

void FormView::SyncFocus() {
  // Mid-move the kit names where the focus is going, not where it is.
  if (!form_ || form_->FocusMoving()) return;
  kit::WinControl* active = form_->ActiveControl();
  if (!active) return;
  ControlView* view = ViewOf(*active);
  if (!view || !view->widget()) return;
  QWidget* target = view->widget()->focusProxy() ? view->widget()->focusProxy() : view->widget();
  if (target->hasFocus()) return;
  syncing_focus_ = true;
  target->setFocus(Qt::OtherFocusReason);
  syncing_focus_ = false;
}

bool FormView::FocusFromMouse(kit::WinControl& w) {
  EnsureActive();
  if (!form_) return false;
  if (form_->ActiveControl() == &w || !w.CanFocus()) return true;
  return app_->FocusControl(w);
}

void FormView::EnsureActive() {
  if (form_ && app_->ActiveForm() != form_) app_->ActivateForm(*form_);
}

bool FormView::ForwardKey(ControlView* view, QKeyEvent* event) {
  if (!form_) return true;
  EnsureActive();
  if (!form_) return true;
  // Keys go to the control the kit has focused; a widget that holds the Qt
  // focus but not the kit's is first given it (a refused move eats the key).
  if (view && view->control().IsWinControl()) {
    auto& w = static_cast<kit::WinControl&>(view->control());
    if (form_->ActiveControl() != &w && w.CanFocus()) {
      if (!app_->FocusControl(w)) {
        SyncFocus();
        return true;
      }
    }
  }
  const std::optional<kit::Key> key = ToKitKey(event->key());
  const kit::ShiftState shift = ToKitShift(event->modifiers());
  const QString text = event->text();
  // Keys that make a character of their own in the kit (Enter, Tab, Escape,
  // Backspace, Space) are pressed only; other printable keys are pressed and
  // then typed, as the platform sends a key-down and then a character.
  bool makes_own_char = key && (*key == kit::vk::Return || *key == kit::vk::Tab || *key == kit::vk::Escape ||
                                *key == kit::vk::Back || *key == kit::vk::Space);
  bool pressed = true;
  if (key) pressed = app_->PressKey(*key, shift);
  // A barcode scanner sends the GS1 separator (FNC1) as Ctrl+], the control
  // character GS: it is part of the label typed, so it is typed too.
  const bool group_separator = text.size() == 1 && text.at(0) == QChar(0x1D);
  if (!makes_own_char && pressed && form_ &&
      ((!shift.ctrl && !shift.alt && !text.isEmpty() && text.at(0).isPrint()) || group_separator)) {
    app_->TypeText(text.toStdString());
  }
  return true;
}

bool FormView::eventFilter(QObject* watched, QEvent* event) {
  ControlView* view = watched_.value(watched);
  if (!view || !form_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: return ForwardKey(view, static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease: return true;
    case QEvent::ShortcutOverride: {
      // Every key is the kit's: Qt's widgets must not take Ctrl+Z, Ctrl+V ...
      event->accept();
      return true;
    }
    case QEvent::FocusIn: {
      if (syncing_focus_) break;
      // Only the operator's click moves the kit's focus from here. Qt also
      // focuses widgets by itself - the first of its chain when a window is
      // shown or activated, the one it remembers when a box closes - and
      // handing those to the kit would run exit handlers nobody asked for
      // (leaving a filter before the screen is even up). The kit decides
      // where the focus is; Qt is brought back to it.
      auto* fe = static_cast<QFocusEvent*>(event);
      if (fe->reason() == Qt::MouseFocusReason && view->control().IsWinControl()) {
        auto& w = static_cast<kit::WinControl&>(view->control());
        FocusFromMouse(w);
        clicked_ = &w;  // the press that follows was answered here
      } else {
        SyncFocus();
      }
      // Wherever the kit left the focus is where Qt shows it.
      if (form_) QMetaObject::invokeMethod(this, &FormView::SyncFocus, Qt::QueuedConnection);
      break;
    }
    case QEvent::MouseButtonPress:
      // A click into a window that is not active yet gives Qt's focus only
      // once the window system activates it, with no sign of the click: the
      // press itself tells the kit where the operator clicked.
      if (!view->OwnsMouse() && view->control().IsWinControl()) {
        auto& w = static_cast<kit::WinControl&>(view->control());
        const bool answered = clicked_ == &w;
        clicked_ = nullptr;
        if (!w.Focusable()) break;
        if (!form_) return true;
        const bool focused = answered ? form_->ActiveControl() == &w : !w.CanFocus() || FocusFromMouse(w);
        if (!focused) {
          SyncFocus();
          return true;  // a refused exit keeps the focus, and eats the click
        }
      }
      break;
    case QEvent::MouseButtonDblClick:
      if (view->OwnsMouse()) break;
      view->DoubleClicked();
      return true;
    case QEvent::ContextMenu: return true;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void FormView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!form_ || resizing_from_kit_) return;
  // The operator resized the window: the kit lays its aligned controls out again.
  const QSize s = client_->size();
  if (s.width() != form_->Width() || s.height() != form_->Height()) {
    resizing_from_kit_ = true;
    form_->SetBounds(form_->Left(), form_->Top(), s.width(), s.height());
    resizing_from_kit_ = false;
  }
}

}  // namespace qtview
