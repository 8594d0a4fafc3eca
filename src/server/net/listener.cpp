#include "server/net/listener.h"

#include <spdlog/spdlog.h>

#include <openssl/ssl.h>

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "server/net/connection.h"

namespace server::net {

namespace {

// The server's TLS: TLS 1.2 and later, the chain and key of the options, no
// session tickets (a client's idle look at its socket would take a ticket
// arriving late for a stray answer).
std::unique_ptr<asio::ssl::context> MakeTlsContext(const ListenerOptions& o) {
  if (o.tls_cert.empty() || o.tls_key.empty())
    throw std::runtime_error("TLS needs both a certificate (--tls-cert) and its private key (--tls-key)");
  auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                   asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                   asio::ssl::context::single_dh_use);
  SSL_CTX_set_options(ctx->native_handle(), SSL_OP_NO_TICKET);
  SSL_CTX_set_num_tickets(ctx->native_handle(), 0);
  asio::error_code ec;
  ctx->use_certificate_chain_file(o.tls_cert, ec);
  if (ec) throw std::runtime_error("cannot read the TLS certificate " + o.tls_cert + ": " + ec.message());
  ctx->use_private_key_file(o.tls_key, asio::ssl::context::pem, ec);
  if (ec) throw std::runtime_error("cannot read the TLS private key " + o.tls_key + ": " + ec.message());
  if (SSL_CTX_check_private_key(ctx->native_handle()) != 1)
    throw std::runtime_error("the TLS private key " + o.tls_key + " does not belong to the certificate " + o.tls_cert);
  return ctx;
}

}  // namespace

struct Listener::Impl {
  Impl(Service& s, ListenerOptions o)
      : service(s), options(std::move(o)),
        budget(options.read_budget ? options.read_budget : options.max_frame / 2 * 3),
        acceptor_strand(asio::make_strand(io)), acceptor(acceptor_strand) {}

  void Accept() {
    acceptor.async_accept(asio::make_strand(io), [this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
      if (ec) {
        spdlog::warn("accept failed: {}", ec.message());
      } else {
        Admit(std::move(socket));
      }
      Accept();
    });
  }

  void Admit(asio::ip::tcp::socket socket) {
    asio::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    asio::error_code ec;
    auto ep = socket.remote_endpoint(ec);
    const std::string address = ec ? std::string("?") : ep.address().to_string();
    std::shared_ptr<Connection> c;
    std::vector<std::shared_ptr<Connection>> evicted;
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
      // The oldest connections still waiting to log in make room, first
      // those of this address, so idle sockets never keep a login out.
      while (per_address[address] >= std::max<std::size_t>(1, options.max_handshakes_per_address))
        Evict(OldestOf(address), evicted);
      while (waiting.size() >= std::max<std::size_t>(1, options.max_handshakes)) Evict(waiting.begin()->first, evicted);
      if (live.size() >= options.max_connections) {
        spdlog::warn("connection refused: {} connections open", live.size());
        return;  // the socket closes as it goes out of scope
      }
      std::uint64_t id = next_id++;
      c = std::make_shared<Connection>(
          std::move(socket), service, options, [this](std::uint64_t closed) { Forget(closed); }, id,
          [this](std::uint64_t in) { LoggedIn(in); }, tls.get(), [this](bool begins) { Working(begins); }, &budget);
      live.emplace(id, c);
      waiting.emplace(id, address);
      ++per_address[address];
    }
    for (auto& e : evicted) e->Close("no handshake: its place went to a newer connection");
    c->Start();
  }

  // REQUIRES: mutex held; `address` has a connection waiting.
  std::uint64_t OldestOf(const std::string& address) const {
    for (const auto& [id, a] : waiting)
      if (a == address) return id;
    return waiting.begin()->first;
  }

  // REQUIRES: mutex held. Stops counting the connection as waiting; the
  // caller closes it once the mutex is released.
  void Evict(std::uint64_t id, std::vector<std::shared_ptr<Connection>>& out) {
    if (auto it = live.find(id); it != live.end())
      if (auto c = it->second.lock()) out.push_back(std::move(c));
    Unwait(id);
  }

  // REQUIRES: mutex held.
  void Unwait(std::uint64_t id) {
    auto it = waiting.find(id);
    if (it == waiting.end()) return;
    auto a = per_address.find(it->second);
    if (a != per_address.end() && --a->second == 0) per_address.erase(a);
    waiting.erase(it);
  }

  void LoggedIn(std::uint64_t id) {
    std::lock_guard lock(mutex);
    Unwait(id);
  }

  // The network threads. `base` of them run at all times; when every one is
  // inside a connection's work (which blocks on the database or a password
  // check), the last to go in starts one more, up to `most`, so that a thread
  // is always free for the sockets; the extra ones stop once the server has
  // had nothing to do for a while. Few threads keep a small call fast: each
  // completion wakes another thread to wait for the sockets, and on a
  // virtual machine waking one that has slept long costs as much as the call.
  // REQUIRES: threads_mutex held (the new thread counts itself out under it).
  void StartThread() {
    std::thread t([this] { RunThread(); });
    ++alive;
    ++running;
    t.detach();
  }

  void RunThread() {
    for (;;) {
      try {
        while (!retiring && io.run_one() != 0) {
        }
        break;
      } catch (const std::exception& e) {
        // A handler that escaped its own error handling must not take the
        // whole server down.
        spdlog::error("network thread: {}", e.what());
      }
    }
    std::lock_guard lock(threads_mutex);
    if (!retiring) --alive;  // a retiring thread was counted out already
    if (--running == 0) threads_done.notify_all();
  }

  void Working(bool begins) {
    std::lock_guard lock(threads_mutex);
    const auto now = std::chrono::steady_clock::now();
    if (begins) {
      ++busy;
      if (busy >= alive && alive < most && !threads_stopping) {
        try {
          StartThread();
          grown = now;
        } catch (const std::system_error& e) {
          spdlog::warn("no further network thread: {}", e.what());
        }
      }
      return;
    }
    --busy;
    // Quiet again two seconds after the last start: one extra thread fewer
    // at each call's end, until the base is left.
    if (busy == 0 && alive > base + retire_posted && now - grown > std::chrono::seconds(2)) {
      ++retire_posted;
      asio::post(io, [this] {
        std::lock_guard relock(threads_mutex);
        --retire_posted;
        if (alive > base) {
          --alive;
          retiring = true;
        }
      });
    }
  }

  void Forget(std::uint64_t id) {
    std::lock_guard lock(mutex);
    Unwait(id);
    live.erase(id);
  }

  Service& service;
  ListenerOptions options;
  ReadBudget budget;  // outlives the connections, which the io context holds
  std::unique_ptr<asio::ssl::context> tls;  // set when serving TLS
  asio::io_context io;
  asio::strand<asio::io_context::executor_type> acceptor_strand;
  asio::ip::tcp::acceptor acceptor;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::uint16_t bound_port = 0;

  std::mutex threads_mutex;
  std::condition_variable threads_done;
  // Threads counted for the pool (a retiring one leaves at once), threads
  // not yet ended, threads inside a connection's work.
  std::size_t base = 1, most = 1, alive = 0, running = 0, busy = 0, retire_posted = 0;
  std::chrono::steady_clock::time_point grown;
  bool threads_stopping = false;
  static thread_local bool retiring;

  mutable std::mutex mutex;
  std::map<std::uint64_t, std::weak_ptr<Connection>> live;
  // Connections that have not logged in yet, oldest first, with their
  // address, and how many each address has.
  std::map<std::uint64_t, std::string> waiting;
  std::map<std::string, std::size_t> per_address;
  std::uint64_t next_id = 1;
  bool stopping = false;
  bool started = false;
};

