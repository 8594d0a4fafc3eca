/*
 * Turns the raw arguments into a checked CommandLine, or into a message and exit code when there
 * is nothing to run. ParseCommandLine lets Qt split the arguments, answers the text-only options,
 * then copies the values and checks their form, stopping at the first problem. The withdrawal SPEC
 * goes through ParseOpenWithdrawal, which reports into the same error string. AsksOnlyForText
 * works on the plain list alone, so it needs no parser.
 */
#include "host/command_line.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include "host/host_settings.h"

namespace host {

// One anchored pattern does all the checking. The weighing suffix is nested inside the order
// group, so "74:pesagem" is refused, while "74:123/a:pesagem" gives module 74, order "123",
// sub-order "A" and from_weighing true. *error is written only on failure.
std::optional<OpenWithdrawal> ParseOpenWithdrawal(const QString& spec, QString* error) {
  static const QRegularExpression re(QStringLiteral("^(\\d{1,3})(?::(\\d{1,10})(?:/([0-9A-Za-z]))?(?::(pesagem))?)?$"));
  const auto m = re.match(spec);
  if (!m.hasMatch()) {
    *error = QStringLiteral("--open-withdrawal \"%1\": use MÓDULO, MÓDULO:ORDEM[/SUB] ou MÓDULO:ORDEM[/SUB]:pesagem.")
                 .arg(spec.left(40));
    return std::nullopt;
  }
  OpenWithdrawal o;
  // At most three digits get here, so the conversion cannot overflow. Groups that took no part in
  // the match come back as empty strings, which is how "74" alone leaves order and sub-order
  // empty.
  o.module = m.captured(1).toInt();
  o.order = m.captured(2);
  o.sub_order = m.captured(3).toUpper();
  o.from_weighing = !m.captured(4).isEmpty();
  return o;
}

bool AsksOnlyForText(const QStringList& arguments) {
  static const QStringList text_only = {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("-?"),
                                        QStringLiteral("--help-all"), QStringLiteral("--version"),
                                        QStringLiteral("-v")};
  // Starts at 1 to skip the program name; an empty list gives false.
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (text_only.contains(arguments[i])) return true;
  return false;
}

std::optional<CommandLine> ParseCommandLine(const QStringList& arguments, QString* exit_message, int* exit_code) {
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("retman-host: retirada e devolução de insumos da ordem de produção"));
  p.addHelpOption();
  p.addVersionOption();
  const QCommandLineOption settings(QStringLiteral("settings"), QString::fromUtf8("Arquivo de configuração (ini)."), QStringLiteral("FILE"));
  const QCommandLineOption server(QStringLiteral("server"), QString::fromUtf8("Servidor de aplicação HOST:PORTA, ou vários separados por vírgula."), QStringLiteral("HOST:PORT"));
  const QCommandLineOption db(QStringLiteral("db"), QString::fromUtf8("Banco de dados do host (arquivo SQLite ou postgresql://)."), QStringLiteral("URI"));
  const QCommandLineOption branch(QStringLiteral("branch"), QString::fromUtf8("Filial de trabalho."), QStringLiteral("CODE"));
  const QCommandLineOption date(QStringLiteral("date"), QString::fromUtf8("Data de processamento da filial (dd/mm/aaaa)."), QStringLiteral("DATE"));
  const QCommandLineOption op(QStringLiteral("operator"), QString::fromUtf8("Operador."), QStringLiteral("CODE"));
  const QCommandLineOption pwfile(QStringLiteral("password-file"), QString::fromUtf8("Arquivo com a senha do operador."), QStringLiteral("FILE"));
  const QCommandLineOption open(QStringLiteral("open-withdrawal"), QString::fromUtf8("Abre a retirada: MÓDULO[:ORDEM[/SUB][:pesagem]]."), QStringLiteral("SPEC"));
  const QCommandLineOption shot(QStringLiteral("screenshot"), QString::fromUtf8("Grava a janela ativa em PNG e encerra."), QStringLiteral("FILE"));
  p.addOptions({settings, server, db, branch, date, op, pwfile, open, shot});
  // parse() only reports failure, where process() would print and end the program itself; that is
  // why version and help are answered by hand below.
  if (!p.parse(arguments)) {
    *exit_message = p.errorText();
    *exit_code = 2;
    return std::nullopt;
  }
  if (p.isSet(QStringLiteral("version"))) {
    *exit_message = QStringLiteral("retman-host %1").arg(QStringLiteral(RETMAN_VERSION));
    *exit_code = 0;
    return std::nullopt;
  }
  if (p.isSet(QStringLiteral("help"))) {
    *exit_message = p.helpText();
    *exit_code = 0;
    return std::nullopt;
  }
  if (!p.positionalArguments().isEmpty()) {
    *exit_message = QStringLiteral("Argumento inesperado: %1").arg(p.positionalArguments().first());
    *exit_code = 2;
    return std::nullopt;
  }
  CommandLine c;
  // No option has a default, so an empty string here means the option was not given.
  c.settings_path = p.value(settings);
  c.server = p.value(server);
  c.db_uri = p.value(db);
  c.branch = p.value(branch);
  c.date = p.value(date);
  c.operator_code = p.value(op);
  c.password_file = p.value(pwfile);
  c.screenshot = p.value(shot);
  QString error;
  // Parsed only to validate: the text is stored as typed.
  if (!c.server.isEmpty() && !kit::ParseServerList(c.server.toStdString()))
    error = QStringLiteral("--server \"%1\": use HOST:PORTA[,HOST:PORTA...].").arg(c.server.left(80));
  // Each check runs only while error is still empty, so the first problem found is the one
  // reported.
  if (error.isEmpty() && c.branch.size() > 4) error = QStringLiteral("--branch: a filial tem até 4 caracteres.");
  if (error.isEmpty() && c.operator_code.size() > 12) error = QStringLiteral("--operator: o operador tem até 12 caracteres.");
  // Leading zeros are required: 01/02/2024 passes, 1/2/2024 does not.
  if (error.isEmpty() && !c.date.isEmpty() &&
      !QRegularExpression(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$")).match(c.date).hasMatch()) {
    error = QStringLiteral("--date: use dd/mm/aaaa.");
  }
  // Tests isSet rather than an empty value, so an empty SPEC is refused by the pattern instead of
  // being taken as absent.
  if (error.isEmpty() && p.isSet(open)) c.open_withdrawal = ParseOpenWithdrawal(p.value(open), &error);
  if (!error.isEmpty()) {
    *exit_message = error;
    *exit_code = 2;
    return std::nullopt;
  }
  return c;
}

}  // namespace host
