/*
 * Reads the host's settings from an ini file, writes them back, and turns them into the values the
 * network layer takes. Load lays the file's values over the struct's defaults, cutting or refusing
 * some on the way; Save writes the same keys, so the two lists have to stay in step. Tls and
 * Servers build their answers from the current fields at each call, so changes made after Load
 * count.
 */
#include "host/host_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace host {

// The generic location carries no application name, so the path does not depend on
// setApplicationName.
QString HostSettings::DefaultPath() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/retman/retman-host.ini");
}

HostSettings HostSettings::Load(const QString& path) {
  HostSettings s;
  QSettings ini(path, QSettings::IniFormat);
  s.server_host = ini.value("server/host", s.server_host).toString();
  bool ok = false;
  int port = ini.value("server/port", s.server_port).toInt(&ok);
  // Text that is no number, or a number such as 0 or 70000, leaves the default 8211 in place.
  if (ok && port >= 1 && port <= 65535) s.server_port = port;
  s.server_list = ini.value("server/list", s.server_list).toString().left(4096);
  s.server_ca_file = ini.value("server/ca_file", s.server_ca_file).toString();
  s.server_tls_name = ini.value("server/tls_name", s.server_tls_name).toString();
  // An authority file names a TLS server: it is not read for nothing.
  s.server_tls = ini.value("server/tls", !s.server_ca_file.isEmpty()).toBool();
  s.db_uri = ini.value("database/uri", s.db_uri).toString();
  // Longer text is cut, not refused: "00012" becomes "0001".
  s.branch = ini.value("branch/code", s.branch).toString().left(4);
  s.branch_name = ini.value("branch/name", s.branch_name).toString().left(60);
  s.processing_date = ini.value("branch/processing_date", s.processing_date).toString().left(10);
  s.product_picture = ini.value("product/picture", s.product_picture).toString().left(40);
  s.last_operator = ini.value("login/last_operator", s.last_operator).toString().left(12);
  return s;
}

kit::TlsSettings HostSettings::Tls() const {
  return kit::TlsSettings{server_tls, server_ca_file.toStdString(), server_tls_name.toStdString()};
}

std::vector<kit::ServerAddress> HostSettings::Servers() const {
  // A blank list is ruled out by itself, so it falls to host:port below, as does one that does not
  // parse.
  if (auto list = kit::ParseServerList(server_list.toStdString()); list && !server_list.trimmed().isEmpty()) return *list;
  return {kit::ServerAddress{server_host.toStdString(), static_cast<std::uint16_t>(server_port)}};
}

bool HostSettings::Save(const QString& path) const {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSettings ini(path, QSettings::IniFormat);
  ini.setValue("server/host", server_host);
  ini.setValue("server/port", server_port);
  ini.setValue("server/list", server_list);
  // Once this key is stored, Load takes it as it stands and no longer derives it from the
  // authority file.
  ini.setValue("server/tls", server_tls);
  ini.setValue("server/ca_file", server_ca_file);
  ini.setValue("server/tls_name", server_tls_name);
  ini.setValue("database/uri", db_uri);
  ini.setValue("branch/code", branch);
  ini.setValue("branch/name", branch_name);
  ini.setValue("branch/processing_date", processing_date);
  ini.setValue("product/picture", product_picture);
  ini.setValue("login/last_operator", last_operator);
  // Writes now: left to the destructor, the write would come after status() was read and its
  // failure would go unreported.
  ini.sync();
  return ini.status() == QSettings::NoError;
}

bool ParseServerAddress(const QString& text, QString* host, int* port) {
  // Splitting at the last colon, "plant:8211" gives colon 5, host "plant" and port 8211; an empty
  // host or port is refused.
  const int colon = text.lastIndexOf(':');
  if (colon <= 0 || colon == text.size() - 1 || text.size() > 255) return false;
  bool ok = false;
  const int p = text.mid(colon + 1).toInt(&ok);
  if (!ok || p < 1 || p > 65535) return false;
  *host = text.left(colon);
  *port = p;
  return true;
}

}  // namespace host
