#pragma once
// What a set of movements would do to the balances of their positions,
// computed under the positions' row locks so that the answer still holds
// when the movements are posted in the same transaction.
//
// Locks are taken in key order (the order of PositionLess), in one
// statement per 64 positions, FOR NO KEY UPDATE on PostgreSQL (launch items
// and daily rows referring to a position can still be written beside it,
// while two lockers wait for each other); SQLite's write transaction holds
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

// Gives each position that has no row an empty one (a row a concurrent
// poster makes meanwhile stands); answers the positions it made, which had
// never held stock. A caller that then posts nothing rolls its savepoint back.
std::vector<Position> CreatePositions(db::Database& db, const std::vector<Position>& positions);

struct Movement {
  Position position;
  double day = 0;
  double quantity = 0;  // signed as in the ledger
};

struct Outlook {
  Position position;
  bool exists = false;        // the position had a POSIESTOQ row before this transaction made one
  double current = 0;         // current balance before the movements
  double on_first_day = 0;    // balance at the end of the first movement's day
  double net = 0;             // sum of the movements
  double lowest_after = 0;    // the lowest balance the movements leave (current, and daily when kept)
};

struct Projection {
  std::vector<Outlook> outlooks;  // one per position, in key order
  DailyByPosition daily;          // as read under the locks, when `daily`; for MoveBalances
};

// Locks the movements' positions in key order and answers, per position,
// its balances before and the lowest balance after the movements: the
// current balance, and when `daily` every daily balance from the first
// movement's day on. The positions in `created`, and those without a row,
// are counted as never stocked.
Projection LockAndProject(db::Database& db, const std::vector<Movement>& movements, bool daily,
                          const std::vector<Position>& created);

}  // namespace server::ledger
