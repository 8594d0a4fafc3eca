// Stock lookups of the lot items: the positions a lot item may draw on, the
// positions an order withdrew from, the product-branch settings, the order's
// own lot, a lot's approval, the totals withdrawn and returned, the loss
// link, the operator's access, the lot-item numbering and duplicates, and a
// position's balance on a date.
//
// Rules (each method repeats its own beside it):
// - Stock keys (warehouse, location, lot, sub-lot) arrive as the screen sends
//   them: "" leaves the key open, any other text is trimmed and must match,
//   so " " matches the blank value (stored as the empty string).
// - Positions and lots are those of the stock product (PRODUTO.CDPRODESTO)
//   of the product asked.
// - A balance on a date is the ledger's: every posted movement of the
//   position dated up to the end of that day, evolved into the daily
//   balances or still waiting (a branch that keeps stock offline); the
//   current balance is POSIESTOQ.
// - Position lists come in FEFO order among the usable lots (valid on the
//   date, analysis released and valid, no inspection pending; a position
//   without a lot row is usable): earliest validity first (none last), then
//   lot, sub-lot, warehouse and location. Unusable lots follow in the same
//   order, so that the operator still sees them.
// - Nothing here writes; the pilot-product indicator does not change which
//   positions exist.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/rpc/error.h"
#include "server/methods/handlers.h"
#include "server/methods/stock_keys.h"
#include "server/service/packets.h"
#include "server/service/text.h"

