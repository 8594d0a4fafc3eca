// The lot items' stock lookups, field checks and stock picker as the screen
// runs them against the real server and database: which stock source a
// planned input uses and what each source lists, blank keys sent as the
// blank value, every refusal text with the focus on its column, the moved and
// withdrawn quantity conversions, the loss link and the returned-quantity
// limits, and the pick lists of the lot grid's position columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/data/format.h"
#include "retman/model/field_text.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;
using Fields = std::vector<std::pair<const char*, const char*>>;

// Product codes of the planned inputs the tests open; Open() finds the row by this code, so each
// must be paired with an order that plans it.
constexpr const char* kResin = "0000000100";      // order 1001, stage 10: approval converts
constexpr const char* kTitanium = "0000000101";   // order 1001, stage 10: no conversion
constexpr const char* kTurpentine = "0000000103"; // order 1002, stage 30: variable conversion factor
constexpr const char* kCan = "0000000200";        // order 1004: the customer supplies it
constexpr const char* kBase = "0000000300";       // order 1002, stage 30: semi-finished of the stage

// Shared ground for the tests below: Open() makes a planned input current, EditItem() puts one of
// its lot items in edit, and Expect() runs a check and judges its box and focus. Pick() and
// PressButton() work together for the pick lists, with Pick() called first.
class LotChecksTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Day zero is the branch's processing date from the database, not the clock, so offsets stay
    // in step with the stock dates of the fixture.
    today_ = server_.QueryValue("SELECT DTPROCESSO FROM FILIAL WHERE CDFILIAL = '0001'").AsFloat();
  }
  void TearDown() override {
    // Whatever a test left in edit is dropped without the closing question.
    if (TfrmRetMan* f = RetManModule::Of(app()).frmRetMan())
      app().Dispatch([f] { f->Context().cdsLotItRetiEst->Cancel(); });
    ScreenTest::TearDown();
  }

  TfrmRetMan& s() { return screen(); }
  // These shortcuts look the object up on every call and dereference it at once, so they are for
  // use after Open().
  ScreenContext& ctx() { return screen().Context(); }
  kit::ClientDataSet& ip() { return *ctx().cdsInsuPrev; }
  kit::ClientDataSet& lot() { return *ctx().cdsLotItRetiEst; }
  lots::LotValidations& checks() { return screen().LotChecks(); }

  // Opens an order and makes the planned input of `product` current, as
  // the operator clicks its row.
  void Open(const char* order, const char* product) {
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("", order, "A");
    int row = 0;
    // Rows count from 1, which leaves 0 free to mean "not found". The loop stops at the first
    // match, so a product planned twice would give its first row.
    for (int r = 1; r <= ip().RecordCount() && !row; ++r)
      if (ip().ValueAt(r, ip().FieldByName("CDPRODUTO")).AsString() == product) row = r;
    ASSERT_GT(row, 0) << "no planned input of " << product;
    // The column is looked up by its field, so the click does not depend on the order of the
    // grid's columns.
    ASSERT_TRUE(app().GridCellClick(*s().dbgPadrao, s().dbgPadrao->ColumnIndex("QTPRERETPROD"), row));
    // Confirms that the click really moved the dataset; the checks read the current planned input,
    // not the row number.
    ASSERT_EQ(ip().FieldByName("CDPRODUTO").AsString(), product);
  }
  // The input's first lot item, or a new one, put in edit with the stock
  // source chosen, as the lot grid does when an edit starts there.
  void EditItem(bool insert, const Fields& typed = {}) {
    // With insert false it edits whichever lot item is current, so a test that wants another item
    // moves to it first, as the return tests do with Last().
    ASSERT_TRUE(app().Dispatch([&] {
      if (insert)
        lot().Insert();
      else
        lot().Edit();
      // The source is chosen before the typed values go in, so it follows the item as it was
      // opened. It lands in vars().stPesqEstMatPrima, where the tests read it.
      s().LotLookups().EscolheOrigemEstoque();
      Type(typed);
    }));
    ASSERT_EQ(lot().State(), insert ? kit::DataSetState::Insert : kit::DataSetState::Edit);
  }
  // Fields of the lot item as typed ("" clears it). They are set as one
  // state: the clears a changed field makes of those that depend on it (a
  // new lot clears the sub-lot, a new date the whole position) are the
  // lifecycle's, not these checks', so they are held off meanwhile.
  void Type(const Fields& typed) {
    // The fields are written in the order listed, so a field named twice ends with its later
    // value. Numbers are given as the operator types them, with a decimal comma, as in
    // "300,000001".
    AsState([&] {
      for (auto [field, text] : typed) {
        if (*text)
          lot().FieldByName(field).SetAsString(text);
        else
          lot().FieldByName(field).Clear();
      }
    });
  }
  // Runs `set` with every change handler of the lot item taken off its field. They are put back by
  // the destructor of `held`, so they return even when `set` throws.
  void AsState(const std::function<void()>& set) {
    struct Held {
      std::vector<std::pair<kit::Field*, kit::Field::ChangeHandler>> saved;
      ~Held() {
        for (auto& [f, h] : saved) f->OnChange = std::move(h);
      }
    } held;
    for (kit::Field* f : lot().Fields()) {
      held.saved.emplace_back(f, std::move(f->OnChange));
      // Set to null explicitly, so the field surely has no handler whatever the move left in it.
      f->OnChange = nullptr;
    }
    set();
  }
  // Tells null from a blank text: a cleared sub-lot shows as null, a stored blank as ' '. The
  // sub-lot cases depend on that difference.
  static std::string Show(const kit::Field& f) { return f.IsNull() ? "null" : "'" + f.AsString() + "'"; }
  // The named fields of the lot item as "A='a' B=null".
  std::string Item(std::initializer_list<const char*> fields) {
    std::string out;
    for (const char* f : fields) out += std::string(out.empty() ? "" : " ") + f + "=" + Show(lot().FieldByName(f));
    return out;
  }
  // A list's position keys, one "warehouse/location/lot/sub-lot" per row,
  // sorted (the order of the rows is the server's).
  static std::string Positions(kit::ClientDataSet& ds) {
    std::vector<std::string> rows;
    for (int r = 1; r <= ds.RecordCount(); ++r) {
      // Blank keys keep their separators, so a position with neither lot nor sub-lot reads
      // "000002/000001//" and cannot be taken for a shorter key.
      std::string row;
      for (const char* f : {"CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE"})
        row += (row.empty() ? "" : "/") + ds.ValueAt(r, ds.FieldByName(f)).AsString();
      rows.push_back(row + "\n");
    }
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const std::string& row : rows) out += row;
    return out;
  }
  // A stock position of the plant, posted as an opening balance a month ago:
  // launch, launch item, balance and daily balance.
  void AddStock(const char* product, const char* wh, const char* loc, const char* lot, const char* sub, double qty) {
    // The counter gives each call its own launch number, T1, T2 and so on, so that two calls in
    // one test do not share a launch key.
    const std::string launch = "T" + std::to_string(++launches_);
    const double day = today_ - 30;
    // The six values stand in the order of the key columns shared by POSIESTOQ and SALDODIA, which
    // both inserts below rely on. In this method `lot` is the parameter and hides the accessor of
    // the same name.
    const std::vector<Variant> pos = {Variant("0001"), Variant(product), Variant(wh), Variant(loc), Variant(lot),
                                      Variant(sub)};
    // Takes the head by value, so `pos` stays as it was and can open the second parameter list
    // too.
    auto with = [&](std::vector<Variant> head, std::vector<Variant> tail) {
      head.insert(head.end(), tail.begin(), tail.end());
      return head;
    };
    server_.Exec("INSERT INTO LANCTOEST (CDFILIAL, NRLANCESTQ, DTLANCTOEST, DSLANCTOEST, CDOPERADOR, DTREGISTRO) "
                 "VALUES ('0001', ?, ?, 'SALDO DE TESTE', 'DEMO', ?)",
                 {Variant(launch), Variant(day), Variant(day)});
    server_.Exec("INSERT INTO POSIESTOQ (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, "
                 "QTTOTALESTOQ, VRTOTALESTOQ) VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
                 with(pos, {Variant(qty)}));
    // This list is written out because the launch number comes between the branch and the product,
    // and the branch is a literal; `pos` would not line up with the placeholders.
    server_.Exec("INSERT INTO ITLANCTOEST (CDFILIAL, NRLANCESTQ, NRSEQUITEM, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, "
                 "NRLOTEESTQ, NRSUBLOTE, DTLANCTOEST, QTLANCTOEST, IDEVOLESTOQ) "
                 "VALUES ('0001', ?, '0001', ?, ?, ?, ?, ?, ?, ?, 'S')",
                 {Variant(launch), Variant(product), Variant(wh), Variant(loc), Variant(lot), Variant(sub),
                  Variant(day), Variant(qty)});
    // The day's movement and the balance at its end are both the full quantity, as for an opening
    // balance with nothing before it.
    server_.Exec("INSERT INTO SALDODIA (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, "
                 "DTSALDO, QTMOVDIA, QTESTOQDIA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 with(pos, {Variant(day), Variant(qty), Variant(qty)}));
  }
  // Runs `check` as one input of the operator: an expected refusal must be
  // shown, stop it and leave the focus on `focus`; none must pass silently.
  void Expect(const std::function<void()>& check, const std::string& refusal, const char* focus = "") {
    // Boxes of earlier steps are dropped, so the empty list expected below speaks of this check
    // alone.
    desk().ClearTranscript();
    // The selection starts on the launch date, a column no case expects as its focus. Finding it
    // on the expected column afterwards therefore proves that the refusal moved it.
    s().dbgInsuReq->SetSelectedField("DTLANCRETDEV");
    if (refusal.empty()) {
      // Dispatch returns true when the check ran to its end and false when a refusal stopped it. A
      // box shown without a stop, or a stop without the box, fails one of the two branches.
      EXPECT_TRUE(app().Dispatch(check));
      EXPECT_EQ(desk().BoxTexts(), std::vector<std::string>{});
    } else {
      desk().Answer(refusal, kit::mrOk);
      EXPECT_FALSE(app().Dispatch(check));
      // An answer still pending would mean that the box with this text did not come up.
      EXPECT_EQ(desk().PendingAnswers(), 0u);
      // With an empty focus the position of the cursor is not judged, which the returned-quantity
      // tests use.
      if (*focus) {
        EXPECT_EQ(s().ActiveControl(), s().dbgInsuReq);
        kit::Field* selected = s().dbgInsuReq->SelectedField();
        EXPECT_EQ(selected ? selected->FieldName() : "", focus);
      }
    }
    // Holds for passes and refusals alike: a check that stops halfway must still take down the
    // wait animation and restore the cursor.
    EXPECT_FALSE(desk().WaitAnimationVisible());
    EXPECT_EQ(desk().CurrentCursor(), kit::Cursor::Default);
    EXPECT_NE(lot().State(), kit::DataSetState::Browse) << "the item stays in edit";
  }
  // The next pick list: records its caption and rows (visible columns, "|"
  // between them), then chooses the first row whose `field` holds `value`,
  // or cancels when `field` is null.
  void Pick(const char* field, const char* value, std::string& seen) {
    // Only registers what to do; the handler runs later, while the button press holds the list
    // open. It writes through the reference, so `seen` must outlive that press, and it stays empty
    // if no list opens.
    desk().OnModal("TfrmPesquisa", [this, field, value, &seen](kit::Form& f) {
      auto& grid = f.Get<kit::TNewDBGrid>("dbgPesquisa");
      kit::ClientDataSet& ds = *grid.GetDataSource()->DataSet();
      seen = f.Caption() + "\n";
      int chosen = 0;
      for (int r = 1; r <= ds.RecordCount(); ++r) {
        std::string row;
        // Hidden fields are left out of the recorded text but can still be matched below. A row is
        // thus chosen by its code, such as CDLOCALESTOQ, while the list shows the location's name.
        for (kit::Field* fld : ds.Fields())
          if (fld->Visible()) row += (row.empty() ? "" : "|") + ds.DisplayTextAt(r, *fld);
        seen += row + "\n";
        if (field && !chosen && ds.ValueAt(r, ds.FieldByName(field)).AsString() == value) chosen = r;
      }
      // Reached on a wanted cancel and also when the row is missing. The second fails the test,
      // but the list is cancelled all the same, since an open list would keep the press from
      // returning.
      if (!chosen) {
        EXPECT_EQ(field, nullptr) << "no row with " << value;
        app().Click(f.Get<kit::Button>("btnCancelar"));
        return;
      }
      app().GridCellClick(grid, 0, chosen);
      app().Click(f.Get<kit::Button>("btnOk"));
    });
  }
  void Cancel(std::string& seen) { Pick(nullptr, "", seen); }
  // Presses the edit button of a lot-grid column, as the operator does.
  bool PressButton(const char* column) {
    // False here means that the grid refused the focus. The last line returns false when the press
    // itself was stopped, as with a blank movement type, but true for a list that was empty and
    // said so.
    if (!app().FocusControl(*s().dbgInsuReq)) return false;
    s().dbgInsuReq->SetSelectedField(column);
    // The lot grid shows the button while an item is edited; the grid's own rule is not the picker's.
    s().dbgInsuReq->ColumnByField(column)->SetButtonStyle(kit::ColumnButtonStyle::Ellipsis);
    return app().GridEditButtonClick(*s().dbgInsuReq);
  }

  double today_ = 0;
  // Number of launches AddStock() has posted in this test.
  int launches_ = 0;
};

