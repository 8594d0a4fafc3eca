/*
 * Keeps two process-wide values behind one mutex: the optional session credentials and the TLS
 * settings. Storing new credentials first wipes the old password and ticket, and leaves empty
 * whichever secret was not given. Getters return copies made under the lock, so a later change
 * does not alter what a caller already holds.
 */
#include "kit/net/credentials.h"

#include <mutex>

namespace kit {

namespace {

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}

std::optional<SessionCredentials>& Current() {
  static std::optional<SessionCredentials> c;
  return c;
}

// The caller must already hold Mutex(), which is not recursive. Wiping comes before reset(), which
// destroys the strings and puts their bytes out of reach.
void WipeCurrent() {
  if (Current()) {
    WipeSecret(Current()->password);
    WipeSecret(Current()->ticket);
    Current().reset();
  }
}

}  // namespace

void SetSessionCredentials(std::string operator_code, std::string ticket) {
  std::lock_guard lock(Mutex());
  WipeCurrent();
  Current() = SessionCredentials{std::move(operator_code), {}, std::move(ticket)};
}

void SetSessionPassword(std::string operator_code, std::string password) {
  std::lock_guard lock(Mutex());
  WipeCurrent();
  Current() = SessionCredentials{std::move(operator_code), std::move(password), {}};
}

void ClearSessionCredentials() {
  std::lock_guard lock(Mutex());
  WipeCurrent();
}

std::optional<SessionCredentials> GetSessionCredentials() {
  std::lock_guard lock(Mutex());
  return Current();
}

namespace {

TlsSettings& ServerTls() {
  static TlsSettings tls;
  return tls;
}

}  // namespace

void SetServerTls(TlsSettings tls) {
  std::lock_guard lock(Mutex());
  ServerTls() = std::move(tls);
}

TlsSettings GetServerTls() {
  std::lock_guard lock(Mutex());
  return ServerTls();
}

}  // namespace kit
