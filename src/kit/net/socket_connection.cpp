#include "kit/net/socket_connection.h"

#include "kit/net/credentials.h"

namespace kit {

void SocketConnection::Open() {
  Close();
  if (BeforeConnect) BeforeConnect(*this);
  std::optional<SessionCredentials> creds = GetSessionCredentials();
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
  welcome_ = channel_.Open(Host, Port, hello, Options);
  // The ticket of a password login is the process's credential from now on,
  // so the password need not stay in memory.
  if (!hello.password.empty() && !welcome_.ticket.empty())
    SetSessionCredentials(welcome_.operator_code, welcome_.ticket);
  WipeSecret(welcome_.ticket);
}

ServerResult SocketConnection::AppServer(std::string_view method, Variant::Array args) {
  return AppServer(method, Variant(std::move(args)));
}

ServerResult SocketConnection::AppServer(std::string_view method, const Variant& args) {
  // A connection the server has closed meanwhile (restart, idle limit) is
  // noticed here, before the call is sent, and opened again once.
  if (!channel_.Alive()) {
    try {
      Open();
    } catch (const ChannelError& e) {
      return ServerResult::Fail(e.code(), e.what());
    }
  }
  try {
    return channel_.Call(ServerName, method, args);
  } catch (const ChannelError& e) {
    // The call may or may not have run on the server, so it is not sent
    // again; the next call opens a new connection.
    return ServerResult::Fail(e.code(), e.what());
  }
}

}  // namespace kit
