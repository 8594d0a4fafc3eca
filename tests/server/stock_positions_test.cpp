// The stock lookups of the lot items against the fixture plant and the
// stock of lot_fixture.h: which positions each source lists and in which
// order, open and blank keys, the balance on a date against the current
// one, the withdrawn positions and totals, access, numbering, duplicates and
// the balance of a position on a date.

#include <algorithm>
#include <tuple>
#include <utility>

#include "lot_fixture.h"
#include "server/stock/evolution.h"

namespace server::testing {
namespace {

using kit::Variant;
using A = kit::Variant::Array;

// Asks the stock lookups as a logged-in operator and compares their packets with expected rows
// written as text, one line per row and "|" between cells, so the order of the rows is tested
// along with their content. Positions builds the long argument list of the two warehouse lists and
// Rows reduces their answer to the columns that matter. Days are counted from today_, so the
// expected balances hold on whatever day the tests run. Some tests add lot items or a loss part
// way through, and the expectations after that point count on them.
class StockPositionsTest : public LotFixtureTest {
 protected:
  // GetPesqEstMP (or ...Plano) for a lot item launched on `launch`.
  kit::DataPacket Positions(const char* method, const std::string& product, double launch, const std::string& wh,
                            const std::string& loc, const std::string& lot, const std::string& sub,
                            const std::string& plan = "PL1") {
    // The method is given the day after the launch and counts what moved before it. For a launch
    // on today_ - 1 the date passed is today_, so PV2/0001 shows 40 on the date and 45 in the
    // current balance, today's receipt of 5 being left out.
    return Ask(*ana_, method,
               {"0001", "P300", plan, kit::DateTime{launch + 1}, wh, loc, lot, sub, product, "N"});
  }
  // Keeps the line break, as the expected texts have it. Without a line break find gives npos,
  // npos + 1 wraps to 0 and the result is "", so an empty dump gives an empty line.
  static std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n') + 1); }
  // The last two columns are the balance on the date asked for and the current one, in that order;
  // they differ when something moved after that date.
  static std::string Rows(const kit::DataPacket& p) {
    return Dump(p, {"NRLOTEESTQ", "NRSUBLOTE", "CDALMOXARIFE", "CDLOCALESTOQ", "QTESTOQDIA", "QTTOTALESTOQ"});
  }
};

// Usable lots come first, by validity, and the three unusable ones (PEXP, PINS, PUNR) follow even
// though they hold the largest balances. The same product is asked for at three launch days to
// show that the date decides which positions appear at all.
TEST_P(StockPositionsTest, PositionsComeInFefoOrderWithTheUnusableLotsAtTheEnd) {
  // Launched yesterday: today's receipt is in the current balance only, and
  // PV3, which arrived today, had no stock yet. The customer's warehouse is
  // not listed.
  auto p = Positions("GetPesqEstMP", "P101", today_ - 1, "", "", "", "");
  // PV3 is missing altogether instead of being listed with 0: a position without a balance on the
  // date is no row. PV2 has two rows because each sub-lot is a position of its own.
  EXPECT_EQ(
      "PV1|0001|000001|000002|30|30\n"
      "PV2|0001|000001|000001|40|45\n"
      "PV2|0002|000001|000001|3|3\n"
      "PEXP|0001|000001|000001|100|100\n"
      "PINS|0001|000001|000001|100|100\n"
      "PUNR|0001|000001|000001|100|100\n",
      Rows(p));
  // The names are compared in their order, which the lookups by column number further down depend
  // on.
  EXPECT_EQ("TUDO,CDALMOXARIFE,DSALMOXARIFE,CDLOCALESTOQ,DSLOCALESTOQ,NRLOTEESTQ,NRSUBLOTE,QTTOTALESTOQ,VRAPROVPROD,"
            "NMMARCA,DTVALILOTE,QTESTOQDIA,VRFATOCONV",
            FieldNames(p));
  // TUDO joins warehouse, location, lot and sub-lot at fixed widths, the lot filled up with
  // blanks, so that each part can be cut out by position.
  EXPECT_EQ("000001000002PV1                 0001|MATERIA-PRIMA|RUA 2|100|MARCA\n",
            FirstLine(Dump(p, {"TUDO", "DSALMOXARIFE", "DSLOCALESTOQ", "VRAPROVPROD", "NMMARCA"})));
  // The widths add up as 6 for the warehouse, 6 for the location, 20 for the lot and 4 for the
  // sub-lot: PV1 is followed by 17 blanks.
  EXPECT_EQ(36u, p.rows[0][0].AsString().size());
  // Column 10 is DTVALILOTE, counting TUDO as 0; PV1 is valid for ten more days.
  EXPECT_DOUBLE_EQ(today_ + 10, p.rows[0][10].AsDateTime().days);

  // Launched today: PV3 has stock and takes its place by validity.
  EXPECT_EQ(
      "PV1|0001|000001|000002|30|30\n"
      "PV3|0001|000001|000001|7|7\n"
      "PV2|0001|000001|000001|45|45\n"
      "PV2|0002|000001|000001|3|3\n"
      "PEXP|0001|000001|000001|100|100\n"
      "PINS|0001|000001|000001|100|100\n"
      "PUNR|0001|000001|000001|100|100\n",
      Rows(Positions("GetPesqEstMP", "P101", today_, "", "", "", "")));
  // Before the opening stock there is nothing.
  EXPECT_EQ("", Rows(Positions("GetPesqEstMP", "P101", today_ - 4, "", "", "", "")));
}

// "" and " " are different keys. The empty one leaves its column out of the search, while the
// blank one asks for positions whose value is itself blank, as the lot of a product kept without
// lots is.
TEST_P(StockPositionsTest, AnEmptyKeyIsOpenAndABlankOneMatchesTheBlankValue) {
  struct Case {
    const char* name;
    const char* product;
    const char* wh;
    const char* loc;
    const char* lot;
    const char* sub;
    const char* rows;
  };
  // Blanks around a key are dropped, so " 000001 " finds what "000001" does. P105 is kept without
  // lots: its row starts with "||", and both a blank and an open lot find it. Warehouse 000009
  // gives nothing even when named, since the customer's stock has a source of its own.
  for (const Case& t : {
           Case{"location", "P101", "000001", "000002", "", "", "PV1|0001|000001|000002|30|30\n"},
           Case{"lot, any sub-lot", "P101", "000001", "000001", "PV2", "",
                "PV2|0001|000001|000001|40|45\nPV2|0002|000001|000001|3|3\n"},
           Case{"all four", "P101", "000001", "000001", "PV2", "0002", "PV2|0002|000001|000001|3|3\n"},
           Case{"keys with blanks around", "P101", " 000001 ", "000002 ", "", "", "PV1|0001|000001|000002|30|30\n"},
           Case{"blank warehouse", "P101", " ", "", "", "", ""},
           Case{"blank lot of a lot-kept product", "P101", "000001", "000001", " ", "", ""},
           Case{"the customer's warehouse", "P101", "000009", "", "", "", ""},
           Case{"blank lot and sub-lot", "P105", "000001", "000002", " ", " ", "||000001|000002|10|10\n"},
           Case{"open lot of a product without lots", "P105", "000001", "", "", "", "||000001|000002|10|10\n"},
           Case{"a lot it does not have", "P105", "000001", "000002", "X", " ", ""},
       }) {
    // Puts the case's name into the message of a failure inside this turn of the loop.
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.rows, Rows(Positions("GetPesqEstMP", t.product, today_ - 1, t.wh, t.loc, t.lot, t.sub)));
  }
}

// BX and B1 are both in stock, but only B1 came from an order of plan PL1, so the plan's list has
// to drop BX.
TEST_P(StockPositionsTest, ThePlanListHoldsOnlyLotsMadeByOrdersOfThePlan) {
  // The unrestricted list is read first, to show that BX is there to be left out.
  EXPECT_EQ("BX|0001|000001|000001|10|10\nB1|0001|000001|000001|10|10\n",
            Rows(Positions("GetPesqEstMP", "P300", today_, "", "", "", "")));
  EXPECT_EQ("B1|0001|000001|000001|10|10\n", Rows(Positions("GetPesqEstMPPlano", "P300", today_, "", "", "", "")));
  // With a plan that made neither lot the list is empty; it does not fall back to the full one.
  EXPECT_EQ("", Rows(Positions("GetPesqEstMPPlano", "P300", today_, "", "", "", "", "PL9")));
  // An order without a plan is not limited.
  EXPECT_EQ("BX|0001|000001|000001|10|10\nB1|0001|000001|000001|10|10\n",
            Rows(Positions("GetPesqEstMPPlano", "P300", today_, "", "", "", "", "")));
  // The keys apply as in the other list.
  EXPECT_EQ("", Rows(Positions("GetPesqEstMPPlano", "P300", today_, "000001", "000001", "BX", "")));
}

// The counterpart of the warehouse lists: the 50 in warehouse 000009, which GetPesqEstMP leaves
// out, are found here for customer C1.
TEST_P(StockPositionsTest, TheCustomerSourceListsTheCustomersOwnPositionsOnly) {
  EXPECT_EQ("||000009|000001|50|50\n", Rows(Ask(*ana_, "GetPosiEstoqClie", {"0001", "P101", "C1"})));
  EXPECT_EQ("", Rows(Ask(*ana_, "GetPosiEstoqClie", {"0001", "P100", "C1"})));
  EXPECT_EQ("", Rows(Ask(*ana_, "GetPosiEstoqClie", {"0001", "P101", "C2"})));
  // An empty customer is not an open key: it finds nothing, where an empty warehouse or lot would
  // match everything.
  EXPECT_EQ("", Rows(Ask(*ana_, "GetPosiEstoqClie", {"0001", "P101", ""})));
}

// Reads what was already withdrawn for the order, not what is in stock, so the rows carry no
// balance. Quantities have their own methods, tested next.
TEST_P(StockPositionsTest, WithdrawnPositionsAreTheOrdersWithdrawalsOfTheProduct) {
  auto p = Ask(*ana_, "GetPesqLoteRet", {"0001", kOrder, "A", "P101", "", "", "", ""});
  EXPECT_EQ("TUDO,NRLOTEESTQ,DTVALILOTE,CDALMOXARIFE,DSALMOXARIFE,CDLOCALESTOQ,DSLOCALESTOQ,NRSUBLOTE", FieldNames(p));
  // The rows do not follow TUDO, where location 000001 would come before 000002: PV1 stands ahead
  // of PV2.
  EXPECT_EQ("000001000002PV1                 0001|PV1|000001|MATERIA-PRIMA|000002|RUA 2|0001\n"
            "000001000001PV2                 0001|PV2|000001|MATERIA-PRIMA|000001|RUA 1|0001\n",
            Dump(p, {"TUDO", "NRLOTEESTQ", "CDALMOXARIFE", "DSALMOXARIFE", "CDLOCALESTOQ", "DSLOCALESTOQ", "NRSUBLOTE"}));
  struct Case {
    const char* name;
    A args;
    const char* lots;
  };
  // The sub-order is matched without regard to case. The keys follow the same rule as in the stock
  // lists: empty ones are open, and a blank lot finds nothing because this product was withdrawn
  // by lot.
  for (const Case& t : {
           Case{"location", {"0001", kOrder, "A", "P101", "000001", "000002", "", ""}, "PV1\n"},
           Case{"lower-case sub-order", {"0001", kOrder, "a", "P101", "000001", "000001", "PV2", "0001"}, "PV2\n"},
           Case{"blank lot", {"0001", kOrder, "A", "P101", "000001", "000001", " ", ""}, ""},
           Case{"a return is no withdrawal", {"0001", kOrder, "A", "P101", "000001", "000001", "PV2", "0002"}, ""},
           Case{"another product", {"0001", kOrder, "A", "P100", "", "", "", ""}, "L1\n"},
           Case{"another order", {"0001", "0000000002", "A", "P101", "", "", "", ""}, ""},
       }) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.lots, Dump(Ask(*ana_, "GetPesqLoteRet", t.args), {"NRLOTEESTQ"}));
  }
}

