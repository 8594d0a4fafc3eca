// The PostgreSQL driver: a connection over libpq.
#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <unordered_map>

#include "server/db/driver.h"

namespace server::db {

namespace {

// "?" placeholders become PostgreSQL's "$n", skipping quoted literals, so
// the SQL reads the same in every file and the binding is always positional.
std::string Dollars(std::string_view sql) {
  std::string out;
  // The extra room covers the digits that make "$n" longer than "?".
  out.reserve(sql.size() + 16);
  int n = 0;
  bool quoted = false;
  for (char c : sql) {
    // A doubled quote inside a literal toggles twice, so the scan is still inside it afterwards.
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) {
      out += '$';
      // Numbers run from 1 in order of appearance, matching the order of params: "A = ? AND B =
      // '?' AND C = ?" becomes "A = $1 AND B = '?' AND C = $2".
      out += std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// Days since 1899-12-30 of a PostgreSQL date or timestamp text, without the
// local zone.
kit::Variant PgDate(const char* text) {
  std::tm t{};
  double seconds = 0;
  // A plain date matches three fields and keeps its time at zero. The seconds are read as a double
  // to keep their fraction; a zone offset after them is left unread.
  int n = std::sscanf(text, "%d-%d-%d %d:%d:%lf", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &seconds);
  // Text that is no calendar date, such as "infinity", is handed back as it stands.
  if (n < 3) return kit::Variant(std::string(text));
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  // timegm takes the fields as UTC, so the server's own time zone cannot shift the result.
  const double secs = static_cast<double>(timegm(&t)) + seconds;
  // 25569 is the number of days from 1899-12-30 to 1970-01-01: 1970-01-02 12:00 is 129600 seconds,
  // so 1.5 + 25569 = 25570.5.
  return kit::Variant(kit::DateTime{secs / 86400.0 + 25569.0});
}

// Owns one PGconn and the names of the statements prepared on it. Run goes through Prepare and
// reuses the buffers texts_ and values_, so two calls must not overlap on one connection.
class PgConnection final : public Database::Connection {
 public:
  explicit PgConnection(PGconn* conn) : conn_(conn) {}
  ~PgConnection() override { PQfinish(conn_); }

  // A transaction that has failed but is not yet rolled back does not count as idle, nor does a
  // broken connection.
  bool Idle() const override { return PQtransactionStatus(conn_) == PQTRANS_IDLE; }

  std::int64_t Run(std::string_view sql, const std::vector<kit::Variant>& params, RowsOut out,
                   std::size_t keep) override {
    const std::string& name = Prepare(sql, params.size());
    // Sized before any pointer is taken: growing the vector later could move the strings and leave
    // values_ dangling.
    texts_.resize(params.size());
    // A null pointer is how libpq is told of an SQL NULL.
    values_.assign(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
      const kit::Variant& v = params[i];
      std::string& t = texts_[i];
      switch (v.type()) {
        // Goes on to the next parameter, past the assignment below the switch, so the pointer
        // stays null.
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
    // Parameters and results both travel as text (the final 0), which the parsing in Read depends
    // on.
    PGresult* res = PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values_.data(), nullptr,
                                   nullptr, 0);
    const ExecStatusType status = PQresultStatus(res);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Throw(res);
    std::int64_t changed = 0;
    // The count is an empty string for commands that have none, such as BEGIN. For a SELECT it is
    // the number of rows selected, whatever `keep` is.
    if (const char* n = PQcmdTuples(res); n && *n) changed = std::atoll(n);
    if (status == PGRES_TUPLES_OK) {
      const int cols = PQnfields(res);
      // Compared as size_t so that a huge `keep` is not cut down to int; the smaller value fits,
      // since PQntuples is an int.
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
    // Frees the memory PQgetvalue points into, so it has to follow Read.
    PQclear(res);
    return changed;
  }

  // Must agree with the cases Read passes to Integer or Real; the space reserved for texts in Run
  // is computed from it.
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
        // Tested first because PQgetvalue gives an empty string for a null, which would otherwise
        // read as 0 or as empty text.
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
    // Indexed by `which`. Both kinds of begin are the same statement here.
    static constexpr const char* kText[] = {"BEGIN", "BEGIN", "COMMIT", "ROLLBACK"};
    Run(kText[which], {}, {}, 0);
  }

 private:
  // The key is the SQL as the caller wrote it, with "?", so a repeated statement skips Dollars as
  // well as the server's parsing.
  const std::string& Prepare(std::string_view sql, std::size_t nparams) {
    if (auto it = names_.find(sql); it != names_.end()) return it->second;
    // Entries are never removed, so size + 1 is a fresh name; a failed prepare adds no entry and
    // its name is used again.
    std::string name = "r" + std::to_string(names_.size() + 1);
    PGresult* res = PQprepare(conn_, name.c_str(), Dollars(sql).c_str(), static_cast<int>(nparams), nullptr);
    if (PQresultStatus(res) != PGRES_COMMAND_OK) Throw(res);
    PQclear(res);
    // The reference stays valid as the map grows, because rehashing does not move its elements.
    return names_.emplace(std::string(sql), std::move(name)).first->second;
  }

  // Takes over `res`, which may be null, and frees it before throwing; callers must not clear it
  // themselves.
  [[noreturn]] void Throw(PGresult* res) {
    std::string what = res ? PQresultErrorMessage(res) : "";
    if (what.empty()) what = PQerrorMessage(conn_);
    // query_canceled (statement_timeout), lock_not_available (lock_timeout),
    // deadlock_detected: the operator may simply try again.
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const std::string_view code = state ? state : "";
    const bool timeout = code == "57014" || code == "55P03" || code == "40P01";
    // The connection is gone (the server died, restarted or failed over:
    // class 08, admin or crash shutdown, cannot connect now) or reaches a
    // database that no longer takes writes (a primary turned standby).
    const bool away = PQstatus(conn_) == CONNECTION_BAD || code.substr(0, 2) == "08" || code == "57P01" ||
                      code == "57P02" || code == "57P03" || code == "25006";
    // `code` views memory inside `res`, so this comes after the last comparison.
    PQclear(res);
    throw DriverError(what, timeout ? DriverError::Kind::Timeout
                            : away  ? DriverError::Kind::Unavailable
                                    : DriverError::Kind::Refused);
  }

  PGconn* conn_;
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> names_;
  std::vector<std::string> texts_;
  std::vector<const char*> values_;
};

}  // namespace

std::unique_ptr<Database::Connection> OpenPostgres(const std::string& uri, const ConnectOptions& options) {
  // libpq reads the URI itself: host lists, target_session_attrs and every
  // other parameter it knows.
  PGconn* conn = PQconnectdb(uri.c_str());
  if (!conn) throw std::runtime_error("out of memory");
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string what = PQerrorMessage(conn);
    // A failed attempt still returns an object to be freed, and its message is copied out first.
    PQfinish(conn);
    while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
    throw DriverError(what, DriverError::Kind::Unavailable);
  }
  // NOTICEs (an existing table skipped by --init) are no errors.
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  // From here the connection is closed by its owner if a SET below throws.
  auto pg = std::make_unique<PgConnection>(conn);
  // Set once per connection; a pooled connection keeps them.
  pg->Raw("SET statement_timeout = " + std::to_string(options.statement_timeout_ms));
  pg->Raw("SET lock_timeout = " + std::to_string(options.lock_timeout_ms));
  pg->Raw("SET idle_in_transaction_session_timeout = " + std::to_string(options.idle_in_transaction_timeout_ms));
  if (!options.application_name.empty()) {
    std::string name;
    // SET takes no bound parameters, so the name is written into the literal. Dropping other
    // characters keeps a quote from ending it: "shop'1" becomes "shop1".
    for (char c : options.application_name)
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ' ') name += c;
    // Sixty characters stay within the 63 bytes PostgreSQL keeps of a name.
    pg->Raw("SET application_name = '" + name.substr(0, 60) + "'");
  }
  return pg;
}

}  // namespace server::db
