#pragma once
// A real retman-server for the screen's behaviour tests: a temporary SQLite
// file with the schema and the demo plant, served by the in-process Listener
// on an ephemeral loopback port. Tests may change the fixture's rows through
// Exec before the screen opens, and read what the database holds afterwards.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/data/variant.h"

namespace server {
class Service;
namespace net {
class Listener;
}
}  // namespace server

namespace retman::testing {

class ServerFixture {
 public:
  ServerFixture();
  ~ServerFixture();

  std::uint16_t port() const;
  // Closes the listening socket and every connection; calls fail from then on.
  void StopServing();
  const std::string& db_uri() const { return db_uri_; }

  // A statement on the fixture database (its own connection), parameters bound.
  void Exec(const std::string& sql, const std::vector<kit::Variant>& params = {});
  kit::Variant QueryValue(const std::string& sql, const std::vector<kit::Variant>& params = {});

 private:
  std::filesystem::path dir_;
  std::string db_uri_;
  std::unique_ptr<server::Service> service_;
  std::unique_ptr<server::net::Listener> listener_;
};

}  // namespace retman::testing
