// Quantities recalculated from production data: the packaging of an order
// in proportion to what it packs, the total the raw-material shares divide,
// and the order's inputs redone from its process.
//
// Rules:
// - getEmbProporcional answers [cdsEmbPropor, cdsQtInsumo] for one input
//   of a product made by a process in a branch: the input's stage rows
//   (INSUMETAPA, in stage order) with their packaging proportion, and the
//   input's quantity per unit made in the same rows. The screen uses the
//   first row: planned ÷ quantity per unit is how many units the input
//   covers, times the proportion is the packaging those units need. A stage
//   row with no quantity per unit gives no proportion and is left out, so
//   an input without one answers empty lists (the screen then asks for the
//   proportion to be set in the process).
// - recalcQtEmbalagem stores the packaging quantity computed by the screen
//   as the planned quantity of the packaging input. The input is the one its
//   keys name (branch, withdrawal, sequence, product) and no other: blank
//   keys are bad_arguments, keys of no input not_found. The lot item, when
//   its sequence is sent, must be that input's with the lot, sub-lot and
//   kind sent. The lot items keep what was moved: they are the operator's
//   to adjust.
//   * "ALOP"; a quantity above zero at 6 places; an open input (no launch,
//     water not withdrawn) of an order in production ("2"); another live
//     session holding the order's edit lock refuses it.
//   * Answers the planned quantity stored.
// - getMaxInsumo answers cdsMaxQtInsumo: VRCALC, the order's quantity to
//   make times its process's raw material per unit (PROCFABRIC.QTMPUNIDADE).
// - GetCalculaInsumos redoes the explosion of the order's process over the
//   inputs still open: each open planned input of a stage input gets the
//   quantity per unit times the quantity to make, except the raw materials
//   ("001") that carry a share, which keep the quantity their share gave
//   them. Posted inputs, inputs the operator added or substituted (no stage
//   input behind them) and removed ones stay as they are: redoing is not
//   undoing the operator's work. "ALOP", the session's operator, the
//   order's own product and process, an order not closed; another session
//   holding the order's edit lock refuses it. Answers how many inputs
//   changed.

#include <spdlog/spdlog.h>

#include <cmath>

#include "kit/rpc/error.h"
#include "kit/rpc/layouts.h"
#include "server/methods/handlers.h"
#include "server/methods/stock_keys.h"
#include "server/service/locks.h"
#include "server/service/packets.h"
#include "server/service/text.h"

namespace server::methods {

namespace {

using kit::Variant;
using E = rpc::ErrorCode;

std::string TextOf(const Variant& v) { return v.IsNull() ? std::string() : Trim(v.AsString()); }

double Sixth(double q) { return static_cast<double>(stock::Millionths(q)) / 1e6; }

struct Order {
  std::string branch, order, sub_order, product, process, situation;
  double quantity = 0;
};

Order ReadOrder(Call& c, const std::string& branch, const std::string& order, const std::string& sub_order,
                bool for_update) {
  auto r = c.db.QueryRow(
      "SELECT CDPRODUTO, CDPROCFABRIC, IDSITORDPROD, QTPRODUZIR FROM ORDPRODUCAO "
      "WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?" +
          std::string(for_update ? c.db.dialect().ForUpdate() : ""),
      {branch, order, sub_order});
  if (r.empty()) throw rpc::ServerError(E::NotFound, "ordem de produção " + order + sub_order);
  return {branch, order, sub_order, TextOf(r[0]), TextOf(r[1]), TextOf(r[2]), r[3].IsNull() ? 0.0 : r[3].AsFloat()};
}

void RefuseOtherHolder(Call& c, const Order& o) {
  auto holder = locks::OtherHolder(c.db, {o.branch, o.order, o.sub_order}, c.session.id);
  if (!holder.holder_code.empty())
    throw rpc::ServerError(E::Forbidden, "Esta OP já está sendo alterada pelo usuário " + holder.holder_name);
}

}  // namespace

kit::Variant GetEmbProporcional(Call& c, args::getEmbProporcional arg) {
  // branch, product made, process, input product
  spdlog::trace("getEmbProporcional session={} filial={} prod={} proc={} insumo={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.CDPRODUTO), c.Text(arg.CDPROCFABRIC), c.Text(arg.CDPRODINSUMO));
  auto rows = c.db.Query(
      "SELECT IE.CDPRODUTO, IE.CDPRODINSUMO, IE.QTINSUMETAPA, IE.QTEMBPROPOR FROM INSUMETAPA IE "
      "JOIN ETAPAPROD E ON E.CDPROCFABRIC = IE.CDPROCFABRIC AND E.CDETAPAPROD = IE.CDETAPAPROD "
      "WHERE IE.CDFILIAL = ? AND IE.CDPRODUTO = ? AND IE.CDPROCFABRIC = ? AND IE.CDPRODINSUMO = ? "
      "AND IE.QTINSUMETAPA > 0 ORDER BY E.NRORDEM, IE.CDETAPAPROD",
      {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.CDPRODUTO)), Trim(c.Text(arg.CDPROCFABRIC)), Trim(c.Text(arg.CDPRODINSUMO))});
  db::Rows per_unit;
  for (auto& r : rows) {
    r[2] = Variant(r[2].AsFloat());
    r[3] = Variant(r[3].IsNull() ? 0.0 : r[3].AsFloat());
    per_unit.push_back({r[2]});
  }
  return Variant(Variant::Array{Variant(MakePacket(rpc::layouts::EmbPropor(), rows)),
                                Variant(MakePacket(rpc::layouts::QtInsumo(), per_unit))});
}

