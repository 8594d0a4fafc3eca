// The SQLite driver: a connection over libsqlite3 and the writers' turn of
// one file among the process's connections.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "server/db/driver.h"
#include "server/metrics/metrics.h"

namespace server::db {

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
//
// The work run in one turn is one group: one transaction on the turn's
// connection, each piece's transactions savepoints inside it, one COMMIT
// for all (a commit costs as much as a small write, and a whole sync under
// synchronous=FULL). A piece that fails is rolled back to its savepoint
// alone and its caller gets its own error; no caller is answered before the
// group's COMMIT, and when that fails every member is told so.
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
        bool in_turn = metrics::Held(metrics::Get().sqlite_writers_waiting,
                                     [&] { return w.wake.wait_for(lock, std::chrono::milliseconds(wait_ms), ready); });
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
    Drain(error);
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
    HandOn();
  }

  // The connection the work run in the turn writes through, whichever
  // session it comes from: one connection keeps its page cache and its
  // prepared statements from writer to writer, where each write on another
  // connection would empty the cache of the next. Used by the turn's holder
  // only; opened by the first (Database::Serialized).
  std::unique_ptr<Database::Connection> writer;

  // Begins the turn's group on `writer` if none is open; a piece of work
  // then writes through it. Throws DriverError when it cannot begin.
  void JoinGroup();
  // After a piece of work: a savepoint it left open, or a group
  // transaction SQLite rolled back by itself, fails the whole group.
  void LeaveGroup();

 private:
  struct Waiter {
    const Work* work = nullptr;  // null: wants the turn itself
    std::thread::id id;
    bool done = false, promoted = false;
    std::exception_ptr error;
    std::condition_variable wake;
  };

  // Runs the queued work in order, up to a bound so that the holder's own
  // caller is not kept waiting long; commits the group, then hands the turn
  // on, and only then wakes the callers whose work it ran: a wake-up costs
  // as much as a piece of work, and the next holder need not wait for them.
  void Drain(std::exception_ptr& own) {
    const auto began = std::chrono::steady_clock::now();
    std::array<Waiter*, kMaxRun> finished;
    std::size_t ran = 0;
    std::unique_lock lock(mutex_);
    while (!queue_.empty() && queue_.front()->work && ran < kMaxRun &&
           std::chrono::steady_clock::now() - began < kMaxGroupTime) {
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
    lock.unlock();
    if (std::exception_ptr failed = EndGroup(ran + 1)) {
      // None of the group is durable: a member that succeeded is told so.
      if (!own) own = failed;
      for (std::size_t i = 0; i < ran; ++i)
        if (!finished[i]->error) finished[i]->error = failed;
    }
    lock.lock();
    HandOn();
    lock.unlock();
    for (std::size_t i = 0; i < ran; ++i) {
      std::lock_guard relock(mutex_);
      finished[i]->done = true;
      finished[i]->wake.notify_one();  // under the lock: it returns only after
    }
  }

  // Gives the turn to the first in line, or frees it. REQUIRES mutex_.
  void HandOn() {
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

  // Commits the open group (of `members` pieces of work); the error each
  // member is to be told when it is not durable, else null.
  std::exception_ptr EndGroup(std::size_t members);

  // The bounds of the work run after the holder's own: its caller waits
  // for the whole group.
  static constexpr std::size_t kMaxRun = 31;
  static constexpr std::chrono::microseconds kMaxGroupTime{5000};
  // Set while a thread runs work without the turn, so that its transaction
  // does not wait for the turn a second time.
  static thread_local bool bypass;

  std::mutex mutex_;
  bool group_open_ = false, group_broken_ = false;  // the holder's only
  bool held_ = false;
  std::thread::id owner_;
  std::deque<Waiter*> queue_;
};

thread_local bool WriterGate::bypass = false;

namespace {

// SQLite counts the memory it holds under one process-wide mutex taken on
// every allocation, which a server's threads running statements at once
// queue on; nothing here reads the count. Set before SQLite starts.
[[maybe_unused]] const int kNoMemoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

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
    if (grouped_) return Member(which);
    static constexpr const char* kText[] = {"BEGIN", "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK"};
    Run(kText[which], {}, {}, 0);
  }

  // The writers' group (WriterGate): its one transaction begun, after which
  // the transactions of the work run in it are savepoints of it; then its
  // COMMIT (`commit`) or ROLLBACK.
  void BeginGroup() {
    Control(kBeginWrite);
    grouped_ = true;
  }
  void EndGroup(bool commit) {
    grouped_ = false;
    member_open_ = false;
    Control(commit ? kCommit : kRollback);
  }
  // A piece of work left its savepoint open, or SQLite rolled the group's
  // transaction back by itself (disk full, I/O error): the group fails.
  bool GroupSpoilt() const { return member_open_ || sqlite3_get_autocommit(db_) != 0; }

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

  // A transaction of the work in the group, as a savepoint of its own.
  void Member(int which) {
    if (which == kBegin || which == kBeginWrite) {
      // With the group's transaction gone, a savepoint would begin one of
      // its own that its release commits alone, before the group is told.
      // Nothing of this member's is done yet: it may send its work again.
      if (sqlite3_get_autocommit(db_))
        throw DriverError("the writers' group transaction was rolled back", DriverError::Kind::Unavailable);
      Run("SAVEPOINT RETMAN_CALL", {}, {}, 0);
      member_open_ = true;
    } else if (which == kCommit) {
      // A deferred constraint is checked by the group's COMMIT, where it
      // would fail every member: refused here, as this member's own.
      int deferred = 0, highest = 0;
      sqlite3_db_status(db_, SQLITE_DBSTATUS_DEFERRED_FKS, &deferred, &highest, 0);
      if (deferred > 0) throw DriverError("FOREIGN KEY constraint failed");
      Run("RELEASE RETMAN_CALL", {}, {}, 0);
      member_open_ = false;
    } else {
      Run("ROLLBACK TO RETMAN_CALL", {}, {}, 0);
      Run("RELEASE RETMAN_CALL", {}, {}, 0);
      member_open_ = false;
    }
  }

  sqlite3* db_;
  bool grouped_ = false, member_open_ = false;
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

}  // namespace

