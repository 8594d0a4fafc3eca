/*
 * Hashes and checks passwords with Argon2id and makes tickets with their stored hashes.
 * VerifyPassword queues its work in the pool and blocks until a worker has run it, then notes the
 * outcome in the calling thread's innermost CheckRecorder. A match against an outdated hash also
 * keeps the password there, until Rehash sends it through the same pool. HashPassword and
 * DummyHashLike themselves hash on whatever thread calls them. The pool and the check counter are
 * shared by the process, the recorder pointer is per thread.
 */
#include "server/auth/password.h"

#include <sodium.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace server::auth {

namespace {

void Init() {
  // Runs once, even with several threads arriving together. The result is kept, so after a failure
  // each later call throws too.
  static const int ok = sodium_init();
  if (ok < 0) throw std::runtime_error("libsodium could not be initialised");
}

// sodium_bin2hex also writes a terminating zero, hence the extra character that is dropped again:
// 32 bytes need 65 and give 64.
std::string Hex(const unsigned char* p, std::size_t n) {
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.pop_back();
  return out;
}

// Argon2id runs (checks and rehashes) go on threads of their own, at most
// max_ at once: each holds its memory cost while it runs (19 MiB at the
// standard cost), so a burst of logins cannot take the machine's memory,
// and the hashing is done here rather than by the threads that serve
// calls, which only wait.
class HashPool {
 public:
  // Blocks until the work is done, so the work may refer to the caller's locals. An exception from
  // it is rethrown here. Work must not call Run itself: with a bound of 1 the inner job would wait
  // forever for the outer one's slot.
  void Run(const std::function<void()>& work) {
    Job job;
    job.work = &work;
    std::unique_lock lock(mutex_);
    // Comes before queueing because starting a thread can throw, which would leave a pointer to a
    // dead job in the queue.
    Grow();
    queue_.push_back(&job);
    work_.notify_one();
    job.done_cv.wait(lock, [&] { return job.done; });
    if (job.error) std::rethrow_exception(job.error);
  }
  // A lower bound lets current runs finish; a higher one gets its extra threads at the next Run.
  // Below 1 no worker could ever start a job.
  void SetMax(int n) {
    std::lock_guard lock(mutex_);
    max_ = n < 1 ? 1 : n;
    work_.notify_all();
  }
  int max() {
    std::lock_guard lock(mutex_);
    return max_;
  }
  int peak() {
    std::lock_guard lock(mutex_);
    return peak_;
  }

 private:
  struct Job {
    const std::function<void()>* work = nullptr;
    bool done = false;
    std::exception_ptr error;
    std::condition_variable done_cv;
  };

  // As many threads as the bound, started the first time they are needed.
  void Grow() {
    // Threads are never ended, so after lowering the bound from 4 to 2 four remain, and running_
    // is what limits the runs.
    while (threads_ < max_) {
      std::thread([this] { Work(); }).detach();
      ++threads_;
    }
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return !queue_.empty() && running_ < max_; });
      Job* job = queue_.front();
      queue_.pop_front();
      if (++running_ > peak_) peak_ = running_;
      lock.unlock();
      std::exception_ptr error;
      try {
        (*job->work)();
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      --running_;
      job->error = error;
      // Set and signalled under the lock, so the caller cannot leave its wait and destroy the job
      // before this worker releases mutex_.
      job->done = true;
      job->done_cv.notify_one();  // the last touch: the job lives on its caller's stack
      // With more threads than slots, the signal from Run may have woken a worker that found no
      // slot and slept again, so a freed slot is announced anew.
      work_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Job*> queue_;
  int max_ = 2;
  int threads_ = 0;
  int running_ = 0;
  int peak_ = 0;
};

// Never destroyed: its threads outlive every static.
HashPool& ThePool() {
  static HashPool* pool = new HashPool;
  return *pool;
}

std::atomic<std::uint64_t> checks{0};
thread_local CheckRecorder* recorder = nullptr;

}  // namespace

// Recorders form a per-thread chain through previous_, so they must end in reverse order of
// creation and on the thread that made them.
CheckRecorder::CheckRecorder() : previous_(recorder) { recorder = this; }
CheckRecorder::~CheckRecorder() { recorder = previous_; }

OutdatedHashes& OutdatedHashes::operator=(OutdatedHashes&& o) noexcept {
  if (this != &o) {
    Wipe();
    items_ = std::move(o.items_);
    o.items_.clear();
  }
  return *this;
}

void OutdatedHashes::Wipe() {
  // Unlike a plain memset before freeing, sodium_memzero is not optimised away.
  for (auto& [hash, password] : items_) sodium_memzero(password.data(), password.size());
  items_.clear();
}

