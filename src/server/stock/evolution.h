#pragma once
// The stock evolution of one launch item: the daily balances of its position
// (SALDODIA) come to include it, from the item's day on, with a daily row for
// every day of the interval asked so that each day of it has its balance.
// Keeps the invariants of ledger.h: QTMOVDIA of the item's day and
// QTESTOQDIA of every day from it on grow by the item's quantity, and the
// item is marked evolved (IDEVOLESTOQ "S").

#include <string>

#include "server/db/database.h"

namespace server::evolution {

struct ItemKey {
  std::string branch, launch, sequence;
};

struct Outcome {
  enum class Kind { Evolved, AlreadyEvolved, Refused };
  Kind kind = Kind::Evolved;
  // The lowest end-of-day balance the position has (or would have) from the
  // item's day on, and the first day it is reached.
  double lowest = 0;
  double lowest_day = 0;
  bool goes_negative = false;
  std::string product;  // the item's (stock) product
  double day = 0;       // the item's day
};

// Evolves the item through `through_day` (days; the item's own day when
// later). A day whose balance would fall below zero refuses the item unless
// `allow_negative`, and a refused item changes nothing. An item evolved
// already changes nothing either. Throws rpc::ServerError(NotFound) for an
// unknown item.
// REQUIRES: an open write transaction.
Outcome Evolve(db::Database& db, const ItemKey& key, double through_day, bool allow_negative);

}  // namespace server::evolution
