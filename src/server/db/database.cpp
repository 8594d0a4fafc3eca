#include "server/db/database.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <deque>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <spdlog/spdlog.h>

#include "kit/rpc/error.h"
#include "server/db/fault.h"

namespace server::db {

namespace {

[[noreturn]] void Fail(std::string_view sql, const DriverError& e) {
  // The driver's text and the statement go to the log; the client is told
  // an incident id (db/fault.h). Bound values are never shown.
  throw Fault(e, sql);
}

StatementObserver* observer = nullptr;

void Observe(std::string_view sql, const std::vector<kit::Variant>& params) {
  if (observer) (*observer)(sql, params);
}

// "?" placeholders become PostgreSQL's "$n", skipping quoted literals, so
// the SQL reads the same in every file and the binding is always positional.
std::string Dollars(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  bool quoted = false;
  for (char c : sql) {
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) {
      out += '$';
      out += std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// libpq keyword form of a postgresql:// URI (SOCI passes keywords through,
// but not URIs): user, password, host, port, database and ?key=value pairs.
std::string PgKeywords(const std::string& uri) {
  auto quote = [](std::string v) {
    std::string out = "'";
    for (char c : v) {
      if (c == '\\' || c == '\'') out += '\\';
      out += c;
    }
    return out + "'";
  };
  auto unescape = [](std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '%' && i + 2 < v.size() && std::isxdigit(static_cast<unsigned char>(v[i + 1])) && std::isxdigit(static_cast<unsigned char>(v[i + 2]))) {
        out += static_cast<char>(std::stoi(std::string(v.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += v[i];
      }
    }
    return out;
  };
  std::string rest = uri.substr(uri.find("://") + 3);
  std::string query;
  if (auto q = rest.find('?'); q != std::string::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  std::string out;
  auto add = [&](const char* k, const std::string& v) {
    if (!v.empty()) out += std::string(out.empty() ? "" : " ") + k + "=" + quote(unescape(v));
  };
  std::string db;
  if (auto slash = rest.find('/'); slash != std::string::npos) {
    db = rest.substr(slash + 1);
    rest = rest.substr(0, slash);
  }
  if (auto at = rest.rfind('@'); at != std::string::npos) {
    std::string cred = rest.substr(0, at);
    rest = rest.substr(at + 1);
    auto colon = cred.find(':');
    add("user", cred.substr(0, colon));
    if (colon != std::string::npos) add("password", cred.substr(colon + 1));
  }
  std::string host = rest, port;
  if (auto colon = rest.rfind(':'); colon != std::string::npos && rest.find(']') == std::string::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  add("host", host);
  add("port", port);
  add("dbname", db);
  std::size_t start = 0;
  while (start < query.size()) {
    auto amp = query.find('&', start);
    std::string kv = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (auto eq = kv.find('='); eq != std::string::npos) {
      std::string key = kv.substr(0, eq);
      add(key.c_str(), kv.substr(eq + 1));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

// The turn of the process's writers of one SQLite file, first come first
// served. A writer that cannot get it in time (or whose own thread holds it
// through another connection) goes on without it and meets SQLite's busy
// handler, as a writer of another process does.
//
// Waking a sleeping thread costs more than a write transaction takes, so
// the turn is not handed from thread to thread after every transaction:
// work queued with Run() is run by the thread holding the turn, one piece
// after the other (each on its own connection, whose thread waits), and
// only a writer that needs the turn for itself (Enter) is handed it.
class WriterGate {
 public:
  // What runs in the turn; told whether it runs in it (true) or on its own
  // without it (false).
  using Work = std::function<void(bool in_turn)>;
  ~WriterGate();

  // Runs `work` in the turn, on this thread or on the holder's.
  void Run(const Work& work, int wait_ms) {
    const auto me = std::this_thread::get_id();
    Waiter w;
    w.id = me;
    w.work = &work;
    {
      std::unique_lock lock(mutex_);
      if (bypass || (held_ && owner_ == me)) {
        lock.unlock();
        work(false);
        return;
      }
      if (held_) {
        queue_.push_back(&w);
        const auto ready = [&] { return w.done || w.promoted; };
        bool in_turn = w.wake.wait_for(lock, std::chrono::milliseconds(wait_ms), ready);
        if (!in_turn) {
          auto it = std::find(queue_.begin(), queue_.end(), &w);
          // Out of the queue already: the holder is running it.
          if (it == queue_.end()) w.wake.wait(lock, ready), in_turn = true;
          else queue_.erase(it);
        }
        if (!in_turn) {
          lock.unlock();
          // No turn in time: on its own, through SQLite's busy handler.
          bypass = true;
          try {
            work(false);
          } catch (...) {
            bypass = false;
            throw;
          }
          bypass = false;
          return;
        }
        if (w.done) {
          if (w.error) std::rethrow_exception(w.error);
          return;
        }
      } else {
        held_ = true;
        owner_ = me;
      }
    }
    // The turn is this thread's: its own work, then the queue's.
    std::exception_ptr error;
    try {
      work(true);
    } catch (...) {
      error = std::current_exception();
    }
    Drain();
    if (error) std::rethrow_exception(error);
  }

  // Takes the turn for this thread (a transaction begun outside Run);
  // false when it goes on without it.
  bool Enter(int wait_ms) {
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    if (bypass || (held_ && owner_ == me)) return false;
    if (!held_) {
      held_ = true;
      owner_ = me;
      return true;
    }
    Waiter w;
    w.id = me;
    queue_.push_back(&w);
    if (!w.wake.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return w.promoted; })) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), &w));
      return false;
    }
    return true;
  }

  // Gives up a turn taken with Enter: to the first in line, which runs its
  // own work and the queue's.
  void Leave() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      held_ = false;
      return;
    }
    Waiter* next = queue_.front();
    queue_.pop_front();
    owner_ = next->id;
    next->promoted = true;
    next->wake.notify_one();
  }

  // The connection the work run in the turn writes through, whichever
  // session it comes from: one connection keeps its page cache and its
  // prepared statements from writer to writer, where each write on another
  // connection would empty the cache of the next. Used by the turn's holder
  // only; opened by the first (Database::Serialized).
  std::unique_ptr<Database::Connection> writer;

 private:
  struct Waiter {
    const Work* work = nullptr;  // null: wants the turn itself
    std::thread::id id;
    bool done = false, promoted = false;
    std::exception_ptr error;
    std::condition_variable wake;
  };

  // Runs the queued work in order, up to a bound so that the holder's own
  // caller is not kept waiting long; then hands the turn on, and only then
  // wakes the callers whose work it ran: a wake-up costs as much as a
  // piece of work, and the next holder need not wait for them.
  void Drain() {
    std::array<Waiter*, kMaxRun> finished;
    std::size_t ran = 0;
    std::unique_lock lock(mutex_);
    while (!queue_.empty() && queue_.front()->work && ran < kMaxRun) {
      Waiter* next = queue_.front();
      queue_.pop_front();
      lock.unlock();
      try {
        (*next->work)(true);
      } catch (...) {
        next->error = std::current_exception();
      }
      finished[ran++] = next;
      lock.lock();
    }
    if (queue_.empty()) {
      held_ = false;
    } else {
      Waiter* next = queue_.front();
      queue_.pop_front();
      owner_ = next->id;
      next->promoted = true;
      next->wake.notify_one();
    }
    lock.unlock();
    for (std::size_t i = 0; i < ran; ++i) {
      std::lock_guard relock(mutex_);
      finished[i]->done = true;
      finished[i]->wake.notify_one();  // under the lock: it returns only after
    }
  }

  static constexpr std::size_t kMaxRun = 16;
  // Set while a thread runs work without the turn, so that its transaction
  // does not wait for the turn a second time.
  static thread_local bool bypass;

  std::mutex mutex_;
  bool held_ = false;
  std::thread::id owner_;
  std::deque<Waiter*> queue_;
};

thread_local bool WriterGate::bypass = false;

std::shared_ptr<WriterGate> GateOf(const std::string& path) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::weak_ptr<WriterGate>> gates;
  std::error_code ec;
  std::string key = std::filesystem::weakly_canonical(path, ec).string();
  if (ec || key.empty()) key = path;
  std::lock_guard lock(mutex);
  auto& weak = gates[key];
  auto gate = weak.lock();
  if (!gate) {
    gate = std::make_shared<WriterGate>();
    weak = gate;
  }
  return gate;
}

// Heterogeneous lookup: a call finds its statement by the SQL text it holds
// as a view, without building a key.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

enum Control { kBegin, kBeginWrite, kCommit, kRollback };

}  // namespace