// Withdrawals are summed over the whole order, returns over one withdrawal number. PV1 gives 30 +
// 2.5 = 32.5 and PV2 gives 20, so with open keys the total is 52.5. There the lot is null because
// two lots were summed, while the sub-lot keeps its name, both being 0001.
TEST_P(StockPositionsTest, TotalsWithdrawnAtAPositionAndReturnedOfALot) {
  const InputKey pigment = Input("P101");
  // A second withdrawal of the same position under another planned input
  // of the order counts too.
  Db().Exec("INSERT INTO ITRETIRADAEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRORDPROD, NRSUBORDPROD, "
            "CDETAPAPROD, QTPRERETPROD, DTRETPROD) VALUES ('0001', ?, '0099', 'P101', ?, 'A', '0000000010', 5, ?)",
            {pigment.withdrawal, kOrder, today_});
  // Hangs on planned input 0099, which the statement above creates; the position is the one the
  // first input already used.
  Item({pigment.withdrawal, "0099", "P101"}, "001", "R", "000001", "000002", "PV1", "0001", 2.5);
  struct Case {
    const char* name;
    std::string_view method;
    A args;
    const char* rows;
  };
  // Where nothing matches, the answer is an empty packet and not a row with total 0, so a caller
  // has to take no row as zero.
  for (const Case& t : {
           Case{"withdrawn at PV1", "Vd_QuantRet", {"0001", kOrder, "A", "P101", "000001", "000002", "PV1", "0001"},
                "PV1|0001|32.5\n"},
           Case{"withdrawn at PV2 (the return does not count)", "Vd_QuantRet",
                {"0001", kOrder, "A", "P101", "000001", "000001", "PV2", "0001"}, "PV2|0001|20\n"},
           Case{"nothing withdrawn there", "Vd_QuantRet",
                {"0001", kOrder, "A", "P101", "000001", "000002", "PV2", "0001"}, ""},
           Case{"blank keys", "Vd_QuantRet", {"0001", kOrder, "A", "P101", " ", " ", " ", " "}, ""},
           Case{"returned of PV2", "Vd_QuantDev", {"0001", pigment.withdrawal, "P101", "PV2", "0001"}, "PV2|0001|4\n"},
           Case{"nothing returned of PV1", "Vd_QuantDev", {"0001", pigment.withdrawal, "P101", "PV1", "0001"}, ""},
           Case{"returned of a blank lot", "Vd_QuantDev", {"0001", pigment.withdrawal, "P101", " ", " "}, ""},
       }) {
    SCOPED_TRACE(t.name);
    auto p = Ask(*ana_, t.method, t.args);
    EXPECT_EQ(t.rows, Dump(p));
  }
  EXPECT_EQ("NRLOTEESTQ,NRSUBLOTE,TOTALRETIRADO",
            FieldNames(Ask(*ana_, "Vd_QuantRet", {"0001", kOrder, "A", "P101", "", "", "", ""})));
  EXPECT_EQ("NRLOTEESTQ,NRSUBLOTE,TOTALDEVOLVIDO",
            FieldNames(Ask(*ana_, "Vd_QuantDev", {"0001", pigment.withdrawal, "P101", "", ""})));
  // Open keys sum every lot into one row, whose lot is then unnamed.
  EXPECT_EQ("null|0001|52.5\n", Dump(Ask(*ana_, "Vd_QuantRet", {"0001", kOrder, "A", "P101", "", "", "", ""})));
}