namespace server::methods {

namespace stock {

void MatchKey(std::string& sql, std::vector<kit::Variant>& params, const std::string& column, const std::string& sent) {
  if (sent.empty()) return;
  sql += " AND " + column + " = ?";
  params.emplace_back(Trim(sent));
}

std::string StockProduct(Call& c, const std::string& product) {
  auto v = c.db.QueryValue("SELECT CDPRODESTO FROM PRODUTO WHERE CDPRODUTO = ?", {product});
  if (v.IsNull() || Trim(v.AsString()).empty()) return product;
  return Trim(v.AsString());
}

namespace {

std::string Pad(const std::string& s, std::size_t width) {
  std::string out = CutText(s, static_cast<int>(width));
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace

std::string AllKeys(const std::string& warehouse, const std::string& location, const std::string& lot,
                    const std::string& sub_lot) {
  return Pad(warehouse, 6) + Pad(location, 6) + Pad(lot, 20) + Pad(sub_lot, 4);
}

std::string AccessRefusal(Call& c, const std::string& branch, const std::string& op, const std::string& warehouse,
                          const std::string& location) {
  const std::string wh = Trim(warehouse), loc = Trim(location);
  if (wh.empty()) return "";
  if (c.db.QueryValue("SELECT COUNT(*) FROM OPERALMOX WHERE CDOPERADOR = ? AND CDFILIAL = ? AND CDALMOXARIFE = ?",
                      {op, branch, wh})
          .AsInteger() == 0)
    return "ALMOX_N_HABIL";
  if (!loc.empty() &&
      c.db.QueryValue("SELECT COUNT(*) FROM OPERLOCAL WHERE CDOPERADOR = ? AND CDFILIAL = ? AND CDALMOXARIFE = ? "
                      "AND CDLOCALESTOQ = ?",
                      {op, branch, wh, loc})
              .AsInteger() == 0)
    return "LOCAL_N_HABIL";
  return "";
}

long long Millionths(double q) { return std::llround(q * 1e6); }

}  // namespace stock

namespace {

using kit::Variant;
using E = rpc::ErrorCode;

double DayOf(double days) { return std::floor(days + 1e-9); }

std::string Highest3(const db::Rows& rows) {
  long long highest = -1;
  for (const auto& r : rows) {
    const std::string s = Trim(r[0].AsString());
    if (!s.empty() && s.size() < 18 && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      highest = std::max(highest, std::stoll(s));
  }
  if (highest < 0) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%03lld", highest);
  return buf;
}

// Where the lists read positions from.
enum class Source { Branch, Plan, Customer };

struct PositionQuery {
  std::string branch, product;  // the stock product
  double day = 0;               // the balance on the date is at the end of this day
  Source source = Source::Branch;
  std::string plan, customer;
  std::string warehouse, location, lot, sub_lot;  // as sent; "" open
};

// The balance of the position PE (its POSIESTOQ row) at the end of the day
// bound to "?": the current balance (`total`), which every posting moves
// in the transaction that writes its items, evolved or not (--check
// proves it of the quantity), less the position's
// movements (`movement`) dated after the day. Those are few or none, the
// day asked being today's or a recent one, and ITLANCTOEST_POS reaches
// them alone: the sum costs the same however long the position's ledger.
std::string BalanceAtEndOfDay(const char* total, const char* movement) {
  return std::string("(PE.") + total + " - (SELECT COALESCE(SUM(I." + movement +
         "), 0) FROM ITLANCTOEST I WHERE I.CDFILIAL = PE.CDFILIAL AND I.CDPRODUTO = PE.CDPRODUTO "
         "AND I.CDALMOXARIFE = PE.CDALMOXARIFE AND I.CDLOCALESTOQ = PE.CDLOCALESTOQ "
         "AND I.NRLOTEESTQ = PE.NRLOTEESTQ AND I.NRSUBLOTE = PE.NRSUBLOTE AND I.DTLANCTOEST > ?))";
}

// cdsPesqEstMatPrima rows: the positions matching the query, usable lots in
// FEFO order, then the others. Branch and plan lists hold the positions
// with stock at the end of the day, the customer's those with stock now.
db::Rows Positions(Call& c, const PositionQuery& q) {
  std::string sql = "SELECT PE.CDALMOXARIFE, A.DSALMOXARIFE, PE.CDLOCALESTOQ, LE.DSLOCALESTOQ, PE.NRLOTEESTQ, "
                    "PE.NRSUBLOTE, PE.QTTOTALESTOQ, LT.VRAPROVPROD, LT.NMMARCA, LT.DTVALILOTE, " +
                    BalanceAtEndOfDay("QTTOTALESTOQ", "QTLANCTOEST") +
                    ", LT.VRFATOCONV, "
                    "CASE WHEN LT.CDPRODUTO IS NULL OR ((LT.DTVALILOTE IS NULL OR LT.DTVALILOTE >= ?) "
                    "AND LT.IDANALIBERADA = 'S' AND (LT.DTVALIANALISE IS NULL OR LT.DTVALIANALISE >= ?) "
                    "AND LT.IDINSPPEND = 'N') THEN 0 ELSE 1 END AS UNUSABLE "
                    "FROM POSIESTOQ PE JOIN ALMOXARIFE A ON A.CDFILIAL = PE.CDFILIAL AND A.CDALMOXARIFE = PE.CDALMOXARIFE "
                    "LEFT JOIN LOCALESTOQ LE ON LE.CDFILIAL = PE.CDFILIAL AND LE.CDALMOXARIFE = PE.CDALMOXARIFE "
                    "AND LE.CDLOCALESTOQ = PE.CDLOCALESTOQ "
                    "LEFT JOIN LOTE LT ON LT.CDFILIAL = PE.CDFILIAL AND LT.CDPRODUTO = PE.CDPRODUTO "
                    "AND LT.NRLOTEESTQ = PE.NRLOTEESTQ AND LT.NRSUBLOTE = PE.NRSUBLOTE "
                    "WHERE PE.CDFILIAL = ? AND PE.CDPRODUTO = ?";
  std::vector<Variant> params = {q.day, q.day, q.day, q.branch, q.product};
  if (q.source == Source::Customer) {
    sql += " AND A.CDCLIENTE = ? AND PE.QTTOTALESTOQ > 0";
    params.emplace_back(q.customer);
  } else {
    // A customer's warehouse holds the customer's goods, listed only for
    // the orders made for that customer (GetPosiEstoqClie).
    sql += " AND A.CDCLIENTE IS NULL";
    stock::MatchKey(sql, params, "PE.CDALMOXARIFE", q.warehouse);
    stock::MatchKey(sql, params, "PE.CDLOCALESTOQ", q.location);
    stock::MatchKey(sql, params, "PE.NRLOTEESTQ", q.lot);
    stock::MatchKey(sql, params, "PE.NRSUBLOTE", q.sub_lot);
    if (q.source == Source::Plan && !q.plan.empty()) {
      sql += " AND EXISTS (SELECT 1 FROM ORDPRODUCAO OP WHERE OP.CDFILIAL = PE.CDFILIAL AND OP.CDPLANPRODOP = ? "
             "AND OP.CDPRODUTO = PE.CDPRODUTO AND OP.NRLOTEESTQ = PE.NRLOTEESTQ "
             "AND COALESCE(OP.NRSUBLOTE, '') = PE.NRSUBLOTE)";
      params.emplace_back(q.plan);
    }
  }
  sql += " ORDER BY UNUSABLE, CASE WHEN LT.DTVALILOTE IS NULL THEN 1 ELSE 0 END, LT.DTVALILOTE, PE.NRLOTEESTQ, "
         "PE.NRSUBLOTE, PE.CDALMOXARIFE, PE.CDLOCALESTOQ";
  db::Rows out;
  for (auto& r : c.db.Query(sql, params)) {
    if (q.source != Source::Customer && !(r[10].AsFloat() > 1e-9)) continue;  // no stock on the date
    out.push_back({Variant(stock::AllKeys(r[0].AsString(), r[2].AsString(), r[4].AsString(), r[5].AsString())), r[0],
                   r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11]});
  }
  return out;
}

// GetPesqEstMP and GetPesqEstMPPlano: branch, product made, plan, date,
// warehouse, location, lot, sub-lot, input product, pilot indicator.
template <class Args>
kit::Variant PositionsOnDate(Call& c, Args arg, Source source) {
  spdlog::trace("{} session={} filial={} prod={} almox={} local={} lote={} sub={}", c.method, c.session.id,
                c.Text(arg.CDFILIAL), c.Text(arg.CDPRODUTO), c.Text(arg.CDALMOXARIFE), c.Text(arg.CDLOCALESTOQ),
                c.Text(arg.NRLOTEESTQ), c.Text(arg.NRSUBLOTE));
  PositionQuery q;
  q.branch = Trim(c.Text(arg.CDFILIAL));
  q.product = stock::StockProduct(c, Trim(c.Text(arg.CDPRODUTO)));
  const double date = c.Date(arg.DTESTOQUE);
  if (!std::isfinite(date) || date < 1)
    throw rpc::ServerError(E::BadArguments, std::string(c.method) + ": data do estoque inválida");
  q.day = DayOf(date) - 1;  // the date sent is the launch date plus one
  q.source = source;
  q.plan = Trim(c.Text(arg.CDPLANPRODOP));
  q.warehouse = c.Text(arg.CDALMOXARIFE);
  q.location = c.Text(arg.CDLOCALESTOQ);
  q.lot = c.Text(arg.NRLOTEESTQ);
  q.sub_lot = c.Text(arg.NRSUBLOTE);
  return MakePacket(rpc::layouts::PesqEstMatPrima(), Positions(c, q));
}

// One row of a total over groups of lot and sub-lot: the lot and sub-lot
// when every group shares them (null otherwise), and the sum; no row when
// there is no group.
db::Rows OneTotal(const db::Rows& groups) {
  if (groups.empty()) return {};
  Variant lot = groups[0][0], sub = groups[0][1];
  double total = 0;
  for (const auto& g : groups) {
    if (g[0].AsString() != lot.AsString()) lot = Variant();
    if (g[1].AsString() != sub.AsString()) sub = Variant();
    total += g[2].AsFloat();
  }
  return {{lot, sub, Variant(total)}};
}

}  // namespace

kit::Variant GetPesqEstMP(Call& c, args::GetPesqEstMP arg) {
  // The positions of the input product with stock at the end of the day
  // before the date sent (the screen sends the launch date plus one):
  // QTESTOQDIA that balance, QTTOTALESTOQ the current one. Customers'
  // warehouses are left out. FEFO order on the launch date.
  return PositionsOnDate(c, arg, Source::Branch);
}

kit::Variant GetPesqEstMPPlano(Call& c, args::GetPesqEstMPPlano arg) {
  // As GetPesqEstMP, limited to lots of the product made by orders of the
  // production plan sent (the semi-finished product of the same plan); an
  // order without a plan is not limited.
  return PositionsOnDate(c, arg, Source::Plan);
}

kit::Variant GetPosiEstoqClie(Call& c, args::GetPosiEstoqClie arg) {
  // branch, product, customer. Every position of the product with stock in
  // the warehouses the customer owns; no key and no date limits them.
  // QTESTOQDIA is the balance at the end of today. FEFO on today.
  spdlog::trace("GetPosiEstoqClie session={} filial={} prod={} cliente={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.CDPRODUTO), c.Text(arg.CDCLIENTE));
  PositionQuery q;
  q.branch = Trim(c.Text(arg.CDFILIAL));
  q.product = stock::StockProduct(c, Trim(c.Text(arg.CDPRODUTO)));
  q.day = DayOf(c.NowDays());
  q.source = Source::Customer;
  q.customer = Trim(c.Text(arg.CDCLIENTE));
  if (q.customer.empty()) return MakePacket(rpc::layouts::PesqEstMatPrima(), {});
  return MakePacket(rpc::layouts::PesqEstMatPrima(), Positions(c, q));
}

kit::Variant GetPesqLoteRet(Call& c, args::GetPesqLoteRet arg) {
  // branch, order, sub-order, product, warehouse, location, lot, sub-lot.
  // The positions from which the order withdrew the product: the
  // withdrawals ("R", posted or not) of the order's planned inputs of that
  // product matching the keys, one row per position, in FEFO order.
  spdlog::trace("GetPesqLoteRet session={} filial={} op={}{} prod={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD), c.Text(arg.CDPRODUTO));
  const std::string product = Trim(c.Text(arg.CDPRODUTO));
  std::string sql =
      "SELECT L.NRLOTEESTQ, MIN(LT.DTVALILOTE), L.CDALMOXARIFE, MIN(A.DSALMOXARIFE), L.CDLOCALESTOQ, "
      "MIN(LE.DSLOCALESTOQ), L.NRSUBLOTE FROM LOTITRETIEST L "
      "JOIN ITRETIRADAEST I ON I.CDFILIAL = L.CDFILIAL AND I.NRRETEST = L.NRRETEST "
      "AND I.NRSEQRETPROD = L.NRSEQRETPROD AND I.CDPRODUTO = L.CDPRODUTO "
      "LEFT JOIN ALMOXARIFE A ON A.CDFILIAL = L.CDFILIAL AND A.CDALMOXARIFE = L.CDALMOXARIFE "
      "LEFT JOIN LOCALESTOQ LE ON LE.CDFILIAL = L.CDFILIAL AND LE.CDALMOXARIFE = L.CDALMOXARIFE "
      "AND LE.CDLOCALESTOQ = L.CDLOCALESTOQ "
      "LEFT JOIN LOTE LT ON LT.CDFILIAL = L.CDFILIAL AND LT.CDPRODUTO = ? AND LT.NRLOTEESTQ = L.NRLOTEESTQ "
      "AND LT.NRSUBLOTE = L.NRSUBLOTE "
      "WHERE I.CDFILIAL = ? AND I.NRORDPROD = ? AND I.NRSUBORDPROD = ? AND L.CDPRODUTO = ? AND L.IDTPRETEST = 'R'";
  std::vector<Variant> params = {stock::StockProduct(c, product), Trim(c.Text(arg.CDFILIAL)),
                                 Trim(c.Text(arg.NRORDPROD)), Upper(Trim(c.Text(arg.NRSUBORDPROD))), product};
  stock::MatchKey(sql, params, "L.CDALMOXARIFE", c.Text(arg.CDALMOXARIFE));
  stock::MatchKey(sql, params, "L.CDLOCALESTOQ", c.Text(arg.CDLOCALESTOQ));
  stock::MatchKey(sql, params, "L.NRLOTEESTQ", c.Text(arg.NRLOTEESTQ));
  stock::MatchKey(sql, params, "L.NRSUBLOTE", c.Text(arg.NRSUBLOTE));
  sql += " GROUP BY L.CDALMOXARIFE, L.CDLOCALESTOQ, L.NRLOTEESTQ, L.NRSUBLOTE "
         "ORDER BY CASE WHEN MIN(LT.DTVALILOTE) IS NULL THEN 1 ELSE 0 END, MIN(LT.DTVALILOTE), L.NRLOTEESTQ, "
         "L.NRSUBLOTE, L.CDALMOXARIFE, L.CDLOCALESTOQ";
  db::Rows rows;
  for (auto& r : c.db.Query(sql, params))
    rows.push_back({Variant(stock::AllKeys(r[2].AsString(), r[4].AsString(), r[0].AsString(), r[6].AsString())), r[0],
                    r[1], r[2], r[3], r[4], r[5], r[6]});
  return MakePacket(rpc::layouts::PesqLoteRet(), rows);
}

kit::Variant GetProdFili(Call& c, args::GetProdFili arg) {
  // branch, product. The product-branch settings (PRODFILI) with the
  // product's unit; no row when the product has none in the branch.
  spdlog::trace("GetProdFili session={} filial={} prod={}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.CDPRODUTO));
  auto rows = c.db.Query(
      "SELECT F.CDFILIAL, F.CDPRODUTO, F.CDALMOXARIFE, F.CDLOCALESTOQ, F.IDCNTRESTOQ, F.QTESTMINSAID, P.SGUNIDADE, "
      "F.CDALMOXPRODPL, F.CDLOCPRODPL, F.CDALMOXPROD, F.CDLOCPROD, F.ALMOXORIGEM, F.LOCALORDIGEM, F.LOCALPILOTO, "
      "F.ALMOXLPILOTO, F.IDUTVRFTCONVVAR FROM PRODFILI F JOIN PRODUTO P ON P.CDPRODUTO = F.CDPRODUTO "
      "WHERE F.CDFILIAL = ? AND F.CDPRODUTO = ?",
      {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.CDPRODUTO))});
  return MakePacket(rpc::layouts::Prodfilial(), rows);
}

kit::Variant GetUtLoteProd(Call& c, args::GetUtLoteProd arg) {
  // branch, product. Whether the branch keeps the product in stock and
  // under lot control (PRODFILI's IDCNTRESTOQ and IDUTCTRLLOTE); no row
  // when the product has no settings in the branch.
  spdlog::trace("GetUtLoteProd session={} filial={} prod={}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.CDPRODUTO));
  auto rows = c.db.Query("SELECT IDCNTRESTOQ, IDUTCTRLLOTE FROM PRODFILI WHERE CDFILIAL = ? AND CDPRODUTO = ?",
                         {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.CDPRODUTO))});
  return MakePacket(rpc::layouts::ProdFili(), rows);
}

kit::Variant GetVerifSubLote(Call& c, args::GetVerifSubLote arg) {
  // branch, order, sub-order. The lot and sub-lot of the product the order
  // makes; no row for an unknown order.
  spdlog::trace("GetVerifSubLote session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  auto rows = c.db.Query(
      "SELECT NRLOTEESTQ, NRSUBLOTE FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?",
      {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRORDPROD)), Upper(Trim(c.Text(arg.NRSUBORDPROD)))});
  return MakePacket(rpc::layouts::VerifSubLote(), rows);
}

kit::Variant GetTeorLote(Call& c, args::getTeorLote arg) {
  // branch, lot, sub-lot, product. The approval percentage of the lots of
  // the product matching lot and sub-lot (normally one); no row when none.
  spdlog::trace("getTeorLote session={} filial={} lote={} sub={} prod={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRLOTEESTQ), c.Text(arg.NRSUBLOTE), c.Text(arg.CDPRODUTO));
  std::string sql = "SELECT VRAPROVPROD FROM LOTE WHERE CDFILIAL = ? AND CDPRODUTO = ?";
  std::vector<Variant> params = {Trim(c.Text(arg.CDFILIAL)), stock::StockProduct(c, Trim(c.Text(arg.CDPRODUTO)))};
  stock::MatchKey(sql, params, "NRLOTEESTQ", c.Text(arg.NRLOTEESTQ));
  stock::MatchKey(sql, params, "NRSUBLOTE", c.Text(arg.NRSUBLOTE));
  sql += " ORDER BY NRLOTEESTQ, NRSUBLOTE";
  return MakePacketFromTable(rpc::layouts::TeorLote(), c.db.QueryTable(sql, params));
}

kit::Variant VdQuantRet(Call& c, args::Vd_QuantRet arg) {
  // branch, order, sub-order, product, warehouse, location, lot, sub-lot.
  // The moved quantity (QTRETPROD) of every withdrawal ("R", posted or not)
  // of the order's planned inputs of the product at the position: one row
  // with the total, no row when there is none.
  spdlog::trace("Vd_QuantRet session={} filial={} op={}{} prod={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD), c.Text(arg.CDPRODUTO));
  std::string sql =
      "SELECT L.NRLOTEESTQ, L.NRSUBLOTE, SUM(L.QTRETPROD) FROM LOTITRETIEST L "
      "JOIN ITRETIRADAEST I ON I.CDFILIAL = L.CDFILIAL AND I.NRRETEST = L.NRRETEST "
      "AND I.NRSEQRETPROD = L.NRSEQRETPROD AND I.CDPRODUTO = L.CDPRODUTO "
      "WHERE I.CDFILIAL = ? AND I.NRORDPROD = ? AND I.NRSUBORDPROD = ? AND L.CDPRODUTO = ? AND L.IDTPRETEST = 'R'";
  std::vector<Variant> params = {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRORDPROD)),
                                 Upper(Trim(c.Text(arg.NRSUBORDPROD))), Trim(c.Text(arg.CDPRODUTO))};
  stock::MatchKey(sql, params, "L.CDALMOXARIFE", c.Text(arg.CDALMOXARIFE));
  stock::MatchKey(sql, params, "L.CDLOCALESTOQ", c.Text(arg.CDLOCALESTOQ));
  stock::MatchKey(sql, params, "L.NRLOTEESTQ", c.Text(arg.NRLOTEESTQ));
  stock::MatchKey(sql, params, "L.NRSUBLOTE", c.Text(arg.NRSUBLOTE));
  sql += " GROUP BY L.NRLOTEESTQ, L.NRSUBLOTE ORDER BY L.NRLOTEESTQ, L.NRSUBLOTE";
  return MakePacket(rpc::layouts::TotalRet(), OneTotal(c.db.Query(sql, params)));
}

kit::Variant VdQuantDev(Call& c, args::Vd_QuantDev arg) {
  // branch, withdrawal, product, lot, sub-lot. The moved quantity of every
  // stored return ("D") of the withdrawal's planned inputs of the product
  // with that lot and sub-lot: one row, none when there is no return.
  // It counts the stored returns as they are, so a return being edited
  // counts with its stored quantity, not its new one: the screen's edit-time
  // check compares this total alone, and the save (SetLotItRetiEst) checks
  // the new quantity against the withdrawals at the position.
  spdlog::trace("Vd_QuantDev session={} filial={} ret={} prod={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRRETEST), c.Text(arg.CDPRODUTO));
  std::string sql =
      "SELECT NRLOTEESTQ, NRSUBLOTE, SUM(QTRETPROD) FROM LOTITRETIEST "
      "WHERE CDFILIAL = ? AND NRRETEST = ? AND CDPRODUTO = ? AND IDTPRETEST = 'D'";
  std::vector<Variant> params = {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRRETEST)), Trim(c.Text(arg.CDPRODUTO))};
  stock::MatchKey(sql, params, "NRLOTEESTQ", c.Text(arg.NRLOTEESTQ));
  stock::MatchKey(sql, params, "NRSUBLOTE", c.Text(arg.NRSUBLOTE));
  sql += " GROUP BY NRLOTEESTQ, NRSUBLOTE ORDER BY NRLOTEESTQ, NRSUBLOTE";
  return MakePacket(rpc::layouts::TotalDev(), OneTotal(c.db.Query(sql, params)));
}

