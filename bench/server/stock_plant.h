/*
 * Seeds a database for posting benchmarks and builds the orders and call arguments they need.
 * PlantStock runs once on a database without these rows and answers the day number that every
 * later NewStockOrder must be given. Each new order refers to the plant's rows by literal codes
 * repeated here, so a code changed in one place must change in the other. The StockOrder that
 * comes back carries the two keys by which PostArgs and the bench find the order again.
 */
#pragma once
// The plant the posting benches post on: one branch keeping stock online,
// ten stock-controlled products each with one lot at one position (with an
// opening balance of 1e9 and today's daily row), an operator BENCH with
// ALOP, and orders in production whose inputs each carry one withdrawal of
// 1 from those positions, so that every order's posting moves the same ten
// balance rows.

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "kit/data/variant.h"
#include "server/app.h"
#include "server/auth/password.h"
#include "server/db/database.h"
#include "server/db/insert.h"
#include "server/db/transaction.h"
#include "server/service/text.h"
#include "server/stock/ledger.h"

namespace bench {

inline constexpr const char* kStockModule = "ZUL47300.rdmRetMan";
// StockProduct, the seeding loops and the bench's expected balance movements all follow this
// count. Above 10 the codes lose their common length: product 9 is B009, product 10 would be
// B0010.
inline constexpr int kStockProducts = 10;

// Pads with zeros on the left and never shortens to w: Width(12, 4) gives "0012", Width(12345, 4)
// gives "12345". The buffer holds 31 characters, so a larger w would be cut.
inline std::string Width(long long n, int w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", w, n);
  return buf;
}

inline std::string StockProduct(int p) { return "B00" + std::to_string(p); }

// Answers today (in days).
inline double PlantStock(server::db::Database& db) {
  using server::db::Insert;
  server::db::Transaction tx(db, true);
  // The time of day is dropped, since daily balance rows are matched by this exact day value.
  const double today = std::floor(server::LocalDays(std::time(nullptr)));
  Insert(db, "FILIAL", {{"CDFILIAL", "0001"}, {"NMFILIAL", "BANCADA"}, {"DTPROCESSO", today}});
  Insert(db, "UNIDADE", {{"SGUNIDADE", "KG"}, {"NMUNIDADE", "QUILO"}, {"QTCASASDEC", 3}});
  for (int p = 0; p < kStockProducts; ++p)
    Insert(db, "PRODUTO", {{"CDPRODUTO", StockProduct(p)}, {"CDARVPROD", "01.900." + StockProduct(p)},
                           {"CDPRODESTO", StockProduct(p)}, {"CDNVPRODUTO", 3},
                           {"NMPRODUTO", "INSUMO " + StockProduct(p)}, {"SGUNIDADE", "KG"}, {"CDTIPOINSU", "001"},
                           {"IDPRODAGUA", "N"}, {"IDTEOROBRIG", "N"}});
  // The product the orders make. It gets no lot or position, so only the ten inputs have stock to
  // move.
  Insert(db, "PRODUTO", {{"CDPRODUTO", "P900"}, {"CDARVPROD", "03.900.0001"}, {"CDPRODESTO", "P900"},
                         {"CDNVPRODUTO", 3}, {"NMPRODUTO", "BASE"}, {"SGUNIDADE", "KG"}, {"CDTIPOINSU", "003"},
                         {"IDPRODAGUA", "N"}, {"IDTEOROBRIG", "N"}});
  Insert(db, "TIPORETI", {{"CDTIPORETI", "01"}, {"NMTIPORETI", "NORMAL"}, {"IDTIPOMOVI", "A"}});
  Insert(db, "PROCFABRIC", {{"CDPROCFABRIC", "PF9"}, {"NMPROCFABRIC", "BASE"}, {"CDPRODUTO", "P900"},
                            {"QTMPUNIDADE", 1.0}});
  // NewStockOrder writes this same stage code on the withdrawal and on each input.
  Insert(db, "ETAPAPROD", {{"CDPROCFABRIC", "PF9"}, {"CDETAPAPROD", "0000000010"}, {"NMETAPAPROD", "MISTURA"},
                           {"NRORDEM", 1}});
  Insert(db, "PARAMMAF", {{"CDFILIAL", "0001"}, {"CDTIPORETI", "01"}, {"NRRETMAXLOT", "3"}, {"NRCASASRET", 3}});
  Insert(db, "PARAMFILIAL", {{"CDFILIAL", "0001"}, {"IDESTONLINE", "S"}, {"IDPERMESTNEG", "N"}});
  Insert(db, "ALMOXARIFE", {{"CDFILIAL", "0001"}, {"CDALMOXARIFE", "000001"}, {"DSALMOXARIFE", "MATERIA-PRIMA"}});
  Insert(db, "LOCALESTOQ", {{"CDFILIAL", "0001"}, {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"},
                            {"DSLOCALESTOQ", "RUA 1"}});
  std::vector<server::ledger::Item> opening, on_today;
  for (int p = 0; p < kStockProducts; ++p) {
    Insert(db, "LOTE", {{"CDFILIAL", "0001"}, {"CDPRODUTO", StockProduct(p)}, {"NRLOTEESTQ", "L" + StockProduct(p)},
                        {"NRSUBLOTE", "0001"}, {"DTVALILOTE", today + 365}, {"VRAPROVPROD", 100.0}});
    // These six values identify a balance row. The lot items of NewStockOrder must name the same
    // ones, for product 3 store 000001, place 000001, lot LB003 and sublot 0001.
    server::ledger::Position at{"0001", StockProduct(p), "000001", "000001", "L" + StockProduct(p), "0001"};
    // An order of 2,000 inputs takes 200 from each position, so 1e9 covers five million such
    // orders.
    opening.push_back({at, 1e9, 0});
    on_today.push_back({at, 1, 0});  // so that every poster finds today's daily row
  }
  server::ledger::Post(db, {"0001", today - 30, "SALDO INICIAL", "BENCH", today - 30, opening}, true);
  // The bench's bare SQL only updates daily rows and inserts none, so without a row for today its
  // daily movement would be lost.
  server::ledger::Post(db, {"0001", today, "ENTRADA", "BENCH", today, on_today}, true);
  Insert(db, "GRUPOPER", {{"CDGRUPOPER", "01"}, {"NMGRUPOPER", "SUPERVISAO"}});
  Insert(db, "AUTGRUPOPER", {{"CDGRUPOPER", "01"}, {"IDAUTGRUPOP", "ALOP"}});
  // The update bench logs in with this code and plain password, so they must change together. The
  // right ALOP comes through group 01.
  Insert(db, "OPERADOR", {{"CDOPERADOR", "BENCH"}, {"NMOPERADOR", "BANCADA"}, {"CDGRUPOPER", "01"},
                          {"DSHASHSENHA", server::auth::HashPassword("bench", server::auth::HashCost::Minimum)},
                          {"IDLIDER", "N"}, {"IDATIVO", "S"}, {"IDNMPRODCOD", "N"}});
  tx.Commit();
  return today;
}

struct StockOrder {
  std::string number, withdrawal;
};

// Order number k (fresh), in production with `lines` inputs, one withdrawal
// of 1 each, the inputs spread over the ten products in turn.
inline StockOrder NewStockOrder(server::db::Database& db, double today, int k, int lines) {
  using server::db::Insert;
  // Both keys come from k and have ten characters: k = 12 gives 0000000012 and R000000012. A
  // repeated k would repeat both, so the caller counts upward.
  StockOrder o{Width(k, 10), "R" + Width(k, 9)};
  server::db::Transaction tx(db, true);
  Insert(db, "ORDPRODUCAO", {{"CDFILIAL", "0001"}, {"NRORDPROD", o.number}, {"NRSUBORDPROD", "A"},
                             {"CDPRODUTO", "P900"}, {"CDPROCFABRIC", "PF9"}, {"QTPRODUZIR", 1.0 * lines},
                             {"DTGERORDPROD", today}, {"IDSITORDPROD", "2"}});
  Insert(db, "RETIRADAEST", {{"CDFILIAL", "0001"}, {"NRRETEST", o.withdrawal}, {"NRORDPROD", o.number},
                             {"NRSUBORDPROD", "A"}, {"CDETAPAPROD", "0000000010"}, {"DTRETEST", today}});
  for (int i = 0; i < lines; ++i) {
    // Input i = 12 gets sequence 0013 and product B002. With 200 inputs each product occurs 20
    // times, so one posting moves the same balance row repeatedly.
    const std::string seq = Width(i + 1, 4), product = StockProduct(i % kStockProducts);
    Insert(db, "ITRETIRADAEST", {{"CDFILIAL", "0001"}, {"NRRETEST", o.withdrawal}, {"NRSEQRETPROD", seq},
                                 {"CDPRODUTO", product}, {"NRORDPROD", o.number}, {"NRSUBORDPROD", "A"},
                                 {"CDETAPAPROD", "0000000010"}, {"QTPRERETPROD", 1.0}, {"DTRETPROD", today},
                                 {"CDTIPORETI", "01"}});
    // No launch number is set here; the posting fills it in. The quantity of 1 is what the bare
    // SQL books as -1.0 per item.
    Insert(db, "LOTITRETIEST", {{"CDFILIAL", "0001"}, {"NRRETEST", o.withdrawal}, {"NRSEQRETPROD", seq},
                                {"CDPRODUTO", product}, {"NRSEQRETLOTE", "001"}, {"IDTPRETEST", "R"},
                                {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"},
                                {"NRLOTEESTQ", "L" + product}, {"NRSUBLOTE", "0001"}, {"DTLANCRETDEV", today},
                                {"QTRETPROD", 1.0}, {"QTRETLIQPROD", 1.0}, {"CDOPERADORRETI", "BENCH"},
                                {"DTRETIRADA", today}, {"IDMANUAL", "N"}});
  }
  // The bench posts the order from another connection, which can see these rows only once they are
  // committed.
  tx.Commit();
  return o;
}

// GetAtualEstoq's arguments for the order and its marked list, with the
// screen's texts.
inline kit::Variant::Array PostArgs(const StockOrder& o, kit::Variant list) {
  // The arguments go by position, so their order matters. The description ends in a single
  // backslash and the suborder, as in "OP 0000000012\A", and the bench's bare SQL builds the same
  // text.
  return {"0001", "Lanc. referente à OP " + o.number + "\\A", std::move(list), o.number, "A",
          "A soma das qtde. devolvidas deve ser menor ou igual a soma das qtde. retiradas.", "Produto",
          "com data de validade vencida", "Lote", "com análise vencida em", "A análise do produto",
          "não foi liberada", "BENCH", "Quantidade devolvida deve ser menor ou igual a quantidade retirada.",
          "A inspeção do produto ", "Não é permitida a retirada de mais de", "lote diferente por produto."};
}

}  // namespace bench