TEST_P(StockPositionsTest, SettingsOrderLotApprovalAndLossLink) {
  EXPECT_EQ("0001|P105|000001|000002|S|null|KG\n",
            Dump(Ask(*ana_, "GetProdFili", {"0001", "P105"}),
                 {"CDFILIAL", "CDPRODUTO", "CDALMOXARIFE", "CDLOCALESTOQ", "IDCNTRESTOQ", "QTESTMINSAID", "SGUNIDADE"}));
  EXPECT_EQ("", Dump(Ask(*ana_, "GetProdFili", {"0001", "P100"})));
  // Stock and lot control of the product in the branch.
  EXPECT_EQ("IDCNTRESTOQ,IDUTCTRLLOTE", FieldNames(Ask(*ana_, "GetUtLoteProd", {"0001", "P105"})));
  EXPECT_EQ("S|S\n", Dump(Ask(*ana_, "GetUtLoteProd", {"0001", "P105"})));
  Db().Exec("UPDATE PRODFILI SET IDUTCTRLLOTE = 'N' WHERE CDFILIAL = '0001' AND CDPRODUTO = 'P105'");
  EXPECT_EQ("S|N\n", Dump(Ask(*ana_, "GetUtLoteProd", {"0001", "P105"})));
  EXPECT_EQ("", Dump(Ask(*ana_, "GetUtLoteProd", {"0002", "P105"})));
  EXPECT_EQ("", Dump(Ask(*ana_, "GetUtLoteProd", {"0001", "P100"})));
  EXPECT_EQ("B1|0001\n", Dump(Ask(*ana_, "GetVerifSubLote", {"0001", kOrder, "A"})));
  EXPECT_EQ("B1|0001\n", Dump(Ask(*ana_, "GetVerifSubLote", {"0001", kOrder, "a"})));
  EXPECT_EQ("", Dump(Ask(*ana_, "GetVerifSubLote", {"0001", "0000000404", "A"})));
  EXPECT_EQ("98\n", Dump(Ask(*ana_, "getTeorLote", {"0001", "L1", "0001", "P100"})));
  EXPECT_EQ("95\n", Dump(Ask(*ana_, "getTeorLote", {"0001", "PV2", "0001", "P101"})));
  EXPECT_EQ("", Dump(Ask(*ana_, "getTeorLote", {"0001", "PV2", "0002", "P101"})));
  EXPECT_EQ("", Dump(Ask(*ana_, "getTeorLote", {"0001", " ", " ", "P101"})));

  const InputKey resin = Input("P100"), pigment = Input("P101");
  db::Insert(Db(), "PERDAOP", {{"CDFILIAL", "0001"}, {"NRPERDAOP", "00007"}, {"NRORDPROD", kOrder},
                               {"NRSUBORDPROD", "A"}, {"CDETAPAPROD", "0000000010"}, {"NRRETEST", resin.withdrawal},
                               {"NRSEQRETPROD", resin.sequence}, {"CDPRODUTO", "P100"}, {"QTPERDA", 2.0},
                               {"DTPERDA", today_}});
  EXPECT_EQ("0001|" + std::string(kOrder) + "|A|0000000010|00007\n",
            Dump(Ask(*ana_, "GetMovePerda", {"0001", resin.withdrawal, resin.sequence})));
  EXPECT_EQ("", Dump(Ask(*ana_, "GetMovePerda", {"0001", pigment.withdrawal, pigment.sequence})));
}

