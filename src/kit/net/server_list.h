#pragma once
// The application servers a process may work with: several retman-server
// instances on one database, any of which serves any session. The host's ini
// (or a command line) sets the list once; every connection starts on the
// process's current server and, when that one is lost, moves the process to
// the next, where it logs in again with its ticket.
//
// Also where a connection tells the operator that it moved (the host shows
// it in its status line).
//
// Thread-safe: one mutex guards the process-wide values.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct ServerAddress {
  std::string host;
  std::uint16_t port = 0;
  std::string Text() const { return host + ":" + std::to_string(port); }
  bool operator==(const ServerAddress&) const = default;
};

// "host:port[,host:port...]" (blanks around the commas allowed); nullopt and
// `error` naming the faulty entry when one is not host:port with a port of
// 1..65535, or the list is empty.
std::optional<std::vector<ServerAddress>> ParseServerList(std::string_view text, std::string* error = nullptr);

// The start among `servers`: the same for one terminal every time and spread
// over the list across terminals (a hash of `terminal`), at random when
// `terminal` is empty.
std::size_t SpreadStart(const std::vector<ServerAddress>& servers, std::string_view terminal);

// A list and the server its connections start on: the process has one
// (below); a program that plays several terminals gives each its own.
class ServerList {
 public:
  explicit ServerList(std::vector<ServerAddress> servers = {}, std::size_t start = 0) { Set(std::move(servers), start); }
  // An empty list leaves each connection on its own host and port.
  void Set(std::vector<ServerAddress> servers, std::size_t start = 0);
  std::vector<ServerAddress> servers() const;
  // The index connections now start on (0 when there is no list).
  std::size_t Current() const;
  // The connection that was on `lost` found it gone: the list moves on to
  // the one after it, unless another connection already moved it. Answers
  // the index to start on.
  std::size_t MoveOnFrom(std::size_t lost);
  // Makes `index` the current server (the one a connection reached).
  void SetCurrent(std::size_t index);

 private:
  mutable std::mutex mutex_;
  std::vector<ServerAddress> servers_;
  std::size_t current_ = 0;
};

// The process's list.
ServerList& ProcessServers();
inline void SetServerList(std::vector<ServerAddress> servers, std::size_t start = 0) {
  ProcessServers().Set(std::move(servers), start);
}
inline std::vector<ServerAddress> GetServerList() { return ProcessServers().servers(); }
inline std::size_t CurrentServer() { return ProcessServers().Current(); }
inline std::size_t MoveOnFrom(std::size_t lost) { return ProcessServers().MoveOnFrom(lost); }
inline void SetCurrentServer(std::size_t index) { ProcessServers().SetCurrent(index); }

// What a connection tells the operator about itself.
struct ConnectionNotice {
  std::string text;
  // The work on screen could not be carried over (its edit lock went to
  // someone else): worth more than a status line.
  bool work_lost = false;
};
// Where notices go; unset, they are dropped. Called on the thread of the
// connection that posts.
void SetConnectionNotices(std::function<void(const ConnectionNotice&)> sink);
void PostConnectionNotice(const ConnectionNotice& notice);

}  // namespace kit
