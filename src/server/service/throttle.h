#pragma once
// Throttle: how often a password may be tried, counted by operator code and
// by peer address. Each failure past the free ones makes the next check wait
// longer (doubling up to a cap); enough failures lock the key for a window
// in which not even the right password is checked. Logins and the in-session
// checks (VerificaSenha, Autoriza's confirming password) share the counts.
//
// Thread-safe. Keys are held in memory only, and forgotten once quiet.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace server {

struct ThrottleOptions {
  int free_failures = 3;          // failures of a key before any delay
  int base_delay_seconds = 1;     // the first delay, doubled at each failure
  int max_delay_seconds = 60;
  int lockout_failures = 10;      // failures of an operator that lock it
  int lockout_seconds = 900;
  int peer_free_failures = 10;    // the same for one address (many operators
  int peer_lockout_failures = 50; // may share a plant's address)
  int forget_seconds = 3600;      // a key quiet this long starts over
};

class Throttle {
 public:
  explicit Throttle(ThrottleOptions options) : options_(options) {}

  // Seconds before a password of `op` may be checked for `peer`; 0: the
  // check may start now, and it counts as a failure from this moment, so
  // that checks running at once see each other and no more of them start
  // than the limits allow. Succeeded or Unchecked takes the count back.
  std::int64_t Begin(std::string_view op, std::string_view peer, std::int64_t now);
  // The check begun matched: its count is given back and the operator's
  // delays are cleared (never a lock-out that other failures earned).
  void Succeeded(std::string_view op, std::string_view peer, std::int64_t now);
  // The begun check never ran (an empty password, a call that failed before).
  void Unchecked(std::string_view op, std::string_view peer, std::int64_t now);

  // The text an operator is shown while his checks are held back.
  static std::string HeldBackText(std::string_view op, std::int64_t wait);

  // The address of a peer written "host:port".
  static std::string Address(std::string_view peer);

 private:
  struct Key {
    int failures = 0;
    std::int64_t last_failure = 0;
    std::int64_t locked_until = 0;
  };
  std::int64_t WaitOf(const Key& k, int free, std::int64_t now) const;
  void Fail(Key& k, int lockout, std::int64_t now) const;
  static void GiveBack(Key& k, int lockout);
  void GiveBack(std::string_view op, std::string_view peer);
  void Forget(std::int64_t now);

  ThrottleOptions options_;
  std::mutex mutex_;
  std::map<std::string, Key, std::less<>> operators_, peers_;
  std::int64_t last_sweep_ = 0;
};

}  // namespace server
