// The stock evolution of an order's posted inputs.
//
// - GetItLanctoEst lists every item of a stock launch with its product and
//   movement date, evolved or not; an empty launch number lists nothing.
// - SetUpItLancEst evolves one item (stock/evolution.h) over the interval
//   the screen sends, which must hold the item's own day; the daily rows are
//   kept through the later of its end and the item's day. Needs "ALOP".
//   Whether a day may end below zero is the branch's PARAMFILIAL.IDPERMESTNEG
//   as stored, not the flag the screen echoes: without the permission such an
//   item is refused, unchanged, with one row CDERRO "LIB00200_3"; with it the
//   item is evolved and the row says "Inc_bloq_prod". A clean evolution, or an
//   item evolved already, answers no row. The row names the product, the
//   first day of the lowest balance and that balance.
//   The product the screen names must be the item's: a mismatch is
//   bad_arguments, so a stale list never evolves the wrong item.
// - GetEvolEstq is the order's list of items still waiting (cdsEvolEstq).

#include <spdlog/spdlog.h>

#include <cmath>

#include "kit/rpc/error.h"
#include "server/methods/handlers.h"
#include "server/methods/queries.h"
#include "server/service/packets.h"
#include "server/service/text.h"
#include "server/stock/evolution.h"

namespace server::methods {

namespace {

using rpc::ErrorCode;
using rpc::ServerError;

const char* ProductName(bool coded) { return coded ? "COALESCE(P.NMFANTPROD, P.NMPRODUTO)" : "P.NMPRODUTO"; }

}  // namespace

kit::Variant GetItLanctoEst(Call& c, args::GetItLanctoEst arg) {
  // branch, launch number, operator
  spdlog::trace("GetItLanctoEst session={} filial={} lanc={}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.NRLANCESTQ));
  c.RequireSelf(arg.CDOPERADOR);
  const std::string branch = Trim(c.Text(arg.CDFILIAL)), launch = Trim(c.Text(arg.NRLANCESTQ));
  if (launch.empty()) return MakePacket(rpc::layouts::ItLanctoEst(), {});
  auto rows = c.db.Query(std::string("SELECT I.NRSEQUITEM, I.CDPRODUTO, I.CDALMOXARIFE, I.CDLOCALESTOQ, P.CDARVPROD, ") +
                             ProductName(UsesCodedNames(c)) +
                             ", I.IDEVOLESTOQ, I.DTLANCTOEST FROM ITLANCTOEST I "
                             "JOIN PRODUTO P ON P.CDPRODUTO = I.CDPRODUTO "
                             "WHERE I.CDFILIAL = ? AND I.NRLANCESTQ = ? ORDER BY I.NRSEQUITEM",
                         {branch, launch});
  return MakePacket(rpc::layouts::ItLanctoEst(), rows);
}

kit::Variant SetUpItLancEst(Call& c, args::SetUpItLancEst arg) {
  // branch, launch number, item, the filter's branch, product moved, start,
  // end, the screen's copy of IDPERMESTNEG
  spdlog::trace("SetUpItLancEst session={} filial={} lanc={} item={} prod={} de={} a={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRLANCESTQ), c.Text(arg.NRSEQUITEM), c.Text(arg.CDPRODMOVI), FormatDate(c.Date(arg.DTINICIO)), FormatDate(c.Date(arg.DTFIM)));
  c.RequirePermission("ALOP");
  const evolution::ItemKey key{Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRLANCESTQ)), Trim(c.Text(arg.NRSEQUITEM))};
  const double start = std::floor(c.Date(arg.DTINICIO) + 1e-9), end = std::floor(c.Date(arg.DTFIM) + 1e-9);
  if (start > end)
    throw ServerError(ErrorCode::BadArguments, "SetUpItLancEst: a data inicial " + FormatDate(start) +
                                                   " é posterior à data final " + FormatDate(end));
  // Claimed as it is read; a check that fails below throws, and the call's
  // transaction takes the claim back.
  auto item = evolution::Claim(c.db, key);
  const bool claimed = item.has_value();
  if (!claimed) item = evolution::Find(c.db, key);
  if (!item)
    throw ServerError(ErrorCode::NotFound,
                      "SetUpItLancEst: item " + key.sequence + " do lançamento de estoque " + key.branch + "/" + key.launch);
  const std::string& product = item->position.product;
  if (product != Trim(c.Text(arg.CDPRODMOVI)))
    throw ServerError(ErrorCode::BadArguments, "SetUpItLancEst: o item " + key.sequence + " do lançamento " +
                                                   key.launch + " movimenta o produto " + product + ", não " +
                                                   Trim(c.Text(arg.CDPRODMOVI)));
  const double day = std::floor(item->day + 1e-9);
  if (day < start || day > end)
    throw ServerError(ErrorCode::BadArguments, "SetUpItLancEst: o intervalo de " + FormatDate(start) + " a " +
                                                   FormatDate(end) + " não contém a data do movimento " +
                                                   FormatDate(day));
  if (!claimed) return MakePacket(rpc::layouts::UpItLancEst(), {});  // evolved already

  const evolution::Outcome out = evolution::Evolve(c.db, key, *item, end, [&] {
    return c.db.QueryValue("SELECT IDPERMESTNEG FROM PARAMFILIAL WHERE CDFILIAL = ?", {key.branch}).AsString() == "S";
  });
  db::Rows rows;
  if (out.goes_negative) {
    const char* code = out.kind == evolution::Outcome::Kind::Refused ? "LIB00200_3" : "Inc_bloq_prod";
    auto names = c.db.QueryRow("SELECT CDARVPROD, NMPRODUTO FROM PRODUTO WHERE CDPRODUTO = ?", {product});
    rows.push_back({kit::Variant(code), kit::Variant(product), names.empty() ? kit::Variant() : names[0],
                    names.empty() ? kit::Variant() : names[1], kit::Variant(out.lowest_day),
                    kit::Variant(out.lowest)});
    spdlog::info("SetUpItLancEst {} {}/{} item {}: {} em {} ({})", code, key.branch, key.launch, key.sequence,
                 out.lowest, FormatDate(out.lowest_day), c.session.operator_code);
  }
  return MakePacket(rpc::layouts::UpItLancEst(), rows);
}

kit::Variant GetEvolEstq(Call& c, args::GetEvolEstq arg) {
  // branch, order, sub-order
  spdlog::trace("GetEvolEstq session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  return EvolutionList(c, {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRORDPROD)), Upper(Trim(c.Text(arg.NRSUBORDPROD)))});
}

}  // namespace server::methods
