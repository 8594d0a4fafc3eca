// The stock update: the guard the screen asks first, the counts behind the
// operator release, the planned-quantity check and the posting itself
// (the validity the order's own lot inherits: semi_finished.cpp).
//
// Rules:
// - An input is open while it has no stock launch (NRLANCESTQ blank) and its
//   water has not been withdrawn (IDAGUARETIRADA "N"); it is posted once it
//   has either.
// - GetValidaRetirada(branch, withdrawal, order, sub-order, cdsInsuPrev):
//   [null, null] when no row of the list is marked (IDCHECK "S");
//   ["OP_BLOQ", holder] while another live session holds the order's edit
//   lock; ["ATU_BLOQ", operator] when a marked input changed since the list
//   was read; else ["OK", the session's operator name].
//   "Changed since read" is judged from what the list carries of each
//   marked input, its posting state: the input no longer exists, or its
//   stored launch number differs from the row's NRLANCESTQ, or its water
//   was withdrawn while the row says it was not, or the row shows it open
//   while one of its lot items carries a launch number. The operator named
//   is the one who last wrote the input (CDOPERULTATU, which a posting
//   sets); empty for an input that is gone. The list carries neither lot
//   items nor a read time, so unposted lot-item edits of others cannot be
//   told from it: those need the edit lock (the OP_BLOQ answer) and are
//   re-read by GetAtualEstoq inside its own transaction.
// - GetCountProdRet: the order's open inputs with a lot item that moves a
//   quantity (the inputs MarcaItem marks, water aside). GetVdEvolEstq: the
//   order's posted inputs. Both one row of one number.
// - GetVdQtPrevDifMov(branch, withdrawal, product, sequence): whether the
//   input's withdrawn minus returned quantity (QTRETPROD of its "R" and "D"
//   lot items) differs from its planned quantity.
// - GetAtualEstoq posts the marked open inputs of the order in one
//   transaction, all or nothing; it needs "ALOP", an order not closed and
//   no other session holding the order's edit lock. Inputs already posted
//   are skipped, so a repeated call posts nothing twice; an open input is
//   posted when it is water or has lot items. A marked open input with
//   neither is a line of the log ("Produto <code> - sem itens de lote..."),
//   so the operator is told it was not posted. In order:
//   1. the checks, each failure one line of the log, composed from the
//      screen's texts; any line answers [log, null, list, null, null] and
//      nothing is posted. On the withdrawals being posted: an expired lot
//      (validity before the item's day), an analysis not released, an
//      analysis expired, an inspection pending. Over the order's posted
//      and posting lot items of each product touched: returns above
//      withdrawals for the product and at each position, and more distinct
//      lots withdrawn than PARAMMAF.NRRETMAXLOT (0 or empty: no limit).
//      Water and products without stock control move no stock and are not
//      checked.
//   2. the positions' rows are locked in key order and the resulting
//      balances computed: the current one, and when the branch keeps stock
//      online every daily one from the item's day on. When any would go
//      below zero and PARAMFILIAL.IDPERMESTNEG is not "S" the answer is
//      [null, products, list, positions, products for the window] and
//      nothing is posted. A position that never held stock has no row to
//      show: its product is listed without positions.
//   3. one launch for the call (dated by its earliest lot item, described
//      by the text sent) with one launch item per lot item of a
//      stock-controlled input, dated by the lot item: a withdrawal leaves
//      stock (-QTRETLIQPROD), a return enters it (+QTRETLIQPROD). The
//      balances move (daily ones at once when IDESTONLINE is "S", else the
//      items wait with IDEVOLESTOQ "N"); the launch number and item go on
//      the lot items, the launch number on the inputs, water inputs get
//      IDAGUARETIRADA "S"; the answer is [null, null, list, null, null].
//   The list answered is the order's stored planned inputs after all this.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "kit/rpc/error.h"
#include "server/db/batch.h"
#include "server/methods/handlers.h"
#include "server/methods/queries.h"
#include "server/methods/stock_order.h"
#include "server/service/locks.h"
#include "server/service/packets.h"
#include "server/service/text.h"
#include "server/stock/ledger.h"
#include "server/stock/positions.h"

