#pragma once
// Binding handlers by name: behaviour meets a declared window. Bind finds
// the component by name in the form (controls, menu items and timers; the
// form itself under its own name) and the event by the name of its member
// ("OnClick", "OnExit", "OnBeforePesq", "OnDrawColumnCell"), and assigns the
// handler. A name that is wrong is an error, never a handler quietly left
// unbound: Bind throws std::invalid_argument naming the form, the component
// and the event when the form holds no such component, the component has no
// such event, the handler's signature is not the event's, or the event has a
// handler already (two subsystems must not replace each other's handlers
// without a word).
//
// Single-threaded (the user-interface thread).

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/ui/dbgrid.h"
#include "kit/ui/form.h"

namespace kit {

// Every handler signature the kit's events use. A lambda converts to the
// one alternative it can be called as.
using EventHandler =
    std::variant<std::function<void()>, std::function<void(bool&)>, std::function<void(Key&, ShiftState)>,
                 std::function<void(char32_t&)>, std::function<void(Column&)>,
                 std::function<void(const CellContext&, CellPaint&)>, std::function<void(CloseAction&)>>;

struct Binding {
  std::string component;
  std::string event;
  EventHandler handler;
};

void Bind(Form& form, std::string_view component, std::string_view event, EventHandler handler);
// Binds each in order; stops at the first refusal.
void Bind(Form& form, std::vector<Binding> bindings);

// The events a component offers, in a fixed order ("OnClick", ...), for
// messages and for tests.
std::vector<std::string> EventNames(Component& component);

}  // namespace kit
