#include "kit/routines/showavi.h"

#include "kit/ui/application.h"
#include "kit/ui/form.h"

namespace kit::Showavi {
namespace {
// The desktop showing the animation, so the argument-less hide finds it.
Desktop* g_shown_on = nullptr;
}  // namespace

void ActiveShowAvi(Form& form, int kind) {
  Desktop& d = form.App().GetDesktop();
  d.ShowWaitAnimation(&form, kind);
  d.ProcessMessages();
  g_shown_on = &d;
}

void DeactiveShowAvi() {
  if (!g_shown_on) return;
  Desktop* d = g_shown_on;
  g_shown_on = nullptr;
  d->HideWaitAnimation();
}

bool ShowAviActive() { return g_shown_on != nullptr; }

void DesktopGone(Desktop* d) {
  if (g_shown_on == d) g_shown_on = nullptr;
}

}  // namespace kit::Showavi
