/*
 * Sets up orders, lots and lot items straight in the database, then posts them through the same
 * server calls the screen makes. A typical path is AddLot for stock, AddOrder for the inputs that
 * draw on it, Post to read the marked list and send it, then Balance, Count or Snapshot to read
 * back what the tables hold. Setup goes through Db() while postings go through a Session, so setup
 * made in a transaction has to be committed before the session posts. The helpers agree on branch
 * 0001 and on warehouse and location 000001, which is where Balance looks.
 */
#pragma once
// The stock-update tests' fixture: the fixture plant with two operators
// logged in, the screen's marked list, GetAtualEstoq as the screen sends it,
// further orders, lots and lot items, and what a posting may change as text.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "plant_fixture.h"
#include "server/db/insert.h"
#include "server/db/transaction.h"
#include "server/service/dispatch.h"
#include "server/service/text.h"
#include "server/stock/ledger.h"

namespace server::testing {

using kit::Variant;
using A = kit::Variant::Array;

// Default order of the helpers below. With suborder A it appears in the server's messages as
// 0000000001A.
inline constexpr const char* kOrder = "0000000001";

class StockUpdateTest : public PlantTest {
 protected:
  // The screen's list of the order with the marks the server grants.
  Variant Marked(Session& s, const std::string& order = kOrder) {
    // MarcaItem takes the list GetInsuPrev answered and hands it back, marked, as element 0 of its
    // own answer.
    auto list = s.Call(kRetMan, "GetInsuPrev", {"0001", order, "A", s.info().operator_code});
    return s.Call(kRetMan, "MarcaItem", {list, "PF1", "P300"})[0];
  }
  // The same list without the MarcaItem step, for tests that set IDCHECK by hand or expect a
  // refusal whatever the marks say.
  Variant Unmarked(Session& s, const std::string& order = kOrder) {
    return s.Call(kRetMan, "GetInsuPrev", {"0001", order, "A", s.info().operator_code});
  }

  // GetAtualEstoq as the screen sends it, with the catalogue's texts.
  static A PostArgs(const Session& s, Variant list, const std::string& order = kOrder) {
    // The arguments go by position, so a text in the wrong place would still be accepted here and
    // show up in the wrong line of the log. The stop cases compare those lines word for word.
    return {"0001",
            "Lanc. referente à OP " + order + "\\A",
            std::move(list),
            order,
            "A",
            "A soma das qtde. devolvidas deve ser menor ou igual a soma das qtde. retiradas.",
            "Produto",
            "com data de validade vencida",
            "Lote",
            "com análise vencida em",
            "A análise do produto",
            "não foi liberada",
            s.info().operator_code,
            "Quantidade devolvida deve ser menor ou igual a quantidade retirada.",
            "A inspeção do produto ",
            "Não é permitida a retirada de mais de",
            "lote diferente por produto."};
  }
  // Reads and marks the list anew on each call. A test that needs a stale list has to keep one and
  // call GetAtualEstoq itself.
  Variant Post(Session& s, const std::string& order = kOrder) {
    return s.Call(kRetMan, "GetAtualEstoq", PostArgs(s, Marked(s, order), order));
  }

