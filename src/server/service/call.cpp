#include "server/service/call.h"

#include "kit/rpc/error.h"
#include "server/service/text.h"

namespace server {

std::string Call::Text(std::size_t i) const { return i < args.size() ? args[i].AsString() : std::string(); }

double Call::Number(std::size_t i) const { return i < args.size() ? args[i].AsFloat() : 0.0; }

double Call::Date(std::size_t i) const {
  if (i >= args.size()) return 0.0;
  if (args[i].type() == kit::Variant::Type::DateTime) return args[i].AsDateTime().days;
  return args[i].AsFloat();
}

const kit::DataPacket& Call::Packet(std::size_t i) const {
  if (i >= args.size() || !args[i].IsPacket())
    throw rpc::ServerError(rpc::ErrorCode::BadArguments, std::string(method) + ": pacote de dados ausente");
  return args[i].AsPacket();
}

double Call::NowDays() const { return LocalDays(now); }

void Call::RequireSelf(std::size_t i) const {
  std::string op = Text(i);
  if (!SameCode(op, session.operator_code))
    throw rpc::ServerError(rpc::ErrorCode::Forbidden,
                           std::string(method) + ": o operador \"" + Trim(op) + "\" não é o operador da sessão");
}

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
