#include "kit/routines/criptografa.h"

#include <string>

#include "kit/net/socket_connection.h"
#include "kit/routines/consiste_ui.h"

namespace kit::Criptografa {

bool SenhaOK(SocketConnection& autoriza, std::string_view operator_code, std::string_view typed_password) {
  // An empty password is never right, and is not worth a round trip.
  if (typed_password.empty()) return false;
  Variant answer = Consiste::CheckResultServ(
      autoriza.AppServer("VerificaSenha", Variant::Array{std::string(operator_code), std::string(typed_password)}));
  return answer.type() == Variant::Type::Boolean && answer.AsBoolean();
}

}  // namespace kit::Criptografa
