#pragma once
// The fixture plant with the stock the lot-item tests draw on.
//
// Pigment P101 (opening stock three days ago): PV1 (valid 10 days,
// 000001/000002, 30), PV2 (valid 50 days, 000001/000001, 40, plus 5
// received today), PV2 sub-lot 0002 (no lot row, 3), and the lots that
// cannot be used: PEXP (expired 5 days ago), PINS (inspection pending), PUNR
// (analysis not released), 100 each; PV3 (valid 20 days) arrives today only.
// The customer C1 keeps 50 of it in its warehouse 000009 (the base fixture).
// Solvent P105: 10 at 000001/000002 without lot. Base P300: BX (not made by
// the plan, valid 5 days) and B1 (the lot of the plan's orders, 30 days).
// Order 0000000001's pigment input holds R PV1 30 (001), R PV2 20 (002) and
// D PV2 4 (003); its resin input the base fixture's R L1 100 (001).
// ANA may use 000001 (locations 000001 and 000002) and 000009; BETO 000001
// with location 000001 only.

#include <cmath>
#include <memory>
#include <string>

#include "plant_fixture.h"
#include "server/db/insert.h"
#include "server/db/transaction.h"
#include "server/service/dispatch.h"
#include "server/service/text.h"
#include "server/stock/ledger.h"

namespace server::testing {

class LotFixtureTest : public PlantTest {
 protected:
  static constexpr const char* kOrder = "0000000001";

  struct InputKey {
    std::string withdrawal, sequence, product;
  };
  InputKey Input(const std::string& product, const std::string& order = kOrder) {
    auto r = Db().QueryRow("SELECT NRRETEST, NRSEQRETPROD FROM ITRETIRADAEST WHERE NRORDPROD = ? AND CDPRODUTO = ?",
                           {order, product});
    EXPECT_FALSE(r.empty()) << product;
    if (r.empty()) return {};
    return {r[0].AsString(), r[1].AsString(), product};
  }
  void Item(const InputKey& k, const char* seq, const char* type, const char* wh, const char* loc, const char* lot,
            const char* sub, double qty, const char* by = "ANA") {
    db::Insert(Db(), "LOTITRETIEST",
               {{"CDFILIAL", "0001"}, {"NRRETEST", k.withdrawal}, {"NRSEQRETPROD", k.sequence},
                {"CDPRODUTO", k.product}, {"NRSEQRETLOTE", seq}, {"IDTPRETEST", type}, {"CDALMOXARIFE", wh},
                {"CDLOCALESTOQ", loc}, {"NRLOTEESTQ", lot}, {"NRSUBLOTE", sub}, {"DTLANCRETDEV", today_},
                {"QTRETPROD", qty}, {"QTDEVRETPROD", std::string(type) == "D" ? qty : 0.0}, {"QTRETLIQPROD", qty},
                {"CDOPERADORRETI", by}, {"DTRETIRADA", today_}, {"IDMANUAL", "S"}});
  }

