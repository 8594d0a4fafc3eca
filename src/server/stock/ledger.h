#pragma once
// The stock ledger: launches (LANCTOEST) and their items (ITLANCTOEST), never
// updated or deleted once written, and the balances derived from them.
//
// Invariants (proved by Check):
//   POSIESTOQ.QTTOTALESTOQ = sum of the position's item quantities;
//   SALDODIA.QTMOVDIA      = sum of the position's evolved items of that day;
//   SALDODIA.QTESTOQDIA    = sum of the position's evolved items up to that day.
// An item is evolved (IDEVOLESTOQ "S") once the daily balances include it;
// a branch that keeps stock online evolves every item as it is posted.

#include <string>
#include <vector>

#include "server/app.h"
#include "server/db/database.h"

namespace server::ledger {

struct Position {
  std::string branch, product, warehouse, location, lot, sub_lot;
};

struct Item {
  Position position;
  double quantity = 0;  // positive enters stock, negative leaves it
  double value = 0;
  double date = 0;  // the item's own day; 0 takes the launch's
};

struct Launch {
  std::string branch;
  double date = 0;  // days; the whole day counts
  std::string description, operator_code;
  double registered = 0;
  std::vector<Item> items;
};

// Writes the launch and its items and moves the balances. Numbers the launch
// from the "LANCTOEST" sequence (kept apart: a rolled-back posting leaves a
// gap); answers the number. Items are
// numbered "0001", "0002", ... in the order given.
// REQUIRES: an open write transaction.
std::string Post(db::Database& db, const Launch& launch, bool evolve_now);
// Post in two steps, for a poster that writes between them (and locks the
// balances it moves only for the second): Open numbers the launch and
// writes its header; Write writes its items and moves the balances, whose
// positions must have their rows already (LockAndProject makes them).
std::string Open(db::Database& db, const Launch& launch);
void Write(db::Database& db, const Launch& launch, const std::string& number, bool evolve_now);

// The position's balance at the end of a day, from the daily balances.
double BalanceOn(db::Database& db, const Position& p, double day);

std::vector<LedgerProblem> Check(db::Database& db);

}  // namespace server::ledger
