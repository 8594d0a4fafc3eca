// Marking planned inputs for the stock update: GetExisRetDev and MarcaItem
// against the fixture plant, whose order 0000000001/A has three inputs: P100
// with one lot item of 100, P101 with none, and the water P104.

#include "harness.h"
#include "server/service/dispatch.h"

namespace server::testing {
namespace {

// Runs GetExisRetDev and MarcaItem through a logged-in session and checks the answers together
// with the rows left in the database. SetUp loads the fixture and logs ANA in, and each test then
// changes rows directly through Db() to build its situation. The list that MarcaItem needs comes
// from GetInsuPrev, so a test that changes stored inputs does so before calling List(). Marks()
// turns the answer into text, and Stored() gives the snapshot that shows whether a call wrote
// anything.
class MarkingTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A skip raised in the base SetUp leaves only that function, so without this check the fixture
    // load and the login would still run.
    if (IsSkipped()) return;
    LoadFixture();
    ana_ = LoginAs("ANA", "ana1");
  }
  kit::DataPacket List() { return ana_->Call(kRetMan, "GetInsuPrev", {"0001", "0000000001", "A", "ANA"}).AsPacket(); }
  // The input of `product` in the order's list, as its withdrawal keys.
  kit::Variant::Array Keys(const std::string& product) {
    // The withdrawal number and sequence are read back from the stored row, so the tests do not
    // depend on how the fixture numbers them.
    auto row = Db().QueryRow("SELECT NRRETEST, NRSEQRETPROD FROM ITRETIRADAEST WHERE NRORDPROD = '0000000001' "
                             "AND CDPRODUTO = ?",
                             {product});
    return {"0001", row[0].AsString(), row[1].AsString(), product};
  }
  // The marks and the count MarcaItem answers, as "product|mark" lines and "= count".
  std::string Marks(const kit::DataPacket& list, const std::string& process = "PF1") {
    // The whole packet travels as one argument. Dump ends each row with a line break, so the count
    // stands on a line of its own: two marks end in "= 2".
    auto answer = ana_->Call(kRetMan, "MarcaItem", {kit::Variant(list), process, "P300"});
    return Dump(answer[0].AsPacket(), {"CDPRODUTO", "IDCHECK"}) + "= " + std::to_string(answer[1].AsInteger());
  }
  std::string Stored() {
    return Dump(Db().Query("SELECT CDPRODUTO, QTPRERETPROD, NRLANCESTQ, IDAGUARETIRADA FROM ITRETIRADAEST "
                           "WHERE NRORDPROD = '0000000001' ORDER BY CDPRODUTO",
                           {}));
  }
  std::unique_ptr<Session> ana_;
};

TEST_P(MarkingTest, GetExisRetDevListsTheItemsThatMoveAQuantity) {
  EXPECT_EQ("0001\n", Dump(ana_->Call(kRetMan, "GetExisRetDev", Keys("P100")).AsPacket()));
  EXPECT_EQ("", Dump(ana_->Call(kRetMan, "GetExisRetDev", Keys("P101")).AsPacket()));
  // An item that moves nothing does not count.
  auto k = Keys("P101");
  // The new row has type R with both quantities at 0, so it exists but must stay out of the
  // answer.
  Db().Exec("INSERT INTO LOTITRETIEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE, IDTPRETEST, "
            "CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCRETDEV, QTRETPROD, QTDEVRETPROD, CDOPERADORRETI, "
            "DTRETIRADA) VALUES ('0001', ?, ?, 'P101', '001', 'R', '000009', '000001', '', '', 45000, 0, 0, 'ANA', 45000)",
            {k[1], k[2]});
  EXPECT_EQ("", Dump(ana_->Call(kRetMan, "GetExisRetDev", k).AsPacket()));
  // The same row becomes a D with 5 in QTDEVRETPROD, which is enough for it to be listed.
  Db().Exec("UPDATE LOTITRETIEST SET IDTPRETEST = 'D', QTDEVRETPROD = 5 WHERE CDPRODUTO = 'P101'", {});
  EXPECT_EQ("0001\n", Dump(ana_->Call(kRetMan, "GetExisRetDev", k).AsPacket()));
}