void SetStatementObserver(StatementObserver o) {
  static StatementObserver held;
  held = std::move(o);
  observer = held ? &held : nullptr;
}

// Where a statement's rows go: rows of variants, or straight into a
// packet's row store; nowhere when both are null.
struct RowsOut {
  Rows* rows = nullptr;
  kit::RowTable* table = nullptr;
};

namespace {

// The two destinations behind one set of calls, so that each driver reads
// its columns once, by type, into either.
class VariantOut {
 public:
  VariantOut(Rows& rows, std::size_t cols) : rows_(rows), cols_(cols) {}
  std::size_t count() const { return rows_.size(); }
  void Begin() { row_ = &rows_.emplace_back(); row_->reserve(cols_); }
  void Null() { row_->emplace_back(); }
  void Integer(std::int64_t i) { row_->emplace_back(i); }
  void Real(double d) { row_->emplace_back(d); }
  void Text(const char* s, std::size_t n) { row_->emplace_back(s, n); }
  void Value(kit::Variant v) { row_->push_back(std::move(v)); }
  void End() {}

 private:
  Rows& rows_;
  std::size_t cols_;
  ResultRow* row_ = nullptr;
};

class TableOut {
 public:
  explicit TableOut(kit::RowTable& table) : table_(table) {}
  std::size_t count() const { return count_; }
  void Begin() {}
  void Null() { table_.AppendNull(); }
  void Integer(std::int64_t i) { table_.AppendInteger(i); }
  void Real(double d) { table_.AppendDouble(d); }
  void Text(const char* s, std::size_t n) { table_.AppendText(std::string_view(s, n)); }
  void Value(const kit::Variant& v) { table_.AppendValue(v); }
  void End() {
    table_.EndRow();
    ++count_;
  }