kit::Variant GetMovePerda(Call& c, args::GetMovePerda arg) {
  // branch, withdrawal, item. The production losses (PERDAOP) tied to the
  // planned input; a return of such an input is refused.
  spdlog::trace("GetMovePerda session={} filial={} ret={} seq={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRRETEST), c.Text(arg.NRSEQRETPROD));
  auto rows = c.db.Query(
      "SELECT CDFILIAL, NRORDPROD, NRSUBORDPROD, CDETAPAPROD, NRPERDAOP FROM PERDAOP "
      "WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? ORDER BY NRPERDAOP",
      {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRRETEST)), Trim(c.Text(arg.NRSEQRETPROD))});
  return MakePacket(rpc::layouts::MovePerda(), rows);
}

kit::Variant VerificaAcesso(Call& c, args::Verifica_Acesso arg) {
  // branch, operator (the session's), warehouse, location. "" when the
  // operator may use them, else "ALMOX_N_HABIL" or "LOCAL_N_HABIL", by the
  // rule AtuRetirada applies to the product's setting: a blank warehouse
  // asks nothing, a blank location asks only for the warehouse.
  spdlog::trace("Verifica_Acesso session={} filial={} almox={} local={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.CDALMOXARIFE), c.Text(arg.CDLOCALESTOQ));
  c.RequireSelf(arg.CDOPERADOR);
  return Variant(stock::AccessRefusal(c, Trim(c.Text(arg.CDFILIAL)), c.session.operator_code, c.Text(arg.CDALMOXARIFE),
                                      c.Text(arg.CDLOCALESTOQ)));
}

kit::Variant GetSeqRetLote(Call& c, args::GetSeqRetLote arg) {
  // branch, withdrawal, item, product, then the item's lot, sub-lot,
  // warehouse, location and type, which do not change the answer. The
  // highest NRSEQRETLOTE of the planned input (three digits); no row when it
  // has no lot item, so the screen numbers the first "001".
  spdlog::trace("GetSeqRetLote session={} filial={} ret={} seq={} prod={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRRETEST), c.Text(arg.NRSEQRETPROD), c.Text(arg.CDPRODUTO));
  const std::string highest =
      Highest3(c.db.Query("SELECT NRSEQRETLOTE FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD "
                          "= ? AND CDPRODUTO = ?",
                          {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRRETEST)), Trim(c.Text(arg.NRSEQRETPROD)),
                           Trim(c.Text(arg.CDPRODUTO))}));
  if (highest.empty()) return MakePacket(rpc::layouts::SeqRetLote(), {});
  return MakePacket(rpc::layouts::SeqRetLote(), {{Variant(highest)}});
}