  void AddStock() override {
    using db::Insert;
    auto& db = Db();
    db::Transaction tx(db, true);
    Insert(db, "LOCALESTOQ", {{"CDFILIAL", "0001"}, {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000002"},
                              {"DSLOCALESTOQ", "RUA 2"}});
    Insert(db, "PRODUTO", {{"CDPRODUTO", "P105"}, {"CDARVPROD", "01.009.0105"}, {"CDPRODESTO", "P105"},
                           {"CDNVPRODUTO", 3}, {"NMPRODUTO", "SOLVENTE"}, {"SGUNIDADE", "KG"}, {"CDTIPOINSU", "001"}});
    struct Lot {
      const char* product;
      const char* lot;
      double validity;
      const char* released;
      const char* inspection;
      double approval;
    };
    for (Lot l : {Lot{"P101", "PEXP", -5, "S", "N", 100}, {"P101", "PINS", 2, "S", "S", 100},
                  {"P101", "PUNR", 5, "N", "N", 100}, {"P101", "PV1", 10, "S", "N", 100},
                  {"P101", "PV2", 50, "S", "N", 95}, {"P101", "PV3", 20, "S", "N", 100},
                  {"P300", "BX", 5, "S", "N", 100}, {"P300", "B1", 30, "S", "N", 100}})
      Insert(db, "LOTE", {{"CDFILIAL", "0001"}, {"CDPRODUTO", l.product}, {"NRLOTEESTQ", l.lot}, {"NRSUBLOTE", "0001"},
                          {"DTVALILOTE", today_ + l.validity}, {"VRAPROVPROD", l.approval}, {"NMMARCA", "MARCA"},
                          {"IDANALIBERADA", l.released}, {"IDINSPPEND", l.inspection}});
    auto at = [](const char* product, const char* location, const char* lot, const char* sub = "0001") {
      return ledger::Position{"0001", product, "000001", location, lot, lot[0] ? sub : ""};
    };
    ledger::Post(db, {"0001", today_ - 3, "ENTRADA", "ANA", today_ - 3,
                      {{at("P101", "000001", "PEXP"), 100, 0},
                       {at("P101", "000001", "PINS"), 100, 0},
                       {at("P101", "000001", "PUNR"), 100, 0},
                       {at("P101", "000002", "PV1"), 30, 0},
                       {at("P101", "000001", "PV2"), 40, 400},
                       {at("P101", "000001", "PV2", "0002"), 3, 30},
                       {at("P105", "000002", ""), 10, 0},
                       {at("P300", "000001", "BX"), 10, 0},
                       {at("P300", "000001", "B1"), 10, 0}}},
                 true);
    ledger::Post(db, {"0001", today_, "ENTRADA", "ANA", today_,
                      {{at("P101", "000001", "PV2"), 5, 50}, {at("P101", "000001", "PV3"), 7, 0}}},
                 true);
    Insert(db, "PRODFILI", {{"CDFILIAL", "0001"}, {"CDPRODUTO", "P105"}, {"CDALMOXARIFE", "000001"},
                            {"CDLOCALESTOQ", "000002"}});
    for (auto [op, wh, loc] : {std::tuple{"ANA", "000001", "000001"}, {"ANA", "000001", "000002"},
                               {"ANA", "000009", "000001"}, {"BETO", "000001", "000001"}}) {
      if (db.QueryValue("SELECT COUNT(*) FROM OPERALMOX WHERE CDOPERADOR = ? AND CDALMOXARIFE = ?", {op, wh})
              .AsInteger() == 0)
        Insert(db, "OPERALMOX", {{"CDOPERADOR", op}, {"CDFILIAL", "0001"}, {"CDALMOXARIFE", wh}});
      Insert(db, "OPERLOCAL", {{"CDOPERADOR", op}, {"CDFILIAL", "0001"}, {"CDALMOXARIFE", wh}, {"CDLOCALESTOQ", loc}});
    }
    const InputKey pigment = Input("P101");
    Item(pigment, "001", "R", "000001", "000002", "PV1", "0001", 30);
    Item(pigment, "002", "R", "000001", "000001", "PV2", "0001", 20);
    Item(pigment, "003", "D", "000001", "000001", "PV2", "0001", 4);
    tx.Commit();
  }

  // The lot items and the order locks, all of them: what a refused write must leave.
  std::string Everything() {
    return Dump(Db().Query("SELECT * FROM LOTITRETIEST ORDER BY CDFILIAL, NRRETEST, NRSEQRETPROD, NRSEQRETLOTE")) +
           Dump(Db().Query("SELECT CDFILIAL, NRORDPROD, NRSUBORDPROD, CDOPERADOR FROM TRAVAOP"));
  }
  // The lot items of an input as ANA's screen lists them.
  std::string Listed(const InputKey& k) {
    return Dump(ana_->Call(kRetMan, "GetLotItRetiEst", {"0001", k.withdrawal, k.sequence, k.product, "N"}).AsPacket());
  }

  kit::DataPacket Ask(Session& s, std::string_view method, const kit::Variant::Array& args) {
    return s.Call(kRetMan, method, args).AsPacket();
  }

};

}  // namespace server::testing