 private:
  kit::RowTable& table_;
  std::size_t count_ = 0;
};

}  // namespace

struct Database::Connection {
  virtual ~Connection() = default;
  // Runs a statement; rows (at most `keep` of them) go to `out`. Answers the
  // rows affected. Throws DriverError.
  virtual std::int64_t Run(std::string_view sql, const std::vector<kit::Variant>& params, RowsOut out,
                           std::size_t keep) = 0;
  virtual void Raw(const std::string& sql) = 0;
  virtual void Control(int which) = 0;
  // No transaction open on it.
  virtual bool Idle() const = 0;
  // Another connection to the same file with the same settings and no gate:
  // the writers' turn (SQLite files only).
  virtual std::unique_ptr<Connection> Twin() const { return nullptr; }

  std::shared_ptr<WriterGate> gate;  // SQLite files only
  int gate_wait_ms = 5000;
};

WriterGate::~WriterGate() = default;

namespace {

class SqliteConnection;
std::unique_ptr<SqliteConnection> OpenSqlite(const std::string& path, const ConnectOptions& options);

class SqliteConnection final : public Database::Connection {
 public:
  SqliteConnection(sqlite3* db, std::string path, const ConnectOptions& options)
      : db_(db), path_(std::move(path)), options_(options) {}

  bool Idle() const override { return sqlite3_get_autocommit(db_) != 0; }
  std::unique_ptr<Connection> Twin() const override;
  ~SqliteConnection() override {
    for (auto& [sql, st] : cache_) sqlite3_finalize(st);
    sqlite3_close_v2(db_);
  }

