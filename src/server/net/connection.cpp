#include "server/net/connection.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "kit/data/secret.h"
#include "kit/rpc/error.h"
#include "server/log/context.h"
#include "server/metrics/metrics.h"

namespace server::net {

namespace {

using Clock = std::chrono::steady_clock;

// The server's local date-time in the wire's day count (days since 1899-12-30).
kit::DateTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // Adding the zone's offset before dividing gives local time: 1970-01-01 12:00 UTC seen at UTC-3
  // is 43200 - 10800 = 32400 s, so day 25569.375, which is 09:00.
  double seconds = duration_cast<microseconds>(now.time_since_epoch()).count() / 1e6 + local.tm_gmtoff;
  constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 counted from 1899-12-30
  return kit::DateTime{kUnixEpochDays + seconds / 86400.0};
}

// What a peer's message may cost once decoded: a fixed multiple of its
// size (a variant per byte at most, with room for the containers).
const kit::codec::Limits& DecodeLimits() {
  static const kit::codec::Limits limits = [] {
    kit::codec::Limits l;
    l.max_expansion = 48;
    l.expansion_slack = 256u << 10;
    return l;
  }();
  return limits;
}

// Frames from this size on are read within the server's read budget, and
// decoded from a buffer of their own.
constexpr std::size_t kBudgetedFrame = 64u << 10;

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, Service& service, const ListenerOptions& options,
                       std::function<void(std::uint64_t)> on_closed, std::uint64_t id,
                       std::function<void(std::uint64_t)> on_logged_in, asio::ssl::context* tls,
                       std::function<void(bool)> on_work, ReadBudget* budget)
    : socket_(std::move(socket)),
      strand_(asio::make_strand(socket_.get_executor())),
      timer_(strand_),
      service_(service),
      options_(options),
      on_closed_(std::move(on_closed)),
      on_logged_in_(std::move(on_logged_in)),
      on_work_(std::move(on_work)),
      id_(id),
      budget_(budget),
      reader_(std::min(options.max_frame, rpc::kMaxHandshakeFrame)) {
  asio::error_code ec;
  auto ep = socket_.remote_endpoint(ec);
  peer_ = ec ? std::string("?") : ep.address().to_string() + ":" + std::to_string(ep.port());
  if (tls) tls_ = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket&>>(socket_, *tls);
}

Connection::~Connection() {
  // A connection dropped without Shutdown (the pool stopped under it) still
  // ends its session here.
  try {
    session_.reset();
  } catch (...) {
  }
}

void Connection::Start() {
  // Posted so that the work runs on the strand, with self keeping the connection alive.
  // shared_from_this needs an existing shared_ptr, so the constructor could not do this.
  asio::post(strand_, [self = shared_from_this()] {
    spdlog::info("connection {} from {} opened", self->id_, self->peer_);
    asio::error_code ec;
    // Lets write_some in Write return would_block when the socket is full, instead of blocking the
    // thread.
    self->socket_.non_blocking(true, ec);
    self->SetDeadline(self->options_.handshake_timeout);
    if (self->tls_)
      self->StartTls();
    else
      self->Read();
  });
}

// The first byte is only peeked at, so it stays in the socket for the TLS handshake to read.
void Connection::StartTls() {
  // Every TLS connection opens with a handshake record (0x16).
  socket_.async_receive(
      asio::buffer(&first_byte_, 1), asio::socket_base::message_peek,
      asio::bind_executor(strand_, [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
        if (self->closed_) return;
        if (ec) {
          self->Shutdown(ec == asio::error::eof ? "closed by the client" : ec.message());
          return;
        }
        if (self->first_byte_ != 0x16) {
          spdlog::warn("connection {} from {}: plaintext client on a TLS port", self->id_, self->peer_);
          self->AnswerError(0, rpc::ErrorCode::Protocol,
                            "o servidor só aceita conexões TLS; configure o cliente para usar TLS");
          self->close_after_write_ = true;
          // tls_ready_ is still false, so Write sends this in the clear, which is what a plaintext
          // client can read.
          self->Write();
          return;
        }
        self->tls_->async_handshake(
            asio::ssl::stream_base::server,
            asio::bind_executor(self->strand_, [self](const asio::error_code& e) {
              if (self->closed_) return;
              if (e) {
                self->Shutdown("TLS handshake failed: " + e.message());
                return;
              }
              self->tls_ready_ = true;
              self->Read();
            }));
      }));
}

