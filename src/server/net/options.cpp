/*
 * Turns the command line and the configuration file into a filled ServerOptions. AddOptions binds
 * CLI11 options to fields of the struct, so parsing writes straight into it. Finish must run after
 * parsing: it splits the addresses, checks the secret files and converts plain numbers into the
 * durations and byte counts that the listener and the service take. Faults come back as text, an
 * empty string meaning success, and Finish stops at the first one, so the derived fields count
 * only when it returns empty. The struct has to outlive the parse, since CLI11 keeps references to
 * its members.
 */
#include "server/net/options.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kit/data/secret.h"

namespace server::net {

bool ParseListen(const std::string& text, std::string& host, std::uint16_t& port) {
  // The last colon starts the port, so the colons inside a bracketed IPv6 address stay in the
  // host.
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) host = "127.0.0.1";
  std::string p = text.substr(colon + 1);
  // One to five digits and nothing else, so stoul below can neither throw nor overflow; the signs
  // and leading spaces that stoul would take are refused here.
  if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long v = std::stoul(p);
  // Five digits still reach 99999: 65535 passes and 70000 does not. Port 0 is accepted.
  if (v > 65535) return false;
  port = static_cast<std::uint16_t>(v);
  return true;
}

// Judges the file by its type and mode bits without opening it, so one that passes may still fail
// to open later. The mask 027 covers the group's write bit and all the bits of others: 0640 & 027
// is 0 and passes, while 0644 leaves 04 and 0660 leaves 020, so both are refused.
std::string SecretFileFault(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so the type and mode judged below are those of the link's target.
  if (::stat(path.c_str(), &st) != 0) return "cannot read " + path;
  if (!S_ISREG(st.st_mode)) return path + " is not a file";
  // Its group may read it (root:retman 0640 is the service's alone), no one
  // else, and only its owner may change it.
  if (st.st_mode & 027)
    return path + " may be read or changed by others than its owner"
                  " (chmod 600, or 640 with the service's group) and is refused";
  return {};
}

