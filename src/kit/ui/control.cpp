/*
 * Implements the control tree: state setters that announce changes, questions answered by walking
 * up the parents, and the layout of aligned children. The setters return early when nothing
 * changes, which avoids needless notices and helps keep layout from looping. Size changes flow
 * down, as a resized container realigns its children, while a change to an aligned child asks its
 * parent to lay out again. Losing visibility or the enabled state is passed to the form, which
 * looks after the focus.
 */
#include "kit/ui/control.h"

#include <stdexcept>

#include "kit/ui/form.h"

namespace kit {

// Climbs to the topmost control and returns it only if it is a form; a control in a tree without a
// form gets null.
Form* Control::ParentForm() const {
  const Control* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<Form*>(const_cast<Control*>(c));
}

// A control counts as inside itself; a null ancestor gives false.
bool Control::IsInside(const Control* ancestor) const {
  for (const Control* c = this; c; c = c->parent_)
    if (c == ancestor) return true;
  return false;
}

void Control::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  Changed(Property::Enabled);
  // A control that can no longer hold the focus gives it up quietly, as the
  // platform does when the focused window is disabled.
  if (!e)
    if (Form* f = ParentForm()) f->FocusLost(*this);
}

void Control::SetVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  Changed(Property::Visible);
  if (parent_ && align_ != ::kit::Align::None) parent_->Realign();
  // The form itself is left out: hiding it is not a loss of focus by one of its controls.
  if (!v)
    if (Form* f = ParentForm(); f && f != this) f->FocusLost(*this);
}

bool Control::Showing() const {
  for (const Control* c = this; c; c = c->parent_) {
    if (!c->visible_) return false;
    // A parent can hide a child that is itself visible, so both the flag and ShowsChild are
    // checked at every level.
    if (c->parent_ && !c->parent_->ShowsChild(*c)) return false;
  }
  return true;
}

bool Control::EffectivelyEnabled() const {
  for (const Control* c = this; c; c = c->parent_)
    if (!c->enabled_) return false;
  return true;
}

void Control::SetBoundsNoRealign(const Rect& r) {
  if (bounds_ == r) return;
  bool resized = r.width != bounds_.width || r.height != bounds_.height;
  bounds_ = r;
  Changed(Property::Bounds);
  // Children are laid out from the container's width and height alone, so a mere move needs no new
  // layout.
  if (resized && IsWinControl()) static_cast<WinControl*>(this)->Realign();
}

void Control::SetBounds(int left, int top, int width, int height) {
  SetBoundsNoRealign(Rect{left, top, width < 0 ? 0 : width, height < 0 ? 0 : height});
  // For an aligned control the parent has the last word: a Top control keeps the height set here,
  // but its position and width are computed again.
  if (parent_ && align_ != ::kit::Align::None) parent_->Realign();
}

void Control::SetAlign(::kit::Align a) {
  if (align_ == a) return;
  align_ = a;
  Changed(Property::Align);
  if (parent_) parent_->Realign();
}

void Control::SetHint(std::string h) {
  if (hint_ == h) return;
  hint_ = std::move(h);
  Changed(Property::Hint);
}

void Control::SetCaption(std::string c) {
  if (caption_ == c) return;
  caption_ = std::move(c);
  Changed(Property::Caption);
}

void Control::SetColor(Color c) {
  if (color_ == c) return;
  color_ = c;
  Changed(Property::Color);
}

void Control::SetFontColor(Color c) {
  if (font_color_ == c) return;
  font_color_ = c;
  Changed(Property::Font);
}

void Control::Click() {
  if (OnClick) OnClick();
}

void Control::DblClick() {
  if (OnDblClick) OnDblClick();
}

WinControl::~WinControl() {
  // Children go first, newest first, so a child never outlives its parent's
  // bookkeeping and observers hear about each one.
  children_.clear();
  while (!owned_.empty()) owned_.pop_back();
}

// Takes ownership. The parent links are set before the notice and the layout, so observers and
// Realign find the child already in the tree.
Control& WinControl::Adopt(std::unique_ptr<Control> child) {
  Control& ref = *child;
  ref.parent_ = this;
  ref.SetNotifyParent(this);
  children_.push_back(&ref);
  owned_.push_back(std::move(child));
  Changed(Property::Children);
  if (ref.GetAlign() != ::kit::Align::None) Realign();
  return ref;
}

bool WinControl::Focused() const {
  Form* f = ParentForm();
  return f && f->ActiveControl() == this;
}

void WinControl::SetFocus() {
  Form* f = ParentForm();
  if (!f) throw std::logic_error(Name() + ": control outside a form cannot take the focus");
  f->FocusControl(this);
}

void WinControl::KeyDown(Key& key, ShiftState shift) {
  if (OnKeyDown) OnKeyDown(key, shift);
  // The handler can consume the key by zeroing it, which skips the control's own handling; a
  // changed key is handled as the new one.
  if (key != 0) DefaultKeyDown(key, shift);
}

void WinControl::KeyPress(char32_t& ch) {
  if (OnKeyPress) OnKeyPress(ch);
  if (ch != 0) DefaultKeyPress(ch);
}

void WinControl::DoEnter() {
  if (OnEnter) OnEnter();
}

void WinControl::DoExit() {
  if (OnExit) OnExit();
}

void WinControl::Realign() {
  // Placing children sends notices that can lead back here; the flag stops such a nested call for
  // the same container.
  if (realigning_) return;
  realigning_ = true;
  Rect client{0, 0, Width(), Height()};
  auto place = [&](::kit::Align which) {
    for (Control* c : children_) {
      // Hidden children take no space, and children with the same alignment are placed in the
      // order they were added.
      if (c->GetAlign() != which || !c->Visible()) continue;
      Rect r = c->BoundsRect();
      switch (which) {
        case ::kit::Align::Top:
          r = {client.left, client.top, client.width, r.height};
          client.top += r.height;
          client.height -= r.height;
          break;
        case ::kit::Align::Bottom:
          r = {client.left, client.top + client.height - r.height, client.width, r.height};
          client.height -= r.height;
          break;
        case ::kit::Align::Left:
          r = {client.left, client.top, r.width, client.height};
          client.left += r.width;
          client.width -= r.width;
          break;
        case ::kit::Align::Right:
          r = {client.left + client.width - r.width, client.top, r.width, client.height};
          client.width -= r.width;
          break;
        case ::kit::Align::Client:
          r = client;
          break;
        case ::kit::Align::None:
          break;
      }
      if (client.width < 0) client.width = 0;
      if (client.height < 0) client.height = 0;
      if (r.width < 0) r.width = 0;
      if (r.height < 0) r.height = 0;
      c->SetBoundsNoRealign(r);
    }
  };
  // The order decides who gets the corners. In a 200 by 100 container, a Top of height 20 and a
  // Bottom of height 10 take the full width, a Left of width 50 gets the 70 between them, and
  // Client is left with 150 by 70 at (50, 20).
  place(::kit::Align::Top);
  place(::kit::Align::Bottom);
  place(::kit::Align::Left);
  place(::kit::Align::Right);
  place(::kit::Align::Client);
  realigning_ = false;
}

namespace {
// Depth first: each control comes before its own children, and the starting container is not
// listed.
void Collect(const WinControl& w, std::vector<Control*>& out) {
  for (Control* c : w.Controls()) {
    out.push_back(c);
    if (c->IsWinControl()) Collect(static_cast<const WinControl&>(*c), out);
  }
}
}  // namespace

std::vector<Control*> AllControls(const WinControl& container) {
  std::vector<Control*> out;
  Collect(container, out);
  return out;
}

}  // namespace kit
