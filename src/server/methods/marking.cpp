// Marking planned inputs for the stock update.
//
// - GetExisRetDev lists the lot items of one planned input that move a
//   quantity (a withdrawal or a return), one CDFILIAL per item: the screen
//   only asks whether there is any.
// - MarcaItem names the order by the rows of the list the screen sends and
//   answers that order's stored list with IDCHECK "S" on every input the
//   server would post: open (no stock launch, water not yet withdrawn) and
//   either with a lot item that moves a quantity or a water input. The
//   answer's second element is the number of marks. Nothing is stored:
//   a mark lives in the screen's list until it is posted or reloaded.
//   The order must be the one the process and product arguments name and
//   be in production; a list from several orders, or an empty one, is
//   refused.

#include <spdlog/spdlog.h>

#include <map>
#include <utility>

#include "kit/rpc/error.h"
#include "server/methods/handlers.h"
#include "server/methods/queries.h"
#include "server/service/packets.h"
#include "server/service/text.h"

namespace server::methods {

namespace {

using rpc::ErrorCode;
using rpc::ServerError;

constexpr const char* kMovesQuantity = "(COALESCE(L.QTRETPROD, 0) <> 0 OR COALESCE(L.QTDEVRETPROD, 0) <> 0)";

// The one order every row of the screen's list belongs to.
OrderKeys OrderOfList(const kit::DataPacket& list) {
  for (const char* field : {"CDFILIAL", "NRORDPROD", "NRSUBORDPROD"})
    if (list.FieldIndex(field) < 0)
      throw ServerError(ErrorCode::BadArguments, std::string("MarcaItem: falta o campo ") + field + " de cdsInsuPrev");
  if (list.rows.empty()) throw ServerError(ErrorCode::BadArguments, "MarcaItem: a lista de insumos está vazia");
  OrderKeys keys;
  for (std::size_t r = 0; r < list.rows.size(); ++r) {
    OrderKeys row{Trim(list.Value(r, "CDFILIAL").AsString()), Trim(list.Value(r, "NRORDPROD").AsString()),
                  Trim(list.Value(r, "NRSUBORDPROD").AsString())};
    if (r == 0)
      keys = row;
    else if (row.branch != keys.branch || row.order != keys.order || !SameCode(row.sub_order, keys.sub_order))
      throw ServerError(ErrorCode::BadArguments, "MarcaItem: a lista tem insumos de mais de uma ordem de produção");
  }
  return keys;
}

}  // namespace

kit::Variant GetExisRetDev(Call& c, args::GetExisRetDev arg) {
  // branch, NRRETEST, NRSEQRETPROD, product
  spdlog::trace("GetExisRetDev session={} filial={} ret={} seq={} prod={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRRETEST), c.Text(arg.NRSEQRETPROD), c.Text(arg.CDPRODUTO));
  auto rows = c.db.Query(std::string("SELECT L.CDFILIAL FROM LOTITRETIEST L WHERE L.CDFILIAL = ? AND L.NRRETEST = ? "
                                     "AND L.NRSEQRETPROD = ? AND L.CDPRODUTO = ? AND ") +
                             kMovesQuantity + " ORDER BY L.NRSEQRETLOTE",
                         {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRRETEST)), Trim(c.Text(arg.NRSEQRETPROD)),
                          Trim(c.Text(arg.CDPRODUTO))});
  return MakePacket(rpc::layouts::ExisRetDev(), rows);
}

kit::Variant MarcaItem(Call& c, args::MarcaItem arg) {
  // the screen's cdsInsuPrev, the order's process, the order's product
  spdlog::trace("MarcaItem session={} proc={} prod={}", c.session.id, c.Text(arg.CDPROCFABRIC), c.Text(arg.CDPRODUTO));
  const OrderKeys order = OrderOfList(c.Packet(arg.cdsInsuPrev));
  auto situation = c.db.QueryRow(
      "SELECT IDSITORDPROD FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ? "
      "AND CDPROCFABRIC = ? AND CDPRODUTO = ?",
      {order.branch, order.order, Upper(order.sub_order), Trim(c.Text(arg.CDPROCFABRIC)), Trim(c.Text(arg.CDPRODUTO))});
  if (situation.empty())
    throw ServerError(ErrorCode::NotFound, "MarcaItem: ordem de produção " + order.branch + "/" + order.order +
                                               order.sub_order + " com o processo e o produto informados");
  if (situation[0].AsString() != "2")
    throw ServerError(ErrorCode::Forbidden,
                      "MarcaItem: a ordem de produção " + order.order + order.sub_order + " não está em produção");

  auto markable = c.db.Query(std::string("SELECT I.NRRETEST, I.NRSEQRETPROD FROM ITRETIRADAEST I "
                                         "JOIN PRODUTO P ON P.CDPRODUTO = I.CDPRODUTO "
                                         "WHERE I.CDFILIAL = ? AND I.NRORDPROD = ? AND I.NRSUBORDPROD = ? "
                                         "AND COALESCE(TRIM(I.NRLANCESTQ), '') = '' "
                                         "AND COALESCE(I.IDAGUARETIRADA, 'N') = 'N' "
                                         "AND (P.IDPRODAGUA = 'S' OR EXISTS (SELECT 1 FROM LOTITRETIEST L "
                                         "WHERE L.CDFILIAL = I.CDFILIAL AND L.NRRETEST = I.NRRETEST "
                                         "AND L.NRSEQRETPROD = I.NRSEQRETPROD AND L.CDPRODUTO = I.CDPRODUTO AND ") +
                                 kMovesQuantity + "))",
                             {order.branch, order.order, Upper(order.sub_order)});
  std::map<std::pair<std::string, std::string>, bool> marked;
  for (const auto& r : markable) marked[{r[0].AsString(), r[1].AsString()}] = true;

  kit::DataPacket list = PlannedInputs(c, {order.branch, order.order, Upper(order.sub_order)});
  const int check = list.FieldIndex("IDCHECK");
  std::int64_t count = 0;
  for (std::size_t r = 0; r < list.rows.size(); ++r) {
    const bool mark = marked.count({list.Value(r, "NRRETEST").AsString(), list.Value(r, "NRSEQRETPROD").AsString()}) > 0;
    list.rows[r][static_cast<std::size_t>(check)] = kit::Variant(mark ? "S" : "N");
    if (mark) ++count;
  }
  return kit::Variant(kit::Variant::Array{kit::Variant(std::move(list)), kit::Variant(count)});
}

}  // namespace server::methods