// ---- stock source

struct SourceCase {
  const char* name;
  // Found by the test framework through the argument's type; it prints the case name in failure
  // messages instead of the bytes of the struct.
  friend void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }
  const char* order;
  const char* product;
  const char* sql;  // fixture change before the screen opens
  const char* source;
};

class SourceTest : public LotChecksTest, public ::testing::WithParamInterface<SourceCase> {};

// The change to the fixture comes before Open(), so the screen loads it. The source itself is
// chosen inside EditItem(), and this test reads the result with no key typed.
TEST_P(SourceTest, TheInputsSourceFollowsItsCustomerOrderAndStage) {
  const SourceCase& c = GetParam();
  if (*c.sql) server_.Exec(c.sql);
  Open(c.order, c.product);
  EditItem(true);
  EXPECT_EQ(vars().stPesqEstMatPrima, c.source);
}

// The can of order 1004 appears twice: it draws on the customer's stock while warehouse 000009
// belongs to a customer, and on the plain source once that link is null. The titanium case deletes
// the stage's input row and still expects the plain source.
INSTANTIATE_TEST_SUITE_P(
    LotChecks, SourceTest,
    ::testing::Values(
        SourceCase{"raw_material", "1001", kResin, "", "PesqEstMP"},
        SourceCase{"no_stage_input_row", "1001", kTitanium,
                   "DELETE FROM INSUMETAPA WHERE CDPRODINSUMO = '0000000101'", "PesqEstMP"},
        SourceCase{"semi_finished_of_the_stage", "1002", kBase, "", "PesqEstMPPlano"},
        SourceCase{"input_the_customer_supplies", "1004", kCan, "", "PedidoTerceirizado"},
        // The outsourced order's other inputs come from the plant's own stock.
        SourceCase{"input_of_an_outsourced_order_the_customer_does_not_supply", "1004", kBase, "",
                   "PesqEstMPPlano"},
        SourceCase{"input_the_customer_no_longer_holds", "1004", kCan,
                   "UPDATE ALMOXARIFE SET CDCLIENTE = NULL WHERE CDALMOXARIFE = '000009'", "PesqEstMP"}),
    [](const auto& info) { return std::string(info.param.name); });

// The customer's own positions of the product, whatever the lot item names:
// a warehouse that is not the customer's still gets the customer's stock,
// and its name comes from the first of them.
TEST_F(LotChecksTest, CustomerSourceListsAllTheCustomersPositionsWhateverTheKeys) {
  // A second location in the customer's warehouse, so that the list has two rows and "all
  // positions" differs from "the first one".
  server_.Exec("INSERT INTO LOCALESTOQ (CDFILIAL, CDALMOXARIFE, CDLOCALESTOQ, DSLOCALESTOQ) "
               "VALUES ('0001', '000009', '000002', 'AREA DO CLIENTE 2')");
  AddStock(kCan, "000009", "000002", "", "", 40);
  Open("1004", kCan);
  // Each key typed here misses the customer's stock: another warehouse, a lot that does not exist
  // and a date in 2001. A source that used any of them would not list both positions.
  EditItem(false, {{"CDALMOXARIFE", "000002"}, {"CDLOCALESTOQ", "000001"}, {"NRLOTEESTQ", "L-QUALQUER"},
                   {"DTLANCRETDEV", "01/01/2001"}});
  ASSERT_EQ(vars().stPesqEstMatPrima, "PedidoTerceirizado");
  const std::string customer = "000009/000001//\n000009/000002//\n";
  Expect([&] { checks().Vd_Almoxarif(false); }, "");
  EXPECT_EQ(Positions(*ctx().cdsPesqEstMatPrima), customer);
  EXPECT_EQ(Item({"DSALMOXARIFE"}), "DSALMOXARIFE='ALMOX. CLIENTE TINTAS DO SUL'");
  Expect([&] { checks().Vd_LoteInsu(false); }, "");
  EXPECT_EQ(Positions(*ctx().cdsPesqEstMatPrima), customer);
  // The picker's lists too: the sub-lot list with three keys typed.
  std::string seen;
  // The pick replaces the whole position, not just the sub-lot whose button was pressed: the
  // warehouse goes from 000002 to 000009 along with the location.
  Pick("CDLOCALESTOQ", "000002", seen);
  ASSERT_TRUE(PressButton("NRSUBLOTE"));
  EXPECT_EQ(Positions(*ctx().cdsPesqEstMatPrima), customer);
  EXPECT_EQ(Item({"CDALMOXARIFE", "CDLOCALESTOQ", "DSLOCALESTOQ"}),
            "CDALMOXARIFE='000009' CDLOCALESTOQ='000002' DSLOCALESTOQ='AREA DO CLIENTE 2'");
}

