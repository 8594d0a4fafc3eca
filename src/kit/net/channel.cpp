#include "kit/net/channel.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <optional>

#include "kit/net/credentials.h"

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

std::string ErrorText(const asio::error_code& ec) {
  if (ec == asio::error::connection_refused) return "conexão recusada";
  if (ec == asio::error::timed_out) return "tempo de conexão esgotado";
  if (ec == asio::error::host_unreachable || ec == asio::error::network_unreachable) return "servidor inalcançável";
  if (ec == asio::error::connection_reset || ec == asio::error::broken_pipe || ec == asio::error::eof ||
      ec == asio::ssl::error::stream_truncated)
    return "conexão encerrada pelo servidor";
  return ec.message();
}

}  // namespace

// One io_context per channel, run only inside the channel's own calls: an
// operation is started, then the context runs on the caller's thread until
// it completes or its deadline passes. In TLS the stream wraps the socket;
// every read and write then goes through it, asynchronously, as OpenSSL
// cannot resume a write cut short on a non-blocking socket.
struct Channel::Transport {
  asio::io_context io{1};
  asio::ip::tcp::socket socket{io};
  std::optional<asio::ssl::context> tls_context;
  std::optional<asio::ssl::stream<asio::ip::tcp::socket&>> tls;
  // Why the server's certificate was refused, as the verification saw it.
  std::string refused;
  char buf[64 * 1024];

  // Runs the operation just started. False when the deadline passed first:
  // the socket is closed then (a connect would otherwise move on to the next
  // address), and the operation has finished as aborted.
  bool Run(Clock::time_point deadline) {
    io.restart();
    io.run_until(deadline);
    if (io.stopped()) return true;
    asio::error_code ignored;
    socket.close(ignored);
    io.run();
    return false;
  }

  // The TLS handshake on the connected socket; the operator's text of the
  // failure, empty on success.
  std::string StartTls(const TlsSettings& tls, const std::string& host, Clock::time_point deadline);

  template <class Handler>
  void AsyncReadSome(Handler&& h) {
    if (tls)
      tls->async_read_some(asio::buffer(buf), std::forward<Handler>(h));
    else
      socket.async_read_some(asio::buffer(buf), std::forward<Handler>(h));
  }
};

// The TLS handshake on a connected socket: the server's chain checked
// against the trusted authorities and its name against the one expected.
// Returns the operator's text of the failure; empty on success.
std::string Channel::Transport::StartTls(const TlsSettings& settings, const std::string& host,
                                         Clock::time_point deadline) {
  Transport& t = *this;
  const TlsSettings& tls = settings;
  asio::error_code ec;
  t.tls_context.emplace(asio::ssl::context::tls_client);
  asio::ssl::context& ctx = *t.tls_context;
  ctx.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                  asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
  if (tls.ca_file.empty())
    ctx.set_default_verify_paths(ec);
  else
    ctx.load_verify_file(tls.ca_file, ec);
  if (ec) return "não foi possível ler as autoridades TLS de " + (tls.ca_file.empty() ? "sistema" : tls.ca_file) +
                 ": " + ec.message();
  ctx.set_verify_mode(asio::ssl::verify_peer, ec);
  const std::string name = tls.server_name.empty() ? host : tls.server_name;
  t.tls.emplace(t.socket, ctx);
  // The name the server is asked for (SNI) is a host name, never an address.
  asio::error_code not_address;
  asio::ip::make_address(name, not_address);
  if (not_address) SSL_set_tlsext_host_name(t.tls->native_handle(), name.c_str());
  t.tls->set_verify_callback(
      [&t, name, check = asio::ssl::host_name_verification(name)](bool preverified, asio::ssl::verify_context& vc) {
        bool ok = check(preverified, vc);
        if (!ok && t.refused.empty()) {
          int err = X509_STORE_CTX_get_error(vc.native_handle());
          t.refused = err != X509_V_OK ? X509_verify_cert_error_string(err)
                                       : "o certificado não é de " + name;
        }
        return ok;
      },
      ec);
  std::optional<asio::error_code> done;
  t.tls->async_handshake(asio::ssl::stream_base::client, [&](const asio::error_code& e) { done = e; });
  if (!t.Run(deadline)) return "tempo esgotado no início do TLS";
  if (!*done) return {};
  if (!t.refused.empty()) return "certificado do servidor não confiável: " + t.refused;
  return "falha no início do TLS (o servidor atende em TLS?): " + done->message();
}

Channel::Channel() = default;
Channel::~Channel() { Close(); }

bool Channel::IsOpen() const { return transport_ && transport_->socket.is_open(); }

