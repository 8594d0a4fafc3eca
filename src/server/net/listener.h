#pragma once
// Listener: retman-server's network side. Accepts TCP connections, runs each
// one's handshake and calls on an Asio thread pool, and serves them from a
// server::Service (one server::Session per connection).
//
// Owned by main (or a test). Start/Stop from one thread; port() and
// connections() from any. The Service must outlive the Listener.
// Invariant: after Stop returns, no connection is left and every Session it
// opened has been destroyed (its edit locks released).

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "kit/rpc/frame.h"
#include "server/service.h"

namespace server::net {

struct ListenerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8211;  // 0: any free port (see Listener::port)
  // Most network threads (0: the machine's hardware concurrency). Two run
  // while the server is quiet, more start while calls block them.
  int threads = 0;
  std::size_t max_frame = rpc::kDefaultMaxFrame;
  // The bytes all connections together may hold for large frames being
  // read and decoded (read_budget.h); 0: one and a half max_frame.
  std::size_t read_budget = 0;
  std::size_t max_connections = 1024;
  // Connections that have not logged in yet have a budget of their own, so
  // that idle sockets never fill the cap above: at most this many at once,
  // and this many from one address. A new connection past either bound
  // takes the place of the oldest one waiting (of that address, or of all),
  // so a new login always gets its turn.
  std::size_t max_handshakes = 64;
  std::size_t max_handshakes_per_address = 8;
  // Back-pressure: a session's pipelined calls are served this many at a
  // time, then their answers are sent and other connections take their
  // turn; nothing more is read from a peer while this much of its answers
  // waits for it to read.
  std::size_t max_calls_in_flight = 16;
  std::size_t max_pending_answers = 1u << 20;
  // A new connection has this long to present its credentials.
  std::chrono::milliseconds handshake_timeout{5000};
  // A frame that has begun must arrive, and an answer be taken, within this.
  std::chrono::milliseconds frame_timeout{30000};
  // A session with no call for this long is closed (the client reconnects on
  // its next call). Zero: never.
  std::chrono::milliseconds idle_timeout{std::chrono::hours(1)};
  // TLS: the certificate chain and its private key, PEM files. Set, every
  // connection speaks TLS. Unset, the listener serves the loopback only,
  // unless allow_plaintext says the clear is wanted off it too (passwords
  // and tickets would cross the network readable).
  std::string tls_cert;
  std::string tls_key;
  bool allow_plaintext = false;
};

class Listener {
 public:
  Listener(Service& service, ListenerOptions options);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds and starts serving. Throws std::runtime_error when the address
  // cannot be bound, the TLS certificate or key cannot be read, or the
  // address is off the loopback without TLS nor allow_plaintext.
  void Start();
  // Closes the listening socket and every connection, waits for calls in
  // progress to end and for the threads to stop. Idempotent.
  void Stop();

  // The bound port (the one chosen when the options asked for 0).
  std::uint16_t port() const;
  std::size_t connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace server::net
