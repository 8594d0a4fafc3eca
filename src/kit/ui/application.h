#pragma once
// Application: the one dispatcher of every user input and the owner of the
// kit's process-wide window state (forms shown, active form, modal stack,
// clock, repaint lock, cursor, the message hook).
//
// Every input (key, typed text, click, focus move, menu choice, grid
// gesture, timer tick, window close) enters through a method here that runs
// the work inside Dispatch: kit::Abort ends it silently; any other exception
// is shown to the operator as an error box with its text. Tests and the Qt
// renderer call the same methods, so the kit is the single source of
// behaviour. The methods answer whether the input ran to its end (false when
// it was ignored, refused or stopped).
//
// Key order, as on the platform: the message hook (OnMessage, the host's
// Quorvel::MsgEventForm) sees the key-down first and may change or swallow
// it; then menu shortcuts; then dialog keys (Tab moves the focus unless the
// control wants it, Enter/Escape press the default/cancel button); then the
// form's OnKeyDown when KeyPreview; then the control's OnKeyDown and its own
// handling. Enter, Tab (when wanted), Escape, Backspace and Space then also
// produce a character, which takes the same route (hook, form preview,
// OnKeyPress, control) - unless the hook swallowed the key or a shortcut or
// dialog key used it.
//
// While a modal form runs, input to controls of other forms is ignored.
// Single-threaded (the user-interface thread). The desktop outlives it.

#include <functional>
#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "kit/ui/desktop.h"
#include "kit/ui/keys.h"
#include "kit/ui/timer.h"

namespace kit {

class ComboBox;
class Control;
class Form;
class MenuItem;
class PageControl;
class TabSheet;
class TNewDBGrid;
class WinControl;

class Application {
 public:
  using MessageHook = std::function<void(Message& msg, bool& handled)>;

  explicit Application(Desktop& desktop);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  Desktop& GetDesktop() const { return *desktop_; }
  void SetDesktop(Desktop& d) { desktop_ = &d; }
  Clock& GetClock() { return clock_; }

  // ---- dispatcher
  // Runs `action` as one input; see the class comment. True when it ended
  // normally.
  bool Dispatch(const std::function<void()>& action);
  // Shows `e` as the dispatcher does (error box with e.what()).
  void ShowException(const std::exception& e);
  int DispatchDepth() const { return depth_; }

  // The application's message hook.
  MessageHook OnMessage;

  // ---- operator input
  bool PressKey(Key key, ShiftState shift = {});
  // Focuses `target` (when it is not focused) and types the text, one
  // character per input. '\t', '\r', '\b' and '\x1b' are pressed as keys.
  bool TypeText(WinControl& target, std::string_view text);
  // Types into the focused control.
  bool TypeText(std::string_view text);
  bool Click(Control& c);
  bool DoubleClick(Control& c);
  bool FocusControl(WinControl& c);
  bool ChooseMenu(MenuItem& item);
  bool SelectItem(ComboBox& combo, int index);
  bool SelectPage(PageControl& pages, TabSheet& page);
  // The operator brings a window to the front.
  bool ActivateForm(Form& f);
  // The window's close box.
  bool CloseForm(Form& f);
  // Grid gestures. `row` counts visible records from 1 (the record number
  // of the row clicked); row 0 is the title row.
  bool GridCellClick(TNewDBGrid& grid, int col, int row);
  bool GridTitleClick(TNewDBGrid& grid, int col);
  bool GridDoubleClick(TNewDBGrid& grid, int col, int row);
  bool GridEditButtonClick(TNewDBGrid& grid);
  // Picks an item of the current cell's pick list (typed into the cell).
  bool GridPickListSelect(TNewDBGrid& grid, int item);
  // Moves the kit clock, firing the due timers in order, each as an input.
  void AdvanceClock(int ms);

  // ---- forms
  Form* ActiveForm() const { return active_form_; }
  Form* MainForm() const { return main_form_; }
  void SetMainForm(Form* f) { main_form_ = f; }
  Form* TopModal() const { return modal_.empty() ? nullptr : modal_.back(); }
  // Shown forms, oldest first.
  const std::vector<Form*>& Forms() const { return shown_; }
  // Constructs a form owned by the application and runs its creation
  // handler; throws what FormCreate throws (the form is then destroyed).
  template <class T, class... Args>
  T& CreateForm(Args&&... args) {
    auto form = std::make_unique<T>(*this, std::forward<Args>(args)...);
    form->Create();
    T& ref = *form;
    owned_.push_back(std::move(form));
    return ref;
  }
  bool Owns(const Form& f) const;

  // ---- package state
  // What a loaded screen package keeps for as long as the application runs
  // (its module variables): made from `args` on first use, one per type,
  // destroyed after the application's forms, so a form may use it to the end.
  template <class T, class... Args>
  T& PackageState(Args&&... args) {
    std::shared_ptr<void>& slot = package_state_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>(std::forward<Args>(args)...);
    return *static_cast<T*>(slot.get());
  }

  // ---- screen services
  // Repaint lock, counted; the desktop hears the outer transitions.
  void BeginUpdate();
  // Throws std::logic_error when unbalanced.
  void EndUpdate();
  int UpdateDepth() const { return update_depth_; }
  void SetCursor(Cursor c);
  Cursor GetCursor() const { return cursor_; }
  void ProcessMessages() { desktop_->ProcessMessages(); }
  int ScreenWidth() const { return desktop_->ScreenWidth(); }
  int ScreenHeight() const { return desktop_->ScreenHeight(); }

  // ---- called by Form
  void FormShown(Form& f);
  void FormHidden(Form& f);
  void FormDestroyed(Form& f);
  void Activate(Form* f);
  void PushModal(Form& f) { modal_.push_back(&f); }
  void PopModal(Form& f);
  void ReleaseLater(Form& f);

 private:
  // Whether input to `c` is allowed now (its form is the top modal one, or
  // no modal form runs).
  bool Accepts(const Control& c) const;
  void KeyDownInput(Key key, ShiftState shift);
  void CharInput(char32_t ch);
  void FreeReleased();

  Desktop* desktop_;
  Clock clock_;
  int depth_ = 0;
  int update_depth_ = 0;
  Cursor cursor_ = Cursor::Default;
  Form* active_form_ = nullptr;
  Form* main_form_ = nullptr;
  std::vector<Form*> shown_;
  std::vector<Form*> modal_;
  std::vector<std::unique_ptr<Form>> owned_;
  std::vector<Form*> released_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> package_state_;
};

// RAII repaint lock: BeginUpdate now, EndUpdate on every path.
class RepaintLock {
 public:
  explicit RepaintLock(Application& app) : app_(app) { app_.BeginUpdate(); }
  ~RepaintLock() { app_.EndUpdate(); }
  RepaintLock(const RepaintLock&) = delete;
  RepaintLock& operator=(const RepaintLock&) = delete;

 private:
  Application& app_;
};

// RAII cursor: sets a cursor now, restores the previous one on every path.
class CursorGuard {
 public:
  CursorGuard(Application& app, Cursor c) : app_(app), old_(app.GetCursor()) { app_.SetCursor(c); }
  ~CursorGuard() { app_.SetCursor(old_); }
  CursorGuard(const CursorGuard&) = delete;
  CursorGuard& operator=(const CursorGuard&) = delete;

 private:
  Application& app_;
  Cursor old_;
};

}  // namespace kit
