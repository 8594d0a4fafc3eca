#include "server/service/dispatch.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "rpc/error.h"
#include "server/methods/handlers.h"

namespace server {

namespace m = methods;

const std::vector<Binding>& Bindings() {
  static const std::vector<Binding> table = {
      {kRetMan, "GetParamMaf", m::GetParamMaf},
      {kRetMan, "GetParaman", m::GetParaman},
      {kRetMan, "getPermissao", m::GetPermissao},
      {kRetMan, "Utiliza_NmProd_Codificado", m::UtilizaNmProdCodificado},
      {kRetMan, "GetOperador", m::GetOperador},
      {kRetMan, "GetOrdemProd", m::GetOrdemProd},
      {kRetMan, "GetParamFilial", m::GetParamFilial},
      {kRetMan, "GetInsuPrev", m::GetInsuPrev},
      {kRetMan, "GetLotItRetiEst", m::GetLotItRetiEst},
      {kRetMan, "GetOrdProdPed", m::GetOrdProdPed},
      {kRetMan, "GetVerifEvol", m::GetVerifEvol},
      {kRetMan, "GetEtapaProd", m::GetEtapaProd},
      {kRetMan, "GetProduto", m::GetProduto},
      {kRetMan, "GetExisRetDev", m::GetExisRetDev},
      {kRetMan, "MarcaItem", m::MarcaItem},
      // The planned-input writes.
      {kRetMan, "GetPrxRetiEsto", m::GetPrxRetiEsto},
      {kRetMan, "GetSeqItemRetEst", m::GetSeqItemRetEst},
      {kRetMan, "SetUp_RetiradaEsto", m::SetUpRetiradaEsto},
      {kRetMan, "SetInsuPrev", m::SetInsuPrev},
      {kRetMan, "AtuRetirada", m::AtuRetirada},
      {kRetMan, "getVdTipoReti", m::GetVdTipoReti},
      {kRetMan, "DelMoviPesagem", m::DelMoviPesagem},
      {kRetMan, "LiberaRetiradaOp", m::LiberaRetiradaOp},
      {kRetMan, "SetAcaoRetiradaOp", m::SetAcaoRetiradaOp},
      {kEstoque, "GetParametrosCodBar", m::GetParametrosCodBar},
      {kEstoque, "Arredond_Parametrizado", m::ArredondParametrizado},
      {kAutoriza, "VerificaSenha", m::VerificaSenha},
      {kAutoriza, "Autoriza", m::Autoriza},
  };
  return table;
}

namespace {

// Every contract method with its handler, keyed by the contract entry. A
// binding that names no contract method is a mistake of this file, found
// when the first call is served (and by the dispatch tests).
struct Index {
  std::unordered_map<const rpc::contract::Method*, BoundMethod> bound;
  Index() {
    for (const Binding& b : Bindings()) {
      const rpc::contract::Method* c = rpc::contract::Find(b.module, b.name);
      if (!c || c->name != b.name || c->module != b.module)
        throw std::logic_error("handler bound to " + std::string(b.name) + " (" + std::string(b.module) +
                               "), which the wire contract does not declare");
      bound.emplace(c, BoundMethod{c, b.handler});
    }
  }
};

const Index& TheIndex() {
  static const Index index;
  return index;
}

}  // namespace

const BoundMethod& FindMethod(std::string_view module, std::string_view method) {
  if (!rpc::contract::KnowsModule(module)) throw rpc::ServerError(rpc::ErrorCode::UnknownModule, std::string(module));
  const rpc::contract::Method* c = rpc::contract::Find(module, method);
  const auto& bound = TheIndex().bound;
  auto it = c ? bound.find(c) : bound.end();
  if (it == bound.end())
    throw rpc::ServerError(rpc::ErrorCode::UnknownMethod, std::string(method) + " (" + std::string(module) + ")");
  return it->second;
}

void CheckArguments(const BoundMethod& m, const kit::Variant::Array& args) {
  std::string fault = rpc::contract::ArgumentFault(*m.contract, args);
  if (!fault.empty()) throw rpc::ServerError(rpc::ErrorCode::BadArguments, std::move(fault));
}

}  // namespace server
