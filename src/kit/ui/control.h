#pragma once
// Control and WinControl: the base of every visible thing on a form.
//
// A WinControl owns its children (created with Make<T>(name)); a control's
// address is stable for its life. Geometry is in pixels relative to the
// parent. Align other than None places the control by a simple layout pass
// of its parent (top, bottom, left and right strips in creation order, then
// client controls fill what is left), so a renderer gets usable geometry
// without a layout engine of its own.
//
// Input never reaches a control directly: the Application dispatcher calls
// KeyDown/KeyPress/Click on the focused or clicked control. Handlers are
// plain std::function members; a handler may throw kit::Abort to stop
// silently or any exception to have it shown.
//
// Single-threaded (the user-interface thread).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/colors.h"
#include "kit/ui/component.h"
#include "kit/ui/keys.h"

namespace kit {

class Form;
class WinControl;

enum class Align : unsigned char { None, Top, Bottom, Left, Right, Client };
enum class Alignment : unsigned char { Left, Right, Center };

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

class Control : public Component {
 public:
  using Notify = std::function<void()>;

  explicit Control(std::string name) : Component(std::move(name)) {}
  ~Control() override = default;
  const char* ClassName() const override { return "TControl"; }

  WinControl* Parent() const { return parent_; }
  // The form holding this control (the control itself when it is a form).
  Form* ParentForm() const;
  // True when `ancestor` is this control or contains it.
  bool IsInside(const Control* ancestor) const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  // Visible up to the form, and on the active page of any page control.
  bool Showing() const;
  // Enabled up to the form.
  bool EffectivelyEnabled() const;

  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.width; }
  int Height() const { return bounds_.height; }
  const Rect& BoundsRect() const { return bounds_; }
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
  void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
  void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
  void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
  ::kit::Align GetAlign() const { return align_; }
  void SetAlign(::kit::Align a);

  const std::string& Hint() const { return hint_; }
  void SetHint(std::string h);
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool s) { show_hint_ = s; }
  // Caption of labels, panels, buttons, pages and forms (edits use Text).
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string c);
  Color GetColor() const { return color_; }
  void SetColor(Color c);
  Color FontColor() const { return font_color_; }
  void SetFontColor(Color c);

  virtual bool IsWinControl() const { return false; }
  // Asks the renderer to draw the control again (a value the model does not
  // keep, such as a grid's painted cells, may have changed).
  void Invalidate() { Changed(Property::Other); }

  // Called by the dispatcher. The base runs OnClick / OnDblClick.
  virtual void Click();
  virtual void DblClick();

  Notify OnClick;
  Notify OnDblClick;

 protected:
  void SetBoundsNoRealign(const Rect& r);

 private:
  friend class WinControl;
  WinControl* parent_ = nullptr;
  bool enabled_ = true;
  bool visible_ = true;
  bool show_hint_ = false;
  Rect bounds_{0, 0, 100, 25};
  ::kit::Align align_ = ::kit::Align::None;
  std::string hint_;
  std::string caption_;
  Color color_ = clDefault;
  Color font_color_ = clWindowText;
};

class WinControl : public Control {
 public:
  using KeyEvent = std::function<void(Key& key, ShiftState shift)>;
  using KeyPressEvent = std::function<void(char32_t& ch)>;

  explicit WinControl(std::string name) : Control(std::move(name)) {}
  ~WinControl() override;
  const char* ClassName() const override { return "TWinControl"; }
  bool IsWinControl() const override { return true; }

  // Creates a child owned by this control, placed last in tab order.
  template <class T, class... Args>
  T& Make(std::string name, Args&&... args) {
    auto child = std::make_unique<T>(std::move(name), std::forward<Args>(args)...);
    T& ref = *child;
    Adopt(std::move(child));
    return ref;
  }
  Control& Adopt(std::unique_ptr<Control> child);
  const std::vector<Control*>& Controls() const { return children_; }
  int ControlCount() const { return static_cast<int>(children_.size()); }

  // A control the focus can rest on by itself (edits, grids, buttons);
  // panels and pages only pass it on to their children.
  virtual bool Focusable() const { return true; }
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool t) { tab_stop_ = t; }
  bool CanFocus() const { return Focusable() && Showing() && EffectivelyEnabled(); }
  bool Focused() const;
  // Moves the focus here through the form, running exit and enter handlers.
  // Throws what a handler throws (the focus then stays where it was), and
  // std::runtime_error when the control cannot take the focus.
  void SetFocus();

  // Keys the control handles itself instead of letting the form use them to
  // move the focus (Tab, arrows, Enter, Escape).
  virtual bool WantsKey(Key key) const { return false; }

  // Dispatcher entry: OnKeyDown / OnKeyPress first, then the control's own
  // handling unless the handler cleared the key.
  void KeyDown(Key& key, ShiftState shift);
  void KeyPress(char32_t& ch);

  // Focus notifications from the form. The base runs OnEnter / OnExit;
  // editors extend them (select all on entry, validate the mask on exit).
  virtual void DoEnter();
  virtual void DoExit();
  // The focus stayed on this control (or was put on it) by a move that a
  // check stopped: it shows itself as entered from the keyboard again, so
  // the operator retypes its value at once.
  virtual void FocusKept() {}

  // False when a child is hidden by its container although visible itself
  // (the pages of a page control other than the active one).
  virtual bool ShowsChild(const Control& child) const { return true; }

  // Lays out the aligned children again.
  void Realign();

  Notify OnEnter;
  Notify OnExit;
  KeyEvent OnKeyDown;
  KeyPressEvent OnKeyPress;

 protected:
  virtual void DefaultKeyDown(Key& key, ShiftState shift) {}
  virtual void DefaultKeyPress(char32_t& ch) {}

 private:
  std::vector<std::unique_ptr<Control>> owned_;
  std::vector<Control*> children_;
  bool tab_stop_ = true;
  bool realigning_ = false;
};

// Every control inside `container` (not the container), depth first, in
// creation order.
std::vector<Control*> AllControls(const WinControl& container);

}  // namespace kit
