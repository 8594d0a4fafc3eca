/*
 * Logs in by opening a temporary channel and turning its Welcome or ChannelError into a
 * LoginAnswer. When the requested server is in the process's list, a Connection error rotates to
 * the next entry, trying each position at most once; another refusal ends the loop.
 */
#include "kit/net/login_client.h"

#include <algorithm>

#include "kit/net/credentials.h"
#include "kit/net/server_list.h"

namespace kit {

LoginAnswer Login(const std::string& host, std::uint16_t port, const std::string& operator_code,
                  const std::string& password, const ChannelOptions& options) {
  LoginAnswer answer;
  rpc::Hello hello{rpc::kProtocolVersion, operator_code, password, {}};
  if (password.empty()) {
    answer.error = RemoteError{rpc::ErrorCode::LoginFailed, rpc::Describe(rpc::ErrorCode::LoginFailed, "")};
    return answer;
  }
  // A server of the process's list that cannot be reached sends the login on
  // to the next one, as a lost connection does.
  const std::vector<ServerAddress> servers = GetServerList();
  // A server outside the list gives at == size, hence a single try on the given host and port.
  // With three servers and at = 2 the order is 2, 0, 1; the max below avoids a modulo by zero on
  // an empty list.
  std::size_t at = std::find(servers.begin(), servers.end(), ServerAddress{host, port}) - servers.begin();
  const std::size_t tries = at < servers.size() ? servers.size() : 1;
  for (std::size_t n = 0; n < tries; ++n) {
    const std::size_t i = (at + n) % std::max<std::size_t>(servers.size(), 1);
    Channel channel;
    try {
      rpc::Welcome w = tries > 1 ? channel.Open(servers[i].host, servers[i].port, hello, options)
                                 : channel.Open(host, port, hello, options);
      if (tries > 1) SetCurrentServer(i);
      answer.operator_code = std::move(w.operator_code);
      answer.operator_name = std::move(w.operator_name);
      answer.ticket = std::move(w.ticket);
      answer.server_time = w.server_time;
      // Clears the error left by an unreachable server tried earlier, as ok() looks at nothing
      // else.
      answer.error.reset();
      break;
    } catch (const ChannelError& e) {
      answer.error = RemoteError{e.code(), e.what()};
      if (e.code() != rpc::ErrorCode::Connection) break;
    }
  }
  WipeSecret(hello.password);
  return answer;
}

}  // namespace kit
