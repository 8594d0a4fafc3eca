#pragma once
// Component: anything a form holds by name (controls, menu items, timers),
// and the change notification a renderer uses to stay in step with the
// model. A change is told to the observers of the component and of every
// component above it (its notification parent: a control's parent, a menu
// item's parent item, a timer's form), so a renderer that observes a form
// hears about every control in it.
//
// Single-threaded (the user-interface thread). Observers are not owned;
// they must remove themselves before they die. Observers may add or remove
// observers from inside a notification.

#include <string>
#include <vector>

namespace kit {

class Component;

// What changed. Renderers re-read the named aspect of the component.
enum class Property : unsigned char {
  Text, Caption, Enabled, Visible, ReadOnly, Bounds, Align, Hint, Color, Font, Items, ItemIndex,
  Children, Checked, Position, Active, Picture, ShortCut, Mask, MaxLength,
  ActivePage, TabVisible, WindowState, ModalResult, Focus,
  GridData, GridColumns, GridSelection, GridEditor, GridOptions,
  Interval, Other,
};
const char* PropertyName(Property p);

class ComponentObserver {
 public:
  virtual ~ComponentObserver() = default;
  virtual void ComponentChanged(Component& source, Property what) {}
  // The component is being destroyed; do not touch it after this returns.
  virtual void ComponentDestroyed(Component& source) {}
};

class Component {
 public:
  explicit Component(std::string name) : name_(std::move(name)) {}
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  // The platform's class name ("TEdit", "TNewDBGrid"), for scripts and logs.
  virtual const char* ClassName() const { return "TComponent"; }
  long Tag() const { return tag_; }
  void SetTag(long t) { tag_ = t; }

  void AddObserver(ComponentObserver* o);
  void RemoveObserver(ComponentObserver* o);

  Component* NotifyParent() const { return notify_parent_; }

 protected:
  void SetNotifyParent(Component* p) { notify_parent_ = p; }
  // Tells the observers of this component and of every component above it.
  void Changed(Property what);

 private:
  std::string name_;
  long tag_ = 0;
  Component* notify_parent_ = nullptr;
  std::vector<ComponentObserver*> observers_;
};

}  // namespace kit