  std::int64_t Run(std::string_view sql, const std::vector<kit::Variant>& params, RowsOut out,
                   std::size_t keep) override {
    sqlite3_stmt* st = Prepare(sql);
    // Texts are bound without a copy, so every parameter is bound anew each
    // time: none may keep a value of an earlier run.
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(st))
      throw DriverError(std::to_string(params.size()) + " values for " +
                        std::to_string(sqlite3_bind_parameter_count(st)) + " parameters");
    std::string converted;  // a value of no SQL kind, bound as its text
    for (std::size_t i = 0; i < params.size(); ++i) {
      const kit::Variant& v = params[i];
      const int n = static_cast<int>(i + 1);
      int rc;
      switch (v.type()) {
        case kit::Variant::Type::Null: rc = sqlite3_bind_null(st, n); break;
        case kit::Variant::Type::Integer:
        case kit::Variant::Type::Boolean: rc = sqlite3_bind_int64(st, n, v.AsInteger()); break;
        case kit::Variant::Type::Double:
        case kit::Variant::Type::DateTime: rc = sqlite3_bind_double(st, n, v.AsFloat()); break;
        case kit::Variant::Type::String: {
          const std::string& s = *v.StringPtr();
          rc = sqlite3_bind_text64(st, n, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
          break;
        }
        default:
          converted = v.AsString();
          rc = sqlite3_bind_text64(st, n, converted.data(), converted.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      }
      if (rc != SQLITE_OK) Throw(st);
    }
    const int cols = sqlite3_column_count(st);
    int rc;
    if (out.table) {
      TableOut o(*out.table);
      rc = Step(st, cols, keep, o);
    } else if (out.rows) {
      VariantOut o(*out.rows, static_cast<std::size_t>(cols));
      rc = Step(st, cols, keep, o);
    } else {
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      }
    }
    if (rc != SQLITE_DONE) Throw(st);
    const std::int64_t changed = sqlite3_stmt_readonly(st) ? 0 : sqlite3_changes64(db_);
    sqlite3_reset(st);
    return changed;
  }

  void Raw(const std::string& sql) override {
    char* error = nullptr;
    if (const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error); rc != SQLITE_OK) {
      std::string what = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw DriverError(what, IsBusy(rc));
    }
  }

  void Control(int which) override {
    static constexpr const char* kText[] = {"BEGIN", "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK"};
    Run(kText[which], {}, {}, 0);
  }

 private:
  sqlite3_stmt* Prepare(std::string_view sql) {
    if (auto it = cache_.find(sql); it != cache_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, &tail) !=
            SQLITE_OK ||
        !st) {
      std::string what = st ? sqlite3_errmsg(db_) : (sqlite3_errcode(db_) == SQLITE_OK ? "empty statement" : sqlite3_errmsg(db_));
      sqlite3_finalize(st);
      throw DriverError(what);
    }
    cache_.emplace(std::string(sql), st);
    return st;
  }

  // Steps through the rows, the first `keep` read by their column types.
  template <class Out>
  static int Step(sqlite3_stmt* st, int cols, std::size_t keep, Out& o) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      if (o.count() >= keep) continue;
      o.Begin();
      for (int c = 0; c < cols; ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER: o.Integer(static_cast<std::int64_t>(sqlite3_column_int64(st, c))); break;
          case SQLITE_FLOAT: o.Real(sqlite3_column_double(st, c)); break;
          case SQLITE_NULL: o.Null(); break;
          default: {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            o.Text(text, static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
          }
        }
      }
      o.End();
    }
    return rc;
  }

  [[noreturn]] void Throw(sqlite3_stmt* st) {
    std::string what = sqlite3_errmsg(db_);
    const bool busy = IsBusy(sqlite3_errcode(db_));
    sqlite3_reset(st);
    throw DriverError(what, busy);
  }

  static bool IsBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

  sqlite3* db_;
  const std::string path_;
  const ConnectOptions options_;
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> cache_;
};

