/*
 * Reads call arguments by position, giving an empty text or zero for one left out, while a missing
 * packet or an operator without the right ends the call with a ServerError.
 */
#include "server/service/call.h"

#include "kit/rpc/error.h"
#include "server/service/text.h"

namespace server {

std::string Call::Text(Arg a) const { return Has(a) ? args[a.index].AsString() : std::string(); }

double Call::Number(Arg a) const { return Has(a) ? args[a.index].AsFloat() : 0.0; }

double Call::Date(Arg a) const {
  if (!Has(a)) return 0.0;
  const kit::Variant& v = args[a.index];
  if (v.type() == kit::Variant::Type::DateTime) return v.AsDateTime().days;
  // A date sent as a plain number is taken as the day count itself, so 45000.5 is noon of day
  // 45000.
  return v.AsFloat();
}

const kit::DataPacket& Call::Packet(Arg a) const {
  // The reference returned points into args, so there is no empty packet to fall back on.
  if (!Has(a) || !args[a.index].IsPacket())
    throw rpc::ServerError(rpc::ErrorCode::BadArguments, std::string(method) + ": pacote de dados ausente");
  return args[a.index].AsPacket();
}

double Call::NowDays() const { return LocalDays(now); }

void Call::RequireSelf(Arg a) const {
  std::string op = Text(a);
  if (!SameCode(op, session.operator_code))
    throw rpc::ServerError(rpc::ErrorCode::Forbidden,
                           std::string(method) + ": o operador \"" + Trim(op) + "\" não é o operador da sessão");
}

// Counts matching grants of the operator's group; an unknown or inactive operator joins to no row,
// giving 0 and so false.
bool Call::HasPermission(std::string_view op, std::string_view permission) const {
  auto n = db.QueryValue(
      "SELECT COUNT(*) FROM OPERADOR O JOIN AUTGRUPOPER A ON A.CDGRUPOPER = O.CDGRUPOPER "
      "WHERE UPPER(O.CDOPERADOR) = ? AND UPPER(A.IDAUTGRUPOP) = ? AND O.IDATIVO = 'S'",
      {Upper(Trim(op)), Upper(Trim(permission))});
  return n.AsInteger() > 0;
}

void Call::RequirePermission(std::string_view permission) const {
  if (!HasPermission(session.operator_code, permission))
    throw rpc::ServerError(rpc::ErrorCode::Forbidden, std::string(method) + ": o operador " + session.operator_code +
                                                          " não possui a permissão " + std::string(permission));
}

}  // namespace server
