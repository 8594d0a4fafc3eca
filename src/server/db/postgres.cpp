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

std::unique_ptr<Database::Connection> OpenPostgres(const std::string& uri, const ConnectOptions& options) {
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
  return pg;
}

}  // namespace server::db