// A connection to a SQLite file in WAL mode with the server's settings, and
// without the writers' turn.
std::unique_ptr<SqliteConnection> OpenSqlite(const std::string& path, const ConnectOptions& options) {
  sqlite3* db = nullptr;
  // No mutex of SQLite's own: a connection is used by one thread at a time.
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string what = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw std::runtime_error(what);
  }
  sqlite3_busy_timeout(db, options.busy_timeout_ms);
  auto sqlite = std::make_unique<SqliteConnection>(db, path, options);
  // Switching a new file to WAL needs it to itself and does not wait on
  // the busy handler: several connections opening one fresh file at once
  // (concurrent --init) take turns here.
  for (int waited_ms = 0;; waited_ms += 20) {
    try {
      sqlite->Raw("PRAGMA journal_mode=WAL");
      break;
    } catch (const DriverError&) {
      if (waited_ms >= options.busy_timeout_ms) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  sqlite->Raw(options.sqlite_full_sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
  sqlite->Raw("PRAGMA foreign_keys=ON");
  return sqlite;
}

std::unique_ptr<Database::Connection> SqliteConnection::Twin() const {
  if (path_ == ":memory:") return nullptr;
  try {
    return OpenSqlite(path_, options_);
  } catch (const std::exception& e) {
    throw DriverError(e.what());
  }
}

// Days since 1899-12-30 of a PostgreSQL date or timestamp text, without the
// local zone.
kit::Variant PgDate(const char* text) {
  std::tm t{};
  double seconds = 0;
  int n = std::sscanf(text, "%d-%d-%d %d:%d:%lf", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &seconds);
  if (n < 3) return kit::Variant(std::string(text));
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  const double secs = static_cast<double>(timegm(&t)) + seconds;
  return kit::Variant(kit::DateTime{secs / 86400.0 + 25569.0});
}

class PgConnection final : public Database::Connection {
 public:
  explicit PgConnection(PGconn* conn) : conn_(conn) {}
  ~PgConnection() override { PQfinish(conn_); }

  bool Idle() const override { return PQtransactionStatus(conn_) == PQTRANS_IDLE; }

  std::int64_t Run(std::string_view sql, const std::vector<kit::Variant>& params, RowsOut out,
                   std::size_t keep) override {
    const std::string& name = Prepare(sql, params.size());
    texts_.resize(params.size());
    values_.assign(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
      const kit::Variant& v = params[i];
      std::string& t = texts_[i];
      switch (v.type()) {
        case kit::Variant::Type::Null: continue;
        case kit::Variant::Type::Integer:
        case kit::Variant::Type::Boolean: {
          char buf[24];
          auto r = std::to_chars(buf, buf + sizeof buf, v.AsInteger());
          t.assign(buf, r.ptr);
          break;
        }
        case kit::Variant::Type::Double:
        case kit::Variant::Type::DateTime: {
          char buf[32];
          auto r = std::to_chars(buf, buf + sizeof buf, v.AsFloat());
          t.assign(buf, r.ptr);
          break;
        }
        case kit::Variant::Type::String: t = *v.StringPtr(); break;
        default: t = v.AsString();
      }
      values_[i] = t.c_str();
    }
    PGresult* res = PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values_.data(), nullptr,
                                   nullptr, 0);
    const ExecStatusType status = PQresultStatus(res);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Throw(res);
    std::int64_t changed = 0;
    if (const char* n = PQcmdTuples(res); n && *n) changed = std::atoll(n);
    if (status == PGRES_TUPLES_OK) {
      const int cols = PQnfields(res);
      const int count = static_cast<int>(std::min<std::size_t>(keep, static_cast<std::size_t>(PQntuples(res))));
      if (out.table) {
        // The texts' bytes are known before the first is copied.
        std::size_t text = 0;
        for (int c = 0; c < cols; ++c)
          if (!IsNumber(PQftype(res, c)))
            for (int row = 0; row < count; ++row) text += static_cast<std::size_t>(PQgetlength(res, row, c));
        out.table->reserve(out.table->size() + static_cast<std::size_t>(count), 0, text);
        TableOut o(*out.table);
        Read(res, cols, count, o);
      } else if (out.rows) {
        out.rows->reserve(out.rows->size() + static_cast<std::size_t>(count));
        VariantOut o(*out.rows, static_cast<std::size_t>(cols));
        Read(res, cols, count, o);
      }
    }
    PQclear(res);
    return changed;
  }

  static bool IsNumber(Oid type) {
    switch (type) {
      case 16: case 20: case 21: case 23: case 26: case 700: case 701: case 1700: return true;
      default: return false;
    }
  }

  // The first `count` rows of a result, each column by its type.
  template <class Out>
  static void Read(PGresult* res, int cols, int count, Out& o) {
    std::vector<Oid> types(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c) types[static_cast<std::size_t>(c)] = PQftype(res, c);
    for (int row = 0; row < count; ++row) {
      o.Begin();
      for (int c = 0; c < cols; ++c) {
        if (PQgetisnull(res, row, c)) {
          o.Null();
          continue;
        }
        const char* v = PQgetvalue(res, row, c);
        switch (types[static_cast<std::size_t>(c)]) {
          case 16: o.Integer(v[0] == 't'); break;  // bool
          case 20: case 21: case 23: case 26: o.Integer(std::strtoll(v, nullptr, 10)); break;
          case 700: case 701: case 1700: o.Real(std::strtod(v, nullptr)); break;
          case 1082: case 1114: case 1184: o.Value(PgDate(v)); break;
          default: o.Text(v, static_cast<std::size_t>(PQgetlength(res, row, c)));
        }
      }
      o.End();
    }
  }

  void Raw(const std::string& sql) override {
    PGresult* res = PQexec(conn_, sql.c_str());
    const ExecStatusType status = PQresultStatus(res);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Throw(res);
    PQclear(res);
  }

  void Control(int which) override {
    static constexpr const char* kText[] = {"BEGIN", "BEGIN", "COMMIT", "ROLLBACK"};
    Run(kText[which], {}, {}, 0);
  }

 private:
  const std::string& Prepare(std::string_view sql, std::size_t nparams) {
    if (auto it = names_.find(sql); it != names_.end()) return it->second;
    std::string name = "r" + std::to_string(names_.size() + 1);
    PGresult* res = PQprepare(conn_, name.c_str(), Dollars(sql).c_str(), static_cast<int>(nparams), nullptr);
    if (PQresultStatus(res) != PGRES_COMMAND_OK) Throw(res);
    PQclear(res);
    return names_.emplace(std::string(sql), std::move(name)).first->second;
  }

  [[noreturn]] void Throw(PGresult* res) {
    std::string what = res ? PQresultErrorMessage(res) : "";
    if (what.empty()) what = PQerrorMessage(conn_);
    // query_canceled (statement_timeout), lock_not_available (lock_timeout),
    // deadlock_detected: the operator may simply try again.
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const std::string_view code = state ? state : "";
    const bool timeout = code == "57014" || code == "55P03" || code == "40P01";
    PQclear(res);
    throw DriverError(what, timeout);
  }

  PGconn* conn_;
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> names_;
  std::vector<std::string> texts_;
  std::vector<const char*> values_;
};

}  // namespace

