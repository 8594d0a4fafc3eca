// The lot inheritance: the lots the quality analysis lets an order inherit,
// and the one lot item that replaces a planned input's items by such a lot.
//
// Rules:
// - GetHerancaLote answers the order's HERANCALOTE rows (cdsHerancaLote) by
//   product, lot and sub-lot; an unknown order is not_found. It only reads.
// - SetIns_LotItRetEst makes the inherited lot the planned input's one lot
//   item: the input's items are deleted and the new one inserted in the
//   call's transaction, so a refused insert leaves the old items in place
//   and the operator never ends with none. Both go through the lot-item
//   save (SetLotItRetiEst), a delta of the deletions and then a one-row
//   delta of the insert, so every rule of that save holds here too:
//   "ALOP", an open input of an order that is not closed, the edit lock, no
//   posted item among those deleted, the operator's warehouse and location,
//   returns never above withdrawals. Its refusals, which the save answers as data,
//   are errors here (forbidden), since the screen only checks the result.
//   * The item type (argument 9) is "R" when empty.
//   * An empty warehouse or location is taken from the first position that
//     GetPesqEstMP offers for the lot on the launch date (FEFO: the first is
//     one to use); a lot with no position is not_found.
//   * The item is numbered after the highest NRSEQRETLOTE left (001 once
//     the input's items are gone); its launch date is the day of argument
//     13; the three quantities are the moved, withdrawn and net quantities;
//     IDMANUAL is "N".
//   * Answers the input's lot items as stored.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/rpc/error.h"
#include "server/methods/handlers.h"
#include "server/service/packets.h"
#include "server/service/text.h"

