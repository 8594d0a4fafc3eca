// SetLotItRetiEst: the lot-item save. The delta of one planned input's
// lot-item list (inserted, modified and deleted items) is checked whole and
// then written in the call's transaction, or nothing is written.
//
// Rules:
// - The maintenance permission "ALOP" is required and the operator argument
//   must be the session's. Every row of the delta belongs to one planned
//   input, which must exist, be open (no stock launch, water not withdrawn)
//   and belong to an order that is not closed (situation "3"); a changed or
//   deleted item must not be posted (NRLANCESTQ). These are errors
//   (not_found, forbidden); a malformed delta is bad_arguments.
// - Arguments 2 to 13 are the screen's current item and are not relied on:
//   the delta says what changes. An empty delta writes nothing and answers
//   the list of the planned input that arguments 2 to 5 name.
// - The answer is always [list, info, error, lock, name]:
//   * lock "OP_BLOQ", name the holder, when another live session holds the
//     order's edit lock;
//   * lock "ATU_BLOQ", name the operator who recorded the stored item
//     (CDOPERADORRETI; empty when the item is gone), when a modified or
//     deleted row's original values differ from what is stored;
//   * error, when an item breaks a rule the screen checks before posting:
//     a quantity that is not above zero at 6 places, a warehouse or location
//     the operator may not use, a return of an input tied to a production
//     loss, another item of the input with the same type and stock keys;
//     "N_RETIRADA" when a position (warehouse, location, lot, sub-lot) would
//     hold returns of the product where the order withdrew nothing of it,
//     "DEVOLU>RETIRADA" when its returns would exceed its withdrawals (both
//     totals of the order's items of the product, compared at 6 places, so
//     that equal totals pass); only positions the delta touches are checked;
//   * on any of these nothing is written and the list is the stored one;
//   * otherwise the delta is written, the caller's lease on the order's lock
//     is renewed (or the lock taken), and info is null or a cdsInfoLote
//     packet: for each position a saved withdrawal draws on, the other
//     orders whose unposted withdrawals hold the same position (NROP order
//     and sub-order, QTPRERETPROD their quantity, QTESTDISP the position's
//     current balance less every such quantity of other orders, NRLOTEESTQ).
// - The list is the planned input's items as GetLotItRetiEst answers them.
// - NRSEQRETLOTE is a 3-digit text the screen numbers; an inserted number in
//   use is refused (bad_arguments). Keys of a stored item never change.
// - CDOPERADORRETI is the session's operator and DTRETIRADA the server's
//   date-time, whatever the delta holds. QTDEVRETPROD is the moved quantity
//   of a return (0 for a withdrawal); QTRETLIQPROD, when the delta leaves it
//   empty, is the moved quantity, or the withdrawn one when an approval is
//   set; an inserted item keeps IDMANUAL "S" only when the delta says so.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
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

// `left JOIN table alias ON on`, read on PostgreSQL as a lookup of
// `columns` for each row of the left side (a lateral subquery, not
// flattened): where statistics take one side for nearly empty (a fresh or
// small table, or a plan cached while it was), its planner otherwise scans
// the other side whole by the branch and product, or merge-joins it in key
// order, a cost that grows with every input ever withdrawn. SQLite joins in
// nested loops anyway.
std::string LookupJoin(const db::Dialect& d, const char* table, const char* alias, const char* columns,
                       const std::string& on) {
  if (d.is_sqlite()) return std::string(" JOIN ") + table + " " + alias + " ON " + on;
  return std::string(" CROSS JOIN LATERAL (SELECT ") + columns + " FROM " + table + " " + alias + " WHERE " + on +
         " OFFSET 0) " + alias;
}

constexpr const char* kItemOfLotItem =
    "I.CDFILIAL = L.CDFILIAL AND I.NRRETEST = L.NRRETEST AND I.NRSEQRETPROD = L.NRSEQRETPROD "
    "AND I.CDPRODUTO = L.CDPRODUTO";

