// Writes sent again with their key, as a client does when it lost the
// answer and logged in on another instance with its ticket: applied once,
// answered as the first time; keys go with their ticket; and the client's
// edit lock is its own from any of its ticket's sessions.

#include <functional>

#include "kit/data/codec.h"
#include "kit/data/dataset.h"
#include "stock_update_fixture.h"

namespace server::testing {
namespace {

class OnceTest : public StockUpdateTest {
 protected:
  void SetUp() override {
    StockUpdateTest::SetUp();
    if (IsSkipped()) return;
    ServiceOptions o = options_;
    o.instance_id = "outra";
    other_ = MakeService(uri_, o);
    ana_there_ = OnTicket(*other_, *ana_);
  }
  void TearDown() override {
    ana_there_.reset();
    other_.reset();
    StockUpdateTest::TearDown();
  }
  // ANA may take from warehouse 000001, location 000001.
  void AddStock() override {
    db::Insert(Db(), "OPERALMOX", {{"CDOPERADOR", "ANA"}, {"CDFILIAL", "0001"}, {"CDALMOXARIFE", "000001"}});
    db::Insert(Db(), "OPERLOCAL", {{"CDOPERADOR", "ANA"}, {"CDFILIAL", "0001"}, {"CDALMOXARIFE", "000001"},
                                   {"CDLOCALESTOQ", "000001"}});
  }
  static std::unique_ptr<Session> OnTicket(Service& service, const Session& from) {
    Credentials c;
    c.operator_code = from.info().operator_code;
    c.ticket = from.info().ticket;
    return service.Login(c, "test");
  }
  // What a posting may change, the lot items and planned inputs whole, and
  // the edit locks.
  std::string Everything() {
    std::string out = Snapshot();
    for (const char* sql : {"SELECT * FROM LOTITRETIEST ORDER BY NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE",
                            "SELECT * FROM ITRETIRADAEST ORDER BY NRRETEST, NRSEQRETPROD, CDPRODUTO",
                            "SELECT CDFILIAL, NRORDPROD, NRSUBORDPROD, CDOPERADOR, NRSESSAO, DTINICIO FROM TRAVAOP"})
      out += std::string(sql) + "\n" + Dump(Db().Query(sql));
    return out;
  }
  static std::string Bytes(const Variant& v) { return kit::codec::Encode(v); }

