#include "kit/net/login_client.h"

#include "kit/net/credentials.h"

namespace kit {

LoginAnswer Login(const std::string& host, std::uint16_t port, const std::string& operator_code,
                  const std::string& password, const ChannelOptions& options) {
  LoginAnswer answer;
  rpc::Hello hello{rpc::kProtocolVersion, operator_code, password, {}};
  if (password.empty()) {
    answer.error = RemoteError{rpc::ErrorCode::LoginFailed, rpc::Describe(rpc::ErrorCode::LoginFailed, "")};
    return answer;
  }
  Channel channel;
  try {
    rpc::Welcome w = channel.Open(host, port, hello, options);
    answer.operator_code = std::move(w.operator_code);
    answer.operator_name = std::move(w.operator_name);
    answer.ticket = std::move(w.ticket);
    answer.server_time = w.server_time;
  } catch (const ChannelError& e) {
    answer.error = RemoteError{e.code(), e.what()};
  }
  WipeSecret(hello.password);
  return answer;
}

}  // namespace kit
