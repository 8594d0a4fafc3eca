#pragma once
// retman-host's command line, for operators and for automation:
//
//   --settings FILE          ini file (default ~/.config/retman/retman-host.ini)
//   --server HOST:PORT[,...] application server (Quorvel.WebURL/WebPort), or
//                            several instances of it (the ini's server/list)
//   --db URI                 the host's database session (SQLite path, postgresql://)
//   --branch CODE            working branch (Quorvel.FiliProc)
//   --date DD/MM/YYYY        processing date of the branch (Quorvel.DataProc)
//   --operator CODE          operator for the login
//   --password-file FILE     read the password from FILE (or $RETMAN_PASSWORD);
//                            with an operator this logs in without the dialog
//   --open-withdrawal SPEC   open the withdrawal screen at start:
//                              MODULE                      child window, no order
//                              MODULE:ORDER[/SUB]          the order fixed by the host
//                              MODULE:ORDER[/SUB]:pesagem  from the weighing confirmation
//   --screenshot FILE        render the active window to FILE (PNG) and quit
//   --help, --version        print and quit (no display needed)
//
// A password is never accepted as an argument.

#include <QString>
#include <QStringList>
#include <optional>

namespace host {

struct OpenWithdrawal {
  int module = 0;
  QString order;      // empty: no order chosen
  QString sub_order;  // empty: the order's first sub-order
  bool from_weighing = false;
};

struct CommandLine {
  QString settings_path;
  QString server;  // "host:port[,host:port...]" as typed
  QString db_uri;
  QString branch;
  QString date;
  QString operator_code;
  QString password_file;
  std::optional<OpenWithdrawal> open_withdrawal;
  QString screenshot;
};

// Parses the SPEC of --open-withdrawal; nullopt with *error set when invalid.
std::optional<OpenWithdrawal> ParseOpenWithdrawal(const QString& spec, QString* error);

// Whether the arguments only ask for text (--help, --version and their
// short forms), which needs no display: main answers them before Qt's GUI
// starts.
bool AsksOnlyForText(const QStringList& arguments);

// Parses arguments (argv[0] included). On an error or --help, *exit_message
// holds what to print and *exit_code the process's exit code.
std::optional<CommandLine> ParseCommandLine(const QStringList& arguments, QString* exit_message, int* exit_code);

}  // namespace host
