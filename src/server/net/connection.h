#pragma once
// Connection: one client's socket on the server, from its handshake to its
// close. Reads frames, answers them in order, and holds the Session the
// handshake opened; the Session is destroyed when the connection ends.
//
// Owned by shared pointers held by its own pending operations; the Listener
// keeps only a weak reference. Every handler runs on the connection's strand,
// so a connection is never served by two threads at once, while connections
// are served independently of each other.

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/rpc/frame.h"
#include "kit/rpc/message.h"
#include "server/net/listener.h"
#include "server/net/read_budget.h"
#include "server/service.h"

namespace server::net {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // `on_work(true)` before the connection serves frames, which may block its
  // thread in the database or a password check, and `on_work(false)` after.
  Connection(asio::ip::tcp::socket socket, Service& service, const ListenerOptions& options,
             std::function<void(std::uint64_t)> on_closed, std::uint64_t id,
             std::function<void(std::uint64_t)> on_logged_in = {}, asio::ssl::context* tls = nullptr,
             std::function<void(bool)> on_work = {}, ReadBudget* budget = nullptr);
  ~Connection();

  void Start();
  // Safe from any thread: closes the socket on the strand.
  void Close(std::string why = "server stopping");

 private:
  // TLS: a first byte that opens no TLS record is a plaintext client, told
  // so in its own terms; otherwise the handshake, then Read.
  void StartTls();
  void Read();
  void OnRead(const asio::error_code& ec, std::size_t n);
  void Write();
  void AfterWrite();
  void Continue();
  // Takes the budget's bytes for a large frame whose body is to be read;
  // false when it must wait (Granted then reads on).
  bool TakeBudget();
  void Granted(std::size_t n);
  void GiveBudget();
  // Serves buffered frames, at most max_calls_in_flight of them, then
  // sends the answers, yields to other connections or reads on.
  void Pump();
  void OnTimer(const asio::error_code& ec);
  // The connection's one deadline: handshake, frame, answer or idle limit.
  void SetDeadline(std::chrono::milliseconds after);
  void Shutdown(std::string_view why);

  // One frame body: appends the answer to out_; may ask for the close.
  // `owned`, when given, holds `body` and may be taken by the decoder.
  void Handle(std::string_view body, std::string* owned = nullptr);
  void HandleHello(const rpc::Hello& hello);
  void HandleCall(const rpc::CallRequest& call, const rpc::contract::Method* entry);
  void Answer(const rpc::ServerMessage& m);
  void AnswerError(std::int64_t id, rpc::ErrorCode code, std::string_view detail);

  asio::ip::tcp::socket socket_;
  // In TLS every read and write goes through the stream, asynchronously;
  // `tls_ready_` once its handshake is done.
  std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket&>> tls_;
  bool tls_ready_ = false;
  char first_byte_ = 0;
  asio::strand<asio::any_io_executor> strand_;
  asio::steady_timer timer_;
  Service& service_;
  const ListenerOptions& options_;
  std::function<void(std::uint64_t)> on_closed_;
  std::function<void(std::uint64_t)> on_logged_in_;
  std::function<void(bool)> on_work_;
  std::uint64_t id_;
  std::string peer_;

  ReadBudget* budget_;
  std::size_t granted_ = 0;  // the budget's bytes held for the frame being read
  rpc::FrameReader reader_;
  std::unique_ptr<Session> session_;
  std::array<char, 64 * 1024> in_;
  std::string out_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  bool timer_waiting_ = false;
  bool close_after_write_ = false;
  bool closed_ = false;
};

}  // namespace server::net
