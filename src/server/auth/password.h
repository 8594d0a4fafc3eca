#pragma once
// Password and ticket secrets. Passwords are kept only as Argon2id hashes
// (libsodium crypto_pwhash_str, which records its own cost in the hash, so a
// hash made at any cost verifies, and one made at another cost than the
// standard one is replaced after the password next matches it). Tickets are 32 random bytes; being
// high-entropy they are stored as a BLAKE2b hash. Nothing here logs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server::auth {

// Standard: Argon2id with m = 19 MiB (19456 KiB), t = 2, p = 1, what every
// new hash gets and what older hashes are upgraded to. Interactive:
// libsodium's interactive cost (64 MiB, t = 2), what hashes were made with
// before. Minimum: libsodium's least cost, for tests.
enum class HashCost { Standard, Interactive, Minimum };
constexpr unsigned long long kStandardPasses = 2;
constexpr std::size_t kStandardMemoryKiB = 19456;

std::string HashPassword(std::string_view password, HashCost cost);
// False for a wrong password or a malformed hash; never throws for those.
// At most MaxConcurrentChecks() Argon2id runs (checks and rehashes) go at
// once in the process, on threads of their own (each takes the hash's
// memory, 19 MiB at the standard cost); the others wait their turn.
bool VerifyPassword(std::string_view stored_hash, std::string_view password);
// Whether a hash was made with other parameters than the standard ones.
bool NeedsRehash(std::string_view stored_hash);

// A stored hash and the standard-cost hash of the same password that is to
// replace it.
struct Rehashed {
  std::string old_hash;
  std::string new_hash;
};

// Passwords that matched a hash made with other parameters than the
// standard ones, kept (and wiped when done) until they are hashed again.
class OutdatedHashes {
 public:
  OutdatedHashes() = default;
  OutdatedHashes(OutdatedHashes&& o) noexcept : items_(std::move(o.items_)) { o.items_.clear(); }
  OutdatedHashes& operator=(OutdatedHashes&& o) noexcept;
  ~OutdatedHashes() { Wipe(); }
  bool empty() const { return items_.empty(); }
  // Each password hashed again at the standard cost, in the same bounded
  // pool as the checks. Throws when hashing fails; the passwords are wiped
  // either way.
  std::vector<Rehashed> Rehash();

 private:
  friend bool VerifyPassword(std::string_view, std::string_view);
  void Wipe();
  std::vector<std::pair<std::string, std::string>> items_;  // hash, password
};

// Counts the checks VerifyPassword runs on this thread while it lives, so a
// caller learns whether the code it ran tested a password and with what
// outcome, and keeps the matches against outdated hashes. Nests: the
// innermost recorder counts.
class CheckRecorder {
 public:
  CheckRecorder();
  ~CheckRecorder();
  CheckRecorder(const CheckRecorder&) = delete;
  CheckRecorder& operator=(const CheckRecorder&) = delete;
  int checks() const { return checks_; }
  int matches() const { return matches_; }
  OutdatedHashes TakeOutdated() { return std::move(outdated_); }

 private:
  friend bool VerifyPassword(std::string_view, std::string_view);
  CheckRecorder* previous_;
  int checks_ = 0;
  int matches_ = 0;
  OutdatedHashes outdated_;
};

// A hash of a random secret at the same Argon2id cost as `like` (the
// standard cost when `like` is not a hash of ours).
std::string DummyHashLike(std::string_view like);
// A hash of a random secret at the standard cost, made once and kept for
// the process: what every check of an unknown operator (a login, a
// confirming operator) verifies against, so that it takes as long as a real
// check and the time of a refusal does not tell which operators exist.
const std::string& SharedDummyHash();

// The bound on Argon2id runs at once; at least 1. Default 2.
void SetMaxConcurrentChecks(int n);
int MaxConcurrentChecks();
// Checks run since the process started, and the most Argon2id runs (checks
// and rehashes) that ever went at once.
std::uint64_t PasswordChecks();
int PeakConcurrentChecks();

// A new random ticket as 64 hexadecimal characters.
std::string NewTicket();
// The hash stored for a ticket (hexadecimal).
std::string TicketHash(std::string_view ticket);

}  // namespace server::auth
