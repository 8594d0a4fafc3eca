// Schema creation run by several `--init` at once on one empty database:
// every one of them must succeed and leave the one schema.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "kit/rpc/error.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/schema/schema.h"

namespace server::testing {
namespace {

// Runs `count` InitSchema at once on `uri`; answers each one's error ("" when it succeeded).
std::vector<std::string> InitAtOnce(const std::string& uri, int count) {
  std::vector<std::string> errors(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&, i] {
      try {
        InitSchema(uri);
      } catch (const std::exception& e) {
        errors[i] = e.what();
      }
    });
  for (auto& t : threads) t.join();
  return errors;
}

std::string TableCount(const std::string& uri, const std::string& sql) {
  auto db = db::Open(uri);
  return db->QueryValue(sql).AsString();
}

TEST(SchemaInit, ThreeAtOnceOnAnEmptyPostgresqlSchemaAllSucceed) {
  const char* pg = std::getenv("RETMAN_TEST_PG_URI");
  if (!pg || !*pg) GTEST_SKIP() << "RETMAN_TEST_PG_URI is not set";
  std::random_device rd;
  // A few fresh schemas: one round may happen not to overlap.
  for (int round = 0; round < 4; ++round) {
    const std::string schema = "init_" + std::to_string(rd()) + "_" + std::to_string(::getpid());
    auto admin = db::Open(pg);
    admin->Raw("CREATE SCHEMA " + schema);
    std::string base = pg;
    const std::string uri = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
    auto errors = InitAtOnce(uri, 3);
    const std::string tables = TableCount(
        uri, "SELECT CAST(COUNT(*) AS VARCHAR) FROM information_schema.tables WHERE table_schema = current_schema()");
    admin->Raw("DROP SCHEMA " + schema + " CASCADE");
    EXPECT_EQ((std::vector<std::string>{"", "", ""}), errors) << "round " << round;
    EXPECT_EQ(std::to_string(schema::TableNames().size()), tables) << "round " << round;
  }
}

TEST(SchemaInit, ThreeAtOnceOnAnEmptySqliteFileAllSucceed) {
  char dir_template[] = "/tmp/retman_init_XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(dir_template));
  const std::string dir = dir_template, uri = dir + "/init.db";
  auto errors = InitAtOnce(uri, 3);
  const std::string tables = TableCount(uri, "SELECT CAST(COUNT(*) AS VARCHAR) FROM sqlite_master WHERE type = 'table'");
  std::filesystem::remove_all(dir);
  EXPECT_EQ((std::vector<std::string>{"", "", ""}), errors);
  EXPECT_EQ(std::to_string(schema::TableNames().size()), tables);
}

}  // namespace
}  // namespace server::testing
