#pragma once
// Transaction: the unit of work. Opening one begins a database transaction
// (BEGIN IMMEDIATE for writes on SQLite); Commit() makes it durable; leaving
// the scope without Commit() rolls everything back, so a method that throws
// half-way writes nothing.
//
// Not reentrant: one Transaction per Database at a time (checked).

#include "server/db/database.h"

namespace server::db {

class Transaction {
 public:
  Transaction(Database& db, bool write);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit();
  void Rollback();

 private:
  Database& db_;
  bool open_ = false;
};

}  // namespace server::db