// The semi-finished input of a stage draws only on lots its plan made: the
// base lot BB2406-099, which no order of the plan made, is in stock, and the
// plain lookup lists it, but not this source.
TEST_F(LotChecksTest, StageSemiFinishedSourceListsOnlyTheLotsOfThePlan) {
  Open("1002", kBase);
  EditItem(true, {{"CDALMOXARIFE", "000003"}});
  ASSERT_EQ(vars().stPesqEstMatPrima, "PesqEstMPPlano");
  Expect([&] { checks().Vd_Almoxarif(false); }, "");
  EXPECT_EQ(Positions(*ctx().cdsPesqEstMatPrima), "000003/000001/BB2406-050/0001\n");
  EXPECT_EQ(Item({"DSALMOXARIFE"}), "DSALMOXARIFE='ALMOX. PRODUCAO'");
  // Switching the source by hand, with the same item and the same warehouse, shows that the
  // missing lot is left out by the source and not by the keys.
  ASSERT_TRUE(app().Dispatch([&] { vars().stPesqEstMatPrima = "PesqEstMP"; }));
  Expect([&] { checks().Vd_Almoxarif(false); }, "");
  EXPECT_EQ(Positions(*ctx().cdsPesqEstMatPrima), "000003/000001/BB2406-050/0001\n000003/000001/BB2406-099/0001\n");
}

// A blank key is the blank value, not an open key: the resin has no
// position without a location, and the can's positions have no lot.
TEST_F(LotChecksTest, BlankKeysAreSentAsTheBlankValue) {
  Open("1001", kResin);
  EditItem(false, {{"CDLOCALESTOQ", ""}});
  Expect([&] { checks().Vd_LocalEstoq(false); }, "");  // a blank location itself is no refusal on exit
  Expect([&] { checks().Vd_LoteInsu(false); }, "Não há estoque para o lote informado.", "NRLOTEESTQ");
  EXPECT_EQ(Positions(*ctx().cdsPesqEstMatPrima), "");
  // With the location back, the same lot check passes and finds its single position, so the
  // refusal before it came from the blank location alone.
  ASSERT_TRUE(app().Dispatch([&] { Type({{"CDLOCALESTOQ", "000001"}}); }));
  Expect([&] { checks().Vd_LoteInsu(false); }, "");
  EXPECT_EQ(Positions(*ctx().cdsPesqEstMatPrima), "000001/000001/RA2405-118/0001\n");
}

TEST_F(LotChecksTest, ABlankLotMatchesThePositionsWithoutALot) {
  // The can again, but in order 1002, where it comes from the plant's packaging store and not from
  // the customer.
  Open("1002", kCan);  // kept without lots in the packaging store
  EditItem(true, {{"CDALMOXARIFE", "000002"}, {"CDLOCALESTOQ", "000001"}});
  Expect([&] { checks().Vd_LoteInsu(false); }, "");
  EXPECT_EQ(Positions(*ctx().cdsPesqEstMatPrima), "000002/000001//\n");
  // The counterpart: the positions there have no lot, so naming one finds nothing.
  ASSERT_TRUE(app().Dispatch([&] { Type({{"NRLOTEESTQ", "L1"}}); }));
  Expect([&] { checks().Vd_LoteInsu(false); }, "Não há estoque para o lote informado.", "NRLOTEESTQ");
}

// The stock asked is the stock on the launch date: the day after it is sent,
// so a receipt on the launch date counts.
TEST_F(LotChecksTest, StockIsAskedForTheDayAfterTheLaunchDate) {
  Open("1001", kTitanium);
  EditItem(false, {{"NRLOTEESTQ", "TI2405-015"}});
  // Sets the date with the change handlers held, since a new date would otherwise clear the
  // position being asked for. It uses EXPECT because an ASSERT cannot be used in a function that
  // returns a value.
  auto stock_on = [&](double day) {
    EXPECT_TRUE(app().Dispatch(
        [&] { AsState([&] { lot().FieldByName("DTLANCRETDEV").SetAsDateTime(kit::DateTime{today_ + day}); }); }));
    Expect([&] { checks().Vd_LoteInsu(false); }, "");
    return ctx().cdsPesqEstMatPrima->FieldByName("QTESTOQDIA").AsFloat();
  };
  // The receipt of 250 lies seven days back. A launch eight days back sees 900, and one on the day
  // itself sees 900 + 250 = 1150, because the server is asked about the day after.
  EXPECT_EQ(stock_on(-8), 900);
  EXPECT_EQ(stock_on(-7), 1150);  // the receipt of that day
  EXPECT_EQ(stock_on(0), 1150);
}

// ---- position checks: each refusal, its text and its column

enum class Check { Almox, Local, Lote, Sublote, Retirada, MoviPerda, QuantDevol };

// One refusal or pass of a position check. The members from `focus` on have defaults, so a case
// that has nothing to say about them can leave them out.
struct RefusalCase {
  const char* name;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
  const char* order;
  const char* product;
  std::vector<const char*> sql;  // fixture changes before the screen opens
  bool insert;                   // a new lot item, else the input's first
  Fields typed;
  Check check;
  // True for the check made on posting, false for the one made on leaving the column. Run() passes
  // it to the warehouse, location and lot checks; for the others it has no effect.
  bool required;
  const char* refusal;    // "" passes
  const char* focus = "";  // the column focused by a refusal ("" none moved)
  const char* after = "";  // what the `shown` fields of the item hold afterwards
  std::vector<const char*> shown = {};
};

class RefusalTest : public LotChecksTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  void Run(Check check, bool required) {
    lots::LotValidations& v = checks();
    switch (check) {
      case Check::Almox: v.Vd_Almoxarif(required); break;
      case Check::Local: v.Vd_LocalEstoq(required); break;
      case Check::Lote: v.Vd_LoteInsu(required); break;
      case Check::Sublote: v.Vd_Sublote(); break;
      case Check::Retirada: v.Vd_Retirada(); break;
      case Check::MoviPerda: v.Vd_MoviPerda(); break;
      case Check::QuantDevol: v.Vd_QuantDevol(); break;
    }
  }
};

// Order matters: database changes first, so that the order loads with them, then the typed fields,
// then the check. The item's fields are read last, so a case can also show what a refusal left in
// place.
TEST_P(RefusalTest, RefusesWithItsTextOnItsColumn) {
  const RefusalCase& c = GetParam();
  for (const char* sql : c.sql) server_.Exec(sql);
  Open(c.order, c.product);
  EditItem(c.insert, c.typed);
  Expect([&] { Run(c.check, c.required); }, c.refusal, c.focus);
  if (!c.shown.empty()) {
    std::string after;
    // Builds the same text as Item(), which takes a braced list and so cannot be given the case's
    // vector.
    for (const char* f : c.shown) after += std::string(after.empty() ? "" : " ") + f + "=" + Show(lot().FieldByName(f));
    EXPECT_EQ(after, c.after);
  }
}

constexpr const char* kReturn = "D";
// Gives the order sub-lot 0002, while the resin's item has another one, so the two no longer
// match.
const char* const kOrderSubLot =
    "UPDATE ORDPRODUCAO SET NRSUBLOTE = '0002' WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001'";
// Makes the stage demand the order's own lot for the resin. Without it the resin may be drawn from
// other lots, as in the cases that run on the plain fixture.
const char* const kResinOwnLot =
    "UPDATE INSUMETAPA SET IDLOTEPRETAP = 'S' WHERE CDFILIAL = '0001' AND CDPRODINSUMO = '0000000100'";

