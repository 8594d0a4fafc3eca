/*
 * Builds and searches a tree of menu items in which each item owns its children and points back to
 * its parent. Searches go down the tree in insertion order, while availability is worked out by
 * walking up to the root. Most setters return early when the value is unchanged, so Changed is
 * called only for a real change.
 */
#include "kit/ui/menu.h"

#include <stdexcept>
#include <strings.h>

#include "kit/ui/utf8.h"

namespace kit {

MenuItem& MenuItem::Add(std::string name, std::string caption, std::string shortcut) {
  auto item = std::make_unique<MenuItem>(std::move(name), std::move(caption));
  item->parent_ = this;
  item->SetNotifyParent(this);
  // Invalid shortcut text throws here, before the item joins items_, so a failed Add leaves the
  // tree as it was.
  if (!shortcut.empty()) item->SetShortCut(shortcut);
  MenuItem& ref = *item;
  items_.push_back(std::move(item));
  Changed(Property::Children);
  return ref;
}

MenuItem* MenuItem::Find(std::string_view name) {
  for (auto& it : items_) {
    // The lengths are compared first because strncasecmp looks at only name.size() characters and
    // would otherwise accept a mere prefix.
    if (it->Name().size() == name.size() && strncasecmp(it->Name().c_str(), name.data(), name.size()) == 0)
      return it.get();
    if (MenuItem* f = it->Find(name)) return f;
  }
  return nullptr;
}

void MenuItem::SetCaption(std::string c) {
  if (caption_ == c) return;
  caption_ = std::move(c);
  Changed(Property::Caption);
}

std::string MenuItem::PlainCaption() const {
  std::string out;
  for (size_t i = 0; i < caption_.size(); ++i) {
    if (caption_[i] == '&') {
      if (i + 1 < caption_.size() && caption_[i + 1] == '&') {
        out.push_back('&');
        ++i;
      }
      continue;
    }
    out.push_back(caption_[i]);
  }
  return out;
}

char32_t MenuItem::Accelerator() const {
  std::u32string c = utf8::Decode(caption_);
  // Stops one short of the end, so a trailing '&' marks nothing. "A&&B&c" skips the doubled pair
  // and gives 'C'.
  for (size_t i = 0; i + 1 < c.size(); ++i) {
    if (c[i] != U'&') continue;
    if (c[i + 1] == U'&') {
      ++i;
      continue;
    }
    return utf8::Upper(c[i + 1]);
  }
  return 0;
}

void MenuItem::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  Changed(Property::Enabled);
}

void MenuItem::SetVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  Changed(Property::Visible);
}

void MenuItem::SetChecked(bool c) {
  if (checked_ == c) return;
  checked_ = c;
  Changed(Property::Checked);
}

bool MenuItem::Available() const {
  for (const MenuItem* m = this; m; m = m->parent_)
    if (!m->enabled_ || !m->visible_) return false;
  return true;
}

void MenuItem::SetShortCut(::kit::ShortCut s) {
  shortcut_ = s;
  Changed(Property::ShortCut);
}

void MenuItem::SetShortCut(std::string_view text) {
  auto sc = TextToShortCut(text);
  if (!sc) throw std::invalid_argument("invalid shortcut: " + std::string(text));
  SetShortCut(*sc);
}

MenuItem* MenuItem::FindShortCut(::kit::ShortCut s) {
  if (s.Empty()) return nullptr;
  // A matching item that is unavailable does not end the search, so a later available item with
  // the same shortcut can still be found.
  if (shortcut_ == s && Available()) return this;
  for (auto& it : items_)
    if (MenuItem* f = it->FindShortCut(s)) return f;
  return nullptr;
}

void MenuItem::Click() {
  if (OnClick) OnClick();
}

}  // namespace kit
