#pragma once
// Exploding an order's manufacturing process into its planned inputs: one
// withdrawal header per stage and one planned input per stage input, with
// the quantity per unit made times the quantity to make. Used when an order
// is released to production (the seed does it for its orders).

#include <string>
#include <vector>

#include "server/db/database.h"

namespace server {

struct PlannedInputKey {
  std::string branch, withdrawal, sequence, product, stage;
};

// REQUIRES: an open write transaction; the order exists and has no planned
// inputs yet. Answers the planned inputs created, in stage then product order.
std::vector<PlannedInputKey> ExplodeOrder(db::Database& db, const std::string& branch, const std::string& order,
                                          const std::string& sub_order);

}  // namespace server
