#pragma once
// The demo plant loader behind SeedDemo.

#include <cstdint>

#include "server/app.h"
#include "server/db/database.h"

namespace server::seed {

// REQUIRES: the schema exists and the database has no branch yet.
void LoadDemo(db::Database& db, const SeedOptions& options, std::int64_t now_unix_seconds);

}  // namespace server::seed