void Connection::Close(std::string why) {
  asio::post(strand_, [self = shared_from_this(), why = std::move(why)] {
    // An answer still on its way (a TLS write) goes out first: a stop never
    // drops a call it served. AfterWrite then closes.
    if (!self->out_.empty() && !self->closed_) return void(self->close_after_write_ = true);
    self->Shutdown(why);
  });
}

void Connection::SetDeadline(std::chrono::milliseconds after) {
  // Moving the deadline later only updates the member: the pending wait wakes
  // at its old expiry and waits again. Only an earlier deadline re-arms, so a
  // call costs no timer cancellation.
  deadline_ = after.count() > 0 ? Clock::now() + after : Clock::time_point::max();
  if (deadline_ == Clock::time_point::max()) return;
  // With a wait pending for second 10, a new deadline of 20 leaves the timer alone: OnTimer wakes
  // at 10, finds the deadline later and waits until 20.
  if (timer_waiting_ && timer_.expiry() <= deadline_) return;
  // Setting the expiry cancels a pending wait. Its handler comes with operation_aborted, and
  // OnTimer must then return without clearing timer_waiting_, which by that time belongs to the
  // new wait.
  timer_.expires_at(deadline_);
  timer_waiting_ = true;
  timer_.async_wait(asio::bind_executor(strand_, [self = shared_from_this()](const asio::error_code& ec) {
    self->OnTimer(ec);
  }));
}

void Connection::OnTimer(const asio::error_code& ec) {
  if (ec == asio::error::operation_aborted || closed_) return;
  timer_waiting_ = false;
  if (deadline_ == Clock::time_point::max()) return;
  if (Clock::now() < deadline_) {
    timer_.expires_at(deadline_);
    timer_waiting_ = true;
    timer_.async_wait(asio::bind_executor(strand_, [self = shared_from_this()](const asio::error_code& e) {
      self->OnTimer(e);
    }));
    return;
  }
  // One deadline serves every phase, so the reason is worked out from the state. Unsent answers
  // are tested before buffered bytes, since a pipelining client can have both.
  if (!session_)
    Shutdown("no handshake in time");
  else if (!out_.empty())
    Shutdown("answer not taken in time");
  else if (reader_.buffered() > 0)
    Shutdown("frame not completed in time");
  else
    Shutdown("idle");
}

// Called only when no other read or write is pending: each read reuses in_, and a frame handled
// during a write would change out_.
void Connection::Read() {
  if (closed_) return;
  auto done = asio::bind_executor(strand_, [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
    self->OnRead(ec, n);
  });
  if (tls_)
    tls_->async_read_some(asio::buffer(in_), std::move(done));
  else
    socket_.async_read_some(asio::buffer(in_), std::move(done));
}

void Connection::OnRead(const asio::error_code& ec, std::size_t n) {
  if (closed_) return;
  if (ec) {
    Shutdown(ec == asio::error::eof ? "closed by the client" : ec.message());
    return;
  }
  try {
    reader_.Feed(std::string_view(in_.data(), n));
  } catch (const rpc::FrameError& e) {
    spdlog::warn("connection {} from {}: bad frame: {}", id_, peer_, e.what());
    AnswerError(0, rpc::ErrorCode::Protocol, e.what());
    // Pump then serves no further frame, not even complete ones already buffered, and sends just
    // this error.
    close_after_write_ = true;
  }
  Pump();
}