Database::Database(Dialect dialect, std::unique_ptr<Connection> connection)
    : dialect_(dialect), connection_(std::move(connection)) {}

Database::~Database() {
  if (in_transaction_) {
    try {
      Rollback();
    } catch (...) {
    }
  }
  LeaveGate();
}

std::int64_t Database::Exec(std::string_view sql, const std::vector<kit::Variant>& params) {
  Observe(sql, params);
  try {
    return connection_->Run(sql, params, {}, 0);
  } catch (const DriverError& e) {
    faulted_ = true;
    Fail(sql, e);
  }
}

Rows Database::Query(std::string_view sql, const std::vector<kit::Variant>& params) {
  Observe(sql, params);
  Rows rows;
  try {
    connection_->Run(sql, params, {&rows, nullptr}, SIZE_MAX);
  } catch (const DriverError& e) {
    faulted_ = true;
    Fail(sql, e);
  }
  return rows;
}

kit::RowTable Database::QueryTable(std::string_view sql, const std::vector<kit::Variant>& params) {
  Observe(sql, params);
  kit::RowTable rows;
  try {
    connection_->Run(sql, params, {nullptr, &rows}, SIZE_MAX);
  } catch (const DriverError& e) {
    faulted_ = true;
    Fail(sql, e);
  }
  return rows;
}

ResultRow Database::QueryRow(std::string_view sql, const std::vector<kit::Variant>& params) {
  Observe(sql, params);
  Rows rows;
  try {
    connection_->Run(sql, params, {&rows, nullptr}, 1);
  } catch (const DriverError& e) {
    faulted_ = true;
    Fail(sql, e);
  }
  if (rows.empty()) return {};
  return std::move(rows.front());
}

kit::Variant Database::QueryValue(std::string_view sql, const std::vector<kit::Variant>& params) {
  ResultRow r = QueryRow(sql, params);
  if (r.empty()) return {};
  return std::move(r.front());
}

void Database::Raw(const std::string& sql) {
  Observe(sql, {});
  try {
    connection_->Raw(sql);
  } catch (const DriverError& e) {
    faulted_ = true;
    Fail(sql, e);
  }
}

