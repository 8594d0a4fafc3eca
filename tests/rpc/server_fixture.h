#pragma once
// A real retman-server in the test process: a temporary SQLite database with
// the schema and two operators, the real Service, and a Listener on an
// ephemeral loopback port. Plus a raw socket client for the byte-level cases.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kit/data/codec.h"
#include "kit/rpc/frame.h"
#include "kit/rpc/message.h"
#include "server/app.h"
#include "server/net/listener.h"

namespace rpctest {

inline constexpr const char* kRetMan = "ZUL47300.rdmRetMan";

// Operators of the fixture: code, name, password.
struct Operator {
  const char* code;
  const char* name;
  const char* password;
};
inline constexpr Operator kAlice{"ALICE", "Alice Amaral", "alice-senha-1"};
inline constexpr Operator kBruno{"BRUNO", "Bruno Barros", "bruno-senha-2"};
// Orders of branch 0001 (sub-order "A") in production.
inline constexpr const char* kLockedOrder = "0000000123";
inline constexpr const char* kOtherOrder = "0000000777";
// One more order per concurrent client: "ORD0" to "ORD15".
inline constexpr int kClientOrders = 16;
inline std::string ClientOrder(int i) { return "ORD" + std::to_string(i); }

class ServerFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // (Re)starts the listener; the same port again when `port` is given.
  void StartListener(std::uint16_t port = 0);
  void StopListener();
  std::uint16_t port() const { return port_; }
  // Waits until the listener has no connection open (sessions ended).
  bool WaitForConnections(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5));

  server::net::ListenerOptions options_;
  std::filesystem::path dir_;
  std::string db_;
  std::unique_ptr<server::Service> service_;
  std::unique_ptr<server::net::Listener> listener_;
  std::uint16_t port_ = 0;
};

// A blocking socket that speaks frames by hand.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port);
  ~RawClient();
  void SendBytes(std::string_view bytes);
  void Send(const kit::Variant& message);
  void SendHello(const Operator& op);
  // The next frame decoded, or nullopt when the server closed (or nothing
  // came within the limit; `closed()` tells which).
  std::optional<rpc::ServerMessage> Receive(std::chrono::milliseconds limit = std::chrono::seconds(5));
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool closed_ = false;
  rpc::FrameReader reader_;
};

// The hello that logs `op` in with its password.
inline rpc::Hello HelloOf(const Operator& op) { return {rpc::kProtocolVersion, op.code, op.password, {}}; }

// The error the server sent, or a failure naming what came instead.
rpc::Error ExpectError(std::optional<rpc::ServerMessage> m);

}  // namespace rpctest
