#pragma once
// Test harness for the server: a fresh database per test on the backend
// under test (SQLite file, or a PostgreSQL schema of its own on the
// cluster of RETMAN_TEST_PG_URI), the schema, a small fixture plant, and a
// Service whose clock the test moves.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/data/packet.h"
#include "server/app.h"
#include "server/db/database.h"

namespace server::testing {

enum class Backend { Sqlite, Postgresql };
std::string BackendName(const ::testing::TestParamInfo<Backend>& info);

// An empty database of its own on a backend, dropped with it: a SQLite file,
// or a schema of its own on the cluster of RETMAN_TEST_PG_URI (uri() is
// empty when that is not set).
class ScratchDatabase {
 public:
  explicit ScratchDatabase(Backend backend);
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;
  const std::string& uri() const { return uri_; }
  const std::string& file() const { return file_; }

 private:
  std::string uri_, schema_, file_;
};

class ServerTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the small fixture plant (see harness.cpp).
  void LoadFixture();
  std::unique_ptr<Session> LoginAs(const std::string& op, const std::string& password);
  db::Database& Db() { return *db_; }

  std::string uri_;
  std::int64_t now_ = 1718000000;  // 2024-06-10, a Monday
  ServiceOptions options_;
  std::unique_ptr<Service> service_;
  std::unique_ptr<db::Database> db_;  // the test's own connection, for setup and checks

 private:
  std::unique_ptr<ScratchDatabase> scratch_;
};

// Rows of a packet as "a|b|c" lines over the named fields (all when empty).
std::string Dump(const kit::DataPacket& p, const std::vector<std::string>& fields = {});
std::string FieldNames(const kit::DataPacket& p);
std::string Dump(const db::Rows& rows);

// The error a call raises, as "code: detail"; "" when it does not raise.
std::string ErrorOf(Session& s, std::string_view module, std::string_view method, const kit::Variant::Array& args);
// The same as "code: the operator's whole text".
std::string MessageOf(Session& s, std::string_view module, std::string_view method, const kit::Variant::Array& args);

}  // namespace server::testing
