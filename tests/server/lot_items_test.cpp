// SetLotItRetiEst against the fixture plant and the stock of lot_fixture.h:
// the delta of a planned input's lot-item list as the screen sends it,
// what the database then holds, and every refusal, after which nothing is
// written.

#include <functional>

#include "kit/data/dataset.h"
#include "lot_fixture.h"
#include "server/seed/explode.h"

namespace server::testing {
namespace {

using kit::Variant;
using A = kit::Variant::Array;

// Drives SetLotItRetiEst the way a client does: List reads an input's lot items into a client data
// set, a test edits it through Append, SetQuantity or Remove, and Save or SaveError sends its
// delta. Answers are then compared through Tail, and the tables through Stored or, after a
// refusal, Everything taken before and after. pigment_ is the input that the tests edit most; its
// fixture items are 001 (R PV1 30), 002 (R PV2 20) and 003 (D PV2 4).
class LotItemsTest : public LotFixtureTest {
 protected:
  // A skip inside the base SetUp returns from that function alone, so it has to be asked about
  // here. Without the check Input would query a fixture that was never set up.
  void SetUp() override {
    LotFixtureTest::SetUp();
    if (IsSkipped()) return;
    pigment_ = Input("P101");
  }
  // Each call gives a fresh data set whose rows are the originals for later edits. How old those
  // originals are is what decides between a written delta and an ATU_BLOQ answer, so tests choose
  // with care when they call this.
  std::unique_ptr<kit::ClientDataSet> List(Session& s, const InputKey& k) {
    auto ds = std::make_unique<kit::ClientDataSet>("cdsLotItRetiEst");
    ds->SetData(s.Call(kRetMan, "GetLotItRetiEst", {"0001", k.withdrawal, k.sequence, k.product, "N"}));
    return ds;
  }
  // A new item as the screen fills it before posting.
  void Append(kit::ClientDataSet& ds, const InputKey& k, const char* seq, const char* type, const char* wh,
              const char* loc, const char* lot, const char* sub, double qty) {
    ds.Append();
    // The operator ALGUEM and a withdrawal date 100 days back are wrong on purpose: the insert
    // test expects neither to be stored. QTDEVRETPROD is not filled in here, yet a stored
    // withdrawal is expected to show 0 in it.
    for (auto [f, v] : std::initializer_list<std::pair<const char*, Variant>>{
             {"CDFILIAL", "0001"}, {"NRRETEST", k.withdrawal}, {"NRSEQRETPROD", k.sequence}, {"CDPRODUTO", k.product},
             {"NRSEQRETLOTE", seq}, {"IDTPRETEST", type}, {"CDALMOXARIFE", wh}, {"CDLOCALESTOQ", loc},
             {"NRLOTEESTQ", lot}, {"NRSUBLOTE", sub}, {"DTLANCRETDEV", kit::DateTime{today_}}, {"QTRETPROD", qty},
             {"QTREJRETPROD", qty}, {"QTRETLIQPROD", qty}, {"CDOPERADORRETI", "ALGUEM"},
             {"DTRETIRADA", kit::DateTime{today_ - 100}}, {"IDMANUAL", "S"}})
      ds.FieldByName(f).SetValue(v);
    ds.Post();
  }
  // Sets the gross and the net quantity together, since the stored rows are expected to carry the
  // same number in both. The assertion leaves only this helper when the item is missing, not the
  // calling test.
  void SetQuantity(kit::ClientDataSet& ds, const char* seq, double qty) {
    ASSERT_TRUE(ds.Locate("NRSEQRETLOTE", {Variant(seq)})) << seq;
    ds.Edit();
    ds.FieldByName("QTRETPROD").SetValue(qty);
    ds.FieldByName("QTRETLIQPROD").SetValue(qty);
    ds.Post();
  }
  // The row leaves the data set, but the removal stays in its delta and reaches the server with
  // the next Save.
  void Remove(kit::ClientDataSet& ds, const char* seq) {
    ASSERT_TRUE(ds.Locate("NRSEQRETLOTE", {Variant(seq)})) << seq;
    ds.Delete();
  }
  // For calls the server answers, refusals with a code or a screen message included. Element 0 of
  // the array is the input's list. The operator argument has to be the session's own, as any other
  // code is refused, and the order goes as number and sub-order in one text, 0000000001A. Saving
  // does not reset the data set, so the same delta can be sent again.
  A Save(Session& s, kit::ClientDataSet& ds, const InputKey& k) {
    return s.Call(kRetMan, "SetLotItRetiEst",
                  {ds.Delta(), "0001", k.withdrawal, k.sequence, k.product, "", "", std::string(kOrder) + "A", "R",
                   0.0, "N", s.info().operator_code, kit::DateTime{today_}})
        .AsArray();
  }
  // For calls that end in an error instead of an answer array; gives the error as "code: message".
  // The arguments must stay the same as in Save, so that the two differ only in the outcome they
  // expect.
  std::string SaveError(Session& s, kit::ClientDataSet& ds, const InputKey& k) {
    return ErrorOf(s, kRetMan, "SetLotItRetiEst",
                   {ds.Delta(), "0001", k.withdrawal, k.sequence, k.product, "", "", std::string(kOrder) + "A", "R",
                    0.0, "N", s.info().operator_code, kit::DateTime{today_}});
  }
  // Elements 1 to 4 of an answer, "null" for null.
  static std::string Tail(const A& r) {
    // Element 0 is left out because it is the whole list, which tests compare with Listed. Of the
    // rest, element 1 is a packet about other orders' holdings, element 2 a check's code or
    // message, and elements 3 and 4 a blocking code and a name. "null|null|OP_BLOQ|BETO REIS"
    // therefore means blocked by BETO.
    std::string out;
    for (std::size_t i = 1; i < r.size(); ++i)
      out += (i > 1 ? "|" : "") + (r[i].IsNull() ? std::string("null") : r[i].IsPacket() ? "packet" : r[i].AsString());
    return out;
  }
  // Dates are left out because they change with the day of the run; the withdrawal date is checked
  // on its own. Ordering by item number keeps the text the same on both backends.
  std::string Stored(const InputKey& k) {
    return Dump(Db().Query("SELECT NRSEQRETLOTE, IDTPRETEST, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, "
                           "QTRETPROD, QTDEVRETPROD, QTRETLIQPROD, CDOPERADORRETI, IDMANUAL FROM LOTITRETIEST "
                           "WHERE NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ? ORDER BY NRSEQRETLOTE",
                           {k.withdrawal, k.sequence, k.product}));
  }
  // EDICAO takes the order for the session's operator and DELETE gives it up again. Saving takes
  // the lock by itself, so this is needed only to set up or end another session's hold.
  void Lock(Session& s, const char* action) {
    s.Call(kRetMan, "SetAcaoRetiradaOp", {"0001", pigment_.withdrawal, kOrder, "A", "P101", s.info().operator_code,
                                         action});
  }

