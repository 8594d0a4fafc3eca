// The barcode reading: the product a label names (GetProdCodBar, on
// "KOR00000.rdmEstoque", which the kit's reading dialog calls) and the write
// of the readings the screen accepted (setGravaProd).
//
// Rules:
// - GetProdCodBar(branch, kind, code, lot) answers [cdsProdCodBar] with one
//   row, or none when no product has that code: kind "A" the tree code
//   CDARVPROD, "P" the product code CDPRODUTO, "G" a GTIN (8 to 14 digits,
//   compared as GTIN-14, so a GTIN-13 and its 14-digit form name the same
//   product). The name follows the operator's choice of coded names. The
//   warehouse and location are the product-branch defaults (PRODFILI); the
//   sub-lot and conversion factor are the lot's when the lot is known (its
//   first sub-lot), else empty and null. Any other kind is bad_arguments.
// - setGravaProd(readings, order, sub-order, NRRETEST, NRSEQRETPROD, product,
//   branch, pilot, operator) writes the readings marked IDOK "S" and answers
//   the lot items of the planned input that arguments 3 to 6 name, as
//   GetLotItRetiEst answers them. Readings are what the operator took from
//   stock: for each product read, its open planned input of the order (the
//   first by NRRETEST, NRSEQRETPROD) has its unposted withdrawals replaced by
//   one withdrawal per position read (warehouse, location, lot, sub-lot;
//   labels of the same position add up), dated the server's day; returns
//   stay. A blank warehouse or location is the product-branch default.
// - The write goes through SetLotItRetiEst, one planned input at a time, so
//   every lot-item rule holds: "ALOP", the operator, the order's situation
//   and edit lock, posted inputs, access to warehouse and location, returns
//   never above withdrawals. Any refusal (a product without an open planned
//   input, a reading without a quantity above zero, a refusal or lock answer
//   of the lot-item save) writes nothing at all: forbidden or bad_arguments
//   naming the product. No accepted reading writes nothing and answers the
//   list.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

#include "kit/rpc/error.h"
#include "server/methods/handlers.h"
#include "server/methods/queries.h"
#include "server/methods/stock_keys.h"
#include "server/service/packets.h"
#include "server/service/text.h"

