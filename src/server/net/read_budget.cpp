/*
 * Counts held bytes against a limit and queues requests that do not fit. Give charges a queued
 * request before waking it, so a woken caller already holds its bytes and must not call Take
 * again.
 */
#include "server/net/read_budget.h"

#include <vector>

namespace server::net {

bool ReadBudget::Take(std::size_t n, std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  // Behind those already waiting: a stream of small frames never starves a
  // large one.
  if (waiting_.empty() && Fits(n)) {
    held_ += n;
    return true;
  }
  waiting_.emplace_back(n, std::move(wake));
  return false;
}

void ReadBudget::Give(std::size_t n) {
  std::vector<std::function<void()>> woken;
  {
    std::lock_guard lock(mutex_);
    held_ -= std::min(n, held_);
    while (!waiting_.empty() && Fits(waiting_.front().first)) {
      held_ += waiting_.front().first;
      woken.push_back(std::move(waiting_.front().second));
      waiting_.pop_front();
    }
  }
  // With the lock released, a callback may itself call Take or Give without deadlocking.
  for (auto& w : woken) w();
}

std::size_t ReadBudget::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

}  // namespace server::net
