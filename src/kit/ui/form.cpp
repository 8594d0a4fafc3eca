/*
 * Runs a window's life, its modal loop and the movement of the focus among its controls. Show and
 * ShowModal make the form visible and report it to the Application; ShowModal then loops on the
 * desktop until a modal result stands and the close handlers agree. Close and Release on a modal
 * form set that result and leave the closing to the loop. FocusControl moves active_ between two
 * parent chains, exits innermost first and enters outermost first; exiting_, redirect_ and
 * redirected_ carry a move that a handler asks for meanwhile.
 */
#include "kit/ui/form.h"

#include <algorithm>
#include <stdexcept>
#include <strings.h>

#include "kit/data/abort.h"
#include "kit/data/dataset.h"
#include "kit/ui/application.h"
#include "kit/ui/controls.h"

namespace kit {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  // The sizes are compared first because a string_view need not end in a null; the length then
  // bounds what strncasecmp reads.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The WinControls from `c` up to (not including) the form, innermost first.
std::vector<WinControl*> Chain(WinControl* c, const Form* form) {
  std::vector<WinControl*> out;
  for (WinControl* w = c; w && w != form; w = w->Parent()) out.push_back(w);
  return out;
}

}  // namespace

Form::Form(Application& app, std::string name, std::string class_name)
    : WinControl(std::move(name)), app_(app), class_name_(std::move(class_name)), menu_("") {
  menu_.AttachTo(this);
  SetBounds(0, 0, 640, 480);
  // A form starts hidden: ShowModal refuses a visible one, and Show runs FormShow just on the
  // change from hidden to visible.
  Control::SetVisible(false);
}

Form::~Form() {
  // With no active control, FocusLost does nothing from here on. The timers go next, so none is
  // left when the Application hears that the form is gone.
  active_ = nullptr;
  timers_.clear();
  app_.FormDestroyed(*this);
}

void Form::MissingComponent(std::string_view name) {
  throw std::out_of_range("component not found: " + std::string(name));
}

// ---- lifecycle

void Form::Create() {
  if (created_) return;
  // Set before the handler runs, so a handler that calls Create again does not recurse, and one
  // that throws is not run a second time.
  created_ = true;
  FormCreate();
}

void Form::CenterOnScreen() {
  // A 640 by 480 form on a 1280 by 800 screen lands at 320, 160.
  SetBounds((app_.ScreenWidth() - Width()) / 2, (app_.ScreenHeight() - Height()) / 2, Width(), Height());
}

void Form::Show() {
  // A form that is already visible is just activated; it is neither centred again nor given
  // another FormShow.
  if (!Visible()) {
    released_ = false;
    if (position_ == FormPosition::ScreenCenter) CenterOnScreen();
    Control::SetVisible(true);
    FormShow();
    app_.FormShown(*this);
  }
  app_.Activate(this);
}