namespace server::methods {

namespace {

using kit::Variant;
using E = rpc::ErrorCode;

std::string TextOf(const Variant& v) { return v.IsNull() || !v.IsString() ? std::string() : Trim(v.AsString()); }

// A GTIN as its 14-digit form, or "" when it is not one.
std::string Gtin14(const std::string& code) {
  if (code.size() < 8 || code.size() > 14 || !std::all_of(code.begin(), code.end(), [](char c) {
        return c >= '0' && c <= '9';
      }))
    return {};
  return std::string(14 - code.size(), '0') + code;
}

// The texts of the lot-item save's refusals that arrive as keys.
std::string RefusalText(const std::string& error) {
  if (error == "N_RETIRADA") return "Operação bloqueada! Não é permitido fazer devolução sem haver retirada.";
  if (error == "DEVOLU>RETIRADA") return "Quantidade devolvida deve ser menor ou igual a quantidade retirada.";
  return error;
}

struct Reading {
  std::string warehouse, location, lot, sub_lot;
  double quantity = 0;
};

using Position = std::tuple<std::string, std::string, std::string, std::string>;

const kit::FieldDef kDeltaFields[] = {
    {"CDFILIAL"},     {"NRRETEST"},     {"NRSEQRETPROD"}, {"CDPRODUTO"},
    {"NRSEQRETLOTE"}, {"IDTPRETEST"},   {"CDALMOXARIFE"}, {"CDLOCALESTOQ"},
    {"NRLOTEESTQ"},   {"NRSUBLOTE"},    {"DTLANCRETDEV", kit::FieldType::DateTime},
    {"QTRETPROD", kit::FieldType::Float}, {"IDMANUAL"},
};

}  // namespace

kit::Variant GetProdCodBar(Call& c, args::GetProdCodBar arg) {
  spdlog::trace("GetProdCodBar session={} filial={} tipo={} codigo={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.IDTIPOCODIGO), c.Text(arg.CDCODIGO));
  const std::string branch = Trim(c.Text(arg.CDFILIAL)), kind = Upper(Trim(c.Text(arg.IDTIPOCODIGO))),
                    code = Trim(c.Text(arg.CDCODIGO)), lot = Trim(c.Text(arg.NRLOTEESTQ));
  std::string where;
  std::string key = code;
  if (kind == "A") {
    where = "P.CDARVPROD = ?";
  } else if (kind == "P") {
    where = "P.CDPRODUTO = ?";
  } else if (kind == "G") {
    where = "P.CDGTIN = ?";
    key = Gtin14(code);
  } else {
    throw rpc::ServerError(E::BadArguments, "GetProdCodBar: tipo de código \"" + kind + "\" (A, P ou G)");
  }
  const std::string name = UsesCodedNames(c) ? "COALESCE(P.NMFANTPROD, P.NMPRODUTO)" : "P.NMPRODUTO";
  db::Rows rows;
  if (!key.empty())
    rows = c.db.Query("SELECT P.CDPRODUTO, P.CDARVPROD, " + name +
                          ", P.CDPRODESTO, P.SGUNIDADE, NULL, F.CDALMOXARIFE, F.CDLOCALESTOQ, NULL, P.CDGTIN "
                          "FROM PRODUTO P LEFT JOIN PRODFILI F ON F.CDFILIAL = ? AND F.CDPRODUTO = P.CDPRODUTO "
                          "WHERE " + where + " ORDER BY P.CDPRODUTO",
                      {branch, key});
  if (rows.size() > 1) rows.resize(1);
  if (!rows.empty() && !lot.empty()) {
    auto l = c.db.QueryRow("SELECT NRSUBLOTE, VRFATOCONV FROM LOTE WHERE CDFILIAL = ? AND CDPRODUTO = ? "
                           "AND NRLOTEESTQ = ? ORDER BY NRSUBLOTE",
                           {branch, stock::StockProduct(c, rows[0][0].AsString()), lot});
    if (!l.empty()) {
      rows[0][8] = l[0];
      rows[0][5] = l[1];
    }
  }
  return MakePacket(rpc::layouts::ProdCodBar(), rows);
}

kit::Variant SetGravaProd(Call& c, args::setGravaProd arg) {
  spdlog::trace("setGravaProd session={} op={}{} filial={} ret={} seq={} prod={}", c.session.id, c.Text(arg.NRORDPROD),
                c.Text(arg.NRSUBORDPROD), c.Text(arg.CDFILIAL), c.Text(arg.NRRETEST), c.Text(arg.NRSEQRETPROD),
                c.Text(arg.CDPRODUTO));
  c.RequireSelf(arg.CDOPERADOR);
  c.RequirePermission("ALOP");
  const kit::DataPacket& readings = c.Packet(arg.cdsLeitura);
  const std::string order = Trim(c.Text(arg.NRORDPROD)), sub_order = Trim(c.Text(arg.NRSUBORDPROD)),
                    branch = Trim(c.Text(arg.CDFILIAL)), pilot = c.Text(arg.IDPRODPILOTO);
  auto current_list = [&] {
    const Variant::Array args = {branch, Trim(c.Text(arg.NRRETEST)), Trim(c.Text(arg.NRSEQRETPROD)),
                                 Trim(c.Text(arg.CDPRODUTO)), pilot};
    Call read{c.db, c.session, c.options, c.now, "GetLotItRetiEst", args, c.state};
    return GetLotItRetiEst(read, {});
  };
  for (const char* f : {"CDPRODUTO", "IDOK", "QTLANCTOEST"})
    if (!readings.rows.empty() && readings.FieldIndex(f) < 0)
      throw rpc::ServerError(E::BadArguments, std::string("setGravaProd: falta o campo ") + f + " nas leituras");

  // Accepted readings by product, in the order they were read.
  std::vector<std::string> products;
  std::map<std::string, std::map<Position, double>> read;
  for (std::size_t r = 0; r < readings.rows.size(); ++r) {
    if (Upper(TextOf(readings.Value(r, "IDOK"))) != "S") continue;
    const std::string product = Upper(TextOf(readings.Value(r, "CDPRODUTO")));
    const Variant& q = readings.Value(r, "QTLANCTOEST");
    const double quantity = q.IsNull() || q.IsString() ? 0.0 : q.AsFloat();
    if (product.empty()) throw rpc::ServerError(E::BadArguments, "setGravaProd: leitura " + std::to_string(r + 1) + " sem produto");
    if (!std::isfinite(quantity) || stock::Millionths(quantity) <= 0)
      throw rpc::ServerError(E::BadArguments, "setGravaProd: a leitura " + std::to_string(r + 1) + " do produto " +
                                                  product + " não tem quantidade maior que zero");
    if (!read.count(product)) products.push_back(product);
    Position p{TextOf(readings.Value(r, "CDALMOXARIFE")), TextOf(readings.Value(r, "CDLOCALESTOQ")),
               TextOf(readings.Value(r, "NRLOTEESTQ")), TextOf(readings.Value(r, "NRSUBLOTE"))};
    read[product][p] += quantity;
  }
  if (products.empty()) return current_list();

  const double today = std::floor(c.NowDays());
  for (const std::string& product : products) {
    auto input = c.db.QueryRow(
        "SELECT CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO FROM ITRETIRADAEST WHERE CDFILIAL = ? AND NRORDPROD = ? "
        "AND NRSUBORDPROD = ? AND UPPER(CDPRODUTO) = ? AND COALESCE(NRLANCESTQ, '') = '' "
        "AND COALESCE(IDAGUARETIRADA, 'N') <> 'S' ORDER BY NRRETEST, NRSEQRETPROD",
        {branch, order, sub_order, product});
    if (input.empty())
      throw rpc::ServerError(E::Forbidden, "setGravaProd: o produto " + product +
                                               " não é insumo em aberto da ordem de produção " + order + sub_order);
    const std::string withdrawal = input[1].AsString(), sequence = input[2].AsString(), code = input[3].AsString();
    auto defaults = c.db.QueryRow("SELECT CDALMOXARIFE, CDLOCALESTOQ FROM PRODFILI WHERE CDFILIAL = ? AND CDPRODUTO = ?",
                                  {branch, code});
    const std::string default_wh = defaults.empty() ? "" : TextOf(defaults[0]);
    const std::string default_loc = defaults.empty() ? "" : TextOf(defaults[1]);

    kit::DataPacket delta;
    delta.fields.assign(std::begin(kDeltaFields), std::end(kDeltaFields));
    int last = 0;
    for (const auto& r : c.db.Query("SELECT NRSEQRETLOTE, IDTPRETEST, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, "
                                    "NRSUBLOTE, DTLANCRETDEV, QTRETPROD, NRLANCESTQ FROM LOTITRETIEST "
                                    "WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ? "
                                    "ORDER BY NRSEQRETLOTE",
                                    {branch, withdrawal, sequence, code})) {
      last = std::max(last, std::atoi(TextOf(r[0]).c_str()));
      if (TextOf(r[1]) != "R" || !TextOf(r[8]).empty()) continue;
      kit::Row was = {Variant(branch), Variant(withdrawal), Variant(sequence), Variant(code), r[0], r[1], r[2],
                      r[3], r[4], r[5], r[6], r[7], Variant()};
      delta.rows.push_back(was);
      delta.originals.push_back(was);
      delta.kinds.push_back(kit::ChangeKind::Deleted);
    }
    for (const auto& [pos, quantity] : read[product]) {
      const auto& [wh, loc, lot, sub] = pos;
      char seq[8];
      std::snprintf(seq, sizeof seq, "%03d", ++last);
      if (last > 999)
        throw rpc::ServerError(E::Forbidden, "setGravaProd: o insumo do produto " + code + " tem itens de lote demais");
      delta.rows.push_back({Variant(branch), Variant(withdrawal), Variant(sequence), Variant(code), Variant(seq),
                            Variant("R"), Variant(wh.empty() ? default_wh : wh), Variant(loc.empty() ? default_loc : loc),
                            Variant(lot), Variant(sub), Variant(kit::DateTime{today}), Variant(quantity), Variant("N")});
      delta.originals.emplace_back();
      delta.kinds.push_back(kit::ChangeKind::Inserted);
    }

    const Variant::Array args = {Variant(delta), branch, withdrawal, sequence, code, "", "", order + sub_order, "R",
                                 0.0, pilot, c.session.operator_code, Variant(kit::DateTime{today})};
    Call save{c.db, c.session, c.options, c.now, "SetLotItRetiEst", args, c.state};
    const Variant answer = SetLotItRetiEst(save, {});
    const auto& parts = answer.AsArray();
    if (!parts[3].IsNull()) {
      const std::string who = TextOf(parts[4]);
      throw rpc::ServerError(E::Forbidden, TextOf(parts[3]) == "OP_BLOQ"
                                               ? "setGravaProd: esta OP já está sendo alterada pelo usuário " + who
                                               : "setGravaProd: itens do produto " + code +
                                                     " foram alterados pelo operador " + who);
    }
    if (!parts[2].IsNull())
      throw rpc::ServerError(E::Forbidden, "setGravaProd: produto " + code + ": " + RefusalText(TextOf(parts[2])));
    spdlog::info("setGravaProd {}{} by {}: product {} read at {} positions", order, sub_order,
                 c.session.operator_code, code, read[product].size());
  }
  return current_list();
}

}  // namespace server::methods
