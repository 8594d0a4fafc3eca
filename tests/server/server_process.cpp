/*
 * Runs the server binary as a child process and follows it through its log file, its wait status
 * and /proc. The constructor spawns it, and pid_ carries its state: positive until the child is
 * reaped, -1 afterwards or when the spawn failed. Ended, Wait and Kill each reap the child and so
 * set pid_ to -1.
 */
#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace server::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ServerProcess::ServerProcess(std::vector<std::string> args, fs::path log, std::vector<std::string> env, fs::path cwd)
    : log_(std::move(log)) {
  // Inserted before the pointers are taken, since argv points into these strings and an insertion
  // can move them.
  args.insert(args.begin(), RETMAN_SERVER_BIN);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // An empty env inherits the parent's environment; otherwise env replaces it entirely.
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.empty() ? environ : envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

// SIGCONT comes first because a frozen process would not act on SIGTERM. It then has about 5
// seconds (250 waits of 20 ms) to exit before Kill.
ServerProcess::~ServerProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGTERM);
  for (int i = 0; i < 250 && !Ended(); ++i) std::this_thread::sleep_for(20ms);
  if (pid_ > 0) Kill();
}

// Polls the log for about 15 seconds; 0 means that the process ended or the time ran out.
std::uint16_t ServerProcess::WaitForPort() {
  static const std::regex listening("listening 127\\.0\\.0\\.1:([0-9]+)");
  for (int i = 0; i < 750; ++i) {
    std::smatch m;
    const std::string text = Log();
    if (std::regex_search(text, m, listening)) return static_cast<std::uint16_t>(std::stoi(m[1]));
    if (Ended()) return 0;
    std::this_thread::sleep_for(20ms);
  }
  return 0;
}

void ServerProcess::Signal(int sig) { ::kill(pid_, sig); }

// SIGSTOP takes effect thread by thread, so this polls every task's state for up to about 5
// seconds.
void ServerProcess::Freeze() {
  ::kill(pid_, SIGSTOP);
  const fs::path tasks = "/proc/" + std::to_string(pid_) + "/task";
  for (int i = 0; i < 500; ++i) {
    bool all = true;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
      std::ifstream stat(task.path() / "stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      // The state follows the command name in parentheses: "T" once stopped.
      const auto close = text.rfind(')');
      if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'T') all = false;
    }
    if (all) return;
    std::this_thread::sleep_for(10ms);
  }
}

void ServerProcess::Kill() {
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Blocks until the child ends; -1 stands for anything but a normal exit, such as death by a
// signal.
int ServerProcess::Wait() {
  int status = 0;
  const bool exited = pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status);
  pid_ = -1;
  return exited ? WEXITSTATUS(status) : -1;
}

std::string ServerProcess::Log() const { return ReadFile(log_); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

RunResult RunServer(std::vector<std::string> args, const fs::path& log) {
  ServerProcess p(std::move(args), log);
  RunResult r;
  // Waiting first makes the log complete when it is read.
  r.exit_code = p.Wait();
  r.output = p.Log();
  return r;
}

// With key "VmRSS:", a line "VmRSS:  1234 kB" gives 1234, as stoull skips the blanks and stops at
// the unit.
std::size_t ServerProcess::Status(const std::string& key) const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size()));
  return 0;
}

// On Linux, writing 5 resets the peak resident size to the current one.
void ServerProcess::ResetPeak() const {
  std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5";
}

bool ServerProcess::Ended() {
  if (pid_ <= 0) return true;
  if (::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
  return pid_ <= 0;
}

}  // namespace server::testing
