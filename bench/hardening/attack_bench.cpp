// Figures of the server under attack, printed (not asserted): the server's
// resident memory and a logged-in operator's call latency (median and 99th
// percentile of GetOperador over the wire), first quiet, then while
//   - 32 connections guess DEMO's password as fast as they are answered,
//   - 1,000 anonymous sockets sit idle,
//   - 16 logged-in connections each send a 4 MB frame of 4 million nil
//     arguments, over and over,
// all at once; then how many password checks 32 hellos sent together get
// before a lock-out at 10 failures, and what VerificaSenha takes for a real
// operator's code and for an unknown one; and the server's peak memory
// growth for one 16 MiB call and for sixteen 4 MB calls at once. The server runs in this process on a temporary SQLite file
// with the demo seed (interactive Argon2id cost, as in production), with
// retman-server's default limits.
//
// Usage: attack_bench [seconds of attack, default 10]

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/net/channel.h"
#include "kit/rpc/frame.h"
#include "kit/rpc/message.h"
#include "server/app.h"
#include "server/auth/password.h"
#include "server/net/listener.h"

#include "harness/harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;
using A = kit::Variant::Array;
using bench::kRetMan;

std::size_t StatusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string k = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(k, 0) == 0) return std::stoull(line.substr(k.size()));
  return 0;
}

