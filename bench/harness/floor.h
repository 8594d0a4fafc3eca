#pragma once
// The floors a bench measures the real path against, in the same run: the
// statements a call runs, captured from the server's own Database (same SQL
// text, same values, BEGIN and COMMIT included) and replayed on bare
// libsqlite3 or libpq, prepared once, columns read by type into a flat row
// store; a loopback ping-pong of bare sockets carrying as many bytes each way
// as the call's frames; and a one-pass MessagePack writer and reader of the
// same packet bytes (codec_floor.h). Each floor's result is checked cell for
// cell against what the server answered.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/data/packet.h"
#include "kit/data/variant.h"
#include "kit/net/channel.h"
#include "server/service.h"

namespace bench {

using kit::Variant;

// ---------------------------------------------------------------- timing

// The q-quantile of `t`.
double Pct(std::vector<double> t, double q);
// Times of `n` runs after a warm-up, in microseconds.
std::vector<double> Times(int n, const std::function<void()>& f);
double MedianUs(int n, const std::function<void()>& f);

// ---------------------------------------------------------------- statements

struct Statement {
  std::string sql;
  std::vector<Variant> params;
};
using Script = std::vector<Statement>;

// The statements `f` makes the server run (any thread's), in order.
Script Capture(const std::function<void()>& f);
// The same script with every value equal to `from` replaced by `to`.
Script Substitute(Script s, const std::string& from, const std::string& to);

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
std::size_t Mismatches(const Flat& f, const kit::DataPacket& p);

class Bare {
 public:
  virtual ~Bare() = default;
  // Runs the script; the largest result lands in `out`.
  virtual void Run(const Script& s, Flat* out) = 0;
  // Runs the scripts one after another, each timed (`us`), and leaves the
  // database as it found it, so that a write's floor can be measured again
  // and again on one state. The scripts first run untimed, then timed (the
  // same writes); after each, the writes are undone: on SQLite the changes
  // a session of sqlite3's session extension saw, inverted; on PostgreSQL
  // the written tables' rows put back from a copy kept before.
  virtual void RunUndone(const std::vector<const Script*>& scripts, std::vector<double>& us, Flat* out) = 0;
};

// A bare connection to the database of `uri` (a SQLite path or a
// postgresql:// URI).
std::unique_ptr<Bare> OpenBare(const std::string& uri);

// ---------------------------------------------------------------- sockets

// Bare loopback exchange: `up` bytes to an echo thread, `down` bytes back,
// the two ends on two processors; the median over five pairs of them.
double BareExchangeUs(std::size_t up, std::size_t down, int runs);
// The bytes of a call's request and answer frames.
std::size_t RequestFrameBytes(const char* method, const Variant& args);
std::size_t RequestFrameBytes(const std::string& module, const std::string& method, const Variant& args);
std::size_t AnswerFrameBytes(const Variant& value);

// ---------------------------------------------------------------- figures

Variant Ok(const kit::ServerResult& r, const char* what);
// The packet a call answers: the value itself, or the first packet of a list.
const kit::DataPacket& PacketOf(const Variant& v);
// One printed row: floor, now, ratio and goal.
void Row(const char* what, double floor, double now, double goal, const char* unit = "us");

struct CallFloor {
  double rtt = 0, sql = 0, encode = 0, decode = 0;
  std::size_t checked = 0, mismatched = 0, statements = 0;
  double sum() const { return rtt + sql + encode + decode; }
};

// The floor of one read call: bare exchange of its frame sizes, its captured
// statements on the bare driver, and the MessagePack floors of its packet.
// With `pg_floors`, the SQL is the best of the bare connection and three
// fresh ones.
CallFloor FloorOf(Bare& bare, server::Session& session, const char* method, const Variant::Array& args,
                  const Variant& answer, int runs, const std::function<std::unique_ptr<Bare>()>& pg_floors);

// What a call costs at its floor besides its SQL: one bare round trip at
// its frame sizes and the codec floors of the packets it carries each way
// (each checked byte for byte against the codec).
struct WireFloor {
  double rtt = 0, encode = 0, decode = 0;
  std::size_t packets = 0;
  double sum() const { return rtt + encode + decode; }
};
WireFloor WireFloorOf(const std::string& module, const std::string& method, const Variant& args, const Variant& answer,
                      int runs);

}  // namespace bench