// Call it before parsing, with the defaults already in `o`: capture_default_str records a field's
// value at the moment it is called, and that is what the help shows.
void AddOptions(CLI::App& app, ServerOptions& o) {
  app.set_config("--config", kDefaultConfig,
                 "configuration file, INI or TOML, keys named as the options without \"--\"; read when it "
                 "exists (a --config given must exist); the command line overrides it");
  // An unknown key in the file fails the parse, so a misspelled setting is reported instead of
  // being ignored.
  app.allow_config_extras(CLI::config_extras_mode::error);
  app.footer(std::string("Every option can be set in the configuration file (") + kDefaultConfig +
             " unless --config names another), e.g. \"db-pool = 16\". Secrets are read from files readable "
             "by the service's user only: --tls-key, --db-password-file.");

  app.add_option("--db", o.db, "SQLite file path (or sqlite:PATH), or a PostgreSQL connection string as libpq takes it "
                 "(postgresql://user@h1:p1,h2:p2/db?target_session_attrs=read-write)")
      ->capture_default_str();
  // ExistingFile only tests the path while parsing; Finish checks the file's mode and contents.
  app.add_option("--db-password-file", o.db_password_file,
                 "PostgreSQL: file holding the database password (first line), readable by its owner and group only")
      ->check(CLI::ExistingFile);
  app.add_option("--listen", o.listen, "address to serve on, host:port")->capture_default_str();
  app.add_option("--metrics-listen", o.metrics_listen,
                 "address of the HTTP endpoint with /metrics, /healthz and /readyz, host:port (\":port\": the "
                 "loopback; TLS with --tls-cert); not served unless given");
  app.add_flag("--init", o.init,
               "create the schema, or migrate an older database to this server's version in one transaction");
  // The check runs only on a value that was given, so the empty default passes.
  app.add_option("--seed", o.seed, "load a data set into an empty database")->check(CLI::IsMember({"demo"}));
  app.add_flag("--check", o.check, "verify the stock ledger; prints each problem and exits 1 if there is any");
  app.add_option("--backup", o.backup,
                 "copy the SQLite database, as it stands at one instant, to this file while it is served, and exit");
  app.add_flag("--no-serve", o.no_serve, "run the steps above and exit");
  app.add_option("--threads", o.threads,
                 "most network threads, started while calls keep the first two busy (0: one per processor)")
      ->check(CLI::Range(0, 1024))->capture_default_str();
  app.add_option("--lock-lease", o.lock_lease, "seconds an order edit lock survives without a call from its holder")
      ->check(CLI::Range(1, 86400))->capture_default_str();
  // Four beats per timeout make one each second at the default of 4, and one each half second at
  // the lower bound of 2.
  app.add_option("--instance-timeout", o.instance_timeout,
                 "seconds without a heartbeat after which this instance counts as dead to the others sharing the "
                 "database, which then free its sessions' edit locks (it beats four times as often)")
      ->check(CLI::Range(2, 3600))->capture_default_str();
  // The upper bound, 7 * 86400, is 604800 seconds, or one week.
  app.add_option("--idle-timeout", o.idle_timeout, "seconds after which a silent session is closed (0: never)")
      ->check(CLI::Range(0, 7 * 86400))->capture_default_str();
  app.add_option("--max-frame", o.max_frame_mib, "largest frame accepted or sent, in MiB")
      ->check(CLI::Range(1, 1024))->capture_default_str();
  // Finish hands a 0 on as 0 and does not work out the one and a half frames itself; with the
  // default 16 MiB frame that rule means 24 MiB.
  app.add_option("--read-budget", o.read_budget_mib,
                 "MiB all connections together may hold for large frames being read; a frame past it waits, "
                 "nothing more read from its connection (0: one and a half --max-frame)")
      ->check(CLI::Range(0, 65536))->capture_default_str();
  app.add_flag("--full-sync", o.full_sync, "SQLite: synchronous=FULL instead of NORMAL");
  app.add_option("--log-level", o.log_level, "trace, debug, info, warn, error or off")
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "off"}))->capture_default_str();
  app.add_option("--log-format", o.log_format,
                 "plain (one line per event; under systemd the journal gets the level as its priority) or "
                 "json (one object per line, for log collectors)")
      ->check(CLI::IsMember({"plain", "json"}))->capture_default_str();
  // This must stay a reference: CLI11 writes through it during the parse, after this function has
  // returned, and a local copy would be gone by then.
  ThrottleOptions& throttle = o.service.throttle;
  app.add_option("--login-free-failures", throttle.free_failures,
                 "wrong passwords of an operator or address before the next check waits")
      ->check(CLI::Range(0, 1000))->capture_default_str();
  // With a value of 2 the waits go 2, 4, 8 seconds and so on, up to --login-max-delay.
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
  app.add_option("--password-checks", o.password_checks,
                 "password checks and rehashes (Argon2id, 19 MiB each) running at once; the others wait")
      ->check(CLI::Range(1, 256))->capture_default_str();
  db::PoolOptions& pool = o.service.pool;
  // Seeds the plain integer from the pool's own default, because CLI11 is bound to the integer and
  // Finish writes it back over pool.wait. Without this line an unset --db-wait would turn the
  // pool's wait into 0. It has to come before the option captures its default.
  o.db_wait_ms = static_cast<int>(pool.wait.count());
  app.add_option("--db-pool", pool.size, "database connections the sessions share")
      ->check(CLI::Range(1, 1000))->capture_default_str();
  app.add_option("--db-wait", o.db_wait_ms, "milliseconds a call waits for a free database connection")
      ->check(CLI::Range(1, 600000))->capture_default_str();
  app.add_option("--statement-timeout", pool.connect.statement_timeout_ms,
                 "PostgreSQL: milliseconds a statement may run (0: no limit)")
      ->check(CLI::Range(0, 86400000))->capture_default_str();
  app.add_option("--lock-timeout", pool.connect.lock_timeout_ms,
                 "PostgreSQL: milliseconds a statement waits for a row another transaction holds (0: no limit)")
      ->check(CLI::Range(0, 86400000))->capture_default_str();
  app.add_option("--idle-in-transaction-timeout", pool.connect.idle_in_transaction_timeout_ms,
                 "PostgreSQL: milliseconds a transaction may stay open without a statement (0: no limit)")
      ->check(CLI::Range(0, 86400000))->capture_default_str();
  app.add_option("--max-sessions-per-operator", o.service.max_sessions_per_operator,
                 "sessions one operator may have open on this instance")
      ->check(CLI::Range(1, 100000))->capture_default_str();
  // Finish checks the characters and the length; left out, the name stays empty, which Finish
  // accepts.
  app.add_option("--instance-id", o.instance_id,
                 "this instance's name among those sharing the database, kept across restarts "
                 "(default: the one stored in --data-dir)");
  app.add_option("--data-dir", o.data_dir,
                 "folder holding the instance's name (default: the SQLite file's folder; on PostgreSQL "
                 "$STATE_DIRECTORY, else $XDG_STATE_HOME/retman-server or ~/.local/state/retman-server)");
  ListenerOptions& l = o.listener;
  app.add_option("--max-handshakes", l.max_handshakes, "connections waiting to log in at once")
      ->check(CLI::Range(1, 100000))->capture_default_str();
  app.add_option("--max-handshakes-per-address", l.max_handshakes_per_address,
                 "connections waiting to log in from one address")
      ->check(CLI::Range(1, 100000))->capture_default_str();
  app.add_option("--calls-in-flight", l.max_calls_in_flight,
                 "pipelined calls of one session served before others take their turn")
      ->check(CLI::Range(1, 100000))->capture_default_str();
  app.add_option("--tls-cert", l.tls_cert, "TLS certificate chain (PEM); every connection then speaks TLS")
      ->check(CLI::ExistingFile);
  app.add_option("--tls-key", l.tls_key,
                 "private key of --tls-cert (PEM), readable by its owner and group only")
      ->check(CLI::ExistingFile);
  app.add_flag("--allow-plaintext", l.allow_plaintext,
               "serve an address off the loopback without TLS (passwords and tickets cross the network readable)");
}

