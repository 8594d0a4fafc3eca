#pragma once
// SocketConnection: the kit's connection to one remote data module of the
// application server (`ServerName`, e.g. "ZUL47300.rdmRetMan"). The screen
// owns three of them; each opens its own authenticated session with the
// process-wide credentials (kit/net/credentials.h).
//
// Used from the host's user-interface thread only. Calls are synchronous.
// A server error never throws: AppServer returns it in the ServerResult.
//
// With a server list (kit/net/server_list.h) a lost connection logs in again
// with its ticket on the next server of the list (each tried once, within its
// connect timeout), takes again the edit locks its session held, and posts a
// ConnectionNotice saying so. A call whose connection broke under it is sent
// again there only when that is safe: a read, or a write with its
// idempotency key (every write gets one unless KeyWrites is off); otherwise it
// answers ErrorCode::Connection telling that it may or may not have been done.
// A call answered TryAgain is sent again, with its key, a few times.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/data/variant.h"
#include "kit/net/channel.h"
#include "kit/net/credentials.h"
#include "kit/net/server_list.h"
#include "kit/net/held_locks.h"
#include "kit/net/server_result.h"

namespace kit {

class SocketConnection {
 public:
  SocketConnection() = default;
  explicit SocketConnection(std::string server_name) : ServerName(std::move(server_name)) {}
  ~SocketConnection();
  SocketConnection(const SocketConnection&) = delete;
  SocketConnection& operator=(const SocketConnection&) = delete;

  std::string ServerName;
  std::string Host = "127.0.0.1";
  std::uint16_t Port = 8211;
  // Runs just before the socket opens, so the host's address is read at that
  // moment (the screen sets Host and Port from Quorvel.WebURL/WebPort here).
  std::function<void(SocketConnection&)> BeforeConnect;
  ChannelOptions Options;
  // Unset: the process's (kit/net/credentials.h, kit/net/server_list.h);
  // set, this connection's own, as for a program playing several operators.
  // A password here is replaced by the ticket its login answers.
  std::optional<SessionCredentials> Credentials;
  std::shared_ptr<ServerList> Servers;
  // Writes carry an idempotency key (off only for a server from before keys,
  // which refuses them; a write whose answer was lost is then never resent).
  bool KeyWrites = true;

  bool Connected() const { return channel_.IsOpen(); }
  // Opens the session. Throws ChannelError with the operator's text when the
  // server cannot be reached or refuses the credentials.
  void Open();
  // Ends the session on purpose: the next call opens a new one without
  // telling of a lost connection, and no lock is taken again.
  void Close() {
    channel_.Close();
    had_session_ = false;
    locks_.Clear();
  }
  void SetConnected(bool connected) { connected ? Open() : Close(); }

  ServerResult AppServer(std::string_view method, Variant::Array args);
  // The same with the arguments already in an array variant (no copy).
  ServerResult AppServer(std::string_view method, const Variant& args);

  // The session the server opened (id, operator, server date-time).
  const rpc::Welcome& session() const { return welcome_; }

 private:
  // Opens the session on the first server of the list, from `start` on, that
  // answers (Host and Port alone without a list).
  void OpenFrom(std::size_t start);
  // The connection was lost: logs in again on the next server, takes the
  // locks again and tells the operator. False, with `error` set, when no
  // server could be reached.
  bool Recover(std::string lost_peer, std::string* error);  // a copy: the channel's own changes

  Channel channel_;
  rpc::Welcome welcome_;
  std::size_t index_ = 0;  // in the server list, of the server last opened
  bool had_session_ = false;
  ServerList& List() { return Servers ? *Servers : ProcessServers(); }
  HeldLocks locks_;
};

}  // namespace kit
