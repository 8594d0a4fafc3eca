/*
 * Keeps a write call's answer as hex text of its encoded bytes, so a repeat of the key gets it
 * decoded. Claim inserts the key's row without an answer, the caller runs the call, and Record
 * then fills the answer in.
 */
#include "server/service/once.h"

#include "kit/data/codec.h"
#include "kit/rpc/error.h"

namespace server::once {

namespace {

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, so a byte from 0x80 up shifts to an index of 8 to 15, never a negative one.
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string Unhex(std::string_view hex) {
  // Relies on Hex's lowercase digits: 'f' gives 102 - 97 + 10 = 15, so "4f" becomes 0x4F.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
  return out;
}

}  // namespace

std::optional<kit::Variant> Claim(db::Database& db, const std::string& ticket_hash, std::string_view key,
                                  const std::string& method) {
  const std::vector<kit::Variant> id = {ticket_hash, std::string(key)};
  // Only a ticket still on file claims a key: its row is what keys expire with.
  const std::int64_t claimed = db.Exec(
      "INSERT INTO CHAMADA (DSHASHTICKET, DSIDCHAMADA, NMMETODO) SELECT DSHASHTICKET, ?, ? FROM TICKET "
      "WHERE DSHASHTICKET = ? ON CONFLICT (DSHASHTICKET, DSIDCHAMADA) DO NOTHING",
      {std::string(key), method, ticket_hash});
  // Zero rows means a key already claimed or a missing ticket; the SELECT below tells them apart.
  if (claimed > 0) return std::nullopt;
  auto row = db.QueryRow("SELECT NMMETODO, DSRESPOSTA FROM CHAMADA WHERE DSHASHTICKET = ? AND DSIDCHAMADA = ?", id);
  if (row.empty()) return std::nullopt;  // no ticket: unrecorded
  if (row[0].AsString() != method)
    throw rpc::ServerError(rpc::ErrorCode::BadArguments,
                           "a chave da chamada já foi usada por " + row[0].AsString() + ", não por " + method);
  return kit::codec::Decode(Unhex(row[1].AsString()));
}

void Record(db::Database& db, const std::string& ticket_hash, std::string_view key, const kit::Variant& answer) {
  // After a claim that found no ticket, this matches no row and changes nothing.
  db.Exec("UPDATE CHAMADA SET DSRESPOSTA = ? WHERE DSHASHTICKET = ? AND DSIDCHAMADA = ?",
          {Hex(kit::codec::Encode(answer)), ticket_hash, std::string(key)});
}

}  // namespace server::once