// Run it before anything reads the listener or service settings and before the first PostgreSQL
// connection, since libpq looks up PGPASSWORD when it connects. It changes the process
// environment, so it belongs before other threads start.
std::string Finish(ServerOptions& o) {
  if (!ParseListen(o.listen, o.listener.host, o.listener.port))
    return "listen: must be host:port, got \"" + o.listen + "\"";
  // The endpoint is optional, and ParseListen would refuse an empty text, so only a given address
  // is parsed.
  if (!o.metrics_listen.empty() && !ParseListen(o.metrics_listen, o.metrics_host, o.metrics_port))
    return "metrics-listen: must be host:port, got \"" + o.metrics_listen + "\"";
  if (!o.instance_id.empty() && !ValidInstanceId(o.instance_id))
    return "instance-id: letters, digits, \".-_\", up to 40";
  if (!o.listener.tls_key.empty()) {
    if (std::string fault = SecretFileFault(o.listener.tls_key); !fault.empty()) return "tls-key: " + fault;
  }
  if (!o.db_password_file.empty()) {
    // The mode is checked before the file is opened, so a password others could read is never
    // taken into use.
    if (std::string fault = SecretFileFault(o.db_password_file); !fault.empty()) return "db-password-file: " + fault;
    if (o.db.rfind("postgres", 0) != 0) return "db-password-file: only a PostgreSQL database takes a password";
    std::ifstream in(o.db_password_file);
    std::string password;
    // Only the first line counts. A file that cannot be opened leaves the string empty and is
    // refused below.
    std::getline(in, password);
    // A file saved with CRLF line ends leaves a carriage return that would otherwise become part
    // of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) return "db-password-file: " + o.db_password_file + " holds no password";
    // libpq takes it from the environment, which only this user may read,
    // so the connection URI (and any log of it) never holds it.
    ::setenv("PGPASSWORD", password.c_str(), 1);
    // setenv has made its own copy, replacing any inherited PGPASSWORD, so the local string is no
    // longer needed.
    kit::WipeSecret(password);
  }
  o.listener.threads = o.threads;
  o.listener.idle_timeout = std::chrono::seconds(o.idle_timeout);
  // MiB to bytes: 16 << 20 is 16777216.
  o.listener.max_frame = o.max_frame_mib << 20;
  o.listener.read_budget = o.read_budget_mib << 20;
  o.service.pool.wait = std::chrono::milliseconds(o.db_wait_ms);
  o.service.lock_lease_seconds = o.lock_lease;
  o.service.instance_timeout = std::chrono::seconds(o.instance_timeout);
  o.service.sqlite_full_sync = o.full_sync;
  return {};
}

}  // namespace server::net
