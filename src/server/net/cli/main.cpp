// retman-cli: logs in to retman-server and calls one method of a remote data
// module, printing the answer as JSON. The password comes from a file, the
// RETMAN_PASSWORD environment variable or a prompt without echo; never from
// the command line, where other users of the machine could read it.

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "kit/net/credentials.h"
#include "kit/net/server_list.h"
#include "kit/net/socket_connection.h"
#include "server/net/cli/arguments.h"
#include "server/net/cli/json.h"

namespace {

// Only the first line counts, and a trailing carriage return is dropped, so a file holding "abc"
// with a CRLF ending gives "abc" rather than a password with an unseen fourth character. An empty
// file still returns true with an empty password; false means only that the file could not be
// opened.
bool ReadPasswordFile(const std::string& path, std::string& password) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return true;
}

// Talks to the controlling terminal itself, so the prompt works with stdin redirected and never
// mixes with the JSON on stdout. Returns false when there is no such terminal.
bool PromptPassword(std::string& password) {
  FILE* tty = std::fopen("/dev/tty", "r+");
  if (!tty) return false;
  int fd = fileno(tty);
  termios old{};
  // If the terminal's settings cannot be read they are neither changed here nor put back below.
  bool restore = tcgetattr(fd, &old) == 0;
  if (restore) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Echo goes off before the prompt appears; TCSAFLUSH also discards anything typed before that
    // moment.
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  std::fputs("Senha: ", tty);
  std::fflush(tty);
  // An int, because EOF must stay distinct from every byte value a password may contain.
  int c;
  while ((c = std::fgetc(tty)) != EOF && c != '\n') password.push_back(static_cast<char>(c));
  if (restore) tcsetattr(fd, TCSAFLUSH, &old);
  // The user's Enter was not echoed, so the line is ended here.
  std::fputs("\n", tty);
  std::fclose(tty);
  return true;
}

// Errors go to stdout as JSON, like answers. The message passes through ToJson to be quoted and
// escaped; the code is written between quotes as it stands.
void PrintError(rpc::ErrorCode code, const std::string& message) {
  std::cout << "{\"error\": {\"code\": \"" << rpc::WireName(code) << "\", \"message\": "
            << retcli::ToJson(kit::Variant(message)) << "}}\n";
}

}  // namespace

// Exit codes: 0 for an answer, 1 when opening the connection or the call fails, 2 when the server
// list, an argument or the password source is unusable, before any connection is tried.
int main(int argc, char** argv) {
  CLI::App app{"retman-cli: call a method of retman-server and print the answer as JSON.\n"
               "Arguments are strings unless typed: i:12  d:1.5  b:true  dt:2026-12-18[T07:30:00]  null  s:text"};
  std::string server = "127.0.0.1:8211";
  std::string op;
  std::string password_file;
  std::string module = "ZUL47300.rdmRetMan";
  std::string method;
  std::vector<std::string> words;
  int timeout_s = 60;
  app.add_option("--server", server, "host:port of retman-server, or several instances of it separated by commas")->capture_default_str();
  app.add_option("--operator,-o", op, "operator code")->required();
  app.add_option("--password-file", password_file, "file whose first line is the password");
  app.add_option("--module,-m", module, "remote data module")->capture_default_str();
  app.add_option("--timeout", timeout_s, "seconds to wait for the answer")->check(CLI::Range(1, 3600))
      ->capture_default_str();
  kit::TlsSettings tls;
  app.add_flag("--tls", tls.enabled, "speak TLS to the server, verifying its certificate");
  app.add_option("--ca-file", tls.ca_file, "authorities (PEM) the server's certificate must chain to; "
                                           "implies --tls (default: the system's)")
      ->check(CLI::ExistingFile);
  app.add_option("--tls-name", tls.server_name, "name the server's certificate must hold (default: the --server host); "
                                                "implies --tls");
  app.add_option("method", method, "method name")->required();
  app.add_option("args", words, "positional arguments");
  app.footer("Password: --password-file, else $RETMAN_PASSWORD, else asked on the terminal.");
  // Returns from main by itself on --help or a bad command line.
  CLI11_PARSE(app, argc, argv);

  std::string list_error;
  const std::optional<std::vector<kit::ServerAddress>> servers = kit::ParseServerList(server, &list_error);
  if (!servers) {
    std::cerr << "retman-cli: --server must be host:port[,host:port...]: " << list_error << "\n";
    return 2;
  }

  // Converted before the password is obtained, so a mistyped argument ends the run without a
  // prompt.
  kit::Variant::Array args;
  try {
    for (const auto& w : words) args.push_back(retcli::ParseArgument(w));
  } catch (const retcli::ArgumentError& e) {
    std::cerr << "retman-cli: " << e.what() << "\n";
    return 2;
  }

  std::string password;
  // The first source given wins: an unreadable file ends the run instead of falling back, and a
  // variable that is set but empty counts as an empty password.
  if (!password_file.empty()) {
    if (!ReadPasswordFile(password_file, password)) {
      std::cerr << "retman-cli: cannot read " << password_file << "\n";
      return 2;
    }
  } else if (const char* env = std::getenv("RETMAN_PASSWORD")) {
    password = env;
  } else if (!PromptPassword(password)) {
    std::cerr << "retman-cli: no password (use --password-file or RETMAN_PASSWORD)\n";
    return 2;
  }

  kit::ChannelOptions options;
  options.call_timeout = std::chrono::seconds(timeout_s);
  // Must come before the copy into options below, or the implied TLS would be lost.
  if (!tls.ca_file.empty() || !tls.server_name.empty()) tls.enabled = true;
  options.tls = tls;
  // Several instances: one at random, the next when it cannot be reached or
  // is lost under a call that is safe to send again.
  kit::SetServerList(*servers, kit::SpreadStart(*servers, {}));
  // Notices go to stderr, keeping stdout parseable.
  kit::SetConnectionNotices([](const kit::ConnectionNotice& n) { std::cerr << "retman-cli: " << n.text << "\n"; });
  // A copy, so that the text typed here is wiped whole: a moved-from short
  // string keeps its characters in its own buffer.
  kit::SetSessionPassword(op, password);
  kit::WipeSecret(password);
  kit::SocketConnection connection(module);
  connection.Options = options;
  try {
    connection.Open();
  } catch (const kit::ChannelError& e) {
    kit::ClearSessionCredentials();
    PrintError(e.code(), e.what());
    return 1;
  }
  kit::ServerResult r = connection.AppServer(method, kit::Variant(std::move(args)));
  // Cleared only after the call, during which the connection may still move to another instance.
  kit::ClearSessionCredentials();
  if (!r.ok()) {
    PrintError(r.error->code, r.error->message);
    return 1;
  }
  std::cout << retcli::ToJson(r.value) << "\n";
  return 0;
}
