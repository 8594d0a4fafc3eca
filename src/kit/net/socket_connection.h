#pragma once
// SocketConnection: the kit's connection to one remote data module of the
// application server (`ServerName`, e.g. "ZUL47300.rdmRetMan"). The screen
// owns three of them; each opens its own authenticated session with the
// process-wide credentials (kit/net/credentials.h).
//
// Used from the host's user-interface thread only. Calls are synchronous.
// A server error never throws: AppServer returns it in the ServerResult.
// A connection found lost is opened again on the next call, once; when that
// fails the call answers ErrorCode::Connection naming host:port.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kit/data/variant.h"
#include "kit/net/channel.h"
#include "kit/net/server_result.h"

namespace kit {

class SocketConnection {
 public:
  SocketConnection() = default;
  explicit SocketConnection(std::string server_name) : ServerName(std::move(server_name)) {}
  ~SocketConnection() { Close(); }
  SocketConnection(const SocketConnection&) = delete;
  SocketConnection& operator=(const SocketConnection&) = delete;

  std::string ServerName;
  std::string Host = "127.0.0.1";
  std::uint16_t Port = 8211;
  // Runs just before the socket opens, so the host's address is read at that
  // moment (the screen sets Host and Port from Quorvel.WebURL/WebPort here).
  std::function<void(SocketConnection&)> BeforeConnect;
  ChannelOptions Options;

  bool Connected() const { return channel_.IsOpen(); }
  // Opens the session. Throws ChannelError with the operator's text when the
  // server cannot be reached or refuses the credentials.
  void Open();
  void Close() { channel_.Close(); }
  void SetConnected(bool connected) { connected ? Open() : Close(); }

  ServerResult AppServer(std::string_view method, Variant::Array args);
  // The same with the arguments already in an array variant (no copy).
  ServerResult AppServer(std::string_view method, const Variant& args);

  // The session the server opened (id, operator, server date-time).
  const rpc::Welcome& session() const { return welcome_; }

 private:
  Channel channel_;
  rpc::Welcome welcome_;
};

}  // namespace kit
