#include "kit/net/channel.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kit/net/credentials.h"

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT32_MAX));
}

std::string ErrnoText(int err) {
  switch (err) {
    case ECONNREFUSED: return "conexão recusada";
    case ETIMEDOUT: return "tempo de conexão esgotado";
    case EHOSTUNREACH:
    case ENETUNREACH: return "servidor inalcançável";
    case ECONNRESET:
    case EPIPE: return "conexão encerrada pelo servidor";
    default: return std::strerror(err);
  }
}

// Connects a non-blocking socket to one address within the deadline; -1 and
// `err` set on failure.
int ConnectOne(const addrinfo* ai, Clock::time_point deadline, int& err) {
  int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      err = errno;
      ::close(fd);
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int r = ::poll(&p, 1, RemainingMs(deadline));
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (r <= 0) {
      err = r == 0 ? ETIMEDOUT : errno;
      ::close(fd);
      return -1;
    }
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len);
    if (so_error != 0) {
      err = so_error;
      ::close(fd);
      return -1;
    }
  }
  int one = 1;
  // Calls are small request/answer pairs; Nagle would hold each one back.
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  return fd;
}

}  // namespace

rpc::Welcome Channel::Open(const std::string& host, std::uint16_t port, const rpc::Hello& hello,
                           const ChannelOptions& options) {
  Close();
  options_ = options;
  peer_ = host + ":" + std::to_string(port);
  reader_ = rpc::FrameReader(options.max_frame);
  next_id_ = 1;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (gai != 0)
    throw ChannelError(rpc::ErrorCode::Connection,
                       rpc::Describe(rpc::ErrorCode::Connection, peer_ + " (endereço não encontrado)"));
  auto deadline = Clock::now() + options.connect_timeout;
  int err = ECONNREFUSED;
  for (addrinfo* ai = list; ai && fd_ < 0; ai = ai->ai_next) fd_ = ConnectOne(ai, deadline, err);
  ::freeaddrinfo(list);
  if (fd_ < 0)
    throw ChannelError(rpc::ErrorCode::Connection,
                       rpc::Describe(rpc::ErrorCode::Connection, peer_ + " (" + ErrnoText(err) + ")"));

  out_.clear();
  rpc::AppendFrame(out_, rpc::ToVariant(rpc::ClientMessage(hello)), options_.max_frame);
  struct WipeFrame {
    std::string& frame;
    ~WipeFrame() { WipeSecret(frame); }  // it holds the password or ticket
  } wipe{out_};
  Send(out_);
  rpc::ServerMessage answer = Receive();
  if (auto* w = std::get_if<rpc::Welcome>(&answer)) return std::move(*w);
  Close();
  if (auto* e = std::get_if<rpc::Error>(&answer)) throw ChannelError(e->code, e->message);
  throw ChannelError(rpc::ErrorCode::Protocol,
                     rpc::Describe(rpc::ErrorCode::Protocol, "resposta inesperada ao início da sessão"));
}

void Channel::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Channel::Fault(std::string_view reason) {
  Close();
  throw ChannelError(rpc::ErrorCode::Connection,
                     rpc::Describe(rpc::ErrorCode::Connection, peer_ + " (" + std::string(reason) + ")"));
}

void Channel::Send(const std::string& frame) {
  auto deadline = Clock::now() + options_.call_timeout;
  std::size_t sent = 0;
  while (sent < frame.size()) {
    ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      int r = ::poll(&p, 1, RemainingMs(deadline));
      if (r == 0) Fault("tempo esgotado ao enviar");
      if (r < 0 && errno != EINTR) Fault(ErrnoText(errno));
      continue;
    }
    Fault(ErrnoText(n < 0 ? errno : EPIPE));
  }
}

rpc::ServerMessage Channel::Receive() {
  auto deadline = Clock::now() + options_.call_timeout;
  char buf[64 * 1024];
  for (;;) {
    std::string_view body;
    if (reader_.Next(&body)) {
      try {
        return rpc::DecodeServerMessage(body);
      } catch (const rpc::ProtocolError& e) {
        Close();
        throw ChannelError(rpc::ErrorCode::Protocol, rpc::Describe(rpc::ErrorCode::Protocol, e.what()));
      }
    }
    // The answer is never there the moment a request leaves, so wait first
    // and read once it is: two system calls per answer, not three.
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, RemainingMs(deadline));
    if (r == 0) Fault("o servidor não respondeu a tempo");
    if (r < 0) {
      if (errno == EINTR) continue;
      Fault(ErrnoText(errno));
    }
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      try {
        reader_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
      } catch (const rpc::FrameError& e) {
        Fault(e.what());
      }
      continue;
    }
    if (n == 0) Fault("conexão encerrada pelo servidor");
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) Fault(ErrnoText(errno));
  }
}

bool Channel::Alive() {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int r = ::poll(&p, 1, 0);
  if (r == 0) return true;
  if (r < 0) return errno == EINTR;
  if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
    Close();
    return false;
  }
  // Readable while no call is pending: the end of the stream, or bytes the
  // server sent on its own (a last error before it closed). Either way the
  // session is over.
  char c;
  ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  Close();
  return false;
}

ServerResult Channel::Call(std::string_view module, std::string_view method, const Variant& args) {
  if (fd_ < 0) Fault("conexão fechada");
  std::int64_t id = next_id_++;
  rpc::CallRequest req{id, std::string(module), std::string(method), args.IsArray() ? args : Variant(Variant::Array{})};
  out_.clear();
  try {
    rpc::AppendFrame(out_, rpc::ToVariant(rpc::ClientMessage(std::move(req))), options_.max_frame);
  } catch (const rpc::FrameError& e) {
    // Nothing was sent: the connection is still good.
    return ServerResult::Fail(rpc::ErrorCode::BadArguments, rpc::Describe(rpc::ErrorCode::BadArguments, e.what()));
  }
  Send(out_);
  rpc::ServerMessage answer = Receive();
  if (auto* r = std::get_if<rpc::Result>(&answer)) {
    if (r->id != id) Fault("resposta fora de ordem");
    return ServerResult::Ok(std::move(r->value));
  }
  if (auto* e = std::get_if<rpc::Error>(&answer)) {
    // Id 0: a fault the server could not tie to the call (a shape it could not
    // read); it is still this call's answer.
    if (e->id != id && e->id != 0) Fault("resposta fora de ordem");
    return ServerResult::Fail(e->code, std::move(e->message));
  }
  Fault("resposta inesperada");
}

void Channel::Ping() {
  if (fd_ < 0) Fault("conexão fechada");
  std::int64_t id = next_id_++;
  out_.clear();
  rpc::AppendFrame(out_, rpc::ToVariant(rpc::ClientMessage(rpc::Ping{id})), options_.max_frame);
  Send(out_);
  rpc::ServerMessage answer = Receive();
  auto* p = std::get_if<rpc::Pong>(&answer);
  if (!p || p->id != id) Fault("resposta inesperada");
}

}  // namespace kit
