#pragma once
// HostSettings: what the host needs to know about its plant, read from an ini
// file (QSettings, IniFormat) and overridable from the command line.
//
// The file holds no secret: the operator's password is typed at login (or
// read from a file named on the command line) and only the server's ticket is
// kept, in memory. A value type; load and save on the user-interface thread.

#include <QString>

#include <vector>

#include "kit/net/server_list.h"
#include "kit/net/tls_settings.h"

namespace host {

struct HostSettings {
  // Application server (Quorvel.WebURL / WebPort).
  QString server_host = QStringLiteral("127.0.0.1");
  int server_port = 8211;
  // Several instances of the server on one database (server/list,
  // "host:port,host:port"): the terminal starts on one chosen by its name
  // and moves to the next when its connection is lost. Empty: host:port alone.
  QString server_list;
  // TLS to the server (server/tls, server/ca_file, server/tls_name): the
  // authorities its certificate must chain to (empty: the system's) and the
  // name it must hold (empty: server_host).
  bool server_tls = false;
  QString server_ca_file;
  QString server_tls_name;
  // The host's own database session for the screens' reference queries: a
  // SQLite path or a postgresql:// URI.
  QString db_uri;
  // Working branch (Quorvel.FiliProc / NomeFiliProc) and its processing date
  // (Quorvel.DataProc) as dd/mm/yyyy; empty means today.
  QString branch = QStringLiteral("0001");
  QString branch_name;
  QString processing_date;
  // Product-code picture (Quorvel.DBPict kind 0): '9' a digit, anything else
  // a literal separating the levels of the product tree.
  QString product_picture = QStringLiteral("99.999.9999");  // the demo plant's tree codes, 01.001.0001
  // Last operator that logged in, offered again in the login dialog.
  QString last_operator;

  // Default file: $XDG_CONFIG_HOME/retman/retman-host.ini.
  static QString DefaultPath();
  // Missing keys keep their defaults; a missing file gives the defaults.
  static HostSettings Load(const QString& path);
  // Returns false when the file cannot be written.
  bool Save(const QString& path) const;
  // What every connection of the process uses (kit::SetServerTls).
  kit::TlsSettings Tls() const;
  // The servers to work with: server_list when it reads, else host:port alone.
  std::vector<kit::ServerAddress> Servers() const;
};

// "host:port" with 1 <= port <= 65535; false leaves host and port untouched.
bool ParseServerAddress(const QString& text, QString* host, int* port);

}  // namespace host
