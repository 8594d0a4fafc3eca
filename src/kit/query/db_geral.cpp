#include "kit/query/db_geral.h"

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <soci/postgresql/soci-postgresql.h>

#include <cctype>
#include <stdexcept>

namespace kit {
namespace {

// SOCI wraps the SQLite API in this namespace.
using namespace sqlite_api;

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

void Nvl(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) != SQLITE_NULL ? argv[0] : argv[1]);
}

void NvlStr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  bool blank = sqlite3_value_type(argv[0]) == SQLITE_NULL;
  if (!blank && sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    const unsigned char* t = sqlite3_value_text(argv[0]);
    blank = true;
    for (; t && *t; ++t)
      if (!std::isspace(*t)) {
        blank = false;
        break;
      }
  }
  sqlite3_result_value(ctx, blank ? argv[1] : argv[0]);
}

void Register(sqlite3* db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  if (sqlite3_create_function(db, "NVL", 2, flags, nullptr, Nvl, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_create_function(db, "ISNULL", 2, flags, nullptr, Nvl, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_create_function(db, "NVLSTR", 2, flags, nullptr, NvlStr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("não foi possível registrar as funções SQL: ") + sqlite3_errmsg(db));
}

}  // namespace

std::string RedactUri(const std::string& uri) {
  // scheme://user:password@host...
  size_t scheme = uri.find("://");
  if (scheme != std::string::npos) {
    size_t at = uri.find('@', scheme + 3);
    size_t colon = uri.find(':', scheme + 3);
    if (at != std::string::npos && colon != std::string::npos && colon < at)
      return uri.substr(0, colon + 1) + "***" + uri.substr(at);
  }
  // key=value connection strings: password=...
  size_t p = uri.find("password=");
  if (p != std::string::npos) {
    size_t end = uri.find(' ', p);
    return uri.substr(0, p + 9) + "***" + (end == std::string::npos ? "" : uri.substr(end));
  }
  return uri;
}

DBGeral::DBGeral(const std::string& uri) {
  try {
    if (StartsWith(uri, "postgresql://") || StartsWith(uri, "postgres://")) {
      dialect_ = DbDialect::PostgreSQL;
      // soci reads its connect string as key=value pairs and turns a URI
      // with none into "URI=", a database named after its last segment: a
      // parameter of no consequence keeps the URI whole.
      const std::string conninfo =
          uri.find('?') == std::string::npos ? uri + "?application_name=retman-host" : uri;
      session_ = std::make_unique<soci::session>(*soci::factory_postgresql(), conninfo);
    } else {
      dialect_ = DbDialect::SQLite;
      std::string path = StartsWith(uri, "sqlite://") ? uri.substr(9) : uri;
      session_ = std::make_unique<soci::session>(*soci::factory_sqlite3(), "db=" + path);
      auto* backend = static_cast<soci::sqlite3_session_backend*>(session_->get_backend());
      Register(backend->conn_);
    }
  } catch (const soci::soci_error& e) {
    throw std::runtime_error("Não foi possível abrir o banco de dados " + RedactUri(uri) + ": " +
                             e.get_error_message());
  }
}

DBGeral::~DBGeral() = default;

}  // namespace kit
