/*
 * Carries change and destruction notices from components to their observers. Changed climbs the
 * chain of notification parents and tells the observers at each level, always naming the component
 * where the change began as the source. Each list is copied before it is walked, so observers may
 * subscribe or unsubscribe during a notice.
 */
#include "kit/ui/component.h"

#include <algorithm>

namespace kit {

const char* PropertyName(Property p) {
  switch (p) {
    case Property::Text: return "Text";
    case Property::Caption: return "Caption";
    case Property::Enabled: return "Enabled";
    case Property::Visible: return "Visible";
    case Property::ReadOnly: return "ReadOnly";
    case Property::Bounds: return "Bounds";
    case Property::Align: return "Align";
    case Property::Hint: return "Hint";
    case Property::Color: return "Color";
    case Property::Font: return "Font";
    case Property::Items: return "Items";
    case Property::ItemIndex: return "ItemIndex";
    case Property::Children: return "Children";
    case Property::Checked: return "Checked";
    case Property::Position: return "Position";
    case Property::Active: return "Active";
    case Property::Picture: return "Picture";
    case Property::ShortCut: return "ShortCut";
    case Property::Mask: return "Mask";
    case Property::MaxLength: return "MaxLength";
    case Property::ActivePage: return "ActivePage";
    case Property::TabVisible: return "TabVisible";
    case Property::WindowState: return "WindowState";
    case Property::ModalResult: return "ModalResult";
    case Property::Focus: return "Focus";
    case Property::GridData: return "GridData";
    case Property::GridColumns: return "GridColumns";
    case Property::GridSelection: return "GridSelection";
    case Property::GridEditor: return "GridEditor";
    case Property::GridOptions: return "GridOptions";
    case Property::Interval: return "Interval";
    case Property::Other: return "Other";
  }
  // The switch has no default, so compilers can warn about a missing enumerator; this line serves
  // values outside the enum.
  return "?";
}

Component::~Component() {
  // Copy: an observer may unsubscribe while told.
  auto observers = observers_;
  // Derived parts are already destroyed here, so observers can rely only on Component's own
  // members, such as Name, and on the address.
  for (ComponentObserver* o : observers) o->ComponentDestroyed(*this);
}

void Component::AddObserver(ComponentObserver* o) {
  if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void Component::RemoveObserver(ComponentObserver* o) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void Component::Changed(Property what) {
  for (Component* c = this; c; c = c->notify_parent_) {
    // An empty level is skipped without ending the climb, since a parent further up may be
    // observed.
    if (c->observers_.empty()) continue;
    auto observers = c->observers_;
    for (ComponentObserver* o : observers) o->ComponentChanged(*this, what);
  }
}

}  // namespace kit
