#include "server_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "server/app.h"
#include "server/db/database.h"
#include "server/net/listener.h"

namespace retman::testing {

ServerFixture::ServerFixture() {
  spdlog::set_level(spdlog::level::warn);  // the screen's tests read the operator's view, not the server's log
  // A folder of its own: a process id is reused, and a crashed run's folder
  // would otherwise hand the next test a database already seeded.
  std::string pattern = (std::filesystem::temp_directory_path() / "retman-screen-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder for the test database");
  dir_ = pattern;
  db_uri_ = (dir_ / "retman.db").string();
  server::InitSchema(db_uri_);
  server::SeedDemo(db_uri_, server::SeedOptions{.minimum_hash_cost = true});
  service_ = server::MakeService(db_uri_);
  server::net::ListenerOptions options;
  options.port = 0;
  options.threads = 2;
  listener_ = std::make_unique<server::net::Listener>(*service_, options);
  listener_->Start();
}

ServerFixture::~ServerFixture() {
  listener_->Stop();
  listener_.reset();
  service_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::uint16_t ServerFixture::port() const { return listener_->port(); }

void ServerFixture::StopServing() { listener_->Stop(); }

void ServerFixture::Exec(const std::string& sql, const std::vector<kit::Variant>& params) {
  server::db::Open(db_uri_)->Exec(sql, params);
}

kit::Variant ServerFixture::QueryValue(const std::string& sql, const std::vector<kit::Variant>& params) {
  return server::db::Open(db_uri_)->QueryValue(sql, params);
}

}  // namespace retman::testing