void Database::Serialized(bool write, const std::function<void()>& work) {
  if (!write || !connection_->gate || in_transaction_) {
    work();
    return;
  }
  WriterGate& gate = *connection_->gate;
  gate.Run(
      [&](bool in_turn) {
        if (!in_turn) return work();
        if (!gate.writer) {
          try {
            gate.writer = connection_->Twin();
          } catch (const DriverError& e) {
            Fail("opening the writers' connection", e);
          }
        }
        if (!gate.writer) return work();
        // The work writes through the turn's connection, then this one is
        // back; a connection left inside a transaction is not lent again.
        std::swap(connection_, gate.writer);
        struct Back {
          Database& db;
          WriterGate& gate;
          ~Back() {
            std::swap(db.connection_, gate.writer);
            if (!gate.writer->Idle()) gate.writer.reset();
          }
        } back{*this, gate};
        work();
      },
      connection_->gate_wait_ms);
}

void Database::Begin(bool write) {
  if (in_transaction_) throw std::logic_error("nested transaction");
  if (write && connection_->gate) holds_gate_ = connection_->gate->Enter(connection_->gate_wait_ms);
  const char* sql = dialect_.Begin(write);
  Observe(sql, {});
  try {
    connection_->Control(write ? kBeginWrite : kBegin);
  } catch (const DriverError& e) {
    faulted_ = true;
    LeaveGate();
    Fail(sql, e);
  }
  in_transaction_ = true;
}

void Database::Commit() {
  if (!in_transaction_) throw std::logic_error("commit without transaction");
  Observe("COMMIT", {});
  try {
    connection_->Control(kCommit);
  } catch (const DriverError& e) {
    faulted_ = true;
    Fail("COMMIT", e);  // still open: the caller rolls back
  }
  in_transaction_ = false;
  LeaveGate();
}

void Database::Rollback() {
  if (!in_transaction_) return;
  in_transaction_ = false;
  Observe("ROLLBACK", {});
  try {
    connection_->Control(kRollback);
  } catch (const DriverError& e) {
    faulted_ = true;
    LeaveGate();
    Fail("ROLLBACK", e);
  }
  LeaveGate();
}

void Database::LeaveGate() {
  if (!holds_gate_) return;
  holds_gate_ = false;
  connection_->gate->Leave();
}

std::unique_ptr<Database> Open(const std::string& uri, const ConnectOptions& options) {
  Dialect dialect;
  std::unique_ptr<Database::Connection> connection;
  try {
    if (uri.rfind("postgresql://", 0) == 0 || uri.rfind("postgres://", 0) == 0) {
      dialect.backend = Backend::Postgresql;
      PGconn* conn = PQconnectdb(PgKeywords(uri).c_str());
      if (!conn) throw std::runtime_error("out of memory");
      if (PQstatus(conn) != CONNECTION_OK) {
        std::string what = PQerrorMessage(conn);
        PQfinish(conn);
        while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
        throw std::runtime_error(what);
      }
      // NOTICEs (an existing table skipped by --init) are no errors.
      PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
      auto pg = std::make_unique<PgConnection>(conn);
      // Set once per connection; a pooled connection keeps them.
      pg->Raw("SET statement_timeout = " + std::to_string(options.statement_timeout_ms));
      pg->Raw("SET lock_timeout = " + std::to_string(options.lock_timeout_ms));
      pg->Raw("SET idle_in_transaction_session_timeout = " + std::to_string(options.idle_in_transaction_timeout_ms));
      if (!options.application_name.empty()) {
        std::string name;
        for (char c : options.application_name)
          if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ' ') name += c;
        pg->Raw("SET application_name = '" + name.substr(0, 60) + "'");
      }
      connection = std::move(pg);
    } else {
      std::string path = uri.rfind("sqlite:", 0) == 0 ? uri.substr(7) : uri;
      if (path.empty()) throw std::runtime_error("empty SQLite path");
      auto sqlite = OpenSqlite(path, options);
      if (path != ":memory:") sqlite->gate = GateOf(path);
      sqlite->gate_wait_ms = options.busy_timeout_ms;
      connection = std::move(sqlite);
    }
  } catch (const std::exception& e) {
    // The driver's text names host and port (and the URI a password): the
    // log has it, under the incident id the caller is told.
    throw Fault(e.what(), std::string("opening the ") + (dialect.backend == Backend::Postgresql ? "PostgreSQL" : "SQLite") +
                              " database");
  }
  return std::make_unique<Database>(dialect, std::move(connection));
}

}  // namespace server::db