WriterGate::~WriterGate() = default;

void WriterGate::JoinGroup() {
  if (group_open_) return;
  static_cast<SqliteConnection&>(*writer).BeginGroup();
  group_open_ = true;
}

void WriterGate::LeaveGroup() {
  if (group_open_ && static_cast<SqliteConnection&>(*writer).GroupSpoilt()) group_broken_ = true;
}

std::exception_ptr WriterGate::EndGroup(std::size_t members) {
  if (!group_open_) return nullptr;
  group_open_ = false;
  auto& sqlite = static_cast<SqliteConnection&>(*writer);
  std::exception_ptr failed;
  const std::string context = "COMMIT of a group of " + std::to_string(members) + " writers";
  try {
    if (group_broken_) {
      // The cause is one incident; the members' own work was sound and none
      // of it stands, so each of them may simply send it again.
      Fault(std::string_view("a writer's work could not be rolled back alone, or SQLite rolled the group back"),
            context);
      throw DriverError("the writers' group was undone", DriverError::Kind::Unavailable);
    }
    sqlite.EndGroup(true);
    metrics::Get().sqlite_groups.Add(members);
  } catch (const DriverError& e) {
    failed = std::make_exception_ptr(Fault(e, context));
    metrics::Get().sqlite_groups_failed.Add();
    try {
      sqlite.EndGroup(false);
    } catch (const DriverError&) {
    }
  }
  group_broken_ = false;
  // A connection left inside a transaction is not lent again.
  if (!writer->Idle()) writer.reset();
  return failed;
}

bool EnterTurn(WriterGate& gate, int wait_ms) { return gate.Enter(wait_ms); }
void LeaveTurn(WriterGate& gate) { gate.Leave(); }

std::unique_ptr<Database::Connection> OpenSqliteDatabase(const std::string& uri, const ConnectOptions& options) {
  std::string path = uri.rfind("sqlite:", 0) == 0 ? uri.substr(7) : uri;
  if (path.empty()) throw std::runtime_error("empty SQLite path");
  auto sqlite = OpenSqlite(path, options);
  if (path != ":memory:") sqlite->gate = GateOf(path);
  sqlite->gate_wait_ms = options.busy_timeout_ms;
  return sqlite;
}

// Database's work in the writers' turn, here beside the turn it takes; on
// PostgreSQL (no gate) the work runs at once.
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
        try {
          gate.JoinGroup();
        } catch (const DriverError& e) {
          Fail("BEGIN IMMEDIATE", e);
        }
        // The work writes through the turn's connection, inside the turn's
        // group, then this one is back.
        std::swap(connection_, gate.writer);
        struct Back {
          Database& db;
          WriterGate& gate;
          ~Back() {
            std::swap(db.connection_, gate.writer);
            gate.LeaveGroup();
          }
        } back{*this, gate};
        work();
      },
      connection_->gate_wait_ms);
}

}  // namespace server::db
