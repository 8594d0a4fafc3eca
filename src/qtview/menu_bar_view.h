#pragma once
// MenuBarView: a kit form's main menu as a Qt menu bar. Each kit item is a
// QAction kept in step with its caption, enabled, visible and checked state;
// choosing an action asks the dispatcher to run the item. Shortcuts are shown
// in the menus but handled by the kit (the dispatcher sees every key first),
// so they never fire twice. GUI thread only; owned by its FormView.

#include <QHash>
#include <QObject>

#include "kit/ui/menu.h"

class QAction;
class QMenu;
class QMenuBar;

namespace kit {
class Application;
}

namespace qtview {

class MenuBarView {
 public:
  MenuBarView(kit::Application& app, kit::MenuItem& root, QMenuBar* bar);

  // Re-reads an item (or rebuilds all when the tree changed).
  void Sync(kit::MenuItem& item, bool tree_changed);
  bool Has(const kit::Component* c) const { return actions_.contains(c); }
  void Rebuild();
  // The kit item is going away.
  void Forget(const kit::Component* c) { actions_.remove(c); }

 private:
  void AddItems(kit::MenuItem& parent, QMenu* menu);
  void SyncAction(kit::MenuItem& item, QAction* action);

  kit::Application& app_;
  kit::MenuItem& root_;
  QMenuBar* bar_;
  QHash<const kit::Component*, QAction*> actions_;
};

}  // namespace qtview
