#pragma once
// Form: a window. Owns its controls (WinControl children), its main menu,
// its timers and knows the data sets published under their names. Holds the
// focus (ActiveControl) and moves it with the platform's rules: leaving runs
// OnExit of the control left and then of each container left (innermost
// first); entering runs OnEnter of each container entered (outermost first)
// and then of the control. A handler that throws stops the move: when an
// exit handler throws, the focus stays where it was - unless that handler
// focused a control first (a validation putting the caret on the failing
// field), which then gets it; the exception goes on to the caller (the
// dispatcher shows it or, for kit::Abort, stays silent).
//
// Lifecycle: construct, Create() (runs FormCreate once), Show() or
// ShowModal(), Close() with a close action (None keeps it open, Hide,
// Minimize, Free). A modal form closes when its ModalResult is set and
// FormCloseQuery/FormClose agree. Who owns a form: the Application when it
// was made by Application::CreateForm (a freed form is deleted once the
// current input is done), else the caller (MakeForm's unique_ptr).
//
// Screens derive from a form (usually TfrmPadrao) and override the virtual
// handlers, calling the base first; the base runs the matching std::function
// member, so either style works. Single-threaded.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/ui/control.h"
#include "kit/ui/menu.h"
#include "kit/ui/timer.h"

namespace kit {

class Application;
class ClientDataSet;

enum class WindowState : unsigned char { Normal, Minimized, Maximized };
enum class FormStyle : unsigned char { Normal, MDIChild, MDIForm, StayOnTop };
enum class FormPosition : unsigned char { Designed, ScreenCenter, MainFormCenter };
enum class CloseAction : unsigned char { None, Hide, Free, Minimize };

class Form : public WinControl {
 public:
  using CloseEvent = std::function<void(CloseAction&)>;
  using CloseQueryEvent = std::function<void(bool& can_close)>;

  Form(Application& app, std::string name, std::string class_name = "TForm");
  ~Form() override;
  const char* ClassName() const override { return class_name_.c_str(); }
  bool Focusable() const override { return false; }
  Application& App() const { return app_; }

  // ---- lifecycle
  // Runs FormCreate once. A throwing FormCreate means the form was not
  // created; the owner discards it.
  void Create();
  bool Created() const { return created_; }
  void Show();
  // Shows the form modally and returns its ModalResult once it closed.
  // REQUIRES: the form is not visible.
  int ShowModal();
  void Hide();
  // The window's close request: modal forms get ModalResult mrCancel;
  // others ask FormCloseQuery, then FormClose decides the action.
  void Close();
  // Closes for good: hidden, and deleted after the current input when the
  // Application owns the form.
  void Release();
  bool Released() const { return released_; }
  bool IsModal() const { return modal_; }
  int ModalResult() const { return modal_result_; }
  void SetModalResult(int r);

  ::kit::WindowState GetWindowState() const { return window_state_; }
  void SetWindowState(::kit::WindowState s);
  ::kit::FormStyle Style() const { return style_; }
  void SetStyle(::kit::FormStyle s) { style_ = s; }
  FormPosition Position() const { return position_; }
  void SetPosition(FormPosition p) { position_ = p; }
  bool KeyPreview() const { return key_preview_; }
  void SetKeyPreview(bool k) { key_preview_ = k; }

  // ---- owned parts
  MenuItem& Menu() { return menu_; }
  const MenuItem& Menu() const { return menu_; }
  Timer& MakeTimer(std::string name, int interval_ms = 1000, bool enabled = true);
  // Datasets are owned by the screen; the form only knows them by name so
  // other windows can look them up ("cdsIrregEst").
  void RegisterDataSet(ClientDataSet& ds);
  ClientDataSet* FindDataSet(std::string_view name) const;

  // ---- lookup by name (case-insensitive)
  Control* FindControlByName(std::string_view name) const;
  template <class T>
  T* FindControl(std::string_view name) const {
    return dynamic_cast<T*>(FindControlByName(name));
  }
  // As FindControl; throws std::out_of_range naming the control when it is
  // missing or of another class.
  template <class T>
  T& Get(std::string_view name) const {
    if (T* t = FindControl<T>(name)) return *t;
    MissingComponent(name);
  }
  MenuItem* FindMenuItem(std::string_view name) { return menu_.Find(name); }
  // Controls, menu items and timers.
  Component* FindComponent(std::string_view name);

  // ---- focus
  WinControl* ActiveControl() const { return active_; }
  // True while the exit handlers of a focus move run: ActiveControl() is
  // then where the focus is going, not yet where it is.
  bool FocusMoving() const { return exiting_; }
  // Moves the focus (see the class comment). nullptr takes it off every
  // control. Throws std::runtime_error when `target` cannot take the focus.
  void FocusControl(WinControl* target);
  void SetActiveControl(WinControl* target) { FocusControl(target); }
  // The control after (or before) `from` in tab order that can take the
  // focus; wraps around. nullptr when there is none.
  WinControl* FindNextControl(WinControl* from, bool forward) const;
  void SelectNext(bool forward) { if (WinControl* n = FindNextControl(active_, forward)) FocusControl(n); }
  // `c` was disabled, hidden or is going away: when it holds the focus, the
  // focus is dropped without running handlers.
  void FocusLost(Control& c);
  // The default / cancel buttons Enter and Escape press.
  WinControl* DefaultButton() const;
  WinControl* CancelButton() const;
  // Enter or Escape that neither the focused control nor a default/cancel
  // button took: a dialog whose buttons are no Button answers it here
  // (true when it did).
  virtual bool DialogKey(Key /*key*/) { return false; }

  // ---- handlers (override and call the base first)
  virtual void FormCreate();
  virtual void FormShow();
  virtual void FormActivate();
  virtual void FormDeactivate();
  virtual void FormCloseQuery(bool& can_close);
  virtual void FormClose(CloseAction& action);

  Notify OnCreate, OnShow, OnActivate, OnDeactivate;
  CloseQueryEvent OnCloseQuery;
  CloseEvent OnClose;

  // Places the form at the centre of the screen (FormPosition::ScreenCenter).
  void CenterOnScreen();

 private:
  [[noreturn]] static void MissingComponent(std::string_view name);
  void CollectTabOrder(const WinControl& w, std::vector<WinControl*>& out) const;
  void DropFocus();
  // After an exit handler moved the focus to `target` and then stopped:
  // enters `target`, skipping the containers in `kept` (never left).
  void EnterAfterStop(WinControl* target, const std::vector<WinControl*>& kept);

  Application& app_;
  std::string class_name_;
  bool created_ = false;
  bool modal_ = false;
  bool released_ = false;
  int modal_result_ = 0;
  ::kit::WindowState window_state_ = ::kit::WindowState::Normal;
  ::kit::FormStyle style_ = ::kit::FormStyle::Normal;
  FormPosition position_ = FormPosition::Designed;
  bool key_preview_ = false;
  WinControl* active_ = nullptr;
  bool exiting_ = false;
  bool redirected_ = false;
  WinControl* redirect_ = nullptr;
  MenuItem menu_;
  std::vector<std::unique_ptr<Timer>> timers_;
  std::map<std::string, ClientDataSet*> datasets_;
};

// Constructs a form owned by the caller and runs its creation handler.
// Throws what FormCreate throws (the form is then destroyed).
template <class T, class... Args>
std::unique_ptr<T> MakeForm(Application& app, Args&&... args) {
  auto form = std::make_unique<T>(app, std::forward<Args>(args)...);
  form->Create();
  return form;
}

}  // namespace kit
