#include "harness/floor.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
// The session extension, for undoing a floor's writes.
#define SQLITE_ENABLE_SESSION
#define SQLITE_ENABLE_PREUPDATE_HOOK
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "harness/codec_floor.h"
#include "harness/harness.h"
#include "kit/data/codec.h"
#include "kit/rpc/frame.h"
#include "kit/rpc/message.h"
#include "server/db/database.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double Us(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

class BareSqlite final : public Bare {
 public:
  explicit BareSqlite(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      throw std::runtime_error("bare sqlite open failed");
    for (const char* p : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA busy_timeout=5000",
                          "PRAGMA foreign_keys=ON"})
      sqlite3_exec(db_, p, nullptr, nullptr, nullptr);
  }
  void RunUndone(const std::vector<const Script*>& scripts, std::vector<double>& us, Flat* out) override {
    sqlite3_session* session = nullptr;
    if (sqlite3session_create(db_, "main", &session) != SQLITE_OK || sqlite3session_attach(session, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("bare sqlite session: ") + sqlite3_errmsg(db_));
    int size = 0;
    void* changes = nullptr;
    try {
      for (const Script* s : scripts) Run(*s, out);
    } catch (...) {
      sqlite3session_delete(session);
      throw;
    }
    const int rc = sqlite3session_changeset(session, &size, &changes);
    sqlite3session_delete(session);
    if (rc != SQLITE_OK) throw std::runtime_error(std::string("bare sqlite changeset: ") + sqlite3_errmsg(db_));
    int undo_size = 0;
    void* undo = nullptr;
    const int inverted = sqlite3changeset_invert(size, changes, &undo_size, &undo);
    sqlite3_free(changes);
    if (inverted != SQLITE_OK) throw std::runtime_error("bare sqlite: the changes cannot be inverted");
    try {
      Undo(undo_size, undo);
      us.clear();
      for (const Script* s : scripts) {
        const auto a = Clock::now();
        Run(*s, out);
        us.push_back(Us(a, Clock::now()));
      }
      Undo(undo_size, undo);
    } catch (...) {
      sqlite3_free(undo);
      throw;
    }
    sqlite3_free(undo);
  }
  ~BareSqlite() override {
    for (auto& [k, st] : cache_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }
  void Run(const Script& s, Flat* out) override {
    out->Clear();
    for (const auto& st : s) {
      sqlite3_stmt*& h = cache_[st.sql];
      if (!h && sqlite3_prepare_v3(db_, st.sql.data(), static_cast<int>(st.sql.size()), SQLITE_PREPARE_PERSISTENT, &h,
                                   nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("bare sqlite: ") + sqlite3_errmsg(db_));
      for (std::size_t i = 0; i < st.params.size(); ++i) {
        const Variant& v = st.params[i];
        int n = static_cast<int>(i + 1);
        switch (v.type()) {
          case Variant::Type::Null: sqlite3_bind_null(h, n); break;
          case Variant::Type::Integer:
          case Variant::Type::Boolean: sqlite3_bind_int64(h, n, v.AsInteger()); break;
          case Variant::Type::Double:
          case Variant::Type::DateTime: sqlite3_bind_double(h, n, v.AsFloat()); break;
          default: {
            const std::string* t = v.StringPtr();
            std::string tmp = t ? std::string() : v.AsString();
            if (!t) t = &tmp;
            sqlite3_bind_text(h, n, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
          }
        }
      }
      const int cols = sqlite3_column_count(h);
      Flat* into = cols > 0 ? &scratch_ : nullptr;
      if (into) {
        into->Clear();
        into->cols = static_cast<std::size_t>(cols);
      }
      int rc;
      while ((rc = sqlite3_step(h)) == SQLITE_ROW) {
        if (!into) continue;
        for (int c = 0; c < cols; ++c) {
          switch (sqlite3_column_type(h, c)) {
            case SQLITE_INTEGER: into->AddInt(sqlite3_column_int64(h, c)); break;
            case SQLITE_FLOAT: into->AddReal(sqlite3_column_double(h, c)); break;
            case SQLITE_NULL: into->AddNull(); break;
            default: {
              auto p = reinterpret_cast<const char*>(sqlite3_column_text(h, c));
              into->AddText(p, static_cast<std::size_t>(sqlite3_column_bytes(h, c)));
            }
          }
        }
        ++into->rows;
      }
      if (rc != SQLITE_DONE) throw std::runtime_error(std::string("bare sqlite: ") + sqlite3_errmsg(db_));
      sqlite3_reset(h);
      if (into && into->rows >= out->rows) std::swap(*out, *into);
    }
  }

 private:
  // Puts back the rows as `changes` (inverted) hold them: a row the runs
  // left with other values than the first run wrote (a balance moved by an
  // increment) gets its old values all the same, a row already gone stays
  // gone.
  void Undo(int size, void* changes) {
    std::string refused;
    const int rc = sqlite3changeset_apply(
        db_, size, changes, nullptr,
        [](void* seen, int kind, sqlite3_changeset_iter* it) {
          if (kind == SQLITE_CHANGESET_DATA || kind == SQLITE_CHANGESET_CONFLICT) return SQLITE_CHANGESET_REPLACE;
          if (kind == SQLITE_CHANGESET_NOTFOUND) return SQLITE_CHANGESET_OMIT;
          const char* table = "";
          int cols = 0, op = 0, indirect = 0;
          sqlite3changeset_op(it, &table, &cols, &op, &indirect);
          *static_cast<std::string*>(seen) = std::string(table ? table : "?") + " (conflict " + std::to_string(kind) + ")";
          return SQLITE_CHANGESET_ABORT;
        },
        &refused);
    if (rc != SQLITE_OK || !refused.empty())
      throw std::runtime_error("bare sqlite: undoing the floor's writes failed: " +
                               (refused.empty() ? std::string(sqlite3_errmsg(db_)) : refused));
  }
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  Flat scratch_;
};

std::string DollarPlaceholders(const std::string& sql) {
  std::string out;
  int n = 0;
  bool quoted = false;
  for (char c : sql) {
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) out += "$" + std::to_string(++n);
    else out += c;
  }
  return out;
}

class BarePg final : public Bare {
 public:
  explicit BarePg(const std::string& uri) : uri_(uri), conn_(Connect(uri)) {}
  ~BarePg() override {
    PQfinish(conn_);
    if (undo_) PQfinish(undo_);
  }
  // The tables the scripts write and the schema's sequences are kept aside
  // first (untimed); each run, untimed and then timed, replays the scripts
  // as the server ran them, their own BEGIN and COMMIT included, and the
  // rows it changed are put back from what was kept, checked equal after.
  // The keeping and putting back run on a connection of their own: setting
  // session_replication_role empties a connection's plan cache, and the
  // replay's connection keeps its plans as the server's do.
  void RunUndone(const std::vector<const Script*>& scripts, std::vector<double>& us, Flat* out) override {
    if (!undo_) undo_ = Connect(uri_);
    const std::vector<std::string> tables = WrittenTables(scripts);
    Keep(tables);
    try {
      for (const Script* s : scripts) Run(*s, out);
      PutBack(tables);
      us.clear();
      for (const Script* s : scripts) {
        const auto a = Clock::now();
        Run(*s, out);
        us.push_back(Us(a, Clock::now()));
      }
      PutBack(tables);
    } catch (...) {
      // A replay that met another state than the server's stops the bench.
      try {
        Exec("ROLLBACK", conn_);
        Exec("ROLLBACK");
        Drop(tables);
      } catch (const std::exception&) {
        // The replay's own error is the one to tell.
      }
      throw;
    }
    Drop(tables);
  }
  void Run(const Script& s, Flat* out) override {
    out->Clear();
    std::vector<std::string> texts;
    std::vector<const char*> values;
    for (const auto& st : s) {
      auto [it, fresh] = names_.try_emplace(st.sql, "s" + std::to_string(names_.size()));
      if (fresh) {
        PGresult* r = PQprepare(conn_, it->second.c_str(), DollarPlaceholders(st.sql).c_str(),
                                static_cast<int>(st.params.size()), nullptr);
        Check(r, PGRES_COMMAND_OK);
      }
      texts.assign(st.params.size(), {});
      values.assign(st.params.size(), nullptr);
      for (std::size_t i = 0; i < st.params.size(); ++i) {
        const Variant& v = st.params[i];
        if (v.IsNull()) continue;
        if (v.type() == Variant::Type::Double || v.type() == Variant::Type::DateTime) {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%.17g", v.AsFloat());
          texts[i] = buf;
        } else if (v.type() == Variant::Type::Integer || v.type() == Variant::Type::Boolean) {
          texts[i] = std::to_string(v.AsInteger());
        } else {
          texts[i] = v.AsString();
        }
        values[i] = texts[i].c_str();
      }
      PGresult* r = PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                   nullptr, 0);
      ExecStatusType status = PQresultStatus(r);
      if (status == PGRES_TUPLES_OK) {
        scratch_.Clear();
        const int cols = PQnfields(r), rows = PQntuples(r);
        scratch_.cols = static_cast<std::size_t>(cols);
        scratch_.cells.reserve(static_cast<std::size_t>(cols * rows));
        for (int row = 0; row < rows; ++row) {
          for (int c = 0; c < cols; ++c) {
            if (PQgetisnull(r, row, c)) {
              scratch_.AddNull();
              continue;
            }
            const char* v = PQgetvalue(r, row, c);
            switch (PQftype(r, c)) {
              case 20: case 21: case 23: scratch_.AddInt(std::strtoll(v, nullptr, 10)); break;
              case 700: case 701: case 1700: scratch_.AddReal(std::strtod(v, nullptr)); break;
              case 16: scratch_.AddInt(v[0] == 't'); break;
              default: scratch_.AddText(v, static_cast<std::size_t>(PQgetlength(r, row, c)));
            }
          }
        }
        scratch_.rows = static_cast<std::size_t>(rows);
        PQclear(r);
        if (scratch_.rows >= out->rows) std::swap(*out, scratch_);
      } else {
        Check(r, PGRES_COMMAND_OK);
      }
    }
  }

 private:
  void Check(PGresult* r, ExecStatusType want) {
    bool ok = PQresultStatus(r) == want;
    std::string msg = ok ? "" : PQresultErrorMessage(r);
    PQclear(r);
    if (!ok) throw std::runtime_error("bare libpq: " + msg);
  }
  static PGconn* Connect(const std::string& uri) {
    PGconn* c = PQconnectdb(uri.c_str());
    if (PQstatus(c) == CONNECTION_OK) return c;
    const std::string why = PQerrorMessage(c);
    PQfinish(c);
    throw std::runtime_error("bare libpq: " + why);
  }
  // A statement of the undoing's own, without parameters; its first cell.
  std::string Exec(const std::string& sql, PGconn* on = nullptr) {
    PGresult* r = PQexec(on ? on : undo_, sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Check(r, PGRES_COMMAND_OK);
    std::string v = st == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0) ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return v;
  }
  static std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
  }
  // The ordinary tables named after INSERT INTO, UPDATE, DELETE FROM or
  // MERGE INTO in the scripts (a word that names no table, as in DO UPDATE
  // SET or FOR UPDATE, is left out by the catalogue).
  std::vector<std::string> WrittenTables(const std::vector<const Script*>& scripts) {
    static const std::regex written(R"(\b(?:INSERT\s+INTO|UPDATE|DELETE\s+FROM|MERGE\s+INTO)\s+([A-Za-z_][A-Za-z0-9_]*))",
                                    std::regex::icase);
    std::vector<std::string> tables;
    for (const Script* s : scripts)
      for (const auto& st : *s)
        for (std::sregex_iterator m(st.sql.begin(), st.sql.end(), written), end; m != end; ++m) {
          std::string t = (*m)[1].str();
          std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
          if (std::find(tables.begin(), tables.end(), t) != tables.end()) continue;
          if (Exec("SELECT c.relkind FROM pg_class c WHERE c.oid = to_regclass(" + Quote(t) + ")") == "r")
            tables.push_back(t);
        }
    return tables;
  }
  void Keep(const std::vector<std::string>& tables) {
    for (std::size_t i = 0; i < tables.size(); ++i)
      Exec("CREATE TEMP TABLE floor_kept_" + std::to_string(i) + " AS SELECT * FROM " + tables[i]);
    Exec("CREATE TEMP TABLE floor_kept_sequences AS SELECT schemaname, sequencename, last_value FROM pg_sequences "
         "WHERE schemaname = current_schema()");
  }
  void Drop(const std::vector<std::string>& tables) {
    for (std::size_t i = 0; i < tables.size(); ++i) Exec("DROP TABLE IF EXISTS floor_kept_" + std::to_string(i));
    Exec("DROP TABLE IF EXISTS floor_kept_sequences");
  }
  // Rows the runs added or changed go, rows they removed or changed come
  // back, by the primary key (the whole table when it has none); the
  // triggers of the foreign keys are off meanwhile (rows of parent and
  // child come and go in one order); the sequences are set back.
  void PutBack(const std::vector<std::string>& tables) {
    Exec("BEGIN");
    Exec("SET LOCAL session_replication_role = replica");
    for (std::size_t i = 0; i < tables.size(); ++i) {
      const std::string& t = tables[i];
      const std::string kept = "floor_kept_" + std::to_string(i);
      const std::string key = Exec(
          "SELECT string_agg(quote_ident(a.attname), ',' ORDER BY array_position(i.indkey, a.attnum)) FROM pg_index i "
          "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) WHERE i.indrelid = to_regclass(" +
          Quote(t) + ") AND i.indisprimary");
      if (key.empty()) {
        Exec("DELETE FROM " + t);
      } else {
        Exec("DELETE FROM " + t + " WHERE (" + key + ") IN (SELECT " + key + " FROM (SELECT * FROM " + t +
             " EXCEPT ALL SELECT * FROM " + kept + ") changed)");
      }
      Exec("INSERT INTO " + t + " SELECT * FROM " + kept + " EXCEPT ALL SELECT * FROM " + t);
      const std::string differ = Exec("SELECT count(*) FROM ((SELECT * FROM " + t + " EXCEPT ALL SELECT * FROM " + kept +
                                      ") UNION ALL (SELECT * FROM " + kept + " EXCEPT ALL SELECT * FROM " + t + ")) d");
      if (differ != "0") {
        Exec("ROLLBACK");
        throw std::runtime_error("bare libpq: undoing the floor's writes left " + differ + " rows of " + t + " differing");
      }
    }
    Exec("SELECT setval(format('%I.%I', schemaname, sequencename), last_value, true) FROM floor_kept_sequences "
         "WHERE last_value IS NOT NULL");
    Exec("COMMIT");
  }
  std::string uri_;
  PGconn* conn_;
  PGconn* undo_ = nullptr;
  std::unordered_map<std::string, std::string> names_;
  Flat scratch_;
};

}  // namespace

