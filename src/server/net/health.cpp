/*
 * Answers three HTTP GET routes from a thread of its own, reading the Service afresh through Probe
 * for /readyz and /metrics. Start settles whether plaintext is allowed, builds a TLS or plain
 * server, binds on the caller's thread so that a failure throws there, then hands the accept loop
 * to the thread. Stop undoes this in reverse, and Impl's http pointer, null when nothing is held,
 * tells it whether there is anything to undo.
 */
#include "server/net/health.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <asio/ip/address.hpp>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "server/metrics/metrics.h"

namespace server::net {

struct HealthServer::Impl {
  Service& service;
  HealthOptions options;
  std::unique_ptr<httplib::Server> http;
  std::thread thread;
};

HealthServer::HealthServer(Service& service, HealthOptions options)
    : impl_(std::make_unique<Impl>(Impl{service, std::move(options), nullptr, {}})) {}

HealthServer::~HealthServer() { Stop(); }

void HealthServer::Start() {
  Impl& m = *impl_;
  const std::string where = m.options.host + ":" + std::to_string(m.options.port);
  const bool tls = !m.options.tls_cert.empty();
  asio::error_code ec;
  const auto address = asio::ip::make_address(m.options.host, ec);
  if (!tls && !m.options.allow_plaintext && (ec || !address.is_loopback()))
    throw std::runtime_error("refusing to serve metrics on " + where +
                             " without TLS (give --tls-cert and --tls-key, or --allow-plaintext)");
  if (tls) {
    auto ssl = std::make_unique<httplib::SSLServer>(m.options.tls_cert.c_str(), m.options.tls_key.c_str());
    if (!ssl->is_valid()) throw std::runtime_error("metrics endpoint: cannot use the TLS certificate or key");
    m.http = std::move(ssl);
  } else {
    m.http = std::make_unique<httplib::Server>();
  }
  httplib::Server& http = *m.http;
  // A scrape now and then: two threads are plenty, and bound what a flood
  // of requests can take from the calls.
  http.new_task_queue = [] { return new httplib::ThreadPool(2); };
  // With two workers, a peer that stalls must not hold one for long: a single read or write waits
  // five seconds at most.
  http.set_read_timeout(5, 0);
  http.set_write_timeout(5, 0);
  http.set_payload_max_length(4096);
  // The handlers refer to the Service itself through this reference, so they stay valid after
  // Start returns, as long as the Service lives.
  Service& service = m.service;
  http.Get("/healthz", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); });
  http.Get("/readyz", [&service](const httplib::Request&, httplib::Response& res) {
    const bool ready = service.Probe().database_ok;
    res.status = ready ? 200 : 503;
    res.set_content(ready ? "ready\n" : "the database does not answer\n", "text/plain");
  });
  http.Get("/metrics", [&service](const httplib::Request&, httplib::Response& res) {
    res.set_content(metrics::Render(service.Probe()), "text/plain; version=0.0.4; charset=utf-8");
  });
  // Both ways of binding report failure as -1 here; port 0 yields the port the system chose.
  const int port = m.options.port == 0 ? http.bind_to_any_port(m.options.host.c_str())
                                       : (http.bind_to_port(m.options.host.c_str(), m.options.port) ? m.options.port : -1);
  if (port <= 0) throw std::runtime_error("cannot serve metrics on " + where);
  port_ = static_cast<std::uint16_t>(port);
  m.thread = std::thread([&http] { http.listen_after_bind(); });
  // httplib's stop() does nothing until the loop runs: a Stop right after
  // Start would leave the thread accepting forever.
  for (int i = 0; i < 5000 && !http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!http.is_running()) {
    Stop();
    throw std::runtime_error("metrics endpoint on " + where + " did not start");
  }
  spdlog::info("metrics on {}://{}:{}/metrics", tls ? "https" : "http", m.options.host, port_);
}

void HealthServer::Stop() {
  Impl& m = *impl_;
  if (!m.http) return;
  // The thread uses *m.http, so it must be joined before the server is destroyed.
  m.http->stop();
  if (m.thread.joinable()) m.thread.join();
  m.http.reset();
}

}  // namespace server::net