// An empty answer means access is granted; a refusal is a code telling whether the warehouse or
// the location is closed to the operator. It is an ordinary result and not an exception.
TEST_P(StockPositionsTest, AccessFollowsTheOperatorsWarehousesAndLocations) {
  struct Case {
    // Borrowed from ana_ or beto_, which own the sessions until TearDown.
    Session* s;
    const char* op;
    const char* wh;
    const char* loc;
    const char* answer;
  };
  // BETO may use 000001/000001 only as far as the cases show: location 000002 is refused as a
  // location, 000009 as a warehouse. Blank keys pass, so a position not filled in yet is no
  // refusal.
  for (const Case& t : {
           Case{ana_.get(), "ANA", "000001", "000002", ""},
           Case{ana_.get(), "ANA", "000009", "000001", ""},
           Case{beto_.get(), "BETO", "000001", "000001", ""},
           Case{beto_.get(), "BETO", "000001", "000002", "LOCAL_N_HABIL"},
           Case{beto_.get(), "BETO", "000009", "000001", "ALMOX_N_HABIL"},
           Case{beto_.get(), "BETO", "000001", " ", ""},
           Case{beto_.get(), "BETO", " ", " ", ""},
       }) {
    SCOPED_TRACE(std::string(t.op) + " " + t.wh + "/" + t.loc);
    EXPECT_EQ(t.answer, t.s->Call(kRetMan, "Verifica_Acesso", {"0001", t.op, t.wh, t.loc}).AsString());
  }
  // Asking about someone else's access is stopped earlier, by the check on operator arguments, and
  // so ends in an error instead of a code.
  EXPECT_EQ("forbidden: Verifica_Acesso: o operador \"ANA\" não é o operador da sessão",
            ErrorOf(*beto_, kRetMan, "Verifica_Acesso", {"0001", "ANA", "000001", "000001"}));
}

