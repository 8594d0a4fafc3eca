// The server's speed against its floors, every figure from one run, printed
// as ratios (not asserted). A floor does exactly the work of the real path:
//  - the statements a call runs, captured from the server's own Database
//    (same SQL text, same values, BEGIN and COMMIT included) and replayed on
//    bare libsqlite3 or libpq, prepared once, columns read by type into a
//    flat row store;
//  - a loopback ping-pong of bare sockets carrying as many bytes each way as
//    the call's frames;
//  - a one-pass MessagePack writer and reader over the same packet bytes.
// Each floor's result is checked cell for cell against what the server
// answered. The real path is the retman-server executable beside this one
// (its own process) and the client library (kit::Channel).
//
//   speed_bench                  SQLite, a temporary file
//   speed_bench postgresql://... PostgreSQL: a database is created beside
//                                the one named, used and dropped
//
// For a profile of the savers alone (perf record -p on the pid it prints):
//   SPEED_BENCH_SAVES_ONLY=<seconds> [SPEED_BENCH_SAVERS=<n>] speed_bench
// (SPEED_BENCH_IN_PROCESS_RUNS=<n> first repeats the in-process save n times;
// SPEED_BENCH_THREADS=<n> gives the server n network threads)
// and of GetInsuPrev over the wire alone:
//   SPEED_BENCH_LOAD_ONLY=<seconds> speed_bench
//
// Rows: GetInsuPrev of 200 planned inputs (p50, p99); the small calls
// GetParamMaf and GetOrdemProd (p50); 32 operators saving at once (p99 of a
// save, saves per second); decoding the GetInsuPrev packet on the client
// (time, bytes allocated per byte of payload); the server's peak RSS under
// 32 logins at once; one password login (p50).

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kit/data/codec.h"
#include "kit/data/packet.h"
#include "kit/net/channel.h"
#include "kit/rpc/frame.h"
#include "kit/rpc/message.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/db/transaction.h"

#include "harness/harness.h"
#include "harness/server_process.h"
#include "large_order.h"

// Bytes allocated by the thread while it counts (the decode's allocations).
namespace {
thread_local bool counting = false;
thread_local std::size_t counted_bytes = 0, counted_blocks = 0;
}  // namespace

