// retman-server and retman-host as the operator runs them: separate
// processes over loopback, a fresh SQLite database seeded with the demo
// plant, the host logging in as the demo operator with a password file.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_certificates.h"

// POSIX has the program declare this itself. Process reads it to hand its child a copy of the
// test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Besides a plain exit status, `code` may be 128 plus a signal number (137 after SIGKILL, which is
// 9), -2 when Wait ran out of time, or -1 when there was no child left to reap.
struct Exit {
  int code = -1;
  std::string output;  // stdout and stderr together
};

// Owns one child process and the log it writes to. `pid_` is positive just while the child is
// unreaped; every path that reaps it sets -1, so no later call signals or waits for a process id
// the system may have reused. The destructor stops the child, so a test that leaves early through
// an ASSERT does not leave one running.
class Process {
 public:
  // A failed spawn does not throw: it shows as Started() being false, and Wait then returns code
  // -1. The program path is used as given, without a search through PATH.
  Process(const std::vector<std::string>& argv, const fs::path& log, const std::vector<std::string>& extra_env = {}) {
    std::vector<char*> args;
    // posix_spawn wants non-const pointers but leaves the strings alone. They belong to the
    // caller's `argv`, which outlives the call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_store;
    // The extra settings replace inherited ones of the same name.
    auto key = [](const std::string& e) { return e.substr(0, e.find('=') + 1); };
    // The key keeps its '=', so names are compared whole: an extra "DISPLAY=" drops an inherited
    // "DISPLAY=:0" and leaves "WAYLAND_DISPLAY=..." in place.
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      bool replaced = false;
      for (const auto& x : extra_env) replaced = replaced || key(x) == key(entry);
      if (!replaced) env_store.push_back(std::move(entry));
    }
    for (const auto& e : extra_env) env_store.push_back(e);
    // Pointers are taken once `env_store` is complete, since a further push_back could move the
    // strings and leave them dangling.
    std::vector<char*> env;
    for (auto& e : env_store) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added: descriptor 1 is opened on the log, then
    // duplicated onto 2. Both share one file offset, so neither stream overwrites the other.
    // O_TRUNC keeps the output of an earlier process with the same log name out of this one's.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn returns an error number and may leave the pid undefined on failure, hence the
    // explicit -1.
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    log_ = log;
  }
  ~Process() { Stop(); }
  bool Started() const { return pid_ > 0; }
  // Not a pure query: on finding the child ended it reaps it and drops the exit status, so a Wait
  // after that reports -1.
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }
  // Waits for the end; kills the process when it overruns.
  Exit Wait(std::chrono::seconds limit) {
    Exit e;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // waitpid has no time limit of its own, so it is polled without blocking. The deadline is
    // looked at after it, so a child that has just ended still gets its real code.
    while (pid_ > 0) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        e.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        Stop();
        e.code = -2;
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    // The log is read once the child is gone, after an overrun too, so a failure message can show
    // how far it came.
    std::ifstream in(log_);
    std::stringstream ss;
    ss << in.rdbuf();
    e.output = ss.str();
    return e;
  }
  // Asks with SIGTERM and gives the child 250 polls of 20 ms, about 5 seconds, to close down
  // before SIGKILL. With no child it does nothing, so calling it twice, or before the destructor,
  // does no harm.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 250 && Running(); ++i) std::this_thread::sleep_for(20ms);
    // Running() clears `pid_` when it reaps, so a positive value means the child outlasted the
    // wait. The blocking waitpid after SIGKILL keeps it from staying behind as a zombie.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  fs::path log_;
};

