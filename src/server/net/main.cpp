// retman-server: the application server of the withdrawal screens.
//
// Prepares the database when asked (--init, --seed demo, --check) and then
// serves it until SIGINT or SIGTERM, unless --no-serve is given.

#include <CLI/CLI.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <string>

#include "server/app.h"
#include "server/auth/password.h"
#include "server/net/listener.h"
#include "server/net/log_format.h"

namespace {

// "host:port", "[v6]:port" or ":port" (any address on that port is not
// offered: an empty host means the loopback).
bool ParseListen(const std::string& text, std::string& host, std::uint16_t& port) {
  // The last colon splits host from port, since an IPv6 host has colons of its own: "[::1]:8211"
  // gives host "::1" and port 8211.
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  // The host is overwritten before the port is checked, so a caller must not use it after a false
  // return.
  host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) host = "127.0.0.1";
  std::string p = text.substr(colon + 1);
  // Five digits at most, and nothing but digits, so stoul below can neither throw nor overflow.
  // "70000" gets past this test and fails the 65535 one.
  if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long v = std::stoul(p);
  if (v > 65535) return false;
  port = static_cast<std::uint16_t>(v);
  return true;
}

}  // namespace

// Parses the options, sets up the log, runs the requested database steps, then serves until a
// signal. Returns 0 after a normal stop or --no-serve, 1 for ledger problems or an exception, and
// 2 for a bad --listen or --instance-id; the parser has its own codes for the errors it finds.
int main(int argc, char** argv) {
  CLI::App app{
      "retman-server: application server of the withdrawal screens.\n"
      "Steps run in this order: --init, --seed, --check, then serving.\n"
      "Serving follows unless --no-serve is given, or --check found problems."};
  // The initial values are the options' defaults. capture_default_str copies the current value
  // into the help text when the option is added, so a variable must hold its default before its
  // add_option call.
  std::string db = "retman.db";
  std::string listen = "127.0.0.1:8211";
  bool init = false, no_serve = false, check = false, full_sync = false;
  std::string seed;
  int threads = 0;
  int lock_lease = 300;
  int instance_timeout = 4;
  int idle_timeout = 3600;
  std::size_t max_frame_mib = 16;
  std::string log_level = "info";
  // The login options below write straight into this struct, so their defaults are the ones
  // ThrottleOptions sets.
  server::ThrottleOptions throttle;
  int password_checks = 2;
  app.add_option("--db", db, "SQLite file path (or sqlite:PATH), or a PostgreSQL connection string as libpq takes it "
                 "(postgresql://user@h1:p1,h2:p2/db?target_session_attrs=read-write)")
      ->capture_default_str();
  app.add_option("--listen", listen, "address to serve on, host:port")->capture_default_str();
  app.add_flag("--init", init, "create the schema (existing tables are kept)");
  app.add_option("--seed", seed, "load a data set into an empty database")->check(CLI::IsMember({"demo"}));
  app.add_flag("--check", check, "verify the stock ledger; prints each problem and exits 1 if there is any");
  app.add_flag("--no-serve", no_serve, "run the steps above and exit");
  app.add_option("--threads", threads, "most network threads, started while calls keep the first two busy (0: one per processor)")->check(CLI::Range(0, 1024))
      ->capture_default_str();
  app.add_option("--lock-lease", lock_lease, "seconds an order edit lock survives without a call from its holder")
      ->check(CLI::Range(1, 86400))->capture_default_str();
  app.add_option("--instance-timeout", instance_timeout,
                 "seconds without a heartbeat after which this instance counts as dead to the others sharing the "
                 "database, which then free its sessions' edit locks (it beats four times as often)")
      ->check(CLI::Range(2, 3600))->capture_default_str();
  app.add_option("--idle-timeout", idle_timeout, "seconds after which a silent session is closed (0: never)")
      ->check(CLI::Range(0, 7 * 86400))->capture_default_str();
  app.add_option("--max-frame", max_frame_mib, "largest frame accepted or sent, in MiB")
      ->check(CLI::Range(1, 1024))->capture_default_str();
  app.add_flag("--full-sync", full_sync, "SQLite: synchronous=FULL instead of NORMAL");
  app.add_option("--log-level", log_level, "trace, debug, info, warn, error or off")
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "off"}))->capture_default_str();
  app.add_option("--login-free-failures", throttle.free_failures,
                 "wrong passwords of an operator or address before the next check waits")
      ->check(CLI::Range(0, 1000))->capture_default_str();
  app.add_option("--login-delay", throttle.base_delay_seconds,
                 "seconds the first held-back check waits; doubled at each further failure")
      ->check(CLI::Range(0, 3600))->capture_default_str();
  app.add_option("--login-max-delay", throttle.max_delay_seconds, "longest wait between two checks, in seconds")
      ->check(CLI::Range(0, 86400))->capture_default_str();
  app.add_option("--login-lockout-failures", throttle.lockout_failures,
                 "wrong passwords that lock an operator out (even the right password is refused)")
      ->check(CLI::Range(1, 100000))->capture_default_str();
  app.add_option("--peer-free-failures", throttle.peer_free_failures,
                 "wrong passwords from one address before its next check waits")
      ->check(CLI::Range(0, 100000))->capture_default_str();
  app.add_option("--peer-lockout-failures", throttle.peer_lockout_failures,
                 "wrong passwords from one address that lock the address out")
      ->check(CLI::Range(1, 1000000))->capture_default_str();
  app.add_option("--login-lockout", throttle.lockout_seconds, "seconds a lock-out lasts")
      ->check(CLI::Range(1, 7 * 86400))->capture_default_str();
  // This bounds memory as well as processor load: the default two checks take 38 MiB together, the
  // upper limit of 256 would take 4864 MiB.
  app.add_option("--password-checks", password_checks,
                 "password checks and rehashes (Argon2id, 19 MiB each) running at once; the others wait")
      ->check(CLI::Range(1, 256))->capture_default_str();
  server::ServiceOptions service_options;
  // The parser fills a plain int that starts from the pool's own default; it is turned back into a
  // duration before the service is made.
  int db_wait_ms = static_cast<int>(service_options.pool.wait.count());
  std::string instance_id, data_dir;
  app.add_option("--db-pool", service_options.pool.size, "database connections the sessions share")
      ->check(CLI::Range(1, 1000))->capture_default_str();
  app.add_option("--db-wait", db_wait_ms, "milliseconds a call waits for a free database connection")
      ->check(CLI::Range(1, 600000))->capture_default_str();
  app.add_option("--statement-timeout", service_options.pool.connect.statement_timeout_ms,
                 "PostgreSQL: milliseconds a statement may run (0: no limit)")
      ->check(CLI::Range(0, 86400000))->capture_default_str();
  app.add_option("--lock-timeout", service_options.pool.connect.lock_timeout_ms,
                 "PostgreSQL: milliseconds a statement waits for a row another transaction holds (0: no limit)")
      ->check(CLI::Range(0, 86400000))->capture_default_str();
  app.add_option("--idle-in-transaction-timeout", service_options.pool.connect.idle_in_transaction_timeout_ms,
                 "PostgreSQL: milliseconds a transaction may stay open without a statement (0: no limit)")
      ->check(CLI::Range(0, 86400000))->capture_default_str();
  app.add_option("--max-sessions-per-operator", service_options.max_sessions_per_operator,
                 "sessions one operator may have open on this instance")
      ->check(CLI::Range(1, 100000))->capture_default_str();
  app.add_option("--instance-id", instance_id,
                 "this instance's name among those sharing the database, kept across restarts "
                 "(default: the one stored in --data-dir)");
  app.add_option("--data-dir", data_dir,
                 "folder holding the instance's name (default: the SQLite file's folder, or the current one)");
  server::net::ListenerOptions options;
  app.add_option("--max-handshakes", options.max_handshakes, "connections waiting to log in at once")
      ->check(CLI::Range(1, 100000))->capture_default_str();
  app.add_option("--max-handshakes-per-address", options.max_handshakes_per_address,
                 "connections waiting to log in from one address")
      ->check(CLI::Range(1, 100000))->capture_default_str();
  app.add_option("--calls-in-flight", options.max_calls_in_flight,
                 "pipelined calls of one session served before others take their turn")
      ->check(CLI::Range(1, 100000))->capture_default_str();
  // The parser checks that the file exists, not what is in it. A certificate without its key, or
  // the reverse, passes here and makes listener.Start throw.
  app.add_option("--tls-cert", options.tls_cert, "TLS certificate chain (PEM); every connection then speaks TLS")
      ->check(CLI::ExistingFile);
  app.add_option("--tls-key", options.tls_key, "private key of --tls-cert (PEM)")->check(CLI::ExistingFile);
  app.add_flag("--allow-plaintext", options.allow_plaintext,
               "serve an address off the loopback without TLS (passwords and tickets cross the network readable)");
  // The macro returns from main on --help or a bad value, so in those cases neither the log nor
  // the database is touched.
  CLI11_PARSE(app, argc, argv);

  // The log goes to stderr: stdout carries the answers tools read (the
  // "listening" line, the ledger check).
  // Messages carry what peers sent: escaped, so each event stays one line.
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  sink->set_formatter(server::net::EscapingFormatter());
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", sink));
  // The option accepts only the six names listed above, so from_str does not meet an unknown one.
  spdlog::set_level(spdlog::level::from_str(log_level));

  // Writes the host and port directly into the listener's options. Port 0 is accepted and lets the
  // system choose one.
  if (!ParseListen(listen, options.host, options.port)) {
    std::cerr << "retman-server: --listen must be host:port, got \"" << listen << "\"\n";
    return 2;
  }
  options.threads = threads;
  // Zero stays zero, which the listener takes as never closing a silent session.
  options.idle_timeout = std::chrono::seconds(idle_timeout);
  // MiB to bytes: 16 becomes 16777216. The range check caps the option at 1024, so the result is
  // at most 1 GiB.
  options.max_frame = max_frame_mib << 20;

  try {
    // The order lets one command prepare a new database: the schema must exist before the data set
    // is loaded, and the check then covers what was just loaded.
    if (init) {
      server::InitSchema(db);
      spdlog::info("schema ready");
    }
    // The parser accepts no value but "demo", so any text here means that data set.
    if (!seed.empty()) {
      server::SeedDemo(db);
    }
    if (check) {
      auto problems = server::CheckLedger(db);
      for (const auto& p : problems)
        std::cout << p.position << ": " << p.what << " stored " << p.stored << ", movements give "
                  << p.from_movements << "\n";
      // Returns before the serving part, so a run that finds the ledger wrong does not go on to
      // serve it. With no problems found, --check falls through to serving like the other steps.
      if (!problems.empty()) {
        std::cout << problems.size() << " ledger problem(s)\n";
        return 1;
      }
      std::cout << "ledger sound\n";
    }
    if (no_serve) return 0;

    // The signals are taken by this thread alone, waiting in sigwait, so the
    // pool threads never run a handler.
    sigset_t stop_signals;
    // Blocked before the service and listener exist because a new thread inherits the mask of the
    // one creating it. A pool thread with SIGTERM unblocked could receive it, and the default
    // action would end the process without listener.Stop. A signal arriving during start-up stays
    // pending until sigwait takes it.
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Writing to a socket whose peer has gone would otherwise raise SIGPIPE and end the process;
    // ignored, the write just fails with an error.
    std::signal(SIGPIPE, SIG_IGN);

    // Checked here and not by the parser, so a bad name is reported only after the database steps
    // have run, and not at all with --no-serve.
    if (!instance_id.empty() && !server::ValidInstanceId(instance_id)) {
      std::cerr << "retman-server: --instance-id takes letters, digits, \".-_\", up to 40\n";
      return 2;
    }
    if (instance_id.empty()) {
      if (data_dir.empty() && db.rfind("postgres", 0) != 0) {
        // Drops the seven characters of "sqlite:" if present. "sqlite:/srv/data/retman.db" gives
        // the folder /srv/data; the default "retman.db" has no parent and gives ".".
        std::string path = db.rfind("sqlite:", 0) == 0 ? db.substr(7) : db;
        auto parent = std::filesystem::path(path).parent_path();
        data_dir = parent.empty() ? "." : parent.string();
      }
      instance_id = server::InstanceIdFrom(data_dir);
    }
    // The fields from here on were parsed into separate variables; the pool size, the statement
    // timeouts and the session limit were already written into service_options by the parser.
    service_options.instance_id = instance_id;
    service_options.pool.wait = std::chrono::milliseconds(db_wait_ms);
    service_options.lock_lease_seconds = lock_lease;
    service_options.instance_timeout = std::chrono::seconds(instance_timeout);
    service_options.sqlite_full_sync = full_sync;
    service_options.throttle = throttle;
    // Set before the listener can accept a login, so the limit holds from the first password
    // check.
    server::auth::SetMaxConcurrentChecks(password_checks);
    // Declared before the listener, so it is destroyed after it on a return or an exception: the
    // listener's connections use the service until they are gone.
    std::unique_ptr<server::Service> service = server::MakeService(db, service_options);
    server::net::Listener listener(*service, options);
    // On return the socket is bound and the network threads are started, so port() below gives the
    // real port even when 0 was asked for.
    listener.Start();
    // Tools that start the server on port 0 read the chosen port from here.
    std::printf("listening %s:%u\n", options.host.c_str(), static_cast<unsigned>(listener.port()));
    // Output to a pipe is fully buffered: without the flush, a tool waiting for this line would
    // not see it while the server runs.
    std::fflush(stdout);
    int sig = 0;
    // The main thread sleeps here for as long as the server serves; sigwait takes the pending
    // signal and stores its number in sig.
    sigwait(&stop_signals, &sig);
    spdlog::info("signal {}: stopping", sig);
    // Waits for calls in progress and ends the network threads while the service still exists. The
    // listener's destructor calls Stop again, which then returns at once.
    listener.Stop();
    return 0;
  } catch (const std::exception& e) {
    // Reached from the database steps as well as from serving: a failed bind, an unusable
    // certificate or a database error ends here with exit code 1.
    std::cerr << "retman-server: " << e.what() << "\n";
    return 1;
  }
}
