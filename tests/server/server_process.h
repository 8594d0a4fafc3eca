#pragma once
// retman-server processes over loopback, as a plant runs them: each with its
// own data folder and log, started, signalled (stopped, killed) and read by
// the test or load generator that owns them.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace server::testing {

// One retman-server process; its stdout and stderr go to `log`. `env`
// (NAME=value) replaces the test's environment when not empty, and `cwd`
// is the folder it starts in when not empty.
class ServerProcess {
 public:
  ServerProcess(std::vector<std::string> args, std::filesystem::path log, std::vector<std::string> env = {},
                std::filesystem::path cwd = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  // The port it serves on, once it says so; 0 when it does not within 15 s.
  std::uint16_t WaitForPort();
  void Signal(int sig);
  // SIGSTOP, returning once every thread of it has stopped (the signal is
  // taken asynchronously: a thread still running could serve one more call).
  void Freeze();
  void Kill();
  bool Running() { return !Ended(); }
  // Waits for it to end by itself; its exit code, or -1 when it did not exit.
  int Wait();
  pid_t pid() const { return pid_; }
  std::string Log() const;
  // Its resident memory now (VmRSS) and its peak (VmHWM) since it started
  // or since ResetPeak, in KiB.
  std::size_t RssKiB() const { return Status("VmRSS:"); }
  std::size_t PeakKiB() const { return Status("VmHWM:"); }
  // Starts the peak over from the memory resident now.
  void ResetPeak() const;

 private:
  bool Ended();
  std::size_t Status(const std::string& key) const;
  pid_t pid_ = -1;
  std::filesystem::path log_;
};

// The whole text of a file ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);

struct RunResult {
  int exit_code = -1;  // -1: it did not start or did not exit by itself
  std::string output;  // stdout and stderr together
};
// Runs retman-server's one-shot steps (--init, --check, --backup) to their end.
RunResult RunServer(std::vector<std::string> args, const std::filesystem::path& log);

}  // namespace server::testing