std::unique_ptr<Bare> OpenBare(const std::string& uri) {
  if (uri.rfind("postgres", 0) == 0) return std::make_unique<BarePg>(uri);
  return std::make_unique<BareSqlite>(uri);
}

double Pct(std::vector<double> t, double q) {
  if (t.empty()) return 0;
  std::size_t k = std::min(t.size() - 1, static_cast<std::size_t>(q * static_cast<double>(t.size())));
  std::nth_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(k), t.end());
  return t[k];
}

// Times of `n` runs after a warm-up.
std::vector<double> Times(int n, const std::function<void()>& f) {
  for (int i = 0; i < std::max(10, n / 10); ++i) f();
  std::vector<double> t;
  t.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto a = Clock::now();
    f();
    t.push_back(Us(a, Clock::now()));
  }
  return t;
}
double MedianUs(int n, const std::function<void()>& f) { return Pct(Times(n, f), 0.5); }

Script Capture(const std::function<void()>& f) {
  Script s;
  server::db::SetStatementObserver(
      [&](std::string_view sql, const std::vector<Variant>& params) { s.push_back({std::string(sql), params}); });
  f();
  server::db::SetStatementObserver(nullptr);
  return s;
}

Script Substitute(Script s, const std::string& from, const std::string& to) {
  for (auto& st : s)
    for (auto& p : st.params)
      if (p.IsString() && *p.StringPtr() == from) p = Variant(to);
  return s;
}