void Connection::Pump() {
  if (closed_) return;
  std::string_view body;
  std::size_t served = 0;
  const std::size_t turn = std::max<std::size_t>(1, options_.max_calls_in_flight);
  if (!close_after_write_ && out_.size() < options_.max_pending_answers && reader_.HasFrame()) {
    struct Working {
      const std::function<void(bool)>& hook;
      explicit Working(const std::function<void(bool)>& h) : hook(h) {
        if (hook) hook(true);
      }
      ~Working() {
        if (hook) hook(false);
      }
    } working(on_work_);
    std::string owned;
    while (!close_after_write_ && served < turn && out_.size() < options_.max_pending_answers) {
      if (reader_.TakeLast(&owned, kBudgetedFrame))
        Handle(owned, &owned);
      else if (reader_.Next(&body))
        Handle(body);
      else
        break;
      ++served;
    }
  }
  // The first frame served is the one the budget's bytes were taken for.
  if (served > 0) GiveBudget();
  if (!out_.empty()) {
    Write();
    return;
  }
  if (close_after_write_) {
    Shutdown("protocol fault");
    return;
  }
  Continue();
}

void Connection::Continue() {
  // Before the handshake its own deadline keeps running.
  if (session_) SetDeadline(reader_.buffered() > 0 ? options_.frame_timeout : options_.idle_timeout);
  // Frames already buffered are served before anything more is read, each
  // turn posted behind the other connections' work: a peer pipelining
  // calls gets no more than its turn, and is not read while it is ahead.
  if (reader_.HasFrame()) {
    asio::post(strand_, [self = shared_from_this()] { self->Pump(); });
    return;
  }
  if (TakeBudget()) Read();
}

bool Connection::TakeBudget() {
  const std::size_t n = reader_.partial_size();
  if (!budget_ || granted_ > 0 || n < kBudgetedFrame) return true;
  if (budget_->Take(n, [self = shared_from_this(), n] {
        asio::post(self->strand_, [self, n] { self->Granted(n); });
      })) {
    granted_ = n;
    return true;
  }
  // Nothing more is read meanwhile; the frame's own deadline starts once
  // its turn comes.
  spdlog::debug("connection {}: a frame of {} bytes waits for the read budget", id_, n);
  if (session_) SetDeadline(options_.idle_timeout);
  return false;
}

void Connection::Granted(std::size_t n) {
  granted_ = n;
  if (closed_) {
    GiveBudget();
    return;
  }
  if (session_) SetDeadline(options_.frame_timeout);
  Read();
}

void Connection::GiveBudget() {
  if (granted_ == 0) return;
  budget_->Give(granted_);
  granted_ = 0;
}

void Connection::Write() {
  // Answers are small and the socket's buffer is nearly always free: send at
  // once, and only wait for the socket when it is full.
  auto done = asio::bind_executor(strand_, [self = shared_from_this()](const asio::error_code& e, std::size_t) {
    if (self->closed_) return;
    if (e) {
      self->Shutdown(e.message());
      return;
    }
    self->AfterWrite();
  });
  if (tls_ready_) {
    // OpenSSL cannot resume a write cut short on a non-blocking socket: in
    // TLS the answer always goes out asynchronously. Before the login the
    // handshake's own deadline keeps running.
    if (session_) SetDeadline(options_.frame_timeout);
    // out_ is the buffer being sent, so nothing may append to it until done runs.
    asio::async_write(*tls_, asio::buffer(out_), std::move(done));
    return;
  }
  asio::error_code ec;
  std::size_t sent = 0;
  while (sent < out_.size() && !ec) sent += socket_.write_some(asio::buffer(out_.data() + sent, out_.size() - sent), ec);
  if (!ec) {
    AfterWrite();
    return;
  }
  if (ec != asio::error::would_block && ec != asio::error::try_again) {
    Shutdown(ec.message());
    return;
  }
  // If 60 of 100 bytes went out, the last 40 are kept and sent asynchronously; without the erase
  // the client would get the first 60 twice.
  out_.erase(0, sent);
  SetDeadline(options_.frame_timeout);
  asio::async_write(socket_, asio::buffer(out_), std::move(done));
}

