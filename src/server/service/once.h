#pragma once
// A write sent again: a client that lost a write call's answer (its
// instance died, the line broke) sends the call again with the same key, on
// whichever instance it reaches. The key is recorded with the call's answer
// in the call's own transaction (CHAMADA, per ticket), so a repeat finds
// either the first call's answer, committed with its writes, or nothing,
// when the first was rolled back. A repeat arriving while the first still
// runs waits for it on the key's row (PostgreSQL's unique index; SQLite's
// one writer at a time). Keys go with their ticket (ON DELETE CASCADE).
//
// REQUIRES for every function: an open write transaction.

#include <optional>
#include <string>
#include <string_view>

#include "kit/data/variant.h"
#include "server/db/database.h"

namespace server::once {

// Claims `key` for the ticket's call of `method`: nullopt when this call is
// the first (the caller runs it, then Record), else the first call's answer.
// A key the ticket used for another method is refused (BadArguments). A
// ticket gone from the database (expired) claims nothing: the call runs
// unrecorded, as a call without a key does.
std::optional<kit::Variant> Claim(db::Database& db, const std::string& ticket_hash, std::string_view key,
                                  const std::string& method);
// Records the answer of a claimed call.
void Record(db::Database& db, const std::string& ticket_hash, std::string_view key, const kit::Variant& answer);

}  // namespace server::once