std::size_t Mismatches(const Flat& f, const kit::DataPacket& p) {
  if (f.rows != p.rows.size() || f.cols != p.fields.size()) return std::max<std::size_t>(1, p.rows.size() * p.fields.size());
  std::size_t bad = 0;
  for (std::size_t r = 0; r < f.rows; ++r)
    for (std::size_t c = 0; c < f.cols; ++c) {
      const auto& cell = f.cells[r * f.cols + c];
      const Variant& v = p.rows[r][c];
      Variant b;
      if (cell.type == Flat::Int) b = Variant(cell.i);
      else if (cell.type == Flat::Real) b = Variant(cell.d);
      else if (cell.type == Flat::Text) b = Variant(std::string(f.TextAt(cell)));
      if (b.IsNull() || v.IsNull()) {
        bad += b.IsNull() != v.IsNull();
        continue;
      }
      switch (p.fields[c].type) {
        case kit::FieldType::String: {
          std::string a = b.AsString(), s = v.AsString();
          bad += a.compare(0, s.size(), s) != 0;
          break;
        }
        case kit::FieldType::Integer: bad += b.AsInteger() != v.AsInteger(); break;
        case kit::FieldType::Boolean: bad += b.AsBoolean() != v.AsBoolean(); break;
        default: bad += std::fabs(b.AsFloat() - v.AsFloat()) > 1e-9 * std::max(1.0, std::fabs(v.AsFloat()));
      }
    }
  return bad;
}


