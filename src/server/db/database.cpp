#include "server/db/database.h"

#include <chrono>
#include <thread>

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <cctype>
#include <cmath>
#include <ctime>
#include <deque>

#include <spdlog/spdlog.h>

#include "rpc/error.h"

namespace server::db {

namespace {

// "?" placeholders become SOCI's ":pN" names, skipping quoted literals, so the
// SQL reads the same in every file and the binding is always positional.
std::string Placeholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  bool quoted = false;
  for (char c : sql) {
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) {
      out += ":p" + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// The kind a value is bound as; it is part of the cache key, because SOCI
// binds a variable of one C++ type per placeholder.
char KindOf(const kit::Variant& v) {
  switch (v.type()) {
    case kit::Variant::Type::Integer:
    case kit::Variant::Type::Boolean: return 'i';
    case kit::Variant::Type::Double:
    case kit::Variant::Type::DateTime: return 'd';
    default: return 's';
  }
}

kit::Variant Cell(const soci::row& r, std::size_t i) {
  if (r.get_indicator(i) == soci::i_null) return {};
  switch (r.get_properties(i).get_data_type()) {
    case soci::dt_string: return kit::Variant(r.get<std::string>(i));
    case soci::dt_double: return kit::Variant(r.get<double>(i));
    case soci::dt_integer: return kit::Variant(static_cast<std::int64_t>(r.get<int>(i)));
    case soci::dt_long_long: return kit::Variant(static_cast<std::int64_t>(r.get<long long>(i)));
    case soci::dt_unsigned_long_long:
      return kit::Variant(static_cast<std::int64_t>(r.get<unsigned long long>(i)));
    case soci::dt_date: {
      std::tm t = r.get<std::tm>(i);
      t.tm_isdst = 0;
      // Days since 1899-12-30 without the local zone.
      std::int64_t secs = timegm(&t);
      return kit::Variant(kit::DateTime{static_cast<double>(secs) / 86400.0 + 25569.0});
    }
    default: return kit::Variant(r.get<std::string>(i));
  }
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

StatementObserver* observer = nullptr;

void Observe(std::string_view sql, const std::vector<kit::Variant>& params) {
  if (observer) (*observer)(sql, params);
}

}  // namespace

void SetStatementObserver(StatementObserver o) {
  static StatementObserver held;
  held = std::move(o);
  observer = held ? &held : nullptr;
}

// A statement prepared once and re-run with new values. Slots live in a deque
// so that the addresses SOCI holds stay valid.
struct Database::Prepared {
  struct Slot {
    std::string s;
    double d = 0;
    long long i = 0;
    soci::indicator ind = soci::i_ok;
  };
  explicit Prepared(soci::session& session) : st(session) {}
  soci::statement st;
  std::deque<Slot> slots;
  std::string kinds;
  soci::row row;
  bool returns_rows = false;
};

Database::Database(Dialect dialect, std::unique_ptr<soci::session> session)
    : dialect_(dialect), session_(std::move(session)) {}

Database::~Database() {
  cache_.clear();  // statements before the session they belong to
  if (in_transaction_) {
    try {
      Raw("ROLLBACK");
    } catch (...) {
    }
  }
}

Database::Prepared& Database::Prepare(std::string_view sql, const std::vector<kit::Variant>& params,
                                      bool returns_rows) {
  std::string key;
  key.reserve(sql.size() + params.size() + 2);
  key += returns_rows ? 'Q' : 'E';
  for (const auto& p : params) key += KindOf(p);
  key += '|';
  key += sql;
  auto it = cache_.find(key);
  if (it != cache_.end()) return *it->second;

  auto p = std::make_unique<Prepared>(*session_);
  p->returns_rows = returns_rows;
  for (const auto& v : params) {
    auto& slot = p->slots.emplace_back();
    char k = KindOf(v);
    p->kinds += k;
    if (k == 'i') p->st.exchange(soci::use(slot.i, slot.ind));
    else if (k == 'd') p->st.exchange(soci::use(slot.d, slot.ind));
    else p->st.exchange(soci::use(slot.s, slot.ind));
  }
  if (returns_rows) p->st.exchange(soci::into(p->row));
  p->st.alloc();
  p->st.prepare(Placeholders(sql));
  p->st.define_and_bind();
  return *cache_.emplace(std::move(key), std::move(p)).first->second;
}

namespace {


template <typename P>
void BindValues(P& p, const std::vector<kit::Variant>& params) {
  for (std::size_t n = 0; n < params.size(); ++n) {
    auto& slot = p.slots[n];
    const auto& v = params[n];
    slot.ind = v.IsNull() ? soci::i_null : soci::i_ok;
    switch (p.kinds[n]) {
      case 'i': slot.i = v.AsInteger(); break;
      case 'd': slot.d = v.AsFloat(); break;
      default: slot.s = v.IsNull() ? std::string() : v.AsString(); break;
    }
  }
}

[[noreturn]] void Fail(std::string_view sql, const std::exception& e) {
  std::string what = e.what();
  // The statement helps a developer and goes to the log; the operator gets
  // the driver's first line only. Bound values are never shown.
  spdlog::error("database: {} [{}]", what, sql.substr(0, 200));
  std::string shown = what.substr(0, what.find('\n'));
  if (shown.size() > 200) {
    std::size_t n = 200;
    while (n > 0 && (static_cast<unsigned char>(shown[n]) & 0xC0) == 0x80) --n;  // keep whole characters
    shown.resize(n);
  }
  throw rpc::ServerError(rpc::ErrorCode::Database, shown);
}

}  // namespace

std::int64_t Database::Exec(std::string_view sql, const std::vector<kit::Variant>& params) {
  Observe(sql, params);
  try {
    auto& p = Prepare(sql, params, false);
    BindValues(p, params);
    p.st.execute(true);
    return p.st.get_affected_rows();
  } catch (const rpc::ServerError&) {
    throw;
  } catch (const std::exception& e) {
    Fail(sql, e);
  }
}

Rows Database::Query(std::string_view sql, const std::vector<kit::Variant>& params) {
  Observe(sql, params);
  try {
    auto& p = Prepare(sql, params, true);
    BindValues(p, params);
    Rows rows;
    bool got = p.st.execute(true);
    while (got) {
      ResultRow r;
      r.reserve(p.row.size());
      for (std::size_t i = 0; i < p.row.size(); ++i) r.push_back(Cell(p.row, i));
      rows.push_back(std::move(r));
      got = p.st.fetch();
    }
    return rows;
  } catch (const rpc::ServerError&) {
    throw;
  } catch (const std::exception& e) {
    Fail(sql, e);
  }
}

ResultRow Database::QueryRow(std::string_view sql, const std::vector<kit::Variant>& params) {
  Rows rows = Query(sql, params);
  if (rows.empty()) return {};
  return std::move(rows.front());
}

kit::Variant Database::QueryValue(std::string_view sql, const std::vector<kit::Variant>& params) {
  ResultRow r = QueryRow(sql, params);
  if (r.empty()) return {};
  return r.front();
}

void Database::Raw(const std::string& sql) {
  Observe(sql, {});
  try {
    session_->once << sql;
  } catch (const std::exception& e) {
    Fail(sql, e);
  }
}

std::unique_ptr<Database> Open(const std::string& uri, const ConnectOptions& options) {
  auto session = std::make_unique<soci::session>();
  Dialect dialect;
  try {
    if (uri.rfind("postgresql://", 0) == 0 || uri.rfind("postgres://", 0) == 0) {
      dialect.backend = Backend::Postgresql;
      session->open(soci::postgresql, PgKeywords(uri));
    } else {
      std::string path = uri.rfind("sqlite:", 0) == 0 ? uri.substr(7) : uri;
      if (path.empty()) throw std::runtime_error("empty SQLite path");
      session->open(soci::sqlite3, "db=\"" + path + "\" timeout=" + std::to_string(options.busy_timeout_ms / 1000 + 1));
      // Switching a new file to WAL needs it to itself and does not wait on
      // the busy handler: several connections opening one fresh file at once
      // (concurrent --init) take turns here.
      std::string mode;
      for (int waited_ms = 0;; waited_ms += 20) {
        try {
          *session << "PRAGMA journal_mode=WAL", soci::into(mode);
          break;
        } catch (const std::exception&) {
          if (waited_ms >= options.busy_timeout_ms) throw;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
      *session << (options.sqlite_full_sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
      *session << "PRAGMA busy_timeout=" + std::to_string(options.busy_timeout_ms);
      *session << "PRAGMA foreign_keys=ON";
    }
  } catch (const std::exception& e) {
    // The URI may carry a password: name only the backend.
    throw rpc::ServerError(rpc::ErrorCode::Database,
                           std::string("não foi possível abrir o banco (") +
                               (dialect.backend == Backend::Postgresql ? "PostgreSQL" : "SQLite") + "): " + e.what());
  }
  return std::make_unique<Database>(dialect, std::move(session));
}

}  // namespace server::db
