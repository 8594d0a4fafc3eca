#pragma once
// TlsSettings: whether a client speaks TLS to retman-server and whom it
// trusts. The server's certificate must chain to an authority of `ca_file`
// (PEM; the system's store when empty) and name the host connected to, or
// `server_name` when that is set (a server reached by address whose
// certificate names it otherwise). There is no way to skip the check: a
// server that cannot be verified is refused.
//
// A value type. The process-wide one (kit/net/credentials.h) is what every
// connection uses unless its own options say otherwise.

#include <string>

namespace kit {

struct TlsSettings {
  bool enabled = false;
  std::string ca_file;
  std::string server_name;
};

}  // namespace kit
