#pragma once
// LayoutDump: a built form as canonical text, one line per component, so a
// test compares a whole window as one string and a failure shows the line
// that moved.
//
//   dump    := form-line control-line* menu-line*
//   form    := class name "bounds=" l,t,w,h prop*
//   control := class name "parent=" parent-name ["align=" side] "bounds=" l,t,w,h prop*
//              (depth first, in creation order, which is the tab order)
//   column  := "TColumn" field "parent=" grid-name prop*   (after its grid, left to right)
//   menu    := "TMenuItem" name "parent=" (parent-name | "(menu)") prop*  (depth first)
//   prop    := key "=" value | flag
//
// Properties appear only where they differ from the kit's default (a flag
// such as "disabled", "hidden", "readonly", "notabstop"), in a fixed order;
// texts are quoted with '"' and '\' escaped. Edit texts and grid rows are
// data, not layout, and are left out.
//
// Thread-safety: reads the form; the user-interface thread.

#include <string>

#include "kit/ui/form.h"

namespace kit {

std::string LayoutDump(const Form& form);

}  // namespace kit