namespace server::methods {

namespace {

using kit::Variant;
using E = rpc::ErrorCode;

// What the lot-item save answers as data, as the operator reads it.
std::string RefusalText(const std::string& key, const std::string& name) {
  if (key == "OP_BLOQ") return "Esta OP já está sendo alterada pelo usuário " + name;
  if (key == "ATU_BLOQ") return "um ou mais produtos desta OP foram retirados pelo operador " + name;
  if (key == "N_RETIRADA") return "não é permitido fazer devolução sem haver retirada";
  if (key == "DEVOLU>RETIRADA") return "quantidade devolvida deve ser menor ou igual a quantidade retirada";
  return key;
}

}  // namespace

kit::Variant GetHerancaLote(Call& c, args::GetHerancaLote arg) {
  // branch, order, sub-order
  spdlog::trace("GetHerancaLote session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  const std::string branch = Trim(c.Text(arg.CDFILIAL)), order = Trim(c.Text(arg.NRORDPROD)), sub = Upper(Trim(c.Text(arg.NRSUBORDPROD)));
  if (c.db.QueryValue("SELECT COUNT(*) FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?",
                      {branch, order, sub})
          .AsInteger() == 0)
    throw rpc::ServerError(E::NotFound, "ordem de produção " + branch + "/" + order + sub);
  auto rows = c.db.Query(
      "SELECT NRLOTEESTQ, NRSUBLOTE, CDPRODUTO FROM HERANCALOTE WHERE CDFILIAL = ? AND NRORDPROD = ? "
      "AND NRSUBORDPROD = ? ORDER BY CDPRODUTO, NRLOTEESTQ, NRSUBLOTE",
      {branch, order, sub});
  return MakePacket(rpc::layouts::HerancaLote(), rows);
}

kit::Variant SetInsLotItRetEst(Call& c, args::SetIns_LotItRetEst arg) {
  // branch, NRRETEST, NRSEQRETPROD, product, warehouse, location, lot,
  // sub-lot, type, moved, withdrawn and net quantities, launch date
  spdlog::trace("SetIns_LotItRetEst session={} filial={} ret={} seq={} prod={} lote={}/{}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRRETEST), c.Text(arg.NRSEQRETPROD), c.Text(arg.CDPRODUTO), c.Text(arg.NRLOTEESTQ), c.Text(arg.NRSUBLOTE));
  c.RequirePermission("ALOP");
  const std::string branch = Trim(c.Text(arg.CDFILIAL)), withdrawal = Trim(c.Text(arg.NRRETEST)), sequence = Trim(c.Text(arg.NRSEQRETPROD));
  const std::string product = Trim(c.Text(arg.CDPRODUTO)), lot = Trim(c.Text(arg.NRLOTEESTQ)), sub_lot = Trim(c.Text(arg.NRSUBLOTE));
  std::string warehouse = Trim(c.Text(arg.CDALMOXARIFE)), location = Trim(c.Text(arg.CDLOCALESTOQ));
  std::string type = Upper(Trim(c.Text(arg.IDTPRETEST)));
  if (type.empty()) type = "R";
  const double date = c.Date(arg.DTLANCRETDEV);
  if (!(date >= 1)) throw rpc::ServerError(E::BadArguments, "SetIns_LotItRetEst: data de lançamento inválida");
  const double day = std::floor(date + 1e-9);
  const std::string who = withdrawal + "/" + sequence + " " + product;
  auto input = c.db.QueryRow(
      "SELECT NRORDPROD, NRSUBORDPROD FROM ITRETIRADAEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? "
      "AND CDPRODUTO = ?",
      {branch, withdrawal, sequence, product});
  if (input.empty()) throw rpc::ServerError(E::NotFound, "insumo " + branch + "/" + who);
  const std::string order = input[0].AsString(), sub_order = input[1].AsString();

  if (warehouse.empty() || location.empty()) {
    // The position the stock picker would offer first for the lot.
    const Variant::Array ask = {branch, product, "", Variant(day + 1), warehouse, location,
                                lot.empty() ? " " : lot, sub_lot.empty() ? " " : sub_lot, product, "N"};
    Call look{c.db, c.session, c.options, c.now, "GetPesqEstMP", ask, c.state};
    const Variant offered = GetPesqEstMP(look, {});
    const kit::DataPacket& positions = offered.AsPacket();
    if (positions.rows.empty())
      throw rpc::ServerError(E::NotFound, "posição em estoque do lote " + lot + "/" + sub_lot + " do produto " + product);
    if (warehouse.empty()) warehouse = Trim(positions.Value(0, "CDALMOXARIFE").AsString());
    if (location.empty()) location = Trim(positions.Value(0, "CDLOCALESTOQ").AsString());
  }

  // The input's items go first, in one delta, so that the returns among them
  // never stand above withdrawals already gone.
  const Variant::Array save_args = {branch, withdrawal, sequence, product, lot, sub_lot, order + sub_order, type,
                                    Variant(c.Number(arg.QTRETPROD)), "N", c.session.operator_code, Variant(c.NowDays())};
  auto saved = [&](kit::DataPacket delta) {
    Variant::Array save = {Variant(std::move(delta))};
    save.insert(save.end(), save_args.begin(), save_args.end());
    Call write{c.db, c.session, c.options, c.now, "SetIns_LotItRetEst", save, c.state};
    const Variant answer = SetLotItRetiEst(write, {});
    for (std::size_t i : {std::size_t{2}, std::size_t{3}}) {
      if (answer[i].IsNull()) continue;
      const std::string text = RefusalText(answer[i].AsString(), answer[4].IsNull() ? "" : answer[4].AsString());
      spdlog::info("SetIns_LotItRetEst {} lote {}/{} by {} refused: {}", who, lot, sub_lot, c.session.operator_code,
                   text);
      throw rpc::ServerError(E::Forbidden, text);
    }
    return answer;
  };
  kit::DataPacket gone;
  for (const char* name : {"CDFILIAL", "NRRETEST", "NRSEQRETPROD", "CDPRODUTO", "NRSEQRETLOTE"})
    gone.fields.push_back(FieldOf(name, kit::FieldType::String, 20));
  for (const auto& r : c.db.Query("SELECT NRSEQRETLOTE FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? "
                                  "AND NRSEQRETPROD = ? AND CDPRODUTO = ? ORDER BY NRSEQRETLOTE",
                                  {branch, withdrawal, sequence, product})) {
    const kit::Row key = {branch, withdrawal, sequence, product, r[0]};
    gone.rows.push_back(key);
    gone.originals.push_back(key);
    gone.kinds.push_back(kit::ChangeKind::Deleted);
  }
  const std::size_t replaced = gone.rows.size();
  if (replaced > 0) saved(std::move(gone));

  int highest = 0;
  for (const auto& r : c.db.Query("SELECT NRSEQRETLOTE FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? "
                                  "AND NRSEQRETPROD = ? AND CDPRODUTO = ?",
                                  {branch, withdrawal, sequence, product})) {
    const std::string s = Trim(r[0].AsString());
    if (!s.empty() && s.size() <= 3 && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      highest = std::max(highest, std::stoi(s));
  }
  if (highest >= 999) throw rpc::ServerError(E::Forbidden, "SetIns_LotItRetEst: o insumo " + who + " já tem 999 itens");
  char number[16];
  std::snprintf(number, sizeof number, "%03d", highest + 1);

  kit::DataPacket delta;
  for (const char* name : {"CDFILIAL", "NRRETEST", "NRSEQRETPROD", "CDPRODUTO", "NRSEQRETLOTE", "IDTPRETEST",
                           "CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE", "IDMANUAL"})
    delta.fields.push_back(FieldOf(name, kit::FieldType::String, 20));
  delta.fields.push_back(FieldOf("DTLANCRETDEV", kit::FieldType::DateTime));
  for (const char* name : {"QTRETPROD", "QTREJRETPROD", "QTRETLIQPROD"})
    delta.fields.push_back(FieldOf(name, kit::FieldType::Float));
  delta.rows.push_back({branch, withdrawal, sequence, product, std::string(number), type, warehouse, location, lot,
                        sub_lot, "N", Variant(day), Variant(c.Number(arg.QTRETPROD)), Variant(c.Number(arg.QTREJRETPROD)),
                        Variant(c.Number(arg.QTRETLIQPROD))});
  delta.kinds.push_back(kit::ChangeKind::Inserted);
  delta.originals.emplace_back();

  const Variant answer = saved(std::move(delta));
  spdlog::info("SetIns_LotItRetEst {} by {}: item {} of lot {}/{} at {}/{} in place of {} items", who,
               c.session.operator_code, number, lot, sub_lot, warehouse, location, replaced);
  return answer[0];
}

}  // namespace server::methods
