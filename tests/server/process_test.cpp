/*
 * Gives each test its own temporary folder and runs server processes on the test's database. Start
 * adds processes to servers_, which owns them, so the references it returns last until TearDown.
 * InstanceIdOf reads back a file from the instance's data folder, and Open connects to a port on
 * loopback as a given operator.
 */
#include "process_test.h"

#include <unistd.h>

#include <fstream>
#include <random>

#include "kit/rpc/message.h"

namespace server::testing {

namespace fs = std::filesystem;

void ProcessTest::SetUp() {
  ServerTest::SetUp();
  if (IsSkipped()) return;
  LoadFixture();
  std::random_device rd;
  dir_ = fs::temp_directory_path() / ("retman_instances_" + std::to_string(rd()) + "_" + std::to_string(::getpid()));
  fs::create_directories(dir_);
}

void ProcessTest::TearDown() {
  // Destroying the entries stops the processes before the base teardown runs and their folder is
  // removed.
  servers_.clear();
  ServerTest::TearDown();
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

ServerProcess& ProcessTest::Start(const std::string& name, std::vector<std::string> extra) {
  fs::create_directories(dir_ / name);
  std::vector<std::string> args = {"--db", uri_, "--listen", "127.0.0.1:0", "--data-dir", (dir_ / name).string(),
                                   "--threads", "4"};
  args.insert(args.end(), extra.begin(), extra.end());
  // The count keeps logs apart when a name is started again: "a" may log to a-0.log, then a-1.log,
  // over one data folder.
  servers_.push_back(
      std::make_unique<ServerProcess>(args, dir_ / (name + "-" + std::to_string(servers_.size()) + ".log")));
  return *servers_.back();
}

std::string ProcessTest::InstanceIdOf(const std::string& name) {
  std::ifstream in(dir_ / name / "retman-server.instance");
  std::string id;
  std::getline(in, id);
  return id;
}

std::unique_ptr<kit::Channel> ProcessTest::Open(std::uint16_t port, const Login& who, std::chrono::milliseconds limit) {
  auto c = std::make_unique<kit::Channel>();
  kit::ChannelOptions o;
  o.call_timeout = limit;
  c->Open("127.0.0.1", port, rpc::Hello{rpc::kProtocolVersion, who.op, who.password, {}}, o);
  return c;
}

}  // namespace server::testing
