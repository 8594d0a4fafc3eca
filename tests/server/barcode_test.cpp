// The barcode reading's methods against the fixture plant and the stock of
// lot_fixture.h: setGravaProd writing the accepted readings as lot items,
// every refusal leaving the database as it was, and the product look-up by
// tree code, product code and GTIN.

#include "kit/data/dataset.h"
#include "lot_fixture.h"
#include "server/schema/schema.h"

namespace server::testing {
namespace {

using kit::Variant;
using A = kit::Variant::Array;

// Sets two inputs of the order side by side: the pigment P101, which already has withdrawals and a
// return, and the resin P100, which shows whether a call touches an input it should leave alone.
class BarcodeTest : public LotFixtureTest {
 protected:
  void SetUp() override {
    LotFixtureTest::SetUp();
    if (IsSkipped()) return;
    pigment_ = Input("P101");
    resin_ = Input("P100");
    // GTINs are stored with 14 digits. The resin's begins with a zero, so it also has a 13-digit
    // form, which the look-up test uses.
    Db().Exec("UPDATE PRODUTO SET CDGTIN = '17891000100025' WHERE CDPRODUTO = 'P101'");
    Db().Exec("UPDATE PRODUTO SET CDGTIN = '07891000100042' WHERE CDPRODUTO = 'P100'");
    // Only the resin gets a default warehouse and location. The tests depend on the difference: a
    // blank position is filled in for P100, while the look-up of P101 shows nulls.
    db::Insert(Db(), "PRODFILI", {{"CDFILIAL", "0001"}, {"CDPRODUTO", "P100"}, {"CDALMOXARIFE", "000001"},
                                  {"CDLOCALESTOQ", "000001"}});
  }

  // One scanned label. The quantity is a Variant so that a case can leave it null, and `ok` is "S"
  // for an accepted reading or "N" for a refused one.
  struct Label {
    const char* product;
    const char* wh;
    const char* loc;
    const char* lot;
    const char* sub;
    Variant quantity;
    const char* ok;
  };
  // The reading list as the screen sends it after its checks.
  static kit::DataPacket Readings(const std::vector<Label>& labels) {
    kit::DataPacket p;
    // The order of these fields must match the order of the values in each row built below, since
    // a row holds values by position.
    for (auto [name, type, size] : {std::tuple{"CDARVPROD", kit::FieldType::String, 20},
                                    {"NMPRODUTO", kit::FieldType::String, 50}, {"CDALMOXARIFE", kit::FieldType::String, 6},
                                    {"CDLOCALESTOQ", kit::FieldType::String, 6}, {"NRLOTEESTQ", kit::FieldType::String, 20},
                                    {"NRSUBLOTE", kit::FieldType::String, 4}, {"QTLANCTOEST", kit::FieldType::Float, 0},
                                    {"CDPRODUTO", kit::FieldType::String, 10}, {"IDOK", kit::FieldType::String, 1}})
      p.fields.push_back({name, type, size});
    // Tree code and name are the same in every row, whatever the product, so the expected results
    // rest on CDPRODUTO alone.
    for (const Label& l : labels)
      p.rows.push_back({Variant("01.001"), Variant("NOME"), Variant(l.wh), Variant(l.loc), Variant(l.lot),
                        Variant(l.sub), l.quantity, Variant(l.product), Variant(l.ok)});
    return p;
  }
  // `on` is the input the screen is showing, which need not be the product that was read. `op` is
  // the operator argument, separate from the operator the session logged in as.
  A Args(const kit::DataPacket& readings, const InputKey& on, const std::string& op = "ANA") {
    return {Variant(readings), kOrder, "A", on.withdrawal, on.sequence, on.product, "0001", "N", op};
  }
  // One line for each lot item of the input: item number, type (R for a withdrawal, D for a
  // return), warehouse, location, lot, sub-lot, quantity, operator and manual flag. Sorting by
  // item number keeps the text comparable.
  std::string Stored(const InputKey& k) {
    return Dump(Db().Query("SELECT NRSEQRETLOTE, IDTPRETEST, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, "
                           "QTRETPROD, CDOPERADORRETI, IDMANUAL FROM LOTITRETIEST "
                           "WHERE NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ? ORDER BY NRSEQRETLOTE",
                           {k.withdrawal, k.sequence, k.product}));
  }