  // Read from the database for each test, because the withdrawal and sequence numbers come from
  // the fixture's rows and are not fixed here.
  InputKey pigment_;
};

// The steps build on each other: item 004 is inserted, 002 is changed from the list just answered,
// and 004 is deleted again. Moving a step changes what the later ones expect.
TEST_P(LotItemsTest, InsertModifyAndDeleteReachTheDatabaseAndAnswerTheStoredList) {
  auto ds = List(*ana_, pigment_);
  Append(*ds, pigment_, "004", "R", "000001", "000001", "PV2", "0002", 3);
  auto r = Save(*ana_, *ds, pigment_);
  EXPECT_EQ("null|null|null|null", Tail(r));
  // The operator and the date are the server's, whatever the screen sent.
  EXPECT_EQ("001|R|000001|000002|PV1|0001|30|0|30|ANA|S\n"
            "002|R|000001|000001|PV2|0001|20|0|20|ANA|S\n"
            "003|D|000001|000001|PV2|0001|4|4|4|ANA|S\n"
            "004|R|000001|000001|PV2|0002|3|0|3|ANA|S\n",
            Stored(pigment_));
  // The data set sent today_ - 100, so a match shows that the server's own clock was stored. The
  // tolerance of 1e-6 days is about 0.09 seconds, which means the time of day is compared as well
  // as the date.
  EXPECT_NEAR(LocalDays(now_),
              Db().QueryValue("SELECT DTRETIRADA FROM LOTITRETIEST WHERE NRRETEST = ? AND NRSEQRETLOTE = '004'",
                              {pigment_.withdrawal})
                  .AsFloat(),
              1e-6);
  ASSERT_TRUE(r[0].IsPacket());
  EXPECT_EQ(Listed(pigment_), Dump(r[0].AsPacket()));
  // Nothing called Lock before this, so the row shows that the save itself took the order for ANA.
  EXPECT_EQ("0001|0000000001|A|ANA\n", Dump(Db().Query("SELECT CDFILIAL, NRORDPROD, NRSUBORDPROD, CDOPERADOR FROM TRAVAOP")));

  // The screen loads the answer and edits from it.
  ds->SetData(r[0]);
  // The originals now come from the answer and not from a new read. If the answer differed from
  // the stored rows, this save would be at risk of being refused as stale.
  SetQuantity(*ds, "002", 25);
  EXPECT_EQ("null|null|null|null", Tail(Save(*ana_, *ds, pigment_)));
  EXPECT_EQ("25|25\n", Dump(Db().Query("SELECT QTRETPROD, QTRETLIQPROD FROM LOTITRETIEST WHERE NRRETEST = ? AND "
                                       "NRSEQRETLOTE = '002'",
                                       {pigment_.withdrawal})));
  // A new list is read so that the delta carries the removal alone; the old data set would still
  // hold the change of 002, with its original of 20.
  ds = List(*ana_, pigment_);
  Remove(*ds, "004");
  r = Save(*ana_, *ds, pigment_);
  EXPECT_EQ("null|null|null|null", Tail(r));
  EXPECT_EQ("001\n002\n003\n", Dump(r[0].AsPacket(), {"NRSEQRETLOTE"}));
  EXPECT_EQ("", Dump(Db().Query("SELECT * FROM LOTITRETIEST WHERE NRSEQRETLOTE = '004'")));

  // An empty delta writes nothing and answers the list of the input named.
  const std::string before = Everything();
  // No row names an input here, so the answered list can only come from the key in the arguments.
  // The comparison below covers the lock table too, where ANA's hold has to stay as it was.
  r = ana_->Call(kRetMan, "SetLotItRetiEst", {kit::DataPacket{}, "0001", pigment_.withdrawal, pigment_.sequence,
                                              "P101", "", "", "0000000001A", "", 0.0, "N", "ANA",
                                              kit::DateTime{today_}})
          .AsArray();
  EXPECT_EQ("null|null|null|null", Tail(r));
  EXPECT_EQ(Listed(pigment_), Dump(r[0].AsPacket()));
  EXPECT_EQ(before, Everything());
}

// Covers a blocked order as an answer, not an error: the caller still gets the current list along
// with the code and the holder's name.
TEST_P(LotItemsTest, AnOrderHeldByAnotherSessionIsRefusedWithTheHoldersName) {
  Lock(*beto_, "EDICAO");
  auto ds = List(*ana_, pigment_);
  Append(*ds, pigment_, "004", "R", "000001", "000001", "PV2", "0002", 3);
  // Taken after BETO's lock, so the later comparison also proves that the refused save did not
  // move the lock to ANA.
  const std::string before = Everything();
  auto r = Save(*ana_, *ds, pigment_);
  EXPECT_EQ("null|null|OP_BLOQ|BETO REIS", Tail(r));
  EXPECT_EQ(Listed(pigment_), Dump(r[0].AsPacket()));
  EXPECT_EQ(before, Everything());
  // Once BETO gives it up, the same delta is written and ANA holds the order.
  Lock(*beto_, "DELETE");
  EXPECT_EQ("null|null|null|null", Tail(Save(*ana_, *ds, pigment_)));
  EXPECT_EQ("R|PV2|0002|3|ANA\n",
            Dump(Db().Query("SELECT IDTPRETEST, NRLOTEESTQ, NRSUBLOTE, QTRETPROD, CDOPERADORRETI FROM LOTITRETIEST "
                            "WHERE NRRETEST = ? AND NRSEQRETLOTE = '004'",
                            {pigment_.withdrawal})));
  EXPECT_EQ("ANA\n", Dump(Db().Query("SELECT CDOPERADOR FROM TRAVAOP")));
}

// Both lists are read before either is saved. BETO then lowers 002 from 20 to 18 and deletes 003,
// which leaves ANA's copy with outdated originals for both items.
TEST_P(LotItemsTest, StaleOriginalsAreRefusedWithTheNameOfWhoRecordedTheItem) {
  auto stale = List(*ana_, pigment_);
  auto fresh = List(*beto_, pigment_);
  SetQuantity(*fresh, "002", 18);
  Remove(*fresh, "003");
  EXPECT_EQ("null|null|null|null", Tail(Save(*beto_, *fresh, pigment_)));
  // BETO's save left the order locked for him. It has to be released, or ANA could be answered
  // OP_BLOQ as in the previous test and never show the check of the originals.
  Lock(*beto_, "DELETE");

  struct Case {
    const char* name;
    std::function<void(kit::ClientDataSet&)> change;
    const char* answer;
  };
  // A changed item names BETO, since his save put him on the row as operator. A deleted item has
  // no row left to take a name from, so the last element is empty.
  for (const Case& t : {
           Case{"an item changed meanwhile", [&](kit::ClientDataSet& ds) { SetQuantity(ds, "002", 19); },
                "null|null|ATU_BLOQ|BETO REIS"},
           Case{"an item deleted meanwhile", [&](kit::ClientDataSet& ds) { Remove(ds, "003"); }, "null|null|ATU_BLOQ|"},
           Case{"with a fresh insert beside a stale change",
                [&](kit::ClientDataSet& ds) {
                  // This insert asks for 1 of the 3 in sub-lot 0002 and has nothing stale about
                  // it. It must still not be stored, because a delta is written whole or not at
                  // all.
                  Append(ds, pigment_, "005", "R", "000001", "000001", "PV2", "0002", 1);
                  SetQuantity(ds, "002", 19);
                },
                "null|null|ATU_BLOQ|BETO REIS"},
       }) {
    SCOPED_TRACE(t.name);
    auto ds = std::make_unique<kit::ClientDataSet>("cdsLotItRetiEst");
    // Each case edits its own copy, so the stale originals survive for the next one. Calling List
    // here would fetch BETO's values and the case would no longer be stale.
    ds->CopyFrom(*stale);
    t.change(*ds);
    const std::string before = Everything();
    auto r = Save(*ana_, *ds, pigment_);
    EXPECT_EQ(t.answer, Tail(r));
    EXPECT_EQ(Listed(pigment_), Dump(r[0].AsPacket()));
    EXPECT_EQ(before, Everything());
  }
  EXPECT_EQ("001|R|000001|000002|PV1|0001|30|0|30|ANA|S\n002|R|000001|000001|PV2|0001|18|0|18|BETO|S\n",
            Stored(pigment_));
}

// The limit is the 20 that item 002 withdrew at PV2, and the returns of the order's inputs at that
// position are added up against it: 19 + 1 = 20 passes, while 19.5 + 1 = 20.5 is refused. An
// excess of 0.0000001 vanishes at six places, but 0.000001 remains and counts.
TEST_P(LotItemsTest, ReturnsAtAPositionNeverExceedItsWithdrawalsAtSixPlaces) {
  struct Case {
    const char* name;
    double returned;      // new quantity of return 003 at PV2 (withdrawn there: 20)
    double other_return;  // a stored return at PV2 of another input of the order
    const char* error;
  };
  for (const Case& t : {
           Case{"equal", 20, 0, "null"},
           Case{"more by 0.0000001, lost at 6 places", 20.0000001, 0, "null"},
           Case{"more by 0.000001", 20.000001, 0, "DEVOLU>RETIRADA"},
           Case{"within, with another input's return", 19, 1, "null"},
           Case{"above, with another input's return", 19.5, 1, "DEVOLU>RETIRADA"},
       }) {
    SCOPED_TRACE(t.name);
    // Clears the extra input left by an earlier case, its lot items first and then the input
    // itself. Changes to return 003 do carry over between cases, which is harmless because each
    // one sets an absolute quantity.
    Db().Exec("DELETE FROM LOTITRETIEST WHERE NRSEQRETPROD = '0099'");
    Db().Exec("DELETE FROM ITRETIRADAEST WHERE NRSEQRETPROD = '0099'");
    if (t.other_return > 0) {
      // A second input of the same order and sub-order, so that its return counts against the same
      // withdrawals although it hangs on another sequence number.
      Db().Exec("INSERT INTO ITRETIRADAEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRORDPROD, NRSUBORDPROD, "
                "DTRETPROD) VALUES ('0001', ?, '0099', 'P101', ?, 'A', ?)",
                {pigment_.withdrawal, kOrder, today_});
      Item({pigment_.withdrawal, "0099", "P101"}, "001", "D", "000001", "000001", "PV2", "0001", t.other_return);
    }
    auto ds = List(*ana_, pigment_);
    SetQuantity(*ds, "003", t.returned);
    const std::string before = Everything();
    auto r = Save(*ana_, *ds, pigment_);
    EXPECT_EQ(std::string("null|") + t.error + "|null|null", Tail(r));
    if (std::string(t.error) == "null") {
      // Six places are used for the comparison only. With a tolerance of 1e-12, the 20.0000001 of
      // the second case has to be stored as sent, not rounded to 20.
      EXPECT_NEAR(t.returned, Db().QueryValue("SELECT QTRETPROD FROM LOTITRETIEST WHERE NRRETEST = ? AND "
                                               "NRSEQRETPROD = ? AND NRSEQRETLOTE = '003'",
                                               {pigment_.withdrawal, pigment_.sequence})
                                  .AsFloat(),
                  1e-12);
    } else {
      EXPECT_EQ(before, Everything());
    }
  }
}

TEST_P(LotItemsTest, AReturnWhereTheOrderWithdrewNothingIsRefused) {
  struct Case {
    const char* name;
    std::function<void(kit::ClientDataSet&)> change;
  };
  // PV3 and sub-lot 0002 of PV2 are both in stock, so what is missing is this order's withdrawal
  // at that exact position. The last case reaches the same state from the other side: without 002,
  // return 003 of 4 has nothing behind it.
  for (const Case& t : {
           Case{"a return at a position never withdrawn",
                [&](kit::ClientDataSet& ds) { Append(ds, pigment_, "004", "D", "000001", "000001", "PV3", "0001", 1); }},
           Case{"a return at another sub-lot of a withdrawn lot",
                [&](kit::ClientDataSet& ds) { Append(ds, pigment_, "004", "D", "000001", "000001", "PV2", "0002", 1); }},
           Case{"deleting the withdrawal a return stands on", [&](kit::ClientDataSet& ds) { Remove(ds, "002"); }},
       }) {
    SCOPED_TRACE(t.name);
    auto ds = List(*ana_, pigment_);
    t.change(*ds);
    const std::string before = Everything();
    auto r = Save(*ana_, *ds, pigment_);
    EXPECT_EQ("null|N_RETIRADA|null|null", Tail(r));
    EXPECT_EQ(Listed(pigment_), Dump(r[0].AsPacket()));
    EXPECT_EQ(before, Everything());
  }
  // Another order's unposted withdrawal at the position is not this order's.
  {
    db::Transaction tx(Db(), true);
    // Item inserts directly, past the service's checks, which is how 40 can be recorded against a
    // stock of 7. That is ample for a return of 1, so the refusal below has to come from the
    // withdrawal belonging to order 0000000002.
    for (const auto& k : ExplodeOrder(Db(), "0001", "0000000002", "A"))
      if (k.product == "P101")
        Item({k.withdrawal, k.sequence, k.product}, "001", "R", "000001", "000001", "PV3", "0001", 40);
    tx.Commit();
  }
  auto other = List(*ana_, pigment_);
  Append(*other, pigment_, "004", "D", "000001", "000001", "PV3", "0001", 1);
  const std::string before = Everything();
  EXPECT_EQ("null|N_RETIRADA|null|null", Tail(Save(*ana_, *other, pigment_)));
  EXPECT_EQ(before, Everything());
  // Deleting the return and then its withdrawal passes.
  auto ds = List(*ana_, pigment_);
  // Removing 002 alone was refused above. With 003 removed in the same delta, no return is left
  // without its withdrawal.
  Remove(*ds, "003");
  Remove(*ds, "002");
  EXPECT_EQ("null|null|null|null", Tail(Save(*ana_, *ds, pigment_)));
  EXPECT_EQ("001|R|000001|000002|PV1|0001|30|0|30|ANA|S\n", Stored(pigment_));
}

TEST_P(LotItemsTest, WhatTheScreenChecksBeforePostingIsCheckedAgain) {
  const InputKey resin = Input("P100");
  // Ties the resin input to a loss, which is the condition the last case needs; its return of 1 is
  // far below the 100 withdrawn.
  db::Insert(Db(), "PERDAOP", {{"CDFILIAL", "0001"}, {"NRPERDAOP", "00007"}, {"NRORDPROD", kOrder},
                               {"NRSUBORDPROD", "A"}, {"CDETAPAPROD", "0000000010"}, {"NRRETEST", resin.withdrawal},
                               {"NRSEQRETPROD", resin.sequence}, {"CDPRODUTO", "P100"}, {"QTPERDA", 2.0},
                               {"DTPERDA", today_}});
  struct Case {
    const char* name;
    Session* s;
    InputKey k;
    const char* type;
    const char* wh;
    const char* loc;
    const char* lot;
    double qty;
    std::string error;
  };
  // 0.0000004 is zero at six places. BETO may use location 000001 of warehouse 000001 only, so
  // 000002 and 000009 are both closed to him. His PV1 row also repeats the type and position of
  // item 001, so the expected text shows that the missing permission is what gets reported, not
  // the duplicate.
  for (const Case& t : {
           Case{"zero at 6 places", ana_.get(), pigment_, "R", "000001", "000001", "PV3", 0.0000004,
                "Quantidade movimentada deve ser maior que zero."},
           Case{"a location the operator may not use", beto_.get(), pigment_, "R", "000001", "000002", "PV1", 1,
                "Localização parametrizado não habilitada para o operador."},
           Case{"a warehouse the operator may not use", beto_.get(), pigment_, "R", "000009", "000001", "", 1,
                "Almoxarifado parametrizado não habilitado para o operador."},
           Case{"the same type at the same position", ana_.get(), pigment_, "R", "000001", "000002", "PV1", 1,
                "Retirada/devolução já cadastrada para os mesmos dados de estoque informados."},
           Case{"a return of an input tied to a loss", ana_.get(), resin, "D", "000001", "000001", "L1", 1,
                "Operação Bloqueada! Esta retirada não pode ser uma devolução pois está associada a uma perda."},
       }) {
    SCOPED_TRACE(t.name);
    auto ds = List(*t.s, t.k);
    // Stock without a lot has an empty sub-lot as well, the same convention the fixture uses when
    // it posts stock.
    Append(*ds, t.k, "004", t.type, t.wh, t.loc, t.lot, t.lot[0] ? "0001" : "", t.qty);
    const std::string before = Everything();
    auto r = Save(*t.s, *ds, t.k);
    EXPECT_EQ("null|" + t.error + "|null|null", Tail(r));
    EXPECT_EQ(before, Everything());
  }
  // A number in use is a malformed delta.
  auto ds = List(*ana_, pigment_);
  // The position at PV3 is new to this input, so only the number 002 clashes. That ends in an
  // error, hence SaveError, whereas the cases above are answered with a message in the array.
  Append(*ds, pigment_, "002", "R", "000001", "000001", "PV3", "0001", 1);
  EXPECT_EQ("bad_arguments: SetLotItRetiEst: o item de lote 002 do insumo " + pigment_.withdrawal + "/" +
                pigment_.sequence + " P101 já existe",
            SaveError(*ana_, *ds, pigment_));
}

// These refusals are errors and not answers. Each case changes the database by SQL, tries one edit
// that would otherwise be an ordinary one, and puts the state back.
TEST_P(LotItemsTest, PostedItemsPostedInputsClosedOrdersAndOperatorsWithoutThePermissionAreRefused) {
  auto caio = LoginAs("CAIO", "caio3");
  const std::string w = pigment_.withdrawal, q = pigment_.sequence;
  struct Case {
    const char* name;
    Session* s;
    const char* setup;
    const char* undo;
    std::function<void(kit::ClientDataSet&)> change;
    std::string error;
  };
  // A filled NRLANCESTQ marks an item or a whole input as posted, and withdrawn water closes an
  // input with the same message. The item updates also filter on P101, because the resin input has
  // an item 001 too. Empty setup and undo texts are skipped.
  for (const Case& t : {
           Case{"changing a posted item", ana_.get(),
                "UPDATE LOTITRETIEST SET NRLANCESTQ = '0000000009' WHERE NRSEQRETLOTE = '001' AND CDPRODUTO = 'P101'",
                "UPDATE LOTITRETIEST SET NRLANCESTQ = NULL", [&](kit::ClientDataSet& ds) { SetQuantity(ds, "001", 2); },
                "forbidden: SetLotItRetiEst: o item de lote 001 do insumo " + w + "/" + q +
                    " P101 já foi atualizado no estoque"},
           Case{"deleting a posted item", ana_.get(),
                "UPDATE LOTITRETIEST SET NRLANCESTQ = '0000000009' WHERE NRSEQRETLOTE = '001' AND CDPRODUTO = 'P101'",
                "UPDATE LOTITRETIEST SET NRLANCESTQ = NULL", [&](kit::ClientDataSet& ds) { Remove(ds, "001"); },
                "forbidden: SetLotItRetiEst: o item de lote 001 do insumo " + w + "/" + q +
                    " P101 já foi atualizado no estoque"},
           Case{"an item of a posted input", ana_.get(),
                "UPDATE ITRETIRADAEST SET NRLANCESTQ = '0000000009' WHERE CDPRODUTO = 'P101'",
                "UPDATE ITRETIRADAEST SET NRLANCESTQ = NULL",
                [&](kit::ClientDataSet& ds) { Append(ds, pigment_, "004", "R", "000001", "000001", "PV3", "0001", 1); },
                "forbidden: SetLotItRetiEst: o insumo " + w + "/" + q + " P101 já foi atualizado no estoque"},
           Case{"an input whose water was withdrawn", ana_.get(),
                "UPDATE ITRETIRADAEST SET IDAGUARETIRADA = 'S' WHERE CDPRODUTO = 'P101'",
                "UPDATE ITRETIRADAEST SET IDAGUARETIRADA = 'N'", [&](kit::ClientDataSet& ds) { Remove(ds, "003"); },
                "forbidden: SetLotItRetiEst: o insumo " + w + "/" + q + " P101 já foi atualizado no estoque"},
           Case{"a closed order", ana_.get(), "UPDATE ORDPRODUCAO SET IDSITORDPROD = '3' WHERE NRORDPROD = '0000000001'",
                "UPDATE ORDPRODUCAO SET IDSITORDPROD = '2' WHERE NRORDPROD = '0000000001'",
                [&](kit::ClientDataSet& ds) { Remove(ds, "003"); },
                "forbidden: SetLotItRetiEst: a ordem de produção 0000000001A está encerrada"},
           Case{"an operator without ALOP", caio.get(), "", "", [&](kit::ClientDataSet& ds) { Remove(ds, "003"); },
                "forbidden: SetLotItRetiEst: o operador CAIO não possui a permissão ALOP"},
       }) {
    SCOPED_TRACE(t.name);
    if (*t.setup) Db().Exec(t.setup);
    // Read after the setup, so the originals already match the changed rows and the refusal cannot
    // be put down to stale data.
    auto ds = List(*t.s, pigment_);
    t.change(*ds);
    const std::string before = Everything();
    EXPECT_EQ(t.error, SaveError(*t.s, *ds, pigment_));
    EXPECT_EQ(before, Everything());
    // Without this, the next case would start with a posted item or a closed order and could be
    // refused for the wrong reason.
    if (*t.undo) Db().Exec(t.undo);
  }
  // Another operator's code in the operator argument is refused too.
  auto ds = List(*ana_, pigment_);
  Remove(*ds, "003");
  // Written out by hand because Save and SaveError pass the session's own operator code, which is
  // the very argument under test.
  EXPECT_EQ("forbidden: SetLotItRetiEst: o operador \"BETO\" não é o operador da sessão",
            ErrorOf(*ana_, kRetMan, "SetLotItRetiEst",
                    {ds->Delta(), "0001", w, q, "P101", "", "", "0000000001A", "R", 0.0, "N", "BETO",
                     kit::DateTime{today_}}));
}

// Other orders' holdings are information, not a refusal: the withdrawal is stored and element 1 of
// the answer lists who else holds the lot.
TEST_P(LotItemsTest, AWithdrawalOfALotOtherOrdersHoldNamesThemAndWhatIsLeft) {
  {
    db::Transaction tx(Db(), true);
    auto other = ExplodeOrder(Db(), "0001", "0000000002", "A");
    for (const auto& k : other) {
      if (k.product != "P101") continue;
      Item({k.withdrawal, k.sequence, k.product}, "001", "R", "000001", "000001", "PV2", "0001", 15);
      // The delta below does not touch PV1, so this holding must not show up in the answer, even
      // though both orders have withdrawals on that lot.
      Item({k.withdrawal, k.sequence, k.product}, "002", "R", "000001", "000002", "PV1", "0001", 2);
      // A posted withdrawal holds nothing any more.
      Item({k.withdrawal, k.sequence, k.product}, "003", "R", "000001", "000001", "PV2", "0002", 1);
      Db().Exec("UPDATE LOTITRETIEST SET NRLANCESTQ = '0000000009' WHERE NRRETEST = ? AND NRSEQRETLOTE = '003'",
                {k.withdrawal});
    }
    tx.Commit();
  }
  auto ds = List(*ana_, pigment_);
  SetQuantity(*ds, "002", 22);
  auto r = Save(*ana_, *ds, pigment_);
  EXPECT_EQ("packet|null|null|null", Tail(r));
  ASSERT_TRUE(r[1].IsPacket());
  // QTESTDISP is the position's stock less what the other order holds: 40 + 5 received today = 45,
  // and 45 - 15 = 30. The 3 of sub-lot 0002 are not counted in, and this order's own 22 are not
  // taken off.
  EXPECT_EQ("NROP,QTPRERETPROD,QTESTDISP,NRLOTEESTQ", FieldNames(r[1].AsPacket()));
  // PV2 holds 45 now; order 0000000002A holds 15 of it.
  EXPECT_EQ("0000000002A|15|30|PV2\n", Dump(r[1].AsPacket()));
  EXPECT_EQ("22\n", Dump(Db().Query("SELECT QTRETPROD FROM LOTITRETIEST WHERE NRRETEST = ? AND NRSEQRETLOTE = '002'",
                                    {pigment_.withdrawal})));
  // A return, and a withdrawal of a sub-lot whose other withdrawal is
  // posted, give no information.
  ds = List(*ana_, pigment_);
  // Order 0000000002 still holds its 15 at this same position, so a withdrawal here would be
  // answered with a packet. Only the type D makes the difference.
  SetQuantity(*ds, "003", 5);
  EXPECT_EQ("null|null|null|null", Tail(Save(*ana_, *ds, pigment_)));
  ds = List(*ana_, pigment_);
  Append(*ds, pigment_, "004", "R", "000001", "000001", "PV2", "0002", 1);
  EXPECT_EQ("null|null|null|null", Tail(Save(*ana_, *ds, pigment_)));
}

// Both deltas are refused with errors before anything is written, so one snapshot taken ahead of
// the first serves for the two.
TEST_P(LotItemsTest, ADeltaOfSeveralInputsOrOfNoInputIsRefused) {
  const InputKey resin = Input("P100");
  auto ds = List(*ana_, pigment_);
  Append(*ds, pigment_, "004", "R", "000001", "000001", "PV3", "0001", 1);
  Append(*ds, resin, "002", "R", "000001", "000002", "", "", 1);
  const std::string before = Everything();
  EXPECT_EQ("bad_arguments: SetLotItRetiEst: o delta tem itens de mais de um insumo", SaveError(*ana_, *ds, pigment_));
  // No input has the sequence 0999. The key in the arguments matches the appended row, so the call
  // fails on the missing input and not on a mix of inputs.
  const InputKey none{pigment_.withdrawal, "0999", "P101"};
  ds = List(*ana_, pigment_);
  Append(*ds, none, "001", "R", "000001", "000001", "PV3", "0001", 1);
  EXPECT_EQ("not_found: insumo 0001/" + pigment_.withdrawal + "/0999 P101", SaveError(*ana_, *ds, none));
  EXPECT_EQ(before, Everything());
}

// Each test runs once per backend against the same expected texts, so number formats and row order
// have to agree between the two. A query added to a test needs an ORDER BY whenever it can return
// several rows.
INSTANTIATE_TEST_SUITE_P(Backends, LotItemsTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
