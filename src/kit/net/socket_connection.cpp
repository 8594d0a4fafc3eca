#include "kit/net/socket_connection.h"

#include <openssl/rand.h>

#include <thread>

#include "kit/rpc/contract.h"

namespace kit {

namespace {

// Sends of one call after its connection broke or it was answered TryAgain.
constexpr int kMaxResends = 3;
constexpr std::chrono::milliseconds kTryAgainPause{250};

// 128 random bits in hex: one logical call of one ticket.
std::string NewCallKey() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("RAND_bytes failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

}  // namespace

SocketConnection::~SocketConnection() {
  Close();
  if (Credentials) {
    WipeSecret(Credentials->password);
    WipeSecret(Credentials->ticket);
  }
}

void SocketConnection::Open() {
  Close();
  if (BeforeConnect) BeforeConnect(*this);
  OpenFrom(List().Current());
}

void SocketConnection::OpenFrom(std::size_t start) {
  std::optional<SessionCredentials> creds = Credentials ? Credentials : GetSessionCredentials();
  if (!creds) throw ChannelError(rpc::ErrorCode::NotLoggedIn, rpc::Describe(rpc::ErrorCode::NotLoggedIn, ""));
  rpc::Hello hello{rpc::kProtocolVersion, creds->operator_code, std::move(creds->password), std::move(creds->ticket)};
  WipeSecret(creds->password);
  WipeSecret(creds->ticket);
  struct Wipe {
    rpc::Hello& h;
    ~Wipe() {
      WipeSecret(h.password);
      WipeSecret(h.ticket);
    }
  } wipe{hello};
  std::vector<ServerAddress> servers = List().servers();
  if (servers.empty()) {
    welcome_ = channel_.Open(Host, Port, hello, Options);
  } else {
    // Each server once, from `start`; only an unreachable one sends on to the
    // next (a refused login is the same on all of them).
    for (std::size_t n = 0;; ++n) {
      const std::size_t i = (start + n) % servers.size();
      try {
        welcome_ = channel_.Open(servers[i].host, servers[i].port, hello, Options);
        Host = servers[i].host;
        Port = servers[i].port;
        index_ = i;
        List().SetCurrent(i);
        break;
      } catch (const ChannelError& e) {
        if (e.code() != rpc::ErrorCode::Connection || n + 1 >= servers.size()) throw;
      }
    }
  }
  had_session_ = true;
  // The ticket of a password login is the process's credential from now on,
  // so the password need not stay in memory.
  if (!hello.password.empty() && !welcome_.ticket.empty()) {
    if (Credentials) {
      WipeSecret(Credentials->password);
      Credentials = SessionCredentials{welcome_.operator_code, {}, welcome_.ticket};
    } else {
      SetSessionCredentials(welcome_.operator_code, welcome_.ticket);
    }
  }
  WipeSecret(welcome_.ticket);
}

bool SocketConnection::Recover(std::string lost_peer, std::string* error) {
  channel_.Close();
  try {
    if (BeforeConnect) BeforeConnect(*this);
    OpenFrom(List().servers().empty() ? 0 : List().MoveOnFrom(index_));
  } catch (const ChannelError& e) {
    *error = e.what();
    PostConnectionNotice({"Conexão com o servidor " + lost_peer + " perdida; nenhum servidor respondeu.", false});
    return false;
  }
  ConnectionNotice notice;
  notice.text = "Conexão com o servidor " + lost_peer + " perdida; sessão retomada em " + channel_.peer() + ".";
  const std::vector<HeldLocks::Lock> held = locks_.locks();
  locks_.Clear();
  for (const HeldLocks::Lock& lock : held) {
    std::string holder;
    ServerResult r;
    try {
      r = channel_.Call(ServerName, HeldLocks::kMethod, lock.take_args, KeyWrites ? NewCallKey() : std::string());
    } catch (const ChannelError& e) {
      r = ServerResult::Fail(e.code(), e.what());
    }
    if (r.ok() && HeldLocks::Granted(r.value, &holder)) {
      locks_.Note(ServerName, HeldLocks::kMethod, lock.take_args, r.value);
      notice.text += " Bloqueio da ordem " + lock.order + " retomado.";
    } else {
      notice.work_lost = true;
      const std::string why =
          r.ok() ? " está bloqueada por " + holder : " não pôde ser bloqueada de novo (" + r.error->message + ")";
      notice.text += " A ordem " + lock.order + why + ": o que não foi gravado nela se perdeu.";
    }
  }
  PostConnectionNotice(notice);
  return true;
}

ServerResult SocketConnection::AppServer(std::string_view method, Variant::Array args) {
  return AppServer(method, Variant(std::move(args)));
}

ServerResult SocketConnection::AppServer(std::string_view method, const Variant& args) {
  const rpc::contract::Method* m = rpc::contract::Find(ServerName, method);
  // A method the contract does not know is never taken for a read.
  const std::string key = m && m->writes && KeyWrites ? NewCallKey() : std::string();
  const bool resendable = (m && !m->writes) || !key.empty();
  // A connection the server has closed meanwhile (restart, idle limit, an
  // instance gone) is noticed here, before the call is sent.
  if (!channel_.Alive()) {
    std::string error;
    if (!had_session_) {
      try {
        Open();
      } catch (const ChannelError& e) {
        return ServerResult::Fail(e.code(), e.what());
      }
    } else if (!Recover(channel_.peer(), &error)) {
      return ServerResult::Fail(rpc::ErrorCode::Connection, error);
    }
  }
  for (int sent = 1;; ++sent) {
    try {
      ServerResult r = channel_.Call(ServerName, method, args, key);
      if (!r.ok() && r.error->code == rpc::ErrorCode::TryAgain && resendable && sent <= kMaxResends) {
        std::this_thread::sleep_for(kTryAgainPause * sent);
        continue;
      }
      if (r.ok()) locks_.Note(ServerName, method, args, r.value);
      return r;
    } catch (const ChannelError& e) {
      if (e.code() != rpc::ErrorCode::Connection) return ServerResult::Fail(e.code(), e.what());
      const std::string lost = channel_.peer();
      if (!resendable) {
        // It may or may not have run on the server: never sent again blindly.
        // The next call logs in again (on the next server) and says so.
        const std::string text = "Conexão com o servidor " + lost + " perdida durante " + std::string(method) +
                                 ", que não foi enviado de novo: confira se foi gravado antes de repetir.";
        PostConnectionNotice({text, false});
        return ServerResult::Fail(rpc::ErrorCode::Connection, std::string(e.what()) + " " + text);
      }
      std::string error;
      if (sent > kMaxResends || !Recover(lost, &error)) return ServerResult::Fail(e.code(), e.what());
    }
  }
}

}  // namespace kit