  InputKey pigment_, resin_;
};

TEST_P(BarcodeTest, AcceptedReadingsReplaceTheUnpostedWithdrawalsOfTheirInputs) {
  // The only resin label in this call is refused, so its items must come out exactly as they are
  // here.
  const std::string resin_before = Stored(resin_);
  // PV2 at location 000001 is read twice, 10 and 5, and becomes item 004 with 15; PV1 at 000002
  // becomes item 005 with 8. The product typed as "p101" counts as P101. The 23 withdrawn still
  // cover the return of 4 in item 003.
  auto answer = ana_->Call(kRetMan, "setGravaProd",
                           Args(Readings({{"P101", "000001", "000001", "PV2", "0001", 10.0, "S"},
                                          {"P101", "000001", "000002", "PV1", "0001", 8.0, "S"},
                                          // Two labels of one position add up.
                                          {"p101", "000001", "000001", "PV2", "0001", 5.0, "S"},
                                          // A refused label is not written.
                                          {"P100", "000001", "000001", "L1", "0001", 7.0, "N"}}),
                                pigment_));
  // The withdrawals 001 and 002 gave way to one per position read; the
  // return stays, and numbering goes on after the highest item.
  EXPECT_EQ("003|D|000001|000001|PV2|0001|4|ANA|S\n"
            "004|R|000001|000001|PV2|0001|15|ANA|N\n"
            "005|R|000001|000002|PV1|0001|8|ANA|N\n",
            Stored(pigment_));
  EXPECT_EQ(resin_before, Stored(resin_));
  EXPECT_EQ(Listed(pigment_), Dump(answer.AsPacket()));
  // The new item is dated today, as a whole day number without a time of day.
  EXPECT_EQ(std::to_string(static_cast<long long>(today_)) + "\n",
            Dump(Db().Query("SELECT DTLANCRETDEV FROM LOTITRETIEST WHERE NRRETEST = ? AND NRSEQRETLOTE = '005'",
                            {pigment_.withdrawal})));
  // Saving also leaves the order locked for editing in the name of the session's operator.
  EXPECT_EQ("0001|0000000001|A|ANA\n", Dump(Db().Query("SELECT CDFILIAL, NRORDPROD, NRSUBORDPROD, CDOPERADOR FROM TRAVAOP")));

  // Readings of the resin answer the list of the input the screen is on.
  answer = ana_->Call(kRetMan, "setGravaProd",
                      Args(Readings({{"P100", "", "", "L1", "0001", 12.5, "S"}}), pigment_));
  EXPECT_EQ(Listed(pigment_), Dump(answer.AsPacket()));
  // A blank position is the product-branch default.
  EXPECT_EQ("002|R|000001|000001|L1|0001|12.5|ANA|N\n", Stored(resin_));
}

TEST_P(BarcodeTest, NoAcceptedReadingWritesNothing) {
  const std::string before = Everything();
  // Neither an empty list nor a list holding only refused labels counts as a request to clear the
  // input's existing withdrawals.
  for (const kit::DataPacket& p : {Readings({}), Readings({{"P101", "000001", "000001", "PV2", "0001", 10.0, "N"}})}) {
    auto answer = ana_->Call(kRetMan, "setGravaProd", Args(p, pigment_));
    EXPECT_EQ(Listed(pigment_), Dump(answer.AsPacket()));
  }
  // A packet without even its columns is accepted in the same way as one without rows.
  auto answer = ana_->Call(kRetMan, "setGravaProd", Args(kit::DataPacket{}, pigment_));
  EXPECT_EQ(Listed(pigment_), Dump(answer.AsPacket()));
  EXPECT_EQ(before, Everything());
}

TEST_P(BarcodeTest, ARefusalWritesNothingAtAll) {
  // `before` prepares the database for its case and may be null. An empty `error` marks the case
  // where the operator argument differs from the session's operator.
  struct Refusal {
    const char* what;
    std::function<void()> before;
    std::vector<Label> labels;
    const char* op;
    std::string error;
  };
  // The cases share one database and run in order, so what one `before` changes is still there for
  // the cases after it. Where a case has two labels, an acceptable one comes first, which shows
  // that it is not kept when the second is refused. In the returns case, 2 read as withdrawn is
  // less than the 4 already returned.
  const std::vector<Refusal> cases = {
      {"a product the order does not plan", nullptr,
       {{"P101", "000001", "000001", "PV2", "0001", 10.0, "S"}, {"P105", "000001", "000002", "", "", 1.0, "S"}}, "ANA",
       "forbidden: setGravaProd: o produto P105 não é insumo em aberto da ordem de produção 0000000001A"},
      {"a reading without quantity", nullptr,
       {{"P101", "000001", "000001", "PV2", "0001", 10.0, "S"}, {"P100", "000001", "000001", "L1", "0001", Variant(), "S"}},
       "ANA", "bad_arguments: setGravaProd: a leitura 2 do produto P100 não tem quantidade maior que zero"},
      {"returns above the withdrawals read", nullptr, {{"P101", "000001", "000001", "PV2", "0001", 2.0, "S"}}, "ANA",
       "forbidden: setGravaProd: produto P101: Quantidade devolvida deve ser menor ou igual a quantidade retirada."},
      {"a warehouse the operator may not use", nullptr,
       {{"P100", "000001", "000001", "L1", "0001", 1.0, "S"}, {"P101", "000001", "000002", "PV1", "0001", 40.0, "S"}},
       "BETO",
       "forbidden: setGravaProd: produto P101: Localização parametrizado não habilitada para o operador."},
      {"another operator's argument", nullptr, {{"P101", "000001", "000001", "PV2", "0001", 10.0, "S"}}, "BETO", ""},
      {"an order held by another session",
       [this] {
         // BETO's session takes the lock on the order, so ANA's save runs into it.
         beto_->Call(kRetMan, "SetAcaoRetiradaOp", {"0001", pigment_.withdrawal, kOrder, "A", "P101", "BETO", "EDICAO"});
       },
       {{"P101", "000001", "000001", "PV2", "0001", 10.0, "S"}}, "ANA",
       "forbidden: setGravaProd: esta OP já está sendo alterada pelo usuário BETO REIS"},
      {"a posted input",
       [this] {
         // A stock entry number on the input marks it as posted, and the method then refuses it
         // with the same message as a product the order does not plan.
         Db().Exec("UPDATE ITRETIRADAEST SET NRLANCESTQ = '77' WHERE NRRETEST = ? AND CDPRODUTO = 'P100'",
                   {resin_.withdrawal});
       },
       {{"P100", "000001", "000001", "L1", "0001", 1.0, "S"}}, "ANA",
       "forbidden: setGravaProd: o produto P100 não é insumo em aberto da ordem de produção 0000000001A"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before) c.before();
    // Taken after the preparation, so that its changes are not mistaken for something the refused
    // call wrote.
    const std::string before = Everything();
    Session& s = std::string(c.op) == "ANA" ? *ana_ : *beto_;
    // The operator argument is the session's, but for the case that names another.
    const std::string op = c.error.empty() ? "ANA" : c.op;
    // With an empty `error`, BETO's session sends "ANA" as the operator, and the message names the
    // argument rather than the session's operator.
    const std::string got = ErrorOf(s, kRetMan, "setGravaProd", Args(Readings(c.labels), pigment_, op));
    EXPECT_EQ(c.error.empty() ? "forbidden: setGravaProd: o operador \"ANA\" não é o operador da sessão" : c.error, got);
    EXPECT_EQ(before, Everything());
  }
}

TEST_P(BarcodeTest, AProductIsFoundByTreeCodeProductCodeOrGtin) {
  auto find = [&](const char* kind, const char* code, const char* lot = "") {
    return Dump(ana_->Call(kEstoque, "GetProdCodBar", {"0001", kind, code, lot}).AsPacket());
  };
  // The pigment has no product-branch settings: no default position.
  const std::string pigment = "P101|01.001.0002|PIGMENTO|P101|KG|null|null|null|null|17891000100025\n";
  // The same product by each kind of code must give the same whole row: G is the GTIN, A the tree
  // code and P the product code.
  EXPECT_EQ(pigment, find("G", "17891000100025"));
  EXPECT_EQ(pigment, find("A", "01.001.0002"));
  EXPECT_EQ(pigment, find("P", "P101"));
  // A GTIN-13 and its GTIN-14 form name the same product.
  EXPECT_EQ(find("G", "07891000100042"), find("G", "7891000100042"));
  // The comparison above would also hold if both look-ups found nothing, so this one pins the
  // product and shows its default position.
  EXPECT_EQ("P100|000001|000001\n",
            Dump(ana_->Call(kEstoque, "GetProdCodBar", {"0001", "G", "7891000100042", ""}).AsPacket(),
                 {"CDPRODUTO", "CDALMOXARIFE", "CDLOCALESTOQ"}));
  // A known lot gives its sub-lot and factor.
  EXPECT_EQ("0001\n", Dump(ana_->Call(kEstoque, "GetProdCodBar", {"0001", "G", "17891000100025", "PV2"}).AsPacket(),
                           {"NRSUBLOTE"}));
  // A code that matches nothing, is malformed or is empty gives an empty list, not an error. Only
  // an unknown kind of code is an error, as the next check shows.
  for (auto [kind, code] : {std::pair{"G", "17891000100032"}, {"G", "ABC"}, {"A", "99.999"}, {"P", ""}})
    EXPECT_EQ("", find(kind, code)) << kind << " " << code;
  EXPECT_EQ("bad_arguments: GetProdCodBar: tipo de código \"X\" (A, P ou G)",
            ErrorOf(*ana_, kEstoque, "GetProdCodBar", {"0001", "X", "P101", ""}));
}

TEST_P(BarcodeTest, InitGivesAnOlderDatabaseTheGtinColumn) {
  // The database as the schema version before GTINs left it.
  Db().Raw("DROP INDEX PRODUTO_GTIN");
  // The index has to go first, because SQLite refuses to drop a column that an index still uses.
  Db().Raw("ALTER TABLE PRODUTO DROP COLUMN CDGTIN");
  // Without these version rows the database counts as older than version 4, so schema::Create has
  // the later steps to apply again.
  Db().Exec("DELETE FROM VERSAOESQUEMA WHERE NRVERSAO >= 4");
  // Confirms that the column is really gone; otherwise the look-up at the end would prove nothing
  // about the upgrade.
  EXPECT_NE("", ErrorOf(*ana_, kEstoque, "GetProdCodBar", {"0001", "G", "17891000100025", ""}));
  schema::Create(Db());
  // The codes set in SetUp were lost with the dropped column, so the pigment's is stored again.
  Db().Exec("UPDATE PRODUTO SET CDGTIN = '17891000100025' WHERE CDPRODUTO = 'P101'");
  EXPECT_EQ("P101\n", Dump(ana_->Call(kEstoque, "GetProdCodBar", {"0001", "G", "17891000100025", ""}).AsPacket(),
                           {"CDPRODUTO"}));
}

// Runs on both databases, since the schema changes and the look-ups must behave alike on each.
INSTANTIATE_TEST_SUITE_P(Backends, BarcodeTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
