#pragma once
// The wait animation (Showavi): a modeless animation over a window while a
// long sequence runs. Kinds are the host's (0 general wait, 1 copy, 6
// loading); the desktop decides the artwork. ShowAviGuard is the way to use
// it: the animation is hidden again on every path, failures included.
// User-interface thread only.

namespace kit {

class Desktop;
class Form;

namespace Showavi {
void ActiveShowAvi(Form& form, int kind);
// Hides the animation; harmless when none is shown.
void DeactiveShowAvi();
bool ShowAviActive();
// A desktop is going away: forget it if it shows the animation.
void DesktopGone(Desktop* d);
}  // namespace Showavi

class ShowAviGuard {
 public:
  ShowAviGuard(Form& form, int kind) { Showavi::ActiveShowAvi(form, kind); }
  ~ShowAviGuard() { Hide(); }
  ShowAviGuard(const ShowAviGuard&) = delete;
  ShowAviGuard& operator=(const ShowAviGuard&) = delete;
  void Hide() {
    if (shown_) Showavi::DeactiveShowAvi();
    shown_ = false;
  }

 private:
  bool shown_ = true;
};

}  // namespace kit