// A blank key passes on exit and is refused on posting, unless the branch keeps no warehouses or
// no locations. Returns are matched against what the order withdrew, with texts of their own. A
// blank sub-lot is stored as ' ' even when it is then refused, and a return is spared the demand
// for the order's sub-lot. Among the loss cases, it takes both a return and a recorded loss to be
// blocked.
INSTANTIATE_TEST_SUITE_P(
    LotChecks, RefusalTest,
    ::testing::Values(
        // warehouse
        RefusalCase{"warehouse_blank_on_exit", "1001", kResin, {}, false, {{"CDALMOXARIFE", ""}}, Check::Almox,
                    false, "", "", "DSALMOXARIFE='ALMOX. MATERIA-PRIMA'", {"DSALMOXARIFE"}},
        RefusalCase{"warehouse_blank_on_post", "1001", kResin, {}, false, {{"CDALMOXARIFE", ""}}, Check::Almox, true,
                    "Almoxarifado deve ser informado.", "CDALMOXARIFE"},
        RefusalCase{"warehouse_blank_on_post_without_warehouses", "1001", kResin,
                    {"UPDATE PARAMFILIAL SET IDUTILALMOX = 'N'"}, false, {{"CDALMOXARIFE", ""}}, Check::Almox, true,
                    ""},
        RefusalCase{"warehouse_without_stock", "1001", kResin, {}, false,
                    {{"CDALMOXARIFE", "000002"}, {"DSALMOXARIFE", ""}}, Check::Almox, false,
                    "Não há estoque para o almoxarifado informado.", "CDALMOXARIFE", "DSALMOXARIFE=null",
                    {"DSALMOXARIFE"}},
        RefusalCase{"warehouse_with_stock_is_named", "1001", kResin, {}, false,
                    {{"DSALMOXARIFE", ""}}, Check::Almox, true, "", "", "DSALMOXARIFE='ALMOX. MATERIA-PRIMA'",
                    {"DSALMOXARIFE"}},
        RefusalCase{"return_from_a_warehouse_not_withdrawn_from", "1001", kResin, {}, true,
                    {{"IDTPRETEST", kReturn}, {"CDALMOXARIFE", "000003"}}, Check::Almox, false,
                    "Almoxarifado sem retirada para a ordem de produção informada.", "CDALMOXARIFE"},
        RefusalCase{"return_to_the_warehouse_withdrawn_from", "1001", kResin, {}, true,
                    {{"IDTPRETEST", kReturn}, {"CDALMOXARIFE", "000001"}}, Check::Almox, false, "", "",
                    "DSALMOXARIFE='ALMOX. MATERIA-PRIMA'", {"DSALMOXARIFE"}},
        // location
        RefusalCase{"location_blank_on_post", "1001", kResin, {}, false, {{"CDLOCALESTOQ", ""}}, Check::Local, true,
                    "Localização deve ser informada.", "CDLOCALESTOQ"},
        RefusalCase{"location_blank_on_post_without_locations", "1001", kResin,
                    {"UPDATE PARAMFILIAL SET IDUTILLCESTQ = 'N'"}, false, {{"CDLOCALESTOQ", ""}}, Check::Local, true,
                    ""},
        RefusalCase{"location_without_stock", "1001", kResin, {}, false, {{"CDLOCALESTOQ", "000009"}}, Check::Local,
                    false, "Não há estoque para a localização informada.", "CDLOCALESTOQ"},
        RefusalCase{"location_with_stock_is_named", "1001", kResin, {}, false,
                    {{"CDLOCALESTOQ", "000002"}, {"DSLOCALESTOQ", ""}}, Check::Local, false, "", "",
                    "DSLOCALESTOQ='RUA 02 - TANQUES'", {"DSLOCALESTOQ"}},
        RefusalCase{"return_from_a_location_not_withdrawn_from", "1001", kResin, {}, true,
                    {{"IDTPRETEST", kReturn}, {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000002"}}, Check::Local,
                    false, "Localização sem retirada para o almoxarifado informado.", "CDLOCALESTOQ"},
        // lot
        RefusalCase{"lot_without_stock", "1001", kResin, {}, false, {{"NRLOTEESTQ", "RA9999-999"}}, Check::Lote,
                    false, "Não há estoque para o lote informado.", "NRLOTEESTQ"},
        RefusalCase{"lot_with_stock_takes_its_approval", "1001", kResin, {}, false,
                    {{"NRLOTEESTQ", "RA2402-031"}, {"VRAPROVPRODRET", ""}}, Check::Lote, true, "", "",
                    "VRAPROVPRODRET='97'", {"VRAPROVPRODRET"}},
        RefusalCase{"lot_of_a_variable_factor_product_takes_its_factor", "1002", kTurpentine, {}, true,
                    {{"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000002"}, {"NRLOTEESTQ", "AG2406-002"}},
                    Check::Lote, false, "", "", "VRAPROVPRODRET='0,88'", {"VRAPROVPRODRET"}},
        RefusalCase{"lot_other_than_the_orders_own_where_the_stage_demands_it", "1001", kResin, {kResinOwnLot}, false,
                    {}, Check::Lote, false,
                    "Lote de retirada deve ser igual ao lote do produto da Ordem de Produção.", "NRLOTEESTQ",
                    "VRAPROVPRODRET='98,5'", {"VRAPROVPRODRET"}},
        // Labels go with the order's own lot.
        RefusalCase{"label_without_the_orders_lot", "1002", "0000000201", {}, true,
                    {{"CDALMOXARIFE", "000002"}, {"CDLOCALESTOQ", "000001"}, {"NRLOTEESTQ", "EB2406-021"}}, Check::Lote,
                    false, "Lote de retirada deve ser igual ao lote do produto da Ordem de Produção.", "NRLOTEESTQ"},
        RefusalCase{"label_of_the_orders_lot", "1002", "0000000201", {}, true,
                    {{"CDALMOXARIFE", "000002"}, {"CDLOCALESTOQ", "000001"}, {"NRLOTEESTQ", "EB2406-020"}}, Check::Lote,
                    false, ""},
        RefusalCase{"return_of_a_lot_not_withdrawn", "1001", kResin, {}, true,
                    {{"IDTPRETEST", kReturn}, {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"},
                     {"NRLOTEESTQ", "RA2402-031"}},
                    Check::Lote, false, "Lote sem retirada para a localização informada.", "NRLOTEESTQ"},
        RefusalCase{"return_of_the_lot_withdrawn", "1001", kResin, {}, true,
                    {{"IDTPRETEST", kReturn}, {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"},
                     {"NRLOTEESTQ", "RA2405-118"}, {"VRAPROVPRODRET", ""}},
                    Check::Lote, false, "", "", "VRAPROVPRODRET=null", {"VRAPROVPRODRET"}},
        // sub-lot
        RefusalCase{"sub_lot_without_stock", "1001", kResin, {}, false, {{"NRSUBLOTE", "0002"}}, Check::Sublote,
                    false, "Sub-lote não cadastrado para o lote informado.", "NRSUBLOTE"},
        RefusalCase{"sub_lot_with_stock", "1001", kResin, {}, false, {}, Check::Sublote, false, ""},
        RefusalCase{"sub_lot_blank_is_stored_blank", "1001", kResin, {}, false, {{"NRSUBLOTE", ""}}, Check::Sublote,
                    false, "", "", "NRSUBLOTE=' '", {"NRSUBLOTE"}},
        RefusalCase{"sub_lot_blank_where_the_stage_demands_the_orders", "1001", kResin, {kResinOwnLot}, false,
                    {{"NRSUBLOTE", ""}}, Check::Sublote, false,
                    "Sub-Lote de retirada deve ser igual ao SubLote do produto da Ordem de Produção.", "NRSUBLOTE",
                    "NRSUBLOTE=' '", {"NRSUBLOTE"}},
        RefusalCase{"sub_lot_blank_returned_where_the_stage_demands_the_orders", "1001", kResin, {kResinOwnLot}, true,
                    {{"IDTPRETEST", kReturn}}, Check::Sublote, false, "", "", "NRSUBLOTE=' '", {"NRSUBLOTE"}},
        RefusalCase{"sub_lot_other_than_the_orders", "1001", kResin, {kResinOwnLot, kOrderSubLot}, false, {},
                    Check::Sublote, false,
                    "Sub-Lote de retirada deve ser igual ao SubLote do produto da Ordem de Produção.", "NRSUBLOTE"},
        RefusalCase{"sub_lot_of_the_order", "1001", kResin, {kResinOwnLot}, false, {}, Check::Sublote, false, ""},
        RefusalCase{"return_of_a_sub_lot_not_withdrawn", "1001", kResin, {}, true,
                    {{"IDTPRETEST", kReturn}, {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"},
                     {"NRLOTEESTQ", "RA2405-118"}, {"NRSUBLOTE", "0002"}},
                    Check::Sublote, false, "Sub-lote sem retirada para o lote informado.", "NRSUBLOTE"},
        // loss link
        // Order 1005 lost resin while in production.
        RefusalCase{"return_of_an_input_tied_to_a_loss", "1005", kResin, {}, true,
                    {{"IDTPRETEST", kReturn}}, Check::MoviPerda, false,
                    "Operação Bloqueada! Esta retirada não pode ser uma devolução pois está associada a uma perda.",
                    "IDTPRETEST"},
        RefusalCase{"withdrawal_of_an_input_tied_to_a_loss", "1005", kResin, {}, true, {},
                    Check::MoviPerda, false, ""},
        RefusalCase{"return_of_an_input_without_a_loss", "1001", kResin, {}, true, {{"IDTPRETEST", kReturn}},
                    Check::MoviPerda, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- quantity conversion

// The resin lot RA2406-080 is approved at 80%.
TEST_F(LotChecksTest, ApprovalConvertsBothWaysAndTheFlagSaysWhichQuantityToKeep) {
  // At 80% the withdrawn quantity is the moved one divided by 0.8: 8 moved needs 10 withdrawn.
  // With the flag up the withdrawn quantity is kept instead, and 20 withdrawn gives 20 x 0.8 = 16
  // moved.
  Open("1001", kResin);
  EditItem(false, {{"NRLOTEESTQ", "RA2406-080"}, {"QTRETPROD", "8"}, {"QTREJRETPROD", ""}});
  Expect([&] { checks().Vd_Retirada(); }, "");
  EXPECT_EQ(Item({"QTRETPROD", "QTREJRETPROD"}), "QTRETPROD='8' QTREJRETPROD='10'");
  // The operator types the withdrawn quantity, whose change raises the flag.
  ASSERT_TRUE(app().Dispatch([&] {
    Type({{"QTREJRETPROD", "20"}});
    // Raised by hand because Type() holds off the change handlers that would do it.
    vars().boAltReasjust = true;
  }));
  Expect([&] { checks().Vd_Retirada(); }, "");
  EXPECT_EQ(Item({"QTRETPROD", "QTREJRETPROD"}), "QTRETPROD='16' QTREJRETPROD='20'");
  EXPECT_FALSE(vars().boAltReasjust);
  // Cleared, the moved quantity leads again.
  ASSERT_TRUE(app().Dispatch([&] { Type({{"QTRETPROD", "4"}}); }));
  Expect([&] { checks().Vd_Retirada(); }, "");
  EXPECT_EQ(Item({"QTRETPROD", "QTREJRETPROD"}), "QTRETPROD='4' QTREJRETPROD='5'");
}

struct ConversionCase {
  const char* name;
  friend void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }
  const char* order;
  const char* product;
  std::vector<const char*> sql;
  Fields typed;
  // Starting value of vars().boAltReasjust: true keeps the withdrawn quantity and works out the
  // moved one, false does the reverse.
  bool keep_withdrawn;
  const char* after;  // QTRETPROD, QTREJRETPROD and VRAPROVPRODRET afterwards
  bool asks_approval = false;  // a return converted by the lot's approval, asked under the wait animation
};

class ConversionTest : public LotChecksTest, public ::testing::WithParamInterface<ConversionCase> {};

// Each case types one of the two quantities into a new item and expects the other to be worked out
// from it, without a box.
TEST_P(ConversionTest, MovedAndWithdrawnQuantities) {
  const ConversionCase& c = GetParam();
  for (const char* sql : c.sql) server_.Exec(sql);
  Open(c.order, c.product);
  EditItem(true, c.typed);
  ASSERT_TRUE(app().Dispatch([&] { vars().boAltReasjust = c.keep_withdrawn; }));
  // The counter runs on over the whole test, so it is read just before the check and compared as a
  // difference.
  const int shows = desk().WaitAnimationShows();
  Expect([&] { checks().Vd_Retirada(); }, "");
  EXPECT_EQ(Item({"QTRETPROD", "QTREJRETPROD", "VRAPROVPRODRET"}), c.after);
  // Lowered after every conversion, whichever way it went, and also when nothing was converted;
  // left up, it would turn the next one round.
  EXPECT_FALSE(vars().boAltReasjust);
  EXPECT_EQ(desk().WaitAnimationShows() - shows, c.asks_approval ? 1 : 0);
}

// Factor of the lot in these cases: 10 moved gives 5 withdrawn, and 5 withdrawn gives 10 moved.
const char* const kTurpentineHalf = "UPDATE LOTE SET VRFATOCONV = 0.5 WHERE NRLOTEESTQ = 'AG2405-044'";
// The stage's standard factor. At 1 the lot's factor takes effect; at 0 there is no standard to
// convert by, and the quantity is copied.
const char* const kStageFactorOne = "UPDATE INSUMETAPA SET VRFATOPADR = 1 WHERE CDPRODINSUMO = '0000000103'";
const char* const kStageFactorZero = "UPDATE INSUMETAPA SET VRFATOPADR = 0 WHERE CDPRODINSUMO = '0000000103'";
// The full position, so that the lot's factor can be found. The case that leaves out location and
// lot shows what happens when it cannot.
const Fields kTurpentineAt = {{"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000002"}, {"NRLOTEESTQ", "AG2405-044"},
                              {"NRSUBLOTE", "0001"}};

// Takes the base by value, so the shared constants stay unchanged. The additions come last and are
// therefore typed last.
Fields With(Fields base, const Fields& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// The position the resin was withdrawn from in order 1001, which makes it the valid target for a
// return.
const Fields kResinAt = {{"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"}, {"NRLOTEESTQ", "RA2405-118"},
                         {"NRSUBLOTE", "0001"}};
// The plant's resin lot approved at 80%.
const Fields kResinAt80 = {{"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"}, {"NRLOTEESTQ", "RA2406-080"},
                           {"NRSUBLOTE", "0001"}};

// A factor or approval of zero, or a position that is not found, counts as 100%, so 8 stays 8 and
// no division by zero arises. A return converted by approval asks the server for the lot and
// writes the 80 into the item; a withdrawal converts by the same 80 but leaves that field null. A
// kind that is neither withdrawal nor return leaves the other quantity untouched.
INSTANTIATE_TEST_SUITE_P(
    LotChecks, ConversionTest,
    ::testing::Values(
        ConversionCase{"variable_factor_moved_to_withdrawn", "1002", kTurpentine, {kTurpentineHalf, kStageFactorOne},
                       With(kTurpentineAt, {{"QTRETPROD", "10"}}), false,
                       "QTRETPROD='10' QTREJRETPROD='5' VRAPROVPRODRET=null"},
        ConversionCase{"variable_factor_withdrawn_to_moved", "1002", kTurpentine, {kTurpentineHalf, kStageFactorOne},
                       With(kTurpentineAt, {{"QTREJRETPROD", "5"}}), true,
                       "QTRETPROD='10' QTREJRETPROD='5' VRAPROVPRODRET=null"},
        ConversionCase{"variable_factor_without_a_standard_factor_copies", "1002", kTurpentine,
                       {kTurpentineHalf, kStageFactorZero}, With(kTurpentineAt, {{"QTRETPROD", "10"}}), false,
                       "QTRETPROD='10' QTREJRETPROD='10' VRAPROVPRODRET=null"},
        ConversionCase{"variable_factor_of_zero_counts_as_hundred", "1002", kTurpentine,
                       {"UPDATE LOTE SET VRFATOCONV = 0 WHERE NRLOTEESTQ = 'AG2405-044'", kStageFactorOne},
                       With(kTurpentineAt, {{"QTRETPROD", "10"}}), false,
                       "QTRETPROD='10' QTREJRETPROD='10' VRAPROVPRODRET=null"},
        ConversionCase{"variable_factor_of_the_position_not_found", "1002", kTurpentine, {kStageFactorOne},
                       {{"CDALMOXARIFE", "000001"}, {"QTRETPROD", "10"}}, false,
                       "QTRETPROD='10' QTREJRETPROD='10' VRAPROVPRODRET=null"},
        ConversionCase{"approval_of_the_position", "1001", kResin, {}, With(kResinAt80, {{"QTRETPROD", "8"}}), false,
                       "QTRETPROD='8' QTREJRETPROD='10' VRAPROVPRODRET=null"},
        ConversionCase{"approval_of_zero_counts_as_hundred", "1001", kResin,
                       {"UPDATE LOTE SET VRAPROVPROD = 0 WHERE NRLOTEESTQ = 'RA2405-118'"},
                       With(kResinAt, {{"QTRETPROD", "8"}}), false,
                       "QTRETPROD='8' QTREJRETPROD='8' VRAPROVPRODRET=null"},
        ConversionCase{"no_approval_conversion_in_the_stage", "1001", kResin,
                       {"UPDATE INSUMETAPA SET IDUTAPRREQET = 'N' WHERE CDPRODINSUMO = '0000000100'"},
                       With(kResinAt80, {{"QTRETPROD", "8"}}), false,
                       "QTRETPROD='8' QTREJRETPROD='8' VRAPROVPRODRET=null"},
        ConversionCase{"return_at_the_lots_approval", "1001", kResin, {},
                       With(kResinAt80, {{"IDTPRETEST", "D"}, {"QTRETPROD", "8"}}), false,
                       "QTRETPROD='8' QTREJRETPROD='10' VRAPROVPRODRET='80'", true},
        ConversionCase{"return_at_the_lots_approval_keeping_withdrawn", "1001", kResin, {},
                       With(kResinAt80, {{"IDTPRETEST", "D"}, {"QTREJRETPROD", "20"}}), true,
                       "QTRETPROD='16' QTREJRETPROD='20' VRAPROVPRODRET='80'", true},
        ConversionCase{"return_of_an_unknown_lot_at_hundred", "1001", kResin, {},
                       {{"IDTPRETEST", "D"}, {"NRLOTEESTQ", "RA0000-000"}, {"QTRETPROD", "8"}}, false,
                       "QTRETPROD='8' QTREJRETPROD='8' VRAPROVPRODRET=null", true},
        ConversionCase{"return_without_approval_conversion_copies", "1001", kTitanium, {},
                       {{"IDTPRETEST", "D"}, {"QTREJRETPROD", "7"}}, true,
                       "QTRETPROD='7' QTREJRETPROD='7' VRAPROVPRODRET=null"},
        ConversionCase{"unknown_kind_is_not_converted", "1001", kTitanium, {},
                       {{"IDTPRETEST", "X"}, {"QTRETPROD", "7"}}, false,
                       "QTRETPROD='7' QTREJRETPROD=null VRAPROVPRODRET=null"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
  const char* name;
  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
  double moved;
  const char* refusal;
};

class MovedLimitTest : public LotChecksTest, public ::testing::WithParamInterface<LimitCase> {};

// Titanium is used because it has no conversion, so the withdrawn quantity must equal the moved
// one exactly.
TEST_P(MovedLimitTest, ThirteenNinesIsTheLargestMovedQuantity) {
  const LimitCase& c = GetParam();
  Open("1001", kTitanium);
  EditItem(false);
  // Set as a number and not through Type(), which takes text, so the value tested is exactly the
  // one in the case.
  ASSERT_TRUE(app().Dispatch([&] { lot().FieldByName("QTRETPROD").SetAsFloat(c.moved); }));
  // The column is passed for the accepted case too; Expect() does not look at it when no refusal
  // is expected.
  Expect([&] { checks().Vd_Retirada(); }, c.refusal, "QTRETPROD");
  EXPECT_EQ(lot().FieldByName("QTREJRETPROD").AsFloat(), c.moved);  // converted before the limit
}

// The limit itself is allowed and half a unit above it is not. A double still holds the half
// exactly at this size, so the third case is a true step over the limit.
INSTANTIATE_TEST_SUITE_P(LotChecks, MovedLimitTest,
                         ::testing::Values(LimitCase{"thirteen_nines", 9999999999999.0, ""},
                                           LimitCase{"ten_trillion", 10000000000000.0,
                                                     "Quantidade Movimentada inválida."},
                                           LimitCase{"a_fraction_more", 9999999999999.5,
                                                     "Quantidade Movimentada inválida."}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- returned quantity

struct ReturnCase {
  const char* name;
  friend void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }
  const char* product;
  std::vector<const char*> sql;
  bool insert;  // else the input's second lot item (titanium: its return of 20) is edited
  Fields typed;
  const char* refusal;
};

class ReturnTest : public LotChecksTest, public ::testing::WithParamInterface<ReturnCase> {};

// The movement kind is typed or already stored as "D" in each case. No column is given to
// Expect(), so just the text of the refusal is judged.
TEST_P(ReturnTest, AReturnMayNotExceedWhatTheOrderWithdrew) {
  const ReturnCase& c = GetParam();
  for (const char* sql : c.sql) server_.Exec(sql);
  Open("1001", c.product);
  if (!c.insert) {
    // Editing acts on the current item, so the cursor is first moved to the last one, and the
    // assertion makes sure that it is the return.
    ASSERT_TRUE(app().Dispatch([&] { lot().Last(); }));
    ASSERT_EQ(FieldText(lot(), "IDTPRETEST"), "D");
  }
  EditItem(c.insert, c.typed);
  const int shows = desk().WaitAnimationShows();
  Expect([&] { checks().Vd_QuantDevol(); }, c.refusal);
  // The server is asked exactly once, whether the quantity is then accepted or refused.
  EXPECT_EQ(desk().WaitAnimationShows() - shows, 1);
}

// Marked as a return and placed on the position that already has both a withdrawal of 250 and a
// return of 20.
const Fields kTitaniumAt = {{"IDTPRETEST", "D"}, {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"},
                            {"NRLOTEESTQ", "TI2404-220"}, {"NRSUBLOTE", "0001"}};
// Text for a single return that is larger than the withdrawal. kDevSum250 below is for returns
// that exceed it only when added up.
const char* const kDevdif300 =
    "Quantidade prevista devolvida deve ser menor ou igual quantidade prevista retirada. Quantidade prevista "
    "retirada: 300.";
const char* const kDevSum250 =
    "A soma da quantidade prevista devolvida não pode ser maior do que a quantidade prevista retirada. Quantidade "
    "prevista retirada total: 250.";

// A new return counts on top of the stored ones: 20 + 230 = 250 passes and 20 + 231 = 251 does
// not. An excess of 0.0000001 is let through, one of 0.000001 is not. An edited return is judged
// by what is stored: typing 240 passes because the stored 20 is below 250, and typing 10 fails
// when 251 is stored. There 250.000004 rounds to 250.00000 and passes.
INSTANTIATE_TEST_SUITE_P(
    LotChecks, ReturnTest,
    ::testing::Values(
        ReturnCase{"exactly_the_withdrawn_total", kResin, {}, true, With(kResinAt, {{"QTRETPROD", "300"}}), ""},
        ReturnCase{"a_ten_millionth_more", kResin, {}, true, With(kResinAt, {{"QTRETPROD", "300,0000001"}}), ""},
        ReturnCase{"a_millionth_more", kResin, {}, true, With(kResinAt, {{"QTRETPROD", "300,000001"}}), kDevdif300},
        ReturnCase{"the_total_shown_with_its_decimals", kResin,
                   {"UPDATE LOTITRETIEST SET QTRETPROD = 300.25, QTRETLIQPROD = 300.25 WHERE CDPRODUTO = '0000000100' "
                    "AND IDTPRETEST = 'R'"},
                   true, With(kResinAt, {{"QTRETPROD", "301"}}),
                   "Quantidade prevista devolvida deve ser menor ou igual quantidade prevista retirada. Quantidade "
                   "prevista retirada: 300,25."},
        ReturnCase{"nothing_withdrawn_from_the_position", kResin, {}, true,
                   {{"IDTPRETEST", "D"}, {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"},
                    {"NRLOTEESTQ", "RA2402-031"}, {"NRSUBLOTE", "0001"}, {"QTRETPROD", "1"}},
                   "Quantidade prevista devolvida deve ser menor ou igual quantidade prevista retirada. Quantidade "
                   "prevista retirada: 0."},
        // Titanium: 250 withdrawn and 20 already returned from TI2404-220.
        ReturnCase{"new_return_up_to_what_is_left", kTitanium, {}, true, With(kTitaniumAt, {{"QTRETPROD", "230"}}),
                   ""},
        ReturnCase{"new_return_above_what_is_left", kTitanium, {}, true, With(kTitaniumAt, {{"QTRETPROD", "231"}}),
                   kDevSum250},
        ReturnCase{"new_return_above_what_is_left_by_a_millionth", kTitanium, {}, true,
                   With(kTitaniumAt, {{"QTRETPROD", "230,000004"}}), kDevSum250},
        ReturnCase{"edited_return_judged_by_the_stored_totals", kTitanium, {}, false, {{"QTRETPROD", "240"}}, ""},
        ReturnCase{"edited_return_with_more_returned_than_withdrawn", kTitanium,
                   {"UPDATE LOTITRETIEST SET QTRETPROD = 251, QTDEVRETPROD = 251, QTRETLIQPROD = 251 WHERE "
                    "CDPRODUTO = '0000000101' AND IDTPRETEST = 'D'"},
                   false, {{"QTRETPROD", "10"}}, kDevSum250},
        // On edit the totals are compared at five places.
        ReturnCase{"edited_return_above_by_less_than_five_places", kTitanium,
                   {"UPDATE LOTITRETIEST SET QTRETPROD = 250.000004, QTDEVRETPROD = 250.000004, QTRETLIQPROD = "
                    "250.000004 WHERE CDPRODUTO = '0000000101' AND IDTPRETEST = 'D'"},
                   false, {{"QTRETPROD", "10"}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- stock picker

TEST_F(LotChecksTest, WarehousePickFillsTheWholePositionFromOneRow) {
  Open("1001", kResin);
  // Warehouse and location are typed wrong on purpose, to show that the warehouse list ignores
  // them, and the quantities are not zero, so that their reset can be seen.
  EditItem(false, {{"CDALMOXARIFE", "000002"}, {"CDLOCALESTOQ", "000009"}, {"QTRETPROD", "300"},
                   {"QTREJRETPROD", "310"}, {"QTRETLIQPROD", "300"}, {"VRAPROVPRODRET", ""}});
  std::string seen;
  Pick("NRLOTEESTQ", "RA2406-007", seen);
  ASSERT_TRUE(PressButton("CDALMOXARIFE"));
  // Every position of the input, whatever was typed: one row per position.
  const std::string validity = kit::DateToStr(kit::DateTime{today_ + 200});
  EXPECT_EQ(seen.substr(0, seen.find('\n')), "Almoxarifado");
  EXPECT_EQ(Positions(*ctx().cdsPesqEstMatPrima),
            "000001/000001/RA2402-031/0001\n000001/000001/RA2405-118/0001\n000001/000001/RA2406-080/0001\n"
            "000001/000002/RA2406-007/0001\n");
  const std::string row = "ALMOX. MATERIA-PRIMA|RUA 02 - TANQUES|RA2406-007|0001|RESINAS BRASIL|" + validity +
                          "|800,00000\n";
  // Searches for the row anywhere in the text, as the order of the rows is the server's.
  EXPECT_NE(seen.find(row), std::string::npos) << seen;
  EXPECT_EQ(Item({"CDALMOXARIFE", "DSALMOXARIFE", "CDLOCALESTOQ", "DSLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE"}),
            "CDALMOXARIFE='000001' DSALMOXARIFE='ALMOX. MATERIA-PRIMA' CDLOCALESTOQ='000002' "
            "DSLOCALESTOQ='RUA 02 - TANQUES' NRLOTEESTQ='RA2406-007' NRSUBLOTE='0001'");
  // A new position: its approval, and the quantities to be typed again.
  EXPECT_EQ(Item({"QTRETPROD", "QTREJRETPROD", "QTRETLIQPROD", "VRAPROVPRODRET"}),
            "QTRETPROD='0' QTREJRETPROD='0' QTRETLIQPROD='0' VRAPROVPRODRET='0'");
  // The pick fills the item but does not post it; that is left to the operator.
  EXPECT_EQ(lot().State(), kit::DataSetState::Edit);
}

// Titles and widths are compared in order, so a column added, moved or resized shows up here. The
// list is cancelled, as no row matters.
TEST_F(LotChecksTest, PickListsShowTheirColumnsAtTheirWidths) {
  Open("1001", kResin);
  EditItem(false);
  std::vector<std::string> columns;
  desk().OnModal("TfrmPesquisa", [&](kit::Form& f) {
    auto& grid = f.Get<kit::TNewDBGrid>("dbgPesquisa");
    for (int i = 0; i < grid.ColumnCount(); ++i)
      columns.push_back(grid.Columns(i).TitleCaption() + " " + std::to_string(grid.Columns(i).Width()));
    app().Click(f.Get<kit::Button>("btnCancelar"));
  });
  ASSERT_TRUE(PressButton("CDLOCALESTOQ"));
  EXPECT_EQ(columns, (std::vector<std::string>{"Almoxarifado 358", "Localização 358", "Lote 99", "Sub-Lote 36",
                                               "Marca 218", "Validade 78", "Qtde. Estoque 78"}));
}

TEST_F(LotChecksTest, LotPickUsesTheLotListAndLeavesThePositionListAlone) {
  Open("1001", kResin);
  EditItem(false, {{"NRLOTEESTQ", "RA2405-118"}});
  // The sub-lot check fills the position list with a single row. The lot button must then use the
  // second dataset, cdsPesqEstMatPrimaAux, and leave that row as it is.
  Expect([&] { checks().Vd_Sublote(); }, "");
  const std::string positions = Positions(*ctx().cdsPesqEstMatPrima);
  ASSERT_EQ(positions, "000001/000001/RA2405-118/0001\n");
  std::string seen;
  Pick("NRLOTEESTQ", "RA2402-031", seen);
  ASSERT_TRUE(PressButton("NRLOTEESTQ"));
  // Warehouse and location as typed narrow the list; the lot itself is open.
  EXPECT_EQ(Positions(*ctx().cdsPesqEstMatPrimaAux),
            "000001/000001/RA2402-031/0001\n000001/000001/RA2405-118/0001\n000001/000001/RA2406-080/0001\n");
  EXPECT_EQ(seen.substr(0, seen.find('\n')), "Lote");
  EXPECT_EQ(Positions(*ctx().cdsPesqEstMatPrima), positions);
  // The new lot brings its approval of 97, and the moved quantity drops from 300 to 0 because it
  // was entered for the old lot.
  EXPECT_EQ(Item({"NRLOTEESTQ", "VRAPROVPRODRET", "QTRETPROD"}),
            "NRLOTEESTQ='RA2402-031' VRAPROVPRODRET='97' QTRETPROD='0'");
}

TEST_F(LotChecksTest, PickOfAVariableFactorProductTakesTheFactor) {
  Open("1002", kTurpentine);
  EditItem(true);
  std::string seen;
  Pick("NRLOTEESTQ", "AG2405-044", seen);
  ASSERT_TRUE(PressButton("CDALMOXARIFE"));
  // For a product with a variable factor the same field takes the lot's factor, here 0.87, in
  // place of an approval percentage.
  EXPECT_EQ(Item({"NRLOTEESTQ", "VRAPROVPRODRET"}), "NRLOTEESTQ='AG2405-044' VRAPROVPRODRET='0,87'");
}

TEST_F(LotChecksTest, ReturnPickListsTheWithdrawnPositionsAndKeepsTheQuantities) {
  Open("1001", kTitanium);
  ASSERT_TRUE(app().Dispatch([&] { lot().Last(); }));
  // Location 000002 had no withdrawal of titanium, so the lot list comes up empty. The 91 is a
  // marker that no list supplies: finding it at the end proves that a return pick leaves this
  // field alone.
  EditItem(false, {{"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000002"}, {"NRLOTEESTQ", ""},
                   {"VRAPROVPRODRET", "91"}});
  ASSERT_EQ(FieldText(lot(), "IDTPRETEST"), "D");
  // Warehouse and location sent as typed: the order withdrew nothing from there.
  desk().Answer("Não há lote com retirada cadastrada para a localização informada.", kit::mrOk);
  // The press succeeds although the list is empty: the box informs, and nothing is stopped or
  // changed.
  ASSERT_TRUE(PressButton("NRLOTEESTQ"));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(Item({"CDLOCALESTOQ", "NRLOTEESTQ"}), "CDLOCALESTOQ='000002' NRLOTEESTQ=null");
  std::string seen;
  Pick("NRLOTEESTQ", "TI2404-220", seen);
  // The warehouse button does not narrow by the typed location, so the position that the lot
  // button missed is now listed.
  ASSERT_TRUE(PressButton("CDALMOXARIFE"));
  // The whole text is compared, which proves that there is one row and no other. The validity is
  // read from the dataset because its date moves with the fixture.
  EXPECT_EQ(seen, "Almoxarifado\nTI2404-220|" + FieldText(*ctx().cdsPesqLoteRet, "DTVALILOTE") +
                      "|ALMOX. MATERIA-PRIMA|RUA 01 - PALETEIRA\n");
  EXPECT_EQ(Item({"CDALMOXARIFE", "DSALMOXARIFE", "CDLOCALESTOQ", "DSLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE"}),
            "CDALMOXARIFE='000001' DSALMOXARIFE='ALMOX. MATERIA-PRIMA' CDLOCALESTOQ='000001' "
            "DSLOCALESTOQ='RUA 01 - PALETEIRA' NRLOTEESTQ='TI2404-220' NRSUBLOTE='0001'");
  EXPECT_EQ(Item({"QTRETPROD", "VRAPROVPRODRET"}), "QTRETPROD='20' VRAPROVPRODRET='91'");
}

TEST_F(LotChecksTest, PickWithABlankTypeIsRefusedBeforeAnyList) {
  Open("1001", kResin);
  EditItem(false, {{"IDTPRETEST", ""}});
  // Closed first, so that finding it inactive afterwards proves that no list was loaded into it.
  ASSERT_TRUE(app().Dispatch([&] { ctx().cdsPesqEstMatPrima->Close(); }));
  desk().Answer("Tipo de movimentação deve ser informado.", kit::mrOk);
  // Here the press is stopped, unlike with an empty list: without a movement type it is not known
  // whether to list stock or withdrawals.
  EXPECT_FALSE(PressButton("CDLOCALESTOQ"));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(s().dbgInsuReq->SelectedField()->FieldName(), "IDTPRETEST");
  EXPECT_FALSE(ctx().cdsPesqEstMatPrima->Active());
}

// Both grids' edit buttons reach their lists: the planned-input grid's code
// columns too.
TEST_F(LotChecksTest, ThePlannedInputGridsButtonOpensItsList) {
  Open("1001", kResin);
  ASSERT_TRUE(app().FocusControl(*s().dbgPadrao));
  s().dbgPadrao->SetSelectedField("CDCENTCUST");
  // The button style is not forced here, unlike in PressButton(), so this also tests that the grid
  // offers a button on this column by itself.
  ASSERT_EQ(s().dbgPadrao->SelectedColumn()->EffectiveButtonStyle(), kit::ColumnButtonStyle::Ellipsis);
  std::string seen;
  Cancel(seen);
  ASSERT_TRUE(app().GridEditButtonClick(*s().dbgPadrao));
  EXPECT_EQ(seen.substr(0, seen.find('\n')), ctx().Msg("CentCust"));
  EXPECT_NE(seen.find("PRODUCAO DE TINTAS"), std::string::npos) << seen;
}

TEST_F(LotChecksTest, PickOnABrowsedItemPutsItInEdit) {
  Open("1001", kResin);
  ASSERT_EQ(lot().State(), kit::DataSetState::Browse);
  std::string seen;
  Cancel(seen);
  // Opening the list is enough to put the item in edit; cancelling it does not return the item to
  // browsing.
  ASSERT_TRUE(PressButton("CDALMOXARIFE"));
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(lot().State(), kit::DataSetState::Edit);
  EXPECT_EQ(Item({"NRLOTEESTQ", "QTRETPROD"}), "NRLOTEESTQ='RA2405-118' QTRETPROD='300'");  // nothing chosen
}

struct LotButtonCase {
  const char* name;
  friend void PrintTo(const LotButtonCase& c, std::ostream* os) { *os << c.name; }
  const char* alterar;  // IDALTERARETI
  const char* type;     // the planned input's withdrawal type (its IDTIPOMOVI)
  bool opens;
};

class LotButtonTest : public LotChecksTest, public ::testing::WithParamInterface<LotButtonCase> {};

TEST_P(LotButtonTest, TheLotButtonOpensOnlyWhereWithdrawalsMayChangeOrTheInputIsReturned) {
  const LotButtonCase& c = GetParam();
  // Set on all rows of the table and before Open(), as is the withdrawal type below, so that the
  // screen loads both.
  server_.Exec("UPDATE PARAMAN SET IDALTERARETI = ?", {Variant(c.alterar)});
  server_.Exec("UPDATE ITRETIRADAEST SET CDTIPORETI = ? WHERE NRORDPROD = '0000001001' AND CDPRODUTO = ?",
               {Variant(c.type), Variant(kResin)});
  Open("1001", kResin);
  EditItem(false, {{"IDTPRETEST", "R"}});
  std::string seen;
  // A list is prepared only where one should open. Where the button is barred, the text must stay
  // empty and the item unchanged.
  if (c.opens) Pick("NRLOTEESTQ", "RA2402-031", seen);
  // True in both outcomes: a barred lot button does nothing, it does not refuse.
  ASSERT_TRUE(PressButton("NRLOTEESTQ"));
  EXPECT_EQ(seen.empty(), !c.opens);
  EXPECT_EQ(ctx().cdsPesqEstMatPrimaAux->Active(), c.opens);
  EXPECT_EQ(Item({"NRLOTEESTQ", "QTRETPROD"}),
            c.opens ? "NRLOTEESTQ='RA2402-031' QTRETPROD='0'" : "NRLOTEESTQ='RA2405-118' QTRETPROD='300'");
  // The other position buttons open whatever the parameters.
  seen.clear();
  Cancel(seen);
  // Run in the barred cases too, to show that the bar concerns the lot button and not the whole
  // position.
  ASSERT_TRUE(PressButton("NRSUBLOTE"));
  EXPECT_FALSE(seen.empty());
}

// With changes allowed the type does not matter. Without them, type "03" is the one that opens the
// list, and a blank parameter counts as not allowed.
INSTANTIATE_TEST_SUITE_P(LotChecks, LotButtonTest,
                         ::testing::Values(LotButtonCase{"changes_allowed", "S", "01", true},
                                           LotButtonCase{"returns_type", "N", "03", true},
                                           LotButtonCase{"withdrawals_type", "N", "02", false},
                                           LotButtonCase{"both_type", "N", "01", false},
                                           LotButtonCase{"blank_parameter", "", "01", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LotChecksTest, ReadOnlyLotAndSubLotKeepTheirValuesOnAPick) {
  Open("1001", kResin);
  EditItem(false);
  // Made read-only after EditItem(), so the item is in edit with its stored lot before the pick
  // tries to write.
  ASSERT_TRUE(app().Dispatch([&] {
    lot().FieldByName("NRLOTEESTQ").SetReadOnly(true);
    lot().FieldByName("NRSUBLOTE").SetReadOnly(true);
  }));
  std::string seen;
  // The resin's position in location 000002 has lot RA2406-007. The item takes the location but
  // keeps RA2405-118, so the pick skips read-only fields one by one and does not fail as a whole.
  Pick("CDLOCALESTOQ", "000002", seen);
  ASSERT_TRUE(PressButton("CDLOCALESTOQ"));
  EXPECT_EQ(Item({"CDLOCALESTOQ", "DSLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE"}),
            "CDLOCALESTOQ='000002' DSLOCALESTOQ='RUA 02 - TANQUES' NRLOTEESTQ='RA2405-118' NRSUBLOTE='0001'");
  // Undone so that the fields are writable again when the screen is closed.
  ASSERT_TRUE(app().Dispatch([&] {
    lot().FieldByName("NRLOTEESTQ").SetReadOnly(false);
    lot().FieldByName("NRSUBLOTE").SetReadOnly(false);
  }));
}

struct EmptyListCase {
  const char* name;
  friend void PrintTo(const EmptyListCase& c, std::ostream* os) { *os << c.name; }
  // Movement kind, "R" or "D"; it decides whether the list looks for stock or for what the order
  // withdrew.
  const char* kind;
  const char* column;
  const char* text;
};

class EmptyListTest : public LotChecksTest, public ::testing::WithParamInterface<EmptyListCase> {};

// Water is kept in no stock and never withdrawn: every list of its lot
// items is empty, and each says so in its own words.
TEST_P(EmptyListTest, EachListSaysWhatItLacks) {
  const EmptyListCase& c = GetParam();
  Open("1001", "0000000104");
  EditItem(true, {{"IDTPRETEST", c.kind}});
  desk().Answer(c.text, kit::mrOk);
  // No Pick() is prepared, since the box takes the place of the list.
  ASSERT_TRUE(PressButton(c.column));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(Item({"CDALMOXARIFE", "NRLOTEESTQ"}), "CDALMOXARIFE=null NRLOTEESTQ=null");
}

// Four columns by two kinds. Each text names what was looked for and the key before it, so a
// withdrawal and a return differ even on the same column.
INSTANTIATE_TEST_SUITE_P(
    LotChecks, EmptyListTest,
    ::testing::Values(
        EmptyListCase{"withdrawal_warehouse", "R", "CDALMOXARIFE",
                      "Não há almoxarifado com estoque para o produto e data informados."},
        EmptyListCase{"withdrawal_location", "R", "CDLOCALESTOQ",
                      "Não há localização com estoque para o almoxarifado informado."},
        EmptyListCase{"withdrawal_lot", "R", "NRLOTEESTQ", "Não há lote com estoque para a localização informada."},
        EmptyListCase{"withdrawal_sub_lot", "R", "NRSUBLOTE", "Não há sub-lote cadastrado para o lote informado."},
        EmptyListCase{"return_warehouse", "D", "CDALMOXARIFE",
                      "Não há almoxarifado com retirada cadastrada para a ordem de produção informada."},
        EmptyListCase{"return_location", "D", "CDLOCALESTOQ",
                      "Não há localização com retirada cadastrada para o almoxarifado informado."},
        EmptyListCase{"return_lot", "D", "NRLOTEESTQ",
                      "Não há lote com retirada cadastrada para a localização informada."},
        EmptyListCase{"return_sub_lot", "D", "NRSUBLOTE",
                      "Não há sub-lote com retirada cadastrada para o lote informado."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LotChecksTest, AnEmptyListSaysSoAndWritesNothing) {
  Open("1001", kResin);
  // The resin has no stock in warehouse 000002, and the location list does narrow by the typed
  // warehouse, so it comes up empty. The typed warehouse stays, as do the old location and the
  // 300.
  EditItem(false, {{"CDALMOXARIFE", "000002"}});
  desk().Answer("Não há localização com estoque para o almoxarifado informado.", kit::mrOk);
  ASSERT_TRUE(PressButton("CDLOCALESTOQ"));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(Item({"CDALMOXARIFE", "CDLOCALESTOQ", "QTRETPROD"}),
            "CDALMOXARIFE='000002' CDLOCALESTOQ='000001' QTRETPROD='300'");
}

}  // namespace
}  // namespace retman
