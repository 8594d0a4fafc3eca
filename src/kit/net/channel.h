#pragma once
// Channel: one authenticated client connection to retman-server over TCP,
// in TLS when the options say so (the server verified before the hello is
// sent): connect, handshake, then calls answered in order. The socket is Asio's, as
// the server's; every operation runs to completion (or its deadline) on the
// caller's thread, so a call is synchronous.
// The building block of kit::SocketConnection, the login client, retman-cli
// and the benchmarks.
//
// Owned by one caller and used from one thread at a time. A fault of the
// socket or of the stream closes the channel; it never reopens by itself.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kit/data/variant.h"
#include "kit/net/server_result.h"
#include "kit/net/tls_settings.h"
#include "kit/rpc/error.h"
#include "kit/rpc/frame.h"
#include "kit/rpc/message.h"

namespace kit {

struct ChannelOptions {
  std::chrono::milliseconds connect_timeout{5000};
  // The longest a call may wait for its answer (also the handshake's).
  std::chrono::milliseconds call_timeout{60000};
  std::size_t max_frame = rpc::kDefaultMaxFrame;
  // Unset: the process's (kit::GetServerTls).
  std::optional<TlsSettings> tls;
};

// A refusal of the handshake or a fault of the connection, with the code the
// caller reports and the operator's text.
class ChannelError : public std::runtime_error {
 public:
  ChannelError(rpc::ErrorCode code, std::string message) : std::runtime_error(std::move(message)), code_(code) {}
  rpc::ErrorCode code() const { return code_; }

 private:
  rpc::ErrorCode code_;
};

// Sees every call answered on any channel of the process, with its
// arguments, its answer and its time in microseconds. For benches that
// replay what a screen asked; set while no call runs, nullptr to stop.
using CallObserver = std::function<void(std::string_view module, std::string_view method, const Variant& args,
                                        const ServerResult& result, double micros)>;
void SetCallObserver(CallObserver observer);

class Channel {
 public:
  Channel();
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Connects to host:port and presents `hello`. Throws ChannelError:
  // Connection when the server cannot be reached or, in TLS, cannot be
  // verified; the code the server answered (LoginFailed, Protocol...) when
  // it refuses.
  rpc::Welcome Open(const std::string& host, std::uint16_t port, const rpc::Hello& hello,
                    const ChannelOptions& options = {});

  // Runs one call, with its idempotency key when `key` is not empty. A
  // server error comes back as ServerResult::Fail; a fault of the connection
  // throws ChannelError(Connection) and closes the channel.
  // REQUIRES: IsOpen().
  ServerResult Call(std::string_view module, std::string_view method, const Variant& args,
                    std::string_view key = {});

  // A ping round trip; throws ChannelError on a fault.
  void Ping();

  // True when the channel is open, the server has not closed its end and has
  // sent nothing unasked: a non-blocking look at the socket and at what was
  // read, so a restarted server is noticed before a call is sent into a dead
  // connection (and a stray frame is never taken for the next call's answer).
  // Closes the channel when false.
  bool Alive();

  bool IsOpen() const;
  void Close();
  // "host:port", for messages.
  const std::string& peer() const { return peer_; }

 private:
  ServerResult Exchange(std::string_view module, std::string_view method, const Variant& args, std::string_view key);
  struct Transport;  // the Asio side, kept out of this header

  void Send(const std::string& frame);
  rpc::ServerMessage Receive();
  [[noreturn]] void Fault(std::string_view reason);

  std::unique_ptr<Transport> transport_;
  std::string peer_;
  ChannelOptions options_;
  rpc::FrameReader reader_;
  std::int64_t next_id_ = 1;
  std::string out_;  // reused frame buffer
};

}  // namespace kit
