// retman-server's one-shot commands: schema, demo seed, ledger check.

#include "server/app.h"

#include <chrono>

#include "server/db/transaction.h"
#include "server/schema/schema.h"
#include "server/seed/demo_seed.h"
#include "server/stock/ledger.h"

namespace server {

void InitSchema(const std::string& db_uri) {
  auto db = db::Open(db_uri);
  schema::Create(*db);
}

void SeedDemo(const std::string& db_uri, const SeedOptions& options) {
  auto db = db::Open(db_uri);
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  seed::LoadDemo(*db, options, now);
}

std::vector<LedgerProblem> CheckLedger(const std::string& db_uri) {
  auto db = db::Open(db_uri);
  db::Transaction tx(*db, false);
  auto problems = ledger::Check(*db);
  tx.Commit();
  return problems;
}

}  // namespace server
