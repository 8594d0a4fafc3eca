/*
 * Builds, on each call, a table of event names paired with pointers to the component's own handler
 * members, and uses it both to list events and to assign handlers. Bind resolves the component,
 * finds the name in that table, and compares variant indexes before it moves the handler into the
 * member. A refusal throws before the member is touched. The table holds raw pointers, so it is
 * good only while the component lives.
 */
#include "kit/ui/decl/bindings.h"

#include <stdexcept>
#include <strings.h>
#include <type_traits>

#include "kit/ui/controls.h"
#include "kit/ui/edit.h"
#include "kit/ui/lookup_button.h"

namespace kit {
namespace {

// A pointer to an event member, alternative for alternative as EventHandler.
using Slot = std::variant<std::function<void()>*, std::function<void(bool&)>*, std::function<void(Key&, ShiftState)>*,
                          std::function<void(char32_t&)>*, std::function<void(Column&)>*,
                          std::function<void(const CellContext&, CellPaint&)>*, std::function<void(CloseAction&)>*>;
// Compares only the number of alternatives, not their order. Slot and EventHandler must list the
// same signatures in the same order, because Bind matches them by index.
static_assert(std::variant_size_v<Slot> == std::variant_size_v<EventHandler>);

// Indexed like EventHandler, so a new signature needs its text at the same position. An index past
// the table, such as that of a valueless variant, gives "?".
const char* SignatureName(std::size_t index) {
  static const char* const names[] = {"()",          "(bool&)",  "(Key&, ShiftState)",
                                      "(char32_t&)", "(Column&)", "(const CellContext&, CellPaint&)",
                                      "(CloseAction&)"};
  return index < std::size(names) ? names[index] : "?";
}

struct Event {
  const char* name;
  Slot slot;
};

// The casts are not exclusive: a grid collects the Control and WinControl events first and then
// its own, which fixes the order EventNames reports.
std::vector<Event> EventsOf(Component& c) {
  std::vector<Event> out;
  if (auto* f = dynamic_cast<Form*>(&c)) {
    out.insert(out.end(), {{"OnCreate", &f->OnCreate},
                           {"OnShow", &f->OnShow},
                           {"OnActivate", &f->OnActivate},
                           {"OnDeactivate", &f->OnDeactivate},
                           {"OnCloseQuery", &f->OnCloseQuery},
                           {"OnClose", &f->OnClose}});
  }
  if (auto* ctl = dynamic_cast<Control*>(&c)) {
    out.insert(out.end(), {{"OnClick", &ctl->OnClick}, {"OnDblClick", &ctl->OnDblClick}});
  }
  if (auto* w = dynamic_cast<WinControl*>(&c)) {
    out.insert(out.end(), {{"OnEnter", &w->OnEnter},
                           {"OnExit", &w->OnExit},
                           {"OnKeyDown", &w->OnKeyDown},
                           {"OnKeyPress", &w->OnKeyPress}});
  }
  if (auto* e = dynamic_cast<Edit*>(&c)) out.push_back({"OnChange", &e->OnChange});
  if (auto* cb = dynamic_cast<ComboBox*>(&c)) out.push_back({"OnSelect", &cb->OnSelect});
  if (auto* b = dynamic_cast<TBtnPesquisa*>(&c)) {
    out.insert(out.end(), {{"OnBeforePesq", &b->OnBeforePesq}, {"OnAfterPesq", &b->OnAfterPesq}});
  }
  if (auto* p = dynamic_cast<PageControl*>(&c)) {
    out.insert(out.end(), {{"OnChanging", &p->OnChanging}, {"OnChange", &p->OnChange}});
  }
  if (auto* g = dynamic_cast<TNewDBGrid*>(&c)) {
    out.insert(out.end(), {{"OnColEnter", &g->OnColEnter},
                           {"OnColExit", &g->OnColExit},
                           {"OnCellClick", &g->OnCellClick},
                           {"OnTitleClick", &g->OnTitleClick},
                           {"OnEditButtonClick", &g->OnEditButtonClick},
                           {"OnDrawColumnCell", &g->OnDrawColumnCell}});
  }
  if (auto* m = dynamic_cast<MenuItem*>(&c)) out.push_back({"OnClick", &m->OnClick});
  if (auto* t = dynamic_cast<Timer*>(&c)) out.push_back({"OnTimer", &t->OnTimer});
  return out;
}

// A variant always holds some alternative, so emptiness has to be asked of the std::function
// inside it.
bool HasHandler(const EventHandler& h) {
  return std::visit([](const auto& fn) { return static_cast<bool>(fn); }, h);
}

}  // namespace

std::vector<std::string> EventNames(Component& component) {
  std::vector<std::string> out;
  for (const Event& e : EventsOf(component)) out.emplace_back(e.name);
  return out;
}

void Bind(Form& form, std::string_view component, std::string_view event, EventHandler handler) {
  const std::string where = form.Name() + "." + std::string(component) + "." + std::string(event);
  // The form's own name is tried first and ignores case, so it wins over a component of the same
  // name.
  Component* target = strcasecmp(form.Name().c_str(), std::string(component).c_str()) == 0
                          ? static_cast<Component*>(&form)
                          : form.FindComponent(component);
  if (!target) throw std::invalid_argument(where + ": the form holds no component \"" + std::string(component) + "\"");
  if (!HasHandler(handler)) throw std::invalid_argument(where + ": the handler is empty");
  for (Event& e : EventsOf(*target)) {
    // Unlike the form's name, event names must match in case: "onclick" does not find "OnClick".
    if (event != e.name) continue;
    // This check keeps std::get below from throwing. A (bool&) handler, index 1, offered to
    // OnKeyDown, index 2, is refused with both signatures in the message.
    if (e.slot.index() != handler.index())
      throw std::invalid_argument(where + ": the event takes " + SignatureName(e.slot.index()) +
                                  ", the handler " + SignatureName(handler.index()));
    std::visit(
        [&](auto* slot) {
          using Fn = std::remove_pointer_t<decltype(slot)>;
          if (*slot) throw std::invalid_argument(where + ": the event has a handler already");
          *slot = std::move(std::get<Fn>(handler));
        },
        e.slot);
    return;
  }
  std::string known;
  for (const std::string& name : EventNames(*target)) known += (known.empty() ? "" : ", ") + name;
  throw std::invalid_argument(where + ": a " + target->ClassName() + " has no event \"" + std::string(event) +
                              "\" (it has " + known + ")");
}

// Not all or nothing: bindings made before a refusal stay. Repeating the same list would then fail
// on the first of those, since its event is already taken.
void Bind(Form& form, std::vector<Binding> bindings) {
  for (Binding& b : bindings) Bind(form, b.component, b.event, std::move(b.handler));
}

}  // namespace kit
