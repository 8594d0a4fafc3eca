/*
 * Checks an operator's password with the server and turns a success into the session credentials
 * of the process. The password comes from the dialog or from a file, and LoginWithPassword needs
 * it in a string that it can overwrite. Failures come back as text in the result, which lets the
 * dialog show them and stay open for another try.
 */
#include "host/login.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/net/credentials.h"

namespace host {

namespace {
constexpr int kMaxPassword = 1024;

// The characters are overwritten first, since clear() alone would release the buffer with them
// still in it.
void WipeQString(QString& s) {
  s.fill(QChar(u'\0'));
  s.clear();
}
}  // namespace

// The return paths wipe password on failure too, so a caller cannot use the same string for a
// second try. The code is trimmed and upper-cased before its length is checked: " ab1 " is sent as
// "AB1".
LoginResult LoginWithPassword(const QString& server_host, int server_port, const QString& operator_code,
                              std::string& password) {
  LoginResult result;
  const QString code = operator_code.trimmed().toUpper();
  if (code.isEmpty() || code.size() > 12) {
    kit::WipeSecret(password);
    result.error = QStringLiteral("Informe o código do operador (até 12 caracteres).");
    return result;
  }
  // Checked before the cast below: as a 16-bit value, 65537 would turn into port 1.
  if (server_port < 1 || server_port > 65535) {
    kit::WipeSecret(password);
    result.error = QStringLiteral("Porta do servidor de aplicação inválida: %1.").arg(server_port);
    return result;
  }
  kit::LoginAnswer answer =
      kit::Login(server_host.toStdString(), static_cast<std::uint16_t>(server_port), code.toStdString(), password);
  kit::WipeSecret(password);
  if (!answer.ok()) {
    result.error = QString::fromStdString(answer.error->message);
    return result;
  }
  // Code and name are taken from the server's answer, not from what was typed.
  result.logged = LoggedOperator{QString::fromStdString(answer.operator_code), QString::fromStdString(answer.operator_name)};
  kit::SetSessionCredentials(answer.operator_code, std::move(answer.ticket));
  // A moved-from object may still hold its old characters.
  kit::WipeSecret(answer.ticket);
  return result;
}

PasswordFile ReadPasswordFile(const QString& path) {
  PasswordFile out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = QStringLiteral("Não foi possível ler o arquivo de senha %1: %2").arg(path, file.errorString());
    return out;
  }
  // Asks for one byte over the limit, to tell a file that is too long from one that just fits. The
  // limit counts the whole file, not only its first line.
  QByteArray bytes = file.read(kMaxPassword + 1);
  if (bytes.size() > kMaxPassword) {
    bytes.fill('\0');
    out.error = QStringLiteral("O arquivo de senha %1 passa de %2 bytes.").arg(path).arg(kMaxPassword);
    return out;
  }
  qsizetype end = bytes.indexOf('\n');
  if (end < 0) end = bytes.size();
  // For "abc" ended by CR and LF, the LF is at 4 and the CR before it brings end down to 3.
  if (end > 0 && bytes[end - 1] == '\r') --end;
  out.password.assign(bytes.constData(), static_cast<std::size_t>(end));
  bytes.fill('\0');
  return out;
}

LoginDialog::LoginDialog(QString server_host, int server_port, const QString& last_operator, QWidget* parent)
    : QDialog(parent), server_host_(std::move(server_host)), server_port_(server_port) {
  setWindowTitle(QStringLiteral("Acesso ao sistema"));
  setObjectName(QStringLiteral("frmLogin"));
  operator_edit_ = new QLineEdit(last_operator, this);
  operator_edit_->setObjectName(QStringLiteral("edtOperador"));
  operator_edit_->setMaxLength(12);
  password_edit_ = new QLineEdit(this);
  password_edit_->setObjectName(QStringLiteral("edtSenha"));
  password_edit_->setEchoMode(QLineEdit::Password);
  password_edit_->setMaxLength(128);
  error_label_ = new QLabel(this);
  error_label_->setObjectName(QStringLiteral("lblErro"));
  error_label_->setStyleSheet(QStringLiteral("color: #b00000"));
  error_label_->setWordWrap(true);
  error_label_->hide();

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Operador:"), operator_edit_);
  form->addRow(QStringLiteral("Senha:"), password_edit_);
  auto* server = new QLabel(QStringLiteral("Servidor: %1:%2").arg(server_host_).arg(server_port_), this);
  server->setEnabled(false);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_button_ = buttons->button(QDialogButtonBox::Ok);
  ok_button_->setText(QStringLiteral("&Entrar"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
  // Goes to TryLogin and not straight to accept(), so the OK button closes the dialog only after
  // the server has agreed.
  connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::TryLogin);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(error_label_);
  layout->addLayout(form);
  layout->addWidget(server);
  layout->addWidget(buttons);
  setFixedWidth(360);
  (last_operator.isEmpty() ? operator_edit_ : password_edit_)->setFocus();
}

void LoginDialog::ShowError(const QString& text) {
  error_label_->setText(text);
  error_label_->setVisible(!text.isEmpty());
}

void LoginDialog::TryLogin() {
  QString typed = password_edit_->text();
  std::string password = typed.toStdString();
  WipeQString(typed);
  // Emptied before the server is asked, so a refused password is not left in the field and has to
  // be typed again.
  password_edit_->clear();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  LoginResult result = LoginWithPassword(server_host_, server_port_, operator_edit_->text(), password);
  QApplication::restoreOverrideCursor();
  if (!result.logged) {
    ShowError(result.error);
    password_edit_->setFocus();
    return;
  }
  logged_ = *result.logged;
  accept();
}

}  // namespace host