TEST_P(MarkingTest, MarcaItemMarksOpenInputsWithLotItemsAndOpenWaterAndStoresNothing) {
  const std::string stored = Stored();
  const kit::DataPacket list = List();
  // P100 is marked for its lot item and P101 stays N for want of one. P104 is marked without any
  // lot item because it is water. The count 2 is the number of S marks.
  EXPECT_EQ("P100|S\nP101|N\nP104|S\n= 2", Marks(list));
  EXPECT_EQ(stored, Stored());
  // The answer is the whole list as GetInsuPrev gives it, marks aside.
  auto answer = ana_->Call(kRetMan, "MarcaItem", {kit::Variant(list), "PF1", "P300"});
  kit::DataPacket unmarked = answer[0].AsPacket();
  const int check = unmarked.FieldIndex("IDCHECK");
  // GetInsuPrev gives N in IDCHECK, so setting each mark back to N must reproduce the list that
  // was sent, field for field.
  for (kit::RowRef row : unmarked.rows) row[static_cast<std::size_t>(check)] = kit::Variant("N");
  EXPECT_EQ(Dump(list), Dump(unmarked));
}

TEST_P(MarkingTest, MarcaItemLeavesPostedInputsAndWithdrawnWaterUnmarked) {
  // P100 keeps its lot item here, so the launch number alone must stop the mark. P104 is stopped
  // by its own flag, and P101 still has no lot item, which leaves a count of 0.
  Db().Exec("UPDATE ITRETIRADAEST SET NRLANCESTQ = '0000000042' WHERE CDPRODUTO = 'P100'", {});
  Db().Exec("UPDATE ITRETIRADAEST SET IDAGUARETIRADA = 'S' WHERE CDPRODUTO = 'P104'", {});
  EXPECT_EQ("P100|N\nP101|N\nP104|N\n= 0", Marks(List()));
}

TEST_P(MarkingTest, MarcaItemRefusesWhatIsNotOneOrderInProduction) {
  const kit::DataPacket list = List();
  kit::DataPacket empty = list;
  empty.rows.clear();
  kit::DataPacket mixed = list;
  // Only the second row changes order; the others stay on 0000000001, so a check of the first row
  // alone would miss it.
  mixed.rows[1][static_cast<std::size_t>(mixed.FieldIndex("NRORDPROD"))] = kit::Variant("0000000003");
  kit::DataPacket keyless;
  // Just the first field, CDFILIAL, is kept, so the refusal must name the order number as the
  // absent field.
  keyless.fields = {list.fields[0]};
  keyless.rows = {{kit::Variant("0001")}};
  struct Case {
    kit::DataPacket list;
    std::string process, error;
  };
  // The first three cases spoil the list and keep the process right; the last sends a good list
  // with a process the order does not have.
  const std::vector<Case> cases = {
      {empty, "PF1", "bad_arguments: MarcaItem: a lista de insumos está vazia"},
      {mixed, "PF1", "bad_arguments: MarcaItem: a lista tem insumos de mais de uma ordem de produção"},
      {keyless, "PF1", "bad_arguments: MarcaItem: falta o campo NRORDPROD de cdsInsuPrev"},
      {list, "PF9", "not_found: MarcaItem: ordem de produção 0001/0000000001A com o processo e o produto informados"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.error, ErrorOf(*ana_, kRetMan, "MarcaItem", {kit::Variant(c.list), c.process, "P300"})) << c.error;
  // This comes last because it changes the stored order. The list was read earlier and has no
  // situation field, so the refusal has to come from the order's row.
  Db().Exec("UPDATE ORDPRODUCAO SET IDSITORDPROD = '3' WHERE NRORDPROD = '0000000001'", {});
  EXPECT_EQ("forbidden: MarcaItem: a ordem de produção 0000000001A não está em produção",
            ErrorOf(*ana_, kRetMan, "MarcaItem", {kit::Variant(list), "PF1", "P300"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, MarkingTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