// GetSeqRetLote gives the last number in use among the lot items of one planned input, from which
// the next can be taken. GetPK_Retirada looks for another item of the same type at the same
// position.
TEST_P(StockPositionsTest, NumberingAndDuplicatesOfAPlannedInputsLotItems) {
  const InputKey pigment = Input("P101"), water = Input("P104");
  auto seq = [&](const InputKey& k) {
    return Dump(Ask(*ana_, "GetSeqRetLote", {"0001", k.withdrawal, k.sequence, k.product, "PV1", "0001", "000001",
                                             "000002", "R"}));
  };
  // Item 003 is a return from PV2, yet it is found with PV1 and type R: the position and type
  // passed along do not narrow the search.
  EXPECT_EQ("003\n", seq(pigment));
  // No lot item yet gives no row, not "000".
  EXPECT_EQ("", seq(water));
  // With numbers 001, 002, 003 and 010 the answer is 010: the highest number counts, not how many
  // items there are.
  Item(pigment, "010", "D", "000001", "000002", "PV1", "0001", 1);
  EXPECT_EQ("010\n", seq(pigment));

  struct Case {
    const char* name;
    const char* lot;
    const char* sub;
    const char* wh;
    const char* loc;
    const char* type;
    const char* item;
    const char* found;
  };
  // The item's own number is left out of the search, so 002 asked about itself is no duplicate,
  // while a new 011 at the same position finds 002. Another type or sub-lot makes it a different
  // key.
  for (const Case& t : {
           Case{"a new item at a used position", "PV2", "0001", "000001", "000001", "R", "011", "002\n"},
           Case{"the item itself", "PV2", "0001", "000001", "000001", "R", "002", ""},
           Case{"the other type", "PV2", "0001", "000001", "000001", "D", "011", "003\n"},
           Case{"another sub-lot", "PV2", "0002", "000001", "000001", "R", "011", ""},
           Case{"blank keys", " ", " ", "000001", "000001", "R", "011", ""},
       }) {
    SCOPED_TRACE(t.name);
    auto p = Ask(*ana_, "GetPK_Retirada", {"0001", pigment.withdrawal, pigment.sequence, "P101", t.lot, t.sub, t.wh,
                                           t.loc, t.type, t.item});
    EXPECT_EQ(t.found, Dump(p, {"NRSEQRETLOTE"}));
    // An empty answer has no first line to compare; the check above has already covered it.
    if (!p.rows.empty())
      EXPECT_EQ("0001|" + pigment.withdrawal + "|" + pigment.sequence + "|P101|" + t.found, FirstLine(Dump(p)));
  }
  // A blank stock key finds the items stored with the blank value.
  const InputKey resin = Input("P100");
  // Stored with an empty lot and sub-lot and then looked up with " ", which must meet.
  Item(resin, "002", "R", "000001", "000002", "", "", 1);
  EXPECT_EQ("002\n", Dump(Ask(*ana_, "GetPK_Retirada", {"0001", resin.withdrawal, resin.sequence, "P100", " ",
                                                        " ", "000001", "000002", "R", "003"}),
                          {"NRSEQRETLOTE"}));
}

