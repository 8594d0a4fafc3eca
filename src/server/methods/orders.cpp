// Production orders and their planned inputs and lot items.
//
// Rules:
// - Keys arrive as the screen sends them. The keys that name one order or
//   one planned input (branch, order, sub-order, withdrawal, sequence,
//   product) must match exactly: an unsaved input's blank keys find nothing.
//   Keys of a list (the order and sub-order of GetOrdemProd, the stage of
//   GetEtapaProd, the tree code of GetProduto) are left open when empty.
// - GetOrdemProd with an empty order lists the branch's orders in situations
//   "1" and "2", newest issue first; with an order it lists that order's
//   sub-orders (or the one sub-order asked) in any situation, so that the
//   screen can show a closed order read-only. A sub-order without an order
//   names no order and lists nothing: it must never pick some other open
//   order's sub-order.
// - Names follow the operator's choice of coded product names
//   (Utiliza_NmProd_Codificado): the fantasy name when set, else the name.
// - GetOrdProdPed answers the order's customer-order links only for an input
//   the customer supplies, that is one of which the customer's own
//   warehouses hold a position; CDPRODUTO is then that input.
// - The pilot-product indicator does not change which lot items exist.

#include <spdlog/spdlog.h>

#include "kit/rpc/error.h"
#include "server/methods/handlers.h"
#include "server/methods/queries.h"
#include "server/service/packets.h"
#include "server/service/text.h"

