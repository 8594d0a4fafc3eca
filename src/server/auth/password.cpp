#include "server/auth/password.h"

#include <sodium.h>

#include <stdexcept>

namespace server::auth {

namespace {

void Init() {
  static const int ok = sodium_init();
  if (ok < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string Hex(const unsigned char* p, std::size_t n) {
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.pop_back();
  return out;
}

}  // namespace

std::string HashPassword(std::string_view password, HashCost cost) {
  Init();
  char out[crypto_pwhash_STRBYTES];
  unsigned long long ops = cost == HashCost::Minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  std::size_t mem = cost == HashCost::Minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

bool VerifyPassword(std::string_view stored_hash, std::string_view password) {
  Init();
  if (stored_hash.empty() || stored_hash.size() >= crypto_pwhash_STRBYTES) return false;
  std::string h(stored_hash);  // needs a terminated string
  return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

std::string NewTicket() {
  Init();
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  return Hex(raw, sizeof raw);
}

std::string TicketHash(std::string_view ticket) {
  Init();
  unsigned char h[32];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(ticket.data()), ticket.size(), nullptr, 0);
  return Hex(h, sizeof h);
}

}  // namespace server::auth