void Connection::AfterWrite() {
  out_.clear();
  if (close_after_write_) {
    Shutdown("closed after a refusal");
    return;
  }
  Continue();
}

void Connection::Shutdown(std::string_view why) {
  if (closed_) return;
  closed_ = true;
  asio::error_code ignored;
  timer_.cancel();
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  // The connection says why it closed; the session, ending with it, says
  // so itself, so that every event is one line.
  spdlog::info("connection {} from {} closed ({})", id_, peer_, why);
  GiveBudget();
  if (session_) {
    try {
      session_.reset();
    } catch (const std::exception& e) {
      spdlog::error("session end failed: {}", e.what());
    }
  }
  if (on_closed_) on_closed_(id_);
}

void Connection::Answer(const rpc::ServerMessage& m) {
  // Answers queued earlier in this turn must survive a failure, so only what was appended after
  // this mark is cut off.
  std::size_t mark = out_.size();
  try {
    rpc::AppendFrame(out_, rpc::ToVariant(m), options_.max_frame);
  } catch (const rpc::FrameError& e) {
    out_.resize(mark);
    std::int64_t id = std::visit([](const auto& x) -> std::int64_t {
      if constexpr (requires { x.id; }) return x.id;
      return 0;
    }, m);
    spdlog::error("connection {}: answer refused: {}", id_, e.what());
    AnswerError(id, rpc::ErrorCode::Internal, std::string("resposta grande demais (") + e.what() + ")");
  }
}

void Connection::AnswerError(std::int64_t id, rpc::ErrorCode code, std::string_view detail) {
  rpc::AppendFrame(out_, rpc::ToVariant(rpc::ServerMessage(rpc::MakeError(id, code, detail))), options_.max_frame);
}

void Connection::Handle(std::string_view body, std::string* owned) {
  // A call is refused by its method and arity before its arguments are
  // built: a frame of millions of arguments costs nothing but its bytes.
  rpc::CallHead head;
  const rpc::contract::Method* entry = nullptr;  // the dispatch's, for the call's figures
  if (session_ && rpc::PeekCall(body, &head)) {
    try {
      entry = session_->Admit(head.module, head.method, head.arg_count);
    } catch (const rpc::ServerError& e) {
      metrics::CountCall(head.module, head.method, metrics::Result::Refused, {});
      spdlog::debug("session {}: {}.{} refused before decoding ({})", session_->info().id, head.module, head.method,
                    rpc::WireName(e.code()));
      Answer(rpc::Error{head.id, e.code(), e.what()});
      return;
    }
  }
  kit::Variant v;
  rpc::ClientMessage m;
  try {
    v = owned ? rpc::DecodeOwnedBody(std::move(*owned), DecodeLimits()) : rpc::DecodeBody(body, DecodeLimits());
    m = rpc::ParseClientMessage(v);
  } catch (const std::exception& e) {
    // A call whose id can still be read gets its own answer, so the client
    // does not take the fault for the connection's.
    std::int64_t id = 0;
    if (v.size() > 1 && v[0] == kit::Variant("call") && v[1].type() == kit::Variant::Type::Integer)
      id = v[1].AsInteger();
    const std::string detail = e.what();
    spdlog::warn("connection {} from {}: bad message: {}", id_, peer_, detail);
    AnswerError(id, rpc::ErrorCode::Protocol, detail);
    if (!session_) close_after_write_ = true;
    return;
  }
  struct Visitor {
    Connection& c;
    const rpc::contract::Method* entry;
    void operator()(rpc::Hello& h) {
      if (c.session_) {
        c.AnswerError(0, rpc::ErrorCode::Protocol, "sessão já iniciada nesta conexão");
      } else {
        c.HandleHello(h);
      }
      kit::WipeSecret(h.password);
      kit::WipeSecret(h.ticket);
    }
    void operator()(rpc::CallRequest& call) {
      if (!c.session_) {
        c.AnswerError(call.id, rpc::ErrorCode::NotLoggedIn, "");
        c.close_after_write_ = true;
        return;
      }
      c.HandleCall(call, entry);
    }
    void operator()(rpc::Ping& p) {
      if (!c.session_) {
        c.AnswerError(p.id, rpc::ErrorCode::NotLoggedIn, "");
        c.close_after_write_ = true;
        return;
      }
      c.Answer(rpc::Pong{p.id});
    }
  };
  std::visit(Visitor{*this, entry}, m);
}

