#pragma once
// What a set of movements would do to the balances of their positions,
// computed under the positions' row locks so that the answer still holds
// when the movements are posted in the same transaction.
//
// Locks are taken one position at a time in key order (the order of
// PositionLess), FOR NO KEY UPDATE on PostgreSQL (launch items and daily
// rows referring to a position can still be written beside it, while two
// lockers wait for each other); SQLite's write transaction holds
// the whole database already. Every poster takes its locks in that one
// order, so two postings over the same positions wait for each other
// instead of deadlocking, and the second sees the first one's balances.
//
// REQUIRES for every function: an open write transaction.

#include <string>
#include <vector>

#include "server/db/database.h"
#include "server/stock/ledger.h"

namespace server::ledger {

// The one order in which positions are locked and moved: branch, product,
// warehouse, location, lot, sub-lot, each compared byte by byte (not in the
// database's collation). Code that locks or updates several positions in
// one transaction takes them in this order.
bool PositionLess(const Position& a, const Position& b);

struct Movement {
  Position position;
  double day = 0;
  double quantity = 0;  // signed as in the ledger
};

struct Outlook {
  Position position;
  bool exists = false;        // the position has a POSIESTOQ row
  double current = 0;         // current balance before the movements
  double on_first_day = 0;    // balance at the end of the first movement's day
  double net = 0;             // sum of the movements
  double lowest_after = 0;    // the lowest balance the movements leave (current, and daily when kept)
};

// Locks the movements' positions in key order and answers, per position in
// that order, its balances before and the lowest balance after the
// movements: the current balance, and when `daily` every daily balance from
// the first movement's day on. A position without a row gets one (empty,
// then locked) when the movements keep it at or above zero or when
// `permit_negative` (a caller that then posts nothing rolls its savepoint
// back). A position left without a row has `exists` false and is counted
// from zero.
std::vector<Outlook> LockAndProject(db::Database& db, const std::vector<Movement>& movements, bool daily,
                                    bool permit_negative);

}  // namespace server::ledger
