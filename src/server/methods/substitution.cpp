// The input substitution: the substitutes a product may be replaced by, and
// the replacement of an open planned input by the substitutes the operator
// marked, each with its own quantity.
//
// Rules:
// - getSubProd answers cdsProdSub: one row per PRODSUBST substitute of the
//   product, by tree code, unmarked ("N"), CDMATPRIMA the product replaced,
//   the name as the operator reads products, QTDADE 0: the operator types
//   the quantity of each substitute. VRFATORSUBST is the planning's ratio
//   and proposes nothing here, since the screen does not send the quantity.
//   The operator argument must be the session's; an unknown product is
//   not_found.
// - trocaInsumo replaces the planned input (branch: the host's, else the one
//   branch that has it) by the rows of cdsProdSub marked "S", all in the
//   call's transaction, through the planned-input save (SetInsuPrev) with
//   one delta, so its rules hold: "ALOP", an order that is not closed, an
//   open input without posted lot items, stage and codes that exist.
//   * The input must be the order's sent, of the process sent; the planned
//     quantity, date, withdrawal type and stage sent are the originals of
//     the delta: an input changed meanwhile answers forbidden with the
//     operator who changed it, and nothing is written.
//   * Another live session holding the order's edit lock refuses it
//     (forbidden, naming the holder), whether or not the input has items.
//   * An input tied to a production loss (PERDAOP) is refused (forbidden):
//     the loss is a fact about the product that was lost, so it can go
//     neither to a substitute nor be left pointing at a removed input.
//   * At least one row is marked; each marked product is a substitute of
//     the input's product (PRODSUBST), marked once, with a quantity above
//     zero at 6 places. Refusals are bad_arguments or forbidden.
//   * The input is deleted with its unposted lot items. A marked substitute
//     already planned open in the order (the input's stage and withdrawal
//     first) gets its quantity added to that input's planned quantity;
//     any other becomes a new input of the same withdrawal, numbered after
//     its highest NRSEQRETPROD, with the replaced input's stage, date,
//     sector, cost centre and withdrawal type.
//   * Answers how many substitutes were applied.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "kit/rpc/error.h"
#include "server/methods/handlers.h"
#include "server/methods/queries.h"
#include "server/methods/stock_keys.h"
#include "server/service/locks.h"
#include "server/service/packets.h"
#include "server/service/text.h"

