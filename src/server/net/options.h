#pragma once
// retman-server's settings: every one a command-line flag and, under the same
// name without its dashes, a key of the configuration file
// (/etc/retman/server.conf unless --config names another; INI or TOML, read
// by CLI11). The command line overrides the file; a bad value of either is
// refused at start, naming the key and the reason.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

#include "server/app.h"
#include "server/net/listener.h"

namespace server::net {

inline constexpr const char* kDefaultConfig = "/etc/retman/server.conf";

struct ServerOptions {
  std::string db = "retman.db";
  std::string db_password_file;
  std::string listen = "127.0.0.1:8211";
  std::string metrics_listen;  // empty: no metrics endpoint
  // The steps, in the order they run.
  bool init = false;
  std::string seed;
  bool check = false;
  std::string backup;
  bool no_serve = false;

  int threads = 0;
  int lock_lease = 300;
  int instance_timeout = 4;
  int idle_timeout = 3600;
  std::size_t max_frame_mib = 16;
  std::size_t read_budget_mib = 0;
  bool full_sync = false;
  std::string log_level = "info";
  std::string log_format = "plain";
  int password_checks = 2;
  int db_wait_ms = 0;
  std::string instance_id, data_dir;
  ServiceOptions service;
  ListenerOptions listener;
  std::string metrics_host;
  std::uint16_t metrics_port = 0;
};

// Declares every setting on `app`, bound to `o`, and the configuration file.
void AddOptions(CLI::App& app, ServerOptions& o);

// After parsing: checks what one value alone cannot tell and fills the
// derived fields (addresses, durations, the database password from its
// file). Returns the refusal, "key: reason", or empty.
std::string Finish(ServerOptions& o);

// A file holding a secret must be readable by its owner and group only and
// writable by its owner only: answers why not, or empty.
std::string SecretFileFault(const std::string& path);

// "host:port", "[v6]:port" or ":port" (the loopback on that port).
bool ParseListen(const std::string& text, std::string& host, std::uint16_t& port);

}  // namespace server::net
