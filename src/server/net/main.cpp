// retman-server: the application server of the withdrawal screens.
//
// Prepares the database when asked (--init, --seed demo, --check) and then
// serves it until SIGINT or SIGTERM, unless --no-serve is given. Settings
// come from the command line over the configuration file (net/options.h).

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <string>

#include "server/app.h"
#include "server/auth/password.h"
#include "server/log/context.h"
#include "server/net/health.h"
#include "server/net/listener.h"
#include "server/net/log_sinks.h"
#include "server/net/options.h"
#include "server/schema/migrations.h"

namespace {

// The instance's name: given, or kept in the data folder (by default the
// SQLite file's, or the user's or service's state folder on PostgreSQL).
std::string InstanceId(server::net::ServerOptions& o) {
  if (!o.instance_id.empty()) return o.instance_id;
  if (const std::string path = server::SqliteFileOf(o.db); o.data_dir.empty() && !path.empty()) {
    auto parent = std::filesystem::path(path).parent_path();
    o.data_dir = parent.empty() ? "." : parent.string();
  } else if (o.data_dir.empty()) {
    o.data_dir = server::DefaultDataDir();
  }
  return server::InstanceIdFrom(o.data_dir);
}

int Serve(server::net::ServerOptions& o) {
  // The signals are taken by this thread alone, waiting in sigwait, so the
  // pool threads never run a handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  o.service.instance_id = InstanceId(o);
  server::log::Instance() = o.service.instance_id;
  server::auth::SetMaxConcurrentChecks(o.password_checks);
  std::unique_ptr<server::Service> service = server::MakeService(o.db, o.service);
  server::net::Listener listener(*service, o.listener);
  listener.Start();
  std::optional<server::net::HealthServer> health;
  if (!o.metrics_listen.empty()) {
    health.emplace(*service, server::net::HealthOptions{o.metrics_host, o.metrics_port, o.listener.tls_cert,
                                                        o.listener.tls_key, o.listener.allow_plaintext});
    health->Start();
  }
  // Tools that start the server on port 0 read the chosen ports from here.
  std::printf("listening %s:%u\n", o.listener.host.c_str(), static_cast<unsigned>(listener.port()));
  if (health) std::printf("metrics %s:%u\n", o.metrics_host.c_str(), static_cast<unsigned>(health->port()));
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop_signals, &sig);
  // Calls in progress finish and their answers are sent; each session then
  // ends (its edit locks given back) and says so in the log.
  spdlog::info("signal {}: stopping", sig);
  listener.Stop();
  if (health) health->Stop();
  spdlog::info("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Frame buffers of a MiB and more are mapped for themselves and given back
  // to the system when freed. glibc would otherwise raise this threshold after
  // the first large free, and every thread's arena would then keep its own
  // large frames resident: the read budget bounds the frames held at once,
  // and this keeps the memory held the same.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  CLI::App app{
      "retman-server: application server of the withdrawal screens.\n"
      "Steps run in this order: --init, --seed, --check, --backup, then serving.\n"
      "Serving follows unless --no-serve or --backup is given, or --check found problems."};
  server::net::ServerOptions o;
  server::net::AddOptions(app, o);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    if (code != 0)
      std::cerr << "retman-server: settings are read from " << app.get_config_ptr()->as<std::string>()
                << " and the command line; nothing was started\n";
    return code;
  }
  if (std::string fault = server::net::Finish(o); !fault.empty()) {
    std::cerr << "retman-server: " << fault << "\n";
    return 2;
  }
  server::net::SetUpLog(o.log_format, o.log_level);

  try {
    if (o.init) {
      server::InitSchema(o.db);
      spdlog::info("schema ready at version {}", server::schema::CurrentVersion());
    }
    if (!o.seed.empty()) server::SeedDemo(o.db);
    if (o.check) {
      auto problems = server::CheckLedger(o.db);
      for (const auto& p : problems)
        std::cout << p.position << ": " << p.what << " stored " << p.stored << ", movements give "
                  << p.from_movements << "\n";
      if (!problems.empty()) {
        std::cout << problems.size() << " ledger problem(s)\n";
        return 1;
      }
      std::cout << "ledger sound\n";
    }
    if (!o.backup.empty()) {
      auto copied = server::BackupDatabase(o.db, o.backup);
      std::cout << "backup written to " << o.backup << " (" << copied.pages << " pages of " << copied.page_size
                << " bytes)\n";
      return 0;
    }
    if (o.no_serve) return 0;
    return Serve(o);
  } catch (const std::exception& e) {
    std::cerr << "retman-server: " << e.what() << "\n";
    return 1;
  }
}
