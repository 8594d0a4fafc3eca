// The validity the order's own lot inherits from the semi-finished lots it
// consumed.
//
// - DataSemiacabado(order, sub-order, branch, ...): the order's own lot
//   (its product, NRLOTEESTQ and NRSUBLOTE) gets the earliest validity of
//   the lots of the semi-finished inputs (input type "003", or a stage
//   input flagged IDSEMIACETAP) the order has withdrawn in posted lot
//   items; the lot row is made when missing. Answers the rows written (0
//   when the order has no lot of its own or consumed no semi-finished lot).
//   The order's stored product and process are used, not the screen's.

#include <spdlog/spdlog.h>

#include "server/methods/handlers.h"
#include "server/methods/stock_order.h"
#include "server/service/text.h"

namespace server::methods {

using kit::Variant;
using stock_order::OrderRow;

kit::Variant DataSemiacabado(Call& c, args::DataSemiacabado arg) {
  // order, sub-order, host branch, product made, process, input product
  spdlog::trace("DataSemiacabado session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  c.RequirePermission("ALOP");
  const OrderRow o = stock_order::ReadOrder(c, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  stock_order::RequireNotClosed(c, o);
  if (o.lot.empty()) return Variant(std::int64_t{0});
  auto earliest = c.db.QueryValue(
      "SELECT MIN(LT.DTVALILOTE) FROM LOTITRETIEST L "
      "JOIN ITRETIRADAEST I ON I.CDFILIAL = L.CDFILIAL AND I.NRRETEST = L.NRRETEST "
      "AND I.NRSEQRETPROD = L.NRSEQRETPROD AND I.CDPRODUTO = L.CDPRODUTO "
      "JOIN PRODUTO P ON P.CDPRODUTO = L.CDPRODUTO "
      "JOIN LOTE LT ON LT.CDFILIAL = L.CDFILIAL AND LT.CDPRODUTO = COALESCE(NULLIF(TRIM(P.CDPRODESTO), ''), P.CDPRODUTO) "
      "AND LT.NRLOTEESTQ = L.NRLOTEESTQ AND LT.NRSUBLOTE = L.NRSUBLOTE "
      "WHERE I.CDFILIAL = ? AND I.NRORDPROD = ? AND I.NRSUBORDPROD = ? AND L.IDTPRETEST = 'R' "
      "AND COALESCE(TRIM(L.NRLANCESTQ), '') <> '' AND LT.DTVALILOTE IS NOT NULL "
      "AND (P.CDTIPOINSU = '003' OR EXISTS (SELECT 1 FROM INSUMETAPA IE WHERE IE.CDFILIAL = I.CDFILIAL "
      "AND IE.CDPRODUTO = ? AND IE.CDPROCFABRIC = ? AND IE.CDETAPAPROD = I.CDETAPAPROD "
      "AND IE.CDPRODINSUMO = I.CDPRODUTO AND IE.IDSEMIACETAP = 'S'))",
      {o.branch, o.order, o.sub_order, o.product, o.process});
  if (earliest.IsNull()) return Variant(std::int64_t{0});
  auto n = c.db.Exec(
      "INSERT INTO LOTE (CDFILIAL, CDPRODUTO, NRLOTEESTQ, NRSUBLOTE, DTVALILOTE) VALUES (?, ?, ?, ?, ?) "
      "ON CONFLICT (CDFILIAL, CDPRODUTO, NRLOTEESTQ, NRSUBLOTE) DO UPDATE SET DTVALILOTE = excluded.DTVALILOTE",
      {o.branch, o.product, o.lot, o.sub_lot, earliest.AsFloat()});
  spdlog::info("DataSemiacabado {}/{}{} by {}: lot {}/{} valid until {}", o.branch, o.order, o.sub_order,
               c.session.operator_code, o.lot, o.sub_lot, FormatDate(earliest.AsFloat()));
  return Variant(n);
}

}  // namespace server::methods
