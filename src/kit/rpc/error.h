#pragma once
// The one table of errors a server call can end with. The server sends the
// code and a message in the operator's language; the client shows the message
// and never takes an error for data. Answers the screen acts on ("OP_BLOQ",
// "ATU_BLOQ", "ALMOX_N_HABIL", ...) are data, not errors. Every refusal has
// a row of its own with its own text; none passes a composed text through.

#include <stdexcept>
#include <string>
#include <string_view>

namespace rpc {

#define RPC_ERROR_CODES(X)                                                          \
  X(Protocol, "protocol", "Mensagem inválida: %s")                                   \
  X(LoginFailed, "login_failed", "Operador ou senha inválidos.")                     \
  X(NotLoggedIn, "not_logged_in", "Sessão não autenticada.")                         \
  X(UnknownModule, "unknown_module", "Módulo remoto desconhecido: %s")               \
  X(UnknownMethod, "unknown_method", "Método desconhecido: %s")                      \
  X(BadArguments, "bad_arguments", "Argumentos inválidos: %s")                       \
  X(Forbidden, "forbidden", "Operação não permitida: %s")                            \
  X(NotFound, "not_found", "Registro não encontrado: %s")                            \
  X(WeighingOfClosedOrder, "weighing_of_closed_order",                               \
    "Ordem de produção %s encerrada: a pesagem não pode ser desfeita.")              \
  X(DatabaseNotEmpty, "database_not_empty",                                         \
    "O banco já contém dados; a demonstração só é carregada num banco vazio.")       \
  X(Database, "database", "Erro no banco de dados: %s")                              \
  X(TryAgain, "try_again", "O banco de dados não está disponível no momento; tente novamente. %s") \
  X(Internal, "internal", "Erro interno do servidor: %s")                            \
  X(Connection, "connection", "Falha na conexão com o servidor de aplicação: %s")

enum class ErrorCode {
#define RPC_ENUM(name, wire, text) name,
  RPC_ERROR_CODES(RPC_ENUM)
#undef RPC_ENUM
};

// The code as it travels on the wire ("bad_arguments").
std::string_view WireName(ErrorCode c);
// Unknown names map to Internal, so a newer server cannot crash an older client.
ErrorCode FromWireName(std::string_view name);
// The operator's text for the code with its detail put in place of "%s".
std::string Describe(ErrorCode c, std::string_view detail);

// Thrown by server code; the dispatcher turns it into an error answer.
class ServerError : public std::runtime_error {
 public:
  ServerError(ErrorCode code, std::string detail)
      : std::runtime_error(Describe(code, detail)), code_(code), detail_(std::move(detail)) {}
  ErrorCode code() const { return code_; }
  const std::string& detail() const { return detail_; }

 private:
  ErrorCode code_;
  std::string detail_;
};

}  // namespace rpc