// The order's lot items of the product at a position by type, the items of
// one input left out: the order's inputs first, each one's items looked up
// by its key. Binds warehouse, location, lot, sub-lot, the input left out
// (withdrawal, sequence), branch, order, sub-order, product.
std::string OrdersItemsAtPosition(const db::Dialect& d) {
  return "SELECT L.IDTPRETEST, SUM(L.QTRETPROD) FROM ITRETIRADAEST I" +
         LookupJoin(d, "LOTITRETIEST", "L", "L.IDTPRETEST, L.QTRETPROD",
                    std::string(kItemOfLotItem) +
                        " AND L.CDALMOXARIFE = ? AND L.CDLOCALESTOQ = ? AND L.NRLOTEESTQ = ? AND L.NRSUBLOTE = ? "
                        "AND NOT (L.NRRETEST = ? AND L.NRSEQRETPROD = ?)") +
         " WHERE I.CDFILIAL = ? AND I.NRORDPROD = ? AND I.NRSUBORDPROD = ? AND I.CDPRODUTO = ? GROUP BY L.IDTPRETEST";
}

}  // namespace

std::string OthersUnpostedAtPosition(const db::Dialect& d) {
  return "SELECT I.NRORDPROD, I.NRSUBORDPROD, SUM(L.QTRETPROD) FROM LOTITRETIEST L" +
         LookupJoin(d, "ITRETIRADAEST", "I", "I.NRORDPROD, I.NRSUBORDPROD", kItemOfLotItem) +
         " WHERE L.CDFILIAL = ? AND L.CDPRODUTO = ? AND L.CDALMOXARIFE = ? AND L.CDLOCALESTOQ = ? "
         "AND L.NRLOTEESTQ = ? AND L.NRSUBLOTE = ? AND L.IDTPRETEST = 'R' AND COALESCE(L.NRLANCESTQ, '') = '' "
         "AND NOT (I.NRORDPROD = ? AND I.NRSUBORDPROD = ?) GROUP BY I.NRORDPROD, I.NRSUBORDPROD "
         "ORDER BY I.NRORDPROD, I.NRSUBORDPROD";
}

