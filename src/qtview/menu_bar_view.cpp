/*
 * Mirrors a tree of kit menu items in a Qt menu bar and sends chosen actions to the application.
 * Rebuild creates the actions recursively and records each in actions_, which Sync uses to update
 * a single item in place. A change in the tree's shape discards the map and builds everything
 * again, so action pointers must not be kept across it.
 */
#include "qtview/menu_bar_view.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "kit/ui/application.h"
#include "qtview/convert.h"

namespace qtview {

MenuBarView::MenuBarView(kit::Application& app, kit::MenuItem& root, QMenuBar* bar)
    : app_(app), root_(root), bar_(bar) {
  Rebuild();
}

void MenuBarView::Rebuild() {
  actions_.clear();
  bar_->clear();
  for (const auto& top : root_.Items()) {
    kit::MenuItem* item = top.get();
    // A top-level item without children becomes a plain action on the bar that runs when clicked,
    // instead of opening an empty menu.
    if (item->Items().empty()) {
      QAction* a = bar_->addAction(Q(item->Caption()));
      actions_.insert(item, a);
      QObject::connect(a, &QAction::triggered, bar_, [this, item] { app_.ChooseMenu(*item); });
      SyncAction(*item, a);
      continue;
    }
    QMenu* menu = bar_->addMenu(Q(item->Caption()));
    actions_.insert(item, menu->menuAction());
    SyncAction(*item, menu->menuAction());
    AddItems(*item, menu);
  }
  bar_->setVisible(!root_.Items().empty());
}

void MenuBarView::AddItems(kit::MenuItem& parent, QMenu* menu) {
  for (const auto& child : parent.Items()) {
    kit::MenuItem* item = child.get();
    if (item->IsSeparator()) {
      // Separators are recorded too, so that a later Sync can show or hide them.
      actions_.insert(item, menu->addSeparator());
      continue;
    }
    if (!item->Items().empty()) {
      QMenu* sub = menu->addMenu(Q(item->Caption()));
      actions_.insert(item, sub->menuAction());
      SyncAction(*item, sub->menuAction());
      AddItems(*item, sub);
      continue;
    }
    QAction* a = menu->addAction(Q(item->Caption()));
    actions_.insert(item, a);
    QObject::connect(a, &QAction::triggered, menu, [this, item] { app_.ChooseMenu(*item); });
    SyncAction(*item, a);
  }
}

void MenuBarView::SyncAction(kit::MenuItem& item, QAction* a) {
  if (item.IsSeparator()) {
    a->setVisible(item.Visible());
    return;
  }
  QString text = Q(item.Caption());
  // The shortcut is written after a tab, where Qt menus show shortcuts,
  // instead of being given to Qt: the kit runs shortcuts itself.
  const QKeySequence seq = ToQKeySequence(item.GetShortCut());
  // An item "Save" with Ctrl+S reads "Save", a tab, then "Ctrl+S".
  if (!seq.isEmpty()) text += QLatin1Char('\t') + seq.toString(QKeySequence::NativeText);
  a->setText(text);
  a->setEnabled(item.Enabled());
  a->setVisible(item.Visible());
  // An item is checkable just while it is checked; unchecked ones are plain actions.
  a->setCheckable(item.Checked());
  a->setChecked(item.Checked());
}

void MenuBarView::Sync(kit::MenuItem& item, bool tree_changed) {
  if (tree_changed) {
    Rebuild();
    return;
  }
  // An item that was forgotten or not built yields null and is ignored.
  if (QAction* a = actions_.value(&item)) SyncAction(item, a);
}

}  // namespace qtview
