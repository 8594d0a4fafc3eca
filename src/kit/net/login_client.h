#pragma once
// The host's login: checks an operator's password with the server's own
// handshake and brings back the ticket the process then connects with
// (kit::SetSessionCredentials), so the password is not kept.

#include <cstdint>
#include <optional>
#include <string>

#include "kit/net/channel.h"
#include "kit/net/server_result.h"

namespace kit {

struct LoginAnswer {
  std::string operator_code;
  std::string operator_name;
  std::string ticket;
  DateTime server_time;
  std::optional<RemoteError> error;  // set when the login failed
  bool ok() const { return !error.has_value(); }
};

// Never throws: a refusal or an unreachable server comes back in `error`
// (LoginFailed "Operador ou senha inválidos.", or Connection naming host:port).
LoginAnswer Login(const std::string& host, std::uint16_t port, const std::string& operator_code,
                  const std::string& password, const ChannelOptions& options = {});

}  // namespace kit