kit::Variant RecalcQtEmbalagem(Call& c, args::recalcQtEmbalagem arg) {
  // input product, the input's branch, NRRETEST, NRSEQRETPROD, quantity,
  // NRLOTEESTQ, NRSUBLOTE, IDTPRETEST, NRSEQRETLOTE
  spdlog::trace("recalcQtEmbalagem session={} filial={} prod={} ret={} seq={} qt={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.CDPRODUTO), c.Text(arg.NRRETEST), c.Text(arg.NRSEQRETPROD), c.Number(arg.QTPRERETPROD));
  c.RequirePermission("ALOP");
  const std::string product = Trim(c.Text(arg.CDPRODUTO)), branch = Trim(c.Text(arg.CDFILIAL));
  const std::string withdrawal = Trim(c.Text(arg.NRRETEST)), sequence = Trim(c.Text(arg.NRSEQRETPROD)), item = Trim(c.Text(arg.NRSEQRETLOTE));
  const double quantity = c.Number(arg.QTPRERETPROD);
  if (!std::isfinite(quantity) || stock::Millionths(quantity) <= 0)
    throw rpc::ServerError(E::BadArguments, "recalcQtEmbalagem: a quantidade de embalagem deve ser maior que 0");

  constexpr const char* kInput =
      "SELECT I.NRRETEST, I.NRSEQRETPROD, I.NRORDPROD, I.NRSUBORDPROD, I.NRLANCESTQ, I.IDAGUARETIRADA "
      "FROM ITRETIRADAEST I ";
  // The input is only ever the one its keys name: a guess by product could
  // land on another order's input.
  if (withdrawal.empty() || sequence.empty())
    throw rpc::ServerError(E::BadArguments, "recalcQtEmbalagem: informe a retirada e a sequência do insumo " + product);
  const db::Rows found = c.db.Query(
      std::string(kInput) + "WHERE I.CDFILIAL = ? AND I.NRRETEST = ? AND I.NRSEQRETPROD = ? AND I.CDPRODUTO = ?",
      {branch, withdrawal, sequence, product});
  if (found.empty())
    throw rpc::ServerError(E::NotFound, "insumo " + branch + "/" + withdrawal + "/" + sequence + " " + product);
  if (!item.empty() &&
      c.db.QueryValue("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? "
                      "AND CDPRODUTO = ? AND NRSEQRETLOTE = ? AND COALESCE(NRLOTEESTQ, '') = ? "
                      "AND COALESCE(NRSUBLOTE, '') = ? AND IDTPRETEST = ?",
                      {branch, withdrawal, sequence, product, item, Trim(c.Text(arg.NRLOTEESTQ)), Trim(c.Text(arg.NRSUBLOTE)),
                       Upper(Trim(c.Text(arg.IDTPRETEST)))})
              .AsInteger() == 0)
    throw rpc::ServerError(E::NotFound, "item de lote " + withdrawal + "/" + sequence + "/" + item + " " + product);
  const db::ResultRow& in = found.front();
  const std::string w = TextOf(in[0]), s = TextOf(in[1]), who = w + "/" + s + " " + product;
  const Order o = ReadOrder(c, branch, TextOf(in[2]), TextOf(in[3]), true);
  if (o.situation != "2")
    throw rpc::ServerError(E::Forbidden, "recalcQtEmbalagem: a ordem de produção " + o.order + o.sub_order +
                                             " não está em produção");
  if (!TextOf(in[4]).empty() || TextOf(in[5]) == "S")
    throw rpc::ServerError(E::Forbidden, "recalcQtEmbalagem: o insumo " + who + " já foi atualizado no estoque");
  RefuseOtherHolder(c, o);

  const double stored = Sixth(quantity);
  c.db.Exec("UPDATE ITRETIRADAEST SET QTPRERETPROD = ?, CDOPERULTATU = ? WHERE CDFILIAL = ? AND NRRETEST = ? "
            "AND NRSEQRETPROD = ? AND CDPRODUTO = ?",
            {stored, c.session.operator_code, branch, w, s, product});
  spdlog::info("recalcQtEmbalagem {} of order {}{} by {}: planned {}", who, o.order, o.sub_order,
               c.session.operator_code, stored);
  return Variant(stored);
}

kit::Variant GetMaxInsumo(Call& c, args::getMaxInsumo arg) {
  // branch, order, sub-order
  spdlog::trace("getMaxInsumo session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  const Order o = ReadOrder(c, Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRORDPROD)), Upper(Trim(c.Text(arg.NRSUBORDPROD))), false);
  auto per_unit = c.db.QueryValue("SELECT QTMPUNIDADE FROM PROCFABRIC WHERE CDPROCFABRIC = ?", {o.process});
  const double total = o.quantity * (per_unit.IsNull() ? 0.0 : per_unit.AsFloat());
  return MakePacket(rpc::layouts::MaxQtInsumo(), db::Rows{{Variant(total)}});
}

kit::Variant GetCalculaInsumos(Call& c, args::GetCalculaInsumos arg) {
  // branch, order, sub-order, product made, process, plan, operator,
  // consolidated flag
  spdlog::trace("GetCalculaInsumos session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  c.RequireSelf(arg.CDOPERADOR);
  c.RequirePermission("ALOP");
  const Order o = ReadOrder(c, Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRORDPROD)), Upper(Trim(c.Text(arg.NRSUBORDPROD))), true);
  if (o.product != Trim(c.Text(arg.CDPRODUTO)) || o.process != Trim(c.Text(arg.CDPROCFABRIC)))
    throw rpc::ServerError(E::BadArguments, "GetCalculaInsumos: o produto " + Trim(c.Text(arg.CDPRODUTO)) + " e o processo " +
                                                Trim(c.Text(arg.CDPROCFABRIC)) + " não são os da ordem " + o.order + o.sub_order);
  if (o.situation == "3")
    throw rpc::ServerError(E::Forbidden,
                           "GetCalculaInsumos: a ordem de produção " + o.order + o.sub_order + " está encerrada");
  RefuseOtherHolder(c, o);

  auto inputs = c.db.Query(
      "SELECT I.NRRETEST, I.NRSEQRETPROD, I.CDPRODUTO, I.QTPRERETPROD, IE.QTINSUMETAPA FROM ITRETIRADAEST I "
      "JOIN INSUMETAPA IE ON IE.CDFILIAL = I.CDFILIAL AND IE.CDPRODUTO = ? AND IE.CDPROCFABRIC = ? "
      "AND IE.CDETAPAPROD = I.CDETAPAPROD AND IE.CDPRODINSUMO = I.CDPRODUTO "
      "JOIN PRODUTO P ON P.CDPRODUTO = I.CDPRODUTO "
      "WHERE I.CDFILIAL = ? AND I.NRORDPROD = ? AND I.NRSUBORDPROD = ? AND COALESCE(I.NRLANCESTQ, '') = '' "
      "AND COALESCE(I.IDAGUARETIRADA, 'N') <> 'S' "
      "AND NOT (COALESCE(P.CDTIPOINSU, '') = '001' AND I.VRPROPORINSU IS NOT NULL) "
      "ORDER BY I.NRRETEST, I.NRSEQRETPROD",
      {o.product, o.process, o.branch, o.order, o.sub_order});
  std::int64_t changed = 0;
  for (const auto& r : inputs) {
    const double planned = Sixth(r[4].AsFloat() * o.quantity);
    if (!r[3].IsNull() && stock::Millionths(r[3].AsFloat()) == stock::Millionths(planned)) continue;
    c.db.Exec("UPDATE ITRETIRADAEST SET QTPRERETPROD = ?, CDOPERULTATU = ? WHERE CDFILIAL = ? AND NRRETEST = ? "
              "AND NRSEQRETPROD = ? AND CDPRODUTO = ?",
              {planned, c.session.operator_code, o.branch, r[0], r[1], r[2]});
    ++changed;
  }
  spdlog::info("GetCalculaInsumos order {}{} by {}: {} inputs recalculated", o.order, o.sub_order,
               c.session.operator_code, changed);
  return Variant(changed);
}

}  // namespace server::methods