namespace server::methods {

bool UsesCodedNames(Call& c) {
  auto v = c.db.QueryValue("SELECT IDNMPRODCOD FROM OPERADOR WHERE CDOPERADOR = ?", {c.session.operator_code});
  return v.AsString() == "S";
}

namespace {

const char* ProductName(bool coded) {
  return coded ? "COALESCE(P.NMFANTPROD, P.NMPRODUTO)" : "P.NMPRODUTO";
}

}  // namespace

kit::DataPacket PlannedInputs(Call& c, const OrderKeys& o) {
  constexpr const char* kOrderProcess =
      "SELECT O.CDPROCFABRIC FROM ORDPRODUCAO O WHERE O.CDFILIAL = ? AND O.NRORDPROD = ? AND O.NRSUBORDPROD = ?";
  std::string sql = std::string(
                        "SELECT I.CDFILIAL, I.NRRETEST, I.NRSEQRETPROD, E.NMETAPAPROD, I.CDETAPAPROD, ") +
                    ProductName(UsesCodedNames(c)) +
                    ", P.SGUNIDADE, I.QTPRERETPROD, I.DTRETPROD, S.NMSETOR, C.NMCENTCUST, T.NMTIPORETI, "
                    "I.CDPRODUTO, I.NRORDPROD, I.CDSETOR, I.CDCENTCUST, P.CDARVPROD, 'N', I.NRLANCESTQ, "
                    "I.CDTIPORETI, I.NRSUBORDPROD, I.IDPESPRODRET, NULL, I.IDPRODPROD, NULL, P.IDPRODAGUA, "
                    "I.IDAGUARETIRADA, T.IDTIPOMOVI, I.VRPROPORINSU, P.CDTIPOINSU, P.IDTEOROBRIG, E.DSFASE, "
                    "I.NRREQUESTO "
                    "FROM ITRETIRADAEST I "
                    "JOIN PRODUTO P ON P.CDPRODUTO = I.CDPRODUTO "
                    "LEFT JOIN ETAPAPROD E ON E.CDPROCFABRIC = (" + kOrderProcess + ") "
                    "AND E.CDETAPAPROD = I.CDETAPAPROD "
                    "LEFT JOIN SETOR S ON S.CDSETOR = I.CDSETOR "
                    "LEFT JOIN CENTCUST C ON C.CDCENTCUST = I.CDCENTCUST "
                    "LEFT JOIN TIPORETI T ON T.CDTIPORETI = I.CDTIPORETI "
                    "WHERE I.CDFILIAL = ? AND I.NRORDPROD = ? AND I.NRSUBORDPROD = ? AND EXISTS (" + kOrderProcess + ") "
                    "ORDER BY I.CDPRODUTO, I.NRRETEST, I.NRSEQRETPROD";
  // The order's process is looked up once, not joined to every input: a
  // fresh order's inputs are estimated at one row, and the order was then
  // scanned once per input.
  const std::vector<kit::Variant> key = {o.branch, o.order, o.sub_order};
  std::vector<kit::Variant> params;
  for (int i = 0; i < 3; ++i) params.insert(params.end(), key.begin(), key.end());
  return MakePacketFromTable(rpc::layouts::InsuPrev(), c.db.QueryTable(sql, params));
}

kit::DataPacket EvolutionList(Call& c, const OrderKeys& o) {
  auto rows = c.db.Query(
      "SELECT IT.IDEVOLESTOQ FROM ITLANCTOEST IT "
      "WHERE IT.IDEVOLESTOQ = 'N' AND EXISTS (SELECT 1 FROM ITRETIRADAEST I WHERE I.CDFILIAL = IT.CDFILIAL "
      "AND I.NRLANCESTQ = IT.NRLANCESTQ AND I.CDFILIAL = ? AND I.NRORDPROD = ? AND I.NRSUBORDPROD = ?) "
      "ORDER BY IT.NRLANCESTQ, IT.NRSEQUITEM",
      {o.branch, o.order, o.sub_order});
  return MakePacket(rpc::layouts::EvolEstq(), rows);
}

kit::Variant GetOrdemProd(Call& c, args::GetOrdemProd arg) {
  // branch, order, sub-order, operator
  spdlog::trace("GetOrdemProd session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD),
                c.Text(arg.NRSUBORDPROD));
  c.RequireSelf(arg.CDOPERADOR);
  const std::string branch = Trim(c.Text(arg.CDFILIAL)), order = Trim(c.Text(arg.NRORDPROD)),
                    sub = Trim(c.Text(arg.NRSUBORDPROD));
  std::string sql =
      "SELECT O.NRORDPROD, O.CDFILIAL, O.NRORDPROD, O.NRSUBORDPROD, O.CDPRODUTO, O.CDPROCFABRIC, P.NMPRODUTO, "
      "O.DTGERORDPROD, O.NRLOTEESTQ, O.CDPLANPRODOP, O.IDORDPRODCON, O.IDSITORDPROD, O.NRSUBLOTE, O.NRSEQRELAC "
      "FROM ORDPRODUCAO O JOIN PRODUTO P ON P.CDPRODUTO = O.CDPRODUTO WHERE O.CDFILIAL = ? ";
  std::vector<kit::Variant> params = {branch};
  if (order.empty() && !sub.empty()) return MakePacket(rpc::layouts::OrdProd(), {});
  if (order.empty()) {
    sql += "AND O.IDSITORDPROD IN ('1', '2') ";
  } else {
    sql += "AND O.NRORDPROD = ? ";
    params.push_back(order);
  }
  if (!sub.empty()) {
    sql += "AND O.NRSUBORDPROD = ? ";
    params.push_back(Upper(sub));
  }
  sql += "ORDER BY O.DTGERORDPROD DESC, O.NRORDPROD DESC, O.NRSUBORDPROD";
  auto rows = c.db.Query(sql, params);
  for (auto& r : rows) {
    r[0] = kit::Variant(r[2].AsString() + r[3].AsString());
    r[7] = kit::Variant(FormatDate(r[7].AsFloat()));
  }
  return MakePacket(rpc::layouts::OrdProd(), rows);
}

kit::Variant GetInsuPrev(Call& c, args::GetInsuPrev arg) {
  // branch, order, sub-order, operator
  spdlog::trace("GetInsuPrev session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD),
                c.Text(arg.NRSUBORDPROD));
  c.RequireSelf(arg.CDOPERADOR);
  return PlannedInputs(c, {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRORDPROD)), Trim(c.Text(arg.NRSUBORDPROD))});
}

