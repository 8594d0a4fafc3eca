/*
 * Extends an already seeded database by copying rows from it instead of inventing them. The first
 * planned input, by branch and order number, supplies branch, product and stage, and INSERT ...
 * SELECT statements derive the new orders, operators and products from existing rows. The schema,
 * the seed and operator DEMO must therefore be there first, and all additions are committed
 * together at the end. The codes are fixed, so a second call on the same database would insert the
 * same ones again. A bench gets a saver's order and operator by passing the same index, 0 to 31,
 * to both helpers.
 */
#pragma once
// The order the server benches load: an order in production with 200
// planned inputs (each its own product), shaped after a seeded order, plus
// one order and one operator (of DEMO's group and password) per saver, as
// an edit lock needs an order of its own.

#include <stdexcept>
#include <string>

#include "kit/data/variant.h"
#include "server/db/database.h"
#include "server/db/transaction.h"

namespace bench {

inline constexpr const char* kLargeOrder = "0000009200";
inline constexpr int kLargeOrderInputs = 200;
inline constexpr int kSavers = 32;
// The saver's order ("L1000"...) and operator ("OPB10"...).
inline std::string SaverOrder(int i) { return "L" + std::to_string(1000 + i); }
// Starting at 10 keeps the codes equally long: indexes 0 to 31 give "OPB10" to "OPB41".
inline std::string SaverOperator(int i) { return "OPB" + std::to_string(10 + i); }

inline void AddLargeOrder(const std::string& uri) {
  using kit::Variant;
  auto db = server::db::Open(uri);
  server::db::Transaction tx(*db, true);
  auto src = db->QueryRow(
      "SELECT I.CDFILIAL, I.NRORDPROD, I.NRSUBORDPROD, I.CDPRODUTO, I.CDETAPAPROD FROM ITRETIRADAEST I "
      "ORDER BY I.CDFILIAL, I.NRORDPROD LIMIT 1");
  // Stops before anything is inserted; the copies below would otherwise select from an order that
  // does not exist and silently add no rows.
  if (src.empty()) throw std::runtime_error("the seed has no planned input to copy");
  Variant branch = src[0], order = src[1], sub = src[2], product = src[3], stage = src[4];
  db->Exec(
      "INSERT INTO ORDPRODUCAO (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, QTPRODUZIR, "
      "DTGERORDPROD, IDSITORDPROD) SELECT CDFILIAL, ?, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, QTPRODUZIR, "
      "DTGERORDPROD, '2' FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?",
      {kLargeOrder, branch, order, sub});
  // Saver orders take suborder "0" whatever the source order has, while the large order keeps the
  // source's. Each operator copies DEMO's password hash, which is why DEMO's password works for
  // all of them.
  for (int i = 0; i < kSavers; ++i) {
    db->Exec(
        "INSERT INTO ORDPRODUCAO (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, QTPRODUZIR, "
        "DTGERORDPROD, IDSITORDPROD) SELECT CDFILIAL, ?, '0', CDPRODUTO, CDPROCFABRIC, QTPRODUZIR, "
        "DTGERORDPROD, '2' FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?",
        {SaverOrder(i), branch, order, sub});
    db->Exec("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, CDGRUPOPER, DSHASHSENHA, IDLIDER, IDATIVO, IDNMPRODCOD) "
             "SELECT ?, NMOPERADOR, CDGRUPOPER, DSHASHSENHA, IDLIDER, IDATIVO, IDNMPRODCOD FROM OPERADOR "
             "WHERE CDOPERADOR = 'DEMO'",
             {SaverOperator(i)});
  }
  // The withdrawal header comes first; its number "9200" is repeated in each of the input rows
  // below and ties them to it.
  db->Exec("INSERT INTO RETIRADAEST (CDFILIAL, NRRETEST, NRORDPROD, NRSUBORDPROD, CDETAPAPROD, DTRETEST) "
           "VALUES (?, ?, ?, ?, ?, ?)",
           {branch, "9200", kLargeOrder, sub, stage, 46374.0});
  // Product codes run from "B100000" to "B100199", and the planned quantities from 10 to 209.
  for (int i = 0; i < kLargeOrderInputs; ++i) {
    std::string code = "B" + std::to_string(100000 + i);
    db->Exec(
        "INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, CDPRODESTO, CDNVPRODUTO, NMPRODUTO, SGUNIDADE, CDTIPOINSU) "
        "SELECT ?, ?, ?, CDNVPRODUTO, NMPRODUTO || ' ' || ?, SGUNIDADE, CDTIPOINSU FROM PRODUTO WHERE CDPRODUTO = ?",
        {code, code, code, code, product});
    // Follows the insert of its product, so the code it refers to already exists. Sequence numbers
    // start at 1.
    db->Exec(
        "INSERT INTO ITRETIRADAEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRORDPROD, NRSUBORDPROD, "
        "CDETAPAPROD, QTPRERETPROD, DTRETPROD) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {branch, "9200", std::to_string(i + 1), code, kLargeOrder, sub, stage, 10.0 + i, 46374.0});
  }
  tx.Commit();
}

}  // namespace bench
