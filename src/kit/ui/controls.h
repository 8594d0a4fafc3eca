#pragma once
// The plain controls: panels, labels, buttons, pages, splitters, gauges,
// animations, images and check boxes. Each is a thin value holder with a
// change notification per property; behaviour lives in handlers.
//
// Single-threaded. Owned by their parent (WinControl::Make).

#include <string>
#include <vector>

#include "kit/ui/control.h"

namespace kit {

// A container. The focus never rests on it, but its OnEnter/OnExit run when
// the focus enters or leaves the controls inside it as a whole.
class Panel : public WinControl {
 public:
  explicit Panel(std::string name) : WinControl(std::move(name)) {}
  const char* ClassName() const override { return "TPanel"; }
  bool Focusable() const override { return false; }
};

class Label : public Control {
 public:
  explicit Label(std::string name) : Control(std::move(name)) {}
  const char* ClassName() const override { return "TLabel"; }
  // A caption wider than the label goes on in further lines.
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool w);

 private:
  bool word_wrap_ = false;
};

// A flat tool-bar button. It never takes the focus (clicking it leaves the
// focus, and so the active grid, where it was), which the record commands
// rely on: they look at the active control to know which grid they act on.
class TButtonFlat : public Control {
 public:
  explicit TButtonFlat(std::string name) : Control(std::move(name)) {}
  const char* ClassName() const override { return "TButtonFlat"; }
  // Name of the picture drawn on the button ("imgIncluir"); the renderer's.
  const std::string& Glyph() const { return glyph_; }
  void SetGlyph(std::string g);

 private:
  std::string glyph_;
};

// An ordinary push button; takes the focus when clicked. A button with a
// modal result closes a modal form with it when clicked.
class Button : public WinControl {
 public:
  explicit Button(std::string name) : WinControl(std::move(name)) {}
  const char* ClassName() const override { return "TButton"; }
  int ModalResult() const { return modal_result_; }
  void SetModalResult(int r) { modal_result_ = r; }
  bool Default() const { return default_; }
  void SetDefault(bool d) { default_ = d; }
  bool Cancel() const { return cancel_; }
  void SetCancel(bool c) { cancel_ = c; }
  void Click() override;

 private:
  int modal_result_ = 0;
  bool default_ = false;
  bool cancel_ = false;
};

class CheckBox : public WinControl {
 public:
  explicit CheckBox(std::string name) : WinControl(std::move(name)) {}
  const char* ClassName() const override { return "TCheckBox"; }
  bool Checked() const { return checked_; }
  // Fires OnClick when the state changes, as the platform's check box does.
  void SetChecked(bool c);
  void Click() override;

 private:
  bool checked_ = false;
};

class Image : public Control {
 public:
  explicit Image(std::string name) : Control(std::move(name)) {}
  const char* ClassName() const override { return "TImage"; }
  // The picture's resource name; renderers map it to artwork.
  const std::string& Picture() const { return picture_; }
  void SetPicture(std::string p);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool t) { transparent_ = t; }

 private:
  std::string picture_;
  bool transparent_ = false;
};

class Splitter : public Control {
 public:
  explicit Splitter(std::string name) : Control(std::move(name)) {}
  const char* ClassName() const override { return "TSplitter"; }
};

// A progress gauge: MinValue <= Progress <= MaxValue (clamped).
class Gauge : public Control {
 public:
  explicit Gauge(std::string name) : Control(std::move(name)) {}
  const char* ClassName() const override { return "TGauge"; }
  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  int Progress() const { return progress_; }
  void SetRange(int min_value, int max_value);
  void SetProgress(int p);
  void AddProgress(int delta) { SetProgress(progress_ + delta); }
  // Whole percent done, 0 when the range is empty.
  int PercentDone() const;

 private:
  int min_ = 0, max_ = 100, progress_ = 0;
};

// A wait animation; Active says whether it runs.
class Animate : public Control {
 public:
  explicit Animate(std::string name) : Control(std::move(name)) {}
  const char* ClassName() const override { return "TAnimate"; }
  bool Active() const { return active_; }
  void SetActive(bool a);
  const std::string& CommonAvi() const { return avi_; }
  void SetCommonAvi(std::string a) { avi_ = std::move(a); }

 private:
  bool active_ = false;
  std::string avi_;
};

class PageControl;

class TabSheet : public WinControl {
 public:
  explicit TabSheet(std::string name) : WinControl(std::move(name)) {}
  const char* ClassName() const override { return "TTabSheet"; }
  bool Focusable() const override { return false; }
  bool TabVisible() const { return tab_visible_; }
  void SetTabVisible(bool v);
  PageControl* GetPageControl() const;
  int PageIndex() const;

 private:
  bool tab_visible_ = true;
};

// Pages are its TabSheet children; only the active page's controls show.
// The first page added becomes active.
class PageControl : public WinControl {
 public:
  explicit PageControl(std::string name) : WinControl(std::move(name)) {}
  const char* ClassName() const override { return "TPageControl"; }
  bool Focusable() const override { return false; }
  TabSheet& AddPage(std::string name, std::string caption);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TabSheet* Page(int i) const { return i >= 0 && i < PageCount() ? pages_[i] : nullptr; }
  TabSheet* ActivePage() const { return active_; }
  int ActivePageIndex() const;
  // Changes the page from code: no OnChanging/OnChange (the platform's rule).
  void SetActivePage(TabSheet* page);
  bool ShowsChild(const Control& child) const override;

  // Operator's page change (Application::SelectPage): OnChanging may refuse.
  std::function<void(bool& allow)> OnChanging;
  Notify OnChange;

 private:
  std::vector<TabSheet*> pages_;
  TabSheet* active_ = nullptr;
};

}  // namespace kit
