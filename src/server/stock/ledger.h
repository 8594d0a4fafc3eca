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

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/app.h"
#include "server/db/database.h"

namespace server::ledger {

struct Position {
  std::string branch, product, warehouse, location, lot, sub_lot;
};

// The one order in which positions are locked and moved: branch, product,
// warehouse, location, lot, sub-lot, each compared byte by byte (not in the
// database's collation). Code that locks or updates several positions in
// one transaction takes them in this order.
bool PositionLess(const Position& a, const Position& b);
struct PositionOrder {
  bool operator()(const Position& a, const Position& b) const { return PositionLess(a, b); }
};

// A position's key in column order (CDFILIAL, CDPRODUTO, CDALMOXARIFE,
// CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE), appended to a statement's values;
// and the position whose key is a row's first six cells.
void AppendKey(const Position& p, std::vector<kit::Variant>& out);
Position PositionOf(const db::ResultRow& r);
// `table`'s key columns equal to those of the tuple V, in that order (the
// join of a statement whose values are keys given by AppendKey).
std::string KeyJoin(const char* table);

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

// A position's stored daily balances as (day, balance at its end), in day
// order, from the last one at or before a given day on.
struct Daily {
  std::vector<std::pair<double, double>> rows;
  // The balance at the end of `day`, as far as the rows reach back.
  double On(double day) const;
  bool Has(double day) const;
};
using DailyByPosition = std::map<Position, Daily, PositionOrder>;

// The daily balances of each position from its day on (floored), in one
// statement per 64 positions.
DailyByPosition ReadDaily(db::Database& db, const std::map<Position, double, PositionOrder>& from);

// Writes the launch and its items and moves the balances. Numbers the launch
// from the "LANCTOEST" sequence (kept apart: a rolled-back posting leaves a
// gap); answers the number. Items are
// numbered "0001", "0002", ... in the order given.
// REQUIRES: an open write transaction.
std::string Post(db::Database& db, const Launch& launch, bool evolve_now);
// Post in steps, for a poster that writes between them and locks the
// balances it moves only for the last: Open numbers the launch and writes
// its header; WriteItems writes its items, whose positions must have their
// rows (CreatePositions makes them); MoveBalances moves the current and,
// when `evolve_now`, the daily balances, once per position and day, from
// the daily rows `known` when the caller read them under its locks (every
// position of the launch, from its first day on), else reading them.
std::string Open(db::Database& db, const Launch& launch);
void WriteItems(db::Database& db, const Launch& launch, const std::string& number, bool evolve_now);
void MoveBalances(db::Database& db, const Launch& launch, bool evolve_now, const DailyByPosition* known = nullptr);

// The position's balance at the end of a day, from the daily balances.
double BalanceOn(db::Database& db, const Position& p, double day);

std::vector<LedgerProblem> Check(db::Database& db);

}  // namespace server::ledger
