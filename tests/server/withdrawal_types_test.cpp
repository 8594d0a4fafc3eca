// getVdTipoReti: the withdrawal type a planned input names, on both backends.

#include "harness.h"
#include "server/service/dispatch.h"

namespace server::testing {
namespace {

// Adds a withdrawal-only and a return-only type to the fixture, logs in as ANA and compares the
// packet getVdTipoReti returns, fields and rows, with the expected text for known, unknown,
// unpadded and empty codes.
class WithdrawalTypesTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    LoadFixture();
    // Together with the fixture's 01, of kind A, these give one type for each movement kind the
    // test expects: A, R and D.
    Db().Exec("INSERT INTO TIPORETI (CDTIPORETI, NMTIPORETI, IDTIPOMOVI) VALUES (?, ?, ?)",
              {"02", "SO RETIRADA", "R"});
    Db().Exec("INSERT INTO TIPORETI (CDTIPORETI, NMTIPORETI, IDTIPOMOVI) VALUES (?, ?, ?)",
              {"03", "SO DEVOLUCAO", "D"});
    ana_ = LoginAs("ANA", "ana1");
  }
  std::unique_ptr<Session> ana_;
};

TEST_P(WithdrawalTypesTest, AnswersTheTypeWithItsMovementKindAndNothingForAnUnknownCode) {
  struct Case {
    const char* code;
    const char* rows;
  };
  const Case cases[] = {
      {"01", "01|NORMAL|A\n"}, {"02", "02|SO RETIRADA|R\n"}, {"03", "03|SO DEVOLUCAO|D\n"},
      // The screen pads before asking; the server matches exactly.
      {"2", ""},               {"99", ""},                   {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto p = ana_->Call(kRetMan, "getVdTipoReti", {c.code}).AsPacket();
    // Checked for unknown codes too: an empty answer still carries its three field names.
    EXPECT_EQ("CDTIPORETI,NMTIPORETI,IDTIPOMOVI", FieldNames(p));
    EXPECT_EQ(c.rows, Dump(p));
  }
}

// An empty code is a valid question with an empty answer; a missing argument is an error.
TEST_P(WithdrawalTypesTest, RefusesACallWithoutTheCode) {
  EXPECT_EQ("bad_arguments: getVdTipoReti espera 1 argumentos e recebeu 0",
            ErrorOf(*ana_, kRetMan, "getVdTipoReti", {}));
}

INSTANTIATE_TEST_SUITE_P(Backends, WithdrawalTypesTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql),
                         BackendName);

}  // namespace
}  // namespace server::testing
