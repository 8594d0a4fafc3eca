// Operators and permissions.
//
// Rules:
// - Stored password values never leave the server: CDSENHOPER is always sent
//   empty, and the kit's password comparison asks VerificaSenha instead.
// - getPermissao lists the active operators whose group holds the
//   permission; an empty operator lists them all, a named operator only
//   that one. Naming another operator is allowed here (unlike elsewhere)
//   because the release window checks the authorising operator by code, and
//   the rows are a subset of what the empty code lists anyway.
// - GetOperador and Utiliza_NmProd_Codificado answer only about the
//   session's own operator.
// - VerificaSenha checks any active operator's password (the release window
//   asks for a second operator); every check is logged without the password,
//   and an inactive or unknown operator fails after the same check.

#include <spdlog/spdlog.h>

#include "server/auth/password.h"
#include "server/methods/handlers.h"
#include "server/methods/queries.h"
#include "server/service/packets.h"
#include "server/service/text.h"

namespace server::methods {

kit::Variant GetPermissao(Call& c, args::getPermissao arg) {
  // operator (empty: every operator), permission code
  spdlog::trace("getPermissao session={} oper={} perm={}", c.session.id, c.Text(arg.CDOPERADOR), c.Text(arg.IDAUTGRUPOP));
  const std::string op = Upper(Trim(c.Text(arg.CDOPERADOR))), perm = Upper(Trim(c.Text(arg.IDAUTGRUPOP)));
  auto rows = c.db.Query(
      "SELECT O.CDGRUPOPER, O.CDOPERADOR, O.NMOPERADOR, '', G.CDLIDGRUPOP, O.IDLIDER, A.IDAUTGRUPOP "
      "FROM OPERADOR O JOIN GRUPOPER G ON G.CDGRUPOPER = O.CDGRUPOPER "
      "JOIN AUTGRUPOPER A ON A.CDGRUPOPER = O.CDGRUPOPER "
      "WHERE O.IDATIVO = 'S' AND (? = '' OR UPPER(O.CDOPERADOR) = ?) AND UPPER(A.IDAUTGRUPOP) = ? "
      "ORDER BY O.CDOPERADOR",
      {op, op, perm});
  return MakePacket(rpc::layouts::Permissoes(), rows);
}

kit::Variant UtilizaNmProdCodificado(Call& c, args::Utiliza_NmProd_Codificado arg) {
  spdlog::trace("Utiliza_NmProd_Codificado session={}", c.session.id);
  c.RequireSelf(arg.CDOPERADOR);
  return kit::Variant(UsesCodedNames(c));
}

kit::Variant GetOperador(Call& c, args::GetOperador arg) {
  spdlog::trace("GetOperador session={} oper={}", c.session.id, c.Text(arg.CDOPERADOR));
  c.RequireSelf(arg.CDOPERADOR);
  auto rows = c.db.Query(
      "SELECT CDOPERADOR, NMOPERADOR, CDGRUPOPER, '', IDATIVO FROM OPERADOR WHERE CDOPERADOR = ?",
      {c.session.operator_code});
  return MakePacket(rpc::layouts::Operador(), rows);
}

kit::Variant VerificaSenha(Call& c, args::VerificaSenha arg) {
  // operator, typed password
  spdlog::trace("VerificaSenha session={} oper={}", c.session.id, c.Text(arg.CDOPERADOR));
  auto hash = c.db.QueryValue("SELECT DSHASHSENHA FROM OPERADOR WHERE UPPER(CDOPERADOR) = ? AND IDATIVO = 'S'",
                              {Upper(Trim(c.Text(arg.CDOPERADOR)))});
  const std::string typed = c.Text(arg.SENHA);
  // An unknown or inactive code costs the check a real one does (and counts
  // against the throttle as one), so no session can time which codes exist.
  const bool known = !hash.IsNull();
  bool ok = false;
  if (!typed.empty()) ok = auth::VerifyPassword(known ? hash.AsString() : auth::SharedDummyHash(), typed) && known;
  spdlog::info("password of {} checked by session {} ({}): {}", Trim(c.Text(arg.CDOPERADOR)).substr(0, 12), c.session.id,
               c.session.operator_code, ok ? "matches" : "does not match");
  return kit::Variant(ok);
}

}  // namespace server::methods
