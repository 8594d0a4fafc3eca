// Writes of planned inputs: numbering a new withdrawal, its header, the
// delta of the planned-input list, and the lot items proposed for a new
// input.
//
// Rules:
// - Every method here writes: the maintenance permission "ALOP" is required,
//   and an order in situation "3" (closed) is never changed.
// - GetPrxRetiEsto hands out the branch's next withdrawal number from the
//   "RETIRADAEST" sequence (the one the order explosion numbers with), ten
//   digits; a number already used by a header made outside the sequence is
//   skipped, so no number is ever handed out twice.
// - GetSeqItemRetEst creates the header of a number the sequence handed out
//   (never one beyond it) for the order, stage, sector, cost centre and date
//   sent, and answers the highest NRSEQRETPROD of the withdrawal ("0000"
//   when it has none). A header that exists must be the same order's.
// - SetUp_RetiradaEsto rewrites the header's stage, sector, cost centre and
//   date; the header must be the order's.
// - SetInsuPrev applies the delta of cdsInsuPrev after checking all of it:
//   * every modified or deleted row must still hold its original values in
//     the stored columns; otherwise nothing is written and the answer is
//     ["ATU_BLOQ", name of the operator who changed it last] (empty name
//     when the input no longer exists);
//   * inserted inputs start open (no launch, water not withdrawn);
//   * a modified input changes only its editable columns (stage, product,
//     planned quantity, date, sector, cost centre, withdrawal type,
//     proportion); its product only while it has no lot items; the marks
//     (IDCHECK) and the names are never stored, and a row whose editable
//     columns did not change (a mark) writes nothing;
//   * a changed or deleted input must be open; a deleted one must have no
//     posted lot item and no production loss (PERDAOP) tied to it, and its
//     unposted lot items go with it, unless another session holds the
//     order's edit lock (["OP_BLOQ", holder]);
//   * the null list ("VRPROPORINSU|...") sets those columns to null on the
//     inserted rows and the changed ones;
//   * answers [null, null] when applied.
// - AtuRetirada proposes the lot items of a new input that has none: for
//   water, a product without stock control, or a return-type withdrawal
//   none; when the product-branch setting names a warehouse (location) the
//   operator may not use it answers "ALMOX_N_HABIL" ("LOCAL_N_HABIL");
//   otherwise it takes the planned quantity from the positions of the
//   setting's warehouse/location (any the operator may use when none is
//   set, customers' warehouses excluded), usable lots only (valid on the
//   input's date, analysis released and valid, no inspection pending), in
//   FEFO order, at most each position's balance on that date and its current
//   balance, one lot item per position used. A semi-finished input of an
//   order with a production plan draws only lots made by orders of that
//   plan. Quantity beyond the stock stays unproposed. Answers "".

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "kit/rpc/error.h"
#include "server/db/sequence.h"
#include "server/methods/handlers.h"
#include "server/service/locks.h"
#include "server/service/packets.h"
#include "server/service/text.h"
#include "server/stock/ledger.h"