// Hashes one password at a time, so a call holds at most one pool slot. If one fails, the hashes
// already made are dropped as well.
std::vector<Rehashed> OutdatedHashes::Rehash() {
  std::vector<Rehashed> out;
  try {
    for (const auto& [hash, password] : items_) {
      std::string made;
      // clang 14 cannot capture a structured binding; the init-capture names it.
      ThePool().Run([&made, &pw = password] { made = HashPassword(pw, HashCost::Standard); });
      out.push_back({hash, std::move(made)});
    }
  } catch (...) {
    Wipe();
    throw;
  }
  Wipe();
  return out;
}

void SetMaxConcurrentChecks(int n) { ThePool().SetMax(n); }
int MaxConcurrentChecks() { return ThePool().max(); }
std::uint64_t PasswordChecks() { return checks.load(); }
int PeakConcurrentChecks() { return ThePool().peak(); }

std::string DummyHashLike(std::string_view like) {
  Init();
  // "$argon2id$v=19$m=<KiB>,t=<passes>,p=1$..."
  unsigned long long kib = 0, passes = 0;
  std::string h(like);
  unsigned long long ops = kStandardPasses;
  std::size_t mem = kStandardMemoryKiB * 1024;
  // Takes the cost from the text only within these bounds, at most 64 passes and 4 GiB; otherwise
  // the standard cost stays. For example, "m=65536,t=2" gives 67108864 bytes and 2 passes.
  if (std::sscanf(h.c_str(), "$argon2id$v=19$m=%llu,t=%llu,", &kib, &passes) == 2 &&
      passes >= crypto_pwhash_OPSLIMIT_MIN && passes <= 64 && kib * 1024 >= crypto_pwhash_MEMLIMIT_MIN &&
      kib <= (1ull << 22)) {
    ops = passes;
    mem = static_cast<std::size_t>(kib * 1024);
  }
  unsigned char secret[32];
  randombytes_buf(secret, sizeof secret);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, reinterpret_cast<const char*>(secret), sizeof secret, ops, mem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

const std::string& SharedDummyHash() {
  // The first caller pays for the hash while others arriving meanwhile wait. If making it throws,
  // the next call tries again.
  static const std::string made = DummyHashLike("");
  return made;
}

std::string HashPassword(std::string_view password, HashCost cost) {
  Init();
  char out[crypto_pwhash_STRBYTES];
  unsigned long long ops = kStandardPasses;
  std::size_t mem = kStandardMemoryKiB * 1024;
  if (cost == HashCost::Interactive) {
    ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  } else if (cost == HashCost::Minimum) {
    ops = crypto_pwhash_OPSLIMIT_MIN;
    mem = crypto_pwhash_MEMLIMIT_MIN;
  }
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

bool VerifyPassword(std::string_view stored_hash, std::string_view password) {
  Init();
  // Such a text is refused before an Argon2id run, so it counts neither in checks nor in the
  // recorder.
  if (stored_hash.empty() || stored_hash.size() >= crypto_pwhash_STRBYTES) return false;
  std::string h(stored_hash);  // needs a terminated string
  checks.fetch_add(1);
  bool ok = false;
  ThePool().Run([&] { ok = crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0; });
  // Read here and not inside the pooled work, because recorder is thread_local and a worker would
  // see its own null pointer.
  if (recorder) {
    ++recorder->checks_;
    if (ok) ++recorder->matches_;
    if (ok && NeedsRehash(h)) recorder->outdated_.items_.emplace_back(h, std::string(password));
  }
  return ok;
}

bool NeedsRehash(std::string_view stored_hash) {
  Init();
  if (stored_hash.empty() || stored_hash.size() >= crypto_pwhash_STRBYTES) return false;
  std::string h(stored_hash);
  // Nonzero also covers the -1 libsodium returns for a text it cannot read as a hash;
  // VerifyPassword asks only after a match.
  return crypto_pwhash_str_needs_rehash(h.c_str(), kStandardPasses, kStandardMemoryKiB * 1024) != 0;
}

std::string NewTicket() {
  Init();
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  return Hex(raw, sizeof raw);
}

// Hashes the ticket's characters as given, not the raw bytes behind them. With no salt or key, the
// same ticket gives the same hash, so stored hashes can be compared directly.
std::string TicketHash(std::string_view ticket) {
  Init();
  unsigned char h[32];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(ticket.data()), ticket.size(), nullptr, 0);
  return Hex(h, sizeof h);
}

}  // namespace server::auth
