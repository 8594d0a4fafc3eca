#pragma once
// The server's figures for Prometheus: one registry per process, counters
// and gauges the other rooms move with one line each, and the text format
// scraped from /metrics (net/health.h). Every figure is an atomic: moving one
// takes no lock, so the hot paths pay a few nanoseconds.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace rpc::contract {
struct Method;
}

namespace server::metrics {

class Counter {
 public:
  void Add(std::uint64_t n = 1) { v_.fetch_add(n, std::memory_order_relaxed); }
  std::uint64_t value() const { return v_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> v_{0};
};

class Gauge {
 public:
  void Add(std::int64_t n = 1) { v_.fetch_add(n, std::memory_order_relaxed); }
  void Sub(std::int64_t n = 1) { v_.fetch_sub(n, std::memory_order_relaxed); }
  std::int64_t value() const { return v_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> v_{0};
};

// Whole-number sizes counted into Prometheus histogram buckets.
class SizeHistogram {
 public:
  static constexpr std::array<std::uint64_t, 6> kBounds{1, 2, 4, 8, 16, 32};
  void Add(std::uint64_t n) {
    for (std::size_t b = 0; b < kBounds.size(); ++b)
      if (n <= kBounds[b]) {
        buckets_[b].Add();
        break;
      }
    sum_.Add(n);
    count_.Add();
  }
  std::uint64_t bucket(std::size_t b) const { return buckets_[b].value(); }
  std::uint64_t sum() const { return sum_.value(); }
  std::uint64_t count() const { return count_.value(); }

 private:
  std::array<Counter, kBounds.size()> buckets_;
  Counter sum_, count_;
};

// A gauge held up while `work` runs: `Held(gauge, [&] { return wait(); })`.
template <class Work>
auto Held(Gauge& g, Work&& work) {
  struct Up {
    Gauge& g;
    explicit Up(Gauge& x) : g(x) { g.Add(); }
    ~Up() { g.Sub(); }
  } up(g);
  return std::forward<Work>(work)();
}

enum class Result { Ok, Refused, Failed };

struct Registry {
  Gauge sessions_open;
  Counter logins_refused;
  Counter operators_locked_out;
  Gauge pool_in_use;
  Counter pool_waits;
  Counter pool_timeouts;
  Gauge sqlite_writers_waiting;
  SizeHistogram sqlite_groups;  // writers per group commit
  Counter sqlite_groups_failed;
  Counter postings;
  Counter lines_posted;
  Counter incidents;
};

Registry& Get();

// One served call of a contract method, the entry the dispatch found for
// it, with its time; null counts under "unknown".
void CountCall(const rpc::contract::Method* method, Result result, std::chrono::nanoseconds took);
// The same by name, for a call refused before it was dispatched: any name
// the contract does not have counts under "unknown", so a peer cannot grow
// the label set.
void CountCall(std::string_view module, std::string_view method, Result result, std::chrono::nanoseconds took);

// Figures read when scraped rather than counted as they move.
struct Scraped {
  bool database_ok = false;
  std::int64_t edit_locks_held = -1;  // -1: not known (the database did not answer)
};

// The whole registry in Prometheus' text exposition format (version 0.0.4).
std::string Render(const Scraped& scraped);

}  // namespace server::metrics