// One row for the whole lot at a location: PV2 yesterday is 40 + 3 = 43 over its two sub-lots, and
// 48 today with the receipt of 5. The second column is the value, 10 per unit here.
TEST_P(StockPositionsTest, TheBalanceOfAPositionOnADateSumsItsSubLots) {
  struct Case {
    const char* name;
    const char* product;
    const char* lot;
    const char* wh;
    const char* loc;
    // Days from today_: -1 is yesterday, 7 is a week ahead.
    double day;
    const char* balance;
  };
  // Unlike the lists, a position without stock still answers one row, "0|0". A date ahead keeps
  // the last balance known, so next week equals today.
  for (const Case& t : {
           Case{"PV2 yesterday, both sub-lots", "P101", "PV2", "000001", "000001", -1, "43|430\n"},
           Case{"PV2 today, with today's receipt", "P101", "PV2", "000001", "000001", 0, "48|480\n"},
           Case{"PV2 next week", "P101", "PV2", "000001", "000001", 7, "48|480\n"},
           Case{"before the opening stock", "P101", "PV2", "000001", "000001", -4, "0|0\n"},
           Case{"another location", "P101", "PV2", "000001", "000002", 0, "0|0\n"},
           Case{"blank lot", "P105", " ", "000001", "000002", 0, "10|0\n"},
           Case{"blank lot of a lot-kept product", "P101", " ", "000001", "000001", 0, "0|0\n"},
       }) {
    SCOPED_TRACE(t.name);
    // A day is 1.0, so 0.75 asks at 18:00. The day itself is passed here, without the extra day
    // that Positions adds.
    EXPECT_EQ(t.balance, Dump(Ask(*ana_, "GetEstoque", {t.product, t.lot, "0001", t.wh, t.loc,
                                                        kit::DateTime{today_ + t.day + 0.75}})));
  }
  // Asked with a date at midnight, only for the names and order of the two columns compared above.
  EXPECT_EQ("QTTOTALESTOQ,VRTOTALESTOQ",
            FieldNames(Ask(*ana_, "GetEstoque", {"P101", "PV2", "0001", "000001", "000001", kit::DateTime{today_}})));
}