  // The resin input of the fixture order and its lot item.
  db::ResultRow ResinInput() {
    // Element 0 is the withdrawal number and element 1 the input's sequence in it, the pair
    // AddLotItem needs to attach a further lot item.
    return Db().QueryRow("SELECT NRRETEST, NRSEQRETPROD FROM ITRETIRADAEST WHERE NRORDPROD = ? AND CDPRODUTO = 'P100'",
                         {kOrder});
  }
  // Type R is a withdrawal and D a return; the quantity is positive for both. It opens no
  // transaction, so a caller may group several items in one. The launch columns stay unset, which
  // leaves the item still to be posted.
  void AddLotItem(const std::string& ret, const std::string& seq, const std::string& product, const std::string& n,
                  const char* type, const std::string& lot, double quantity, double day) {
    db::Insert(Db(), "LOTITRETIEST",
               {{"CDFILIAL", "0001"}, {"NRRETEST", ret}, {"NRSEQRETPROD", seq}, {"CDPRODUTO", product},
                {"NRSEQRETLOTE", n}, {"IDTPRETEST", type}, {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"},
                {"NRLOTEESTQ", lot}, {"NRSUBLOTE", lot.empty() ? "" : "0001"}, {"DTLANCRETDEV", day},
                {"QTRETPROD", quantity}, {"QTRETLIQPROD", quantity}, {"CDOPERADORRETI", "ANA"},
                {"DTRETIRADA", day}, {"IDMANUAL", "S"}});
  }
  // The validity is counted in days from today, so a negative value makes a lot that has already
  // expired.
  void AddLot(const std::string& product, const std::string& lot, double stock, double validity_days = 100) {
    db::Transaction tx(Db(), true);
    db::Insert(Db(), "LOTE", {{"CDFILIAL", "0001"}, {"CDPRODUTO", product}, {"NRLOTEESTQ", lot}, {"NRSUBLOTE", "0001"},
                              {"DTVALILOTE", today_ + validity_days}, {"VRAPROVPROD", 100.0}});
    // The stock comes in as a ledger entry dated three days ago rather than as a bare balance, so
    // LedgerProblems finds launches and balances in agreement. With a stock of 0 no entry is
    // booked and only the lot exists.
    if (stock > 0)
      ledger::Post(Db(), {"0001", today_ - 3, "ENTRADA", "ANA", today_ - 3,
                          {{{"0001", product, "000001", "000001", lot, "0001"}, stock, 0}}},
                   true);
    tx.Commit();
  }

  // A further order of the plant in production, its inputs each with one
  // lot item: {product, lot, type, quantity}.
  struct Line {
    std::string product, lot;
    const char* type;
    double quantity;
  };
  // Builds the order, one withdrawal for it, and for each line an input with its lot item. Planned
  // and withdrawn quantity are the same, and the lots named are not created here: call AddLot
  // first where stock is needed.
  void AddOrder(const std::string& order, const std::vector<Line>& lines) {
    using db::Insert;
    db::Transaction tx(Db(), true);
    Insert(Db(), "ORDPRODUCAO", {{"CDFILIAL", "0001"}, {"NRORDPROD", order}, {"NRSUBORDPROD", "A"},
                                 {"CDPRODUTO", "P300"}, {"CDPROCFABRIC", "PF1"}, {"CDPLANPRODOP", "PL1"},
                                 {"QTPRODUZIR", 1.0}, {"DTGERORDPROD", today_}, {"IDSITORDPROD", "2"},
                                 {"NRLOTEESTQ", "B" + order}, {"NRSUBLOTE", "0001"}});
    // Replaces the first digit to keep the number ten characters long: 0000000050 gives
    // R000000050, which tests write out in their SQL. Orders that differ only in the first digit
    // would share a number.
    const std::string ret = "R" + order.substr(1);
    Insert(Db(), "RETIRADAEST", {{"CDFILIAL", "0001"}, {"NRRETEST", ret}, {"NRORDPROD", order},
                                 {"NRSUBORDPROD", "A"}, {"CDETAPAPROD", "0000000010"}, {"DTRETEST", today_}});
    for (std::size_t i = 0; i < lines.size(); ++i) {
      char seq[24];
      std::snprintf(seq, sizeof seq, "%04zu", i + 1);
      Insert(Db(), "ITRETIRADAEST", {{"CDFILIAL", "0001"}, {"NRRETEST", ret}, {"NRSEQRETPROD", seq},
                                     {"CDPRODUTO", lines[i].product}, {"NRORDPROD", order}, {"NRSUBORDPROD", "A"},
                                     {"CDETAPAPROD", "0000000010"}, {"QTPRERETPROD", lines[i].quantity},
                                     {"DTRETPROD", today_}, {"CDTIPORETI", "01"}});
      AddLotItem(ret, seq, lines[i].product, "001", lines[i].type, lines[i].lot, lines[i].quantity, today_);
    }
    tx.Commit();
  }

  std::int64_t Count(const std::string& sql, const std::vector<Variant>& params = {}) {
    return Db().QueryValue(sql, params).AsInteger();
  }
  double Balance(const std::string& product, const std::string& lot) {
    // Reads the current balance of one full position. The sublot is part of the key, so it has to
    // be empty when the lot is.
    return Db()
        .QueryValue("SELECT QTTOTALESTOQ FROM POSIESTOQ WHERE CDFILIAL = '0001' AND CDPRODUTO = ? AND "
                    "CDALMOXARIFE = '000001' AND CDLOCALESTOQ = '000001' AND NRLOTEESTQ = ? AND NRSUBLOTE = ?",
                    {product, lot, lot.empty() ? "" : "0001"})
        .AsFloat();
  }
  // Everything a posting may change, as text.
  std::string Snapshot() {
    std::string out;
    // Each query has a fixed order, so equal contents give equal text. SEQUENCIA is included so
    // that a launch number drawn by a refused posting would show as a difference as well.
    for (const char* sql :
         {"SELECT * FROM LANCTOEST ORDER BY CDFILIAL, NRLANCESTQ",
          "SELECT * FROM ITLANCTOEST ORDER BY CDFILIAL, NRLANCESTQ, NRSEQUITEM",
          "SELECT * FROM POSIESTOQ ORDER BY CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE",
          "SELECT * FROM SALDODIA ORDER BY CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, "
          "DTSALDO",
          "SELECT CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRLANCESTQ, IDAGUARETIRADA, CDOPERULTATU FROM "
          "ITRETIRADAEST ORDER BY CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO",
          "SELECT CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE, NRLANCESTQ, NRSEQUITEM FROM LOTITRETIEST "
          "ORDER BY CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE",
          "SELECT * FROM SEQUENCIA ORDER BY NMSEQUENCIA, CDFILIAL", "SELECT * FROM LOTE ORDER BY CDPRODUTO, NRLOTEESTQ"})
      out += std::string(sql) + "\n" + Dump(Db().Query(sql));
    return out;
  }
  // One line for each problem CheckLedger reports, so tests compare with the empty string and a
  // failure prints the positions concerned.
  std::string LedgerProblems() {
    std::string out;
    for (const auto& p : CheckLedger(uri_)) out += p.position + " " + p.what + "\n";
    return out;
  }
  // Element 0 of a GetAtualEstoq answer is the log, null when no check stopped the posting.
  // Otherwise its DSERRO texts come back one to a line.
  static std::string Log(const Variant& answer) {
    return answer[0].IsNull() ? "null" : Dump(answer[0].AsPacket(), {"DSERRO"});
  }

};

}  // namespace server::testing