namespace server::methods {

namespace {

using kit::Variant;
using E = rpc::ErrorCode;

constexpr const char* kTiedToLoss =
    "Este insumo não pode ser substituído pois está associado a uma perda.";

[[noreturn]] void Bad(const std::string& what) { throw rpc::ServerError(E::BadArguments, "trocaInsumo: " + what); }

std::string TextOf(const Variant& v) { return v.IsNull() ? std::string() : Trim(v.AsString()); }

// The columns of the planned-input delta, in this order.
const char* const kFields[] = {"CDFILIAL",   "NRRETEST",   "NRSEQRETPROD", "CDPRODUTO",    "NRORDPROD",
                               "NRSUBORDPROD", "CDETAPAPROD", "QTPRERETPROD", "DTRETPROD",  "CDSETOR",
                               "CDCENTCUST", "CDTIPORETI", "NRLANCESTQ",   "IDAGUARETIRADA"};
constexpr const char* kSelect =
    "SELECT CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRORDPROD, NRSUBORDPROD, CDETAPAPROD, QTPRERETPROD, "
    "DTRETPROD, CDSETOR, CDCENTCUST, CDTIPORETI, NRLANCESTQ, IDAGUARETIRADA FROM ITRETIRADAEST ";
enum { kBranch, kWithdrawal, kSequence, kProduct, kOrder, kSubOrder, kStage, kQuantity, kDate, kSector, kCentre,
       kType, kPosted, kWater };

kit::Row RowOf(const db::ResultRow& r) { return kit::Row(r.begin(), r.end()); }

}  // namespace

kit::Variant GetSubProd(Call& c, args::getSubProd arg) {
  // product, operator
  spdlog::trace("getSubProd session={} prod={}", c.session.id, c.Text(arg.CDPRODUTO));
  c.RequireSelf(arg.CDOPERADOR);
  const std::string product = Trim(c.Text(arg.CDPRODUTO));
  if (c.db.QueryValue("SELECT COUNT(*) FROM PRODUTO WHERE CDPRODUTO = ?", {product}).AsInteger() == 0)
    throw rpc::ServerError(E::NotFound, "produto " + product);
  const std::string name = UsesCodedNames(c) ? "COALESCE(P.NMFANTPROD, P.NMPRODUTO)" : "P.NMPRODUTO";
  auto rows = c.db.Query("SELECT 'N', S.CDPRODUTO, P.CDPRODUTO, P.CDARVPROD, " + name +
                             ", 0.0 FROM PRODSUBST S JOIN PRODUTO P ON P.CDPRODUTO = S.CDPRODSUBST "
                             "WHERE S.CDPRODUTO = ? ORDER BY P.CDARVPROD, P.CDPRODUTO",
                         {product});
  for (auto& r : rows) r[5] = Variant(0.0);  // a number on every backend
  return MakePacket(rpc::layouts::ProdSub(), rows);
}

kit::Variant TrocaInsumo(Call& c, args::trocaInsumo arg) {
  // cdsProdSub, product, host branch, NRRETEST, NRSEQRETPROD, planned
  // quantity, date, withdrawal type, order, sub-order, stage, process
  spdlog::trace("trocaInsumo session={} filial={} ret={} seq={} prod={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRRETEST), c.Text(arg.NRSEQRETPROD), c.Text(arg.CDPRODUTO));
  c.RequirePermission("ALOP");
  const kit::DataPacket& subst = c.Packet(arg.cdsProdSub);
  const std::string product = Trim(c.Text(arg.CDPRODUTO)), host = Trim(c.Text(arg.CDFILIAL));
  const std::string withdrawal = Trim(c.Text(arg.NRRETEST)), sequence = Trim(c.Text(arg.NRSEQRETPROD));
  const std::string who = withdrawal + "/" + sequence + " " + product;

  // The input under the host's branch, else the one branch that has it.
  auto found = c.db.Query(std::string(kSelect) +
                              "WHERE NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ? "
                              "ORDER BY CASE WHEN CDFILIAL = ? THEN 0 ELSE 1 END, CDFILIAL",
                          {withdrawal, sequence, product, host});
  if (found.empty() || (found.size() > 1 && found[0][kBranch].AsString() != host))
    throw rpc::ServerError(E::NotFound, "insumo " + who);
  const std::string branch = found[0][kBranch].AsString();
  const kit::Row input = RowOf(c.db.QueryRow(std::string(kSelect) +
                                                 "WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? "
                                                 "AND CDPRODUTO = ?" + c.db.dialect().ForUpdate(),
                                             {branch, withdrawal, sequence, product}));
  const std::string order = TextOf(input[kOrder]), sub_order = TextOf(input[kSubOrder]);
  if (order != Trim(c.Text(arg.NRORDPROD)) || sub_order != Upper(Trim(c.Text(arg.NRSUBORDPROD))))
    Bad("o insumo " + who + " é da ordem " + order + sub_order);
  auto process = c.db.QueryValue(
      "SELECT CDPROCFABRIC FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?",
      {branch, order, sub_order});
  if (TextOf(process) != Trim(c.Text(arg.CDPROCFABRIC)))
    Bad("o processo " + Trim(c.Text(arg.CDPROCFABRIC)) + " não é o da ordem " + order + sub_order);
  if (!TextOf(input[kPosted]).empty() || TextOf(input[kWater]) == "S")
    throw rpc::ServerError(E::Forbidden, "trocaInsumo: o insumo " + who + " já foi atualizado no estoque");

  // Another operator at work on the order keeps it as it is.
  auto holder = locks::OtherHolder(c.db, {branch, order, sub_order}, c.session.id);
  if (!holder.holder_code.empty())
    throw rpc::ServerError(E::Forbidden, "Esta OP já está sendo alterada pelo usuário " + holder.holder_name);

  // A production loss records what was lost of this input's product; moved to
  // a substitute it would claim a product that was never lost, and left
  // behind it would point at an input that no longer exists.
  if (c.db.QueryValue("SELECT COUNT(*) FROM PERDAOP WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ?",
                      {branch, withdrawal, sequence})
          .AsInteger() > 0) {
    spdlog::info("trocaInsumo {} by {} refused: the input is tied to a production loss", who, c.session.operator_code);
    throw rpc::ServerError(E::Forbidden, kTiedToLoss);
  }

  // The marked substitutes.
  for (const char* name : {"IDMARCADO", "CDPRODUTO", "QTDADE"})
    if (subst.FieldIndex(name) < 0) Bad(std::string("falta o campo ") + name + " em cdsProdSub");
  struct Marked {
    std::string product;
    double quantity;
  };
  std::vector<Marked> marked;
  std::set<std::string> seen;
  for (std::size_t r = 0; r < subst.rows.size(); ++r) {
    if (subst.rows[r].size() != subst.fields.size()) Bad("linha " + std::to_string(r + 1) + " de cdsProdSub incompleta");
    const Variant& mark = subst.Value(r, "IDMARCADO");
    if (!mark.IsNull() && !mark.IsString()) Bad("IDMARCADO deve ser texto");
    if (TextOf(mark) != "S") continue;
    const Variant& code = subst.Value(r, "CDPRODUTO");
    const Variant& q = subst.Value(r, "QTDADE");
    if (!code.IsString() || TextOf(code).empty()) Bad("produto substituto sem código");
    const std::string sub_product = TextOf(code);
    const bool number = (q.type() == Variant::Type::Double && std::isfinite(q.AsFloat())) ||
                        q.type() == Variant::Type::Integer;
    if (!number || stock::Millionths(q.AsFloat()) <= 0)
      Bad("a quantidade do produto substituto " + sub_product + " deve ser maior que 0");
    if (!seen.insert(sub_product).second) Bad("o produto substituto " + sub_product + " foi marcado mais de uma vez");
    if (c.db.QueryValue("SELECT COUNT(*) FROM PRODSUBST WHERE CDPRODUTO = ? AND CDPRODSUBST = ?",
                        {product, sub_product})
            .AsInteger() == 0)
      throw rpc::ServerError(E::Forbidden, "trocaInsumo: o produto " + sub_product + " não é substituto de " + product);
    marked.push_back({sub_product, q.AsFloat()});
  }
  if (marked.empty()) Bad("nenhum produto substituto marcado");

  // One delta: the input deleted, substitutes already planned changed, the
  // others inserted.
  kit::DataPacket delta;
  for (const char* name : kFields) {
    kit::FieldType t = kit::FieldType::String;
    if (std::string_view(name) == "QTPRERETPROD") t = kit::FieldType::Float;
    if (std::string_view(name) == "DTRETPROD") t = kit::FieldType::DateTime;
    delta.fields.push_back(FieldOf(name, t, t == kit::FieldType::String ? 20 : 0));
  }
  kit::Row was = input;  // what the screen showed, against what is stored
  was[kQuantity] = Variant(c.Number(arg.QTPRERETPROD));
  was[kDate] = Variant(c.Date(arg.DTRETPROD));
  was[kType] = Variant(Trim(c.Text(arg.CDTIPORETI)));
  was[kStage] = Variant(Trim(c.Text(arg.CDETAPAPROD)));
  delta.rows.push_back(was);
  delta.originals.push_back(was);
  delta.kinds.push_back(kit::ChangeKind::Deleted);

  std::int64_t highest = 0;
  for (const auto& r : c.db.Query("SELECT NRSEQRETPROD FROM ITRETIRADAEST WHERE CDFILIAL = ? AND NRRETEST = ?",
                                  {branch, withdrawal})) {
    const std::string s = TextOf(r[0]);
    if (!s.empty() && s.size() < 18 && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      highest = std::max<std::int64_t>(highest, std::stoll(s));
  }
  int added = 0, inserted = 0;
  for (const Marked& m : marked) {
    auto planned = c.db.QueryRow(
        std::string(kSelect) +
            "WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ? AND CDPRODUTO = ? "
            "AND COALESCE(NRLANCESTQ, '') = '' AND COALESCE(IDAGUARETIRADA, 'N') <> 'S' "
            "ORDER BY CASE WHEN COALESCE(CDETAPAPROD, '') = ? THEN 0 ELSE 1 END, "
            "CASE WHEN NRRETEST = ? THEN 0 ELSE 1 END, NRRETEST, NRSEQRETPROD",
        {branch, order, sub_order, m.product, TextOf(input[kStage]), withdrawal});
    if (!planned.empty()) {
      kit::Row before = RowOf(planned), after = before;
      after[kQuantity] = Variant((before[kQuantity].IsNull() ? 0.0 : before[kQuantity].AsFloat()) + m.quantity);
      delta.rows.push_back(after);
      delta.originals.push_back(before);
      delta.kinds.push_back(kit::ChangeKind::Modified);
      ++added;
      continue;
    }
    char number[24];
    std::snprintf(number, sizeof number, "%04lld", static_cast<long long>(++highest));
    kit::Row row = input;
    row[kSequence] = Variant(std::string(number));
    row[kProduct] = Variant(m.product);
    row[kQuantity] = Variant(m.quantity);
    row[kPosted] = Variant();
    row[kWater] = Variant("N");
    delta.rows.push_back(row);
    delta.originals.emplace_back();
    delta.kinds.push_back(kit::ChangeKind::Inserted);
    ++inserted;
  }

  const Variant::Array save = {Variant(std::move(delta)), ""};
  Call write{c.db, c.session, c.options, c.now, "trocaInsumo", save, c.state};
  const Variant answer = SetInsuPrev(write, {});
  if (!answer[0].IsNull()) {
    const std::string name = answer[1].IsNull() ? "" : answer[1].AsString();
    const std::string text = answer[0].AsString() == "OP_BLOQ"
                                 ? "Esta OP já está sendo alterada pelo usuário " + name
                                 : "o insumo foi alterado pelo operador " + name + "; atualize a tela";
    spdlog::info("trocaInsumo {} by {} refused: {}", who, c.session.operator_code, text);
    throw rpc::ServerError(E::Forbidden, text);
  }
  spdlog::info("trocaInsumo {} of order {}{} by {}: {} substitutes added to planned inputs, {} new inputs", who, order,
               sub_order, c.session.operator_code, added, inserted);
  return Variant(static_cast<std::int64_t>(marked.size()));
}

}  // namespace server::methods
