#include "server/db/transaction.h"

#include <stdexcept>

namespace server::db {

Transaction::Transaction(Database& db, bool write) : db_(db) {
  if (db_.in_transaction()) throw std::logic_error("nested transaction");
  db_.Begin(write);
  open_ = true;
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    Rollback();
  } catch (...) {
    // A failed rollback leaves the connection to be discarded by its owner.
  }
}

void Transaction::Commit() {
  if (!open_) throw std::logic_error("commit without transaction");
  open_ = false;
  try {
    db_.Commit();
  } catch (...) {
    try {
      db_.Rollback();
    } catch (...) {
    }
    throw;
  }
}

void Transaction::Rollback() {
  if (!open_) return;
  open_ = false;
  db_.Rollback();
}

}  // namespace server::db
