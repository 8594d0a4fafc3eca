#pragma once
// A bare client of the wire for the tests that kill instances: a blocking
// loopback socket that logs in (password or ticket) and sends calls with
// their key, as a client sends a write again after its instance died.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "kit/rpc/frame.h"
#include "kit/rpc/message.h"

namespace server::testing {

// The connection broke (the instance died): the caller logs in elsewhere.
class Broken : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The instance answered the login try_again (its database is away for a
// moment, as in a failover): the caller logs in again a little later.
class LoginTryAgain : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KeyedClient {
 public:
  // Logs in; throws Broken when the instance cannot be reached,
  // LoginTryAgain when it asks for the login again later, and
  // std::runtime_error when the login is refused.
  KeyedClient(std::uint16_t port, const rpc::Hello& hello, std::chrono::milliseconds limit) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      throw Broken("connect");
    }
    Send(rpc::ToVariant(rpc::ClientMessage(hello)));
    auto m = Receive();
    if (auto* w = std::get_if<rpc::Welcome>(&m)) {
      welcome_ = *w;
      return;
    }
    ::close(fd_);
    const auto& refusal = std::get<rpc::Error>(m);
    if (refusal.code == rpc::ErrorCode::TryAgain) throw LoginTryAgain("login: " + refusal.message);
    throw std::runtime_error("login refused: " + refusal.message);
  }
  ~KeyedClient() { ::close(fd_); }
  KeyedClient(const KeyedClient&) = delete;
  KeyedClient& operator=(const KeyedClient&) = delete;

  const rpc::Welcome& welcome() const { return welcome_; }

  // The answer (Result or Error); throws Broken when the line breaks.
  rpc::ServerMessage Call(std::string_view module, std::string_view method, kit::Variant::Array args,
                          const std::string& key) {
    SendCall(module, method, std::move(args), key);
    return Receive();
  }
  // Sends the call and does not wait for its answer (an answer to be lost).
  void SendCall(std::string_view module, std::string_view method, kit::Variant::Array args, const std::string& key) {
    rpc::CallRequest c{++id_, std::string(module), std::string(method), kit::Variant(std::move(args)), key};
    Send(rpc::ToVariant(rpc::ClientMessage(c)));
  }

 private:
  void Send(const kit::Variant& v) {
    std::string out;
    rpc::AppendFrame(out, v);
    for (std::size_t sent = 0; sent < out.size();) {
      const ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw Broken("send");
      sent += static_cast<std::size_t>(n);
    }
  }
  rpc::ServerMessage Receive() {
    std::string_view body;
    char buf[65536];
    while (!reader_.Next(&body)) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) throw Broken("recv");
      reader_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    return rpc::DecodeServerMessage(body);
  }

  int fd_ = -1;
  std::int64_t id_ = 0;
  rpc::FrameReader reader_;
  rpc::Welcome welcome_;
};

}  // namespace server::testing
