#include "kit/rpc/contract.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include <fmt/format.h>

namespace rpc::contract {

namespace {

namespace l = layouts;

Arg T(std::string_view name) { return {name, ArgType::Text}; }
Arg N(std::string_view name) { return {name, ArgType::Number}; }
Arg I(std::string_view name) { return {name, ArgType::Int32}; }

Value P(const WireLayout& layout) { return {layout.name, ValueKind::Packet, &layout}; }
Value V(std::string_view name, ValueKind kind) { return {name, kind, nullptr}; }

Answer One(Value v) { return {false, {v}}; }
Answer Many(std::vector<Value> parts) { return {true, std::move(parts)}; }

using K = ValueKind;

std::vector<Method> Table() {
  // Argument names are the columns or values they carry; every argument is
  // required unless `required` says fewer.
  return {
      // Start-up and parameters.
      {kRetMan, "GetParamMaf", {T("CDFILIAL")}, 1, false,
       Many({P(l::ParamMaf()), V("DTSERVIDOR", K::DateTime)})},
      {kRetMan, "GetParaman", {T("CDFILIAL")}, 1, false, One(P(l::Paraman()))},
      {kRetMan, "getPermissao", {T("CDOPERADOR"), T("IDAUTGRUPOP")}, 2, false, One(P(l::Permissoes()))},
      {kRetMan, "Utiliza_NmProd_Codificado", {T("CDOPERADOR")}, 1, false, One(V("IDNMPRODCOD", K::Boolean))},
      {kRetMan, "GetOperador", {T("CDOPERADOR")}, 1, false, One(P(l::Operador()))},
      // The order filter and what loading an order brings.
      {kRetMan, "GetOrdemProd", {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD"), T("CDOPERADOR")}, 4, false,
       One(P(l::OrdProd()))},
      {kRetMan,
       "GetParamFilial",
       {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD"), T("CDPRODUTO"), T("CDPROCFABRIC"), T("CDPLANPRODOP"),
        T("CDOPERADOR"), T("IDORDPRODCON")},
       8,
       false,
       Many({P(l::ParamFilial()), P(l::InsuPrev()), P(l::EvolEstq()), P(l::ParamEstoque())})},
      {kRetMan, "GetInsuPrev", {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD"), T("CDOPERADOR")}, 4, false,
       One(P(l::InsuPrev()))},
      // What moving to a planned input loads.
      {kRetMan, "GetLotItRetiEst", {T("CDFILIAL"), T("NRRETEST"), T("NRSEQRETPROD"), T("CDPRODUTO"), T("IDPRODPILOTO")},
       5, false, One(P(l::LotItRetiEst()))},
      {kRetMan, "GetOrdProdPed", {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD"), T("CDPRODUTO")}, 4, false,
       One(P(l::OrdProdPed()))},
      {kRetMan, "GetVerifEvol", {T("CDFILIAL"), T("NRLANCESTQ")}, 2, false, One(P(l::VerifEvol()))},
      {kRetMan, "GetEtapaProd", {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD"), T("CDETAPAPROD")}, 4, false,
       One(P(l::EtapaProd()))},
      {kRetMan,
       "GetProduto",
       {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD"), T("CDARVPROD"), T("CDOPERADOR"), T("CDOPERADOR2")},
       5,
       false,
       One(P(l::Produto()))},
      // Marking planned inputs for the stock update. GetExisRetDev lists the
      // withdrawals and returns of one input; MarcaItem answers the list the
      // screen sent with the marks the server grants and their count, and
      // stores nothing.
      {kRetMan, "GetExisRetDev", {T("CDFILIAL"), T("NRRETEST"), T("NRSEQRETPROD"), T("CDPRODUTO")}, 4, false,
       One(P(l::ExisRetDev()))},
      {kRetMan, "MarcaItem", {{"cdsInsuPrev", ArgType::Packet}, T("CDPROCFABRIC"), T("CDPRODUTO")}, 3, false,
       Many({P(l::InsuPrev()), V("QTMARCADOS", K::Integer)})},
      // The planned-input writes.
      {kRetMan, "GetPrxRetiEsto", {T("CDFILIAL")}, 1, true, One(V("NRRETEST", K::Text))},
      {kRetMan,
       "GetSeqItemRetEst",
       {T("CDFILIAL"), T("NRRETEST"), {"DTRETPROD", ArgType::Date}, T("NRORDPROD"), T("CDETAPAPROD"), T("CDCENTCUST"),
        T("CDSETOR"), T("NRSUBORDPROD"), T("CDPRODUTO")},
       9,
       true,
       One(P(l::SeqItemRetEst()))},
      {kRetMan,
       "SetUp_RetiradaEsto",
       {T("CDCENTCUST"), T("CDSETOR"), {"DTRETPROD", ArgType::Date}, T("CDFILIAL"), T("NRRETEST"), T("NRORDPROD"),
        T("CDETAPAPROD")},
       7,
       true,
       One(V("QTATUALIZADOS", K::Integer))},
      {kRetMan, "SetInsuPrev", {{"DELTA", ArgType::Packet}, T("CAMPOSNULL")}, 2, true,
       Many({V("RECUSA", K::Text), V("NMOPERADOR", K::Text)})},
      {kRetMan,
       "AtuRetirada",
       {T("CDPLANPRODOP"), T("CDFILIAL"), T("CDPRODUTO"), T("CDPRODUTOOP"), T("CDPROCFABRIC"), T("CDETAPAPROD"),
        N("QTPRERETPROD"), T("NRRETEST"), T("NRSEQRETPROD"), T("CDOPERADOR"), T("IDPRODPILOTO"), T("CDTIPORETI")},
       12,
       true,
       One(V("DSRETORNO", K::Text))},
      // The withdrawal type of a planned input, with the movement kind it
      // allows ("R" withdrawals, "D" returns, "A" both); no row when unknown.
      {kRetMan, "getVdTipoReti", {T("CDTIPORETI")}, 1, false, One(P(l::VdTipoReti()))},
      // Order release, weighing and the order edit lock.
      {kRetMan, "DelMoviPesagem", {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD"), T("CDOPERADOR")}, 4, true,
       One(V("QTREMOVIDOS", K::Integer))},
      {kRetMan, "LiberaRetiradaOp", {T("CDFILIAL"), T("NRRETEST"), T("NRORDPROD"), T("NRSUBORDPROD"), T("CDOPERADOR")},
       5, true, One(V("QTLIBERADOS", K::Integer))},
      {kRetMan,
       "SetAcaoRetiradaOp",
       {T("CDFILIAL"), T("NRRETEST"), T("NRORDPROD"), T("NRSUBORDPROD"), T("CDPRODUTO"), T("CDOPERADOR"), T("ACAO")},
       7,
       true,
       Many({V("RECUSA", K::Text), V("NMOPERADOR", K::Text)})},
      // Lot items and stock positions. Stock keys arrive as the screen sends
      // them: "" leaves a key open, " " is the blank value.
      {kRetMan,
       "GetPesqEstMP",
       {T("CDFILIAL"), T("CDPRODUTOOP"), T("CDPLANPRODOP"), {"DTESTOQUE", ArgType::Date}, T("CDALMOXARIFE"),
        T("CDLOCALESTOQ"), T("NRLOTEESTQ"), T("NRSUBLOTE"), T("CDPRODUTO"), T("IDPRODPILOTO")},
       10,
       false,
       One(P(l::PesqEstMatPrima()))},
      {kRetMan,
       "GetPesqEstMPPlano",
       {T("CDFILIAL"), T("CDPRODUTOOP"), T("CDPLANPRODOP"), {"DTESTOQUE", ArgType::Date}, T("CDALMOXARIFE"),
        T("CDLOCALESTOQ"), T("NRLOTEESTQ"), T("NRSUBLOTE"), T("CDPRODUTO"), T("IDPRODPILOTO")},
       10,
       false,
       One(P(l::PesqEstMatPrima()))},
      {kRetMan, "GetPosiEstoqClie", {T("CDFILIAL"), T("CDPRODUTO"), T("CDCLIENTE")}, 3, false,
       One(P(l::PesqEstMatPrima()))},
      {kRetMan,
       "GetPesqLoteRet",
       {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD"), T("CDPRODUTO"), T("CDALMOXARIFE"), T("CDLOCALESTOQ"),
        T("NRLOTEESTQ"), T("NRSUBLOTE")},
       8,
       false,
       One(P(l::PesqLoteRet()))},
      {kRetMan, "GetProdFili", {T("CDFILIAL"), T("CDPRODUTO")}, 2, false, One(P(l::Prodfilial()))},
      {kRetMan, "GetUtLoteProd", {T("CDFILIAL"), T("CDPRODUTO")}, 2, false, One(P(l::ProdFili()))},
      {kRetMan, "GetVerifSubLote", {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD")}, 3, false,
       One(P(l::VerifSubLote()))},
      {kRetMan, "getTeorLote", {T("CDFILIAL"), T("NRLOTEESTQ"), T("NRSUBLOTE"), T("CDPRODUTO")}, 4, false,
       One(P(l::TeorLote()))},
      {kRetMan,
       "Vd_QuantRet",
       {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD"), T("CDPRODUTO"), T("CDALMOXARIFE"), T("CDLOCALESTOQ"),
        T("NRLOTEESTQ"), T("NRSUBLOTE")},
       8,
       false,
       One(P(l::TotalRet()))},
      {kRetMan, "Vd_QuantDev", {T("CDFILIAL"), T("NRRETEST"), T("CDPRODUTO"), T("NRLOTEESTQ"), T("NRSUBLOTE")}, 5,
       false, One(P(l::TotalDev()))},
      {kRetMan, "GetMovePerda", {T("CDFILIAL"), T("NRRETEST"), T("NRSEQRETPROD")}, 3, false,
       One(P(l::MovePerda()))},
      // "" when the operator may use the warehouse and location, else
      // "ALMOX_N_HABIL" or "LOCAL_N_HABIL".
      {kRetMan, "Verifica_Acesso", {T("CDFILIAL"), T("CDOPERADOR"), T("CDALMOXARIFE"), T("CDLOCALESTOQ")}, 4, false,
       One(V("DSRETORNO", K::Text))},
      {kRetMan,
       "GetSeqRetLote",
       {T("CDFILIAL"), T("NRRETEST"), T("NRSEQRETPROD"), T("CDPRODUTO"), T("NRLOTEESTQ"), T("NRSUBLOTE"),
        T("CDALMOXARIFE"), T("CDLOCALESTOQ"), T("IDTPRETEST")},
       9,
       false,
       One(P(l::SeqRetLote()))},
      {kRetMan,
       "GetPK_Retirada",
       {T("CDFILIAL"), T("NRRETEST"), T("NRSEQRETPROD"), T("CDPRODUTO"), T("NRLOTEESTQ"), T("NRSUBLOTE"),
        T("CDALMOXARIFE"), T("CDLOCALESTOQ"), T("IDTPRETEST"), T("NRSEQRETLOTE")},
       10,
       false,
       One(P(l::VdPkRetirada()))},
      {kRetMan,
       "GetEstoque",
       {T("CDPRODUTO"), T("NRLOTEESTQ"), T("CDFILIAL"), T("CDALMOXARIFE"), T("CDLOCALESTOQ"),
        {"DTLANCRETDEV", ArgType::Date}},
       6,
       false,
       One(P(l::Estoque()))},
      // [0] the planned input's lot items as stored, [1] null or the other
      // orders holding the lot (cdsInfoLote), [2] null or a refusal key or
      // text, [3] null, "OP_BLOQ" or "ATU_BLOQ", [4] the operator behind [3].
      {kRetMan,
       "SetLotItRetiEst",
       {{"DELTA", ArgType::Packet}, T("CDFILIAL"), T("NRRETEST"), T("NRSEQRETPROD"), T("CDPRODUTO"), T("NRLOTEESTQ"),
        T("NRSUBLOTE"), T("NRORDSUBORD"), T("IDTPRETEST"), N("QTRETPROD"), T("IDPRODPILOTO"), T("CDOPERADOR"),
        {"DTSERVIDOR", ArgType::Date}},
       13,
       true,
       Many({P(l::LotItRetiEst()), V("INFOLOTE", K::Any), V("ERRO", K::Text), V("RECUSA", K::Text),
             V("NMOPERADOR", K::Text)})},
      // The stock evolution: the items of a planned input's launch, one
      // item's daily balances brought forward over the interval (no row when
      // evolved, a row naming CDERRO otherwise), and the order's waiting items.
      {kRetMan, "GetItLanctoEst", {T("CDFILIAL"), T("NRLANCESTQ"), T("CDOPERADOR")}, 3, false,
       One(P(l::ItLanctoEst()))},
      {kRetMan,
       "SetUpItLancEst",
       {T("CDFILIAL"), T("NRLANCESTQ"), T("NRSEQUITEM"), T("CDFILIALFILTRO"), T("CDPRODMOVI"),
        {"DTINICIO", ArgType::Date}, {"DTFIM", ArgType::Date}, T("IDPERMESTNEG")},
       8,
       true,
       One(P(l::UpItLancEst()))},
      {kRetMan, "GetEvolEstq", {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD")}, 3, false, One(P(l::EvolEstq()))},
      // The launch-date change of the marked inputs' unposted lot items:
      // "OK", a date-window key ("Data_Mai", "Data_Men", "Data_M") or an error text.
      {kRetMan, "SetDtLanc", {{"cdsInsuPrev", ArgType::Packet}, {"DTLANCRETDEV", ArgType::Date}, T("CDFILIAL")}, 3,
       true, One(V("DSRETORNO", K::Text))},
      // The product consultation.
      {kRetMan, "GetProdCompl", {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD"), T("CDOPERADOR")}, 4, false,
       One(P(l::ProdCompl()))},
      {kRetMan, "GetPosiEstoq", {T("CDFILIAL"), T("CDPRODUTO"), T("CDPRODUTOOP")}, 3, false,
       Many({P(l::PosiEstoq()), P(l::TotPosEstoq())})},
      // Stock update. GetValidaRetirada answers [null, null] when nothing is
      // marked, else ["OP_BLOQ" | "ATU_BLOQ" | "OK", operator name].
      // GetAtualEstoq posts the marked inputs and answers [log or null,
      // irregular products or null, the refreshed planned inputs, irregular
      // positions or null, irregular products for the window or null]; the
      // texts it is sent are the screen's words it composes its log from.
      {kRetMan, "GetValidaRetirada",
       {T("CDFILIAL"), T("NRRETEST"), T("NRORDPROD"), T("NRSUBORDPROD"), {"cdsInsuPrev", ArgType::Packet}}, 5, false,
       Many({V("STATUS", K::Text), V("NMOPERADOR", K::Text)})},
      {kRetMan, "GetCountProdRet", {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD")}, 3, false,
       One(P(l::CountProdRet()))},
      {kRetMan, "GetVdEvolEstq", {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD")}, 3, false,
       One(P(l::VdEvolEstq()))},
      {kRetMan, "GetVdQtPrevDifMov", {T("CDFILIAL"), T("NRRETEST"), T("CDPRODUTO"), T("NRSEQRETPROD")}, 4, false,
       One(V("IDDIFERENTE", K::Boolean))},
      {kRetMan,
       "GetAtualEstoq",
       {T("CDFILIAL"), T("DSLANCTOEST"), {"cdsInsuPrev", ArgType::Packet}, T("NRORDPROD"), T("NRSUBORDPROD"),
        T("DSQTMOVQTRET"), T("DSPRODUTO"), T("DSDATA"), T("DSLOTE"), T("DSANALISE"), T("DSANAPROD"), T("DSNLIB"),
        T("CDOPERADOR"), T("DSDEVOLURETIRADA"), T("DSINSPPEN"), T("DSNAOPERMITIDA"), T("DSLOTES")},
       17,
       true,
       Many({V("cdsLogErro", K::Any), V("cdsProdEstIrreg", K::Any), P(l::InsuPrev()), V("cdsIrregEst", K::Any),
             V("cdsProdIrreg", K::Any)})},
      {kRetMan,
       "DataSemiacabado",
       {T("NRORDPROD"), T("NRSUBORDPROD"), T("CDFILIAL"), T("CDPRODUTOOP"), T("CDPROCFABRIC"), T("CDPRODUTO")},
       6,
       true,
       One(V("QTATUALIZADOS", K::Integer))},
      // Lot inheritance: the order's inheritable lots, and one lot item of an
      // inherited lot (an empty warehouse or location: the lot's first
      // offered position); answers the input's lot items.
      {kRetMan, "GetHerancaLote", {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD")}, 3, false,
       One(P(l::HerancaLote()))},
      {kRetMan,
       "SetIns_LotItRetEst",
       {T("CDFILIAL"), T("NRRETEST"), T("NRSEQRETPROD"), T("CDPRODUTO"), T("CDALMOXARIFE"), T("CDLOCALESTOQ"),
        T("NRLOTEESTQ"), T("NRSUBLOTE"), T("IDTPRETEST"), N("QTRETPROD"), N("QTREJRETPROD"), N("QTRETLIQPROD"),
        {"DTLANCRETDEV", ArgType::Date}},
       13,
       true,
       One(P(l::LotItRetiEst()))},
      // Input substitution: the product's substitutes, and the open input
      // replaced by the marked ones; answers how many were applied.
      {kRetMan, "getSubProd", {T("CDPRODUTO"), T("CDOPERADOR")}, 2, false, One(P(l::ProdSub()))},
      {kRetMan,
       "trocaInsumo",
       {{"cdsProdSub", ArgType::Packet}, T("CDPRODUTO"), T("CDFILIAL"), T("NRRETEST"), T("NRSEQRETPROD"),
        N("QTPRERETPROD"), {"DTRETPROD", ArgType::Date}, T("CDTIPORETI"), T("NRORDPROD"), T("NRSUBORDPROD"),
        T("CDETAPAPROD"), T("CDPROCFABRIC")},
       12,
       true,
       One(V("QTSUBSTITUIDOS", K::Integer))},
      // The barcode reading: the accepted readings (IDOK "S") of the packet
      // become the withdrawals of their planned inputs; the answer is the lot
      // items of the planned input the screen is on.
      {kRetMan,
       "setGravaProd",
       {{"cdsLeitura", ArgType::Packet}, T("NRORDPROD"), T("NRSUBORDPROD"), T("NRRETEST"), T("NRSEQRETPROD"),
        T("CDPRODUTO"), T("CDFILIAL"), T("IDPRODPILOTO"), T("CDOPERADOR")},
       9,
       true,
       One(P(l::LotItRetiEst()))},
      // Packaging and proportions: the input's packaging proportion, the
      // recalculated packaging stored as the input's planned quantity, the
      // total the raw-material shares divide, and the order's inputs redone
      // from its process.
      {kRetMan, "getEmbProporcional", {T("CDFILIAL"), T("CDPRODUTO"), T("CDPROCFABRIC"), T("CDPRODINSUMO")}, 4, false,
       Many({P(l::EmbPropor()), P(l::QtInsumo())})},
      {kRetMan,
       "recalcQtEmbalagem",
       {T("CDPRODUTO"), T("CDFILIAL"), T("NRRETEST"), T("NRSEQRETPROD"), N("QTPRERETPROD"), T("NRLOTEESTQ"),
        T("NRSUBLOTE"), T("IDTPRETEST"), T("NRSEQRETLOTE")},
       9,
       true,
       One(V("QTPRERETPROD", K::Number))},
      {kRetMan, "getMaxInsumo", {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD")}, 3, false,
       One(P(l::MaxQtInsumo()))},
      {kRetMan,
       "GetCalculaInsumos",
       {T("CDFILIAL"), T("NRORDPROD"), T("NRSUBORDPROD"), T("CDPRODUTO"), T("CDPROCFABRIC"), T("CDPLANPRODOP"),
        T("CDOPERADOR"), T("IDORDPRODCON")},
       8,
       true,
       One(V("QTRECALCULADOS", K::Integer))},
      // "KOR00000.rdmEstoque".
      {kEstoque, "GetParametrosCodBar", {T("CDFILIAL")}, 1, false, Many({P(l::ParamImpEst())})},
      {kEstoque, "Arredond_Parametrizado", {T("CDFILIAL"), T("CDPRODUTO"), N("QUANTIDADE")}, 3, false,
       Many({V("QUANTIDADE", K::Number), V("QTCASASDEC", K::Integer), V("IDAJUSTADA", K::Text)})},
      // The product a label names by tree code ("A"), product code ("P") or
      // GTIN ("G"), with its branch's default position; no row when unknown.
      {kEstoque, "GetProdCodBar", {T("CDFILIAL"), T("IDTIPOCODIGO"), T("CDCODIGO"), T("NRLOTEESTQ")}, 4, false,
       One(P(l::ProdCodBar()))},
      // "Kor.rdmAutoriza".
      {kAutoriza, "VerificaSenha", {T("CDOPERADOR"), T("SENHA")}, 2, false, One(V("IDCONFERE", K::Boolean))},
      {kAutoriza, "Autoriza", {I("NRTIPOAUT"), T("CDROTINA"), T("DSCHAVE"), T("CDOPERCONF"), T("SENHACONF")}, 3, true,
       Many({V("IDRESULTADO", K::Text), V("DSMOTIVO", K::Text)})},
  };
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Key(std::string_view module, std::string_view method) { return Upper(module) + "|" + Upper(method); }

struct Index {
  std::unordered_map<std::string, const Method*> methods;
  std::unordered_map<std::string, bool> modules;
  Index() {
    for (const auto& m : Methods()) {
      methods.emplace(Key(m.module, m.name), &m);
      modules.emplace(Upper(m.module), true);
    }
  }
};

const Index& TheIndex() {
  static const Index index;
  return index;
}

bool Fits(ArgType t, const kit::Variant& v) {
  using VT = kit::Variant::Type;
  switch (t) {
    case ArgType::Text: return v.type() == VT::String || v.type() == VT::Null;
    case ArgType::Number: return v.type() == VT::Integer || v.type() == VT::Double;
    case ArgType::Int32: {
      if (v.type() == VT::Integer) return v.AsInteger() >= INT32_MIN && v.AsInteger() <= INT32_MAX;
      if (v.type() != VT::Double) return false;
      const double d = v.AsFloat();
      return std::isfinite(d) && d == std::trunc(d) && d >= INT32_MIN && d <= INT32_MAX;
    }
    case ArgType::Date: return v.type() == VT::DateTime || v.type() == VT::Double || v.type() == VT::Integer;
    case ArgType::Packet: return v.type() == VT::Packet;
    case ArgType::Any: return true;
  }
  return false;
}

std::string_view KindText(ValueKind k) {
  switch (k) {
    case ValueKind::Packet: return "um pacote de dados";
    case ValueKind::Text: return "um texto";
    case ValueKind::Number: return "um número";
    case ValueKind::Integer: return "um número inteiro";
    case ValueKind::Boolean: return "um valor lógico";
    case ValueKind::DateTime: return "uma data";
    case ValueKind::Any: return "um valor";
  }
  return "um valor";
}

bool Holds(ValueKind k, const kit::Variant& v) {
  using VT = kit::Variant::Type;
  if (k == ValueKind::Any) return true;
  if (k == ValueKind::Packet) return v.type() == VT::Packet;
  if (v.IsNull()) return true;
  switch (k) {
    case ValueKind::Text: return v.type() == VT::String;
    case ValueKind::Number: return v.type() == VT::Integer || v.type() == VT::Double;
    case ValueKind::Integer: return v.type() == VT::Integer;
    case ValueKind::Boolean: return v.type() == VT::Boolean;
    case ValueKind::DateTime: return v.type() == VT::DateTime || v.type() == VT::Double;
    default: return false;
  }
}

std::string PartFault(const Method& m, const Value& part, const kit::Variant& v, std::string_view where) {
  if (!Holds(part.kind, v))
    return fmt::format("{}: esperado{} {}, recebido {}", m.name, where, KindText(part.kind), kit::TypeName(v.type()));
  if (part.kind == ValueKind::Packet && part.layout) return PacketFault(m.name, *part.layout, v);
  return {};
}

std::string_view TypeCode(ArgType t) {
  switch (t) {
    case ArgType::Text: return "text";
    case ArgType::Number: return "number";
    case ArgType::Int32: return "int32";
    case ArgType::Date: return "date-time";
    case ArgType::Packet: return "packet";
    case ArgType::Any: return "any";
  }
  return "?";
}

std::string_view KindCode(ValueKind k) {
  switch (k) {
    case ValueKind::Packet: return "packet";
    case ValueKind::Text: return "text";
    case ValueKind::Number: return "number";
    case ValueKind::Integer: return "integer";
    case ValueKind::Boolean: return "boolean";
    case ValueKind::DateTime: return "date-time";
    case ValueKind::Any: return "any";
  }
  return "?";
}

}  // namespace

bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (s.size() - i < len) return false;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < lo || second > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

const std::vector<Method>& Methods() {
  static const std::vector<Method> table = Table();
  return table;
}

const WireLayout* Method::PacketLayout(std::string_view dataset) const {
  const WireLayout* only = nullptr;
  int packets = 0;
  for (const Value& v : answer.parts) {
    if (v.kind != ValueKind::Packet || !v.layout) continue;
    if (!dataset.empty() && Upper(v.layout->name) == Upper(dataset)) return v.layout;
    only = v.layout;
    ++packets;
  }
  return packets == 1 && (dataset.empty() || !answer.array) ? only : nullptr;
}

const Method* Find(std::string_view module, std::string_view method) {
  const auto& index = TheIndex();
  auto it = index.methods.find(Key(module, method));
  return it == index.methods.end() ? nullptr : it->second;
}

bool KnowsModule(std::string_view module) { return TheIndex().modules.count(Upper(module)) > 0; }

std::string_view ArgTypeText(ArgType t) {
  switch (t) {
    case ArgType::Text: return "texto";
    case ArgType::Number: return "número";
    case ArgType::Int32: return "número inteiro de 32 bits";
    case ArgType::Date: return "data";
    case ArgType::Packet: return "pacote de dados";
    case ArgType::Any: return "valor";
  }
  return "valor";
}

std::string ArgumentFault(const Method& m, const kit::Variant::Array& args) {
  if (args.size() < m.required || args.size() > m.args.size()) {
    std::string want = m.required == m.args.size() ? std::to_string(m.required)
                                                   : fmt::format("{} a {}", m.required, m.args.size());
    return fmt::format("{} espera {} argumentos e recebeu {}", m.name, want, args.size());
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Arg& a = m.args[i];
    const std::string at = fmt::format("{}: argumento {} ({})", m.name, i + 1, a.name);
    if (!Fits(a.type, args[i]))
      return fmt::format("{} deve ser {}, recebeu {}", at, ArgTypeText(a.type), kit::TypeName(args[i].type()));
    // Texts from outside are bounded: no key or code of this system is long.
    // They are stored and compared as UTF-8, which the codec does not check.
    if (a.type == ArgType::Text && args[i].IsString()) {
      if (args[i].StringPtr()->size() > kMaxArgumentText) return at + " longo demais";
      if (!IsUtf8(*args[i].StringPtr())) return at + " não é um texto UTF-8 válido";
    }
    // NaN and infinities are no quantity or date of this system.
    const auto type = args[i].type();
    if ((type == kit::Variant::Type::Double || type == kit::Variant::Type::DateTime) &&
        !std::isfinite(args[i].AsFloat()))
      return at + " deve ser um número finito";
  }
  return {};
}

std::string PacketFault(std::string_view method, const WireLayout& layout, const kit::Variant& packet) {
  if (!packet.IsPacket())
    return fmt::format("{}: esperado o pacote de dados de {}, recebido {}", method, layout.name,
                       kit::TypeName(packet.type()));
  if (const WireField* missing = layout.FirstMissing(packet.AsPacket().fields))
    return fmt::format("{}: falta o campo {} de {}", method, missing->name, layout.name);
  return {};
}

std::string AnswerFault(const Method& m, const kit::Variant& answer) {
  if (!m.answer.array) return m.answer.parts.empty() ? std::string() : PartFault(m, m.answer.parts[0], answer, "");
  if (!answer.IsArray() || answer.size() < m.answer.parts.size())
    return fmt::format("{}: esperado um vetor de {} elementos, recebido {}", m.name, m.answer.parts.size(),
                       answer.IsArray() ? fmt::format("um vetor de {}", answer.size())
                                        : std::string(kit::TypeName(answer.type())));
  for (std::size_t i = 0; i < m.answer.parts.size(); ++i) {
    std::string fault = PartFault(m, m.answer.parts[i], answer[i], fmt::format(" no elemento {}", i));
    if (!fault.empty()) return fault;
  }
  return {};
}

std::string ContractText() {
  std::string out;
  for (const Method& m : Methods()) {
    out += fmt::format("{} {}(", m.module, m.name);
    for (std::size_t i = 0; i < m.args.size(); ++i) {
      if (i) out += ", ";
      if (i == m.required) out += "[";
      out += fmt::format("{}: {}", m.args[i].name, TypeCode(m.args[i].type));
    }
    if (m.required < m.args.size()) out += "]";
    out += ") -> ";
    if (m.answer.array) out += "[";
    for (std::size_t i = 0; i < m.answer.parts.size(); ++i) {
      const Value& v = m.answer.parts[i];
      if (i) out += ", ";
      out += v.kind == ValueKind::Packet ? fmt::format("packet {}", v.name)
                                         : fmt::format("{}: {}", v.name, KindCode(v.kind));
    }
    if (m.answer.array) out += "]";
    if (m.writes) out += " writes";
    out += "\n";
  }
  return out;
}

}  // namespace rpc::contract
