// retman-server's one-shot commands: schema, demo seed, ledger check.

#include "server/app.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include <fmt/format.h>

#include "server/db/transaction.h"
#include "server/schema/schema.h"
#include "server/seed/demo_seed.h"
#include "server/stock/ledger.h"

namespace server {

namespace {

// One-shot commands run alone, started by whoever looks after the database:
// no statement, lock or idle limit cuts a long seed or check short.
db::ConnectOptions OneShot() {
  db::ConnectOptions o;
  o.statement_timeout_ms = 0;
  o.lock_timeout_ms = 0;
  o.idle_in_transaction_timeout_ms = 0;
  o.application_name = "retman-server command";
  return o;
}

}  // namespace

bool ValidInstanceId(std::string_view id) {
  if (id.empty() || id.size() > 40) return false;
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

std::string DefaultDataDir() {
  namespace fs = std::filesystem;
  // systemd's StateDirectory= names the service's own folder; a user's run
  // keeps it with the user's state, never in whatever folder it started in.
  fs::path dir;
  if (const char* s = std::getenv("STATE_DIRECTORY"); s && *s) {
    const std::string_view all(s);
    dir = fs::path(std::string(all.substr(0, all.find(':'))));
  } else if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x && fs::path(x).is_absolute()) {
    dir = fs::path(x) / "retman-server";
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    dir = fs::path(h) / ".local" / "state" / "retman-server";
  } else {
    throw std::runtime_error("no folder for the instance's name: give --data-dir");
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot make " + dir.string() + " for the instance's name: " + ec.message());
  return dir.string();
}

std::string InstanceIdFrom(const std::string& data_dir) {
  namespace fs = std::filesystem;
  const fs::path file = fs::path(data_dir.empty() ? "." : data_dir) / "retman-server.instance";
  {
    std::ifstream in(file);
    std::string id;
    if (in && std::getline(in, id)) {
      if (!ValidInstanceId(id))
        throw std::runtime_error(file.string() + " holds no valid instance id (letters, digits, \".-_\", up to 40)");
      return id;
    }
  }
  // The host's name helps whoever reads INSTANCIA; the random part keeps
  // two data folders on one host apart.
  char host[64] = {};
  ::gethostname(host, sizeof host - 1);
  std::string name;
  for (const char* p = host; *p && name.size() < 24; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '-') name += *p;
  std::random_device rd;
  const std::string id = (name.empty() ? "retman" : name) + fmt::format("-{:08x}", rd());
  std::ofstream out(file, std::ios::trunc);
  if (!(out << id << "\n") || !out.flush()) throw std::runtime_error("cannot write the instance id to " + file.string());
  return id;
}

void InitSchema(const std::string& db_uri) {
  auto db = db::Open(db_uri, OneShot());
  schema::Create(*db);
}

void SeedDemo(const std::string& db_uri, const SeedOptions& options) {
  auto db = db::Open(db_uri, OneShot());
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  seed::LoadDemo(*db, options, now);
  // A freshly loaded PostgreSQL database has no statistics until autovacuum
  // comes by, and meanwhile plans the screen's joins badly.
  if (!db->dialect().is_sqlite()) db->Raw("ANALYZE");
}

std::vector<LedgerProblem> CheckLedger(const std::string& db_uri) {
  auto db = db::Open(db_uri, OneShot());
  db::Transaction tx(*db, false);
  auto problems = ledger::Check(*db);
  tx.Commit();
  return problems;
}

}  // namespace server
