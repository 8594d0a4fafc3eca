// retman-host: the desktop host of the withdrawal screens. Logs the operator
// in against the application server, then shows the main window whose menus
// start the screen packages. See command_line.h for the options.
#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QSysInfo>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>

#include "host/command_line.h"
#include "host/host_app.h"
#include "host/host_settings.h"
#include "host/login.h"
#include "kit/net/credentials.h"

namespace {

void PrintError(const QString& text) { std::fprintf(stderr, "retman-host: %s\n", text.toLocal8Bit().constData()); }

// The password for a login without the dialog: from the file named on the
// command line, else from $RETMAN_PASSWORD (removed from the environment
// at once, so packages and children never see it).
std::optional<std::string> AutomaticPassword(const host::CommandLine& cl, QString* error) {
  if (!cl.password_file.isEmpty()) {
    host::PasswordFile f = host::ReadPasswordFile(cl.password_file);
    if (!f.error.isEmpty()) {
      *error = f.error;
      return std::nullopt;
    }
    return std::move(f.password);
  }
  if (const char* env = std::getenv("RETMAN_PASSWORD")) {
    std::string password(env);
    ::unsetenv("RETMAN_PASSWORD");
    return password;
  }
  return std::nullopt;
}

// Prints what the command line answered instead of running.
int PrintExit(const QString& message, int exit_code) {
  std::fprintf(exit_code == 0 ? stdout : stderr, "%s\n", message.toLocal8Bit().constData());
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  QString message;
  int exit_code = 0;
  {
    // --help and --version are answered without a display: no GUI yet.
    QStringList raw;
    for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    if (host::AsksOnlyForText(raw)) {
      QCoreApplication core(argc, argv);
      QCoreApplication::setApplicationName(QStringLiteral("retman-host"));
      if (!host::ParseCommandLine(QCoreApplication::arguments(), &message, &exit_code)) return PrintExit(message, exit_code);
    }
  }

  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("retman-host"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));

  const std::optional<host::CommandLine> cl = host::ParseCommandLine(QApplication::arguments(), &message, &exit_code);
  if (!cl) return PrintExit(message, exit_code);

  const QString settings_path = cl->settings_path.isEmpty() ? host::HostSettings::DefaultPath() : cl->settings_path;
  host::HostSettings settings = host::HostSettings::Load(settings_path);
  if (!cl->server.isEmpty()) settings.server_list = cl->server;
  if (!cl->db_uri.isEmpty()) settings.db_uri = cl->db_uri;
  if (!cl->branch.isEmpty()) settings.branch = cl->branch;
  if (!cl->date.isEmpty()) settings.processing_date = cl->date;
  // Every connection of the process, the login's included, reaches the
  // server as the ini says.
  kit::SetServerTls(settings.Tls());
  // Terminals spread over the instances by their name; the login and every
  // connection start on this one.
  {
    const std::vector<kit::ServerAddress> servers = settings.Servers();
    const std::size_t start = kit::SpreadStart(servers, QSysInfo::machineHostName().toStdString());
    kit::SetServerList(servers, start);
    settings.server_host = QString::fromStdString(servers[start].host);
    settings.server_port = servers[start].port;
  }

  std::optional<host::LoggedOperator> logged;
  QString login_error;
  if (!cl->operator_code.isEmpty()) {
    QString error;
    std::optional<std::string> password = AutomaticPassword(*cl, &error);
    if (!error.isEmpty()) {
      PrintError(error);
      return 1;
    }
    if (password) {
      host::LoginResult r = host::LoginWithPassword(settings.server_host, settings.server_port, cl->operator_code, *password);
      kit::WipeSecret(*password);
      if (r.logged) {
        logged = r.logged;
      } else if (!cl->screenshot.isEmpty()) {
        // Automation has no one to type a password again.
        PrintError(r.error);
        return 1;
      } else {
        login_error = r.error;
      }
    }
  }
  if (!logged) {
    host::LoginDialog dialog(settings.server_host, settings.server_port,
                             cl->operator_code.isEmpty() ? settings.last_operator : cl->operator_code);
    dialog.ShowError(login_error);
    if (dialog.exec() != QDialog::Accepted) return 1;
    logged = dialog.logged();
  }

  // Only the operator code is remembered; command-line overrides stay out of the file.
  settings.last_operator = logged->code;
  host::HostSettings stored = host::HostSettings::Load(settings_path);
  if (stored.last_operator != logged->code) {
    stored.last_operator = logged->code;
    stored.Save(settings_path);
  }

  host::HostApp app(std::move(settings), *logged);
  const int code = app.Run(*cl);
  kit::ClearSessionCredentials();
  return code;
}
