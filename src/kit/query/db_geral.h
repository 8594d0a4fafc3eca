#pragma once
// DBGeral (the host's dtmDBGeral): the shared database session the screens'
// reference queries read through. Opened from a URI: a SQLite file path
// (or "sqlite://path") or "postgresql://..." / "postgres://...". On SQLite
// the functions the query texts call are registered on the connection:
//   NVL(a, b)     a unless it is null, else b
//   ISNULL(a, b)  the same (the SQL Server spelling); SQLite's grammar
//                 takes a bare ISNULL as an operator, so texts call it by
//                 its quoted name, "ISNULL"(a, b)
//   NVLSTR(a, b)  a unless it is null or a blank text, else b
//
// Owns the session; not thread-safe (the user-interface thread).

#include <memory>
#include <string>

namespace soci {
class session;
}

namespace kit {

enum class DbDialect : unsigned char { SQLite, PostgreSQL };

class DBGeral {
 public:
  // Throws std::runtime_error with the database's message when the
  // connection cannot be opened. The URI is never logged or shown with a
  // password in it.
  explicit DBGeral(const std::string& uri);
  ~DBGeral();
  DBGeral(const DBGeral&) = delete;
  DBGeral& operator=(const DBGeral&) = delete;

  DbDialect Dialect() const { return dialect_; }
  soci::session& Session() { return *session_; }

 private:
  DbDialect dialect_;
  std::unique_ptr<soci::session> session_;
};

// The URI with any password replaced by "***", for messages.
std::string RedactUri(const std::string& uri);

}  // namespace kit
