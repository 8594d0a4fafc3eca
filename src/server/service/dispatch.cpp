#include "server/service/dispatch.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "kit/data/packet.h"
#include "kit/rpc/error.h"
#include "server/methods/handlers.h"
#include "server/service/widths.h"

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
      // Lot items and stock positions.
      {kRetMan, "GetPesqEstMP", m::GetPesqEstMP},
      {kRetMan, "GetPesqEstMPPlano", m::GetPesqEstMPPlano},
      {kRetMan, "GetPosiEstoqClie", m::GetPosiEstoqClie},
      {kRetMan, "GetPesqLoteRet", m::GetPesqLoteRet},
      {kRetMan, "GetProdFili", m::GetProdFili},
      {kRetMan, "GetUtLoteProd", m::GetUtLoteProd},
      {kRetMan, "GetVerifSubLote", m::GetVerifSubLote},
      {kRetMan, "getTeorLote", m::GetTeorLote},
      {kRetMan, "Vd_QuantRet", m::VdQuantRet},
      {kRetMan, "Vd_QuantDev", m::VdQuantDev},
      {kRetMan, "GetMovePerda", m::GetMovePerda},
      {kRetMan, "Verifica_Acesso", m::VerificaAcesso},
      {kRetMan, "GetSeqRetLote", m::GetSeqRetLote},
      {kRetMan, "GetPK_Retirada", m::GetPKRetirada},
      {kRetMan, "GetEstoque", m::GetEstoque},
      {kRetMan, "SetLotItRetiEst", m::SetLotItRetiEst},
      // The stock evolution, the launch-date change and the product consultation.
      {kRetMan, "GetItLanctoEst", m::GetItLanctoEst},
      {kRetMan, "SetUpItLancEst", m::SetUpItLancEst},
      {kRetMan, "GetEvolEstq", m::GetEvolEstq},
      {kRetMan, "SetDtLanc", m::SetDtLanc},
      {kRetMan, "GetProdCompl", m::GetProdCompl},
      {kRetMan, "GetPosiEstoq", m::GetPosiEstoq},
      // Stock update.
      {kRetMan, "GetValidaRetirada", m::GetValidaRetirada},
      {kRetMan, "GetCountProdRet", m::GetCountProdRet},
      {kRetMan, "GetVdEvolEstq", m::GetVdEvolEstq},
      {kRetMan, "GetVdQtPrevDifMov", m::GetVdQtPrevDifMov},
      {kRetMan, "GetAtualEstoq", m::GetAtualEstoq},
      {kRetMan, "DataSemiacabado", m::DataSemiacabado},
      {kEstoque, "GetParametrosCodBar", m::GetParametrosCodBar},
      {kEstoque, "Arredond_Parametrizado", m::ArredondParametrizado},
      {kAutoriza, "VerificaSenha", m::VerificaSenha},
      {kAutoriza, "Autoriza", m::Autoriza},
      // Lot inheritance and input substitution.
      {kRetMan, "GetHerancaLote", m::GetHerancaLote},
      {kRetMan, "SetIns_LotItRetEst", m::SetInsLotItRetEst},
      {kRetMan, "getSubProd", m::GetSubProd},
      {kRetMan, "trocaInsumo", m::TrocaInsumo},
      {kRetMan, "setGravaProd", m::SetGravaProd},
      {kEstoque, "GetProdCodBar", m::GetProdCodBar},
      // Packaging and proportions.
      {kRetMan, "getEmbProporcional", m::GetEmbProporcional},
      {kRetMan, "recalcQtEmbalagem", m::RecalcQtEmbalagem},
      {kRetMan, "getMaxInsumo", m::GetMaxInsumo},
      {kRetMan, "GetCalculaInsumos", m::GetCalculaInsumos},
  };
  return table;
}

namespace {

// The contract entry a binding serves; throws std::logic_error when it
// names no contract method or its handler reads another method's arguments.
const rpc::contract::Method& ContractOf(const Binding& b) {
  const rpc::contract::Method* c = rpc::contract::Find(b.module, b.name);
  if (!c || c->name != b.name || c->module != b.module)
    throw std::logic_error("handler bound to " + std::string(b.name) + " (" + std::string(b.module) +
                           "), which the wire contract does not declare");
  if (b.handler.method() != c->name || b.handler.module() != c->module)
    throw std::logic_error("handler bound to " + std::string(b.name) + " (" + std::string(b.module) +
                           ") reads the arguments of " + std::string(b.handler.method()) + " (" +
                           std::string(b.handler.module()) + ")");
  return *c;
}

// Every contract method with its handler, keyed by the contract entry.
struct Index {
  std::unordered_map<const rpc::contract::Method*, BoundMethod> bound;
  Index() {
    for (const Binding& b : Bindings()) {
      const rpc::contract::Method& c = ContractOf(b);
      bound.emplace(&c, BoundMethod{&c, b.handler});
    }
  }
};

const Index& TheIndex() {
  static const Index index;
  return index;
}

}  // namespace