thread_local bool Listener::Impl::retiring = false;

Listener::Listener(Service& service, ListenerOptions options)
    : impl_(std::make_unique<Impl>(service, std::move(options))) {}

Listener::~Listener() { Stop(); }

void Listener::Start() {
  Impl& m = *impl_;
  if (m.started) throw std::logic_error("listener already started");
  asio::error_code ec;
  asio::ip::tcp::resolver resolver(m.io);
  auto endpoints = resolver.resolve(m.options.host, std::to_string(m.options.port),
                                    asio::ip::resolver_base::passive | asio::ip::resolver_base::numeric_service, ec);
  if (ec || endpoints.empty())
    throw std::runtime_error("cannot resolve listen address " + m.options.host + ": " + ec.message());
  asio::ip::tcp::endpoint ep = endpoints.begin()->endpoint();
  const std::string where = m.options.host + ":" + std::to_string(m.options.port);
  if (!m.options.tls_cert.empty() || !m.options.tls_key.empty()) {
    m.tls = MakeTlsContext(m.options);
  } else if (!ep.address().is_loopback() && !m.options.allow_plaintext) {
    throw std::runtime_error("refusing to serve " + where +
                             " without TLS: passwords and tickets would cross the network in the clear "
                             "(give --tls-cert and --tls-key, or --allow-plaintext to accept that)");
  }
  m.acceptor.open(ep.protocol(), ec);
  if (!ec) m.acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) m.acceptor.bind(ep, ec);
  if (!ec) m.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    asio::error_code ignored;
    m.acceptor.close(ignored);
    throw std::runtime_error("cannot listen on " + m.options.host + ":" + std::to_string(m.options.port) + ": " +
                             ec.message());
  }
  m.bound_port = m.acceptor.local_endpoint().port();
  m.started = true;
  m.work.emplace(m.io.get_executor());
  asio::post(m.acceptor_strand, [&m] { m.Accept(); });

  int n = m.options.threads > 0 ? m.options.threads : static_cast<int>(std::thread::hardware_concurrency());
  {
    std::lock_guard lock(m.threads_mutex);
    m.most = static_cast<std::size_t>(std::max(n, 1));
    m.base = std::min<std::size_t>(2, m.most);
    for (std::size_t i = 0; i < m.base; ++i) m.StartThread();
  }
  spdlog::info("listening on {}:{} with {} to {} threads{}", m.options.host, m.bound_port, m.base, m.most,
               m.tls ? ", TLS" : (ep.address().is_loopback() ? ", loopback in the clear" : ", IN THE CLEAR"));
}

void Listener::Stop() {
  Impl& m = *impl_;
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(m.mutex);
    if (!m.started || m.stopping) return;
    m.stopping = true;
    for (auto& [id, weak] : m.live)
      if (auto c = weak.lock()) open.push_back(std::move(c));
  }
  asio::post(m.acceptor_strand, [&m] {
    asio::error_code ignored;
    m.acceptor.close(ignored);
  });
  for (auto& c : open) c->Close();
  open.clear();
  m.work.reset();
  std::unique_lock lock(m.threads_mutex);
  m.threads_stopping = true;
  m.threads_done.wait(lock, [&m] { return m.running == 0; });
  spdlog::info("listener on port {} stopped", m.bound_port);
}

std::uint16_t Listener::port() const { return impl_->bound_port; }

std::size_t Listener::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->live.size();
}

}  // namespace server::net