namespace server::methods {

namespace {

using kit::Variant;
using E = rpc::ErrorCode;
using rpc::ServerError;

constexpr double kTolerance = 1e-9;
constexpr const char* kOpen = "COALESCE(TRIM(I.NRLANCESTQ), '') = '' AND COALESCE(I.IDAGUARETIRADA, 'N') <> 'S'";
constexpr const char* kPosted = "(COALESCE(TRIM(I.NRLANCESTQ), '') <> '' OR I.IDAGUARETIRADA = 'S')";

std::string Width(std::int64_t n, int w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", w, static_cast<long long>(n));
  return buf;
}

std::string TextOf(const Variant& v) { return v.IsNull() ? std::string() : Trim(v.AsString()); }

// The parts that are not empty, trimmed and joined by one blank.
std::string Join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) {
    std::string t = Trim(p);
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

}  // namespace

namespace stock_order {

OrderRow ReadOrder(Call& c, const std::string& branch, const std::string& order, const std::string& sub) {
  auto r = c.db.QueryRow(
      "SELECT CDFILIAL, NRORDPROD, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, IDSITORDPROD, NRLOTEESTQ, NRSUBLOTE "
      "FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?",
      {Trim(branch), Trim(order), Upper(Trim(sub))});
  if (r.empty())
    throw ServerError(E::NotFound, "ordem de produção " + Trim(branch) + "/" + Trim(order) + Upper(Trim(sub)));
  return {r[0].AsString(), r[1].AsString(), r[2].AsString(), r[3].AsString(), r[4].AsString(),
          r[5].AsString(), TextOf(r[6]),      TextOf(r[7])};
}

void RequireNotClosed(Call& c, const OrderRow& o) {
  if (o.situation == "3")
    throw ServerError(E::Forbidden,
                      std::string(c.method) + ": a ordem de produção " + o.order + o.sub_order + " está encerrada");
}

}  // namespace stock_order

namespace {

using stock_order::OrderRow;
using stock_order::ReadOrder;
using stock_order::RequireNotClosed;

std::vector<Variant> OrderParams(const OrderRow& o) { return {o.branch, o.order, o.sub_order}; }

kit::DataPacket OneNumber(const rpc::WireLayout& layout, std::int64_t n) {
  return MakePacket(layout, {{Variant(static_cast<double>(n))}});
}

using InputKey = std::tuple<std::string, std::string, std::string>;  // NRRETEST, NRSEQRETPROD, CDPRODUTO

// The marked rows of the screen's list, which must all be the order's.
std::set<InputKey> MarkedOf(Call& c, const kit::DataPacket& list, const OrderRow& o) {
  for (const char* f : {"CDFILIAL", "NRRETEST", "NRSEQRETPROD", "CDPRODUTO", "IDCHECK", "NRORDPROD", "NRSUBORDPROD"})
    if (list.FieldIndex(f) < 0)
      throw ServerError(E::BadArguments, std::string(c.method) + ": falta o campo " + f + " de cdsInsuPrev");
  std::set<InputKey> marked;
  for (std::size_t r = 0; r < list.rows.size(); ++r) {
    if (TextOf(list.Value(r, "CDFILIAL")) != o.branch || TextOf(list.Value(r, "NRORDPROD")) != o.order ||
        Upper(TextOf(list.Value(r, "NRSUBORDPROD"))) != o.sub_order)
      throw ServerError(E::BadArguments, std::string(c.method) + ": a lista tem insumos de outra ordem de produção");
    if (TextOf(list.Value(r, "IDCHECK")) != "S") continue;
    marked.insert({TextOf(list.Value(r, "NRRETEST")), TextOf(list.Value(r, "NRSEQRETPROD")),
                   TextOf(list.Value(r, "CDPRODUTO"))});
  }
  return marked;
}

std::string OperatorName(Call& c, const Variant& code) {
  if (code.IsNull() || TextOf(code).empty()) return "";
  auto name = c.db.QueryValue("SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = ?", {TextOf(code)});
  return name.IsNull() ? TextOf(code) : name.AsString();
}

}  // namespace

kit::Variant GetValidaRetirada(Call& c, args::GetValidaRetirada arg) {
  // branch, NRRETEST, order, sub-order, cdsInsuPrev
  spdlog::trace("GetValidaRetirada session={} filial={} ret={} op={}{}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.NRRETEST), c.Text(arg.NRORDPROD),
                c.Text(arg.NRSUBORDPROD));
  const kit::DataPacket& list = c.Packet(arg.cdsInsuPrev);
  const int check = list.FieldIndex("IDCHECK");
  const bool any_marked = check >= 0 && std::any_of(list.rows.begin(), list.rows.end(), [&](kit::ConstRowRef r) {
                            return TextOf(r[static_cast<std::size_t>(check)]) == "S";
                          });
  if (!any_marked) return Variant::Array{Variant(), Variant()};
  const OrderRow o = ReadOrder(c, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  const auto holder = locks::OtherHolder(c.db, {o.branch, o.order, o.sub_order}, c.session.id);
  if (!holder.holder_code.empty()) return Variant::Array{Variant("OP_BLOQ"), Variant(holder.holder_name)};
  MarkedOf(c, list, o);  // the whole list is the order's
  for (std::size_t r = 0; r < list.rows.size(); ++r) {
    if (TextOf(list.Value(r, "IDCHECK")) != "S") continue;
    const std::vector<Variant> key = {o.branch, TextOf(list.Value(r, "NRRETEST")),
                                      TextOf(list.Value(r, "NRSEQRETPROD")), TextOf(list.Value(r, "CDPRODUTO"))};
    auto stored = c.db.QueryRow(
        "SELECT I.NRLANCESTQ, I.IDAGUARETIRADA, I.CDOPERULTATU, (SELECT COUNT(*) FROM LOTITRETIEST L "
        "WHERE L.CDFILIAL = I.CDFILIAL AND L.NRRETEST = I.NRRETEST AND L.NRSEQRETPROD = I.NRSEQRETPROD "
        "AND L.CDPRODUTO = I.CDPRODUTO AND COALESCE(TRIM(L.NRLANCESTQ), '') <> '') FROM ITRETIRADAEST I "
        "WHERE I.CDFILIAL = ? AND I.NRRETEST = ? AND I.NRSEQRETPROD = ? AND I.CDPRODUTO = ?",
        key);
    std::string why;
    if (stored.empty()) {
      why = "removido";
    } else {
      const std::string read_launch = TextOf(list.Value(r, "NRLANCESTQ"));
      const bool read_water = TextOf(list.Value(r, "IDAGUARETIRADA")) == "S";
      if (TextOf(stored[0]) != read_launch)
        why = "lançamento " + TextOf(stored[0]);
      else if (TextOf(stored[1]) == "S" && !read_water)
        why = "água retirada";
      else if (read_launch.empty() && !read_water && stored[3].AsInteger() > 0)
        why = "itens de lote lançados";
    }
    if (why.empty()) continue;
    const std::string by = stored.empty() ? std::string() : OperatorName(c, stored[2]);
    spdlog::info("GetValidaRetirada of {}: input {}/{} {} changed since read ({}) by \"{}\"", c.session.operator_code,
                 key[1].AsString(), key[2].AsString(), key[3].AsString(), why, by);
    return Variant::Array{Variant("ATU_BLOQ"), Variant(by)};
  }
  return Variant::Array{Variant("OK"), Variant(c.session.operator_name)};
}

kit::Variant GetCountProdRet(Call& c, args::GetCountProdRet arg) {
  // branch, order, sub-order
  spdlog::trace("GetCountProdRet session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  const OrderRow o = ReadOrder(c, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  auto n = c.db.QueryValue(std::string("SELECT COUNT(*) FROM ITRETIRADAEST I WHERE I.CDFILIAL = ? AND I.NRORDPROD = ? "
                                       "AND I.NRSUBORDPROD = ? AND ") +
                               kOpen +
                               " AND EXISTS (SELECT 1 FROM LOTITRETIEST L WHERE L.CDFILIAL = I.CDFILIAL "
                               "AND L.NRRETEST = I.NRRETEST AND L.NRSEQRETPROD = I.NRSEQRETPROD "
                               "AND L.CDPRODUTO = I.CDPRODUTO "
                               "AND (COALESCE(L.QTRETPROD, 0) <> 0 OR COALESCE(L.QTDEVRETPROD, 0) <> 0))",
                           OrderParams(o));
  return MakePacket(rpc::layouts::CountProdRet(), {{Variant(static_cast<double>(n.AsInteger()))}});
}

kit::Variant GetVdEvolEstq(Call& c, args::GetVdEvolEstq arg) {
  // branch, order, sub-order
  spdlog::trace("GetVdEvolEstq session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  const OrderRow o = ReadOrder(c, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  auto n = c.db.QueryValue(std::string("SELECT COUNT(*) FROM ITRETIRADAEST I WHERE I.CDFILIAL = ? AND I.NRORDPROD = ? "
                                       "AND I.NRSUBORDPROD = ? AND ") +
                               kPosted,
                           OrderParams(o));
  return OneNumber(rpc::layouts::VdEvolEstq(), n.AsInteger());
}

