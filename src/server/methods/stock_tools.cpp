// The launch-date change and the product consultation.
//
// - SetDtLanc(list, date, branch) moves the unposted lot items of the list's
//   marked inputs (IDCHECK "S") to the date's day. The date is checked first
//   against the window of the branch named by the third argument, around its
//   processing date (FILIAL.DTPROCESSO), by the rule the screen applies to a
//   typed launch date: later days need PARAMFILIAL.IDLANCDTMAIFIL or
//   PARAMESTOQUE.IDLANCDTMAI "S" ("Data_Mai") and then stay within their
//   NRDIASSAIDPDFIL / NRDIASSAIDPD ("Data_M"); earlier days are refused when
//   both IDLANCDTMENFIL and IDLANCDTMEN are "N" ("Data_Men") and otherwise
//   stay within NRDIASSAIDFIL / NRDIASSAID ("Data_M"). Needs "ALOP". Every
//   marked input must be stored, open and of one order that is not closed,
//   and no other live session may hold that order's edit lock; any of these
//   answers a text saying why and moves nothing. "OK" when moved.
// - GetProdCompl lists the products the order may draw: its planned inputs,
//   the inputs of its process for its product in its branch (INSUMETAPA) and
//   their substitutes (PRODSUBST), by tree code.
// - GetPosiEstoq answers a product's stock positions with a current balance
//   above zero, in the warehouses of the branch that belong to no customer,
//   in FEFO order on today among the usable lots (valid, analysis released
//   and valid, no inspection pending), the others after them, and their total. The order's product only has to exist
//   when given: the positions are the input's own.

#include <spdlog/spdlog.h>

#include <cmath>
#include <set>
#include <tuple>

#include "kit/rpc/error.h"
#include "server/methods/handlers.h"
#include "server/methods/queries.h"
#include "server/methods/stock_keys.h"
#include "server/service/locks.h"
#include "server/service/packets.h"
#include "server/service/text.h"

