#pragma once
// Sequences: numbers handed out by incrementing a row of SEQUENCIA inside the
// caller's transaction. The row update serialises concurrent takers (SQLite's
// write lock, PostgreSQL's row lock), and a rolled-back transaction gives its
// number back, so no number is ever handed out twice, whichever server
// instance asks.

#include <cstdint>
#include <string_view>
#include <vector>

#include "server/db/database.h"

namespace server::db {

// REQUIRES: an open write transaction on db.
std::int64_t NextNumber(Database& db, std::string_view sequence, std::string_view branch);

// The same in a statement of its own, committed as it runs: the row is held
// only while the database executes it, never while the caller (which may be
// stopped, or slow) does anything else. The number is not given back when
// the caller's work fails afterwards; for numbers where a gap is harmless
// (session numbers).
// REQUIRES: no open transaction on db.
std::int64_t NextNumberNow(Database& db, std::string_view sequence, std::string_view branch);

// A number of a sequence where a gap is harmless (the authorisation log,
// the stock launches), taken inside the caller's transaction without holding
// anything another transaction waits for: on PostgreSQL a database sequence
// (never given back, never waited on, so a stopped instance stalls nobody,
// and postings of one branch do not queue behind each other's commit), one
// for every branch, so a number is unique in each branch too; on SQLite,
// whose write transaction is one at a time anyway, the branch's SEQUENCIA row.
// REQUIRES: an open write transaction on db; `sequence` one of ApartSequences.
std::int64_t NextNumberApart(Database& db, std::string_view sequence, std::string_view branch = "");

// The sequences NextNumberApart takes from, and the PostgreSQL sequence
// object each is kept in (made by the schema, from where SEQUENCIA was).
struct ApartSequence {
  std::string_view name;    // NMSEQUENCIA (of any branch)
  std::string_view object;  // the PostgreSQL sequence
  // The numbers already used: the table and a PostgreSQL expression of its
  // rows giving each one's number (null where it holds none).
  std::string_view table, used;
  std::int64_t maximum = 0;  // the largest its column can hold; 0: no bound of ours
};
const std::vector<ApartSequence>& ApartSequences();

}  // namespace server::db
