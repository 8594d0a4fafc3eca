/*
 * Turns one production order into planned stock withdrawals: it reads the order, finds the inputs
 * of its product and process, and writes one header per run of rows sharing a stage, with one item
 * per input beneath it. The generated keys are returned in insertion order. An order whose product
 * has no inputs writes nothing and returns an empty vector.
 */
#include "server/seed/explode.h"

#include <cstdio>
#include <stdexcept>

#include "server/db/insert.h"
#include "server/db/sequence.h"

namespace server {

namespace {

// Pads with leading zeros, so Width(42, 10) gives "0000000042"; w is a minimum, and a longer
// number is not cut.
std::string Width(std::int64_t n, int w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", w, static_cast<long long>(n));
  return buf;
}

}  // namespace

std::vector<PlannedInputKey> ExplodeOrder(db::Database& db, const std::string& branch, const std::string& order,
                                          const std::string& sub_order) {
  auto o = db.QueryRow(
      "SELECT CDPRODUTO, CDPROCFABRIC, QTPRODUZIR, DTGERORDPROD FROM ORDPRODUCAO "
      "WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?",
      {branch, order, sub_order});
  if (o.empty()) throw std::runtime_error("order " + order + sub_order + " does not exist");
  const double quantity = o[2].AsFloat(), date = o[3].AsFloat();
  auto default_type = db.QueryValue("SELECT CDTIPORETI FROM PARAMMAF WHERE CDFILIAL = ?", {branch});
  // The LEFT JOIN keeps inputs whose stage has no matching sector, leaving the cost centre null.
  // The sort matters because the loop compares each row's stage only with the previous one.
  auto inputs = db.Query(
      "SELECT IE.CDETAPAPROD, IE.CDPRODINSUMO, IE.QTINSUMETAPA, IE.VRPROPORINSU, IE.CDTIPORETI, E.CDSETOR, "
      "S.CDCENTCUST FROM INSUMETAPA IE JOIN ETAPAPROD E ON E.CDPROCFABRIC = IE.CDPROCFABRIC "
      "AND E.CDETAPAPROD = IE.CDETAPAPROD LEFT JOIN SETOR S ON S.CDSETOR = E.CDSETOR "
      "WHERE IE.CDFILIAL = ? AND IE.CDPRODUTO = ? AND IE.CDPROCFABRIC = ? ORDER BY E.NRORDEM, IE.CDPRODINSUMO",
      {branch, o[0], o[1]});
  std::vector<PlannedInputKey> made;
  std::string stage, withdrawal;
  int seq = 0;
  for (const auto& r : inputs) {
    // The empty check opens a header on the first row even if its stage code is blank.
    if (withdrawal.empty() || r[0].AsString() != stage) {
      stage = r[0].AsString();
      withdrawal = Width(db::NextNumber(db, "RETIRADAEST", branch), 10);
      seq = 0;
      db::Insert(db, "RETIRADAEST",
                 {{"CDFILIAL", branch}, {"NRRETEST", withdrawal}, {"NRORDPROD", order}, {"NRSUBORDPROD", sub_order},
                  {"CDETAPAPROD", stage}, {"CDSETOR", r[5]}, {"CDCENTCUST", r[6]}, {"DTRETEST", date}});
    }
    PlannedInputKey k{branch, withdrawal, Width(++seq, 4), r[1].AsString(), stage};
    // Planned quantity is the per-unit input times the order quantity: 2.5 for an order of 100
    // plans 250. The input's own withdrawal type wins over the branch default.
    db::Insert(db, "ITRETIRADAEST",
               {{"CDFILIAL", branch},
                {"NRRETEST", k.withdrawal},
                {"NRSEQRETPROD", k.sequence},
                {"CDPRODUTO", k.product},
                {"NRORDPROD", order},
                {"NRSUBORDPROD", sub_order},
                {"CDETAPAPROD", stage},
                {"QTPRERETPROD", r[2].AsFloat() * quantity},
                {"DTRETPROD", date},
                {"CDSETOR", r[5]},
                {"CDCENTCUST", r[6]},
                {"CDTIPORETI", r[4].IsNull() ? default_type : r[4]},
                {"VRPROPORINSU", r[3]}});
    // The move comes last because the insert above still reads k.
    made.push_back(std::move(k));
  }
  return made;
}

}  // namespace server
