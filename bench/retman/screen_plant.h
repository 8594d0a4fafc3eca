#pragma once
// What the screen bench adds to the demo plant beside the 200-input order
// (large_order.h): stock for the order's 200 products (a released lot of
// each at warehouse 000001, location 000001, with an opening balance a month
// ago), and copies of the order whose inputs each carry a withdrawal of 1
// from that lot today, one per posting the bench makes.

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "../server/large_order.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/db/insert.h"
#include "server/db/transaction.h"
#include "server/service/text.h"
#include "server/stock/ledger.h"

namespace bench {

// The large order's input i: its product and the lot it has in stock.
inline std::string LargeOrderProduct(int i) { return "B" + std::to_string(100000 + i); }
inline std::string LargeOrderLot(int i) { return "BL" + std::to_string(100000 + i); }
// The copy of the large order posting k posts, and its withdrawal.
inline std::string PostingOrder(int k) {
  char b[16];
  std::snprintf(b, sizeof b, "00000094%02d", k);
  return b;
}
inline std::string PostingWithdrawal(int k) { return "94" + std::to_string(10 + k); }

inline void AddScreenPlant(const std::string& uri, int postings) {
  using server::db::Insert;
  using kit::Variant;
  auto db = server::db::Open(uri);
  server::db::Transaction tx(*db, true);
  const double today = std::floor(server::LocalDays(std::time(nullptr)));
  const auto head = db->QueryRow("SELECT CDFILIAL, NRSUBORDPROD FROM ORDPRODUCAO WHERE NRORDPROD = ?", {kLargeOrder});
  const std::string branch = head[0].AsString(), sub = head[1].AsString();
  server::ledger::Launch opening{branch, today - 30, "SALDO INICIAL DA BANCADA", "DEMO", today - 30, {}};
  for (int i = 0; i < kLargeOrderInputs; ++i) {
    Insert(*db, "LOTE", {{"CDFILIAL", branch}, {"CDPRODUTO", LargeOrderProduct(i)}, {"NRLOTEESTQ", LargeOrderLot(i)},
                         {"NRSUBLOTE", "0001"}, {"DTVALILOTE", today + 365}, {"VRAPROVPROD", 98.5},
                         {"NMMARCA", "BANCADA"}, {"DTANALISE", today - 40}, {"DTVALIANALISE", today + 355},
                         {"IDANALIBERADA", "S"}, {"IDINSPPEND", "N"}});
    opening.items.push_back(
        {{branch, LargeOrderProduct(i), "000001", "000001", LargeOrderLot(i), "0001"}, 1e6, 0, 0});
  }
  server::ledger::Post(*db, opening, true);
  // Withdrawn for production and returned from it: a new lot item is a withdrawal.
  db->Exec("UPDATE ITRETIRADAEST SET CDTIPORETI = '01' WHERE CDFILIAL = ? AND NRORDPROD = ?", {branch, kLargeOrder});
  const auto inputs = db->Query(
      "SELECT NRSEQRETPROD, CDPRODUTO, CDETAPAPROD, QTPRERETPROD FROM ITRETIRADAEST WHERE CDFILIAL = ? "
      "AND NRORDPROD = ? ORDER BY NRSEQRETPROD",
      {branch, kLargeOrder});
  for (int k = 0; k < postings; ++k) {
    const std::string order = PostingOrder(k), withdrawal = PostingWithdrawal(k);
    db->Exec(
        "INSERT INTO ORDPRODUCAO (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, QTPRODUZIR, "
        "DTGERORDPROD, IDSITORDPROD) SELECT CDFILIAL, ?, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, QTPRODUZIR, "
        "DTGERORDPROD, IDSITORDPROD FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ?",
        {order, branch, kLargeOrder});
    db->Exec("INSERT INTO RETIRADAEST (CDFILIAL, NRRETEST, NRORDPROD, NRSUBORDPROD, CDETAPAPROD, DTRETEST) "
             "SELECT CDFILIAL, ?, ?, NRSUBORDPROD, CDETAPAPROD, ? FROM RETIRADAEST WHERE CDFILIAL = ? AND NRRETEST = ?",
             {withdrawal, order, today, branch, "9200"});
    for (const auto& in : inputs) {
      Insert(*db, "ITRETIRADAEST", {{"CDFILIAL", branch}, {"NRRETEST", withdrawal}, {"NRSEQRETPROD", in[0]},
                                    {"CDPRODUTO", in[1]}, {"NRORDPROD", order}, {"NRSUBORDPROD", sub},
                                    {"CDETAPAPROD", in[2]}, {"QTPRERETPROD", in[3]}, {"DTRETPROD", today},
                                    {"CDTIPORETI", "01"}});
      const int i = std::stoi(in[1].AsString().substr(1)) - 100000;
      Insert(*db, "LOTITRETIEST",
             {{"CDFILIAL", branch}, {"NRRETEST", withdrawal}, {"NRSEQRETPROD", in[0]}, {"CDPRODUTO", in[1]},
              {"NRSEQRETLOTE", "001"}, {"IDTPRETEST", "R"}, {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"},
              {"NRLOTEESTQ", LargeOrderLot(i)}, {"NRSUBLOTE", "0001"}, {"DTLANCRETDEV", today},
              {"QTRETPROD", 1.0}, {"QTDEVRETPROD", 0.0}, {"QTEXTRETPROD", 0.0}, {"QTRETLIQPROD", 1.0},
              {"CDOPERADORRETI", "DEMO"}, {"DTRETIRADA", today}, {"IDMANUAL", "S"}});
    }
  }
  tx.Commit();
}

}  // namespace bench
