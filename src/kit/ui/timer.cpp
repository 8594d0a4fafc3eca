#include "kit/ui/timer.h"

#include <algorithm>

namespace kit {

Timer* Clock::NextDue(std::int64_t limit) const {
  Timer* best = nullptr;
  for (Timer* t : timers_) {
    if (!t->Enabled() || t->Interval() <= 0 || t->DueAt() > limit) continue;
    if (!best || t->DueAt() < best->DueAt()) best = t;
  }
  return best;
}

Timer::Timer(std::string name, Clock& clock) : Component(std::move(name)), clock_(clock) {
  clock_.timers_.push_back(this);
  Restart();
}

Timer::~Timer() {
  auto& v = clock_.timers_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Timer::Restart() { due_ = clock_.Now() + interval_; }

void Timer::SetInterval(int ms) {
  interval_ = ms < 0 ? 0 : ms;
  Restart();
  Changed(Property::Interval);
}

void Timer::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  if (e) Restart();
  Changed(Property::Enabled);
}

void Timer::Fire() {
  // Scheduled before the handler runs, so a handler that disables or
  // re-enables the timer has the last word.
  due_ = clock_.Now() + interval_;
  if (OnTimer) OnTimer();
}

}  // namespace kit