// Binding to port 0 lets the kernel choose an unused port, and getsockname reads the choice back.
// The socket is closed before returning so that the server can bind the number itself.
int FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// Probes by really connecting, then hangs up without sending a byte; the server sees each
// successful probe as a short connection.
bool Accepts(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

class HostServer : public ::testing::Test {
 protected:
  // The empty function adds no arguments, which leaves the server on loopback without TLS.
  static void SetUpTestSuite() { StartServer({}); }
  // `serving` gives the server's further arguments, once the folder exists.
  static void StartServer(const std::function<std::vector<std::string>()>& serving) {
    // A folder of its own: a reused process id must not find an old database.
    std::string pattern = (fs::temp_directory_path() / "retman-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // mkdtemp has replaced the X's inside `pattern` itself, so this is the name of the folder it
    // made.
    dir_ = pattern;
    db_ = (dir_ / "e2e.db").string();
    // Seeding is a run of its own that must end with 0 before the serving process opens the same
    // database; --no-serve is what lets it end.
    Process init({RETMAN_SERVER_BIN, "--db", db_, "--init", "--seed", "demo", "--no-serve"}, dir_ / "init.log");
    Exit e = init.Wait(120s);
    ASSERT_EQ(e.code, 0) << e.output;
    port_ = FreePort();
    std::vector<std::string> argv = {RETMAN_SERVER_BIN, "--db", db_, "--listen", "127.0.0.1:" + std::to_string(port_)};
    // Called here and not by the caller because the arguments may name files that have to be
    // created inside `dir_` first, as the TLS suite's certificates are.
    if (serving) {
      std::vector<std::string> more = serving();
      argv.insert(argv.end(), more.begin(), more.end());
    }
    server_ = new Process(argv, dir_ / "server.log");
    ASSERT_TRUE(server_->Started());
    // A slow machine may take a while to open the database: wait for the
    // socket, not for a fixed time, within a generous bound.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Running() in the condition ends the wait as soon as the server dies, so a failed start is
    // not held up for the whole minute.
    while (!Accepts(port_) && server_->Running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(Accepts(port_)) << "retman-server is not listening on " << port_;
  }
  static void TearDownTestSuite() {
    // Deleting stops the server before its folder goes. After a set-up that failed early the
    // pointer is null, which delete accepts.
    delete server_;
    server_ = nullptr;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Every call rewrites the same file, so the password holds for one host run at a time.
  static fs::path PasswordFile(const std::string& password) {
    fs::path p = dir_ / "password";
    std::ofstream(p) << password << "\n";
    ::chmod(p.c_str(), 0600);
    return p;
  }

  // Runs the host to its end, at most 90 seconds. `name` only picks the log file; the settings
  // file is the same for all runs, so a test that needs certain settings writes them just before.
  static Exit RunHost(const std::string& password, const std::vector<std::string>& extra, const std::string& name) {
    std::vector<std::string> argv = {RETMAN_HOST_BIN, "--server", "127.0.0.1:" + std::to_string(port_), "--db", db_,
                                     "--operator", "DEMO", "--password-file", PasswordFile(password).string(),
                                     "--settings", (dir_ / "host.ini").string(), "--branch", "0001"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // A fixed 1280x800 screen, so maximised windows and screenshots are alike
    // everywhere; the real X server when tests/x11/run-under-xvfb runs this.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool x11 = platform && std::string(platform) == "xcb";
    Process host(argv, dir_ / (name + ".log"),
                 {x11 ? std::string("QT_QPA_PLATFORM=xcb") : "QT_QPA_PLATFORM=offscreen:configfile=" RETMAN_OFFSCREEN_CONFIG});
    return host.Wait(90s);
  }

  // Copies a screenshot where the build keeps them and checks it is a picture
  // of something (not one flat colour).
  static void KeepAndCheck(const fs::path& png, const std::string& name, int min_width, int min_height) {
    ASSERT_TRUE(fs::exists(png)) << png;
    // An unset or empty variable falls back to the folder fixed at build time.
    const char* own = std::getenv("RETMAN_SCREENSHOT_DIR");
    const fs::path keep = own && *own ? fs::path(own) : fs::path(RETMAN_SCREENSHOTS);
    fs::create_directories(keep);
    fs::copy_file(png, keep / name, fs::copy_options::overwrite_existing);
    QImage img(QString::fromStdString(png.string()));
    ASSERT_FALSE(img.isNull());
    EXPECT_GE(img.width(), min_width);
    EXPECT_GE(img.height(), min_height);
    // Every seventh pixel both ways is compared with the corner, stopping at the first difference:
    // at most 115 x 72 = 8280 reads for an 800x500 picture.
    QRgb first = img.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < img.height() && !varied; y += 7)
      for (int x = 0; x < img.width() && !varied; x += 7) varied = img.pixel(x, y) != first;
    EXPECT_TRUE(varied);
  }

  static inline fs::path dir_;
  static inline std::string db_;
  static inline int port_ = 0;
  static inline Process* server_ = nullptr;
};

TEST_F(HostServer, LogsInAndShowsTheMainWindow) {
  fs::path png = dir_ / "main.png";
  Exit e = RunHost("demo123", {"--screenshot", png.string()}, "main");
  ASSERT_EQ(e.code, 0) << e.output;
  KeepAndCheck(png, "e2e_main_window.png", 800, 500);
  // The password is in no log and no settings file.
  EXPECT_EQ(e.output.find("demo123"), std::string::npos);
  std::ifstream ini(dir_ / "host.ini");
  std::stringstream ss;
  ss << ini.rdbuf();
  EXPECT_EQ(ss.str().find("demo123"), std::string::npos);
  EXPECT_NE(ss.str().find("DEMO"), std::string::npos);  // the last operator is remembered
}

TEST_F(HostServer, HelpAndVersionNeedNoDisplay) {
  struct Case {
    const char* argument;
    const char* printed;
  };
  // The version is matched with its line end, so a longer number that merely starts the same does
  // not pass.
  for (const Case& k : {Case{"--help", "--open-withdrawal <SPEC>"}, Case{"-h", "--password-file <FILE>"},
                        Case{"--version", "retman-host " RETMAN_VERSION "\n"}}) {
    SCOPED_TRACE(k.argument);
    // No X server, no Wayland, no Qt platform chosen.
    Process host({RETMAN_HOST_BIN, k.argument}, dir_ / "help.log",
                 {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XAUTHORITY=/nonexistent"});
    Exit e = host.Wait(30s);
    EXPECT_EQ(e.code, 0) << e.output;
    EXPECT_NE(e.output.find(k.printed), std::string::npos) << e.output;
  }
}

TEST_F(HostServer, AWrongPasswordIsRefusedByTheServer) {
  fs::path png = dir_ / "refused.png";
  Exit e = RunHost("wrong-password", {"--screenshot", png.string()}, "refused");
  EXPECT_EQ(e.code, 1) << e.output;
  EXPECT_NE(e.output.find("Operador ou senha inválidos."), std::string::npos) << e.output;
  // No picture means the host never got as far as its screenshot.
  EXPECT_FALSE(fs::exists(png));
}

TEST_F(HostServer, OpensTheWithdrawalScreenAsAChildWindow) {
  fs::path png = dir_ / "withdrawal.png";
  Exit e = RunHost("demo123", {"--open-withdrawal", "1", "--screenshot", png.string()}, "withdrawal");
  ASSERT_EQ(e.code, 0) << e.output;
  KeepAndCheck(png, "e2e_withdrawal_child.png", 800, 500);
}

TEST_F(HostServer, OpensTheWithdrawalScreenWithTheHostsOrderLoaded) {
  fs::path png = dir_ / "withdrawal_order.png";
  Exit e = RunHost("demo123", {"--open-withdrawal", "59:0000001001/A", "--screenshot", png.string()},
                   "withdrawal_order");
  ASSERT_EQ(e.code, 0) << e.output;
  KeepAndCheck(png, "e2e_withdrawal_order.png", 800, 500);
}

TEST_F(HostServer, FromTheWeighingConfirmationTheScreenIsMaximisedAndModal) {
  fs::path png = dir_ / "withdrawal_weighing.png";
  Exit e = RunHost("demo123", {"--open-withdrawal", "74:0000001001/A:pesagem", "--screenshot", png.string()},
                   "withdrawal_weighing");
  ASSERT_EQ(e.code, 0) << e.output;
  // The screenshot is of the active modal window: the screen itself, as
  // large as the host's screen allows rather than a child of the main window.
  KeepAndCheck(png, "e2e_withdrawal_weighing.png", 800, 500);
  QImage img(QString::fromStdString(png.string()));
  // The 800 asked above would also fit a child window; 1000 of the screen's 1280 pixels asks for a
  // nearly full width.
  EXPECT_GE(img.width(), 1000);
}

// Off the loopback the server speaks TLS, or the clear only when told.
TEST_F(HostServer, TheServerServesOffTheLoopbackInTheClearOnlyWhenTold) {
  Process refused({RETMAN_SERVER_BIN, "--db", db_, "--listen", "0.0.0.0:0"}, dir_ / "clear.log");
  Exit e = refused.Wait(30s);
  EXPECT_EQ(e.code, 1) << e.output;
  EXPECT_NE(e.output.find("retman-server: refusing to serve 0.0.0.0:0 without TLS: passwords and tickets would "
                          "cross the network in the clear (give --tls-cert and --tls-key, or --allow-plaintext "
                          "to accept that)"),
            std::string::npos)
      << e.output;
  Process allowed({RETMAN_SERVER_BIN, "--db", db_, "--listen", "0.0.0.0:0", "--allow-plaintext"},
                  dir_ / "clear-allowed.log");
  std::string log;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // This server keeps running, so its log is read again and again instead of waiting for an exit.
  // The warning checked afterwards must be in the log by the time the listening line is.
  while (log.find("listening 0.0.0.0:") == std::string::npos && allowed.Running() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    std::ifstream in(dir_ / "clear-allowed.log");
    std::stringstream ss;
    ss << in.rdbuf();
    log = ss.str();
  }
  EXPECT_NE(log.find("IN THE CLEAR"), std::string::npos) << log;
  allowed.Stop();
}

// The server in TLS with a throwaway authority; the host reaches it as its
// ini says ([server] tls, ca_file).
class HostServerTls : public HostServer {
 protected:
  static void SetUpTestSuite() {
    // Hides the base suite's set-up. The lambda runs inside StartServer, when `dir_` already names
    // the new folder, and keeps the certificates for the tests.
    StartServer([] {
      certs_ = rpctest::MakeTestCertificates(dir_);
      return std::vector<std::string>{"--tls-cert", certs_.cert, "--tls-key", certs_.key};
    });
  }
  // Replaces the whole file, so nothing from an earlier host run or case carries over, such as a
  // `tls_name`.
  static void WriteIni(const std::string& server_section) {
    std::ofstream(dir_ / "host.ini") << "[server]\n" << server_section;
  }
  static inline rpctest::TestCertificates certs_;
};

TEST_F(HostServerTls, TheHostTrustingTheServersAuthorityLogsIn) {
  WriteIni("tls=true\nca_file=" + certs_.ca + "\n");
  fs::path png = dir_ / "tls.png";
  Exit e = RunHost("demo123", {"--screenshot", png.string()}, "tls");
  ASSERT_EQ(e.code, 0) << e.output;
  KeepAndCheck(png, "e2e_main_window_tls.png", 800, 500);
  std::ifstream in(dir_ / "server.log");
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("threads, TLS"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("opened for DEMO from 127.0.0.1"), std::string::npos) << log.str();
}

TEST_F(HostServerTls, TheHostRefusesAServerItCannotVerifyOrThatIsNotTls) {
  struct Case {
    const char* name;
    std::string ini;
    std::string printed;
  };
  const std::string refused = "certificado do servidor não confiável: self-signed certificate in certificate chain";
  // The second case gives only `ca_file` and still expects a certificate error, so naming an
  // authority must be enough to make the host use TLS.
  const Case cases[] = {
      {"the system's authorities", "tls=true\n", refused},
      {"another authority", "ca_file=" + certs_.other_ca + "\n", refused},
      {"another name", "tls=true\nca_file=" + certs_.ca + "\ntls_name=outro.exemplo\n",
       "certificado do servidor não confiável: o certificado não é de outro.exemplo"},
      {"in the clear", "tls=false\n", "o servidor só aceita conexões TLS"},
  };
  for (const Case& c : cases) {
    WriteIni(c.ini);
    fs::path png = dir_ / "tls-refused.png";
    Exit e = RunHost("demo123", {"--screenshot", png.string()}, "tls-refused");
    EXPECT_EQ(e.code, 1) << c.name << ": " << e.output;
    EXPECT_NE(e.output.find(c.printed), std::string::npos) << c.name << ": " << e.output;
    EXPECT_FALSE(fs::exists(png)) << c.name;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // QImage needs a GUI application to read PNGs; no window is shown. The
  // host's platform is read first (RunHost passes it on).
  const QByteArray host_platform = qgetenv("QT_QPA_PLATFORM");
  // Qt reads the variable while constructing the application, so it is set before and put back
  // after; RunHost then sees the operator's choice and not this one.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (host_platform.isEmpty()) {
    qunsetenv("QT_QPA_PLATFORM");
  } else {
    qputenv("QT_QPA_PLATFORM", host_platform);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
