#pragma once
// ReadBudget: the bytes the server holds, across all its connections, for
// large frames being read and decoded. A connection takes a frame's whole
// size before it reads the frame's body and gives it back once the frame
// is served; one that cannot take it waits, reading nothing more, until
// others give bytes back, in the order they asked. A frame is always let
// through when nothing else is held, so one as large as the budget still
// passes, alone.
//
// Thread-safe. The wake callbacks run on the thread that gave bytes back,
// outside the budget's lock.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace server::net {

class ReadBudget {
 public:
  explicit ReadBudget(std::size_t bytes) : total_(bytes) {}

  // Takes `n` bytes and answers true; or answers false and calls `wake`
  // once they have been taken for it later.
  bool Take(std::size_t n, std::function<void()> wake);
  void Give(std::size_t n);

  std::size_t total() const { return total_; }
  std::size_t held() const;

 private:
  bool Fits(std::size_t n) const { return held_ == 0 || held_ + n <= total_; }

  const std::size_t total_;
  mutable std::mutex mutex_;
  std::size_t held_ = 0;
  std::deque<std::pair<std::size_t, std::function<void()>>> waiting_;
};

}  // namespace server::net
