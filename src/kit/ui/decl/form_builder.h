#pragma once
// BuildForm: makes the controls and menu entries a FormDecl lists inside a
// form, in the declaration's order, with the kit's control classes, and
// applies every property the entries set. Afterwards the screen finds its
// controls by name (Form::Get) and binds its handlers (bindings.h).
//
// A declaration that cannot be built as written is refused with
// std::invalid_argument naming the form and the entry: a name used twice
// (or already held by the form, for a new entry), a parent that is missing
// or holds no children, a tab sheet outside a page control, an existing
// entry that names nothing or a control of another kind, a property that
// the kind does not have (a maximum length on a label), a shortcut that
// names no key. What was built before the failing entry stays; the caller
// discards the form.
//
// REQUIRES: the user-interface thread; `form` outlives nothing it builds.

#include "kit/ui/decl/form_decl.h"
#include "kit/ui/form.h"

namespace kit {

void BuildForm(Form& form, const FormDecl& decl);

}  // namespace kit
