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
#include <sqlite3.h>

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

std::string SqliteFileOf(const std::string& db_uri) {
  if (db_uri.rfind("postgresql://", 0) == 0 || db_uri.rfind("postgres://", 0) == 0) return {};
  return db_uri.rfind("sqlite:", 0) == 0 ? db_uri.substr(7) : db_uri;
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

namespace server {

namespace {

// A sqlite3 handle closed on every path.
struct SqliteHandle {
  sqlite3* db = nullptr;
  ~SqliteHandle() { sqlite3_close_v2(db); }
  std::string Error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
};

void OpenForBackup(SqliteHandle& h, const std::string& path, int flags) {
  if (sqlite3_open_v2(path.c_str(), &h.db, flags, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open " + path + ": " + h.Error());
  sqlite3_busy_timeout(h.db, 5000);
}

// The first column of a pragma's first row, as text ("" when none).
std::string PragmaText(SqliteHandle& h, const char* pragma) {
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(h.db, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
      sqlite3_column_text(st, 0))
    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  return out;
}

}  // namespace

BackupResult BackupDatabase(const std::string& db_uri, const std::string& file) {
  namespace fs = std::filesystem;
  const std::string source_path = SqliteFileOf(db_uri);
  if (source_path.empty())
    throw std::runtime_error("--backup copies a SQLite database; back PostgreSQL up with pg_dump (see the README)");
  if (file.empty()) throw std::runtime_error("--backup needs the file to write");
  if (fs::exists(file) && fs::equivalent(file, source_path))
    throw std::runtime_error("--backup would write over the database itself");
  const std::string partial = file + ".partial";
  std::error_code ec;
  fs::remove(partial, ec);
  BackupResult result;
  {
    SqliteHandle source, copy;
    // Read-write so a database in WAL mode opens whether or not its server
    // runs; the backup itself only reads it.
    OpenForBackup(source, source_path, SQLITE_OPEN_READWRITE);
    OpenForBackup(copy, partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* backup = sqlite3_backup_init(copy.db, "main", source.db, "main");
    if (!backup) throw std::runtime_error("cannot start the backup: " + copy.Error());
    // All pages in one step: one read transaction, so the copy is the
    // database at that instant while writers go on in the WAL. A writer
    // checkpointing at that moment makes the step busy; it is tried again.
    int rc = SQLITE_BUSY;
    for (int attempt = 0; attempt < 100 && (rc == SQLITE_BUSY || rc == SQLITE_LOCKED); ++attempt) {
      rc = sqlite3_backup_step(backup, -1);
      if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
    }
    result.pages = sqlite3_backup_pagecount(backup);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
      const std::string why = sqlite3_errstr(rc);
      fs::remove(partial, ec);
      throw std::runtime_error("the backup of " + source_path + " failed: " + why);
    }
    const std::string verdict = PragmaText(copy, "PRAGMA quick_check");
    if (verdict != "ok") {
      fs::remove(partial, ec);
      throw std::runtime_error("the copy of " + source_path + " failed its check: " + verdict);
    }
    result.page_size = std::stoll(PragmaText(copy, "PRAGMA page_size"));
  }
  fs::rename(partial, file, ec);
  if (ec) throw std::runtime_error("cannot move the copy to " + file + ": " + ec.message());
  return result;
}

}  // namespace server
