#pragma once
// Password and ticket secrets. Passwords are kept only as Argon2id hashes
// (libsodium crypto_pwhash_str, which records its own cost in the hash, so a
// hash made at any cost verifies). Tickets are 32 random bytes; being
// high-entropy they are stored as a BLAKE2b hash. Nothing here logs.

#include <string>
#include <string_view>

namespace server::auth {

enum class HashCost { Interactive, Minimum };

std::string HashPassword(std::string_view password, HashCost cost);
// False for a wrong password or a malformed hash; never throws for those.
bool VerifyPassword(std::string_view stored_hash, std::string_view password);

// A new random ticket as 64 hexadecimal characters.
std::string NewTicket();
// The hash stored for a ticket (hexadecimal).
std::string TicketHash(std::string_view ticket);

}  // namespace server::auth
