/*
 * Parses server lists, picks a starting index and tracks the server that connections start on.
 * Positions wrap at the end of the list, and each ServerList guards its list and index with its
 * own mutex. Connection notices go through a separate mutex and one replaceable sink.
 */
#include "kit/net/server_list.h"

#include <mutex>
#include <random>

namespace kit {

namespace {

struct State {
  std::mutex mutex;
  std::function<void(const ConnectionNotice&)> sink;
};

State& Global() {
  static State s;
  return s;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<ServerAddress> ParseOne(std::string_view entry) {
  // The last colon separates the port, so "[::1]:80" splits into "[::1]" and "80", and the
  // brackets come off below.
  const std::size_t colon = entry.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == entry.size() || entry.size() > 255)
    return std::nullopt;
  unsigned port = 0;
  for (char ch : entry.substr(colon + 1)) {
    if (ch < '0' || ch > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned>(ch - '0');
    // Checked after each digit, so the value never exceeds 655359 and cannot overflow however long
    // the digits run.
    if (port > 65535) return std::nullopt;
  }
  if (port == 0) return std::nullopt;
  std::string_view host = entry.substr(0, colon);
  // An IPv6 address is written in brackets, as in a URL.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return ServerAddress{std::string(host), static_cast<std::uint16_t>(port)};
}

}  // namespace

std::optional<std::vector<ServerAddress>> ParseServerList(std::string_view text, std::string* error) {
  std::vector<ServerAddress> out;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma, substr takes all the remaining text. Empty text or a trailing comma
    // therefore yields an empty entry, which ParseOne refuses, failing the whole list.
    const std::string_view entry = Trimmed(text.substr(0, comma));
    std::optional<ServerAddress> a = ParseOne(entry);
    if (!a) {
      if (error) *error = "\"" + std::string(entry.substr(0, 64)) + "\" não é servidor:porta";
      return std::nullopt;
    }
    out.push_back(std::move(*a));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

std::size_t SpreadStart(const std::vector<ServerAddress>& servers, std::string_view terminal) {
  if (servers.empty()) return 0;
  if (terminal.empty()) return std::random_device{}() % servers.size();
  // FNV-1a: stable across runs and builds, unlike std::hash.
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : terminal) h = (h ^ c) * 1099511628211ull;
  return static_cast<std::size_t>(h % servers.size());
}

void ServerList::Set(std::vector<ServerAddress> servers, std::size_t start) {
  std::lock_guard lock(mutex_);
  // Must precede the move below, which may leave `servers` empty. A start past the end wraps: 5 in
  // a list of three becomes 2.
  current_ = servers.empty() ? 0 : start % servers.size();
  servers_ = std::move(servers);
}

std::vector<ServerAddress> ServerList::servers() const {
  std::lock_guard lock(mutex_);
  return servers_;
}

std::size_t ServerList::Current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::size_t ServerList::MoveOnFrom(std::size_t lost) {
  std::lock_guard lock(mutex_);
  // Several connections may report the same loss. With three servers and server 2 lost, the first
  // report moves the index to 0; the second finds 0 instead of 2 and just gets 0 back, so no
  // server is skipped.
  if (!servers_.empty() && current_ == lost) current_ = (lost + 1) % servers_.size();
  return current_;
}

void ServerList::SetCurrent(std::size_t index) {
  std::lock_guard lock(mutex_);
  if (index < servers_.size()) current_ = index;
}

ServerList& ProcessServers() {
  static ServerList list;
  return list;
}

void SetConnectionNotices(std::function<void(const ConnectionNotice&)> sink) {
  State& s = Global();
  std::lock_guard lock(s.mutex);
  s.sink = std::move(sink);
}

void PostConnectionNotice(const ConnectionNotice& notice) {
  std::function<void(const ConnectionNotice&)> sink;
  {
    State& s = Global();
    std::lock_guard lock(s.mutex);
    sink = s.sink;
  }
  // Called on a copy after the lock is released, so a sink may post or replace the sink itself
  // without deadlocking on the mutex.
  if (sink) sink(notice);
}

}  // namespace kit
