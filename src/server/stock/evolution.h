#pragma once
// The stock evolution of one launch item: the daily balances of its position
// (SALDODIA) come to include it, from the item's day on, with a daily row for
// every day of the interval asked so that each day of it has its balance.
// Keeps the invariants of ledger.h: QTMOVDIA of the item's day and
// QTESTOQDIA of every day from it on grow by the item's quantity, and the
// item is marked evolved (IDEVOLESTOQ "S").
//
// An evolution is Claim, then Evolve, in one write transaction: the claim
// marks the item evolved first, so that a second evolution of it (another
// session, a repeated call) waits for the first and then finds nothing to
// do; Evolve then takes the position's row, the one lock two evolutions of
// a position (and a posting moving it) queue on, so that each sees the
// other's balances before it checks its own.

#include <functional>
#include <optional>
#include <string>

#include "server/db/database.h"
#include "server/stock/ledger.h"

namespace server::evolution {

struct ItemKey {
  std::string branch, launch, sequence;
};

struct Item {
  ledger::Position position;  // its product is the item's (stock) product
  double day = 0;             // the item's day
  double quantity = 0;
};

// Marks the item evolved and answers it; nothing when it is evolved already
// or unknown (Find tells which).
// REQUIRES: an open write transaction.
std::optional<Item> Claim(db::Database& db, const ItemKey& key);
// The item as stored, evolved or not; nothing for an unknown item.
std::optional<Item> Find(db::Database& db, const ItemKey& key);

struct Outcome {
  enum class Kind { Evolved, Refused };
  Kind kind = Kind::Evolved;
  // The lowest end-of-day balance the position has (or would have) from the
  // item's day on, and the first day it is reached.
  double lowest = 0;
  double lowest_day = 0;
  bool goes_negative = false;
};

// Evolves the claimed item through `through_day` (days; the item's own day
// when later). A day whose balance would fall below zero refuses the item
// unless `allow_negative()` (asked only then), and a refused item is left
// unclaimed and changes nothing else.
// REQUIRES: the transaction that claimed the item.
Outcome Evolve(db::Database& db, const ItemKey& key, const Item& item, double through_day,
               const std::function<bool()>& allow_negative);

}  // namespace server::evolution