// ---------------------------------------------------------------- sockets

double BareExchangeOnUs(std::size_t up, std::size_t down, int runs, int echo_cpu);

void Pin(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu % static_cast<int>(std::thread::hardware_concurrency()), &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Bare loopback exchange: `up` bytes to an echo thread, `down` bytes back.
// The two ends sit on two processors, as a client and the server's thread
// do: each answer wakes a thread on another core, which on a virtual machine
// costs far more than the bytes, and more on some pairs of processors than
// on others (how recently each was idle). The figure is the median over
// five pairs, not the luck of one.
double BareExchangeUs(std::size_t up, std::size_t down, int runs) {
  std::vector<double> pairs;
  for (int pair = 0; pair < 5; ++pair) {
    double us = 0;
    std::thread([&] {
      Pin(1 + 2 * pair);
      us = BareExchangeOnUs(up, down, runs, 3 + 2 * pair);
    }).join();
    pairs.push_back(us);
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs[pairs.size() / 2];
}

double BareExchangeOnUs(std::size_t up, std::size_t down, int runs, int echo_cpu) {
  int ls = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(ls, 1);
  socklen_t len = sizeof addr;
  ::getsockname(ls, reinterpret_cast<sockaddr*>(&addr), &len);
  std::thread echo([ls, up, down, echo_cpu] {
    Pin(echo_cpu);
    int s = ::accept(ls, nullptr, nullptr);
    int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<char> in(up), out(down, 'x');
    for (;;) {
      ssize_t n = ::recv(s, in.data(), up, MSG_WAITALL);
      if (n <= 0) break;
      ::send(s, out.data(), down, MSG_NOSIGNAL);
    }
    ::close(s);
  });
  int c = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int one = 1;
  ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<char> out(up, 'y'), in(down);
  double us = MedianUs(runs, [&] {
    ::send(c, out.data(), up, MSG_NOSIGNAL);
    ::recv(c, in.data(), down, MSG_WAITALL);
  });
  ::close(c);
  echo.join();
  ::close(ls);
  return us;
}

std::size_t RequestFrameBytes(const char* method, const Variant& args) {
  std::string out;
  rpc::AppendFrame(out, rpc::ToVariant(rpc::ClientMessage(rpc::CallRequest{1, kRetMan, method, args})));
  return out.size();
}
std::size_t RequestFrameBytes(const std::string& module, const std::string& method, const Variant& args) {
  std::string out;
  rpc::AppendFrame(out, rpc::ToVariant(rpc::ClientMessage(rpc::CallRequest{1, module, method, args})));
  return out.size();
}
std::size_t AnswerFrameBytes(const Variant& value) {
  std::string out;
  rpc::AppendFrame(out, rpc::ToVariant(rpc::ServerMessage(rpc::Result{1, value})));
  return out.size();
}

Variant Ok(const kit::ServerResult& r, const char* what) {
  if (!r.ok()) throw std::runtime_error(std::string(what) + ": " + r.error->message);
  return r.value;
}

const kit::DataPacket& PacketOf(const Variant& v) {
  if (v.IsPacket()) return v.AsPacket();
  for (const auto& e : v.AsArray())
    if (e.IsPacket()) return e.AsPacket();
  throw std::runtime_error("the answer holds no packet");
}

void Row(const char* what, double floor, double now, double goal, const char* unit) {
  std::printf("  %-44s floor %9.1f %s   now %9.1f %s   %6.2f F   (goal <= %.1f F)%s\n", what, floor, unit, now, unit,
              now / floor, goal, now / floor <= goal ? "" : "   MISSED");
}


// The floor of one read call: bare exchange of its frame sizes, its captured
// statements on the bare driver, and the MessagePack floors of its packet.
CallFloor FloorOf(Bare& bare, server::Session& session, const char* method, const Variant::Array& args, const Variant& answer,
                  int runs, const std::function<std::unique_ptr<Bare>()>& pg_floors) {
  CallFloor f;
  // The second call's statements: a first call may do more (prepare, warm
  // a cache) than the calls measured.
  Capture([&] { session.Call(kRetMan, method, args); });
  Script script = Capture([&] { session.Call(kRetMan, method, args); });
  f.statements = script.size();
  Flat flat;
  f.sql = MedianUs(runs, [&] { bare.Run(script, &flat); });
  // A round trip to PostgreSQL wakes its backend and then this thread, and
  // what that costs depends on where the scheduler put the two: the floor
  // is the best of three fresh connections.
  for (int i = 0; i < (pg_floors ? 3 : 0); ++i) {
    auto fresh = pg_floors();
    f.sql = std::min(f.sql, MedianUs(runs, [&] { fresh->Run(script, &flat); }));
  }
  const kit::DataPacket& p = PacketOf(answer);
  f.checked = p.rows.size() * p.fields.size();
  f.mismatched = Mismatches(flat, p);
  f.rtt = BareExchangeUs(RequestFrameBytes(method, Variant(args)), AnswerFrameBytes(answer), runs);
  Writer w, body;
  f.encode = MedianUs(runs, [&] { w.Packet(p, body); });
  if (w.out != kit::codec::Encode(Variant(p))) throw std::runtime_error("floor writer differs from the codec");
  FlatReader r;
  f.decode = MedianUs(runs, [&] { r.Read(w.out); });
  return f;
}

namespace {

// Encode and decode floors of every packet in `v` (a packet, or arrays
// holding packets).
void PacketFloors(const Variant& v, int runs, WireFloor& f) {
  if (v.IsArray()) {
    for (const auto& e : v.AsArray()) PacketFloors(e, runs, f);
    return;
  }
  if (!v.IsPacket()) return;
  const kit::DataPacket& p = v.AsPacket();
  Writer w, body;
  f.encode += MedianUs(runs, [&] { w.Packet(p, body); });
  if (w.out != kit::codec::Encode(v)) throw std::runtime_error("floor writer differs from the codec");
  FlatReader r;
  f.decode += MedianUs(runs, [&] { r.Read(w.out); });
  if (r.rows.rows != p.rows.size() || r.originals.rows != p.originals.size())
    throw std::runtime_error("floor reader read another packet");
  ++f.packets;
}

}  // namespace

WireFloor WireFloorOf(const std::string& module, const std::string& method, const Variant& args, const Variant& answer,
                      int runs) {
  WireFloor f;
  f.rtt = BareExchangeUs(RequestFrameBytes(module, method, args), AnswerFrameBytes(answer), runs);
  PacketFloors(args, runs, f);
  PacketFloors(answer, runs, f);
  return f;
}

}  // namespace bench
