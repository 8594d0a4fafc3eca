#pragma once
// The HTTP endpoint for the people who run the server (cpp-httplib): the
// figures in Prometheus' text format at /metrics, /healthz (the process
// answers) and /readyz (the database answers too: 503 when it does not).
// TLS with the listener's certificate when it has one; off the loopback
// only with TLS or allow_plaintext, as the listener.

#include <cstdint>
#include <memory>
#include <string>

#include "server/service.h"

namespace server::net {

struct HealthOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port (see HealthServer::port)
  std::string tls_cert, tls_key;
  bool allow_plaintext = false;
};

class HealthServer {
 public:
  HealthServer(Service& service, HealthOptions options);
  ~HealthServer();
  HealthServer(const HealthServer&) = delete;
  HealthServer& operator=(const HealthServer&) = delete;

  // Binds and serves on a thread of its own; throws std::runtime_error when
  // the address cannot be bound or the TLS files cannot be used.
  void Start();
  void Stop();
  std::uint16_t port() const { return port_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace server::net
