#include "server/db/transaction.h"

#include <stdexcept>

namespace server::db {

Transaction::Transaction(Database& db, bool write) : db_(db) {
  if (db_.in_transaction()) throw std::logic_error("nested transaction");
  db_.Raw(db_.dialect().Begin(write));
  db_.set_in_transaction(true);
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
  db_.set_in_transaction(false);
  try {
    db_.Raw("COMMIT");
  } catch (...) {
    try {
      db_.Raw("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

void Transaction::Rollback() {
  if (!open_) return;
  open_ = false;
  db_.set_in_transaction(false);
  db_.Raw("ROLLBACK");
}

}  // namespace server::db
