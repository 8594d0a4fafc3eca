/*
 * Turns operator input into calls on forms and controls, and keeps the window lists in step as
 * forms are shown, hidden and destroyed. Input methods check whether the target may take input
 * now, then run their work in Dispatch, often as a focus move followed by the action itself.
 * Handlers can move the focus, open forms or release them, so state is read again after such
 * calls. Forms queued by ReleaseLater are destroyed once the outermost Dispatch ends, which lets a
 * handler release the form it is running in. The shown, modal and released lists hold plain
 * pointers, which FormDestroyed must remove.
 */
#include "kit/ui/application.h"

#include <algorithm>
#include <stdexcept>

#include "kit/data/abort.h"
#include "kit/ui/controls.h"
#include "kit/ui/edit.h"
#include "kit/ui/form.h"
#include "kit/ui/menu.h"
#include "kit/ui/utf8.h"

namespace kit {

Application::Application(Desktop& desktop) : desktop_(&desktop) {}

// Forms are destroyed from the back of owned_, newest first.
Application::~Application() {
  // Owned forms go first, while the clock their timers use still exists.
  released_.clear();
  while (!owned_.empty()) owned_.pop_back();
}

// ---- dispatcher

bool Application::Dispatch(const std::function<void()>& action) {
  // Inputs nest when a handler triggers another input, so depth_ counts the levels.
  ++depth_;
  bool ok = false;
  try {
    action();
    ok = true;
  } catch (const Abort&) {
    // The operator has been told already, or the stop is silent by design.
  } catch (const std::exception& e) {
    // Shown before depth_ drops, so an input that runs while the box is open counts as nested and
    // frees no forms.
    ShowException(e);
  }
  --depth_;
  // A nested input must not free forms, because a handler of one may still be on the stack.
  if (depth_ == 0) FreeReleased();
  return ok;
}

void Application::ShowException(const std::exception& e) {
  MessageBoxRequest r;
  r.text = e.what();
  r.kind = MsgDlgType::Error;
  r.buttons = mbOK;
  try {
    desktop_->MessageBox(r);
  } catch (...) {
    // A desktop that cannot even show the error has nowhere to report it.
  }
}

bool Application::Accepts(const Control& c) const {
  Form* f = c.ParentForm();
  if (!f) return false;
  Form* top = TopModal();
  return !top || top == f;
}

// ---- keys

void Application::CharInput(char32_t ch) {
  Form* form = active_form_;
  if (!form) return;
  WinControl* target = form->ActiveControl();
  Message m;
  m.kind = MessageKind::Char;
  m.ch = ch;
  m.target = target;
  bool handled = false;
  if (OnMessage) OnMessage(m, handled);
  // The hook may replace the character; setting it to 0 swallows it just as handled does.
  if (handled || m.ch == 0) return;
  ch = m.ch;
  if (form->KeyPreview() && form->OnKeyPress) {
    form->OnKeyPress(ch);
    if (ch == 0) return;
  }
  if (target) target->KeyPress(ch);
}

void Application::KeyDownInput(Key key, ShiftState shift) {
  Form* form = active_form_;
  if (!form) return;
  WinControl* target = form->ActiveControl();
  Message m;
  m.kind = MessageKind::KeyDown;
  m.key = key;
  m.shift = shift;
  m.target = target;
  bool handled = false;
  if (OnMessage) OnMessage(m, handled);
  if (handled || m.key == 0) return;
  key = m.key;
  shift = m.shift;

  if (MenuItem* item = form->Menu().FindShortCut(ShortCut{key, shift})) {
    item->Click();
    return;
  }
  // A control that wants the key bypasses the dialog keys below, so Tab, Enter or Escape reaches
  // it as an ordinary key.
  bool wanted = target && target->WantsKey(key);
  if (!wanted) {
    if (key == vk::Tab && !shift.ctrl && !shift.alt) {
      form->SelectNext(!shift.shift);
      return;
    }
    if (key == vk::Return && shift.None())
      if (WinControl* b = form->DefaultButton()) {
        b->Click();
        return;
      }
    if (key == vk::Escape && shift.None())
      if (WinControl* b = form->CancelButton()) {
        b->Click();
        return;
      }
    if ((key == vk::Return || key == vk::Escape) && shift.None() && form->DialogKey(key)) return;
  }
  // Handlers get a copy they can set to 0 to keep the key from the control. The original stays for
  // the translation below: an Enter zeroed by OnKeyDown skips KeyDown but still produces '\r'.
  Key k = key;
  if (form->KeyPreview() && form->OnKeyDown) form->OnKeyDown(k, shift);
  if (k != 0 && target) target->KeyDown(k, shift);

  // The platform translates these keys into characters whatever the
  // key-down handlers did with the key.
  if (shift.ctrl || shift.alt) return;
  // Keys not listed below leave this at 0 and send no character; TypeText passes printable
  // characters straight to CharInput.
  char32_t ch = 0;
  switch (key) {
    case vk::Return: ch = U'\r'; break;
    case vk::Escape: ch = 0x1B; break;
    case vk::Back: ch = U'\b'; break;
    case vk::Space: ch = U' '; break;
    case vk::Tab: ch = wanted ? U'\t' : 0; break;
    default: break;
  }
  // The focused control may have changed (a handler moved the focus); the
  // character goes where the focus is now, as the next queued message would.
  if (ch && active_form_ == form) CharInput(ch);
}

bool Application::PressKey(Key key, ShiftState shift) {
  if (!active_form_) return false;
  return Dispatch([&] { KeyDownInput(key, shift); });
}

bool Application::TypeText(WinControl& target, std::string_view text) {
  if (!Accepts(target) || !target.CanFocus()) return false;
  Form* form = target.ParentForm();
  // The focus move is an input of its own. The check after it matters because a handler can keep
  // the focus elsewhere, and the text would then land in the wrong control.
  if (!Dispatch([&] {
        if (active_form_ != form) Activate(form);
        form->FocusControl(&target);
      }))
    return false;
  if (form->ActiveControl() != &target) return false;
  return TypeText(text);
}

bool Application::TypeText(std::string_view text) {
  bool all = true;
  for (char32_t ch : utf8::Decode(text)) {
    bool ok;
    switch (ch) {
      case U'\t': ok = PressKey(vk::Tab); break;
      case U'\r':
      // Both line-end characters press Enter, so "\r\n" presses it twice.
      case U'\n': ok = PressKey(vk::Return); break;
      case U'\b': ok = PressKey(vk::Back); break;
      case 0x1B: ok = PressKey(vk::Escape); break;
      default: ok = active_form_ && Dispatch([&] { CharInput(ch); }); break;
    }
    // A failed character does not stop the rest; it only makes the final answer false.
    all = all && ok;
  }
  return all;
}

// ---- mouse and commands

bool Application::Click(Control& c) {
  if (!Accepts(c) || !c.Showing() || !c.EffectivelyEnabled()) return false;
  return Dispatch([&] {
    Form* form = c.ParentForm();
    if (active_form_ != form) Activate(form);
    if (c.IsWinControl()) {
      auto& w = static_cast<WinControl&>(c);
      if (w.Focusable()) {
        form->FocusControl(&w);
        // A refused focus move is no click.
        if (form->ActiveControl() != &w) return;
      }
    }
    c.Click();
  });
}

bool Application::DoubleClick(Control& c) {
  if (!Accepts(c) || !c.Showing() || !c.EffectivelyEnabled()) return false;
  return Dispatch([&] {
    Form* form = c.ParentForm();
    if (c.IsWinControl() && static_cast<WinControl&>(c).Focusable()) {
      form->FocusControl(&static_cast<WinControl&>(c));
      if (form->ActiveControl() != &c) return;
    }
    c.DblClick();
  });
}

bool Application::FocusControl(WinControl& c) {
  if (!Accepts(c) || !c.CanFocus()) return false;
  Form* form = c.ParentForm();
  bool ok = Dispatch([&] {
    if (active_form_ != form) Activate(form);
    form->FocusControl(&c);
  });
  // A normal end is not enough, since the focus move can be refused without an exception.
  return ok && form->ActiveControl() == &c;
}

bool Application::ChooseMenu(MenuItem& item) {
  if (!item.Available()) return false;
  return Dispatch([&] { item.Click(); });
}

bool Application::SelectItem(ComboBox& combo, int index) {
  if (!Accepts(combo) || !combo.CanFocus() || combo.ReadOnly()) return false;
  // The index counts from 0: a list of 3 items accepts 0 to 2.
  if (index < 0 || index >= static_cast<int>(combo.Items().size())) return false;
  return Dispatch([&] {
    Form* form = combo.ParentForm();
    form->FocusControl(&combo);
    if (form->ActiveControl() != &combo) return;
    combo.Select(index);
  });
}

bool Application::SelectPage(PageControl& pages, TabSheet& page) {
  if (!Accepts(pages) || !pages.Showing() || !pages.EffectivelyEnabled()) return false;
  if (page.GetPageControl() != &pages || !page.TabVisible()) return false;
  return Dispatch([&] {
    if (pages.ActivePage() == &page) return;
    bool allow = true;
    // Runs while the old page is still active and can veto the change by clearing allow; OnChange
    // follows only a completed change.
    if (pages.OnChanging) pages.OnChanging(allow);
    if (!allow) return;
    pages.SetActivePage(&page);
    if (pages.OnChange) pages.OnChange();
  });
}

bool Application::ActivateForm(Form& f) {
  if (!f.Visible()) return false;
  if (TopModal() && TopModal() != &f) return false;
  return Dispatch([&] { Activate(&f); });
}

bool Application::CloseForm(Form& f) {
  if (!f.Visible()) return false;
  if (TopModal() && TopModal() != &f) return false;
  return Dispatch([&] { f.Close(); });
}

// Steps the clock to each due time instead of jumping, so a handler sees the time its timer was
// due. From 100 with ms = 50 and a timer due at 120, the clock reads 120 during Fire and 150 at
// the end.
void Application::AdvanceClock(int ms) {
  if (ms < 0) return;
  std::int64_t target = clock_.Now() + ms;
  // Bounded so that a timer re-arming itself at zero interval cannot spin.
  for (int guard = 0; guard < 1000000; ++guard) {
    Timer* t = clock_.NextDue(target);
    if (!t) break;
    clock_.SetNow(t->DueAt());
    // Dispatch contains a handler's exception, so one failing timer does not keep later ones from
    // firing.
    Dispatch([&] { t->Fire(); });
  }
  clock_.SetNow(target);
}

// ---- forms

bool Application::Owns(const Form& f) const {
  return std::any_of(owned_.begin(), owned_.end(), [&](const auto& p) { return p.get() == &f; });
}

void Application::FormShown(Form& f) {
  if (std::find(shown_.begin(), shown_.end(), &f) == shown_.end()) shown_.push_back(&f);
  desktop_->ShowForm(f);
}

void Application::FormHidden(Form& f) {
  // Must come before the successor is chosen, or the form being hidden could be picked again from
  // the back of shown_.
  shown_.erase(std::remove(shown_.begin(), shown_.end(), &f), shown_.end());
  desktop_->HideForm(f);
  if (active_form_ == &f) {
    active_form_ = nullptr;
    // The window below takes over, as the window manager would.
    Form* next = TopModal();
    // A running modal form takes precedence; otherwise the back of shown_ is the topmost window,
    // an order Activate maintains.
    if (!next && !shown_.empty()) next = shown_.back();
    if (next) Activate(next);
  }
}

// Only drops pointers: no successor is activated. owned_ is left alone, since its unique_ptr is
// what destroys an owned form.
void Application::FormDestroyed(Form& f) {
  shown_.erase(std::remove(shown_.begin(), shown_.end(), &f), shown_.end());
  modal_.erase(std::remove(modal_.begin(), modal_.end(), &f), modal_.end());
  released_.erase(std::remove(released_.begin(), released_.end(), &f), released_.end());
  if (active_form_ == &f) active_form_ = nullptr;
  if (main_form_ == &f) main_form_ = nullptr;
}

void Application::Activate(Form* f) {
  if (f == active_form_) return;
  Form* old = active_form_;
  // Set before the old form is told, so its deactivate handler already sees the new active form.
  active_form_ = f;
  if (old) old->FormDeactivate();
  if (!f) return;
  // Raised to the top of the window order.
  auto it = std::find(shown_.begin(), shown_.end(), f);
  if (it != shown_.end()) {
    shown_.erase(it);
    shown_.push_back(f);
  }
  f->FormActivate();
  // FormActivate may have activated another form or set a focus itself; the first control is
  // focused only if neither happened.
  if (active_form_ == f && !f->ActiveControl())
    if (WinControl* first = f->FindNextControl(nullptr, true)) f->FocusControl(first);
}

void Application::PopModal(Form& f) {
  modal_.erase(std::remove(modal_.begin(), modal_.end(), &f), modal_.end());
}

void Application::ReleaseLater(Form& f) {
  // Forms the application does not own are ignored, as their lifetime belongs to someone else.
  if (!Owns(f)) return;
  if (std::find(released_.begin(), released_.end(), &f) == released_.end()) released_.push_back(&f);
  // Outside any input the form is destroyed at once, so the caller's reference may be dead on
  // return.
  if (depth_ == 0) FreeReleased();
}

void Application::FreeReleased() {
  // The list is read afresh on each pass, because destroying a form can change it. The pointer is
  // only compared with owned_, not dereferenced, so a form already gone is skipped.
  while (!released_.empty()) {
    Form* f = released_.back();
    released_.pop_back();
    auto it = std::find_if(owned_.begin(), owned_.end(), [&](const auto& p) { return p.get() == f; });
    if (it != owned_.end()) owned_.erase(it);
  }
}

// ---- screen services

void Application::BeginUpdate() {
  if (update_depth_++ == 0) desktop_->SetRepaintLocked(true);
}

void Application::EndUpdate() {
  // Thrown before the decrement, so the count stays at 0 after an unbalanced call.
  if (update_depth_ == 0) throw std::logic_error("EndUpdate without BeginUpdate");
  if (--update_depth_ == 0) desktop_->SetRepaintLocked(false);
}

void Application::SetCursor(Cursor c) {
  if (cursor_ == c) return;
  cursor_ = c;
  desktop_->SetCursor(c);
}

}  // namespace kit
