#pragma once
// The retman-server executable beside the running bench, in a process of its
// own, serving `uri` on 127.0.0.1:`port` with its instance name in a
// temporary folder. Stopped (SIGTERM, waited for) by the destructor.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// A loopback port free at the time of asking.
std::uint16_t FreePort();

class ServerProcess {
 public:
  // Returns once the server accepts connections; throws if it does not.
  // SPEED_BENCH_THREADS=<n> gives it n network threads.
  ServerProcess(const std::string& uri, std::uint16_t port, const std::vector<std::string>& extra_args = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Ends it at once (SIGKILL), as a machine that dies does.
  void Kill();
  // kB of the process's status line `key` (VmHWM, VmRSS).
  long StatusKb(const char* key) const;

 private:
  pid_t pid_ = 0;
  std::filesystem::path data_dir_;
};

}  // namespace bench