namespace server::methods {

namespace {

using rpc::ErrorCode;
using rpc::ServerError;

// "" when the day fits the branch's window around its processing day,
// else the key of the refusal.
std::string WindowRefusal(Call& c, const std::string& branch, double d) {
  auto proc = c.db.QueryValue("SELECT DTPROCESSO FROM FILIAL WHERE CDFILIAL = ?", {branch});
  if (proc.IsNull()) throw ServerError(ErrorCode::NotFound, "SetDtLanc: filial " + branch);
  const double p = std::floor(proc.AsFloat() + 1e-9);
  auto fil = c.db.QueryRow(
      "SELECT IDLANCDTMAIFIL, NRDIASSAIDPDFIL, IDLANCDTMENFIL, NRDIASSAIDFIL FROM PARAMFILIAL WHERE CDFILIAL = ?",
      {branch});
  auto est = c.db.QueryRow("SELECT IDLANCDTMAI, NRDIASSAIDPD, IDLANCDTMEN, NRDIASSAID FROM PARAMESTOQUE WHERE CDFILIAL = ?",
                           {branch});
  auto flag = [](const db::ResultRow& r, std::size_t i) { return r.empty() ? std::string() : Trim(r[i].AsString()); };
  auto days = [](const db::ResultRow& r, std::size_t i) { return r.empty() ? 0.0 : r[i].AsFloat(); };
  if (d > p) {
    const std::string branch_flag = flag(fil, 0), stock_flag = flag(est, 0);
    if (branch_flag != "S" && stock_flag != "S") return "Data_Mai";
    const double allowed = branch_flag == "S" ? days(fil, 1) : days(est, 1);
    if (d > p + allowed) return "Data_M";
  } else if (d < p) {
    const std::string branch_flag = flag(fil, 2), stock_flag = flag(est, 2);
    if (branch_flag == "N" && stock_flag == "N") return "Data_Men";
    const double allowed = branch_flag != "N" ? days(fil, 3) : days(est, 3);
    if (d < p - allowed) return "Data_M";
  }
  return {};
}

}  // namespace

kit::Variant SetDtLanc(Call& c, args::SetDtLanc arg) {
  // the screen's cdsInsuPrev, the new date, the current input's branch
  spdlog::trace("SetDtLanc session={} filial={} data={}", c.session.id, c.Text(arg.CDFILIAL), c.Date(arg.DTLANCRETDEV));
  c.RequirePermission("ALOP");
  const kit::DataPacket& list = c.Packet(arg.cdsInsuPrev);
  for (const char* field : {"CDFILIAL", "NRRETEST", "NRSEQRETPROD", "CDPRODUTO", "IDCHECK"})
    if (list.FieldIndex(field) < 0)
      throw ServerError(ErrorCode::BadArguments, std::string("SetDtLanc: falta o campo ") + field + " de cdsInsuPrev");
  const double day = std::floor(c.Date(arg.DTLANCRETDEV) + 1e-9);
  if (!std::isfinite(day) || day < 1) throw ServerError(ErrorCode::BadArguments, "SetDtLanc: data de lançamento inválida");
  const std::string refusal = WindowRefusal(c, Trim(c.Text(arg.CDFILIAL)), day);
  if (!refusal.empty()) return kit::Variant(refusal);

  using InputKey = std::tuple<std::string, std::string, std::string, std::string>;
  std::set<InputKey> inputs;
  for (std::size_t r = 0; r < list.rows.size(); ++r)
    if (Trim(list.Value(r, "IDCHECK").AsString()) == "S")
      inputs.insert({Trim(list.Value(r, "CDFILIAL").AsString()), Trim(list.Value(r, "NRRETEST").AsString()),
                     Trim(list.Value(r, "NRSEQRETPROD").AsString()), Trim(list.Value(r, "CDPRODUTO").AsString())});
  if (inputs.empty()) return kit::Variant(std::string("Nenhum insumo marcado para alterar a data de lançamento."));

  OrderKeys order;
  for (const auto& [branch, withdrawal, sequence, product] : inputs) {
    auto row = c.db.QueryRow(
        "SELECT I.NRORDPROD, I.NRSUBORDPROD, I.NRLANCESTQ, I.IDAGUARETIRADA, O.IDSITORDPROD FROM ITRETIRADAEST I "
        "JOIN ORDPRODUCAO O ON O.CDFILIAL = I.CDFILIAL AND O.NRORDPROD = I.NRORDPROD "
        "AND O.NRSUBORDPROD = I.NRSUBORDPROD "
        "WHERE I.CDFILIAL = ? AND I.NRRETEST = ? AND I.NRSEQRETPROD = ? AND I.CDPRODUTO = ?",
        {branch, withdrawal, sequence, product});
    if (row.empty()) return kit::Variant("O insumo " + product + " da retirada " + withdrawal + " não está gravado.");
    const OrderKeys of{branch, row[0].AsString(), row[1].AsString()};
    if (order.order.empty())
      order = of;
    else if (of.branch != order.branch || of.order != order.order || of.sub_order != order.sub_order)
      throw ServerError(ErrorCode::BadArguments, "SetDtLanc: a lista tem insumos de mais de uma ordem de produção");
    if (row[4].AsString() == "3")
      return kit::Variant("A ordem de produção " + of.order + of.sub_order + " está encerrada.");
    if (!Trim(row[2].AsString()).empty() || Trim(row[3].AsString()) == "S")
      return kit::Variant("O insumo " + product + " já foi atualizado no estoque.");
  }
  auto holder = locks::OtherHolder(c.db, {order.branch, order.order, order.sub_order}, c.session.id);
  if (!holder.holder_code.empty())
    return kit::Variant("A ordem de produção " + order.order + order.sub_order + " está em edição por " +
                        (holder.holder_name.empty() ? holder.holder_code : holder.holder_name) + ".");

  std::int64_t moved = 0;
  for (const auto& [branch, withdrawal, sequence, product] : inputs)
    moved += c.db.Exec(
        "UPDATE LOTITRETIEST SET DTLANCRETDEV = ? WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? "
        "AND CDPRODUTO = ? AND COALESCE(TRIM(NRLANCESTQ), '') = ''",
        {day, branch, withdrawal, sequence, product});
  spdlog::info("SetDtLanc {}/{}{}: {} itens para {} ({})", order.branch, order.order, order.sub_order, moved,
               FormatDate(day), c.session.operator_code);
  return kit::Variant(std::string("OK"));
}

kit::Variant GetProdCompl(Call& c, args::GetProdCompl arg) {
  // branch, order, sub-order, operator
  spdlog::trace("GetProdCompl session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD),
                c.Text(arg.NRSUBORDPROD));
  c.RequireSelf(arg.CDOPERADOR);
  const std::string branch = Trim(c.Text(arg.CDFILIAL)), order = Trim(c.Text(arg.NRORDPROD)),
                    sub = Upper(Trim(c.Text(arg.NRSUBORDPROD)));
  auto o = c.db.QueryRow("SELECT CDPRODUTO, CDPROCFABRIC FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ? "
                         "AND NRSUBORDPROD = ?",
                         {branch, order, sub});
  if (o.empty()) throw ServerError(ErrorCode::NotFound, "GetProdCompl: ordem de produção " + branch + "/" + order + sub);
  const std::string name = UsesCodedNames(c) ? "COALESCE(P.NMFANTPROD, P.NMPRODUTO)" : "P.NMPRODUTO";
  auto rows = c.db.Query(
      "SELECT P.CDARVPROD, " + name + ", P.SGUNIDADE, P.CDPRODUTO FROM PRODUTO P WHERE P.CDPRODUTO IN ("
      "SELECT I.CDPRODUTO FROM ITRETIRADAEST I WHERE I.CDFILIAL = ? AND I.NRORDPROD = ? AND I.NRSUBORDPROD = ? "
      "UNION SELECT E.CDPRODINSUMO FROM INSUMETAPA E WHERE E.CDFILIAL = ? AND E.CDPRODUTO = ? AND E.CDPROCFABRIC = ? "
      "UNION SELECT S.CDPRODSUBST FROM PRODSUBST S WHERE S.CDPRODUTO IN ("
      "SELECT I.CDPRODUTO FROM ITRETIRADAEST I WHERE I.CDFILIAL = ? AND I.NRORDPROD = ? AND I.NRSUBORDPROD = ? "
      "UNION SELECT E.CDPRODINSUMO FROM INSUMETAPA E WHERE E.CDFILIAL = ? AND E.CDPRODUTO = ? AND E.CDPROCFABRIC = ?)) "
      "ORDER BY P.CDARVPROD, P.CDPRODUTO",
      {branch, order, sub, branch, o[0], o[1], branch, order, sub, branch, o[0], o[1]});
  return MakePacket(rpc::layouts::ProdCompl(), rows);
}

kit::Variant GetPosiEstoq(Call& c, args::GetPosiEstoq arg) {
  // branch, product, the order's product
  spdlog::trace("GetPosiEstoq session={} filial={} prod={} prodop={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.CDPRODUTO), c.Text(arg.CDPRODUTOOP));
  const std::string branch = Trim(c.Text(arg.CDFILIAL)), product = Trim(c.Text(arg.CDPRODUTO)),
                    made = Trim(c.Text(arg.CDPRODUTOOP));
  for (const std::string& p : {product, made})
    if ((&p == &product || !p.empty()) &&
        c.db.QueryValue("SELECT COUNT(*) FROM PRODUTO WHERE CDPRODUTO = ?", {p}).AsInteger() == 0)
      throw ServerError(ErrorCode::NotFound, "GetPosiEstoq: produto " + p);
  const double today = std::floor(c.NowDays());
  auto rows = c.db.Query(
      "SELECT PE.CDALMOXARIFE, A.DSALMOXARIFE, PE.CDLOCALESTOQ, L.DSLOCALESTOQ, PE.NRLOTEESTQ, PE.NRSUBLOTE, "
      "PE.QTTOTALESTOQ, CASE WHEN LT.CDPRODUTO IS NULL OR ((LT.DTVALILOTE IS NULL OR LT.DTVALILOTE >= ?) "
      "AND LT.IDANALIBERADA = 'S' AND (LT.DTVALIANALISE IS NULL OR LT.DTVALIANALISE >= ?) "
      "AND LT.IDINSPPEND = 'N') THEN 0 ELSE 1 END AS UNUSABLE FROM POSIESTOQ PE "
      "JOIN ALMOXARIFE A ON A.CDFILIAL = PE.CDFILIAL AND A.CDALMOXARIFE = PE.CDALMOXARIFE "
      "LEFT JOIN LOCALESTOQ L ON L.CDFILIAL = PE.CDFILIAL AND L.CDALMOXARIFE = PE.CDALMOXARIFE "
      "AND L.CDLOCALESTOQ = PE.CDLOCALESTOQ "
      "LEFT JOIN LOTE LT ON LT.CDFILIAL = PE.CDFILIAL AND LT.CDPRODUTO = PE.CDPRODUTO "
      "AND LT.NRLOTEESTQ = PE.NRLOTEESTQ AND LT.NRSUBLOTE = PE.NRSUBLOTE "
      "WHERE PE.CDFILIAL = ? AND PE.CDPRODUTO = ? AND A.CDCLIENTE IS NULL AND PE.QTTOTALESTOQ > 0.0000005 "
      "ORDER BY UNUSABLE, CASE WHEN LT.DTVALILOTE IS NULL THEN 1 ELSE 0 END, LT.DTVALILOTE, PE.NRLOTEESTQ, "
      "PE.NRSUBLOTE, PE.CDALMOXARIFE, PE.CDLOCALESTOQ",
      {today, today, branch, stock::StockProduct(c, product)});
  double total = 0;
  for (auto& r : rows) {
    total += r[6].AsFloat();
    r.pop_back();
  }
  return kit::Variant(kit::Variant::Array{kit::Variant(MakePacket(rpc::layouts::PosiEstoq(), rows)),
                                          kit::Variant(MakePacket(rpc::layouts::TotPosEstoq(), {{kit::Variant(total)}}))});
}

}  // namespace server::methods
