#pragma once
// The operator this process works for, as every socket connection presents
// it on each (re)connect. The host sets it once after its login dialog: the
// ticket the login answered (preferred: the password then need not be kept),
// or the password itself.
//
// Thread-safe: one mutex guards the process-wide value. Secrets are wiped
// from memory when replaced or cleared and never appear in logs.

#include <optional>
#include <string>

#include "kit/data/secret.h"
#include "kit/net/tls_settings.h"

namespace kit {

struct SessionCredentials {
  std::string operator_code;
  // Exactly one of these is set.
  std::string password;
  std::string ticket;
};

void SetSessionCredentials(std::string operator_code, std::string ticket);
void SetSessionPassword(std::string operator_code, std::string password);
void ClearSessionCredentials();
// What connections present; empty before the host logged in.
std::optional<SessionCredentials> GetSessionCredentials();

// How connections reach the server (the host's ini sets it at start): used
// by every channel whose options leave `tls` unset. Plain TCP until set.
void SetServerTls(TlsSettings tls);
TlsSettings GetServerTls();

}  // namespace kit
