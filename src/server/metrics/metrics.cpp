/*
 * Counts the calls the server handles and writes those counts, with the process-wide gauges and
 * counters, as Prometheus exposition text. CountCall turns a contract method into a slot index and
 * adds to that slot's atomics; Render walks the same slots in the same order and then reads the
 * shared Registry. Both sides work on function-local statics and relaxed atomics without a lock,
 * so calls may be counted during a scrape, and a scrape is not one consistent snapshot. Figures
 * that must be asked for at scrape time arrive from the caller in Scraped.
 */
#include "server/metrics/metrics.h"

#include <fmt/format.h>

#include <array>
#include <memory>
#include <vector>

#include "kit/rpc/contract.h"

namespace server::metrics {

namespace {

// Upper bounds of the latency buckets, in seconds: a small call takes tens
// of microseconds, a stock posting on PostgreSQL some milliseconds.
constexpr std::array<double, 14> kBounds = {0.00005, 0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                            0.01,    0.025,  0.05,    0.1,    0.25,  1.0,   5.0};

// Each atomic is updated on its own, so a reader can see a call in one of them and not yet in
// another; Render allows for this.
struct Method {
  std::array<std::atomic<std::uint64_t>, 3> results{};
  // A call longer than the last bound, 5 s, is in no bucket and shows only through count.
  std::array<std::atomic<std::uint64_t>, kBounds.size()> buckets{};  // not cumulative
  std::atomic<std::uint64_t> count{0};
  // Whole nanoseconds keep the addition an integer one; Render divides by 1e9 to print seconds.
  std::atomic<std::uint64_t> sum_ns{0};
};

// One slot per contract method, in the contract's order, and the last for
// names the contract does not have.
struct Calls {
  // A plain array, since atomics can be neither copied nor moved; the number of slots is fixed at
  // construction.
  std::unique_ptr<Method[]> slots;
  // Includes the extra slot: with 3 contract methods size is 4, and index 3 takes the unknown
  // names.
  std::size_t size;
  Calls() : slots(new Method[rpc::contract::Methods().size() + 1]), size(rpc::contract::Methods().size() + 1) {}
};

// Built on the first call; the language makes that initialisation happen once even when threads
// race to it.
Calls& TheCalls() {
  static Calls calls;
  return calls;
}

// The order must follow the numeric values of Result, because CountCall uses the value itself as
// the index into results.
std::string_view ResultName(std::size_t r) {
  static constexpr std::array<std::string_view, 3> names = {"ok", "refused", "failed"};
  return names[r];
}

// Label values are the contract's own names; quoting guards them anyway.
std::string Label(std::string_view v) {
  // A quote or backslash gets a backslash before it and a line break becomes the two characters
  // \n, since a raw one would end the sample line.
  std::string out;
  for (char c : v) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// Goes once before the samples of a metric. The help text is written unescaped, so it must hold no
// line break or backslash.
void Head(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  fmt::format_to(std::back_inserter(out), "# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
}

template <class V>
void One(std::string& out, std::string_view name, std::string_view type, std::string_view help, V value) {
  Head(out, name, type, help);
  fmt::format_to(std::back_inserter(out), "{} {}\n", name, value);
}

}  // namespace

Registry& Get() {
  static Registry registry;
  return registry;
}

void CountCall(std::string_view module, std::string_view method, Result result, std::chrono::nanoseconds took) {
  CountCall(rpc::contract::Find(module, method), result, took);
}

// c must point into the contract's own Methods() array, because the slot is found by pointer
// difference; a copy of an entry would give a wrong index. Null goes to the last slot.
void CountCall(const rpc::contract::Method* c, Result result, std::chrono::nanoseconds took) {
  Calls& calls = TheCalls();
  const auto& all = rpc::contract::Methods();
  Method& m = calls.slots[c ? static_cast<std::size_t>(c - all.data()) : calls.size - 1];
  m.results[static_cast<std::size_t>(result)].fetch_add(1, std::memory_order_relaxed);
  const double seconds = std::chrono::duration<double>(took).count();
  // Finds the first bound not below the duration: 0.3 ms passes 0.00005, 0.0001 and 0.00025 and
  // stops at index 3 (0.0005), while 7 s runs to 14 and is put in no bucket.
  std::size_t b = 0;
  while (b < kBounds.size() && seconds > kBounds[b]) ++b;
  if (b < kBounds.size()) m.buckets[b].fetch_add(1, std::memory_order_relaxed);
  m.count.fetch_add(1, std::memory_order_relaxed);
  // The duration must not be negative: the unsigned cast would turn it into a huge addition.
  m.sum_ns.fetch_add(static_cast<std::uint64_t>(took.count()), std::memory_order_relaxed);
}

std::string Render(const Scraped& scraped) {
  std::string out;
  out.reserve(16384);
  Calls& calls = TheCalls();
  const auto& all = rpc::contract::Methods();
  // The reverse of CountCall's indexing: slot i is contract entry i, and the one past the end is
  // "unknown".
  auto names = [&](std::size_t i) -> std::pair<std::string, std::string> {
    if (i < all.size()) return {Label(all[i].module), Label(all[i].name)};
    return {"unknown", "unknown"};
  };
  Head(out, "retman_calls_total", "counter", "Calls served, by module, method and result (ok, refused, failed).");
  for (std::size_t i = 0; i < calls.size; ++i) {
    const Method& m = calls.slots[i];
    // Methods not called yet are left out; after the first call all three results are written,
    // zeros included.
    if (m.count.load(std::memory_order_relaxed) == 0) continue;
    auto [module, method] = names(i);
    for (std::size_t r = 0; r < m.results.size(); ++r)
      fmt::format_to(std::back_inserter(out), "retman_calls_total{{module=\"{}\",method=\"{}\",result=\"{}\"}} {}\n",
                     module, method, ResultName(r), m.results[r].load(std::memory_order_relaxed));
  }
  // A second pass over the slots, because the format wants the samples of one metric kept
  // together.
  Head(out, "retman_call_duration_seconds", "histogram", "Time to serve a call, by method.");
  for (std::size_t i = 0; i < calls.size; ++i) {
    const Method& m = calls.slots[i];
    // Loaded before the buckets, so calls arriving meanwhile can push their sum above it. With
    // count 10 and buckets adding up to 11, the max below prints 11 for both +Inf and _count,
    // which must agree.
    const std::uint64_t count = m.count.load(std::memory_order_relaxed);
    if (count == 0) continue;
    auto [module, method] = names(i);
    // Buckets are stored singly but published as running totals: 2, 0, 3 is printed as 2, 2, 5.
    std::uint64_t cumulative = 0;
    for (std::size_t b = 0; b < kBounds.size(); ++b) {
      cumulative += m.buckets[b].load(std::memory_order_relaxed);
      fmt::format_to(std::back_inserter(out),
                     "retman_call_duration_seconds_bucket{{module=\"{}\",method=\"{}\",le=\"{}\"}} {}\n", module,
                     method, kBounds[b], cumulative);
    }
    // Read last, so that +Inf is never below a bucket read before it.
    fmt::format_to(std::back_inserter(out),
                   "retman_call_duration_seconds_bucket{{module=\"{}\",method=\"{}\",le=\"+Inf\"}} {}\n"
                   "retman_call_duration_seconds_sum{{module=\"{}\",method=\"{}\"}} {}\n"
                   "retman_call_duration_seconds_count{{module=\"{}\",method=\"{}\"}} {}\n",
                   module, method, std::max(count, cumulative), module, method,
                   static_cast<double>(m.sum_ns.load(std::memory_order_relaxed)) / 1e9, module, method,
                   std::max(count, cumulative));
  }
  const Registry& g = Get();
  One(out, "retman_sessions_open", "gauge", "Sessions logged in now.", g.sessions_open.value());
  One(out, "retman_logins_refused_total", "counter", "Logins refused (wrong password or ticket, throttled, locked out).",
      g.logins_refused.value());
  One(out, "retman_operators_locked_out_total", "counter", "Operators locked out after too many wrong passwords.",
      g.operators_locked_out.value());
  One(out, "retman_db_pool_in_use", "gauge", "Database connections lent to calls now.", g.pool_in_use.value());
  One(out, "retman_db_pool_waits_total", "counter", "Calls that found every database connection lent and waited.",
      g.pool_waits.value());
  One(out, "retman_db_pool_timeouts_total", "counter", "Calls refused because no database connection came free in time.",
      g.pool_timeouts.value());
  One(out, "retman_sqlite_writers_waiting", "gauge", "SQLite writers waiting for their turn now.",
      g.sqlite_writers_waiting.value());
  Head(out, "retman_sqlite_group_size", "histogram", "SQLite writers committed together in one transaction.");
  // Same running total and same max as for the call durations; here {0} feeds both +Inf and
  // _count.
  std::uint64_t groups = 0;
  for (std::size_t b = 0; b < SizeHistogram::kBounds.size(); ++b) {
    groups += g.sqlite_groups.bucket(b);
    fmt::format_to(std::back_inserter(out), "retman_sqlite_group_size_bucket{{le=\"{}\"}} {}\n",
                   SizeHistogram::kBounds[b], groups);
  }
  fmt::format_to(std::back_inserter(out),
                 "retman_sqlite_group_size_bucket{{le=\"+Inf\"}} {0}\nretman_sqlite_group_size_sum {1}\n"
                 "retman_sqlite_group_size_count {0}\n",
                 std::max(groups, g.sqlite_groups.count()), g.sqlite_groups.sum());
  One(out, "retman_sqlite_group_commits_failed_total", "counter",
      "SQLite group commits that failed: none of their writers was acknowledged.", g.sqlite_groups_failed.value());
  One(out, "retman_postings_total", "counter", "Stock launches posted.", g.postings.value());
  One(out, "retman_posted_lines_total", "counter", "Lines (launch items) posted to stock.", g.lines_posted.value());
  One(out, "retman_incidents_total", "counter", "Database incidents logged under an incident id.",
      g.incidents.value());
  One(out, "retman_database_up", "gauge", "1 when the database answered this scrape, else 0.",
      scraped.database_ok ? 1 : 0);
  // A negative number leaves the metric out of the answer instead of publishing a false count;
  // zero is published.
  if (scraped.edit_locks_held >= 0)
    One(out, "retman_edit_locks_held", "gauge", "Order edit locks held and not expired.", scraped.edit_locks_held);
  return out;
}

}  // namespace server::metrics