rpc::Welcome Channel::Open(const std::string& host, std::uint16_t port, const rpc::Hello& hello,
                           const ChannelOptions& options) {
  Close();
  options_ = options;
  peer_ = host + ":" + std::to_string(port);
  reader_ = rpc::FrameReader(options.max_frame);
  next_id_ = 1;

  auto fail = [this](std::string_view why) {
    Close();
    throw ChannelError(rpc::ErrorCode::Connection,
                       rpc::Describe(rpc::ErrorCode::Connection, peer_ + " (" + std::string(why) + ")"));
  };
  transport_ = std::make_unique<Transport>();
  Transport& t = *transport_;
  asio::error_code ec;
  asio::ip::tcp::resolver resolver(t.io);
  auto endpoints = resolver.resolve(host, std::to_string(port), ec);
  if (ec) fail("endereço não encontrado");
  // Each address in turn, all within the one connect timeout.
  std::optional<asio::error_code> connected;
  asio::async_connect(t.socket, endpoints,
                      [&](const asio::error_code& e, const asio::ip::tcp::endpoint&) { connected = e; });
  if (!t.Run(Clock::now() + options.connect_timeout)) fail(ErrorText(asio::error::timed_out));
  if (*connected) fail(ErrorText(*connected));
  // Calls are small request/answer pairs; Nagle would hold each one back.
  t.socket.set_option(asio::ip::tcp::no_delay(true), ec);
  t.socket.set_option(asio::socket_base::keep_alive(true), ec);
  // Writes go straight out and Alive() peeks without blocking; the waits
  // are Asio's asynchronous operations, run under their deadline.
  t.socket.non_blocking(true, ec);
  if (ec) fail(ErrorText(ec));
  // The server is verified before the password or ticket goes out.
  const TlsSettings tls = options.tls ? *options.tls : GetServerTls();
  if (tls.enabled) {
    std::string why = t.StartTls(tls, host, Clock::now() + options.connect_timeout);
    if (!why.empty()) fail(why);
  }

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
  if (!transport_) return;
  asio::error_code ignored;
  transport_->socket.close(ignored);
  transport_.reset();
}

void Channel::Fault(std::string_view reason) {
  Close();
  throw ChannelError(rpc::ErrorCode::Connection,
                     rpc::Describe(rpc::ErrorCode::Connection, peer_ + " (" + std::string(reason) + ")"));
}

void Channel::Send(const std::string& frame) {
  Transport& t = *transport_;
  asio::error_code ec;
  std::size_t sent = 0;
  std::optional<asio::error_code> written;
  if (t.tls) {
    asio::async_write(*t.tls, asio::buffer(frame), [&](const asio::error_code& e, std::size_t) { written = e; });
  } else {
    // Straight into the socket buffer, which takes a whole call as a rule;
    // only what it cannot take yet waits, under the call's deadline.
    while (sent < frame.size() && !ec)
      sent += t.socket.write_some(asio::buffer(frame.data() + sent, frame.size() - sent), ec);
    if (sent == frame.size()) return;
    if (ec != asio::error::would_block && ec != asio::error::try_again) Fault(ErrorText(ec));
    asio::async_write(t.socket, asio::buffer(frame.data() + sent, frame.size() - sent),
                      [&](const asio::error_code& e, std::size_t) { written = e; });
  }
  if (!t.Run(Clock::now() + options_.call_timeout)) Fault("tempo esgotado ao enviar");
  if (*written) Fault(ErrorText(*written));
}

rpc::ServerMessage Channel::Receive() {
  Transport& t = *transport_;
  auto deadline = Clock::now() + options_.call_timeout;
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
    std::optional<asio::error_code> read;
    std::size_t n = 0;
    t.AsyncReadSome([&](const asio::error_code& e, std::size_t got) {
      read = e;
      n = got;
    });
    if (!t.Run(deadline)) Fault("o servidor não respondeu a tempo");
    if (*read) Fault(ErrorText(*read));
    try {
      reader_.Feed(std::string_view(t.buf, n));
    } catch (const rpc::FrameError& e) {
      Fault(e.what());
    }
  }
}

bool Channel::Alive() {
  if (!IsOpen()) return false;
  // Readable while no call is pending, or bytes already read beyond the last
  // answer: the end of the stream, or a frame the server sent on its own (a
  // last error before it closed). Either way the session is over. Nothing
  // to read: still open.
  if (reader_.buffered() > 0 || (transport_->tls && SSL_pending(transport_->tls->native_handle()) > 0)) {
    Close();
    return false;
  }
  char c;
  asio::error_code ec;
  transport_->socket.receive(asio::buffer(&c, 1), asio::socket_base::message_peek, ec);
  if (ec == asio::error::would_block || ec == asio::error::try_again || ec == asio::error::interrupted) return true;
  Close();
  return false;
}

namespace {
CallObserver call_observer;
}  // namespace

void SetCallObserver(CallObserver observer) { call_observer = std::move(observer); }

ServerResult Channel::Call(std::string_view module, std::string_view method, const Variant& args,
                           std::string_view key) {
  if (!call_observer) return Exchange(module, method, args, key);
  const auto t0 = std::chrono::steady_clock::now();
  ServerResult result = Exchange(module, method, args, key);
  call_observer(module, method, args, result,
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  return result;
}

ServerResult Channel::Exchange(std::string_view module, std::string_view method, const Variant& args,
                               std::string_view key) {
  if (!IsOpen()) Fault("conexão fechada");
  std::int64_t id = next_id_++;
  rpc::CallRequest req{id, std::string(module), std::string(method), args.IsArray() ? args : Variant(Variant::Array{}),
                       std::string(key)};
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
  if (!IsOpen()) Fault("conexão fechada");
  std::int64_t id = next_id_++;
  out_.clear();
  rpc::AppendFrame(out_, rpc::ToVariant(rpc::ClientMessage(rpc::Ping{id})), options_.max_frame);
  Send(out_);
  rpc::ServerMessage answer = Receive();
  auto* p = std::get_if<rpc::Pong>(&answer);
  if (!p || p->id != id) Fault("resposta inesperada");
}

}  // namespace kit