int Connect(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A logged-in call with 4 million nil arguments.
std::string OversizeFrame() {
  std::string body = "\x95\xa4" "call" "\x01";
  body += static_cast<char>(0xa0 + std::string_view(kRetMan).size());
  body += kRetMan;
  body += "\xab" "GetParamMaf";
  body += std::string("\xdd\x00\x3d\x09\x00", 5);
  body += std::string(4000000, '\xc0');
  std::string frame;
  rpc::AppendFrame(frame, std::string_view(body));
  return frame;
}

double MedianUs(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t.empty() ? 0 : t[t.size() / 2];
}

// VerificaSenha of a real operator's code and of a code no operator has,
// both with a wrong password, alternating; medians in microseconds. The
// throttle is opened wide so that every call is checked.
void VerificaSenhaTimes(const std::string& db) {
  server::ServiceOptions o;
  o.throttle.free_failures = 1000000;
  o.throttle.peer_free_failures = 1000000;
  o.throttle.lockout_failures = 1000000;
  o.throttle.peer_lockout_failures = 1000000;
  auto service = server::MakeService(db, o);
  server::net::ListenerOptions lo;
  lo.port = 0;
  server::net::Listener listener(*service, lo);
  listener.Start();
  kit::Channel c;
  c.Open("127.0.0.1", listener.port(), {rpc::kProtocolVersion, "DEMO", "demo123", {}});
  std::vector<double> real, unknown;
  for (int i = 0; i < 40; ++i)
    for (auto* code : {"JOAO", "NINGUEM"}) {
      auto a = Clock::now();
      c.Call("Kor.rdmAutoriza", "VerificaSenha", Variant(A{code, "errada"}));
      (code[0] == 'J' ? real : unknown).push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
    }
  std::printf("VerificaSenha, wrong password: real code median %.0f us, unknown code median %.0f us\n",
              MedianUs(real), MedianUs(unknown));
  listener.Stop();
}

// 32 connections send their hellos with wrong passwords together, against
// a lock-out at 10 failures with no delay before it: the checks that ran.
void ParallelHellos(const std::string& db) {
  server::ServiceOptions o;
  o.throttle.base_delay_seconds = 0;
  o.throttle.lockout_failures = 10;
  auto service = server::MakeService(db, o);
  server::net::ListenerOptions lo;
  lo.port = 0;
  lo.max_handshakes_per_address = 64;
  server::net::Listener listener(*service, lo);
  listener.Start();
  const auto before = server::auth::PasswordChecks();
  std::atomic<int> ready{0};
  std::vector<std::thread> t;
  for (int i = 0; i < 32; ++i)
    t.emplace_back([&] {
      ++ready;
      while (ready < 32) std::this_thread::yield();
      try {
        kit::Channel c;
        c.Open("127.0.0.1", listener.port(), {rpc::kProtocolVersion, "JOAO", "errada", {}});
      } catch (const std::exception&) {
      }
    });
  for (auto& x : t) x.join();
  std::printf("32 hellos at once, lock-out at 10 failures: %llu password checks ran\n",
              static_cast<unsigned long long>(server::auth::PasswordChecks() - before));
  listener.Stop();
}

// A logged-in socket of JOAO's.
int LoggedIn(std::uint16_t port) {
  int fd = Connect(port);
  std::string hello;
  rpc::AppendFrame(hello, rpc::ToVariant(rpc::ClientMessage(rpc::Hello{rpc::kProtocolVersion, "JOAO", "joao123", {}})));
  ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
  char buf[4096];
  ::recv(fd, buf, sizeof buf, 0);
  return fd;
}

// Sends `frame` and reads one answer frame whole; its size.
std::size_t SendAndAnswer(int fd, const std::string& frame) {
  for (std::size_t sent = 0; sent < frame.size();) {
    ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return 0;
    sent += static_cast<std::size_t>(n);
  }
  rpc::FrameReader reader;
  char buf[4096];
  std::string_view body;
  while (!reader.Next(&body)) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return 0;
    reader.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  return body.size();
}

// The server's peak memory growth for one call as large as a frame (16 MiB)
// carrying one long text, and for 16 sessions sending a 4 MB call each at
// once. The frames are built before the peak is reset, so the growth is
// the server's.
void LargeFrames(const std::string& db) {
  auto service = server::MakeService(db);
  server::net::ListenerOptions lo;
  lo.port = 0;
  server::net::Listener listener(*service, lo);
  listener.Start();
  std::vector<int> fds;
  for (int i = 0; i < 16; ++i) fds.push_back(LoggedIn(listener.port()));
  auto call = [](std::size_t n) {
    std::string frame;
    rpc::AppendFrame(frame, rpc::ToVariant(rpc::ClientMessage(rpc::CallRequest{
                                1, kRetMan, "GetOperador", Variant(A{std::string(n, 'x')})})));
    return frame;
  };
  const std::string one = call((16u << 20) - 1024), four = call(4'000'000);
  auto reset = [] { std::ofstream("/proc/self/clear_refs") << "5"; };
  reset();
  std::size_t quiet = StatusKiB("VmRSS");
  const bool one_answered = SendAndAnswer(fds[0], one) > 0;
  const double growth_one = (StatusKiB("VmHWM") - quiet) / 1024.0;
  reset();
  quiet = StatusKiB("VmRSS");
  std::atomic<int> answered{0};
  std::vector<std::thread> t;
  for (int fd : fds) t.emplace_back([&, fd] { answered += SendAndAnswer(fd, four) > 0; });
  for (auto& x : t) x.join();
  const double growth_sixteen = (StatusKiB("VmHWM") - quiet) / 1024.0;
  std::printf("large frames: one 16 MiB call %s, peak growth %.1f MiB; sixteen 4 MB calls at once, %d answered, "
              "peak growth %.1f MiB\n",
              one_answered ? "answered" : "NOT ANSWERED", growth_one, answered.load(), growth_sixteen);
  for (int fd : fds) ::close(fd);
  listener.Stop();
}

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 1 << 20);  // as retman-server sets it
  const double attack_seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  spdlog::set_level(spdlog::level::off);
  rlimit nofile{};
  ::getrlimit(RLIMIT_NOFILE, &nofile);
  nofile.rlim_cur = std::min<rlim_t>(nofile.rlim_max, 8192);
  ::setrlimit(RLIMIT_NOFILE, &nofile);

  bench::BenchDatabase data("attack_bench");
  data.Seed();  // the standard cost
  bench::BenchServer server(data.uri());
  const std::uint16_t port = server.port();

  // The operator logged in before the attack, as the shop floor is.
  kit::Channel operator_channel;
  bench::LogIn(operator_channel, port);
  bench::Latency quiet = bench::MeasureOperatorCalls(operator_channel, 3.0);
  const std::size_t rss_quiet = StatusKiB("VmRSS");

  // The senders of oversize frames log in before the guessing starts: the
  // guesses soon lock the loopback address out of password logins.
  std::vector<int> ready;
  for (int i = 0; i < 16; ++i) {
    int fd = Connect(port);
    std::string hello;
    rpc::AppendFrame(hello,
                     rpc::ToVariant(rpc::ClientMessage(rpc::Hello{rpc::kProtocolVersion, "JOAO", "joao123", {}})));
    ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    char buf[4096];
    ::recv(fd, buf, sizeof buf, 0);
    ready.push_back(fd);
  }

  std::atomic<bool> stop{false};
  std::atomic<long> guesses{0}, oversize_sent{0};
  std::vector<std::thread> attackers;
  for (int i = 0; i < 32; ++i)
    attackers.emplace_back([&, i] {
      while (!stop) {
        try {
          kit::Channel c;
          bench::LogIn(c, port, "DEMO", "chute" + std::to_string(i));
        } catch (const std::exception&) {
        }
        ++guesses;
      }
    });
  std::vector<int> idle;
  for (int i = 0; i < 1000; ++i)
    if (int fd = Connect(port); fd >= 0) idle.push_back(fd);
  const std::string oversize = OversizeFrame();
  for (int i = 0; i < 16; ++i) {
    int fd = ready[i];
    attackers.emplace_back([&, fd] {
      char buf[65536];
      while (!stop) {
        std::size_t sent = 0;
        while (sent < oversize.size()) {
          ssize_t n = ::send(fd, oversize.data() + sent, oversize.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) return;
          sent += static_cast<std::size_t>(n);
        }
        ++oversize_sent;
        if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::atomic<std::size_t> rss_peak{0};
  std::thread sampler([&] {
    while (!stop) {
      rss_peak = std::max<std::size_t>(rss_peak, StatusKiB("VmRSS"));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  bench::Latency attacked = bench::MeasureOperatorCalls(operator_channel, attack_seconds);
  stop = true;
  for (int fd : idle) ::close(fd);
  for (int fd : ready) ::shutdown(fd, SHUT_RDWR);
  for (auto& t : attackers) t.join();
  for (int fd : ready) ::close(fd);
  sampler.join();
  server.Stop();
  ParallelHellos(data.uri());
  VerificaSenhaTimes(data.uri());
  LargeFrames(data.uri());

  std::printf("quiet:    GetOperador median %.0f us, p99 %.0f us, failures %d; RSS %zu MiB\n", quiet.median_us,
              quiet.p99_us, quiet.failures, rss_quiet / 1024);
  std::printf("attacked: GetOperador median %.0f us, p99 %.0f us, failures %d; RSS peak %zu MiB\n",
              attacked.median_us, attacked.p99_us, attacked.failures, rss_peak.load() / 1024);
  std::printf("attack:   %ld guesses answered (%.1f/s) by 32 connections, %zu idle sockets, %ld oversize frames\n",
              guesses.load(), guesses.load() / (attack_seconds + 0.5), idle.size(), oversize_sent.load());
  std::printf("(RSS includes this process's attacking clients and their frames: 16 x 4 MB)\n");
  return 0;
}