kit::Variant GetVdQtPrevDifMov(Call& c, args::GetVdQtPrevDifMov arg) {
  // branch, NRRETEST, product, NRSEQRETPROD
  spdlog::trace("GetVdQtPrevDifMov session={} filial={} ret={} seq={} prod={}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.NRRETEST),
                c.Text(arg.NRSEQRETPROD), c.Text(arg.CDPRODUTO));
  const std::vector<Variant> key = {Trim(c.Text(arg.CDFILIAL)), Trim(c.Text(arg.NRRETEST)), Trim(c.Text(arg.NRSEQRETPROD)), Trim(c.Text(arg.CDPRODUTO))};
  auto r = c.db.QueryRow(
      "SELECT I.QTPRERETPROD, (SELECT COALESCE(SUM(CASE WHEN L.IDTPRETEST = 'D' THEN -L.QTRETPROD "
      "ELSE L.QTRETPROD END), 0) FROM LOTITRETIEST L WHERE L.CDFILIAL = I.CDFILIAL AND L.NRRETEST = I.NRRETEST "
      "AND L.NRSEQRETPROD = I.NRSEQRETPROD AND L.CDPRODUTO = I.CDPRODUTO) FROM ITRETIRADAEST I "
      "WHERE I.CDFILIAL = ? AND I.NRRETEST = ? AND I.NRSEQRETPROD = ? AND I.CDPRODUTO = ?",
      key);
  if (r.empty())
    throw ServerError(E::NotFound, "insumo " + key[1].AsString() + "/" + key[2].AsString() + " " + key[3].AsString());
  const double planned = r[0].IsNull() ? 0.0 : r[0].AsFloat(), moved = r[1].AsFloat();
  return Variant(std::fabs(moved - planned) > kTolerance * std::max(1.0, std::fabs(planned)));
}

// ---------------------------------------------------------------------------
// GetAtualEstoq

namespace {

// The screen's words, in the order it sends them.
constexpr const char* kNoLotItems = "sem itens de lote: nada a atualizar no estoque.";

struct Texts {
  std::string qtmov_qtret, product, expired, lot, analysis_expired, analysis_of, not_released, returns_above,
      inspection, not_allowed, lots;
};

struct LotItem {
  InputKey input;
  std::string sequence, type;
  ledger::Position position;  // under the stock product
  double day = 0, quantity = 0;  // QTRETLIQPROD, unsigned
  bool posted = false;
  double Signed() const { return type == "D" ? quantity : -quantity; }
};

struct Input {
  InputKey key;
  bool open = false, water = false, controlled = true;
  std::string stock_product;
  double planned = 0;
  std::vector<std::size_t> items;  // into the order's lot items
};

struct ProductInfo {
  std::string tree, name;
};

struct LotInfo {
  bool found = false;
  Variant validity, analysis_validity;
  bool released = true, inspection_pending = false;
  // Nothing to say of a withdrawal of it on `day`.
  bool Clean(double day) const {
    return (validity.IsNull() || std::floor(validity.AsFloat() + 1e-9) >= day) && released &&
           (analysis_validity.IsNull() || std::floor(analysis_validity.AsFloat() + 1e-9) >= day) &&
           !inspection_pending;
  }
};

std::string LotLabel(const ledger::Position& p) {
  return p.lot.empty() ? std::string() : p.lot + (p.sub_lot.empty() ? "" : "/" + p.sub_lot);
}

// The reads and decisions of one posting.
class Posting {
 public:
  Posting(Call& c, const OrderRow& o, Texts t) : c_(c), o_(o), t_(std::move(t)) {}

