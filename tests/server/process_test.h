#pragma once
// A test that starts retman-server processes on its database, with the
// fixture plant's operators logging in over the wire.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "kit/net/channel.h"
#include "server_process.h"

namespace server::testing {

struct Login {
  const char* op;
  const char* password;
};
constexpr Login kAna{"ANA", "ana1"}, kBeto{"BETO", "beto2"};

// A test that starts retman-server processes on its database; they are
// stopped, and their folder removed, when it ends.
class ProcessTest : public ServerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts instance `name` (its data folder is dir_/name).
  ServerProcess& Start(const std::string& name, std::vector<std::string> extra = {});
  std::string InstanceIdOf(const std::string& name);
  static std::unique_ptr<kit::Channel> Open(std::uint16_t port, const Login& who,
                                            std::chrono::milliseconds limit = std::chrono::seconds(10));

  std::filesystem::path dir_;
  std::vector<std::unique_ptr<ServerProcess>> servers_;
};

}  // namespace server::testing