kit::Variant GetPKRetirada(Call& c, args::GetPK_Retirada arg) {
  // branch, withdrawal, item, product, lot, sub-lot, warehouse, location,
  // type, NRSEQRETLOTE. The other lot items of the planned input with the
  // same type and the same four stock keys: the item named by NRSEQRETLOTE
  // is left out, so editing an item never finds itself.
  spdlog::trace("GetPK_Retirada session={} filial={} ret={} seq={} prod={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRRETEST), c.Text(arg.NRSEQRETPROD), c.Text(arg.CDPRODUTO));
  std::string sql =
      "SELECT CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE FROM LOTITRETIEST "
      "WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ? AND IDTPRETEST = ? "
      "AND NRSEQRETLOTE <> ?";
  std::vector<Variant> params = {Trim(c.Text(arg.CDFILIAL)),          Trim(c.Text(arg.NRRETEST)),
                                 Trim(c.Text(arg.NRSEQRETPROD)),      Trim(c.Text(arg.CDPRODUTO)),
                                 Upper(Trim(c.Text(arg.IDTPRETEST))), Trim(c.Text(arg.NRSEQRETLOTE))};
  stock::MatchKey(sql, params, "NRLOTEESTQ", c.Text(arg.NRLOTEESTQ));
  stock::MatchKey(sql, params, "NRSUBLOTE", c.Text(arg.NRSUBLOTE));
  stock::MatchKey(sql, params, "CDALMOXARIFE", c.Text(arg.CDALMOXARIFE));
  stock::MatchKey(sql, params, "CDLOCALESTOQ", c.Text(arg.CDLOCALESTOQ));
  sql += " ORDER BY NRSEQRETLOTE";
  return MakePacketFromTable(rpc::layouts::VdPkRetirada(), c.db.QueryTable(sql, params));
}

kit::Variant GetEstoque(Call& c, args::GetEstoque arg) {
  // product, lot, branch, warehouse, location, date. The balance of the
  // position at the end of the day (the ledger's), summed over its sub-lots
  // (no sub-lot is sent), and the value likewise: always one row, zero for a
  // position that never had stock.
  spdlog::trace("GetEstoque session={} filial={} prod={} almox={} local={} lote={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.CDPRODUTO), c.Text(arg.CDALMOXARIFE), c.Text(arg.CDLOCALESTOQ), c.Text(arg.NRLOTEESTQ));
  const double date = c.Date(arg.DTLANCRETDEV);
  if (!std::isfinite(date) || date < 1)
    throw rpc::ServerError(E::BadArguments, "GetEstoque: data do lançamento inválida");
  // Position by position, so that each reaches its movements after the day
  // by its whole key (a sum over the lot's movements would read them all).
  std::string sql = "SELECT COALESCE(SUM(" + BalanceAtEndOfDay("QTTOTALESTOQ", "QTLANCTOEST") + "), 0), COALESCE(SUM(" +
                    BalanceAtEndOfDay("VRTOTALESTOQ", "VRLANCTOEST") +
                    "), 0) FROM POSIESTOQ PE WHERE PE.CDFILIAL = ? AND PE.CDPRODUTO = ?";
  const double day = DayOf(date);
  std::vector<Variant> params = {day, day, Trim(c.Text(arg.CDFILIAL)),
                                 stock::StockProduct(c, Trim(c.Text(arg.CDPRODUTO)))};
  stock::MatchKey(sql, params, "PE.CDALMOXARIFE", c.Text(arg.CDALMOXARIFE));
  stock::MatchKey(sql, params, "PE.CDLOCALESTOQ", c.Text(arg.CDLOCALESTOQ));
  stock::MatchKey(sql, params, "PE.NRLOTEESTQ", c.Text(arg.NRLOTEESTQ));
  return MakePacketFromTable(rpc::layouts::Estoque(), c.db.QueryTable(sql, params));
}

}  // namespace server::methods