  // Every input of the order locked in key order (PostgreSQL; SQLite's
  // writer holds the file): two postings of one order take turns, and the
  // second finds the first one's launches. Before the list is read.
  void Lock() {
    if (c_.db.dialect().is_sqlite()) return;
    c_.db.Query("SELECT NRRETEST FROM ITRETIRADAEST WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ? "
                "ORDER BY NRRETEST, NRSEQRETPROD, CDPRODUTO" +
                    std::string(c_.db.dialect().ForUpdate()),
                OrderParams(o_));
  }

  // The order's inputs from its list as stored (read after Lock), their
  // products' stock product and control, and their lot items.
  void Load(const std::set<InputKey>& marked, const kit::DataPacket& list) {
    const int withdrawal = list.FieldIndex("NRRETEST"), sequence = list.FieldIndex("NRSEQRETPROD"),
              product = list.FieldIndex("CDPRODUTO"), launch = list.FieldIndex("NRLANCESTQ"),
              water_out = list.FieldIndex("IDAGUARETIRADA"), water = list.FieldIndex("IDPRODAGUA"),
              planned = list.FieldIndex("QTPRERETPROD");
    auto cell = [&](kit::ConstRowRef row, int field) { return row[static_cast<std::size_t>(field)].ToVariant(); };
    std::set<std::string> products;
    for (kit::ConstRowRef row : list.rows) {
      Input in;
      in.key = {cell(row, withdrawal).AsString(), cell(row, sequence).AsString(), cell(row, product).AsString()};
      in.open = TextOf(cell(row, launch)).empty() && TextOf(cell(row, water_out)) != "S";
      in.water = TextOf(cell(row, water)) == "S";
      const Variant quantity = cell(row, planned);
      in.planned = quantity.IsNull() ? 0.0 : quantity.AsFloat();
      products.insert(std::get<2>(in.key));
      inputs_.push_back(std::move(in));
    }
    // In key order, byte by byte: the order launch items are numbered in.
    std::sort(inputs_.begin(), inputs_.end(), [](const Input& a, const Input& b) { return a.key < b.key; });
    const std::vector<std::string> codes(products.begin(), products.end());
    std::map<std::string, std::pair<std::string, bool>> stock;  // product -> stock product, controlled
    for (const auto& r : db::QueryBatched(
             c_.db,
             "SELECT P.CDPRODUTO, COALESCE(NULLIF(TRIM(P.CDPRODESTO), ''), P.CDPRODUTO), COALESCE(F.IDCNTRESTOQ, 'S') "
             "FROM (VALUES ",
             ") AS V CROSS JOIN PRODUTO P LEFT JOIN PRODFILI F ON F.CDFILIAL = V.column2 AND F.CDPRODUTO = "
             "P.CDPRODUTO WHERE P.CDPRODUTO = V.column1",
             "(?, ?)", codes.size(),
             [&](std::size_t i, std::vector<Variant>& out) { out.insert(out.end(), {codes[i], o_.branch}); },
             db::Repeat::Last))
      stock[r[0].AsString()] = {r[1].AsString(), TextOf(r[2]) != "N"};
    std::map<InputKey, std::size_t> index;
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      Input& in = inputs_[i];
      const auto& [stock_product, controlled] = stock[std::get<2>(in.key)];
      in.stock_product = stock_product;
      in.controlled = controlled && !in.water;
      index[in.key] = i;
    }
    // The lot items of the inputs' withdrawals, each withdrawal's a range of
    // the key rather than one look-up per input; those of inputs not the
    // order's are passed over below.
    std::set<std::string> withdrawals;
    for (const Input& in : inputs_) withdrawals.insert(std::get<0>(in.key));
    const std::vector<std::string> ranges(withdrawals.begin(), withdrawals.end());
    auto items = db::QueryBatched(
        c_.db,
        "SELECT L.NRRETEST, L.NRSEQRETPROD, L.CDPRODUTO, L.NRSEQRETLOTE, L.IDTPRETEST, L.CDALMOXARIFE, "
        "L.CDLOCALESTOQ, L.NRLOTEESTQ, L.NRSUBLOTE, L.DTLANCRETDEV, L.QTRETLIQPROD, L.NRLANCESTQ FROM (VALUES ",
        ") AS V CROSS JOIN LOTITRETIEST L WHERE L.CDFILIAL = V.column1 AND L.NRRETEST = V.column2 "
        "ORDER BY L.NRRETEST, L.NRSEQRETPROD, L.CDPRODUTO, L.NRSEQRETLOTE",
        "(?, ?)", ranges.size(),
        [&](std::size_t i, std::vector<Variant>& out) { out.insert(out.end(), {o_.branch, ranges[i]}); });
    for (const auto& r : items) {
      auto at = index.find({r[0].AsString(), r[1].AsString(), r[2].AsString()});
      if (at == index.end()) continue;
      Input& in = inputs_[at->second];
      LotItem it;
      it.input = in.key;
      it.sequence = r[3].AsString();
      it.type = Upper(TextOf(r[4]));
      it.position = {o_.branch, in.stock_product, r[5].AsString(), r[6].AsString(), r[7].AsString(), r[8].AsString()};
      it.day = std::floor(r[9].AsFloat() + 1e-9);
      it.quantity = r[10].IsNull() ? 0.0 : r[10].AsFloat();
      it.posted = !TextOf(r[11]).empty();
      in.items.push_back(items_.size());
      items_.push_back(std::move(it));
    }
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      const Input& in = inputs_[i];
      if (!in.open || !marked.count(in.key)) continue;
      if (!in.water && in.items.empty()) {
        bare_.push_back(i);  // nothing to post: said in the log, never passed over
        continue;
      }
      to_post_.push_back(i);
    }
  }

  bool Empty() const { return to_post_.empty() && bare_.empty(); }

  // 1. The checks; the log lines, empty when the posting may go on.
  std::vector<std::string> Check() {
    std::vector<std::string> log;
    std::set<std::string> seen;
    auto add = [&](std::string line) {
      if (seen.insert(line).second) log.push_back(std::move(line));
    };
    for (std::size_t i : bare_)
      add(Join({t_.product, Product(std::get<2>(inputs_[i].key)).tree, "-", kNoLotItems}));
    // The lots of the withdrawals being posted, read together.
    std::vector<const LotItem*> withdrawn;
    for (std::size_t i : to_post_) {
      const Input& in = inputs_[i];
      if (!in.controlled) continue;
      for (std::size_t k : in.items) {
        const LotItem& it = items_[k];
        if (!it.posted && it.type == "R" && !it.position.lot.empty()) withdrawn.push_back(&it);
      }
    }
    ReadLots(withdrawn);
    for (const LotItem* at : withdrawn) {
      const LotItem& it = *at;
      const LotInfo& lot = lots_.at(std::make_tuple(it.position.product, it.position.lot, it.position.sub_lot));
      if (!lot.found || lot.Clean(it.day)) continue;
      const std::string product = Product(it.position.product).tree, label = LotLabel(it.position);
      if (!lot.validity.IsNull() && std::floor(lot.validity.AsFloat() + 1e-9) < it.day)
        add(Join({t_.product, product, "-", t_.lot, label, t_.expired, "(" + FormatDate(lot.validity.AsFloat()) + ")."}));
      if (!lot.released) add(Join({t_.analysis_of, product, "-", t_.lot, label, t_.not_released + "."}));
      if (!lot.analysis_validity.IsNull() && std::floor(lot.analysis_validity.AsFloat() + 1e-9) < it.day)
        add(Join({t_.product, product, "-", t_.lot, label, t_.analysis_expired,
                  FormatDate(lot.analysis_validity.AsFloat()) + "."}));
      if (lot.inspection_pending) add(Join({t_.inspection, product, "-", t_.lot, label, t_.not_released + "."}));
    }
    // Returns and lots over the order's posted and posting lot items, for
    // the products this posting moves.
    std::set<std::string> returning, withdrawing;
    for (std::size_t i : to_post_) {
      if (!inputs_[i].controlled) continue;
      for (std::size_t k : inputs_[i].items) {
        if (items_[k].posted) continue;
        (items_[k].type == "D" ? returning : withdrawing).insert(items_[k].position.product);
      }
    }
    std::set<std::size_t> posting(to_post_.begin(), to_post_.end());
    struct Totals {
      double out = 0, back = 0;
    };
    std::map<std::string, Totals> by_product;
    std::map<ledger::Position, Totals, ledger::PositionOrder> by_position;
    std::map<std::string, std::set<std::pair<std::string, std::string>>> lots_of;
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      const Input& in = inputs_[i];
      if (!in.controlled) continue;
      for (std::size_t k : in.items) {
        const LotItem& it = items_[k];
        if (!it.posted && !posting.count(i)) continue;
        Totals& p = by_product[it.position.product];
        Totals& q = by_position[it.position];
        (it.type == "D" ? p.back : p.out) += it.quantity;
        (it.type == "D" ? q.back : q.out) += it.quantity;
        if (it.type == "R" && !it.position.lot.empty()) lots_of[it.position.product].insert({it.position.lot, it.position.sub_lot});
      }
    }
    for (const std::string& product : returning) {
      const Totals& p = by_product[product];
      auto tree = [&] { return Product(product).tree; };
      if (p.back > p.out + kTolerance) add(Join({t_.product, tree() + ":", t_.qtmov_qtret}));
      for (const auto& [pos, q] : by_position) {
        if (pos.product != product || !(q.back > q.out + kTolerance)) continue;
        add(Join({t_.product, tree(), pos.lot.empty() ? "" : "-", pos.lot.empty() ? "" : t_.lot, LotLabel(pos),
                  "(" + pos.warehouse + "/" + pos.location + "):", t_.returns_above}));
      }
    }
    const int max_lots = Params().max_lots;
    if (max_lots > 0)
      for (const std::string& product : withdrawing)
        if (static_cast<int>(lots_of[product].size()) > max_lots)
          add(Join({t_.product, Product(product).tree + ":", t_.not_allowed, std::to_string(max_lots), t_.lots}));
    return log;
  }

  // 2. and 3. Posts, or answers the irregular lists and posts nothing;
  // answers whether it posted, and sets its changes on `list` (the order's
  // inputs as read before it). On PostgreSQL the balance rows every poster
  // of these positions shares are locked last, in key order, and held only
  // for the check and their own updates: the launch number, the launch's
  // header and items and the write-back to the order's own rows come
  // first, under a savepoint that the irregular answer rolls back.
  bool Post(const std::string& description, Variant::Array& answer, kit::DataPacket& list) {
    const bool online = Params().online, permit_negative = Params().permit_negative;
    const Variant me(c_.session.operator_code);
    std::vector<ledger::Movement> movements;
    std::vector<std::size_t> launched;  // lot items, in launch-item order
    ledger::Launch launch{o_.branch, 0, description, c_.session.operator_code, c_.NowDays(), {}};
    bool needs_launch = false;
    for (std::size_t i : to_post_) {
      if (inputs_[i].water) continue;
      needs_launch = true;
      if (!inputs_[i].controlled) continue;
      for (std::size_t k : inputs_[i].items) {
        const LotItem& it = items_[k];
        if (it.posted) continue;
        movements.push_back({it.position, it.day, it.Signed()});
        launch.items.push_back({it.position, it.Signed(), 0.0, it.day});
        launched.push_back(k);
        if (launch.date == 0 || it.day < launch.date) launch.date = it.day;
      }
    }
    if (launch.date == 0) launch.date = std::floor(c_.NowDays());

    std::string number;
    std::vector<ledger::Position> created;
    // The launch number and header, the write-back, the positions' rows and
    // the launch items: none of them needs the balances.
    auto write = [&] {
      if (needs_launch) number = ledger::Open(c_.db, launch);
      WriteBack(number, launched);
      std::vector<ledger::Position> positions;
      for (const auto& m : movements) positions.push_back(m.position);
      created = ledger::CreatePositions(c_.db, positions);
      if (needs_launch) ledger::WriteItems(c_.db, launch, number, online);
    };
    ledger::Projection projection;
    auto regular = [&] {
      projection = ledger::LockAndProject(c_.db, movements, online, created);
      std::vector<const ledger::Outlook*> irregular;
      if (!permit_negative)
        for (const auto& o : projection.outlooks)
          if (o.lowest_after < -kTolerance) irregular.push_back(&o);
      if (!irregular.empty()) Irregular(irregular, answer);
      return irregular.empty();
    };
    if (c_.db.dialect().is_sqlite()) {
      // One writer holds the whole file: the check comes first, and a
      // refused posting has written nothing, with no savepoint to keep
      // (SQLite copies aside every page a savepoint's statements change).
      if (!regular()) return false;
      write();
    } else {
      c_.db.Raw("SAVEPOINT POSTING");
      write();
      if (!regular()) {
        c_.db.Raw("ROLLBACK TO SAVEPOINT POSTING");
        return false;
      }
    }
    if (needs_launch) ledger::MoveBalances(c_.db, launch, online, &projection.daily);
    // The savepoint is left to the commit, which releases it: one round trip less.
    MarkPosted(list, number);
    spdlog::info("GetAtualEstoq {}/{}{} by {}: {} inputs posted, launch {} with {} items", o_.branch, o_.order,
                 o_.sub_order, c_.session.operator_code, to_post_.size(), number.empty() ? "-" : number,
                 launched.size());
    return true;
  }

  // The launch number on the lot items and inputs being posted, the water
  // withdrawn, in a few statements of many rows rather than one per row.
  void WriteBack(const std::string& number, const std::vector<std::size_t>& launched) {
    const Variant me(c_.session.operator_code);
    std::map<std::size_t, std::string> item_no;
    for (std::size_t n = 0; n < launched.size(); ++n) item_no[launched[n]] = Width(static_cast<std::int64_t>(n + 1), 4);
    std::vector<std::size_t> items, inputs, water;
    for (std::size_t i : to_post_) {
      const Input& in = inputs_[i];
      if (in.water) {
        water.push_back(i);
        continue;
      }
      inputs.push_back(i);
      for (std::size_t k : in.items)
        if (!items_[k].posted) items.push_back(k);
    }
    db::ExecBatched(
        c_.db, "UPDATE LOTITRETIEST SET NRLANCESTQ = ?, NRSEQUITEM = V.column5 FROM (VALUES ",
        ") AS V WHERE LOTITRETIEST.CDFILIAL = ? AND LOTITRETIEST.NRRETEST = V.column1 AND "
        "LOTITRETIEST.NRSEQRETPROD = V.column2 AND LOTITRETIEST.CDPRODUTO = V.column3 AND "
        "LOTITRETIEST.NRSEQRETLOTE = V.column4",
        5, items.size(),
        [&](std::size_t n, std::vector<Variant>& out) {
          const LotItem& it = items_[items[n]];
          auto at = item_no.find(items[n]);
          out.insert(out.end(), {std::get<0>(it.input), std::get<1>(it.input), std::get<2>(it.input), it.sequence,
                                 at == item_no.end() ? Variant() : Variant(at->second)});
        },
        {number}, {o_.branch});
    auto update_inputs = [&](const char* set, const std::vector<std::size_t>& which,
                             const std::vector<Variant>& values) {
      db::ExecBatched(
          c_.db, std::string("UPDATE ITRETIRADAEST SET ") + set + " FROM (VALUES ",
          ") AS V WHERE ITRETIRADAEST.CDFILIAL = ? AND ITRETIRADAEST.NRRETEST = V.column1 AND "
          "ITRETIRADAEST.NRSEQRETPROD = V.column2 AND ITRETIRADAEST.CDPRODUTO = V.column3",
          3, which.size(),
          [&](std::size_t n, std::vector<Variant>& out) {
            const InputKey& key = inputs_[which[n]].key;
            out.insert(out.end(), {std::get<0>(key), std::get<1>(key), std::get<2>(key)});
          },
          values, {o_.branch});
    };
    update_inputs("NRLANCESTQ = ?, CDOPERULTATU = ?", inputs, {number, me});
    update_inputs("IDAGUARETIRADA = 'S', CDOPERULTATU = ?", water, {me});
  }

  // What the write-back changed, on the list read before it: the order's
  // inputs were locked by Load, so nothing else changed them meanwhile.
  void MarkPosted(kit::DataPacket& list, const std::string& number) const {
    const int withdrawal = list.FieldIndex("NRRETEST"), sequence = list.FieldIndex("NRSEQRETPROD"),
              product = list.FieldIndex("CDPRODUTO"), launch = list.FieldIndex("NRLANCESTQ"),
              water = list.FieldIndex("IDAGUARETIRADA");
    std::map<InputKey, const Input*> posted;
    for (std::size_t i : to_post_) posted[inputs_[i].key] = &inputs_[i];
    for (kit::RowRef row : list.rows) {
      auto at = posted.find({TextOf(row[static_cast<std::size_t>(withdrawal)].ToVariant()),
                             TextOf(row[static_cast<std::size_t>(sequence)].ToVariant()),
                             TextOf(row[static_cast<std::size_t>(product)].ToVariant())});
      if (at == posted.end()) continue;
      if (at->second->water)
        row[static_cast<std::size_t>(water)] = Variant("S");
      else
        row[static_cast<std::size_t>(launch)] = Variant(number);
    }
  }

 private:
  const ProductInfo& Product(const std::string& code) {
    auto it = products_.find(code);
    if (it != products_.end()) return it->second;
    if (coded_ < 0) coded_ = UsesCodedNames(c_) ? 1 : 0;
    auto r = c_.db.QueryRow(std::string("SELECT CDARVPROD, ") +
                                (coded_ ? "COALESCE(NMFANTPROD, NMPRODUTO)" : "NMPRODUTO") +
                                " FROM PRODUTO WHERE CDPRODUTO = ?",
                            {code});
    ProductInfo info{r.empty() ? code : TextOf(r[0]), r.empty() ? "" : TextOf(r[1])};
    if (info.tree.empty()) info.tree = code;
    return products_.emplace(code, std::move(info)).first->second;
  }

  // The lots of these lot items, in one statement per 64 lots; a lot
  // without a row is not found.
  void ReadLots(const std::vector<const LotItem*>& items) {
    std::vector<std::tuple<std::string, std::string, std::string>> keys;
    for (const LotItem* it : items) {
      auto key = std::make_tuple(it->position.product, it->position.lot, it->position.sub_lot);
      if (lots_.emplace(key, LotInfo{}).second) keys.push_back(key);
    }
    for (const auto& r : db::QueryBatched(
             c_.db,
             "SELECT LOTE.CDPRODUTO, LOTE.NRLOTEESTQ, LOTE.NRSUBLOTE, LOTE.DTVALILOTE, LOTE.DTVALIANALISE, "
             "LOTE.IDANALIBERADA, LOTE.IDINSPPEND FROM (VALUES ",
             ") AS V CROSS JOIN LOTE WHERE LOTE.CDFILIAL = V.column1 AND LOTE.CDPRODUTO = V.column2 AND "
             "LOTE.NRLOTEESTQ = V.column3 AND LOTE.NRSUBLOTE = V.column4",
             "(?, ?, ?, ?)", keys.size(),
             [&](std::size_t i, std::vector<Variant>& out) {
               out.insert(out.end(), {o_.branch, std::get<0>(keys[i]), std::get<1>(keys[i]), std::get<2>(keys[i])});
             },
             db::Repeat::Last)) {
      LotInfo& info = lots_[std::make_tuple(r[0].AsString(), r[1].AsString(), r[2].AsString())];
      info.found = true;
      info.validity = r[3];
      info.analysis_validity = r[4];
      info.released = TextOf(r[5]) == "S";
      info.inspection_pending = TextOf(r[6]) == "S";
    }
  }

  // The branch's parameters the posting goes by, read once in one statement.
  struct BranchParams {
    bool online = false, permit_negative = false;
    int max_lots = 0;  // 0: no limit
  };
  const BranchParams& Params() {
    if (params_) return *params_;
    auto r = c_.db.QueryRow(
        "SELECT (SELECT IDESTONLINE FROM PARAMFILIAL WHERE CDFILIAL = ?), (SELECT IDPERMESTNEG FROM PARAMFILIAL "
        "WHERE CDFILIAL = ?), (SELECT NRRETMAXLOT FROM PARAMMAF WHERE CDFILIAL = ? LIMIT 1)",
        {o_.branch, o_.branch, o_.branch});
    BranchParams p;
    p.online = TextOf(r[0]) == "S";
    p.permit_negative = TextOf(r[1]) == "S";
    const std::string lots = TextOf(r[2]);
    if (!lots.empty() && lots.find_first_not_of("0123456789") == std::string::npos) p.max_lots = std::stoi(lots);
    return *(params_ = p);
  }

  std::string Described(const char* table, const char* name_col, const char* where, const std::vector<Variant>& key,
                        const std::string& code) {
    auto v = c_.db.QueryValue(std::string("SELECT ") + name_col + " FROM " + table + " WHERE " + where, key);
    return v.IsNull() ? code : code + " - " + v.AsString();
  }

  void Irregular(const std::vector<const ledger::Outlook*>& irregular, Variant::Array& answer) {
    const std::string branch = Described("FILIAL", "NMFILIAL", "CDFILIAL = ?", {o_.branch}, o_.branch);
    std::map<std::string, double> planned;
    for (std::size_t i : to_post_) planned[inputs_[i].stock_product] += inputs_[i].planned;
    struct Sum {
      double stock = 0, moved = 0;
    };
    std::map<std::string, Sum> products;
    db::Rows positions;
    for (const ledger::Outlook* o : irregular) {
      const auto& p = o->position;
      Sum& s = products[p.product];
      s.stock += o->current;
      s.moved += -o->net;
      if (!o->exists) continue;  // never stocked: nothing to show
      const ProductInfo& info = Product(p.product);
      positions.push_back(
          {branch, info.tree + " - " + info.name,
           Described("ALMOXARIFE", "DSALMOXARIFE", "CDFILIAL = ? AND CDALMOXARIFE = ?", {p.branch, p.warehouse},
                     p.warehouse),
           Described("LOCALESTOQ", "DSLOCALESTOQ", "CDFILIAL = ? AND CDALMOXARIFE = ? AND CDLOCALESTOQ = ?",
                     {p.branch, p.warehouse, p.location}, p.location),
           p.lot, p.sub_lot, o->on_first_day, planned[p.product], -o->net, Variant(), p.product});
    }
    db::Rows est, prod;
    for (const auto& [code, s] : products) {
      const ProductInfo& info = Product(code);
      est.push_back({o_.branch, code, info.tree, info.name, s.stock, s.moved});
      prod.push_back({branch, info.tree, info.name, planned[code], code});
    }
    spdlog::info("GetAtualEstoq {}/{}{} by {} refused: {} products, {} positions would turn irregular", o_.branch,
                 o_.order, o_.sub_order, c_.session.operator_code, products.size(), positions.size());
    answer[1] = Variant(MakePacket(rpc::layouts::ProdEstIrreg(), est));
    answer[3] = Variant(MakePacket(rpc::layouts::IrregEst(), positions));
    answer[4] = Variant(MakePacket(rpc::layouts::ProdIrreg(), prod));
  }

  Call& c_;
  const OrderRow& o_;
  Texts t_;
  std::vector<Input> inputs_;
  std::vector<LotItem> items_;
  std::vector<std::size_t> to_post_;
  std::vector<std::size_t> bare_;  // marked, open, not water, without lot items
  std::map<std::string, ProductInfo> products_;
  std::map<std::tuple<std::string, std::string, std::string>, LotInfo> lots_;
  int coded_ = -1;
  std::optional<BranchParams> params_;
};

}  // namespace