int Form::ShowModal() {
  if (Visible() || modal_) throw std::logic_error(Name() + ": a visible window cannot be made modal");
  modal_ = true;
  modal_result_ = 0;
  released_ = false;
  if (position_ == FormPosition::ScreenCenter) CenterOnScreen();
  Control::SetVisible(true);
  app_.PushModal(*this);
  // Read before Activate(this) replaces it, so that finish can give the activation back.
  Form* previous = app_.ActiveForm();
  // Shared by the normal and the throwing path, so each PushModal is matched by one PopModal. The
  // previous form is activated again just if it is still visible, as a handler may have hidden it.
  auto finish = [&] {
    Control::SetVisible(false);
    modal_ = false;
    app_.PopModal(*this);
    app_.FormHidden(*this);
    if (previous && previous != this && previous->Visible()) app_.Activate(previous);
  };
  try {
    FormShow();
    app_.FormShown(*this);
    app_.Activate(this);
    for (;;) {
      bool going = app_.GetDesktop().RunModal(*this);
      // The close handlers thus find a definite result, even when the desktop stopped without one.
      if (modal_result_ == 0) modal_result_ = mrCancel;
      CloseAction action = CloseAction::None;
      try {
        bool can_close = true;
        FormCloseQuery(can_close);
        if (can_close) {
          action = CloseAction::Hide;
          FormClose(action);
        }
      } catch (const Abort&) {
        // An Abort keeps the window open silently; other standard exceptions are shown first and
        // then keep it open too.
        action = CloseAction::None;
      } catch (const std::exception& e) {
        action = CloseAction::None;
        app_.ShowException(e);
      }
      // A desktop that cannot go on closes the form whatever it says.
      if (action == CloseAction::None && going) {
        // Without this reset the refused result would still stand when RunModal starts again.
        // After an OK that FormCloseQuery turns down, the result goes from 1 back to 0 and the
        // loop waits for a new answer.
        modal_result_ = 0;
        continue;
      }
      if (action == CloseAction::Free) released_ = true;
      break;
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  // Queued after finish, which still works on this form. The return below reads modal_result_, so
  // the release has to be a deferred one.
  if (released_) app_.ReleaseLater(*this);
  return modal_result_;
}

void Form::Hide() {
  if (!Visible()) return;
  Control::SetVisible(false);
  app_.FormHidden(*this);
}

void Form::Close() {
  // The close handlers are not asked here: ShowModal asks them once RunModal returns, so they run
  // once per attempt.
  if (modal_) {
    SetModalResult(mrCancel);
    return;
  }
  bool can_close = true;
  FormCloseQuery(can_close);
  if (!can_close) return;
  // This is the default offered to FormClose, which may change it to any of the actions handled
  // below.
  CloseAction action = style_ == ::kit::FormStyle::MDIChild ? CloseAction::Minimize : CloseAction::Hide;
  FormClose(action);
  switch (action) {
    case CloseAction::None: return;
    case CloseAction::Hide: Hide(); return;
    case CloseAction::Minimize: SetWindowState(::kit::WindowState::Minimized); return;
    case CloseAction::Free: Release(); return;
  }
}

void Form::Release() {
  released_ = true;
  if (modal_) {
    // A result already chosen is kept, so releasing the form from an OK handler still answers
    // mrOk. ShowModal queues the release after its loop.
    if (modal_result_ == 0) SetModalResult(mrCancel);
    return;
  }
  Hide();
  app_.ReleaseLater(*this);
}

void Form::SetModalResult(int r) {
  if (modal_result_ == r) return;
  modal_result_ = r;
  Changed(Property::ModalResult);
}

void Form::SetWindowState(::kit::WindowState s) {
  if (window_state_ == s) return;
  window_state_ = s;
  Changed(Property::WindowState);
}

// ---- parts

Timer& Form::MakeTimer(std::string name, int interval_ms, bool enabled) {
  auto t = std::make_unique<Timer>(std::move(name), app_.GetClock());
  t->AttachTo(this);
  // The interval is set before enabling, so the timer does not start on another one. The returned
  // reference survives growth of timers_, which holds pointers.
  t->SetInterval(interval_ms);
  t->SetEnabled(enabled);
  timers_.push_back(std::move(t));
  return *timers_.back();
}

// The form keeps a plain pointer and does not own the data set, which must stay alive as long as
// it can be looked up here. A second one under the same name replaces the first.
void Form::RegisterDataSet(ClientDataSet& ds) { datasets_[ds.Name()] = &ds; }

ClientDataSet* Form::FindDataSet(std::string_view name) const {
  for (const auto& [n, ds] : datasets_)
    if (SameName(n, name)) return ds;
  return nullptr;
}

Control* Form::FindControlByName(std::string_view name) const {
  if (SameName(Name(), name)) return const_cast<Form*>(this);
  for (Control* c : AllControls(*this))
    if (SameName(c->Name(), name)) return c;
  return nullptr;
}

Component* Form::FindComponent(std::string_view name) {
  // Controls are tried before menu items and timers, so a name used by several answers the
  // control.
  if (Control* c = FindControlByName(name)) return c;
  if (MenuItem* m = menu_.Find(name)) return m;
  for (auto& t : timers_)
    if (SameName(t->Name(), name)) return t.get();
  return nullptr;
}

// ---- focus

void Form::CollectTabOrder(const WinControl& w, std::vector<WinControl*>& out) const {
  for (Control* c : w.Controls()) {
    if (!c->IsWinControl()) continue;
    auto* wc = static_cast<WinControl*>(c);
    if (wc->Focusable() && wc->TabStop()) out.push_back(wc);
    // Children are visited even when their container takes no focus itself, as with a plain panel;
    // a container that does take it comes before its children.
    CollectTabOrder(*wc, out);
  }
}

WinControl* Form::FindNextControl(WinControl* from, bool forward) const {
  std::vector<WinControl*> order;
  CollectTabOrder(*this, order);
  if (order.empty()) return nullptr;
  int n = static_cast<int>(order.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (order[i] == from) start = i;
  for (int k = 1; k <= n; ++k) {
    // The second modulo brings a negative step back into range: with 4 controls, going back from 0
    // gives -1, then 3. When `from` is not in the order, the search begins at the first control,
    // or at the last when going backward.
    int i = start < 0 ? (forward ? k - 1 : n - k) : ((start + (forward ? k : -k)) % n + n) % n;
    if (order[i] != from && order[i]->CanFocus()) return order[i];
  }
  return nullptr;
}

void Form::FocusControl(WinControl* target) {
  if (target == active_) return;
  if (target) {
    if (target->ParentForm() != this) throw std::logic_error(target->Name() + " is not a control of " + Name());
    if (!target->CanFocus())
      throw std::runtime_error("Não é possível dar o foco ao controle " + target->Name() +
                               ", que está desabilitado ou invisível.");
  }
  // For A and B in the same panel P, the chains are A, P and B, P: A is left and B entered, while
  // P sees neither. A null target has an empty chain, so everything is left.
  std::vector<WinControl*> old_chain = Chain(active_, this);
  std::vector<WinControl*> new_chain = Chain(target, this);
  // Containers both chains share are neither left nor entered.
  auto shared = [](const std::vector<WinControl*>& chain, WinControl* w) {
    for (WinControl* c : chain)
      if (c == w) return true;
    return false;
  };
  if (exiting_) {
    // An exit handler moves the focus itself: that move replaces the one
    // under way once the exit handlers are done.
    redirect_ = target;
    redirected_ = true;
    return;
  }
  // While the exit handlers run, the form's active control is already the
  // one receiving the focus, as on the platform: handlers (a panel's exit
  // loading data, say) ask where the operator is going.
  WinControl* previous = active_;
  active_ = target;
  exiting_ = true;
  redirected_ = false;
  std::size_t left = 0;  // how many of old_chain were left
  try {
    for (WinControl* w : old_chain) {
      // Whatever lies outside a shared container is shared as well, so the walk can stop at the
      // first one.
      if (shared(new_chain, w)) break;
      w->DoExit();  // a throw stops the move
      // Reached just when DoExit returned, so a control that threw is not counted as left.
      ++left;
    }
  } catch (...) {
    exiting_ = false;
    active_ = previous;
    // A handler that focused a control before stopping (a validation
    // putting the caret on the failing field) wins; otherwise the focus
    // stays where it was.
    if (redirected_ && redirect_ && redirect_ != previous && redirect_->CanFocus() && redirect_->ParentForm() == this) {
      redirected_ = false;
      // The thrower and its containers were never left.
      std::vector<WinControl*> kept(old_chain.begin() + static_cast<std::ptrdiff_t>(left), old_chain.end());
      // If A in panel P throws and its handler had chosen B in P, kept is A, P, so B is entered
      // and P is not entered twice.
      EnterAfterStop(redirect_, kept);
    }
    redirected_ = false;
    if (active_) active_->FocusKept();
    // Whoever shows the focus looks again: it may have followed the move
    // while the handlers ran (a box they showed, say).
    Changed(Property::Focus);
    throw;
  }
  exiting_ = false;
  if (redirected_) {
    redirected_ = false;
    // A redirect back to the starting control, or to one that can no longer take the focus, ends
    // the move with the focus where it began.
    if (redirect_ == previous || (redirect_ && !redirect_->CanFocus())) {
      active_ = previous;
      Changed(Property::Focus);
      return;
    }
    target = redirect_;
    // The enter loop must follow the parents of the redirected target, not those of the one first
    // asked for.
    new_chain = Chain(target, this);
  }
  active_ = target;
  Changed(Property::Focus);
  for (auto it = new_chain.rbegin(); it != new_chain.rend(); ++it) {
    if (shared(old_chain, *it)) continue;
    (*it)->DoEnter();
    if (active_ != target) return;  // an enter handler moved the focus on
  }
}

// Finishes a move chosen by an exit handler that then threw. Containers in `kept` were not left,
// so they get no second enter.
void Form::EnterAfterStop(WinControl* target, const std::vector<WinControl*>& kept) {
  active_ = target;
  Changed(Property::Focus);
  std::vector<WinControl*> chain = Chain(target, this);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (std::find(kept.begin(), kept.end(), *it) != kept.end()) continue;
    try {
      (*it)->DoEnter();
    } catch (...) {
      // The stop that brought the focus here is what the caller reports.
      return;
    }
    if (active_ != target) return;
  }
}

void Form::DropFocus() {
  if (!active_) return;
  // No exit handler runs here, so nothing can refuse the loss of the focus.
  active_ = nullptr;
  Changed(Property::Focus);
}

void Form::FocusLost(Control& c) {
  // The focus is dropped just when the active control lies within `c` and really cannot hold it
  // any more.
  if (active_ && active_->IsInside(&c) && !active_->CanFocus()) DropFocus();
}

WinControl* Form::DefaultButton() const {
  // Hidden and disabled buttons are passed over, so when several are marked as default the first
  // usable one answers.
  for (Control* c : AllControls(*this))
    if (auto* b = dynamic_cast<Button*>(c); b && b->Default() && b->Showing() && b->EffectivelyEnabled()) return b;
  return nullptr;
}

WinControl* Form::CancelButton() const {
  for (Control* c : AllControls(*this))
    if (auto* b = dynamic_cast<Button*>(c); b && b->Cancel() && b->Showing() && b->EffectivelyEnabled()) return b;
  return nullptr;
}

// ---- handlers

void Form::FormCreate() {
  if (OnCreate) OnCreate();
}
void Form::FormShow() {
  if (OnShow) OnShow();
}
void Form::FormActivate() {
  if (OnActivate) OnActivate();
}
void Form::FormDeactivate() {
  if (OnDeactivate) OnDeactivate();
}
void Form::FormCloseQuery(bool& can_close) {
  // Without a handler the caller's value stands, and both callers start from true, so the form may
  // close.
  if (OnCloseQuery) OnCloseQuery(can_close);
}
void Form::FormClose(CloseAction& action) {
  if (OnClose) OnClose(action);
}

}  // namespace kit
