#pragma once
// Password and ticket secrets. Passwords are kept only as Argon2id hashes
// (libsodium crypto_pwhash_str, which records its own cost in the hash, so a
// hash made at any cost verifies). Tickets are 32 random bytes; being
// high-entropy they are stored as a BLAKE2b hash. Nothing here logs.

#include <cstdint>
#include <string>
#include <string_view>

namespace server::auth {

enum class HashCost { Interactive, Minimum };

std::string HashPassword(std::string_view password, HashCost cost);
// False for a wrong password or a malformed hash; never throws for those.
// At most MaxConcurrentChecks() run at once in the process, on threads of
// their own (each takes the hash's memory, 64 MiB at the interactive cost);
// the others wait their turn.
bool VerifyPassword(std::string_view stored_hash, std::string_view password);

// Counts the checks VerifyPassword runs on this thread while it lives, so a
// caller learns whether the code it ran tested a password and with what
// outcome. Nests: the innermost recorder counts.
class CheckRecorder {
 public:
  CheckRecorder();
  ~CheckRecorder();
  CheckRecorder(const CheckRecorder&) = delete;
  CheckRecorder& operator=(const CheckRecorder&) = delete;
  int checks() const { return checks_; }
  int matches() const { return matches_; }

 private:
  friend bool VerifyPassword(std::string_view, std::string_view);
  CheckRecorder* previous_;
  int checks_ = 0;
  int matches_ = 0;
};

// A hash of a random secret at the same Argon2id cost as `like` (the
// interactive cost when `like` is not a hash of ours): verifying against it
// takes as long as a real check, so an unknown operator is not told apart
// by the time the refusal takes.
std::string DummyHashLike(std::string_view like);
// The same, made once per cost and kept for the process: what every check
// of an unknown operator (a login, a confirming operator) verifies against.
const std::string& SharedDummyHashLike(std::string_view like);

// The bound on checks running at once; at least 1. Default 4.
void SetMaxConcurrentChecks(int n);
int MaxConcurrentChecks();
// Checks run since the process started, and the most that ever ran at once.
std::uint64_t PasswordChecks();
int PeakConcurrentChecks();

// A new random ticket as 64 hexadecimal characters.
std::string NewTicket();
// The hash stored for a ticket (hexadecimal).
std::string TicketHash(std::string_view ticket);

}  // namespace server::auth