kit::Variant GetAtualEstoq(Call& c, args::GetAtualEstoq arg) {
  // host branch, launch description, cdsInsuPrev, order, sub-order, the texts
  // of "QtMov<QtREt", "Produto", "DATA", "Lote", "ANALISE", "ANAPROD",
  // "N_LIB", operator, the texts of "DEVOLU>RETIRADA", "INSP_PEN",
  // "nao_permitida", "lotes"
  spdlog::trace("GetAtualEstoq session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  c.RequireSelf(arg.CDOPERADOR);
  c.RequirePermission("ALOP");
  const kit::DataPacket& list = c.Packet(arg.cdsInsuPrev);
  // The order's branch is its inputs'; the host's when the list is empty.
  std::string branch = Trim(c.Text(arg.CDFILIAL));
  if (!list.rows.empty() && list.FieldIndex("CDFILIAL") >= 0) branch = TextOf(list.Value(0, "CDFILIAL"));
  const OrderRow o = ReadOrder(c, branch, c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  RequireNotClosed(c, o);
  const auto holder = locks::OtherHolder(c.db, {o.branch, o.order, o.sub_order}, c.session.id);
  if (!holder.holder_code.empty())
    throw ServerError(E::Forbidden, "GetAtualEstoq: a ordem de produção " + o.order + o.sub_order +
                                        " já está sendo alterada pelo usuário " + holder.holder_name);
  const std::string description = CutText(Trim(c.Text(arg.DSLANCTOEST)), 80);
  if (description.empty()) throw ServerError(E::BadArguments, "GetAtualEstoq: a descrição do lançamento está vazia");
  const std::set<InputKey> marked = MarkedOf(c, list, o);

  Posting posting(c, o,
                  Texts{c.Text(arg.DSQTMOVQTRET), c.Text(arg.DSPRODUTO), c.Text(arg.DSDATA), c.Text(arg.DSLOTE), c.Text(arg.DSANALISE), c.Text(arg.DSANAPROD), c.Text(arg.DSNLIB), c.Text(arg.DSDEVOLURETIRADA),
                        c.Text(arg.DSINSPPEN), c.Text(arg.DSNAOPERMITIDA), c.Text(arg.DSLOTES)});
  posting.Lock();
  // The list answered is the order's stored inputs after the posting: read
  // here, before the posting takes the balance rows, and given its changes;
  // the posting reads its inputs from it.
  kit::DataPacket list_after = PlannedInputs(c, {o.branch, o.order, o.sub_order});
  posting.Load(marked, list_after);
  Variant::Array answer(5);
  if (!posting.Empty()) {
    const auto log = posting.Check();
    if (!log.empty()) {
      db::Rows rows;
      for (const auto& line : log) rows.push_back({Variant(line)});
      spdlog::info("GetAtualEstoq {}/{}{} by {} refused: {} inconsistencies", o.branch, o.order, o.sub_order,
                   c.session.operator_code, log.size());
      answer[0] = Variant(MakePacket(rpc::layouts::LogErro(), rows));
    } else {
      posting.Post(description, answer, list_after);
    }
  }
  answer[2] = Variant(std::move(list_after));
  return Variant(std::move(answer));
}

}  // namespace server::methods
