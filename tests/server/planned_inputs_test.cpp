// The planned-input writes against the fixture plant: numbering, the
// withdrawal header, the delta of the planned-input list and the lot items
// proposed for a new input, each followed by what the database then holds.

#include <cmath>
#include <functional>
#include <set>
#include <thread>

#include "plant_fixture.h"
#include "kit/data/dataset.h"
#include "server/db/insert.h"
#include "server/db/transaction.h"
#include "server/service/dispatch.h"
#include "server/service/text.h"
#include "server/stock/ledger.h"

namespace server::testing {
namespace {

using kit::Variant;
using A = kit::Variant::Array;

// The planned inputs these tests write and read back belong to this order, paired with suborder
// "A". A few refusal cases name orders 0000000002 and 0000000003 instead, to hit another order's
// header or a closed order.
constexpr const char* kOrder = "0000000001";

// Holds the stock rows and helpers the tests share. Writes go through a Session by method name, as
// a client would send them, while LotItems, Input and Everything read the tables straight from the
// database. An expectation therefore compares the server's answer with what was really stored, not
// with what the server reports about itself.
class PlannedInputsTest : public PlantTest {
 protected:
  // Pigment lots for the lot proposal (FEFO: PV1 then PV2; the others
  // cannot be used), a second location, products with warehouse settings,
  // and the warehouses and locations each operator may use.
  void AddStock() override {
    using db::Insert;
    auto& db = Db();
    // One transaction covers the whole setup, up to the Commit at the end of this method.
    db::Transaction tx(db, true);
    Insert(db, "LOCALESTOQ", {{"CDFILIAL", "0001"}, {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000002"},
                              {"DSLOCALESTOQ", "RUA 2"}});
    // The code doubles as the stock code and as the last part of the tree code, so P102 gets
    // CDARVPROD 01.009.P102.
    auto product = [&](const char* code, const char* name) {
      Insert(db, "PRODUTO", {{"CDPRODUTO", code}, {"CDARVPROD", std::string("01.009.") + code}, {"CDPRODESTO", code},
                             {"CDNVPRODUTO", 3}, {"NMPRODUTO", name}, {"SGUNIDADE", "KG"}, {"CDTIPOINSU", "001"}});
    };
    product("P102", "CARGA");
    product("P105", "SOLVENTE");
    product("P106", "ADITIVO");
    // validity counts days from today_, so -1 is a lot that expired yesterday. released and
    // inspection go unchanged into IDANALIBERADA and IDINSPPEND.
    struct Lot {
      const char* lot;
      double validity;
      const char* released;
      const char* inspection;
    };
    // PEXP, PINS and PUNR each fail exactly one condition: date, pending inspection, release. All
    // three have earlier dates than PV1 (day 10), so a proposal that sorted by validity and
    // skipped one of the checks would pick the wrong lot first and show up in the expected items.
    for (Lot l : {Lot{"PEXP", -1, "S", "N"}, {"PINS", 2, "S", "S"}, {"PUNR", 5, "N", "N"}, {"PV1", 10, "S", "N"},
                  {"PV2", 50, "S", "N"}})
      Insert(db, "LOTE", {{"CDFILIAL", "0001"}, {"CDPRODUTO", "P101"}, {"NRLOTEESTQ", l.lot}, {"NRSUBLOTE", "0001"},
                          {"DTVALILOTE", today_ + l.validity}, {"VRAPROVPROD", 100.0}, {"IDANALIBERADA", l.released},
                          {"IDINSPPEND", l.inspection}});
    // A position without a lot must have no sublot either, so the sublot is filled in only when
    // the lot text is not empty. P105 and P106 are stocked that way.
    auto at = [](const char* product, const char* location, const char* lot) {
      return ledger::Position{"0001", product, "000001", location, lot, lot[0] ? "0001" : ""};
    };
    // Only PV1 (30) and PV2 (40) are usable, so 70 is the most that can be proposed for P101,
    // although 370 is in stock. PV1 lies in location 000002 and PV2 in 000001, which forces a
    // proposal spanning two positions.
    ledger::Post(db, {"0001", today_ - 3, "ENTRADA", "ANA", today_ - 3,
                      {{at("P101", "000001", "PEXP"), 100, 0},
                       {at("P101", "000001", "PINS"), 100, 0},
                       {at("P101", "000001", "PUNR"), 100, 0},
                       {at("P101", "000002", "PV1"), 30, 0},
                       {at("P101", "000001", "PV2"), 40, 0},
                       {at("P105", "000002", ""), 10, 0},
                       {at("P106", "000001", ""), 10, 0}}},
                 true);
    // P102 points to warehouse 000009, which neither operator is granted below. P105 points to
    // location 000002, which only ANA is granted. P106 has stock but IDCNTRESTOQ "N", so nothing
    // may be proposed for it. The access test depends on these three differences.
    Insert(db, "PRODFILI", {{"CDFILIAL", "0001"}, {"CDPRODUTO", "P102"}, {"CDALMOXARIFE", "000009"}});
    Insert(db, "PRODFILI", {{"CDFILIAL", "0001"}, {"CDPRODUTO", "P105"}, {"CDALMOXARIFE", "000001"},
                            {"CDLOCALESTOQ", "000002"}});
    Insert(db, "PRODFILI", {{"CDFILIAL", "0001"}, {"CDPRODUTO", "P106"}, {"IDCNTRESTOQ", "N"}});
    for (const char* op : {"ANA", "BETO"}) {
      Insert(db, "OPERALMOX", {{"CDOPERADOR", op}, {"CDFILIAL", "0001"}, {"CDALMOXARIFE", "000001"}});
      Insert(db, "OPERLOCAL", {{"CDOPERADOR", op}, {"CDFILIAL", "0001"}, {"CDALMOXARIFE", "000001"},
                               {"CDLOCALESTOQ", "000001"}});
    }
    // This single extra grant is what separates ANA from BETO. Giving it to both would remove the
    // LOCAL_N_HABIL case.
    Insert(db, "OPERLOCAL", {{"CDOPERADOR", "ANA"}, {"CDFILIAL", "0001"}, {"CDALMOXARIFE", "000001"},
                             {"CDLOCALESTOQ", "000002"}});
    tx.Commit();
  }

  // The order's planned-input list as the screen holds it.
  std::unique_ptr<kit::ClientDataSet> Inputs(Session& s, const std::string& op) {
    // Each call loads a new dataset, so its original values are those stored at that moment. Edits
    // stay in the dataset until its Delta() is sent with SetInsuPrev, which is how tests can hold
    // an outdated list on purpose.
    auto ds = std::make_unique<kit::ClientDataSet>("cdsInsuPrev");
    ds->SetData(s.Call(kRetMan, "GetInsuPrev", {"0001", kOrder, "A", op}));
    return ds;
  }
  // Moves the dataset to the row it finds, and the Edit or Delete that follows acts on that row.
  // Callers assert the result, since otherwise they would change whichever row happened to be
  // current.
  static bool Find(kit::ClientDataSet& ds, const std::string& product) {
    return ds.Locate("CDPRODUTO", {Variant(product)});
  }

  // Together with branch and product, these identify the saved input when Atu asks for its lots.
  struct NewKeys {
    std::string withdrawal, sequence;
  };
  // What saving a new input sends: a number, the header, the delta.
  NewKeys SaveNew(Session& s, const std::string& product, Variant quantity, const std::string& nulls = "") {
    // Taking a number uses it up, so each SaveNew gets a withdrawal of its own, even for a product
    // saved before.
    const std::string number = s.Call(kRetMan, "GetPrxRetiEsto", {"0001"}).AsString();
    // This call also creates the header for the number, so it has to come before SetInsuPrev,
    // which refuses an input whose withdrawal has no header.
    auto seq = s.Call(kRetMan, "GetSeqItemRetEst",
                      {"0001", number, kit::DateTime{today_}, kOrder, "0000000010", "0100", "0001", "A", product})
                   .AsPacket();
    // The answer is the last sequence in use, not the next one: "0000" for a new withdrawal
    // becomes 1 and is sent as "0001".
    const std::string sequence = Width4(std::stoi(seq.rows.at(0).at(0).AsString()) + 1);
    auto ds = Inputs(s, s.info().operator_code);
    ds->Append();
    auto set = [&](const char* f, Variant v) { ds->FieldByName(f).SetValue(v); };
    set("CDFILIAL", "0001");
    set("NRRETEST", number);
    set("NRSEQRETPROD", sequence);
    set("NRORDPROD", kOrder);
    set("NRSUBORDPROD", "A");
    set("CDETAPAPROD", "0000000010");
    set("CDPRODUTO", product);
    set("QTPRERETPROD", quantity);
    set("DTRETPROD", kit::DateTime{today_});
    set("CDSETOR", "0001");
    set("CDCENTCUST", "0100");
    set("CDTIPORETI", "01");
    set("VRPROPORINSU", 12.5);
    set("IDCHECK", "S");
    ds->Post();
    // An EXPECT is used because the fatal ASSERT macros work only in functions returning void.
    // After a failure here the keys are still returned and the test goes on.
    auto answer = s.Call(kRetMan, "SetInsuPrev", {ds->Delta(), nulls});
    EXPECT_EQ("null|null", Pair(answer));
    return {number, sequence};
  }

  // Pads to four digits, as the sequence columns hold them: 1 gives "0001". The buffer has room
  // for any int, sign included.
  static std::string Width4(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d", n);
    return b;
  }
  // Turns the two-part answers into one comparable text. "null|null" means the write was accepted;
  // a refusal gives a code and a name, as in "ATU_BLOQ|BETO REIS".
  static std::string Pair(const Variant& v) {
    std::string out;
    for (const auto& e : v.AsArray()) out += (out.empty() ? "" : "|") + (e.IsNull() ? std::string("null") : e.AsString());
    return out;
  }
  // An empty answer means no refusal, which is not the same as lots having been proposed. The 50.0
  // is sent whatever quantity was saved, and it does not limit the proposal: an input saved with
  // 500 still receives 70, so the stored quantity is what counts.
  std::string Atu(Session& s, const std::string& op, const std::string& product, const NewKeys& k) {
    return s.Call(kRetMan, "AtuRetirada",
                  {"PL1", "0001", product, "P300", "PF1", "0000000010", 50.0, k.withdrawal, k.sequence, op, "N", "01"})
        .AsString();
  }
  // Lists the lot items of all withdrawals of the order for one product, whoever made them, so
  // items left by an earlier step of the same test show up too. The join on the full input key is
  // needed because the order number is read from the input row. No rows gives an empty string.
  std::string LotItems(const std::string& product) {
    return Dump(Db().Query(
        "SELECT L.NRSEQRETLOTE, L.IDTPRETEST, L.CDALMOXARIFE, L.CDLOCALESTOQ, L.NRLOTEESTQ, L.NRSUBLOTE, L.QTRETPROD, "
        "L.QTRETLIQPROD, L.CDOPERADORRETI, L.IDMANUAL FROM LOTITRETIEST L JOIN ITRETIRADAEST I "
        "ON I.CDFILIAL = L.CDFILIAL AND I.NRRETEST = L.NRRETEST AND I.NRSEQRETPROD = L.NRSEQRETPROD "
        "AND I.CDPRODUTO = L.CDPRODUTO WHERE I.NRORDPROD = ? AND L.CDPRODUTO = ? ORDER BY L.NRRETEST, L.NRSEQRETLOTE",
        {kOrder, product}));
  }
  // Selects by order and product, not by withdrawal, so a second input of the same product would
  // add a line to the result.
  std::string Input(const std::string& product) {
    return Dump(Db().Query(
        "SELECT CDETAPAPROD, QTPRERETPROD, CDSETOR, CDCENTCUST, CDTIPORETI, VRPROPORINSU, NRLANCESTQ, IDAGUARETIRADA, "
        "CDOPERULTATU FROM ITRETIRADAEST WHERE NRORDPROD = ? AND CDPRODUTO = ? ORDER BY NRRETEST",
        {kOrder, product}));
  }
  // Taken before and after a call that must write nothing, then compared as text. Each query is
  // ordered because SQL promises no row order without it, and a mere reordering would look like a
  // change. Number sequences and master data are outside this snapshot.
  std::string Everything() {
    return Dump(Db().Query("SELECT * FROM ITRETIRADAEST ORDER BY CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO")) +
           Dump(Db().Query("SELECT * FROM LOTITRETIEST ORDER BY CDFILIAL, NRRETEST, NRSEQRETPROD, NRSEQRETLOTE")) +
           Dump(Db().Query("SELECT * FROM RETIRADAEST ORDER BY CDFILIAL, NRRETEST")) +
           Dump(Db().Query("SELECT * FROM PERDAOP ORDER BY CDFILIAL, NRPERDAOP"));
  }

};

// Follows one input through the whole path step by step, checking the database after each call.
// SaveNew condenses the same calls for the tests below.
TEST_P(PlannedInputsTest, SavingANewInputNumbersItMakesItsHeaderAndProposesItsLotsInFefoOrder) {
  const std::string number = ana_->Call(kRetMan, "GetPrxRetiEsto", {"0001"}).AsString();
  // The explosion of the fixture's order used 1 and 2.
  EXPECT_EQ("0000000003", number);
  auto seq = ana_->Call(kRetMan, "GetSeqItemRetEst",
                        {"0001", number, kit::DateTime{today_}, kOrder, "0000000010", "0100", "0001", "A", "P101"});
  EXPECT_EQ("NRSEQRETPROD", FieldNames(seq.AsPacket()));
  // "0000" says the withdrawal has no inputs yet. The header checked next already exists at this
  // point, created by this call and not by saving the input.
  EXPECT_EQ("0000\n", Dump(seq.AsPacket()));
  EXPECT_EQ("0000000001|A|0000000010|0001|0100|" + std::to_string(static_cast<long long>(today_)) + "\n",
            Dump(Db().Query("SELECT NRORDPROD, NRSUBORDPROD, CDETAPAPROD, CDSETOR, CDCENTCUST, DTRETEST "
                            "FROM RETIRADAEST WHERE NRRETEST = ?",
                            {number})));

  auto ds = Inputs(*ana_, "ANA");
  ds->Append();
  // VRPROPORINSU is left unset and named in the null list instead. IDCHECK is only the screen's
  // mark and has no place in the stored row.
  for (auto [f, v] : std::initializer_list<std::pair<const char*, Variant>>{
           {"CDFILIAL", "0001"}, {"NRRETEST", number}, {"NRSEQRETPROD", "0001"}, {"NRORDPROD", kOrder},
           {"NRSUBORDPROD", "A"}, {"CDETAPAPROD", "0000000010"}, {"CDPRODUTO", "P101"}, {"QTPRERETPROD", 50.0},
           {"DTRETPROD", kit::DateTime{today_}}, {"CDSETOR", "0001"}, {"CDCENTCUST", "0100"}, {"CDTIPORETI", "01"},
           {"IDCHECK", "S"}})
    ds->FieldByName(f).SetValue(v);
  ds->Post();
  EXPECT_EQ("null|null", Pair(ana_->Call(kRetMan, "SetInsuPrev", {ds->Delta(), "VRPROPORINSU|"})));
  // The last three columns are not sent by the client: NRLANCESTQ stays null while the input is
  // not posted to stock, IDAGUARETIRADA starts as "N", and CDOPERULTATU takes the operator of the
  // session.
  EXPECT_EQ("0000000010|50|0001|0100|01|null|null|N|ANA\n",
            Dump(Db().Query("SELECT CDETAPAPROD, QTPRERETPROD, CDSETOR, CDCENTCUST, CDTIPORETI, VRPROPORINSU, "
                            "NRLANCESTQ, IDAGUARETIRADA, CDOPERULTATU FROM ITRETIRADAEST WHERE NRRETEST = ?",
                            {number})));
  // Asking again for the same withdrawal now gives the sequence just saved, so the next input
  // would be 0002.
  EXPECT_EQ("0001\n", Dump(ana_->Call(kRetMan, "GetSeqItemRetEst", {"0001", number, kit::DateTime{today_}, kOrder,
                                                                     "0000000010", "0100", "0001", "A", "P101"})
                                .AsPacket()));

  // Expired, unreleased and inspection-pending lots come first by validity
  // but are never proposed: PV1 then PV2, one lot item per position.
  EXPECT_EQ("", Atu(*ana_, "ANA", "P101", {number, "0001"}));
  // The 50 wanted are split as 30 from PV1, which empties it, and the remaining 20 from the 40 of
  // PV2. PV1 comes first by date although its location has the higher code.
  EXPECT_EQ("001|R|000001|000002|PV1|0001|30|30|ANA|N\n"
            "002|R|000001|000001|PV2|0001|20|20|ANA|N\n",
            LotItems("P101"));
  // The screen reads them back with the lot-item list.
  auto items = ana_->Call(kRetMan, "GetLotItRetiEst", {"0001", number, "0001", "P101", "N"}).AsPacket();
  EXPECT_EQ("PV1|30\nPV2|20\n", Dump(items, {"NRLOTEESTQ", "QTRETLIQPROD"}));
  // A second call proposes nothing twice.
  EXPECT_EQ("", Atu(*ana_, "ANA", "P101", {number, "0001"}));
  // Counts rows directly, so a repeated proposal would be caught even if the list shown to the
  // screen hid it.
  EXPECT_EQ(2u, Db().Query("SELECT * FROM LOTITRETIEST WHERE NRRETEST = ?", {number}).size());
}

// Asks for 500 with 70 usable. The result must stop at 30 + 40 and still answer without an error;
// the missing 430 is not taken from the expired, unreleased or uninspected lots.
TEST_P(PlannedInputsTest, AQuantityAboveTheUsableStockTakesAllOfItAndNoMore) {
  auto k = SaveNew(*ana_, "P101", 500.0);
  EXPECT_EQ("", Atu(*ana_, "ANA", "P101", k));
  EXPECT_EQ("001|R|000001|000002|PV1|0001|30|30|ANA|N\n"
            "002|R|000001|000001|PV2|0001|40|40|ANA|N\n",
            LotItems("P101"));
}

// A semi-finished input draws only lots made by orders of the same plan,
// even when another lot would come first by validity.
TEST_P(PlannedInputsTest, ASemiFinishedInputDrawsOnlyLotsOfItsPlan) {
  {
    // The inner block ends the transaction before the sessions start calling the server.
    db::Transaction tx(Db(), true);
    // BX expires in 5 days and B1 in 30, so validity alone would choose BX. Seeing only B1 in the
    // result proves that the plan is checked before the date.
    for (auto [lot, validity] : {std::pair{"BX", 5.0}, {"B1", 30.0}})
      db::Insert(Db(), "LOTE", {{"CDFILIAL", "0001"}, {"CDPRODUTO", "P300"}, {"NRLOTEESTQ", lot}, {"NRSUBLOTE", "0001"},
                                {"DTVALILOTE", today_ + validity}});
    ledger::Post(Db(), {"0001", today_ - 2, "PRODUCAO", "ANA", today_ - 2,
                        {{{"0001", "P300", "000001", "000001", "BX", "0001"}, 10, 0},
                         {{"0001", "P300", "000001", "000001", "B1", "0001"}, 10, 0}}},
                 true);
    tx.Commit();
  }
  auto k = SaveNew(*ana_, "P300", 15.0);
  EXPECT_EQ("", Atu(*ana_, "ANA", "P300", k));
  // B1 covers 10 of the 15 wanted. The other 5 stay without a lot, although BX has 10 in the same
  // location.
  EXPECT_EQ("001|R|000001|000001|B1|0001|10|10|ANA|N\n", LotItems("P300"));
}

// All cases run against the same database, and their order matters. BETO's refused attempt on P105
// comes before ANA's granted one, because LotItems does not filter by operator and her lot item
// would otherwise appear in his result.
TEST_P(PlannedInputsTest, AtuRetiradaAnswersByTheProductSettingAndOperatorAccess) {
  struct Case {
    const char* name;
    const char* op;
    const char* product;
    const char* answer;
    const char* items;
  };
  for (const Case& t : {
           Case{"warehouse of the setting not granted", "ANA", "P102", "ALMOX_N_HABIL", ""},
           Case{"location of the setting not granted", "BETO", "P105", "LOCAL_N_HABIL", ""},
           Case{"location of the setting granted", "ANA", "P105", "", "001|R|000001|000002|||10|10|ANA|N\n"},
           Case{"water", "ANA", "P104", "", ""},
           Case{"no stock control", "ANA", "P106", "", ""},
       }) {
    SCOPED_TRACE(t.name);
    // The session must belong to the operator passed to Atu, since AtuRetirada refuses any other
    // operator code.
    Session& s = std::string(t.op) == "ANA" ? *ana_ : *beto_;
    auto k = SaveNew(s, t.product, 10.0);
    // Water and the product without stock control also answer with an empty string. They are
    // accepted but receive no lot items, which is why the items are checked separately.
    EXPECT_EQ(t.answer, Atu(s, t.op, t.product, k));
    std::string items = LotItems(t.product);
    // Water has the fixture's own planned input without lot items.
    EXPECT_EQ(t.items, items);
  }
}

// Eight threads draw numbers at once through two service objects on the same database, so a
// counter kept inside one service object would hand out the same number twice.
TEST_P(PlannedInputsTest, NumbersNeverRepeatAcrossEightSessionsOfTwoServerInstances) {
  auto second = MakeService(uri_, options_);
  std::vector<std::unique_ptr<Session>> sessions;
  for (int i = 0; i < 8; ++i) {
    Credentials c;
    c.operator_code = "ANA";
    c.password = "ana1";
    // Odd sessions go to the second service and even ones to the fixture's, four on each.
    sessions.push_back((i % 2 ? *second : *service_).Login(c, "test"));
  }
  constexpr int kEach = 20;
  // Sized before the threads start. Each thread appends only to its own inner vector, so no lock
  // is needed, and the results are read only after all threads are joined.
  std::vector<std::vector<std::string>> got(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      for (int n = 0; n < kEach; ++n) got[i].push_back(sessions[i]->Call(kRetMan, "GetPrxRetiEsto", {"0001"}).AsString());
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& g : got) all.insert(g.begin(), g.end());
  // A set drops duplicates, so 160 entries mean that no number came twice.
  EXPECT_EQ(8u * kEach, all.size());
  // Zero-padded numbers sort as text in numeric order. With 160 distinct values running from 3 to
  // 3 + 160 - 1 = 162, there is also no gap.
  EXPECT_EQ("0000000003", *all.begin());
  EXPECT_EQ("0000000162", *all.rbegin());
  // The sequence row holds the last number handed out, not the next one.
  EXPECT_EQ("162\n", Dump(Db().Query("SELECT NRULTIMO FROM SEQUENCIA WHERE NMSEQUENCIA = 'RETIRADAEST' AND CDFILIAL = '0001'")));
}

// Writes header 3 directly, leaving the sequence at 2. The next number would be 3, but the server
// must notice that it is taken and answer 4.
TEST_P(PlannedInputsTest, ANumberTakenOutsideTheSequenceIsSkipped) {
  db::Insert(Db(), "RETIRADAEST", {{"CDFILIAL", "0001"}, {"NRRETEST", "0000000003"}, {"NRORDPROD", kOrder},
                                   {"NRSUBORDPROD", "A"}, {"DTRETEST", today_}});
  EXPECT_EQ("0000000004", ana_->Call(kRetMan, "GetPrxRetiEsto", {"0001"}).AsString());
}

// The first two arguments are cost centre and sector. The empty cost centre is stored as null, so
// this call overwrites the header with what it is given and does not keep the old value.
TEST_P(PlannedInputsTest, SetUpRetiradaEstoRewritesTheHeaderOfTheOrder) {
  auto ds = Inputs(*ana_, "ANA");
  ASSERT_TRUE(Find(*ds, "P100"));
  const std::string ret = ds->FieldByName("NRRETEST").AsString();
  EXPECT_EQ(1, ana_->Call(kRetMan, "SetUp_RetiradaEsto", {"", "0001", kit::DateTime{today_ + 1}, "0001", ret, kOrder,
                                                          "0000000020"})
                   .AsInteger());
  EXPECT_EQ("0000000020|0001|null|" + std::to_string(static_cast<long long>(today_ + 1)) + "\n",
            Dump(Db().Query("SELECT CDETAPAPROD, CDSETOR, CDCENTCUST, DTRETEST FROM RETIRADAEST WHERE NRRETEST = ?",
                            {ret})));
}

TEST_P(PlannedInputsTest, EditingAnInputWritesItsEditableColumnsAndTheNullList) {
  auto ds = Inputs(*ana_, "ANA");
  ASSERT_TRUE(Find(*ds, "P101"));
  ds->Edit();
  ds->FieldByName("QTPRERETPROD").SetValue(75.0);
  ds->FieldByName("VRPROPORINSU").SetValue(20.0);
  // The product name is shown in the list but belongs to PRODUTO. It travels in the delta with the
  // real changes, and the check on PIGMENTO shows that it is not written there.
  ds->FieldByName("NMPRODUTO").SetValue("OUTRO NOME");
  ds->Post();
  EXPECT_EQ("null|null", Pair(ana_->Call(kRetMan, "SetInsuPrev", {ds->Delta(), ""})));
  EXPECT_EQ("0000000010|75|0001|0100|01|20|null|N|ANA\n", Input("P101"));
  EXPECT_EQ("PIGMENTO\n", Dump(Db().Query("SELECT NMPRODUTO FROM PRODUTO WHERE CDPRODUTO = 'P101'")));

  // Reloaded because the stored row now holds 75 and 20. A second delta from the old list would
  // carry outdated originals.
  ds = Inputs(*ana_, "ANA");
  ASSERT_TRUE(Find(*ds, "P101"));
  ds->Edit();
  ds->FieldByName("QTPRERETPROD").SetValue(80.0);
  ds->Post();
  // VRPROPORINSU is not touched in this edit, yet the null list clears it from 20 to null. Without
  // the list, an untouched column keeps its value.
  EXPECT_EQ("null|null", Pair(ana_->Call(kRetMan, "SetInsuPrev", {ds->Delta(), "VRPROPORINSU|"})));
  EXPECT_EQ("0000000010|80|0001|0100|01|null|null|N|ANA\n", Input("P101"));
}

// Both lists are read before either operator writes. BETO saves first, so the originals in ANA's
// delta no longer match the stored row.
TEST_P(PlannedInputsTest, AStaleOriginalWritesNothingAndNamesWhoChangedTheInput) {
  auto stale = Inputs(*ana_, "ANA");
  auto fresh = Inputs(*beto_, "BETO");
  ASSERT_TRUE(Find(*fresh, "P101"));
  fresh->Edit();
  fresh->FieldByName("QTPRERETPROD").SetValue(60.0);
  fresh->Post();
  EXPECT_EQ("null|null", Pair(beto_->Call(kRetMan, "SetInsuPrev", {fresh->Delta(), ""})));

  // ANA's list still holds 50: her change and her new input are refused whole.
  ASSERT_TRUE(Find(*stale, "P101"));
  stale->Edit();
  stale->FieldByName("QTPRERETPROD").SetValue(70.0);
  stale->Post();
  // This input is acceptable by itself: sequence 0009 is free and the header exists. It is in the
  // delta to show that one conflicting row stops the others as well.
  stale->Append();
  for (auto [f, v] : std::initializer_list<std::pair<const char*, Variant>>{
           {"CDFILIAL", "0001"}, {"NRRETEST", "0000000001"}, {"NRSEQRETPROD", "0009"}, {"NRORDPROD", kOrder},
           {"NRSUBORDPROD", "A"}, {"CDPRODUTO", "P105"}, {"QTPRERETPROD", 1.0}, {"DTRETPROD", kit::DateTime{today_}}})
    stale->FieldByName(f).SetValue(v);
  stale->Post();
  // Taken after BETO's save, so his 60 is part of the state that must survive.
  const std::string before = Everything();
  EXPECT_EQ("ATU_BLOQ|BETO REIS", Pair(ana_->Call(kRetMan, "SetInsuPrev", {stale->Delta(), ""})));
  EXPECT_EQ(before, Everything());
  EXPECT_EQ("0000000010|60|0001|0100|01|null|null|N|BETO\n", Input("P101"));
}

// P104 is made to look posted, a state in which a change of quantity is refused. Changing only
// IDCHECK passes, and the null list has no effect on these rows either. Since the snapshot has
// every column, the last operator must also stay as it was.
TEST_P(PlannedInputsTest, MarksAreNotStoredAndMayTravelOnPostedInputs) {
  Db().Exec("UPDATE ITRETIRADAEST SET NRLANCESTQ = '0000000001' WHERE CDPRODUTO = 'P104'");
  auto ds = Inputs(*ana_, "ANA");
  for (const char* p : {"P101", "P104"}) {
    ASSERT_TRUE(Find(*ds, p));
    ds->Edit();
    ds->FieldByName("IDCHECK").SetValue("S");
    ds->Post();
  }
  const std::string before = Everything();
  EXPECT_EQ("null|null", Pair(ana_->Call(kRetMan, "SetInsuPrev", {ds->Delta(), "VRPROPORINSU|"})));
  EXPECT_EQ(before, Everything());
}

// P100 is the fixture input that has lot items. The final count over the whole table shows that
// they are really gone and not just hidden by the join in LotItems, which needs the input row.
TEST_P(PlannedInputsTest, DeletingAnOpenInputTakesItsUnpostedLotItems) {
  auto ds = Inputs(*ana_, "ANA");
  ASSERT_TRUE(Find(*ds, "P100"));
  ds->Delete();
  EXPECT_EQ("null|null", Pair(ana_->Call(kRetMan, "SetInsuPrev", {ds->Delta(), ""})));
  EXPECT_EQ("", Input("P100"));
  EXPECT_EQ("", LotItems("P100"));
  EXPECT_EQ("0\n", Dump(Db().Query("SELECT COUNT(*) FROM LOTITRETIEST")));
}

TEST_P(PlannedInputsTest, ChangesOfPostedInputsAndClosedOrdersAreRefusedAndWriteNothing) {
  // setup is SQL that puts the database into the blocking state. remove chooses between deleting
  // the input and changing its quantity, because some states block only one of them in these
  // cases.
  struct Case {
    const char* name;
    const char* setup;
    const char* product;
    bool remove;
    const char* error;
  };
  for (const Case& t : {
           Case{"delete with a posted lot item",
                "UPDATE LOTITRETIEST SET NRLANCESTQ = '0000000001', NRSEQUITEM = '0001' WHERE CDPRODUTO = 'P100'",
                "P100", true, "forbidden: SetInsuPrev: o insumo 0000000001/0001 P100 tem itens de lote atualizados"},
           Case{"delete of an input tied to a production loss",
                "INSERT INTO PERDAOP (CDFILIAL, NRPERDAOP, NRORDPROD, NRSUBORDPROD, CDETAPAPROD, NRRETEST, "
                "NRSEQRETPROD, CDPRODUTO, QTPERDA, DTPERDA) VALUES ('0001', '00001', '0000000001', 'A', "
                "'0000000010', '0000000001', '0001', 'P100', 2, 1)",
                "P100", true,
                "forbidden: SetInsuPrev: o insumo 0000000001/0001 P100 não pode ser excluído pois está associado a "
                "uma perda"},
           Case{"delete of a posted input", "UPDATE ITRETIRADAEST SET NRLANCESTQ = '0000000001' WHERE CDPRODUTO = 'P101'",
                "P101", true, "forbidden: SetInsuPrev: o insumo 0000000001/0002 P101 já foi atualizado no estoque"},
           Case{"change of a posted input",
                "UPDATE ITRETIRADAEST SET NRLANCESTQ = '0000000001' WHERE CDPRODUTO = 'P101'", "P101", false,
                "forbidden: SetInsuPrev: o insumo 0000000001/0002 P101 já foi atualizado no estoque"},
           Case{"change with the water withdrawn", "UPDATE ITRETIRADAEST SET IDAGUARETIRADA = 'S' WHERE CDPRODUTO = 'P104'",
                "P104", false, "forbidden: SetInsuPrev: o insumo 0000000002/0001 P104 já foi atualizado no estoque"},
           Case{"closed order", "UPDATE ORDPRODUCAO SET IDSITORDPROD = '3' WHERE NRORDPROD = '0000000001'", "P101",
                false, "forbidden: SetInsuPrev: a ordem de produção 0000000001A está encerrada"},
       }) {
    SCOPED_TRACE(t.name);
    // The state is changed before the list is loaded, so the originals match and the refusal can
    // only come from the state itself, not from an outdated list.
    Db().Exec(t.setup);
    auto ds = Inputs(*ana_, "ANA");
    ASSERT_TRUE(Find(*ds, t.product));
    if (t.remove) {
      ds->Delete();
    } else {
      ds->Edit();
      ds->FieldByName("QTPRERETPROD").SetValue(1.0);
      ds->Post();
    }
    const std::string before = Everything();
    EXPECT_EQ(t.error, ErrorOf(*ana_, kRetMan, "SetInsuPrev", {ds->Delta(), ""}));
    EXPECT_EQ(before, Everything());
    // The cases share one database, so each state is undone here. A leftover one, such as a posted
    // P101, would make a later case fail for the wrong reason.
    Db().Exec("UPDATE LOTITRETIEST SET NRLANCESTQ = NULL, NRSEQUITEM = NULL");
    Db().Exec("UPDATE ITRETIRADAEST SET NRLANCESTQ = NULL, IDAGUARETIRADA = 'N'");
    Db().Exec("UPDATE ORDPRODUCAO SET IDSITORDPROD = '2' WHERE NRORDPROD = '0000000001'");
    Db().Exec("DELETE FROM PERDAOP");
  }
}

TEST_P(PlannedInputsTest, DeletingAnInputWithLotItemsWhileAnotherOperatorEditsTheOrderIsRefused) {
  // BETO announces that he is editing the order, without changing any row. ANA's originals
  // therefore still match, and the answer is OP_BLOQ where an outdated row would give ATU_BLOQ.
  ASSERT_EQ("null|BETO REIS", Pair(beto_->Call(kRetMan, "SetAcaoRetiradaOp",
                                               {"0001", "", kOrder, "A", "P100", "BETO", "EDICAO"})));
  auto ds = Inputs(*ana_, "ANA");
  ASSERT_TRUE(Find(*ds, "P100"));
  ds->Delete();
  const std::string before = Everything();
  EXPECT_EQ("OP_BLOQ|BETO REIS", Pair(ana_->Call(kRetMan, "SetInsuPrev", {ds->Delta(), ""})));
  EXPECT_EQ(before, Everything());
}

// CAIO can log in and read the list, as the SetInsuPrev case needs, but every method that writes
// must refuse him. His delta contains no edits, so the permission is checked even when there is
// nothing to save.
TEST_P(PlannedInputsTest, EveryWriteNeedsTheMaintenancePermission) {
  auto caio = LoginAs("CAIO", "caio3");
  const Variant day = kit::DateTime{today_};
  struct Case {
    const char* method;
    A args;
  };
  const std::string before = Everything();
  for (const Case& t : {
           Case{"GetPrxRetiEsto", {"0001"}},
           Case{"GetSeqItemRetEst", {"0001", "0000000001", day, kOrder, "", "", "", "A", ""}},
           Case{"SetUp_RetiradaEsto", {"", "", day, "0001", "0000000001", kOrder, ""}},
           Case{"SetInsuPrev", {Inputs(*caio, "CAIO")->Delta(), ""}},
           Case{"AtuRetirada", {"", "0001", "P100", "", "", "", 1.0, "0000000001", "0001", "CAIO", "N", ""}},
       }) {
    SCOPED_TRACE(t.method);
    EXPECT_EQ(std::string("forbidden: ") + t.method + ": o operador CAIO não possui a permissão ALOP",
              ErrorOf(*caio, kRetMan, t.method, t.args));
  }
  EXPECT_EQ(before, Everything());
}

TEST_P(PlannedInputsTest, HeadersAndProposalsRefuseWhatIsNotTheirs) {
  const Variant day = kit::DateTime{today_};
  struct Case {
    const char* name;
    const char* method;
    A args;
    const char* error;
  };
  // One snapshot serves all cases, since none of them may write. The final comparison covers them
  // together.
  const std::string before = Everything();
  for (const Case& t : {
           Case{"closed order", "GetSeqItemRetEst", {"0001", "0000000001", day, "0000000003", "", "", "", "A", ""},
                "forbidden: GetSeqItemRetEst: a ordem de produção 0000000003A está encerrada"},
           Case{"number never handed out", "GetSeqItemRetEst", {"0001", "0000000050", day, kOrder, "", "", "", "A", ""},
                "bad_arguments: GetSeqItemRetEst: o número de retirada 0000000050 não foi fornecido pelo servidor"},
           Case{"not a number", "GetSeqItemRetEst", {"0001", "12A", day, kOrder, "", "", "", "A", ""},
                "bad_arguments: GetSeqItemRetEst: número de retirada \"12A\" inválido"},
           Case{"no date", "GetSeqItemRetEst", {"0001", "0000000001", 0.0, kOrder, "", "", "", "A", ""},
                "bad_arguments: GetSeqItemRetEst: data da retirada inválida"},
           Case{"another order's header", "SetUp_RetiradaEsto", {"", "", day, "0001", "0000000001", "0000000002", ""},
                "bad_arguments: SetUp_RetiradaEsto: a retirada 0000000001 é da ordem 0000000001A"},
           Case{"unknown sector", "SetUp_RetiradaEsto", {"", "0099", day, "0001", "0000000001", kOrder, ""},
                "bad_arguments: SetUp_RetiradaEsto: o setor \"0099\" não existe"},
           Case{"stage of another process", "SetUp_RetiradaEsto", {"", "", day, "0001", "0000000001", kOrder, "X"},
                "bad_arguments: SetUp_RetiradaEsto: a etapa \"X\" não é do processo PF1 da ordem"},
           Case{"no such header", "SetUp_RetiradaEsto", {"", "", day, "0001", "0000000077", kOrder, ""},
                "not_found: retirada 0001/0000000077"},
           Case{"another operator", "AtuRetirada",
                {"", "0001", "P100", "", "", "", 1.0, "0000000001", "0001", "BETO", "N", ""},
                "forbidden: AtuRetirada: o operador \"BETO\" não é o operador da sessão"},
           Case{"no such input", "AtuRetirada",
                {"", "0001", "P105", "", "", "", 1.0, "0000000001", "0001", "ANA", "N", ""},
                "not_found: insumo 0000000001/0001 P105"},
       }) {
    SCOPED_TRACE(t.name);
    // The prefixes tell the kinds of refusal apart: forbidden for a state or right that blocks the
    // call, bad_arguments for values that cannot be accepted, not_found for a well-formed key
    // without a row.
    EXPECT_EQ(t.error, ErrorOf(*ana_, kRetMan, t.method, t.args));
  }
  EXPECT_EQ(before, Everything());
}

TEST_P(PlannedInputsTest, NewInputsAndProductChangesAreCheckedBeforeAnythingIsWritten) {
  // field and value replace one entry of an otherwise acceptable new input, so each case has a
  // single reason to be refused.
  struct Case {
    const char* name;
    const char* withdrawal;
    const char* product;
    const char* field;
    Variant value;
    const char* error;
  };
  for (const Case& t : std::initializer_list<Case>{
           {"unknown sector", "0000000001", "P105", "CDSETOR", Variant("0099"),
            "bad_arguments: SetInsuPrev: o setor \"0099\" não existe"},
           {"unknown withdrawal type", "0000000001", "P105", "CDTIPORETI", Variant("77"),
            "bad_arguments: SetInsuPrev: o tipo de retirada \"77\" não existe"},
           {"stage of another process", "0000000001", "P105", "CDETAPAPROD", Variant("X"),
            "bad_arguments: SetInsuPrev: a etapa \"X\" não é do processo PF1 da ordem"},
           {"no date", "0000000001", "P105", "DTRETPROD", Variant(),
            "bad_arguments: SetInsuPrev: o insumo 0000000001/0009 P105 não tem data de retirada"},
           {"an input that exists", "0000000001", "P100", "NRSEQRETPROD", Variant("0001"),
            "bad_arguments: SetInsuPrev: o insumo 0000000001/0001 P100 já existe"},
           {"no header", "0000000077", "P105", "CDSETOR", Variant("0001"), "not_found: retirada 0001/0000000077"},
       }) {
    SCOPED_TRACE(t.name);
    auto ds = Inputs(*ana_, "ANA");
    // A change that is fine, before the new input that is not: neither is written.
    ASSERT_TRUE(Find(*ds, "P101"));
    // Placed first in the delta so that a server writing row by row would already have stored 99
    // when it reached the bad row.
    ds->Edit();
    ds->FieldByName("QTPRERETPROD").SetValue(99.0);
    ds->Post();
    ds->Append();
    for (auto [f, v] : std::initializer_list<std::pair<const char*, Variant>>{
             {"CDFILIAL", "0001"}, {"NRRETEST", t.withdrawal}, {"NRSEQRETPROD", "0009"}, {"NRORDPROD", kOrder},
             {"NRSUBORDPROD", "A"}, {"CDPRODUTO", t.product}, {"QTPRERETPROD", 1.0},
             {"DTRETPROD", kit::DateTime{today_}}})
      ds->FieldByName(f).SetValue(v);
    // Set after the defaults so that it wins. For the input that exists it turns sequence 0009
    // into 0001, the key P100 already has. For the missing header it sets a valid sector, leaving
    // withdrawal 77 as the only problem.
    ds->FieldByName(t.field).SetValue(t.value);
    ds->Post();
    const std::string before = Everything();
    EXPECT_EQ(t.error, ErrorOf(*ana_, kRetMan, "SetInsuPrev", {ds->Delta(), ""}));
    EXPECT_EQ(before, Everything());
  }
  // The product of an input with lot items stays.
  auto ds = Inputs(*ana_, "ANA");
  ASSERT_TRUE(Find(*ds, "P100"));
  ds->Edit();
  // Changing the product would leave the lot items pointing to lots of the old one, so the change
  // is refused while there are any.
  ds->FieldByName("CDPRODUTO").SetValue("P105");
  ds->Post();
  const std::string before = Everything();
  EXPECT_EQ("forbidden: SetInsuPrev: o insumo 0000000001/0001 P100 tem itens de lote; o produto não pode ser trocado",
            ErrorOf(*ana_, kRetMan, "SetInsuPrev", {ds->Delta(), ""}));
  EXPECT_EQ(before, Everything());
  // Without lot items it changes.
  ds = Inputs(*ana_, "ANA");
  ASSERT_TRUE(Find(*ds, "P101"));
  ds->Edit();
  ds->FieldByName("CDPRODUTO").SetValue("P105");
  ds->Post();
  EXPECT_EQ("null|null", Pair(ana_->Call(kRetMan, "SetInsuPrev", {ds->Delta(), ""})));
  EXPECT_EQ("", Input("P101"));
  // The row keeps its other values under the new product. The quantity of 50 also confirms that
  // none of the refused 99s above was stored.
  EXPECT_EQ("0000000010|50|0001|0100|01|null|null|N|ANA\n", Input("P105"));
}

// A delta is decoded with bounds: whatever arrives, a bad one is refused as
// bad arguments and nothing is written.
TEST_P(PlannedInputsTest, AMalformedDeltaIsRefusedAsBadArguments) {
  auto base = Inputs(*ana_, "ANA");
  ASSERT_TRUE(Find(*base, "P101"));
  base->Edit();
  base->FieldByName("QTPRERETPROD").SetValue(1.0);
  base->Post();
  // A correct delta with one modified row, which each case copies and damages in one place.
  const kit::DataPacket good = base->Delta().AsPacket();
  const int qt = good.FieldIndex("QTPRERETPROD"), ret = good.FieldIndex("NRRETEST");
  struct Case {
    const char* name;
    // Damages the packet, or leaves it alone in the two cases where null_list is what is wrong.
    std::function<void(kit::DataPacket&)> spoil;
    const char* null_list;
    const char* error;
  };
  for (const Case& t : std::initializer_list<Case>{
           {"kinds missing", [](kit::DataPacket& p) { p.kinds.push_back(kit::ChangeKind::Modified); }, "",
            "SetInsuPrev: delta com linhas, tipos e valores originais em número diferente"},
           {"short row", [](kit::DataPacket& p) {
              kit::Row r = p.rows[0];
              r.pop_back();
              p.rows.Replace(0, r);
            }, "",
            "SetInsuPrev: linha 1 do delta: número de valores diferente do número de campos"},
           {"short original", [](kit::DataPacket& p) { p.originals.Replace(0, {}); }, "",
            "SetInsuPrev: linha 1 do delta: número de valores diferente do número de campos"},
           {"text for a quantity", [qt](kit::DataPacket& p) { p.rows[0][qt] = Variant("muito"); }, "",
            "SetInsuPrev: linha 1 do delta: valor de tipo inválido em QTPRERETPROD"},
           {"unknown change kind", [](kit::DataPacket& p) { p.kinds[0] = static_cast<kit::ChangeKind>(9); }, "",
            "SetInsuPrev: linha 1 do delta: tipo de alteração inválido"},
           {"key changed", [ret](kit::DataPacket& p) { p.rows[0][ret] = Variant("0000000002"); }, "",
            "SetInsuPrev: linha 1 do delta: o campo NRRETEST não pode ser alterado"},
           {"no key field",
            [](kit::DataPacket& p) {
              // Renaming the field keeps the number of values right, so the missing key is found
              // by its name and not by a length check.
              p.fields[p.FieldIndex("NRSEQRETPROD")].name = "OUTRO";
            },
            "", "SetInsuPrev: falta o campo NRSEQRETPROD no delta"},
           {"null list without bar", [](kit::DataPacket&) {}, "VRPROPORINSU",
            "SetInsuPrev: lista de campos nulos sem \"|\" final: \"VRPROPORINSU\""},
           {"null list of a state column", [](kit::DataPacket&) {}, "NRLANCESTQ|",
            "SetInsuPrev: o campo NRLANCESTQ não pode ser anulado"},
       }) {
    SCOPED_TRACE(t.name);
    // A new copy for each case, so that damage does not add up and each message belongs to one
    // defect.
    kit::DataPacket p = good;
    t.spoil(p);
    const std::string before = Everything();
    EXPECT_EQ(std::string("bad_arguments: ") + t.error, ErrorOf(*ana_, kRetMan, "SetInsuPrev", {Variant(p), t.null_list}));
    EXPECT_EQ(before, Everything());
  }
}

// Runs every test once on SQLite and once on PostgreSQL, so the SQL here and the expected texts
// must hold on both.
INSTANTIATE_TEST_SUITE_P(Backends, PlannedInputsTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql),
                         BackendName);

}  // namespace
}  // namespace server::testing
