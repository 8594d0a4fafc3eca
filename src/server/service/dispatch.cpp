#include "server/service/dispatch.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "rpc/error.h"
#include "server/methods/handlers.h"
#include "server/service/text.h"

namespace server {

namespace m = methods;

const std::vector<MethodSpec>& Methods() {
  // module, method, signature, required, writes, handler
  static const std::vector<MethodSpec> table = {
      {kRetMan, "GetParamMaf", "t", 1, false, m::GetParamMaf},
      {kRetMan, "GetParaman", "t", 1, false, m::GetParaman},
      {kRetMan, "getPermissao", "tt", 2, false, m::GetPermissao},
      {kRetMan, "Utiliza_NmProd_Codificado", "t", 1, false, m::UtilizaNmProdCodificado},
      {kRetMan, "GetOrdemProd", "tttt", 4, false, m::GetOrdemProd},
      {kRetMan, "GetParamFilial", "tttttttt", 8, false, m::GetParamFilial},
      {kRetMan, "GetInsuPrev", "tttt", 4, false, m::GetInsuPrev},
      {kRetMan, "GetLotItRetiEst", "ttttt", 5, false, m::GetLotItRetiEst},
      {kRetMan, "GetOrdProdPed", "tttt", 4, false, m::GetOrdProdPed},
      {kRetMan, "GetVerifEvol", "tt", 2, false, m::GetVerifEvol},
      {kRetMan, "GetEtapaProd", "tttt", 4, false, m::GetEtapaProd},
      {kRetMan, "GetProduto", "tttttt", 5, false, m::GetProduto},
      {kRetMan, "GetOperador", "t", 1, false, m::GetOperador},
      {kRetMan, "DelMoviPesagem", "tttt", 4, true, m::DelMoviPesagem},
      {kRetMan, "LiberaRetiradaOp", "ttttt", 5, true, m::LiberaRetiradaOp},
      {kRetMan, "SetAcaoRetiradaOp", "ttttttt", 7, true, m::SetAcaoRetiradaOp},
      {kEstoque, "GetParametrosCodBar", "t", 1, false, m::GetParametrosCodBar},
      {kEstoque, "Arredond_Parametrizado", "ttn", 3, false, m::ArredondParametrizado},
      {kAutoriza, "VerificaSenha", "tt", 2, false, m::VerificaSenha},
      {kAutoriza, "Autoriza", "itttt", 3, true, m::Autoriza},
  };
  return table;
}

namespace {

std::string Key(std::string_view module, std::string_view method) { return Upper(module) + "|" + Upper(method); }

struct Index {
  std::unordered_map<std::string, const MethodSpec*> methods;
  std::unordered_map<std::string, bool> modules;
  Index() {
    for (const auto& s : Methods()) {
      methods.emplace(Key(s.module, s.name), &s);
      modules.emplace(Upper(s.module), true);
    }
  }
};

const Index& TheIndex() {
  static const Index index;
  return index;
}

const char* Expected(char c) {
  switch (c) {
    case 't': return "texto";
    case 'n': return "número";
    case 'i': return "número inteiro de 32 bits";
    case 'd': return "data";
    case 'p': return "pacote de dados";
    default: return "valor";
  }
}

bool Fits(char c, const kit::Variant& v) {
  using T = kit::Variant::Type;
  switch (c) {
    case 't': return v.type() == T::String || v.type() == T::Null;
    case 'n': return v.type() == T::Integer || v.type() == T::Double;
    case 'i': {
      if (v.type() == T::Integer) return v.AsInteger() >= INT32_MIN && v.AsInteger() <= INT32_MAX;
      if (v.type() != T::Double) return false;
      const double d = v.AsFloat();
      return std::isfinite(d) && d == std::trunc(d) && d >= INT32_MIN && d <= INT32_MAX;
    }
    case 'd': return v.type() == T::DateTime || v.type() == T::Double || v.type() == T::Integer;
    case 'p': return v.type() == T::Packet;
    default: return true;
  }
}

}  // namespace

const MethodSpec& FindMethod(std::string_view module, std::string_view method) {
  const auto& index = TheIndex();
  if (!index.modules.count(Upper(module))) throw rpc::ServerError(rpc::ErrorCode::UnknownModule, std::string(module));
  auto it = index.methods.find(Key(module, method));
  if (it == index.methods.end())
    throw rpc::ServerError(rpc::ErrorCode::UnknownMethod, std::string(method) + " (" + std::string(module) + ")");
  return *it->second;
}

void CheckArguments(const MethodSpec& spec, const kit::Variant::Array& args) {
  if (args.size() < spec.required || args.size() > spec.signature.size()) {
    std::string want = spec.required == spec.signature.size()
                           ? std::to_string(spec.required)
                           : std::to_string(spec.required) + " a " + std::to_string(spec.signature.size());
    throw rpc::ServerError(rpc::ErrorCode::BadArguments, std::string(spec.name) + " espera " + want +
                                                             " argumentos e recebeu " + std::to_string(args.size()));
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!Fits(spec.signature[i], args[i]))
      throw rpc::ServerError(rpc::ErrorCode::BadArguments,
                             std::string(spec.name) + ": argumento " + std::to_string(i + 1) + " deve ser " +
                                 Expected(spec.signature[i]) + ", recebeu " + kit::TypeName(args[i].type()));
    auto refuse = [&](const char* why) {
      throw rpc::ServerError(rpc::ErrorCode::BadArguments,
                             std::string(spec.name) + ": argumento " + std::to_string(i + 1) + " " + why);
    };
    // Texts from outside are bounded: no key or code of this system is long.
    // They are stored and compared as UTF-8, which the codec does not check.
    if (spec.signature[i] == 't' && args[i].IsString()) {
      if (args[i].StringPtr()->size() > 4096) refuse("longo demais");
      if (!IsUtf8(*args[i].StringPtr())) refuse("não é um texto UTF-8 válido");
    }
    // NaN and infinities are no quantity or date of this system.
    const auto type = args[i].type();
    if ((type == kit::Variant::Type::Double || type == kit::Variant::Type::DateTime) &&
        !std::isfinite(args[i].AsFloat()))
      refuse("deve ser um número finito");
  }
}

}  // namespace server
