#pragma once
// The host's login: the operator's password is checked by the server's own
// handshake (kit::Login); on success the ticket the server issued becomes the
// process's credentials (kit::SetSessionCredentials) and the password is
// wiped. Nothing here logs, shows or stores the password.
//
// LoginDialog is a modal QDialog owned by its caller; GUI thread only.

#include <QDialog>
#include <QString>
#include <optional>
#include <string>

#include "kit/net/login_client.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace host {

struct LoggedOperator {
  QString code;
  QString name;
};

// Checks the password with the server and, when it is accepted, installs the
// ticket for every later connection of this process. The password is wiped
// before returning. The error is the operator's text.
struct LoginResult {
  std::optional<LoggedOperator> logged;
  QString error;
};
LoginResult LoginWithPassword(const QString& server_host, int server_port, const QString& operator_code,
                              std::string& password);

// Reads a password from the first line of a file (at most 1 KiB; the line
// end is not part of it). The error is the operator's text.
struct PasswordFile {
  std::string password;
  QString error;
};
PasswordFile ReadPasswordFile(const QString& path);

class LoginDialog : public QDialog {
  Q_OBJECT
 public:
  LoginDialog(QString server_host, int server_port, const QString& last_operator, QWidget* parent = nullptr);

  // Valid after exec() returned Accepted.
  const LoggedOperator& logged() const { return logged_; }
  // Shows a reason above the fields (e.g. why an automatic login failed).
  void ShowError(const QString& text);

 private:
  void TryLogin();

  QString server_host_;
  int server_port_;
  QLineEdit* operator_edit_;
  QLineEdit* password_edit_;
  QLabel* error_label_;
  QPushButton* ok_button_;
  LoggedOperator logged_;
};

}  // namespace host
