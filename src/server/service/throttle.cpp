/*
 * Counts password checks per operator and per address, and answers how long the next one must
 * wait. Begin takes the longer wait of the two keys and, when there is none, counts the check as a
 * failure on both before it runs. The caller then hands the count back if the password matched or
 * was never checked; after a wrong one the count simply stands. Both maps are guarded by mutex_.
 */
#include "server/service/throttle.h"

#include <fmt/format.h>

#include <algorithm>

#include "server/metrics/metrics.h"
#include "server/service/text.h"

namespace server {

std::string Throttle::Address(std::string_view peer) {
  auto colon = peer.rfind(':');
  return std::string(colon == std::string_view::npos ? peer : peer.substr(0, colon));
}

// With the default options an operator's 3 free failures cost nothing, the 4th asks for 1 second
// after last_failure, the 5th for 2 and the 9th for 32.
std::int64_t Throttle::WaitOf(const Key& k, int free, std::int64_t now) const {
  if (k.locked_until > now) return k.locked_until - now;
  if (k.failures <= free) return 0;
  // The limit of 30 keeps the shift inside 64 bits however many failures pile up.
  const int doublings = std::min(k.failures - free - 1, 30);
  const std::int64_t delay =
      std::min<std::int64_t>(std::int64_t{options_.base_delay_seconds} << doublings, options_.max_delay_seconds);
  return std::max<std::int64_t>(0, k.last_failure + delay - now);
}

void Throttle::Fail(Key& k, int lockout, std::int64_t now) const {
  // Without this the old count would stay at the limit, and one more failure would lock the key
  // again at once.
  if (k.locked_until != 0 && k.locked_until <= now) k = Key{};  // a lock-out served starts over
  if (k.failures > 0 && now - k.last_failure >= options_.forget_seconds) k = Key{};
  ++k.failures;
  k.last_failure = now;
  if (k.failures >= lockout) k.locked_until = now + options_.lockout_seconds;
}

void Throttle::Forget(std::int64_t now) {
  if (now - last_sweep_ < 60) return;
  last_sweep_ = now;
  for (auto* keys : {&operators_, &peers_})
    std::erase_if(*keys, [&](const auto& e) {
      return e.second.locked_until <= now && now - e.second.last_failure >= options_.forget_seconds;
    });
}

std::int64_t Throttle::Begin(std::string_view op, std::string_view peer, std::int64_t now) {
  std::lock_guard lock(mutex_);
  Forget(now);
  const std::string code = Upper(Trim(op)), address = Address(peer);
  std::int64_t wait = 0;
  if (auto it = operators_.find(code); it != operators_.end()) wait = WaitOf(it->second, options_.free_failures, now);
  if (auto it = peers_.find(address); it != peers_.end())
    wait = std::max(wait, WaitOf(it->second, options_.peer_free_failures, now));
  // A check held back is not counted, so asking again does not lengthen the wait.
  if (wait > 0) return wait;
  Key& k = operators_[code];
  Fail(k, options_.lockout_failures, now);
  // Counted as the check that reaches the lock-out starts.
  if (k.failures == options_.lockout_failures) metrics::Get().operators_locked_out.Add();
  Fail(peers_[address], options_.peer_lockout_failures, now);
  return 0;
}

void Throttle::GiveBack(Key& k, int lockout) {
  if (k.failures > 0) --k.failures;
  // With a limit of 10, the 10th check locks the key as it begins; handed back, it leaves 9 and
  // the lock lifts.
  if (k.failures < lockout) k.locked_until = 0;
}

// Callers hold mutex_ already; locking it again here would be undefined.
void Throttle::GiveBack(std::string_view op, std::string_view peer) {
  if (auto it = operators_.find(Upper(Trim(op))); it != operators_.end()) GiveBack(it->second, options_.lockout_failures);
  if (auto it = peers_.find(Address(peer)); it != peers_.end()) GiveBack(it->second, options_.peer_lockout_failures);
}

void Throttle::Succeeded(std::string_view op, std::string_view peer, std::int64_t now) {
  std::lock_guard lock(mutex_);
  GiveBack(op, peer);
  auto it = operators_.find(Upper(Trim(op)));
  if (it != operators_.end() && it->second.locked_until <= now) operators_.erase(it);
}

void Throttle::Unchecked(std::string_view op, std::string_view peer, std::int64_t) {
  std::lock_guard lock(mutex_);
  GiveBack(op, peer);
}

std::string Throttle::HeldBackText(std::string_view op, std::int64_t wait) {
  return fmt::format("senhas do operador {} bloqueadas por tentativas erradas; tente de novo em {} s",
                     Upper(Trim(op)).substr(0, 12), wait);
}

}  // namespace server