void CheckBindings(const std::vector<Binding>& bindings) {
  for (const Binding& b : bindings) ContractOf(b);
}

void CheckDispatch() { TheIndex(); }

namespace {

bool HoldsNul(const kit::Variant& v) {
  if (const std::string* s = v.StringPtr()) return s->find('\0') != std::string::npos;
  if (v.IsArray()) {
    for (const kit::Variant& e : v.AsArray())
      if (HoldsNul(e)) return true;
  } else if (v.IsPacket()) {
    const kit::DataPacket& p = v.AsPacket();
    for (const auto* rows : {&p.rows, &p.originals})
      for (kit::ConstRowRef r : *rows)
        for (const kit::Cell cell : r)
          if (cell.Text().find('\0') != std::string_view::npos) return true;
  }
  return false;
}

// The first text of a packet's rows longer than its field's column, as
// "field (n characters, the column holds w)"; empty when all fit.
std::string PacketTooLong(const kit::DataPacket& p) {
  for (std::size_t f = 0; f < p.fields.size(); ++f) {
    const auto width = ColumnWidth(p.fields[f].name);
    if (!width) continue;
    for (kit::ConstRowRef r : p.rows) {
      if (f >= r.size() || !r[f].IsString()) continue;
      const std::string_view s = r[f].Text();
      if (KeyLength(s) > *width)
        return fmt::format("campo {} longo demais: {} caracteres, a coluna comporta {}", p.fields[f].name,
                           KeyLength(s), *width);
    }
  }
  return {};
}

}  // namespace

const BoundMethod& FindMethod(std::string_view module, std::string_view method) {
  // A name is echoed in the answer only when it is a text: bytes that are
  // not UTF-8 are no name of ours and are not sent back.
  constexpr std::string_view kNotText = "(nome que não é um texto UTF-8 válido)";
  if (!rpc::contract::KnowsModule(module))
    throw rpc::ServerError(rpc::ErrorCode::UnknownModule,
                           rpc::contract::IsUtf8(module) ? std::string(module) : std::string(kNotText));
  if (!rpc::contract::IsUtf8(method))
    throw rpc::ServerError(rpc::ErrorCode::UnknownMethod, std::string(kNotText) + " (" + std::string(module) + ")");
  const rpc::contract::Method* c = rpc::contract::Find(module, method);
  const auto& bound = TheIndex().bound;
  auto it = c ? bound.find(c) : bound.end();
  if (it == bound.end())
    throw rpc::ServerError(rpc::ErrorCode::UnknownMethod, std::string(method) + " (" + std::string(module) + ")");
  return it->second;
}

void CheckArity(const BoundMethod& m, std::size_t n) {
  const rpc::contract::Method& c = *m.contract;
  if (n >= c.required && n <= c.args.size()) return;
  std::string want = c.required == c.args.size() ? std::to_string(c.required)
                                                 : fmt::format("{} a {}", c.required, c.args.size());
  throw rpc::ServerError(rpc::ErrorCode::BadArguments, fmt::format("{} espera {} argumentos e recebeu {}", c.name, want, n));
}

void CheckArguments(const BoundMethod& m, const kit::Variant::Array& args) {
  CheckArity(m, args.size());
  std::string fault = rpc::contract::ArgumentFault(*m.contract, args);
  if (!fault.empty()) throw rpc::ServerError(rpc::ErrorCode::BadArguments, std::move(fault));
  // PostgreSQL cuts a bound text at its first NUL, so "\0..." would act as
  // "" (the "list everything" key) there and as itself on SQLite: no text
  // of this system holds one.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (HoldsNul(args[i]))
      throw rpc::ServerError(rpc::ErrorCode::BadArguments,
                             fmt::format("{}: argumento {} ({}) contém o caractere nulo", m.name(), i + 1,
                                         m.contract->args[i].name));
  }
  // An argument named after a column fits the column (blanks around it
  // aside, as keys are compared): checked here, on both backends alike,
  // rather than left to PostgreSQL's refusal in the middle of a write.
  // Autoriza records every request, an over-long one too, cut to the
  // columns of its log: the record is the point of it.
  if (m.contract->module == kAutoriza && m.name() == "Autoriza") return;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view name = m.contract->args[i].name;
    if (const std::string* s = args[i].StringPtr()) {
      const auto width = ColumnWidth(name);
      if (width && KeyLength(*s) > *width)
        throw rpc::ServerError(rpc::ErrorCode::BadArguments,
                               fmt::format("{}: argumento {} ({}) longo demais: {} caracteres, a coluna comporta {}",
                                           m.name(), i + 1, name, KeyLength(*s), *width));
    } else if (args[i].IsPacket()) {
      const std::string fault = PacketTooLong(args[i].AsPacket());
      if (!fault.empty())
        throw rpc::ServerError(rpc::ErrorCode::BadArguments,
                               fmt::format("{}: argumento {} ({}): {}", m.name(), i + 1, name, fault));
    }
  }
}

}  // namespace server
