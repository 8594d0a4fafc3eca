/*
 * Starts retman-server as a child process and sees it through to its end. The constructor makes
 * the data folder, spawns the child and polls the port until a connection succeeds; pid_ then
 * tells Kill, StatusKb and the destructor which process to act on. Kill sets pid_ to -1, so the
 * destructor then only removes the folder.
 */
#include "server_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace bench {

// The port in addr stays 0, so bind lets the kernel pick one and getsockname reads it back.
std::uint16_t FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  return ntohs(addr.sin_port);
}

ServerProcess::ServerProcess(const std::string& uri, std::uint16_t port, const std::vector<std::string>& extra_args) {
  std::string exe = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "retman-server").string();
  // The server keeps its instance name in a folder of its own, not where
  // the bench was started.
  std::string data = (std::filesystem::temp_directory_path() / "retman_bench_server.XXXXXX").string();
  if (!::mkdtemp(data.data())) throw std::runtime_error("no temporary folder for the server");
  data_dir_ = data;
  std::vector<std::string> args{exe, "--db", uri, "--listen", "127.0.0.1:" + std::to_string(port),
                                "--data-dir", data_dir_.string(), "--log-level", "warn"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  if (const char* t = std::getenv("SPEED_BENCH_THREADS")) args.insert(args.end(), {"--threads", t});
  // argv points into the strings of args, so args must be complete by here and outlive the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + exe);
  for (int i = 0; i < 500; ++i) {
    int c = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    bool up = ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(c);
    if (up) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("the server did not start");
}

void ServerProcess::Kill() {
  // kill with 0 or -1 would signal a whole group of processes, not one child.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  // Taking an error_code, remove_all reports file errors there instead of throwing from the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(data_dir_, ec);
}

// For "VmRSS:   1234 kB" and key VmRSS it skips the name and its colon, and atol gives 1234; -1
// when no line starts with key.
long ServerProcess::StatusKb(const char* key) const {
  std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
  return -1;
}

}  // namespace bench
