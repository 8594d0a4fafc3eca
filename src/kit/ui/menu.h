#pragma once
// Menus: a form's main menu is a tree of MenuItem, the root holding the
// top-level entries. Items own their sub-items. A caption's '&' marks the
// accelerator letter ("&Incluir"); "-" is a separator. A shortcut (Ctrl+E)
// runs the item's OnClick from the keyboard while the item and every item
// above it are enabled and visible.
//
// Single-threaded; owned by the form (Form::Menu()).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/component.h"
#include "kit/ui/keys.h"

namespace kit {

class MenuItem : public Component {
 public:
  explicit MenuItem(std::string name, std::string caption = "") : Component(std::move(name)), caption_(std::move(caption)) {}
  const char* ClassName() const override { return "TMenuItem"; }

  MenuItem& Add(std::string name, std::string caption, std::string shortcut = "");
  MenuItem* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<MenuItem>>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Depth-first search by name (case-insensitive) among the sub-items.
  MenuItem* Find(std::string_view name);

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string c);
  // The caption without '&' ("&&" is a literal '&').
  std::string PlainCaption() const;
  // The accelerator letter, upper-case; 0 when the caption has none.
  char32_t Accelerator() const;
  bool IsSeparator() const { return caption_ == "-"; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Checked() const { return checked_; }
  void SetChecked(bool c);
  // This item and all above it are enabled and visible.
  bool Available() const;

  ::kit::ShortCut GetShortCut() const { return shortcut_; }
  void SetShortCut(::kit::ShortCut s);
  // Throws std::invalid_argument for a text naming no key.
  void SetShortCut(std::string_view text);

  // The item under this one (itself included) whose shortcut is `s` and
  // that is available; nullptr when none.
  MenuItem* FindShortCut(::kit::ShortCut s);

  // Runs OnClick (the dispatcher checks availability first).
  void Click();

  std::function<void()> OnClick;

  // The component a root item reports its changes to (its form).
  void AttachTo(Component* owner) { SetNotifyParent(owner); }

 private:
  MenuItem* parent_ = nullptr;
  std::vector<std::unique_ptr<MenuItem>> items_;
  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
  bool checked_ = false;
  ::kit::ShortCut shortcut_;
};

}  // namespace kit