  // The resin input's lot items with a new one, 002, 5 of lot L1 given back.
  A LotItemSave(Session& s) {
    const auto input = ResinInput();
    const std::string ret = input[0].AsString(), seq = input[1].AsString();
    kit::ClientDataSet ds("cdsLotItRetiEst");
    ds.SetData(s.Call(kRetMan, "GetLotItRetiEst", {"0001", ret, seq, "P100", "N"}));
    ds.Append();
    for (auto [f, v] : std::initializer_list<std::pair<const char*, Variant>>{
             {"CDFILIAL", "0001"}, {"NRRETEST", ret}, {"NRSEQRETPROD", seq}, {"CDPRODUTO", "P100"},
             {"NRSEQRETLOTE", "002"}, {"IDTPRETEST", "D"}, {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"},
             {"NRLOTEESTQ", "L1"}, {"NRSUBLOTE", "0001"}, {"DTLANCRETDEV", kit::DateTime{today_}},
             {"QTRETPROD", 5.0}, {"QTDEVRETPROD", 5.0}, {"QTREJRETPROD", 5.0}, {"QTRETLIQPROD", 5.0}, {"CDOPERADORRETI", "ANA"},
             {"DTRETIRADA", kit::DateTime{today_}}, {"IDMANUAL", "S"}})
      ds.FieldByName(f).SetValue(v);
    ds.Post();
    return {ds.Delta(), "0001", ret, seq, "P100", "", "", std::string(kOrder) + "A", "R", 0.0, "N", "ANA",
            kit::DateTime{today_}};
  }
  // The resin's planned quantity changed to 120.
  A PlannedInputSave(Session& s) {
    kit::ClientDataSet ds("cdsInsuPrev");
    ds.SetData(s.Call(kRetMan, "GetInsuPrev", {"0001", kOrder, "A", "ANA"}));
    EXPECT_TRUE(ds.Locate("CDPRODUTO", {Variant("P100")}));
    ds.Edit();
    ds.FieldByName("QTPRERETPROD").SetValue(120.0);
    ds.Post();
    return {ds.Delta(), ""};
  }
  A Lock(const char* action) { return {"0001", "", kOrder, "A", "P100", "ANA", action}; }

  std::unique_ptr<Service> other_;
  std::unique_ptr<Session> ana_there_;
};

struct Write {
  const char* name;
  const char* method;
  std::function<A(Session&)> args;
};

// Each write the screen sends, made on one instance and sent again with the
// same key on another (the first one's answer lost): the database holds it
// once and the repeat is answered with the first answer. Sent again without
// its key, the same call would be applied again or refused.
TEST_P(OnceTest, AWriteSentAgainWithItsKeyOnAnotherInstanceIsAppliedOnceAndAnsweredAsTheFirst) {
  const std::vector<Write> writes = {
      {"lock taken", "SetAcaoRetiradaOp", [this](Session&) { return Lock("EDICAO"); }},
      {"lock given up", "SetAcaoRetiradaOp", [this](Session&) { return Lock("DELETE"); }},
      {"lot-item save", "SetLotItRetiEst", [this](Session& s) { return LotItemSave(s); }},
      {"planned-input save", "SetInsuPrev", [this](Session& s) { return PlannedInputSave(s); }},
      {"posting", "GetAtualEstoq", [this](Session& s) { return PostArgs(s, Marked(s)); }},
  };
  int n = 0;
  for (const Write& w : writes) {
    SCOPED_TRACE(w.name);
    const std::string key = "ana-" + std::to_string(++n);
    const A args = w.args(*ana_);
    const std::string before = Everything();
    const Variant first = ana_->CallOnce(kRetMan, w.method, args, key);
    const std::string after = Everything();
    EXPECT_NE(before, after) << first.ToDebugString();  // it wrote
    const Variant again = ana_there_->CallOnce(kRetMan, w.method, args, key);
    EXPECT_EQ(Bytes(first), Bytes(again));
    EXPECT_EQ(after, Everything());
    // And on the first instance too.
    EXPECT_EQ(Bytes(first), Bytes(ana_->CallOnce(kRetMan, w.method, args, key)));
    EXPECT_EQ(after, Everything());
  }
  EXPECT_EQ("", LedgerProblems());
  // The lot item, without its key, is saved again: refused, it exists.
  EXPECT_NE("", ErrorOf(*ana_there_, kRetMan, "SetLotItRetiEst", LotItemSave(*ana_there_)));
}

// A key names one call: used again for another method it is refused, and
// reads are never recorded.
TEST_P(OnceTest, AKeyUsedForAnotherMethodIsRefusedAndReadsAreNotRecorded) {
  ana_->CallOnce(kRetMan, "SetAcaoRetiradaOp", Lock("EDICAO"), "k1");
  try {
    ana_there_->CallOnce(kRetMan, "SetInsuPrev", PlannedInputSave(*ana_there_), "k1");
    ADD_FAILURE() << "accepted";
  } catch (const rpc::ServerError& e) {
    EXPECT_EQ(rpc::ErrorCode::BadArguments, e.code());
    EXPECT_NE(std::string::npos, std::string(e.what()).find("SetAcaoRetiradaOp")) << e.what();
  }
  ana_->CallOnce(kRetMan, "GetInsuPrev", {"0001", kOrder, "A", "ANA"}, "k2");
  EXPECT_EQ("k1\n", Dump(Db().Query("SELECT DSIDCHAMADA FROM CHAMADA")));
}

// Keys expire with their ticket: the ticket's row gone, so are its keys.
TEST_P(OnceTest, KeysGoWithTheirTicket) {
  ana_->CallOnce(kRetMan, "SetAcaoRetiradaOp", Lock("EDICAO"), "k1");
  beto_->CallOnce(kRetMan, "SetAcaoRetiradaOp", {"0001", "", "0000000002", "A", "P100", "BETO", "EDICAO"}, "k1");
  EXPECT_EQ("2\n", Dump(Db().Query("SELECT COUNT(*) FROM CHAMADA")));
  Db().Exec("DELETE FROM TICKET WHERE CDOPERADOR = 'ANA'");
  EXPECT_EQ("BETO\n", Dump(Db().Query("SELECT T.CDOPERADOR FROM CHAMADA C JOIN TICKET T ON "
                                      "T.DSHASHTICKET = C.DSHASHTICKET")));
  EXPECT_EQ("1\n", Dump(Db().Query("SELECT COUNT(*) FROM CHAMADA")));
}

// The client logged in again with its ticket on another instance (its own
// died): the lock it held is its own there, its saves are not refused as
// locked by its own name, and it can take the lock again; another operator,
// or the same operator with another ticket (another terminal), is refused.
TEST_P(OnceTest, TheEditLockIsTheTicketsFromAnyOfItsSessions) {
  ASSERT_TRUE(ana_->Call(kRetMan, "SetAcaoRetiradaOp", Lock("EDICAO"))[0].IsNull());
  const std::string holder = Dump(Db().Query("SELECT NRSESSAO FROM TRAVAOP"));
  // A save checks the lock: made from the ticket's other session.
  const Variant saved = ana_there_->Call(kRetMan, "SetLotItRetiEst", LotItemSave(*ana_there_));
  for (const Variant& e : saved.AsArray()) EXPECT_FALSE(e.IsString() && e.AsString() == "OP_BLOQ");
  EXPECT_EQ("2\n", Dump(Db().Query("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDPRODUTO = 'P100'")));
  // Taken again there, it moves to that session.
  ASSERT_TRUE(ana_there_->Call(kRetMan, "SetAcaoRetiradaOp", Lock("EDICAO"))[0].IsNull());
  EXPECT_EQ(std::to_string(ana_there_->info().id) + "\n", Dump(Db().Query("SELECT NRSESSAO FROM TRAVAOP")));
  EXPECT_NE(holder, Dump(Db().Query("SELECT NRSESSAO FROM TRAVAOP")));
  EXPECT_EQ("OP_BLOQ", beto_->Call(kRetMan, "SetAcaoRetiradaOp",
                                   {"0001", "", kOrder, "A", "P100", "BETO", "EDICAO"})[0].AsString());
  auto ana_elsewhere = LoginAs("ANA", "ana1");
  EXPECT_EQ("OP_BLOQ", ana_elsewhere->Call(kRetMan, "SetAcaoRetiradaOp", Lock("EDICAO"))[0].AsString());
}

INSTANTIATE_TEST_SUITE_P(Backends, OnceTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