namespace server::methods {

namespace {

using kit::Variant;
using E = rpc::ErrorCode;

std::string Width(std::int64_t n, int w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", w, static_cast<long long>(n));
  return buf;
}

// A key or code as stored: blanks trimmed; empty stores null.
Variant Code(const std::string& s) {
  std::string t = Trim(s);
  return t.empty() ? Variant() : Variant(t);
}

bool Blank(const Variant& v) { return v.IsNull() || Trim(v.AsString()).empty(); }

[[noreturn]] void Bad(std::string_view method, const std::string& what) {
  throw rpc::ServerError(E::BadArguments, std::string(method) + ": " + what);
}

struct Order {
  std::string branch, order, sub_order, product, process, plan, situation;
};

Order FindOrder(Call& c, const std::string& branch, const std::string& order, const std::string& sub) {
  auto r = c.db.QueryRow(
      "SELECT CDFILIAL, NRORDPROD, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, CDPLANPRODOP, IDSITORDPROD "
      "FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?",
      {Trim(branch), Trim(order), Upper(Trim(sub))});
  if (r.empty()) throw rpc::ServerError(E::NotFound, "ordem de produção " + Trim(branch) + "/" + Trim(order) + Trim(sub));
  Order o{r[0].AsString(), r[1].AsString(), r[2].AsString(), r[3].AsString(), r[4].AsString(),
          r[5].IsNull() ? "" : r[5].AsString(), r[6].AsString()};
  if (o.situation == "3")
    throw rpc::ServerError(E::Forbidden, std::string(c.method) + ": a ordem de produção " + o.order + o.sub_order +
                                             " está encerrada");
  return o;
}

// Codes that name a row of a reference table must name one.
void RequireCode(Call& c, const char* table, const char* column, const Variant& code, const char* what) {
  if (code.IsNull()) return;
  auto n = c.db.QueryValue(std::string("SELECT COUNT(*) FROM ") + table + " WHERE " + column + " = ?", {code});
  if (n.AsInteger() == 0) Bad(c.method, std::string(what) + " \"" + code.AsString() + "\" não existe");
}

void RequireStage(Call& c, const Order& o, const Variant& stage) {
  if (stage.IsNull()) return;
  auto n = c.db.QueryValue("SELECT COUNT(*) FROM ETAPAPROD WHERE CDPROCFABRIC = ? AND CDETAPAPROD = ?",
                           {o.process, stage});
  if (n.AsInteger() == 0)
    Bad(c.method, "a etapa \"" + stage.AsString() + "\" não é do processo " + o.process + " da ordem");
}

// The withdrawal header of the order; NotFound when there is none, refused
// when it is another order's.
void RequireHeaderOf(Call& c, const Order& o, const std::string& withdrawal) {
  auto r = c.db.QueryRow("SELECT NRORDPROD, NRSUBORDPROD FROM RETIRADAEST WHERE CDFILIAL = ? AND NRRETEST = ?",
                         {o.branch, withdrawal});
  if (r.empty()) throw rpc::ServerError(E::NotFound, "retirada " + o.branch + "/" + withdrawal);
  if (r[0].AsString() != o.order || r[1].AsString() != o.sub_order)
    Bad(c.method, "a retirada " + withdrawal + " é da ordem " + r[0].AsString() + r[1].AsString());
}

double DayOf(double days) { return std::floor(days + 1e-9); }

}  // namespace

kit::Variant GetPrxRetiEsto(Call& c, args::GetPrxRetiEsto arg) {
  // branch
  spdlog::trace("GetPrxRetiEsto session={} filial={}", c.session.id, c.Text(arg.CDFILIAL));
  c.RequirePermission("ALOP");
  const std::string branch = Trim(c.Text(arg.CDFILIAL));
  if (c.db.QueryValue("SELECT COUNT(*) FROM FILIAL WHERE CDFILIAL = ?", {branch}).AsInteger() == 0)
    throw rpc::ServerError(E::NotFound, "filial " + branch);
  for (;;) {
    std::string number = Width(db::NextNumber(c.db, "RETIRADAEST", branch), 10);
    if (c.db.QueryValue("SELECT COUNT(*) FROM RETIRADAEST WHERE CDFILIAL = ? AND NRRETEST = ?", {branch, number})
            .AsInteger() == 0)
      return Variant(number);
  }
}

kit::Variant GetSeqItemRetEst(Call& c, args::GetSeqItemRetEst arg) {
  // branch, NRRETEST, DTRETPROD, order, stage, cost centre, sector, sub-order, product
  spdlog::trace("GetSeqItemRetEst session={} filial={} ret={} op={}{}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRRETEST), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  c.RequirePermission("ALOP");
  const Order o = FindOrder(c, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  const std::string withdrawal = Trim(c.Text(arg.NRRETEST));
  if (withdrawal.empty() || withdrawal.size() > 10 ||
      !std::all_of(withdrawal.begin(), withdrawal.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    Bad(c.method, "número de retirada \"" + withdrawal + "\" inválido");
  const double date = c.Date(arg.DTRETPROD);
  if (!(date > 0)) Bad(c.method, "data da retirada inválida");
  const Variant stage = Code(c.Text(arg.CDETAPAPROD)), centre = Code(c.Text(arg.CDCENTCUST)),
                sector = Code(c.Text(arg.CDSETOR));
  if (!Blank(Code(c.Text(arg.CDPRODUTO))))
    RequireCode(c, "PRODUTO", "CDPRODUTO", Code(c.Text(arg.CDPRODUTO)), "o produto");
  auto header = c.db.QueryRow("SELECT NRORDPROD, NRSUBORDPROD FROM RETIRADAEST WHERE CDFILIAL = ? AND NRRETEST = ?",
                              {o.branch, withdrawal});
  if (header.empty()) {
    // Only a number the sequence handed out names a new withdrawal.
    auto last = c.db.QueryValue("SELECT NRULTIMO FROM SEQUENCIA WHERE NMSEQUENCIA = 'RETIRADAEST' AND CDFILIAL = ?",
                                {o.branch});
    if (last.IsNull() || std::stoll(withdrawal) > last.AsInteger())
      Bad(c.method, "o número de retirada " + withdrawal + " não foi fornecido pelo servidor");
    RequireStage(c, o, stage);
    RequireCode(c, "SETOR", "CDSETOR", sector, "o setor");
    RequireCode(c, "CENTCUST", "CDCENTCUST", centre, "o centro de custo");
    c.db.Exec(
        "INSERT INTO RETIRADAEST (CDFILIAL, NRRETEST, NRORDPROD, NRSUBORDPROD, CDETAPAPROD, CDSETOR, CDCENTCUST, "
        "DTRETEST) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {o.branch, withdrawal, o.order, o.sub_order, stage, sector, centre, date});
  } else if (header[0].AsString() != o.order || header[1].AsString() != o.sub_order) {
    Bad(c.method, "a retirada " + withdrawal + " é da ordem " + header[0].AsString() + header[1].AsString());
  }
  std::int64_t highest = 0;
  // A header made just now has no items: each item references its header.
  if (!header.empty())
    for (const auto& r : c.db.Query("SELECT NRSEQRETPROD FROM ITRETIRADAEST WHERE CDFILIAL = ? AND NRRETEST = ?",
                                    {o.branch, withdrawal})) {
      const std::string s = Trim(r[0].AsString());
      if (!s.empty() && s.size() < 18 && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        highest = std::max<std::int64_t>(highest, std::stoll(s));
    }
  return MakePacket(rpc::layouts::SeqItemRetEst(), {{Variant(Width(highest, 4))}});
}

kit::Variant SetUpRetiradaEsto(Call& c, args::SetUp_RetiradaEsto arg) {
  // cost centre, sector, DTRETPROD, branch, NRRETEST, order, stage
  spdlog::trace("SetUp_RetiradaEsto session={} filial={} ret={} op={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRRETEST), c.Text(arg.NRORDPROD));
  c.RequirePermission("ALOP");
  const std::string withdrawal = Trim(c.Text(arg.NRRETEST));
  auto sub = c.db.QueryValue("SELECT NRSUBORDPROD FROM RETIRADAEST WHERE CDFILIAL = ? AND NRRETEST = ?",
                             {Trim(c.Text(arg.CDFILIAL)), withdrawal});
  if (sub.IsNull()) throw rpc::ServerError(E::NotFound, "retirada " + Trim(c.Text(arg.CDFILIAL)) + "/" + withdrawal);
  const Order o = FindOrder(c, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD), sub.AsString());
  RequireHeaderOf(c, o, withdrawal);
  const double date = c.Date(arg.DTRETPROD);
  if (!(date > 0)) Bad(c.method, "data da retirada inválida");
  const Variant centre = Code(c.Text(arg.CDCENTCUST)), sector = Code(c.Text(arg.CDSETOR)),
                stage = Code(c.Text(arg.CDETAPAPROD));
  RequireStage(c, o, stage);
  RequireCode(c, "SETOR", "CDSETOR", sector, "o setor");
  RequireCode(c, "CENTCUST", "CDCENTCUST", centre, "o centro de custo");
  auto n = c.db.Exec(
      "UPDATE RETIRADAEST SET CDCENTCUST = ?, CDSETOR = ?, DTRETEST = ?, CDETAPAPROD = ? "
      "WHERE CDFILIAL = ? AND NRRETEST = ?",
      {centre, sector, date, stage, o.branch, withdrawal});
  return Variant(n);
}

// ---------------------------------------------------------------------------
// SetInsuPrev

namespace {

enum class Col { Text, Number, Date };

struct Column {
  const char* name;
  Col type;
  bool editable;  // written from a modified row
  bool nullable;  // may be named by the null list
};

// The stored columns of a planned input the delta is compared against, in
// the delta's names.
const Column kColumns[] = {
    {"CDETAPAPROD", Col::Text, true, true},     {"CDPRODUTO", Col::Text, true, false},
    {"QTPRERETPROD", Col::Number, true, true},  {"DTRETPROD", Col::Date, true, false},
    {"CDSETOR", Col::Text, true, true},         {"CDCENTCUST", Col::Text, true, true},
    {"CDTIPORETI", Col::Text, true, true},      {"VRPROPORINSU", Col::Number, true, true},
    {"NRLANCESTQ", Col::Text, false, false},    {"IDAGUARETIRADA", Col::Text, false, false},
    {"NRREQUESTO", Col::Text, false, false},    {"IDPESPRODRET", Col::Text, false, false},
    {"NRORDPROD", Col::Text, false, false},     {"NRSUBORDPROD", Col::Text, false, false},
};

const char* const kKeys[] = {"CDFILIAL", "NRRETEST", "NRSEQRETPROD", "CDPRODUTO"};

bool FitsColumn(const Variant& v, Col t) {
  using T = Variant::Type;
  if (v.IsNull()) return true;
  switch (t) {
    case Col::Text: return v.type() == T::String;
    case Col::Number: return (v.type() == T::Double && std::isfinite(v.AsFloat())) || v.type() == T::Integer;
    case Col::Date:
      return v.type() == T::DateTime || ((v.type() == T::Double || v.type() == T::Integer) && std::isfinite(v.AsFloat()));
  }
  return false;
}

double DaysOf(const Variant& v) { return v.type() == Variant::Type::DateTime ? v.AsDateTime().days : v.AsFloat(); }

// Values as the screen and the database hold them agree: texts without
// their blanks (an empty text is null), numbers and dates within rounding.
bool SameValue(const Variant& a, const Variant& b, Col t) {
  if (t == Col::Text) return (a.IsNull() ? "" : Trim(a.AsString())) == (b.IsNull() ? "" : Trim(b.AsString()));
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
  const double x = t == Col::Date ? DaysOf(a) : a.AsFloat(), y = t == Col::Date ? DaysOf(b) : b.AsFloat();
  return std::fabs(x - y) <= (t == Col::Date ? 1e-6 : 1e-9 * std::max(1.0, std::fabs(y)));
}

Variant Stored(const Variant& v, Col t) {
  if (v.IsNull()) return v;
  if (t == Col::Text) return Code(v.AsString());
  if (t == Col::Date) return Variant(DaysOf(v));
  return Variant(v.AsFloat());
}

struct DeltaRow {
  kit::ChangeKind kind;
  kit::ConstRowRef now;
  std::optional<kit::ConstRowRef> was;  // none for an insertion
  std::vector<Variant> key;  // branch, withdrawal, sequence, product (as read for a change)
  db::ResultRow stored;      // the stored columns of kColumns, then CDOPERULTATU
  std::vector<std::size_t> changed;  // kColumns indices to write
};

}  // namespace

kit::Variant SetInsuPrev(Call& c, args::SetInsuPrev arg) {
  // delta of cdsInsuPrev, null list
  spdlog::trace("SetInsuPrev session={}", c.session.id);
  c.RequirePermission("ALOP");
  const kit::DataPacket& d = c.Packet(arg.DELTA);
  const std::string null_text = c.Text(arg.CAMPOSNULL);
  if (!d.IsDelta() && !d.rows.empty()) Bad(c.method, "o pacote não é um delta");
  if (d.kinds.size() != d.rows.size() || d.originals.size() != d.rows.size())
    Bad(c.method, "delta com linhas, tipos e valores originais em número diferente");
  if (d.rows.empty()) return Variant::Array{Variant(), Variant()};  // nothing changed
  // Columns by position in the delta.
  auto index = [&](const char* name) { return d.FieldIndex(name); };
  int key_at[4];
  for (int k = 0; k < 4; ++k)
    if ((key_at[k] = index(kKeys[k])) < 0) Bad(c.method, std::string("falta o campo ") + kKeys[k] + " no delta");
  constexpr std::size_t kCount = std::size(kColumns);
  int col_at[kCount];
  for (std::size_t i = 0; i < kCount; ++i) col_at[i] = index(kColumns[i].name);
  // The null list: names each followed by "|".
  std::vector<std::size_t> nulls;
  for (std::size_t at = 0; at < null_text.size();) {
    auto bar = null_text.find('|', at);
    if (bar == std::string::npos) Bad(c.method, "lista de campos nulos sem \"|\" final: \"" + null_text + "\"");
    const std::string name = Upper(Trim(null_text.substr(at, bar - at)));
    at = bar + 1;
    if (name.empty()) continue;
    std::size_t i = 0;
    while (i < kCount && name != kColumns[i].name) ++i;
    if (i == kCount || !kColumns[i].nullable) Bad(c.method, "o campo " + name + " não pode ser anulado");
    nulls.push_back(i);
  }
  auto is_null_listed = [&](std::size_t i) { return std::find(nulls.begin(), nulls.end(), i) != nulls.end(); };

  // Every row is decoded and checked before anything is written.
  std::vector<DeltaRow> rows;
  std::string stale_by;
  bool stale = false;
  for (std::size_t r = 0; r < d.rows.size(); ++r) {
    const auto kind = d.kinds[r];
    const std::string where = "linha " + std::to_string(r + 1) + " do delta";
    if (kind != kit::ChangeKind::Inserted && kind != kit::ChangeKind::Modified && kind != kit::ChangeKind::Deleted)
      Bad(c.method, where + ": tipo de alteração inválido");
    DeltaRow row{kind, d.rows[r], kind == kit::ChangeKind::Inserted ? std::nullopt : std::optional(d.originals[r]),
                 {}, {}, {}};
    if (row.now.size() != d.fields.size() || (row.was && row.was->size() != d.fields.size()))
      Bad(c.method, where + ": número de valores diferente do número de campos");
    for (std::size_t i = 0; i < kCount; ++i) {
      if (col_at[i] < 0) continue;
      if (!FitsColumn(row.now[col_at[i]], kColumns[i].type) ||
          (row.was && !FitsColumn((*row.was)[col_at[i]], kColumns[i].type)))
        Bad(c.method, where + ": valor de tipo inválido em " + kColumns[i].name);
    }
    const kit::ConstRowRef keys = row.was ? *row.was : row.now;
    for (int k = 0; k < 4; ++k) {
      const Variant& v = keys[key_at[k]];
      if (!v.IsNull() && !v.IsString()) Bad(c.method, where + ": valor de tipo inválido em " + kKeys[k]);
      if (Blank(v)) Bad(c.method, where + ": o campo " + std::string(kKeys[k]) + " é obrigatório");
      row.key.push_back(Code(v.AsString()));
    }
    if (row.was) {
      // Keys other than the product never change.
      for (int k = 0; k < 3; ++k)
        if (!SameValue(row.now[key_at[k]], (*row.was)[key_at[k]], Col::Text))
          Bad(c.method, where + ": o campo " + std::string(kKeys[k]) + " não pode ser alterado");
      std::string select = "SELECT ";
      for (std::size_t i = 0; i < kCount; ++i) select += std::string(kColumns[i].name) + ", ";
      select += "CDOPERULTATU FROM ITRETIRADAEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ?";
      row.stored = c.db.QueryRow(select + c.db.dialect().ForUpdate(), row.key);
      if (row.stored.empty()) {
        stale = true;  // removed meanwhile
        continue;
      }
      for (std::size_t i = 0; i < kCount && !stale; ++i)
        if (col_at[i] >= 0 && !SameValue((*row.was)[col_at[i]], row.stored[i], kColumns[i].type)) {
          stale = true;
          const Variant& by = row.stored[kCount];
          if (!by.IsNull())
            stale_by = c.db.QueryValue("SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = ?", {by}).AsString();
        }
      if (stale) continue;
    }
    if (kind == kit::ChangeKind::Modified) {
      for (std::size_t i = 0; i < kCount; ++i) {
        if (!kColumns[i].editable || col_at[i] < 0) continue;
        if (!SameValue(row.now[col_at[i]], (*row.was)[col_at[i]], kColumns[i].type)) row.changed.push_back(i);
      }
      // A row that only changed its mark writes nothing.
      if (row.changed.empty()) continue;
      for (std::size_t i : nulls)
        if (std::find(row.changed.begin(), row.changed.end(), i) == row.changed.end()) row.changed.push_back(i);
    }
    rows.push_back(std::move(row));
  }
  if (stale) {
    spdlog::info("SetInsuPrev of {} refused: a planned input changed meanwhile (by \"{}\")", c.session.operator_code,
                 stale_by);
    return Variant::Array{Variant("ATU_BLOQ"), Variant(stale_by)};
  }

  // Rules of each change, still before any write.
  auto col = [&](const DeltaRow& row, const char* name) -> Variant {
    int at = index(name);
    return at < 0 ? Variant() : row.now[at];
  };
  for (DeltaRow& row : rows) {
    const std::string who = row.key[1].AsString() + "/" + row.key[2].AsString() + " " + row.key[3].AsString();
    if (row.kind == kit::ChangeKind::Inserted) {
      const Order o = FindOrder(c, row.key[0].AsString(), col(row, "NRORDPROD").AsString(),
                                col(row, "NRSUBORDPROD").AsString());
      RequireHeaderOf(c, o, row.key[1].AsString());
      if (!FitsColumn(col(row, "DTRETPROD"), Col::Date) || col(row, "DTRETPROD").IsNull() ||
          !(DaysOf(col(row, "DTRETPROD")) > 0))
        Bad(c.method, "o insumo " + who + " não tem data de retirada");
      RequireStage(c, o, Code(col(row, "CDETAPAPROD").AsString()));
      RequireCode(c, "PRODUTO", "CDPRODUTO", row.key[3], "o produto");
      RequireCode(c, "SETOR", "CDSETOR", Code(col(row, "CDSETOR").AsString()), "o setor");
      RequireCode(c, "CENTCUST", "CDCENTCUST", Code(col(row, "CDCENTCUST").AsString()), "o centro de custo");
      RequireCode(c, "TIPORETI", "CDTIPORETI", Code(col(row, "CDTIPORETI").AsString()), "o tipo de retirada");
      if (c.db.QueryValue("SELECT COUNT(*) FROM ITRETIRADAEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? "
                          "AND CDPRODUTO = ?",
                          row.key)
              .AsInteger() > 0)
        Bad(c.method, "o insumo " + who + " já existe");
      continue;
    }
    // A change or a delete of a stored input.
    const Order o = FindOrder(c, row.key[0].AsString(), row.stored[12].AsString(), row.stored[13].AsString());
    if (!Blank(row.stored[8]) || row.stored[9].AsString() == "S")
      throw rpc::ServerError(E::Forbidden, "SetInsuPrev: o insumo " + who + " já foi atualizado no estoque");
    const std::vector<Variant> key = row.key;
    if (row.kind == kit::ChangeKind::Deleted) {
      if (c.db.QueryValue("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? "
                          "AND CDPRODUTO = ? AND NRLANCESTQ IS NOT NULL AND NRLANCESTQ <> ''",
                          key)
              .AsInteger() > 0)
        throw rpc::ServerError(E::Forbidden, "SetInsuPrev: o insumo " + who + " tem itens de lote atualizados");
      // A production loss records what was lost of this input: removing the
      // input would leave the loss pointing at nothing.
      if (c.db.QueryValue("SELECT COUNT(*) FROM PERDAOP WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ?",
                          {key[0], key[1], key[2]})
              .AsInteger() > 0)
        throw rpc::ServerError(E::Forbidden, "SetInsuPrev: o insumo " + who +
                                                 " não pode ser excluído pois está associado a uma perda");
      const bool has_items = c.db.QueryValue("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? "
                                             "AND NRSEQRETPROD = ? AND CDPRODUTO = ?",
                                             key)
                                 .AsInteger() > 0;
      if (has_items) {
        auto holder = locks::OtherHolder(c.db, {o.branch, o.order, o.sub_order}, c.session.id);
        if (!holder.holder_code.empty()) return Variant::Array{Variant("OP_BLOQ"), Variant(holder.holder_name)};
      }
      continue;
    }
    for (std::size_t i : row.changed) {
      const Variant v = is_null_listed(i) ? Variant() : Stored(row.now[col_at[i]], kColumns[i].type);
      const std::string name = kColumns[i].name;
      if (name == "DTRETPROD" && (v.IsNull() || !(v.AsFloat() > 0))) Bad(c.method, "o insumo " + who + " não tem data de retirada");
      if (name == "CDETAPAPROD") RequireStage(c, o, v);
      if (name == "CDSETOR") RequireCode(c, "SETOR", "CDSETOR", v, "o setor");
      if (name == "CDCENTCUST") RequireCode(c, "CENTCUST", "CDCENTCUST", v, "o centro de custo");
      if (name == "CDTIPORETI") RequireCode(c, "TIPORETI", "CDTIPORETI", v, "o tipo de retirada");
      if (name == "CDPRODUTO") {
        if (v.IsNull()) Bad(c.method, "o insumo " + who + " precisa de um produto");
        RequireCode(c, "PRODUTO", "CDPRODUTO", v, "o produto");
        if (c.db.QueryValue("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? "
                            "AND CDPRODUTO = ?",
                            key)
                .AsInteger() > 0)
          throw rpc::ServerError(E::Forbidden, "SetInsuPrev: o insumo " + who +
                                                   " tem itens de lote; o produto não pode ser trocado");
      }
    }
  }

  // Everything holds: write.
  const Variant me(c.session.operator_code);
  std::int64_t inserted = 0, changed = 0, deleted = 0;
  for (const DeltaRow& row : rows) {
    if (row.kind == kit::ChangeKind::Inserted) {
      auto value = [&](std::size_t i) {
        if (is_null_listed(i) || col_at[i] < 0) return Variant();
        return Stored(row.now[col_at[i]], kColumns[i].type);
      };
      c.db.Exec(
          "INSERT INTO ITRETIRADAEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRORDPROD, NRSUBORDPROD, "
          "CDETAPAPROD, QTPRERETPROD, DTRETPROD, CDSETOR, CDCENTCUST, CDTIPORETI, VRPROPORINSU, IDPESPRODRET, "
          "IDAGUARETIRADA, IDPRODPROD, CDOPERULTATU) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'N', 'N', 'N', ?)",
          {row.key[0], row.key[1], row.key[2], row.key[3], Code(col(row, "NRORDPROD").AsString()),
           Variant(Upper(Trim(col(row, "NRSUBORDPROD").AsString()))), value(0), value(2), value(3), value(4),
           value(5), value(6), value(7), me});
      ++inserted;
      continue;
    }
    if (row.kind == kit::ChangeKind::Deleted) {
      c.db.Exec("DELETE FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ?",
                row.key);
      c.db.Exec("DELETE FROM ITRETIRADAEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ?",
                row.key);
      ++deleted;
      continue;
    }
    std::string sql = "UPDATE ITRETIRADAEST SET ";
    std::vector<Variant> params;
    for (std::size_t i : row.changed) {
      sql += std::string(kColumns[i].name) + " = ?, ";
      params.push_back(is_null_listed(i) ? Variant() : Stored(row.now[col_at[i]], kColumns[i].type));
    }
    sql += "CDOPERULTATU = ? WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ?";
    params.push_back(me);
    params.insert(params.end(), row.key.begin(), row.key.end());
    c.db.Exec(sql, params);
    ++changed;
  }
  spdlog::info("SetInsuPrev by {}: {} inserted, {} changed, {} deleted", c.session.operator_code, inserted, changed,
               deleted);
  return Variant::Array{Variant(), Variant()};
}

// ---------------------------------------------------------------------------
// AtuRetirada

kit::Variant AtuRetirada(Call& c, args::AtuRetirada arg) {
  // plan, host branch, input product, product made, process, stage, planned
  // quantity, NRRETEST, NRSEQRETPROD, operator, pilot indicator, withdrawal type
  spdlog::trace("AtuRetirada session={} filial={} ret={} seq={} prod={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRRETEST), c.Text(arg.NRSEQRETPROD), c.Text(arg.CDPRODUTO));
  c.RequireSelf(arg.CDOPERADOR);
  c.RequirePermission("ALOP");
  const std::string host = Trim(c.Text(arg.CDFILIAL)), withdrawal = Trim(c.Text(arg.NRRETEST)),
                    sequence = Trim(c.Text(arg.NRSEQRETPROD));
  const std::string product = Trim(c.Text(arg.CDPRODUTO));
  // The input under the host's branch, else the one branch that has it.
  auto found = c.db.Query(
      "SELECT I.CDFILIAL, I.NRORDPROD, I.NRSUBORDPROD, I.QTPRERETPROD, I.DTRETPROD, I.NRLANCESTQ, I.IDAGUARETIRADA, "
      "T.IDTIPOMOVI FROM ITRETIRADAEST I LEFT JOIN TIPORETI T ON T.CDTIPORETI = I.CDTIPORETI "
      "WHERE I.NRRETEST = ? AND I.NRSEQRETPROD = ? AND I.CDPRODUTO = ? "
      "ORDER BY CASE WHEN I.CDFILIAL = ? THEN 0 ELSE 1 END, I.CDFILIAL",
      {withdrawal, sequence, product, host});
  if (found.empty() || (found.size() > 1 && found[0][0].AsString() != host))
    throw rpc::ServerError(E::NotFound, "insumo " + withdrawal + "/" + sequence + " " + product);
  const auto& in = found[0];
  const std::string branch = in[0].AsString();
  const Order o = FindOrder(c, branch, in[1].AsString(), in[2].AsString());
  if (!Blank(in[5]) || in[6].AsString() == "S")
    throw rpc::ServerError(E::Forbidden, "AtuRetirada: o insumo " + withdrawal + "/" + sequence + " já foi atualizado");
  const std::vector<Variant> key = {branch, withdrawal, sequence, product};
  if (c.db.QueryValue("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? "
                      "AND CDPRODUTO = ?",
                      key)
          .AsInteger() > 0)
    return Variant("");  // proposed already, or the operator's own
  auto p = c.db.QueryRow(
      "SELECT P.IDPRODAGUA, P.CDPRODESTO, P.CDTIPOINSU, F.IDCNTRESTOQ, F.CDALMOXARIFE, F.CDLOCALESTOQ, "
      "F.ALMOXLPILOTO, F.LOCALPILOTO FROM PRODUTO P LEFT JOIN PRODFILI F ON F.CDFILIAL = ? AND F.CDPRODUTO = P.CDPRODUTO "
      "WHERE P.CDPRODUTO = ?",
      {branch, product});
  if (p.empty()) throw rpc::ServerError(E::NotFound, "produto " + product);
  if (p[0].AsString() == "S" || p[3].AsString() == "N" || in[7].AsString() == "D") return Variant("");
  const bool pilot = Trim(c.Text(arg.IDPRODPILOTO)) == "S" && !Blank(p[6]);
  const std::string warehouse = Trim((pilot ? p[6] : p[4]).AsString());
  const std::string location = Trim((pilot ? p[7] : p[5]).AsString());
  const Variant op(c.session.operator_code);
  if (!warehouse.empty() &&
      c.db.QueryValue("SELECT COUNT(*) FROM OPERALMOX WHERE CDOPERADOR = ? AND CDFILIAL = ? AND CDALMOXARIFE = ?",
                      {op, branch, warehouse})
              .AsInteger() == 0)
    return Variant("ALMOX_N_HABIL");
  if (!warehouse.empty() && !location.empty() &&
      c.db.QueryValue("SELECT COUNT(*) FROM OPERLOCAL WHERE CDOPERADOR = ? AND CDFILIAL = ? AND CDALMOXARIFE = ? "
                      "AND CDLOCALESTOQ = ?",
                      {op, branch, warehouse, location})
              .AsInteger() == 0)
    return Variant("LOCAL_N_HABIL");
  double remaining = in[3].IsNull() ? 0.0 : in[3].AsFloat();
  if (!(remaining > 0)) return Variant("");
  const double date = in[4].AsFloat(), day = DayOf(date);
  const std::string stock_product = Blank(p[1]) ? product : Trim(p[1].AsString());

  // Usable positions in FEFO order: earliest validity (none last), lot,
  // sub-lot, then warehouse and location.
  std::string sql =
      "SELECT PE.CDALMOXARIFE, PE.CDLOCALESTOQ, PE.NRLOTEESTQ, PE.NRSUBLOTE, PE.QTTOTALESTOQ, LT.VRAPROVPROD "
      "FROM POSIESTOQ PE JOIN ALMOXARIFE A ON A.CDFILIAL = PE.CDFILIAL AND A.CDALMOXARIFE = PE.CDALMOXARIFE "
      "LEFT JOIN LOTE LT ON LT.CDFILIAL = PE.CDFILIAL AND LT.CDPRODUTO = PE.CDPRODUTO "
      "AND LT.NRLOTEESTQ = PE.NRLOTEESTQ AND LT.NRSUBLOTE = PE.NRSUBLOTE "
      "WHERE PE.CDFILIAL = ? AND PE.CDPRODUTO = ? AND PE.QTTOTALESTOQ > 0 "
      "AND (LT.CDPRODUTO IS NULL OR ((LT.DTVALILOTE IS NULL OR LT.DTVALILOTE >= ?) AND LT.IDANALIBERADA = 'S' "
      "AND (LT.DTVALIANALISE IS NULL OR LT.DTVALIANALISE >= ?) AND LT.IDINSPPEND = 'N')) "
      "AND EXISTS (SELECT 1 FROM OPERALMOX OA WHERE OA.CDOPERADOR = ? AND OA.CDFILIAL = PE.CDFILIAL "
      "AND OA.CDALMOXARIFE = PE.CDALMOXARIFE) "
      "AND EXISTS (SELECT 1 FROM OPERLOCAL OL WHERE OL.CDOPERADOR = ? AND OL.CDFILIAL = PE.CDFILIAL "
      "AND OL.CDALMOXARIFE = PE.CDALMOXARIFE AND OL.CDLOCALESTOQ = PE.CDLOCALESTOQ) ";
  std::vector<Variant> params = {branch, stock_product, day, day, op, op};
  if (!warehouse.empty()) {
    sql += "AND PE.CDALMOXARIFE = ? ";
    params.push_back(warehouse);
    if (!location.empty()) {
      sql += "AND PE.CDLOCALESTOQ = ? ";
      params.push_back(location);
    }
  } else {
    sql += "AND A.CDCLIENTE IS NULL ";
  }
  const std::string plan = Trim(c.Text(arg.CDPLANPRODOP)).empty() ? o.plan : Trim(c.Text(arg.CDPLANPRODOP));
  if (p[2].AsString() == "003" && !plan.empty()) {
    sql += "AND EXISTS (SELECT 1 FROM ORDPRODUCAO OP WHERE OP.CDFILIAL = PE.CDFILIAL AND OP.CDPLANPRODOP = ? "
           "AND OP.CDPRODUTO = PE.CDPRODUTO AND OP.NRLOTEESTQ = PE.NRLOTEESTQ AND OP.NRSUBLOTE = PE.NRSUBLOTE) ";
    params.push_back(plan);
  }
  sql += "ORDER BY CASE WHEN LT.DTVALILOTE IS NULL THEN 1 ELSE 0 END, LT.DTVALILOTE, PE.NRLOTEESTQ, PE.NRSUBLOTE, "
         "PE.CDALMOXARIFE, PE.CDLOCALESTOQ";
  int item = 0;
  for (const auto& pos : c.db.Query(sql, params)) {
    if (remaining <= 1e-9) break;
    ledger::Position at{branch, stock_product, pos[0].AsString(), pos[1].AsString(), pos[2].AsString(),
                        pos[3].AsString()};
    const double available = std::min(pos[4].AsFloat(), ledger::BalanceOn(c.db, at, day));
    if (!(available > 1e-9)) continue;
    const double take = std::min(remaining, available);
    remaining -= take;
    c.db.Exec(
        "INSERT INTO LOTITRETIEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE, IDTPRETEST, "
        "CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCRETDEV, QTRETPROD, QTDEVRETPROD, QTEXTRETPROD, "
        "QTRETLIQPROD, VRAPROVPRODRET, CDOPERADORRETI, DTRETIRADA, IDMANUAL) "
        "VALUES (?, ?, ?, ?, ?, 'R', ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, 'N')",
        {branch, withdrawal, sequence, product, Width(++item, 3), pos[0], pos[1], pos[2], pos[3], day, take, take,
         pos[5], op, c.NowDays()});
  }
  spdlog::info("AtuRetirada {}/{} {} by {}: {} lot items proposed, {} left unproposed", withdrawal, sequence, product,
               c.session.operator_code, item, remaining);
  return Variant("");
}

}  // namespace server::methods