void* operator new(std::size_t n) {
  if (counting) {
    counted_bytes += n;
    ++counted_blocks;
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;
using A = kit::Variant::Array;

constexpr const char* kRetMan = "ZUL47300.rdmRetMan";
constexpr const char* kOrder = bench::kLargeOrder;
constexpr int kSavers = bench::kSavers;

double Us(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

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

// ---------------------------------------------------------------- statements

struct Statement {
  std::string sql;
  std::vector<Variant> params;
};
using Script = std::vector<Statement>;

Script Capture(const std::function<void()>& f) {
  Script s;
  server::db::SetStatementObserver(
      [&](std::string_view sql, const std::vector<Variant>& params) { s.push_back({std::string(sql), params}); });
  f();
  server::db::SetStatementObserver(nullptr);
  return s;
}

// The same script with every value equal to `from` replaced by `to`.
Script Substitute(Script s, const std::string& from, const std::string& to) {
  for (auto& st : s)
    for (auto& p : st.params)
      if (p.IsString() && *p.StringPtr() == from) p = Variant(to);
  return s;
}

// A result as the floors hold it: typed cells in one vector, texts in one
// arena.
struct Flat {
  enum : std::uint8_t { Null, Int, Real, Text };
  struct Cell {
    std::uint8_t type = Null;
    std::uint32_t len = 0;
    union {
      std::int64_t i;
      double d;
      std::size_t off;
    };
  };
  std::vector<Cell> cells;
  std::string arena;
  std::size_t cols = 0, rows = 0;
  void Clear() {
    cells.clear();
    arena.clear();
    cols = rows = 0;
  }
  void AddText(const char* p, std::size_t n) {
    Cell c;
    c.type = Text;
    c.len = static_cast<std::uint32_t>(n);
    c.off = arena.size();
    arena.append(p, n);
    cells.push_back(c);
  }
  void AddInt(std::int64_t v) {
    Cell c;
    c.type = Int;
    c.i = v;
    cells.push_back(c);
  }
  void AddReal(double v) {
    Cell c;
    c.type = Real;
    c.d = v;
    cells.push_back(c);
  }
  void AddNull() {
    Cell c;
    c.i = 0;
    cells.push_back(c);
  }
  std::string_view TextAt(const Cell& c) const { return std::string_view(arena).substr(c.off, c.len); }
};

// Cell for cell: the floor's rows against the packet the server answered
// (its cells converted to the layout's types, texts cut to their width).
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

// A floor's connection: runs a captured script, the statements prepared once.
class Bare {
 public:
  virtual ~Bare() = default;
  // Runs the script; the largest result lands in `out`.
  virtual void Run(const Script& s, Flat* out) = 0;
};

class BareSqlite final : public Bare {
 public:
  explicit BareSqlite(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      throw std::runtime_error("bare sqlite open failed");
    for (const char* p : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA busy_timeout=5000",
                          "PRAGMA foreign_keys=ON"})
      sqlite3_exec(db_, p, nullptr, nullptr, nullptr);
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
  explicit BarePg(const std::string& uri) : conn_(PQconnectdb(uri.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(std::string("bare libpq: ") + PQerrorMessage(conn_));
  }
  ~BarePg() override { PQfinish(conn_); }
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
  PGconn* conn_;
  std::unordered_map<std::string, std::string> names_;
  Flat scratch_;
};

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
std::size_t AnswerFrameBytes(const Variant& value) {
  std::string out;
  rpc::AppendFrame(out, rpc::ToVariant(rpc::ServerMessage(rpc::Result{1, value})));
  return out.size();
}

// ---------------------------------------------------------------- MessagePack floors

// One-pass writer of the packet bytes the codec writes (MessagePack's
// smallest forms, float64 for every double).
class Writer {
 public:
  std::string out;
  void Byte(unsigned v) { out.push_back(static_cast<char>(v)); }
  void Be(std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) Byte(static_cast<unsigned>((v >> (8 * i)) & 0xff));
  }
  void Array(std::size_t n) {
    if (n < 16) Byte(0x90 | static_cast<unsigned>(n));
    else if (n < 65536) Byte(0xdc), Be(n, 2);
    else Byte(0xdd), Be(n, 4);
  }
  void Uint(std::uint64_t v) {
    if (v < 128) Byte(static_cast<unsigned>(v));
    else if (v < 256) Byte(0xcc), Be(v, 1);
    else if (v < 65536) Byte(0xcd), Be(v, 2);
    else if (v < (1ull << 32)) Byte(0xce), Be(v, 4);
    else Byte(0xcf), Be(v, 8);
  }
  void Int(std::int64_t v) {
    if (v >= 0) return Uint(static_cast<std::uint64_t>(v));
    if (v >= -32) Byte(static_cast<unsigned>(v) & 0xff);
    else if (v >= -128) Byte(0xd0), Be(static_cast<std::uint64_t>(v), 1);
    else if (v >= -32768) Byte(0xd1), Be(static_cast<std::uint64_t>(v), 2);
    else if (v >= INT32_MIN) Byte(0xd2), Be(static_cast<std::uint64_t>(v), 4);
    else Byte(0xd3), Be(static_cast<std::uint64_t>(v), 8);
  }
  void Str(std::string_view s) {
    std::size_t n = s.size();
    if (n < 32) Byte(0xa0 | static_cast<unsigned>(n));
    else if (n < 256) Byte(0xd9), Be(n, 1);
    else if (n < 65536) Byte(0xda), Be(n, 2);
    else Byte(0xdb), Be(n, 4);
    out.append(s);
  }
  void Ext(std::size_t n, int type) {
    if (n == 8) Byte(0xd7);
    else if (n < 256) Byte(0xc7), Be(n, 1);
    else if (n < 65536) Byte(0xc8), Be(n, 2);
    else Byte(0xc9), Be(n, 4);
    Byte(static_cast<unsigned>(type));
  }
  void Cell(const Variant& v) {
    switch (v.type()) {
      case Variant::Type::Null: Byte(0xc0); break;
      case Variant::Type::Boolean: Byte(v.AsBoolean() ? 0xc3 : 0xc2); break;
      case Variant::Type::Integer: Int(v.AsInteger()); break;
      case Variant::Type::Double: Byte(0xcb), Be(std::bit_cast<std::uint64_t>(v.AsFloat()), 8); break;
      case Variant::Type::String: Str(*v.StringPtr()); break;
      case Variant::Type::DateTime: Ext(8, 1), Be(std::bit_cast<std::uint64_t>(v.AsDateTime().days), 8); break;
      default: throw std::logic_error("not a cell");
    }
  }
  void Row(kit::ConstRowRef r) {
    Array(r.size());
    for (const auto& c : r) Cell(c);
  }
  // The packet as a whole value: ext(2, body).
  void Packet(const kit::DataPacket& p, Writer& body) {
    body.out.clear();
    body.Array(5);
    body.Uint(1);
    body.Array(p.fields.size());
    for (const auto& f : p.fields) {
      body.Array(5);
      body.Str(f.name);
      body.Uint(static_cast<unsigned>(f.type));
      body.Uint(static_cast<std::uint64_t>(f.size));
      body.Str(f.label);
      body.Uint((f.hidden ? 1u : 0u) | (f.read_only ? 2u : 0u) | (f.required ? 4u : 0u));
    }
    body.Array(p.rows.size());
    for (const auto& r : p.rows) body.Row(r);
    body.Array(p.kinds.size());
    for (auto k : p.kinds) body.Uint(static_cast<unsigned>(k));
    body.Array(p.originals.size());
    for (const auto& r : p.originals) body.Row(r);
    out.clear();
    Ext(body.out.size(), 2);
    out += body.out;
  }
};

// One-pass reader of a packet's bytes into a flat store: field names and
// types, then every cell; texts copied into one arena.
class FlatReader {
 public:
  struct Field {
    std::string name, label;
    unsigned type = 0, size = 0, flags = 0;
  };
  std::vector<Field> fields;
  Flat rows;

  void Read(std::string_view bytes) {
    p_ = reinterpret_cast<const unsigned char*>(bytes.data());
    end_ = p_ + bytes.size();
    fields.clear();
    rows.Clear();
    rows.arena.reserve(bytes.size());
    std::size_t n = ExtHeader();
    if (n + 1 != Left() || *p_++ != 2) Fail();
    if (ArrayN() != 5 || UintV() != 1) Fail();
    std::size_t nf = ArrayN();
    fields.resize(nf);
    for (auto& f : fields) {
      if (ArrayN() != 5) Fail();
      f.name = StrV();
      f.type = static_cast<unsigned>(UintV());
      f.size = static_cast<unsigned>(UintV());
      f.label = StrV();
      f.flags = static_cast<unsigned>(UintV());
    }
    std::size_t nr = ArrayN();
    rows.cols = nf;
    rows.cells.reserve(nr * nf);
    for (std::size_t r = 0; r < nr; ++r) {
      if (ArrayN() != nf) Fail();
      for (std::size_t c = 0; c < nf; ++c) Cell();
    }
    rows.rows = nr;
    if (ArrayN() != 0 || ArrayN() != 0 || p_ != end_) Fail();
  }

 private:
  [[noreturn]] static void Fail() { throw std::runtime_error("floor reader: unexpected bytes"); }
  std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }
  std::uint64_t Be(int n) {
    if (Left() < static_cast<std::size_t>(n)) Fail();
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | *p_++;
    return v;
  }
  std::size_t ExtHeader() {
    unsigned b = *p_++;
    if (b == 0xd7) return 8;
    if (b == 0xc7) return Be(1);
    if (b == 0xc8) return Be(2);
    if (b == 0xc9) return Be(4);
    Fail();
  }
  std::size_t ArrayN() {
    unsigned b = *p_++;
    if ((b & 0xf0) == 0x90) return b & 0x0f;
    if (b == 0xdc) return Be(2);
    if (b == 0xdd) return Be(4);
    Fail();
  }
  std::uint64_t UintV() {
    unsigned b = *p_++;
    if (b < 0x80) return b;
    if (b >= 0xcc && b <= 0xcf) return Be(1 << (b - 0xcc));
    Fail();
  }
  std::size_t StrN(unsigned b) {
    if ((b & 0xe0) == 0xa0) return b & 0x1f;
    if (b == 0xd9) return Be(1);
    if (b == 0xda) return Be(2);
    if (b == 0xdb) return Be(4);
    return SIZE_MAX;
  }
  std::string StrV() {
    std::size_t n = StrN(*p_++);
    if (n > Left()) Fail();
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }
  void Cell() {
    unsigned b = *p_++;
    if (b < 0x80) return rows.AddInt(b);
    if (b >= 0xe0) return rows.AddInt(static_cast<std::int8_t>(b));
    if (std::size_t n = StrN(b); n != SIZE_MAX) {
      if (n > Left()) Fail();
      rows.AddText(reinterpret_cast<const char*>(p_), n);
      p_ += n;
      return;
    }
    switch (b) {
      case 0xc0: return rows.AddNull();
      case 0xc2: return rows.AddInt(0);
      case 0xc3: return rows.AddInt(1);
      case 0xcb: return rows.AddReal(std::bit_cast<double>(Be(8)));
      case 0xd7:
        if (*p_++ != 1) Fail();
        return rows.AddReal(std::bit_cast<double>(Be(8)));
      case 0xcc: return rows.AddInt(static_cast<std::int64_t>(Be(1)));
      case 0xcd: return rows.AddInt(static_cast<std::int64_t>(Be(2)));
      case 0xce: return rows.AddInt(static_cast<std::int64_t>(Be(4)));
      case 0xcf: return rows.AddInt(static_cast<std::int64_t>(Be(8)));
      case 0xd0: return rows.AddInt(static_cast<std::int8_t>(Be(1)));
      case 0xd1: return rows.AddInt(static_cast<std::int16_t>(Be(2)));
      case 0xd2: return rows.AddInt(static_cast<std::int32_t>(Be(4)));
      case 0xd3: return rows.AddInt(static_cast<std::int64_t>(Be(8)));
      default: Fail();
    }
  }
  const unsigned char* p_ = nullptr;
  const unsigned char* end_ = nullptr;
};

// ---------------------------------------------------------------- setup


Variant Ok(const kit::ServerResult& r, const char* what) {
  if (!r.ok()) throw std::runtime_error(std::string(what) + ": " + r.error->message);
  return r.value;
}

// The packet a call answers: the value itself, or the first packet of a list.
const kit::DataPacket& PacketOf(const Variant& v) {
  if (v.IsPacket()) return v.AsPacket();
  for (const auto& e : v.AsArray())
    if (e.IsPacket()) return e.AsPacket();
  throw std::runtime_error("the answer holds no packet");
}

void Row(const char* what, double floor, double now, double goal, const char* unit = "us") {
  std::printf("  %-44s floor %9.1f %s   now %9.1f %s   %6.2f F   (goal <= %.1f F)%s\n", what, floor, unit, now, unit,
              now / floor, goal, now / floor <= goal ? "" : "   MISSED");
}

struct CallFloor {
  double rtt = 0, sql = 0, encode = 0, decode = 0;
  std::size_t checked = 0, mismatched = 0, statements = 0;
  double sum() const { return rtt + sql + encode + decode; }
};

// The floor of one read call: bare exchange of its frame sizes, its captured
// statements on the bare driver, and the MessagePack floors of its packet.
CallFloor FloorOf(Bare& bare, server::Session& session, const char* method, const A& args, const Variant& answer,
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

struct SaveFigures {
  double p99 = 0, p50 = 0, per_second = 0;
};

// `savers` threads saving at once for `seconds`, every save timed. Each
// thread first makes, on itself, the save it repeats (`prepare(i)`), which
// is called with 0 for its EDICAO and 1 for its DELETE.
SaveFigures TimeSaves(int savers, double seconds, const std::function<std::function<void(int)>(int)>& prepare) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false}, stop{false};
  std::vector<std::vector<double>> lat(static_cast<std::size_t>(savers));
  std::vector<std::thread> threads;
  for (int i = 0; i < savers; ++i)
    threads.emplace_back([&, i] {
      const std::function<void(int)> save = prepare(i);
      ++ready;
      while (!go) std::this_thread::yield();
      while (!stop) {
        for (int step : {0, 1}) {
          auto a = Clock::now();
          save(step);
          lat[static_cast<std::size_t>(i)].push_back(Us(a, Clock::now()));
        }
      }
    });
  while (ready < savers) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto start = Clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  double secs = Us(start, Clock::now()) / 1e6;
  std::vector<double> all;
  for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
  return {Pct(all, 0.99), Pct(all, 0.5), static_cast<double>(all.size()) / secs};
}

// `savers` operators, each saving its own order: SetAcaoRetiradaOp EDICAO
// then DELETE, as fast as answers come, for `seconds`.
SaveFigures WireSaves(std::uint16_t port, const std::string& branch, double seconds, int savers = kSavers) {
  return TimeSaves(savers, seconds, [&](int i) -> std::function<void(int)> {
    auto c = std::make_shared<kit::Channel>();
    const std::string op = bench::SaverOperator(i), order = bench::SaverOrder(i);
    bench::LogIn(*c, port, op, "demo123");
    const Variant steps[] = {Variant(A{branch, "1", order, "0", "P", op, "EDICAO"}),
                             Variant(A{branch, "1", order, "0", "P", op, "DELETE"})};
    return [c, edit = steps[0], drop = steps[1]](int step) {
      Ok(c->Call(kRetMan, "SetAcaoRetiradaOp", step == 0 ? edit : drop), "SetAcaoRetiradaOp");
    };
  });
}

// The same saves bare: each writer its own connection, replaying the
// statements of the server's EDICAO and DELETE; on SQLite the writers queue
// on one mutex (one writer at a time is all SQLite allows).
SaveFigures BareSaves(const std::function<std::unique_ptr<Bare>()>& connect, const Script& edit, const Script& drop,
                      bool queue, double seconds) {
  std::mutex writer;
  return TimeSaves(kSavers, seconds, [&](int i) -> std::function<void(int)> {
    std::shared_ptr<Bare> bare = connect();
    const std::string order = bench::SaverOrder(i);
    auto scripts = std::make_shared<std::array<Script, 2>>(
        std::array<Script, 2>{Substitute(edit, bench::SaverOrder(0), order), Substitute(drop, bench::SaverOrder(0), order)});
    auto flat = std::make_shared<Flat>();
    return [bare, scripts, flat, queue, &writer](int step) {
      if (queue) {
        std::lock_guard lock(writer);
        bare->Run((*scripts)[static_cast<std::size_t>(step)], flat.get());
      } else {
        bare->Run((*scripts)[static_cast<std::size_t>(step)], flat.get());
      }
    };
  });
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  const bool pg = argc > 1;
  int rc = 0;
  try {
    bench::BenchDatabase data("speed_bench", pg ? argv[1] : "", bench::BenchDatabase::Place::Database);
    const std::string& uri = data.uri();
    // The real hash cost: the logins' memory is part of what is measured.
    data.Seed(server::SeedOptions{false});
    bench::AddLargeOrder(uri);
    // Statistics of the loaded tables, as a plant's database has them (on
    // PostgreSQL autovacuum gathers them a while after a bulk load).
    server::db::Open(uri)->Raw("ANALYZE");
    auto connect = [&]() -> std::unique_ptr<Bare> {
      if (pg) return std::make_unique<BarePg>(uri);
      return std::make_unique<BareSqlite>(uri);
    };
    std::printf("speed of the server on %s (release figures only mean something from a release build)\n\n",
                pg ? "PostgreSQL" : "SQLite");

    const std::uint16_t port = bench::FreePort();
    // 32 logins at once from one address are 32 password checks in flight,
    // each counted against the address until it matches.
    bench::ServerProcess server(uri, port, {"--max-handshakes-per-address", "64", "--peer-free-failures", "64"});

    // Peak RSS: a fresh server, 32 operators logging in at once.
    {
      long before = server.StatusKb("VmHWM");
      std::vector<std::unique_ptr<kit::Channel>> channels(kSavers);
      std::vector<std::thread> threads;
      std::atomic<bool> go{false};
      for (int i = 0; i < kSavers; ++i)
        threads.emplace_back([&, i] {
          channels[static_cast<std::size_t>(i)] = std::make_unique<kit::Channel>();
          while (!go) std::this_thread::yield();
          bench::LogIn(*channels[static_cast<std::size_t>(i)], port, bench::SaverOperator(i), "demo123");
        });
      auto a = Clock::now();
      go = true;
      for (auto& t : threads) t.join();
      double ms = Us(a, Clock::now()) / 1000;
      long peak = server.StatusKb("VmHWM");
      std::printf("32 logins at once: %.0f ms; server peak RSS %.1f MB (%.1f MB before the logins)\n\n", ms,
                  static_cast<double>(peak) / 1024, static_cast<double>(before) / 1024);
      std::printf("  %-44s now %9.1f MB   (goal < 64 MB)\n\n", "peak server RSS, 32 logins at once",
                  static_cast<double>(peak) / 1024);
    }

    // One password login after another over the wire: the Argon2id check is
    // most of it. The first may also upgrade the operator's stored hash.
    {
      auto times = Times(21, [&] {
        kit::Channel ch;
        bench::LogIn(ch, port, bench::SaverOperator(0), "demo123");
      });
      std::printf("  %-44s now %9.1f ms\n\n", "password login over the wire, p50", Pct(times, 0.5) / 1000);
    }

    kit::Channel channel;
    bench::LogIn(channel, port);
    auto first = server::db::Open(uri)->QueryRow("SELECT CDFILIAL, NRSUBORDPROD FROM ORDPRODUCAO WHERE NRORDPROD = ?",
                                                 {kOrder});
    const std::string branch = first[0].AsString(), sub = first[1].AsString();

    auto service = server::MakeService(uri);
    auto session = service->Login({"DEMO", "demo123", {}}, "bench");
    auto bare = connect();
    const std::function<std::unique_ptr<Bare>()> pg_floors = pg ? connect : std::function<std::unique_ptr<Bare>()>();

    // For a profile of the server under the savers alone.
    if (const char* only = std::getenv("SPEED_BENCH_SAVES_ONLY")) {
      std::fprintf(stderr, "server pid %d\n", static_cast<int>(server.pid()));
      {
        const std::string first = bench::SaverOrder(0);
        A e{branch, "1", first, "0", "P", "DEMO", "EDICAO"}, d{branch, "1", first, "0", "P", "DEMO", "DELETE"};
        const char* runs = std::getenv("SPEED_BENCH_IN_PROCESS_RUNS");
        double in_process = MedianUs(runs ? std::atoi(runs) : 2000, [&] {
          session->Call(kRetMan, "SetAcaoRetiradaOp", e);
          session->Call(kRetMan, "SetAcaoRetiradaOp", d);
        });
        Script edit = Capture([&] { session->Call(kRetMan, "SetAcaoRetiradaOp", e); });
        Script drop = Capture([&] { session->Call(kRetMan, "SetAcaoRetiradaOp", d); });
        Flat flat;
        double floor = MedianUs(2000, [&] {
          bare->Run(edit, &flat);
          bare->Run(drop, &flat);
        });
        std::printf("EDICAO+DELETE in-process %.1f us, bare %.1f us (%zu + %zu statements)\n", in_process, floor,
                    edit.size(), drop.size());
      }
      const char* n = std::getenv("SPEED_BENCH_SAVERS");
      SaveFigures w = WireSaves(port, branch, std::atof(only), n ? std::atoi(n) : kSavers);
      std::printf("32 savers over the wire: p50 %.1f us, p99 %.1f us, %.0f saves/s\n", w.p50, w.p99, w.per_second);
      return 0;
    }

    // GetInsuPrev of the 200-input order.
    A insu_args{branch, kOrder, sub, "DEMO"};
    Variant insu = Ok(channel.Call(kRetMan, "GetInsuPrev", Variant(insu_args)), "GetInsuPrev");
    const kit::DataPacket& packet = PacketOf(insu);
    // For a profile of the server answering GetInsuPrev alone.
    if (const char* only = std::getenv("SPEED_BENCH_LOAD_ONLY")) {
      std::fprintf(stderr, "server pid %d\n", static_cast<int>(server.pid()));
      const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long>(std::atof(only) * 1000));
      std::vector<double> times;
      while (Clock::now() < until) {
        const auto a = Clock::now();
        Ok(channel.Call(kRetMan, "GetInsuPrev", Variant(insu_args)), "GetInsuPrev");
        times.push_back(Us(a, Clock::now()));
      }
      std::printf("GetInsuPrev over the wire: p50 %.1f us, p99 %.1f us, %zu calls\n", Pct(times, 0.5),
                  Pct(times, 0.99), times.size());
      return 0;
    }
    CallFloor insu_floor = FloorOf(*bare, *session, "GetInsuPrev", insu_args, insu, 2000, pg_floors);
    auto insu_times = Times(3000, [&] { Ok(channel.Call(kRetMan, "GetInsuPrev", Variant(insu_args)), "GetInsuPrev"); });
    const double insu_in_process = MedianUs(1000, [&] { session->Call(kRetMan, "GetInsuPrev", insu_args); });
    std::printf("GetInsuPrev: %zu rows x %zu fields; floor = RTT %.1f + SQL %.1f + encode %.1f + decode %.1f us; "
                "%zu statements; %zu cells checked, %zu differ; the server's part in-process (Session::Call) %.1f us\n",
                packet.rows.size(), packet.fields.size(), insu_floor.rtt, insu_floor.sql, insu_floor.encode,
                insu_floor.decode, insu_floor.statements, insu_floor.checked, insu_floor.mismatched, insu_in_process);

    // The small calls.
    struct Small {
      const char* method;
      A args;
      CallFloor floor;
      double p50 = 0, in_process = 0, ping = 0;
    };
    std::vector<Small> small{{"GetParamMaf", A{branch}, {}},
                             {"GetOrdemProd", A{"0001", "0000001001", "A", "DEMO"}, {}}};
    for (auto& s : small) {
      Variant answer = Ok(channel.Call(kRetMan, s.method, Variant(s.args)), s.method);
      s.floor = FloorOf(*bare, *session, s.method, s.args, answer, 3000, pg_floors);
      // A small call is mostly its round trip, whose cost on a virtual
      // machine drifts from one second to the next: the bare exchange and
      // the call are measured in alternating rounds over the same time, and
      // each figure is the median of its rounds.
      std::vector<double> rtts, calls;
      for (int round = 0; round < 10; ++round) {
        rtts.push_back(BareExchangeUs(RequestFrameBytes(s.method, Variant(s.args)), AnswerFrameBytes(answer), 200));
        calls.push_back(
            Pct(Times(500, [&] { Ok(channel.Call(kRetMan, s.method, Variant(s.args)), s.method); }), 0.5));
      }
      s.floor.rtt = Pct(rtts, 0.5);
      s.p50 = Pct(calls, 0.5);
      // Where the time goes: the call without the wire, and the wire
      // without the call (the protocol's ping through the server's threads).
      s.in_process = MedianUs(3000, [&] { session->Call(kRetMan, s.method, s.args); });
      s.ping = MedianUs(3000, [&] { channel.Ping(); });
      std::printf("%s: floor = RTT %.1f + SQL %.1f + encode %.1f + decode %.1f us; %zu statements; "
                  "%zu cells checked, %zu differ (cells the method computes itself differ by design); "
                  "in-process %.1f us, protocol ping %.1f us\n",
                  s.method, s.floor.rtt, s.floor.sql, s.floor.encode, s.floor.decode, s.floor.statements,
                  s.floor.checked, s.floor.mismatched, s.in_process, s.ping);
    }

    // Decoding the packet on the client.
    const std::string bytes = kit::codec::Encode(Variant(packet));
    FlatReader reader;
    double floor_decode = MedianUs(2000, [&] { reader.Read(bytes); });
    double decode = MedianUs(2000, [&] { kit::codec::Decode(bytes); });
    counting = true;
    counted_bytes = counted_blocks = 0;
    Variant decoded = kit::codec::Decode(bytes);
    counting = false;
    const std::size_t decode_bytes = counted_bytes, decode_blocks = counted_blocks;
    std::size_t decode_bad = Mismatches(reader.rows, decoded.AsPacket());
    counting = true;
    counted_bytes = 0;
    reader.Read(bytes);
    counting = false;
    const std::size_t floor_bytes = counted_bytes;

    // Saves: the statements of one EDICAO and one DELETE, captured from the
    // server's own path, for the bare writers.
    Script edit = Capture([&] {
      session->Call(kRetMan, "SetAcaoRetiradaOp", A{branch, "1", bench::SaverOrder(0), "0", "P", "DEMO", "EDICAO"});
    });
    Script drop = Capture([&] {
      session->Call(kRetMan, "SetAcaoRetiradaOp", A{branch, "1", bench::SaverOrder(0), "0", "P", "DEMO", "DELETE"});
    });
    SaveFigures bare_saves = BareSaves(connect, edit, drop, !pg, 3);
    SaveFigures wire_saves = WireSaves(port, branch, 3);

    std::printf("\n%-46s %s\n", "operation", "figures (F: the floor of the same work in the same run)");
    Row("GetInsuPrev, 200 planned inputs, p50", insu_floor.sum(), Pct(insu_times, 0.5), 1.5);
    Row("GetInsuPrev, 200 planned inputs, p99", insu_floor.sum(), Pct(insu_times, 0.99), 3.0);
    for (auto& s : small) Row((std::string("small call ") + s.method + ", p50").c_str(), s.floor.sum(), s.p50, 2.0);
    std::printf("  %-44s floor %9.1f us   now %9.1f us   %6.2f F   (goal < 20 ms)%s\n",
                pg ? "32 operators saving at once, p99 (bare: concurrent)" : "32 operators saving at once, p99",
                bare_saves.p99, wire_saves.p99, wire_saves.p99 / bare_saves.p99,
                wire_saves.p99 < 20000 ? "" : "   MISSED");
    std::printf("  %-44s floor %9.0f /s   now %9.0f /s   %6.2fx below   (goal within 2x)%s\n",
                "same, saves per second", bare_saves.per_second, wire_saves.per_second,
                bare_saves.per_second / wire_saves.per_second,
                bare_saves.per_second / wire_saves.per_second <= 2 ? "" : "   MISSED");
    std::printf("  %-44s (p50: floor %.1f us, now %.1f us)\n", "", bare_saves.p50, wire_saves.p50);
    Row("packet decode (client)", floor_decode, decode, 1.5);
    std::printf("  %-44s payload %zu B; decode allocates %zu B in %zu blocks = %.2fx payload (goal < 3x); "
                "floor %zu B; %zu cells differ\n",
                "allocation of one packet decode", bytes.size(), decode_bytes, decode_blocks,
                static_cast<double>(decode_bytes) / static_cast<double>(bytes.size()), floor_bytes, decode_bad);
    session.reset();
    service.reset();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "speed_bench: %s\n", e.what());
    rc = 1;
  }
  return rc;
}
