#pragma once
// The kit's clock and timers. Time is a count of milliseconds that only
// moves when told (Application::AdvanceClock): the scripted desktop moves it
// in tests, the Qt desktop by the real time elapsed. A timer fires every
// Interval ms while Enabled; enabling it (or changing its interval) starts
// the count again from now.
//
// Single-threaded. A Timer registers with its clock and unregisters in its
// destructor; the clock must outlive its timers.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/ui/component.h"

namespace kit {

class Timer;

class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  std::int64_t Now() const { return now_ms_; }
  // The enabled timer due first at or before `limit`; nullptr when none.
  Timer* NextDue(std::int64_t limit) const;
  // Moves the time (never backwards).
  void SetNow(std::int64_t ms) { if (ms > now_ms_) now_ms_ = ms; }

 private:
  friend class Timer;
  std::int64_t now_ms_ = 0;
  std::vector<Timer*> timers_;
};

class Timer : public Component {
 public:
  Timer(std::string name, Clock& clock);
  ~Timer() override;
  const char* ClassName() const override { return "TTimer"; }

  int Interval() const { return interval_; }
  void SetInterval(int ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);
  std::int64_t DueAt() const { return due_; }

  // Runs OnTimer and schedules the next tick. Called by the dispatcher.
  void Fire();

  std::function<void()> OnTimer;

  void AttachTo(Component* owner) { SetNotifyParent(owner); }

 private:
  void Restart();
  Clock& clock_;
  int interval_ = 1000;
  bool enabled_ = true;
  std::int64_t due_ = 0;
};

}  // namespace kit