namespace {

using kit::Variant;
using E = rpc::ErrorCode;

[[noreturn]] void Bad(const std::string& what) {
  throw rpc::ServerError(E::BadArguments, "SetLotItRetiEst: " + what);
}

bool Blank(const Variant& v) { return v.IsNull() || (v.IsString() && Trim(v.AsString()).empty()); }
std::string TextOf(const Variant& v) { return v.IsNull() ? std::string() : Trim(v.AsString()); }
double DaysOf(const Variant& v) { return v.type() == Variant::Type::DateTime ? v.AsDateTime().days : v.AsFloat(); }

bool IsNumber(const Variant& v) {
  using T = Variant::Type;
  return (v.type() == T::Double && std::isfinite(v.AsFloat())) || v.type() == T::Integer;
}
bool IsDate(const Variant& v) { return v.type() == Variant::Type::DateTime || IsNumber(v); }

// One lot item as stored (or as it will be stored).
struct Item {
  std::string seq, type, warehouse, location, lot, sub_lot, posted, by;
  double date = 0, moved = 0, recorded = 0;
  Variant withdrawn, net, approval, extra;  // nullable numbers
  std::string manual = "N";
  bool same_position(const Item& o) const {
    return warehouse == o.warehouse && location == o.location && lot == o.lot && sub_lot == o.sub_lot;
  }
};

using Position = std::tuple<std::string, std::string, std::string, std::string>;
Position PositionOf(const Item& i) { return {i.warehouse, i.location, i.lot, i.sub_lot}; }

constexpr const char* kItemColumns =
    "NRSEQRETLOTE, IDTPRETEST, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, NRLANCESTQ, CDOPERADORRETI, "
    "DTLANCRETDEV, QTRETPROD, DTRETIRADA, QTREJRETPROD, QTRETLIQPROD, VRAPROVPRODRET, QTEXTRETPROD, IDMANUAL";

Item FromRow(const db::ResultRow& r) {
  Item i;
  i.seq = TextOf(r[0]);
  i.type = TextOf(r[1]);
  i.warehouse = TextOf(r[2]);
  i.location = TextOf(r[3]);
  i.lot = TextOf(r[4]);
  i.sub_lot = TextOf(r[5]);
  i.posted = TextOf(r[6]);
  i.by = TextOf(r[7]);
  i.date = r[8].AsFloat();
  i.moved = r[9].AsFloat();
  i.recorded = r[10].AsFloat();
  i.withdrawn = r[11];
  i.net = r[12];
  i.approval = r[13];
  i.extra = r[14];
  i.manual = TextOf(r[15]);
  return i;
}

// The delta's columns that are compared with the stored item (originals)
// and written from it (current values).
enum class Col { Text, Number, Date };
struct Column {
  const char* name;
  Col type;
};
const Column kCompared[] = {
    {"IDTPRETEST", Col::Text},      {"CDALMOXARIFE", Col::Text},   {"CDLOCALESTOQ", Col::Text},
    {"NRLOTEESTQ", Col::Text},      {"NRSUBLOTE", Col::Text},      {"NRLANCESTQ", Col::Text},
    {"CDOPERADORRETI", Col::Text},  {"DTLANCRETDEV", Col::Date},   {"QTRETPROD", Col::Number},
    {"DTRETIRADA", Col::Date},      {"QTREJRETPROD", Col::Number}, {"QTRETLIQPROD", Col::Number},
    {"VRAPROVPRODRET", Col::Number},
};

// The stored value of kCompared[i] of an item.
Variant StoredValue(const Item& it, std::size_t i) {
  switch (i) {
    case 0: return Variant(it.type);
    case 1: return Variant(it.warehouse);
    case 2: return Variant(it.location);
    case 3: return Variant(it.lot);
    case 4: return Variant(it.sub_lot);
    case 5: return Variant(it.posted);
    case 6: return Variant(it.by);
    case 7: return Variant(it.date);
    case 8: return Variant(it.moved);
    case 9: return Variant(it.recorded);
    case 10: return it.withdrawn;
    case 11: return it.net;
    case 12: return it.approval;
  }
  return {};
}

// The screen's value and the stored one agree: texts without their blanks
// (null is the empty text), numbers and dates within rounding.
bool Same(const Variant& a, const Variant& b, Col t) {
  if (t == Col::Text) return TextOf(a) == TextOf(b);
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
  const double x = t == Col::Date ? DaysOf(a) : a.AsFloat(), y = t == Col::Date ? DaysOf(b) : b.AsFloat();
  return std::fabs(x - y) <= (t == Col::Date ? 1e-6 : 1e-9 * std::max(1.0, std::fabs(y)));
}

struct PlannedInput {
  std::string branch, withdrawal, sequence, product;
  std::string order, sub_order, posted, water;
};

std::vector<Variant> KeyOf(const PlannedInput& p) { return {p.branch, p.withdrawal, p.sequence, p.product}; }

// The list as GetLotItRetiEst answers it.
Variant StoredList(Call& c, const PlannedInput& p) {
  const Variant::Array args = {p.branch, p.withdrawal, p.sequence, p.product, Variant("N")};
  Call read{c.db, c.session, c.options, c.now, "GetLotItRetiEst", args, c.state};
  return GetLotItRetiEst(read, {});
}

Variant::Array Answer(Call& c, const PlannedInput& p, Variant info, Variant error, Variant lock, Variant name) {
  return {StoredList(c, p), std::move(info), std::move(error), std::move(lock), std::move(name)};
}

std::string NameOf(Call& c, const std::string& op) {
  if (op.empty()) return "";
  auto v = c.db.QueryValue("SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = ?", {op});
  return v.IsNull() ? op : v.AsString();
}

// A delta row decoded.
struct Change {
  kit::ChangeKind kind;
  kit::ConstRowRef now;
  std::optional<kit::ConstRowRef> was;  // none for an insertion
  std::string seq;
};

}  // namespace