// Every balance on a date the lists and GetEstoque answer is the plain sum of
// the ledger up to the end of that day, on each day around a history of
// movements before, on and after it: several sub-lots, a withdrawal and a
// return on the same day, a back-dated posting, a position emptied and one
// never filled, and items still waiting for the evolution of a branch that
// keeps stock offline (one of them evolved later).
TEST_P(StockPositionsTest, BalancesOnEveryDayAreThePlainSumOfTheLedger) {
  auto& db = Db();
  db::Insert(db, "PRODUTO", {{"CDPRODUTO", "P107"}, {"CDARVPROD", "01.009.0107"}, {"CDPRODESTO", "P107"},
                             {"CDNVPRODUTO", 3}, {"NMPRODUTO", "CARGA"}, {"SGUNIDADE", "KG"}, {"CDTIPOINSU", "001"}});
  struct Move {
    double day;  // from today
    const char* location;
    const char* lot;
    const char* sub;
    double quantity, value;
    bool evolved;  // false: waiting, as in a branch that keeps stock offline
  };
  const Move history[] = {
      {-6, "000001", "Q1", "0001", 100, 1000, true},   {-4, "000001", "Q1", "0001", -12.3, -123, true},
      {-2, "000001", "Q1", "0001", -7.7, -77, true},   {-2, "000001", "Q1", "0001", 2.2, 22, true},  // and its return
      {-5, "000001", "Q1", "0002", 3.3, 33, true},     {1, "000001", "Q1", "0002", -3.3, -33, false},
      {0, "000001", "Q1", "0001", -30.05, -300.5, false}, {2, "000001", "Q1", "0001", -10, -100, false},
      {-5, "000001", "Q1", "0001", 0.1, 1, true},  // posted after the later ones, dated before them
      {-3, "000002", "Q2", "0001", 50, 500, false},    {-1, "000002", "Q2", "0001", -0.7, -7, false},
      {-2, "000002", "Q3", "0001", 5, 50, true},       {-2, "000002", "Q3", "0001", -5, -50, true},
  };
  {
    db::Transaction tx(db, true);
    for (const Move& m : history)
      ledger::Post(db,
                   {"0001", today_ + m.day, "MOVIMENTO", "ANA", today_,
                    {{{"0001", "P107", "000001", m.location, m.lot, m.sub}, m.quantity, m.value}}},
                   m.evolved);
    const auto waiting = db.QueryRow("SELECT NRLANCESTQ, NRSEQUITEM FROM ITLANCTOEST WHERE CDPRODUTO = 'P107' "
                                     "AND NRLOTEESTQ = 'Q2' AND QTLANCTOEST > 0");
    const evolution::ItemKey key{"0001", waiting[0].AsString(), waiting[1].AsString()};
    const auto item = evolution::Claim(db, key);
    ASSERT_TRUE(item);
    ASSERT_EQ(evolution::Outcome::Kind::Evolved,
              evolution::Evolve(db, key, *item, today_, [] { return false; }).kind);
    tx.Commit();
  }
  auto millionths = [](const Variant& v) { return std::llround(v.AsFloat() * 1e6); };
  // The ledger's own sums, keys as GetEstoque takes them ("" open).
  auto ledger_sum = [&](double day, const std::string& wh, const std::string& loc, const std::string& lot,
                        const std::string& sub) {
    std::string sql = "SELECT COALESCE(SUM(QTLANCTOEST), 0), COALESCE(SUM(VRLANCTOEST), 0) FROM ITLANCTOEST "
                      "WHERE CDFILIAL = '0001' AND CDPRODUTO = 'P107' AND DTLANCTOEST <= ?";
    std::vector<Variant> params = {day};
    for (auto [column, key] : {std::pair{"CDALMOXARIFE", wh}, {"CDLOCALESTOQ", loc}, {"NRLOTEESTQ", lot},
                               {"NRSUBLOTE", sub}})
      if (!key.empty()) sql += std::string(" AND ") + column + " = ?", params.emplace_back(key);
    auto r = db.QueryRow(sql, params);
    return std::pair{millionths(r[0]), millionths(r[1])};
  };
  const std::pair<const char*, const char*> positions[] = {
      {"000001", "Q1|0001"}, {"000001", "Q1|0002"}, {"000002", "Q2|0001"}, {"000002", "Q3|0001"}};
  for (double d = -8; d <= 3; d += 1) {
    SCOPED_TRACE("day " + std::to_string(static_cast<int>(d)));
    const double day = today_ + d;
    // The list: every position whose ledger holds stock at the end of the
    // day, with that balance; the current balance beside it.
    std::string expected;
    for (auto [loc, lot_sub] : positions) {
      const std::string ls = lot_sub, lot = ls.substr(0, 2), sub = ls.substr(3);
      const long long on_day = ledger_sum(day, "000001", loc, lot, sub).first;
      if (on_day > 0)
        expected += ls + "|" + loc + "|" + std::to_string(on_day) + "|" +
                    std::to_string(ledger_sum(today_ + 1000, "000001", loc, lot, sub).first) + "\n";
    }
    std::string listed;
    std::vector<std::string> rows;
    for (const auto& r : Positions("GetPesqEstMP", "P107", day, "", "", "", "").rows)
      rows.push_back(r[5].AsString() + "|" + r[6].AsString() + "|" + r[3].AsString() + "|" +
                     std::to_string(millionths(r[11])) + "|" + std::to_string(millionths(r[7])) + "\n");
    std::sort(rows.begin(), rows.end());
    for (const auto& r : rows) listed += r;
    EXPECT_EQ(expected, listed);
    // GetEstoque: one position, its lot over the sub-lots, open keys, a lot
    // the ledger never saw.
    for (auto [wh, loc, lot] : {std::tuple{"000001", "000001", "Q1"}, {"000001", "000002", "Q2"},
                                {"000001", "000002", "Q3"}, {"", "", "Q1"}, {"000001", "", ""}, {"", "", ""},
                                {"000001", "000001", "Q9"}}) {
      SCOPED_TRACE(std::string(wh) + "/" + loc + "/" + lot);
      auto r = Ask(*ana_, "GetEstoque", {"P107", lot, "0001", wh, loc, kit::DateTime{day + 0.75}}).rows;
      ASSERT_EQ(1u, r.size());
      EXPECT_EQ(ledger_sum(day, wh, loc, lot, ""), std::pair(millionths(r[0][0]), millionths(r[0][1])));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, StockPositionsTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql),
                         BackendName);

}  // namespace
}  // namespace server::testing