kit::Variant GetLotItRetiEst(Call& c, args::GetLotItRetiEst arg) {
  // branch, NRRETEST, NRSEQRETPROD, product, pilot-product indicator
  spdlog::trace("GetLotItRetiEst session={} filial={} ret={} seq={} prod={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRRETEST), c.Text(arg.NRSEQRETPROD), c.Text(arg.CDPRODUTO));
  auto rows = c.db.QueryTable(
      "SELECT L.CDFILIAL, L.NRRETEST, L.NRSEQRETPROD, L.CDPRODUTO, L.IDTPRETEST, L.CDALMOXARIFE, L.DTLANCRETDEV, "
      "A.DSALMOXARIFE, L.CDLOCALESTOQ, LE.DSLOCALESTOQ, L.NRLOTEESTQ, L.NRSUBLOTE, LT.VRAPROVPROD, L.QTRETPROD, "
      "L.QTDEVRETPROD, L.QTEXTRETPROD, L.QTREJRETPROD, L.QTRETLIQPROD, L.NRLANCESTQ, L.NRSEQUITEM, L.NRSEQRETLOTE, "
      "L.VRAPROVPRODRET, L.CDOPERADORRETI, L.DTRETIRADA, LT.DTVALILOTE, L.IDMANUAL, P.IDTEOROBRIG "
      "FROM LOTITRETIEST L JOIN PRODUTO P ON P.CDPRODUTO = L.CDPRODUTO "
      "LEFT JOIN ALMOXARIFE A ON A.CDFILIAL = L.CDFILIAL AND A.CDALMOXARIFE = L.CDALMOXARIFE "
      "LEFT JOIN LOCALESTOQ LE ON LE.CDFILIAL = L.CDFILIAL AND LE.CDALMOXARIFE = L.CDALMOXARIFE "
      "AND LE.CDLOCALESTOQ = L.CDLOCALESTOQ "
      "LEFT JOIN LOTE LT ON LT.CDFILIAL = L.CDFILIAL AND LT.CDPRODUTO = L.CDPRODUTO "
      "AND LT.NRLOTEESTQ = L.NRLOTEESTQ AND LT.NRSUBLOTE = L.NRSUBLOTE "
      "WHERE L.CDFILIAL = ? AND L.NRRETEST = ? AND L.NRSEQRETPROD = ? AND L.CDPRODUTO = ? "
      "ORDER BY L.NRSEQRETLOTE",
      {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRRETEST)), Trim(c.Text(arg.NRSEQRETPROD)),
       Trim(c.Text(arg.CDPRODUTO))});
  return MakePacketFromTable(rpc::layouts::LotItRetiEst(), std::move(rows));
}

kit::Variant GetOrdProdPed(Call& c, args::GetOrdProdPed arg) {
  // branch, order, sub-order, input product
  spdlog::trace("GetOrdProdPed session={} filial={} op={}{} prod={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD), c.Text(arg.CDPRODUTO));
  const std::string product = Trim(c.Text(arg.CDPRODUTO));
  auto rows = c.db.Query(
      "SELECT OP.CDFILIAL, OP.NRPEDIDO, OP.NRITEMPED, OP.NRORDPROD, OP.NRSUBORDPROD, NULL, OP.QTPRODTERC, "
      "OP.CDCLIENTE, CL.NMRAZSOCCLIE FROM ORDPRODPED OP JOIN CLIENTE CL ON CL.CDCLIENTE = OP.CDCLIENTE "
      "WHERE OP.CDFILIAL = ? AND OP.NRORDPROD = ? AND OP.NRSUBORDPROD = ? AND EXISTS ("
      "SELECT 1 FROM POSIESTOQ PE JOIN ALMOXARIFE A ON A.CDFILIAL = PE.CDFILIAL AND A.CDALMOXARIFE = PE.CDALMOXARIFE "
      "WHERE PE.CDFILIAL = OP.CDFILIAL AND PE.CDPRODUTO = ? AND A.CDCLIENTE = OP.CDCLIENTE) "
      "ORDER BY OP.NRPEDIDO, OP.NRITEMPED",
      {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRORDPROD)), Trim(c.Text(arg.NRSUBORDPROD)), product});
  for (auto& r : rows) r[5] = kit::Variant(product);
  return MakePacket(rpc::layouts::OrdProdPed(), rows);
}

kit::Variant GetVerifEvol(Call& c, args::GetVerifEvol arg) {
  // branch, stock launch number
  spdlog::trace("GetVerifEvol session={} filial={} lanc={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRLANCESTQ));
  auto rows = c.db.Query(
      "SELECT CDPRODUTO FROM ITLANCTOEST WHERE CDFILIAL = ? AND NRLANCESTQ = ? AND IDEVOLESTOQ = 'N' "
      "ORDER BY NRSEQUITEM",
      {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRLANCESTQ))});
  return MakePacket(rpc::layouts::VerifEvol(), rows);
}

