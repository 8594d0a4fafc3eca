#pragma once
// What the two drivers (sqlite.cpp, postgres.cpp) share with Database's
// calls (calls.cpp): the connection a driver implements, where a
// statement's rows go, the writers' turn of a SQLite file as Database sees
// it, and how each driver's connection is opened. Private to server/db.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/db/database.h"
#include "server/db/fault.h"

namespace server::db {

class WriterGate;

// Throws the Fault (fault.h) of a driver's error in `sql`.
[[noreturn]] void Fail(std::string_view sql, const DriverError& e);

// Where a statement's rows go: rows of variants, or straight into a
// packet's row store; nowhere when both are null.
struct RowsOut {
  Rows* rows = nullptr;
  kit::RowTable* table = nullptr;
};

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

enum Control { kBegin, kBeginWrite, kCommit, kRollback };

// Heterogeneous lookup: a call finds its statement by the SQL text it holds
// as a view, without building a key.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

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

// The writers' turn of a SQLite file (sqlite.cpp): Enter answers whether the
// turn was had; Leave gives it up.
bool EnterTurn(WriterGate& gate, int wait_ms);
void LeaveTurn(WriterGate& gate);

// A connection with the server's settings; throws std::exception with the
// driver's text. `uri` is a SQLite path (or "sqlite:" path) or a
// postgresql:// URI.
std::unique_ptr<Database::Connection> OpenSqliteDatabase(const std::string& uri, const ConnectOptions& options);
std::unique_ptr<Database::Connection> OpenPostgres(const std::string& uri, const ConnectOptions& options);

}  // namespace server::db