kit::Variant SetLotItRetiEst(Call& c, args::SetLotItRetiEst arg) {
  // delta, branch, NRRETEST, NRSEQRETPROD, product, lot, sub-lot, order and
  // sub-order, type, quantity, pilot indicator, operator, server date
  spdlog::trace("SetLotItRetiEst session={} filial={} ret={} seq={} prod={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRRETEST), c.Text(arg.NRSEQRETPROD), c.Text(arg.CDPRODUTO));
  c.RequireSelf(arg.CDOPERADOR);
  c.RequirePermission("ALOP");
  const kit::DataPacket& d = c.Packet(arg.DELTA);
  if (!d.IsDelta() && !d.rows.empty()) Bad("o pacote não é um delta");
  if (d.kinds.size() != d.rows.size() || d.originals.size() != d.rows.size())
    Bad("delta com linhas, tipos e valores originais em número diferente");
  auto at = [&](const char* name) { return d.FieldIndex(name); };
  auto cell = [&](kit::ConstRowRef row, const char* name) -> Variant {
    int i = at(name);
    return i < 0 ? Variant() : row[static_cast<std::size_t>(i)];
  };

  // The planned input every row belongs to.
  const char* const kKeys[] = {"CDFILIAL", "NRRETEST", "NRSEQRETPROD", "CDPRODUTO", "NRSEQRETLOTE"};
  std::vector<Change> changes;
  std::optional<std::array<std::string, 4>> input_key;
  for (std::size_t r = 0; r < d.rows.size(); ++r) {
    const auto kind = d.kinds[r];
    const std::string where = "linha " + std::to_string(r + 1) + " do delta";
    if (kind != kit::ChangeKind::Inserted && kind != kit::ChangeKind::Modified && kind != kit::ChangeKind::Deleted)
      Bad(where + ": tipo de alteração inválido");
    Change ch{kind, d.rows[r], kind == kit::ChangeKind::Inserted ? std::nullopt : std::optional(d.originals[r]), {}};
    if (ch.now.size() != d.fields.size() || (ch.was && ch.was->size() != d.fields.size()))
      Bad(where + ": número de valores diferente do número de campos");
    const kit::ConstRowRef keys = ch.was ? *ch.was : ch.now;
    std::array<std::string, 4> key;
    for (int k = 0; k < 5; ++k) {
      if (at(kKeys[k]) < 0) Bad(std::string("falta o campo ") + kKeys[k] + " no delta");
      const Variant v = cell(keys, kKeys[k]);
      if (!v.IsNull() && !v.IsString()) Bad(where + ": valor de tipo inválido em " + kKeys[k]);
      if (Blank(v)) Bad(where + ": o campo " + std::string(kKeys[k]) + " é obrigatório");
      if (ch.was && !Same(cell(ch.now, kKeys[k]), v, Col::Text))
        Bad(where + ": o campo " + std::string(kKeys[k]) + " não pode ser alterado");
      if (k < 4) key[static_cast<std::size_t>(k)] = TextOf(v);
    }
    ch.seq = TextOf(cell(keys, "NRSEQRETLOTE"));
    if (!input_key) input_key = key;
    if (*input_key != key) Bad("o delta tem itens de mais de um insumo");
    for (const Column& col : kCompared) {
      const Variant now = cell(ch.now, col.name), was = ch.was ? cell(*ch.was, col.name) : Variant();
      auto fits = [&](const Variant& v) {
        return v.IsNull() || (col.type == Col::Text ? v.IsString() : col.type == Col::Date ? IsDate(v) : IsNumber(v));
      };
      if (!fits(now) || !fits(was)) Bad(where + ": valor de tipo inválido em " + col.name);
    }
    changes.push_back(ch);
  }

  PlannedInput in;
  if (input_key) {
    in.branch = (*input_key)[0];
    in.withdrawal = (*input_key)[1];
    in.sequence = (*input_key)[2];
    in.product = (*input_key)[3];
  } else {
    in.branch = Trim(c.Text(arg.CDFILIAL));
    in.withdrawal = Trim(c.Text(arg.NRRETEST));
    in.sequence = Trim(c.Text(arg.NRSEQRETPROD));
    in.product = Trim(c.Text(arg.CDPRODUTO));
  }
  auto row = c.db.QueryRow(std::string("SELECT NRORDPROD, NRSUBORDPROD, NRLANCESTQ, IDAGUARETIRADA FROM ITRETIRADAEST "
                                       "WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ?") +
                               c.db.dialect().ForUpdate(),
                           KeyOf(in));
  const std::string who = in.withdrawal + "/" + in.sequence + " " + in.product;
  if (row.empty()) throw rpc::ServerError(E::NotFound, "insumo " + in.branch + "/" + who);
  in.order = row[0].AsString();
  in.sub_order = row[1].AsString();
  in.posted = TextOf(row[2]);
  in.water = TextOf(row[3]);
  if (changes.empty()) return Answer(c, in, Variant(), Variant(), Variant(), Variant());

  auto situation = c.db.QueryValue(
      "SELECT IDSITORDPROD FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?",
      {in.branch, in.order, in.sub_order});
  if (situation.IsNull())
    throw rpc::ServerError(E::NotFound, "ordem de produção " + in.branch + "/" + in.order + in.sub_order);
  if (situation.AsString() == "3")
    throw rpc::ServerError(E::Forbidden, "SetLotItRetiEst: a ordem de produção " + in.order + in.sub_order +
                                             " está encerrada");
  if (!in.posted.empty() || in.water == "S")
    throw rpc::ServerError(E::Forbidden, "SetLotItRetiEst: o insumo " + who + " já foi atualizado no estoque");

  // The order's edit lock: another live session's hold refuses the save.
  const locks::OrderKey lock{in.branch, in.order, in.sub_order};
  auto holder = locks::OtherHolder(c.db, lock, c.session.id);
  if (!holder.holder_code.empty()) {
    spdlog::info("SetLotItRetiEst {} by {} refused: order {}{} held by {}", who, c.session.operator_code, in.order,
                 in.sub_order, holder.holder_code);
    return Answer(c, in, Variant(), Variant(), Variant("OP_BLOQ"), Variant(holder.holder_name));
  }

  // The stored items, locked for the rest of the call.
  std::map<std::string, Item> items;
  for (const auto& r : c.db.Query(std::string("SELECT ") + kItemColumns +
                                      " FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? "
                                      "AND CDPRODUTO = ? ORDER BY NRSEQRETLOTE" +
                                      c.db.dialect().ForUpdate(),
                                  KeyOf(in)))
    items.emplace(TextOf(r[0]), FromRow(r));

  // Originals against what is stored: another operator's change refuses it all.
  for (const Change& ch : changes) {
    if (!ch.was) continue;
    auto it = items.find(ch.seq);
    std::string stale_by;
    bool stale = it == items.end();
    for (std::size_t i = 0; !stale && i < std::size(kCompared); ++i)
      if (at(kCompared[i].name) >= 0 && !Same(cell(*ch.was, kCompared[i].name), StoredValue(it->second, i),
                                               kCompared[i].type))
        stale = true;
    if (stale) {
      if (it != items.end()) stale_by = NameOf(c, it->second.by);
      spdlog::info("SetLotItRetiEst {} item {} by {} refused: changed meanwhile (by \"{}\")", who, ch.seq,
                   c.session.operator_code, stale_by);
      return Answer(c, in, Variant(), Variant(), Variant("ATU_BLOQ"), Variant(stale_by));
    }
    if (!it->second.posted.empty())
      throw rpc::ServerError(E::Forbidden, "SetLotItRetiEst: o item de lote " + ch.seq + " do insumo " + who +
                                               " já foi atualizado no estoque");
  }

  // The items after the delta.
  const double now_days = c.NowDays();
  std::set<Position> touched;
  std::vector<std::string> saved;  // inserted or modified, by number
  for (const Change& ch : changes) {
    if (ch.kind == kit::ChangeKind::Deleted) {
      touched.insert(PositionOf(items.at(ch.seq)));
      items.erase(ch.seq);
      continue;
    }
    Item next;
    if (ch.kind == kit::ChangeKind::Modified) {
      next = items.at(ch.seq);
      touched.insert(PositionOf(next));
    } else {
      if (ch.seq.size() != 3 || !std::all_of(ch.seq.begin(), ch.seq.end(), [](char x) { return x >= '0' && x <= '9'; }) ||
          ch.seq == "000")
        Bad("número do item de lote \"" + ch.seq + "\" inválido (três dígitos, de 001 a 999)");
      if (items.count(ch.seq)) Bad("o item de lote " + ch.seq + " do insumo " + who + " já existe");
      next.seq = ch.seq;
      next.manual = TextOf(cell(ch.now, "IDMANUAL")) == "S" ? "S" : "N";
    }
    const kit::ConstRowRef v = ch.now;
    auto text = [&](const char* name, std::string& into) {
      if (at(name) >= 0) into = TextOf(cell(v, name));
    };
    text("IDTPRETEST", next.type);
    next.type = Upper(next.type);
    text("CDALMOXARIFE", next.warehouse);
    text("CDLOCALESTOQ", next.location);
    text("NRLOTEESTQ", next.lot);
    text("NRSUBLOTE", next.sub_lot);
    if (at("DTLANCRETDEV") >= 0) {
      const Variant date = cell(v, "DTLANCRETDEV");
      if (date.IsNull() || !(DaysOf(date) >= 1)) Bad("o item de lote " + ch.seq + " não tem data de lançamento");
      next.date = DaysOf(date);
    }
    if (at("QTRETPROD") >= 0) {
      const Variant q = cell(v, "QTRETPROD");
      next.moved = q.IsNull() ? 0.0 : q.AsFloat();
    }
    for (auto [name, into] : {std::pair{"QTREJRETPROD", &next.withdrawn}, {"QTRETLIQPROD", &next.net},
                              {"VRAPROVPRODRET", &next.approval}, {"QTEXTRETPROD", &next.extra}})
      if (at(name) >= 0) {
        const Variant x = cell(v, name);
        if (!x.IsNull() && !IsNumber(x)) Bad(std::string("valor de tipo inválido em ") + name);
        *into = x.IsNull() ? Variant() : Variant(x.AsFloat());
      }
    if (next.type != "R" && next.type != "D")
      Bad("o tipo de movimento do item de lote " + ch.seq + " deve ser \"R\" ou \"D\"");
    if (next.date < 1) Bad("o item de lote " + ch.seq + " não tem data de lançamento");
    next.by = c.session.operator_code;
    next.recorded = now_days;
    items[next.seq] = next;
    touched.insert(PositionOf(next));
    saved.push_back(next.seq);
  }

  // What the screen checks before posting, checked again.
  auto refuse = [&](const std::string& error) {
    spdlog::info("SetLotItRetiEst {} by {} refused: {}", who, c.session.operator_code, error);
    return Answer(c, in, Variant(), Variant(error), Variant(), Variant());
  };
  const bool tied_to_loss =
      c.db.QueryValue("SELECT COUNT(*) FROM PERDAOP WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ?",
                      {in.branch, in.withdrawal, in.sequence})
          .AsInteger() > 0;
  for (const std::string& seq : saved) {
    const Item& it = items.at(seq);
    if (stock::Millionths(it.moved) <= 0) return refuse("Quantidade movimentada deve ser maior que zero.");
    const std::string access = stock::AccessRefusal(c, in.branch, c.session.operator_code, it.warehouse, it.location);
    if (access == "ALMOX_N_HABIL") return refuse("Almoxarifado parametrizado não habilitado para o operador.");
    if (access == "LOCAL_N_HABIL") return refuse("Localização parametrizado não habilitada para o operador.");
    if (it.type == "D" && tied_to_loss)
      return refuse("Operação Bloqueada! Esta retirada não pode ser uma devolução pois está associada a uma perda.");
    for (const auto& [other_seq, other] : items)
      if (other_seq != seq && other.type == it.type && other.same_position(it))
        return refuse("Retirada/devolução já cadastrada para os mesmos dados de estoque informados.");
  }

  // Returns never above withdrawals at a position, over the order's items
  // of the product: this input's as they will be, the others' as stored.
  for (const Position& p : touched) {
    double withdrawn = 0, returned = 0;
    for (const auto& [seq, it] : items)
      if (PositionOf(it) == p) (it.type == "R" ? withdrawn : returned) += it.moved;
    for (const auto& r : c.db.Query(OrdersItemsAtPosition(c.db.dialect()),
                                    {std::get<0>(p), std::get<1>(p), std::get<2>(p), std::get<3>(p), in.withdrawal,
                                     in.sequence, in.branch, in.order, in.sub_order, in.product}))
      (r[0].AsString() == "R" ? withdrawn : returned) += r[1].AsFloat();
    if (stock::Millionths(returned) <= 0) continue;
    if (stock::Millionths(withdrawn) <= 0) return refuse("N_RETIRADA");
    if (stock::Millionths(returned) > stock::Millionths(withdrawn)) return refuse("DEVOLU>RETIRADA");
  }

  // Everything holds: the lease first (a concurrent taker may have won it
  // since the check above), then the writes.
  auto taken = locks::Take(c.db, lock, c.session.operator_code, c.session.id, c.options.lock_lease_seconds);
  if (!taken.taken) return Answer(c, in, Variant(), Variant(), Variant("OP_BLOQ"), Variant(taken.holder_name));
  c.state.holds_locks = true;
  c.state.last_renewal = c.now;

  int inserted = 0, changed = 0, deleted = 0;
  for (const Change& ch : changes) {
    std::vector<Variant> key = KeyOf(in);
    key.emplace_back(ch.seq);
    if (ch.kind == kit::ChangeKind::Deleted) {
      c.db.Exec("DELETE FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ? "
                "AND NRSEQRETLOTE = ?",
                key);
      ++deleted;
      continue;
    }
    const Item& it = items.at(ch.seq);
    Variant net = it.net;
    if (net.IsNull()) net = Variant(!it.approval.IsNull() && !it.withdrawn.IsNull() ? it.withdrawn.AsFloat() : it.moved);
    const std::vector<Variant> values = {Variant(it.type), Variant(it.warehouse), Variant(it.location), Variant(it.lot),
                                         Variant(it.sub_lot), Variant(it.date), Variant(it.moved),
                                         Variant(it.type == "D" ? it.moved : 0.0),
                                         it.extra.IsNull() ? Variant(0.0) : it.extra, it.withdrawn, net, it.approval,
                                         Variant(it.by), Variant(it.recorded)};
    if (ch.kind == kit::ChangeKind::Inserted) {
      std::vector<Variant> params = key;
      params.insert(params.end(), values.begin(), values.end());
      params.emplace_back(it.manual);
      c.db.Exec(
          "INSERT INTO LOTITRETIEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE, IDTPRETEST, "
          "CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCRETDEV, QTRETPROD, QTDEVRETPROD, QTEXTRETPROD, "
          "QTREJRETPROD, QTRETLIQPROD, VRAPROVPRODRET, CDOPERADORRETI, DTRETIRADA, IDMANUAL) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          params);
      ++inserted;
    } else {
      std::vector<Variant> params = values;
      params.insert(params.end(), key.begin(), key.end());
      c.db.Exec(
          "UPDATE LOTITRETIEST SET IDTPRETEST = ?, CDALMOXARIFE = ?, CDLOCALESTOQ = ?, NRLOTEESTQ = ?, NRSUBLOTE = ?, "
          "DTLANCRETDEV = ?, QTRETPROD = ?, QTDEVRETPROD = ?, QTEXTRETPROD = ?, QTREJRETPROD = ?, QTRETLIQPROD = ?, "
          "VRAPROVPRODRET = ?, CDOPERADORRETI = ?, DTRETIRADA = ? WHERE CDFILIAL = ? AND NRRETEST = ? "
          "AND NRSEQRETPROD = ? AND CDPRODUTO = ? AND NRSEQRETLOTE = ?",
          params);
      ++changed;
    }
  }
  spdlog::info("SetLotItRetiEst {} by {}: {} inserted, {} changed, {} deleted", who, c.session.operator_code, inserted,
               changed, deleted);

  // Other orders holding the positions the saved withdrawals draw on.
  const std::string stock_product = stock::StockProduct(c, in.product);
  db::Rows info;
  std::set<Position> asked;
  for (const std::string& seq : saved) {
    const Item& it = items.at(seq);
    if (it.type != "R" || !asked.insert(PositionOf(it)).second) continue;
    const std::vector<Variant> where = {in.branch,   in.product,     it.warehouse, it.location,
                                        it.lot,      it.sub_lot,     in.order,     in.sub_order};
    auto others = c.db.Query(OthersUnpostedAtPosition(c.db.dialect()), where);
    if (others.empty()) continue;
    double held = 0;
    for (const auto& o : others) held += o[2].AsFloat();
    const double balance = c.db.QueryValue(
                                   "SELECT QTTOTALESTOQ FROM POSIESTOQ WHERE CDFILIAL = ? AND CDPRODUTO = ? "
                                   "AND CDALMOXARIFE = ? AND CDLOCALESTOQ = ? AND NRLOTEESTQ = ? AND NRSUBLOTE = ?",
                                   {in.branch, stock_product, it.warehouse, it.location, it.lot, it.sub_lot})
                               .AsFloat();
    for (const auto& o : others)
      info.push_back({Variant(o[0].AsString() + o[1].AsString()), o[2], Variant(balance - held), Variant(it.lot)});
  }
  Variant info_packet = info.empty() ? Variant() : Variant(MakePacket(rpc::layouts::InfoLote(), info));
  return Answer(c, in, std::move(info_packet), Variant(), Variant(), Variant());
}

}  // namespace server::methods
