#pragma once
// The order edit lock, kept in TRAVAOP so that every server instance on the
// same database sees it. A lock row names the holder's operator and session
// and a lease expiry; it counts only while the lease runs and the session row
// exists, so a crashed instance's locks die with their leases.
//
// Lease instants are the database's clock (Dialect::EpochNow), never an
// instance's: two instances whose clocks differ still agree on whether a
// lease has run out.
//
// REQUIRES for every function: an open write transaction.

#include <cstdint>
#include <string>

#include "server/db/database.h"

namespace server::locks {

struct OrderKey {
  std::string branch, order, sub_order;
};

struct TakeResult {
  bool taken = false;
  std::string holder_code, holder_name;  // when refused
};

// Takes the lock for the session, or renews it when the session holds it
// already, or moves it here from another session of the same ticket;
// refused while a live session of another ticket holds it.
// The lease lasts `lease_seconds` from the database's now.
TakeResult Take(db::Database& db, const OrderKey& key, const std::string& op, std::int64_t session,
                std::int64_t lease_seconds);
// Gives up the session's lock on the order; answers whether it held it.
bool Give(db::Database& db, const OrderKey& key, std::int64_t session);
// Gives up every lock the operator holds on the order, in any session.
std::int64_t ReleaseOperator(db::Database& db, const OrderKey& key, const std::string& op);
// Moves the expiry of every lock of the session to `lease_seconds` from the
// database's now; answers how many it holds.
std::int64_t Renew(db::Database& db, std::int64_t session, std::int64_t lease_seconds);
// The live holder of the order's lock other than `session` and the other
// sessions of its ticket, if any.
TakeResult OtherHolder(db::Database& db, const OrderKey& key, std::int64_t session);

}  // namespace server::locks