void Connection::HandleHello(const rpc::Hello& hello) {
  if (hello.version != rpc::kProtocolVersion) {
    AnswerError(0, rpc::ErrorCode::Protocol,
                "versão de protocolo " + std::to_string(hello.version) + " não suportada (o servidor usa " +
                    std::to_string(rpc::kProtocolVersion) + ")");
    close_after_write_ = true;
    return;
  }
  Credentials credentials{hello.operator_code, hello.password, hello.ticket};
  try {
    session_ = service_.Login(credentials, peer_);
  } catch (const rpc::ServerError& e) {
    metrics::Get().logins_refused.Add();
    spdlog::warn("connection {} from {}: login of operator \"{}\" refused", id_, peer_, hello.operator_code);
    Answer(rpc::Error{0, e.code(), e.what()});
    close_after_write_ = true;
  } catch (const std::exception& e) {
    spdlog::error("connection {} from {}: login failed: {}", id_, peer_, e.what());
    AnswerError(0, rpc::ErrorCode::Internal, "falha ao abrir a sessão; detalhes no registro do servidor");
    close_after_write_ = true;
  }
  kit::WipeSecret(credentials.password);
  kit::WipeSecret(credentials.ticket);
  if (!session_) return;
  if (on_logged_in_) on_logged_in_(id_);
  reader_.raise_max_frame(options_.max_frame);
  const SessionInfo& info = session_->info();
  Answer(rpc::Welcome{info.id, info.operator_code, info.operator_name, info.ticket, Now()});
}

void Connection::HandleCall(const rpc::CallRequest& call, const rpc::contract::Method* entry) {
  auto started = Clock::now();
  auto elapsed_us = [&] {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
  };
  log::CallScope scope(session_->info().id, session_->info().operator_code, call.module, call.method);
  auto done = [&](metrics::Result r) {
    if (entry)
      metrics::CountCall(entry, r, Clock::now() - started);
    else
      metrics::CountCall(call.module, call.method, r, Clock::now() - started);
    scope.Took(elapsed_us());
  };
  try {
    kit::Variant result = call.key.empty() ? session_->Call(call.module, call.method, call.Args())
                                           : session_->CallOnce(call.module, call.method, call.Args(), call.key);
    Answer(rpc::Result{call.id, std::move(result)});
    done(metrics::Result::Ok);
    spdlog::debug("session {}: {}.{} ok in {} us", session_->info().id, call.module, call.method, elapsed_us());
  } catch (const rpc::ServerError& e) {
    done(metrics::Result::Refused);
    spdlog::debug("session {}: {}.{} refused ({}) in {} us", session_->info().id, call.module, call.method,
                  rpc::WireName(e.code()), elapsed_us());
    Answer(rpc::Error{call.id, e.code(), e.what()});
  } catch (const std::exception& e) {
    done(metrics::Result::Failed);
    spdlog::error("session {}: {}.{} failed: {}", session_->info().id, call.module, call.method, e.what());
    AnswerError(call.id, rpc::ErrorCode::Internal, "falha inesperada; detalhes no registro do servidor");
  }
}

}  // namespace server::net