kit::Variant GetEtapaProd(Call& c, args::GetEtapaProd arg) {
  // branch, order, sub-order, stage (empty: every stage of the order's process)
  spdlog::trace("GetEtapaProd session={} filial={} op={}{} etapa={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD), c.Text(arg.CDETAPAPROD));
  const std::string stage = Trim(c.Text(arg.CDETAPAPROD));
  auto rows = c.db.Query(
      "SELECT E.CDETAPAPROD, E.NMETAPAPROD, E.CDSETOR, S.NMSETOR FROM ORDPRODUCAO O "
      "JOIN ETAPAPROD E ON E.CDPROCFABRIC = O.CDPROCFABRIC LEFT JOIN SETOR S ON S.CDSETOR = E.CDSETOR "
      "WHERE O.CDFILIAL = ? AND O.NRORDPROD = ? AND O.NRSUBORDPROD = ? AND (? = '' OR E.CDETAPAPROD = ?) "
      "ORDER BY E.NRORDEM, E.CDETAPAPROD",
      {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRORDPROD)), Trim(c.Text(arg.NRSUBORDPROD)), stage, stage});
  return MakePacket(rpc::layouts::EtapaProd(), rows);
}

kit::Variant GetProduto(Call& c, args::GetProduto arg) {
  // branch, order, sub-order, tree code (empty: all), operator [, operator again]
  spdlog::trace("GetProduto session={} filial={} op={}{} arv={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD), c.Text(arg.CDARVPROD));
  c.RequireSelf(arg.CDOPERADOR);
  if (c.Has(arg.CDOPERADOR2)) c.RequireSelf(arg.CDOPERADOR2);
  const std::string tree = Trim(c.Text(arg.CDARVPROD));
  std::string sql = std::string("SELECT P.CDARVPROD, ") + ProductName(UsesCodedNames(c)) +
                    ", P.SGUNIDADE, P.CDPRODUTO, O.CDFILIAL, O.NRORDPROD, O.NRSUBORDPROD, O.CDPROCFABRIC, "
                    "SUM(IE.QTINSUMETAPA * O.QTPRODUZIR) FROM ORDPRODUCAO O "
                    "JOIN INSUMETAPA IE ON IE.CDFILIAL = O.CDFILIAL AND IE.CDPRODUTO = O.CDPRODUTO "
                    "AND IE.CDPROCFABRIC = O.CDPROCFABRIC "
                    "JOIN PRODUTO P ON P.CDPRODUTO = IE.CDPRODINSUMO "
                    "WHERE O.CDFILIAL = ? AND O.NRORDPROD = ? AND O.NRSUBORDPROD = ? AND (? = '' OR P.CDARVPROD = ?) "
                    "GROUP BY P.CDARVPROD, P.NMPRODUTO, P.NMFANTPROD, P.SGUNIDADE, P.CDPRODUTO, O.CDFILIAL, "
                    "O.NRORDPROD, O.NRSUBORDPROD, O.CDPROCFABRIC ORDER BY P.CDARVPROD";
  auto rows = c.db.Query(
      sql, {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRORDPROD)), Trim(c.Text(arg.NRSUBORDPROD)), tree, tree});
  return MakePacket(rpc::layouts::Produto(), rows);
}

kit::Variant DelMoviPesagem(Call& c, args::DelMoviPesagem arg) {
  // branch, order, sub-order, operator. Removes the order's weighing
  // movements so that weighing starts again; refused for a closed order and
  // without the maintenance permission. Answers how many were removed.
  spdlog::trace("DelMoviPesagem session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  c.RequireSelf(arg.CDOPERADOR);
  c.RequirePermission("ALOP");
  const std::vector<kit::Variant> key = {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRORDPROD)),
                                         Trim(c.Text(arg.NRSUBORDPROD))};
  auto sit = c.db.QueryValue(
      "SELECT IDSITORDPROD FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?", key);
  if (sit.IsNull())
    throw rpc::ServerError(rpc::ErrorCode::NotFound, "ordem de produção " + key[1].AsString() + key[2].AsString());
  if (sit.AsString() == "3")
    throw rpc::ServerError(rpc::ErrorCode::WeighingOfClosedOrder,
                           key[0].AsString() + "/" + key[1].AsString() + key[2].AsString());
  auto n = c.db.Exec("DELETE FROM MOVIPESAGEM WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?", key);
  spdlog::info("weighing of order {}/{}{} removed by {} ({} movements)", key[0].AsString(), key[1].AsString(),
               key[2].AsString(), c.session.operator_code, n);
  return kit::Variant(n);
}

}  // namespace server::methods
