// The server against hostile input on both backends: texts the database
// would read otherwise, password guessing, and what a refusal costs.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "kit/rpc/error.h"
#include "server/auth/password.h"
#include "server/db/pool.h"

namespace server::testing {
namespace {

constexpr const char* kRetMan = "ZUL47300.rdmRetMan";

class HardeningTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (!IsSkipped()) LoadFixture();
  }
  // A service with small throttle limits: two free failures, then 10 s
  // doubling to 40 s, a lock-out of 600 s at five failures of an operator;
  // from one address four free failures and a lock-out at eight.
  void UseSmallLimits() {
    options_.throttle.free_failures = 2;
    options_.throttle.base_delay_seconds = 10;
    options_.throttle.max_delay_seconds = 40;
    options_.throttle.lockout_failures = 5;
    options_.throttle.peer_free_failures = 4;
    options_.throttle.peer_lockout_failures = 8;
    options_.throttle.lockout_seconds = 600;
    service_ = MakeService(uri_, options_);
  }
  // "" on success, else "code" of the refusal; and whether exactly one
  // password was checked for it.
  std::string Login(const std::string& op, const std::string& password, const std::string& peer,
                    bool* checked = nullptr) {
    const auto before = auth::PasswordChecks();
    std::string out;
    try {
      service_->Login({op, password, ""}, peer);
    } catch (const rpc::ServerError& e) {
      out = std::string(rpc::WireName(e.code()));
    }
    if (checked) *checked = auth::PasswordChecks() == before + 1;
    return out;
  }
};

std::string Nul(std::string_view before = "", std::string_view after = "") {
  return std::string(before) + std::string(1, '\0') + std::string(after);
}

// PostgreSQL reads a bound text only up to its first NUL: "\0" would be the
// empty "list everything" key there. Refused on both backends alike.
TEST_P(HardeningTest, ATextHoldingANulIsRefused) {
  auto s = LoginAs("ANA", "ana1");
  struct Case {
    const char* method;
    kit::Variant::Array args;
    const char* error;
  } cases[] = {
      {"GetOrdemProd", {"0001", Nul(), "", "ANA"},
       "bad_arguments: GetOrdemProd: argumento 2 (NRORDPROD) contém o caractere nulo"},
      {"GetOrdemProd", {Nul("0001"), "", "", "ANA"},
       "bad_arguments: GetOrdemProd: argumento 1 (CDFILIAL) contém o caractere nulo"},
      {"GetOperador", {Nul("ANA", "X")}, "bad_arguments: GetOperador: argumento 1 (CDOPERADOR) contém o caractere nulo"},
      {"GetParamMaf", {Nul()}, "bad_arguments: GetParamMaf: argumento 1 (CDFILIAL) contém o caractere nulo"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, ErrorOf(*s, kRetMan, c.method, c.args)) << c.method;
  // The same call without the NUL is served.
  EXPECT_EQ("", ErrorOf(*s, kRetMan, "GetOrdemProd", {"0001", "", "", "ANA"}));
}

// Unknown operator, known with a wrong password: one Argon2id check each, so
// the refusal takes the same time and tells nothing of who exists.
TEST_P(HardeningTest, AnUnknownOperatorCostsThePasswordCheckAKnownOneDoes) {
  struct Case {
    const char* op;
    const char* password;
  } cases[] = {{"NINGUEM", "ana1"}, {"ANA", "errada"}, {"ZZZ", "x"}, {"BETO", "ana1"}};
  for (const Case& c : cases) {
    bool checked = false;
    EXPECT_EQ("login_failed", Login(c.op, c.password, "10.0.0.1:1", &checked)) << c.op;
    EXPECT_TRUE(checked) << c.op;
  }
}

std::string Params(const std::string& hash) { return hash.substr(0, hash.find('$', hash.find("m=")) + 1); }
constexpr const char* kStandard = "$argon2id$v=19$m=19456,t=2,p=1$";

// The stored hashes are brought to the standard cost as operators log in, so
// the dummy an unknown operator is checked against has that cost.
TEST_P(HardeningTest, TheDummyHashHasTheStandardCost) {
  EXPECT_EQ(kStandard, Params(auth::SharedDummyHash()));
  EXPECT_EQ(kStandard, Params(auth::DummyHashLike("no hash")));
  EXPECT_EQ(kStandard, Params(auth::HashPassword("x", auth::HashCost::Standard)));
  const std::string stored = auth::HashPassword("x", auth::HashCost::Interactive);
  EXPECT_EQ("$argon2id$v=19$m=65536,t=2,p=1$", Params(stored));
  EXPECT_EQ(Params(stored), Params(auth::DummyHashLike(stored)));
  EXPECT_NE(stored, auth::DummyHashLike(stored));
  EXPECT_FALSE(auth::VerifyPassword(auth::SharedDummyHash(), ""));
}

// A hash made at another cost still lets its operator in; once the password
// has matched it, whether at the login or checked from a session, the row
// holds a standard-cost hash of the same password, which a wrong password
// still does not match. A wrong password upgrades nothing.
TEST_P(HardeningTest, AnOutdatedHashIsUpgradedAfterTheRightPassword) {
  auto hash_of = [&](const char* op) {
    return Db().QueryValue("SELECT DSHASHSENHA FROM OPERADOR WHERE CDOPERADOR = ?", {op}).AsString();
  };
  enum Way { kLogin, kVerificaSenha, kAutoriza };
  struct Case {
    Way way;
    auth::HashCost cost;
    bool upgraded;
  } cases[] = {{kLogin, auth::HashCost::Interactive, true},      {kLogin, auth::HashCost::Minimum, true},
               {kLogin, auth::HashCost::Standard, false},        {kVerificaSenha, auth::HashCost::Interactive, true},
               {kVerificaSenha, auth::HashCost::Standard, false}, {kAutoriza, auth::HashCost::Interactive, true}};
  auto caio = LoginAs("CAIO", "caio3");
  auto beto = LoginAs("BETO", "beto2");  // whose routine asks for a confirmation
  for (const Case& c : cases) {
    const std::string trace = std::to_string(c.way) + "/" + std::to_string(static_cast<int>(c.cost));
    const std::string old_hash = auth::HashPassword("ana1", c.cost);
    // EX holds a copy of the same hash, which stays his.
    Db().Exec("UPDATE OPERADOR SET DSHASHSENHA = ? WHERE CDOPERADOR IN ('ANA', 'EX')", {old_hash});
    auto attempt = [&](const char* password) {
      switch (c.way) {
        case kLogin:
          return Login("ANA", password, "10.2.0.1:1").empty();
        case kVerificaSenha:
          return caio->Call("Kor.rdmAutoriza", "VerificaSenha", {"ANA", password}).AsBoolean();
        case kAutoriza:
          return beto->Call("Kor.rdmAutoriza", "Autoriza", {1, "ATUALIZA_ESTOQUE", "k", "ANA", password})[1]
                     .AsString() != "Operador ou senha de confirmação inválidos.";
      }
      return false;
    };
    EXPECT_FALSE(attempt("errada")) << trace;
    EXPECT_EQ(old_hash, hash_of("ANA")) << trace;
    EXPECT_TRUE(attempt("ana1")) << trace;
    const std::string new_hash = hash_of("ANA");
    EXPECT_EQ(c.upgraded, new_hash != old_hash) << trace;
    EXPECT_EQ(kStandard, Params(new_hash)) << trace;
    EXPECT_FALSE(auth::NeedsRehash(new_hash)) << trace;
    EXPECT_TRUE(auth::VerifyPassword(new_hash, "ana1")) << trace;
    EXPECT_FALSE(auth::VerifyPassword(new_hash, "errada")) << trace;
    // And from then on the new hash serves, and is not made again.
    EXPECT_FALSE(attempt("errada")) << trace;
    EXPECT_TRUE(attempt("ana1")) << trace;
    EXPECT_EQ(new_hash, hash_of("ANA")) << trace;
    EXPECT_EQ(old_hash, hash_of("EX")) << trace;
  }
  // BETO's row was upgraded by his own login only.
  EXPECT_EQ(kStandard, Params(hash_of("BETO")));
}

TEST_P(HardeningTest, WrongPasswordsOfAnOperatorAreHeldBackAndThenLockedOut) {
  UseSmallLimits();
  std::vector<std::string> steps;
  auto attempt = [&](const char* password, std::int64_t at) {
    now_ = 1718000000 + at;
    bool checked = false;
    // Each from an address of its own: only the operator's count acts here.
    std::string r = Login("ana", password, "10.0." + std::to_string(at / 250) + "." + std::to_string(at % 250) + ":1",
                          &checked);
    steps.push_back(std::to_string(at) + " " + password + ": " + (r.empty() ? "ok" : r) +
                    (checked ? " (checked)" : ""));
  };
  attempt("x1", 0);      // free
  attempt("x2", 1);      // free
  attempt("x3", 2);      // checked; the next waits 10 s
  attempt("ana1", 5);    // held back: even the right password
  attempt("x4", 12);     // checked; the next waits 20 s
  attempt("x5", 20);     // held back
  attempt("x5", 32);     // checked: the fifth failure locks for 600 s
  attempt("ana1", 200);  // locked: the right password is not checked
  attempt("ana1", 631);  // still locked
  attempt("ana1", 632);  // the lock-out has run out
  attempt("x6", 633);    // counts start over
  attempt("ana1", 634);
  EXPECT_EQ(
      "0 x1: login_failed (checked)\n"
      "1 x2: login_failed (checked)\n"
      "2 x3: login_failed (checked)\n"
      "5 ana1: forbidden\n"
      "12 x4: login_failed (checked)\n"
      "20 x5: forbidden\n"
      "32 x5: login_failed (checked)\n"
      "200 ana1: forbidden\n"
      "631 ana1: forbidden\n"
      "632 ana1: ok (checked)\n"
      "633 x6: login_failed (checked)\n"
      "634 ana1: ok (checked)\n",
      [&] {
        std::string t;
        for (auto& x : steps) t += x + "\n";
        return t;
      }());
  // Another operator is not held back by ANA's failures.
  EXPECT_EQ("", Login("BETO", "beto2", "10.0.0.2:1"));
}

TEST_P(HardeningTest, GuessesFromOneAddressLockTheAddressWhateverTheOperator) {
  UseSmallLimits();
  const char* ops[] = {"ANA", "BETO", "CAIO", "NINGUEM"};
  // Two failures per operator code: no operator is held back on its own.
  int n = 0;
  for (int round = 0; round < 2; ++round)
    for (const char* op : ops) {
      now_ += 100;
      EXPECT_EQ("login_failed", Login(op, "errada", "10.9.9.9:" + std::to_string(++n)));
    }
  // The eighth failure locked the address: the right password from it is
  // not checked, while the same operator from elsewhere logs in.
  now_ += 100;
  bool checked = true;
  EXPECT_EQ("forbidden", Login("CAIO", "caio3", "10.9.9.9:99", &checked));
  EXPECT_FALSE(checked);
  EXPECT_EQ("", Login("CAIO", "caio3", "10.0.0.7:1"));
  now_ += 601;
  EXPECT_EQ("", Login("CAIO", "caio3", "10.9.9.9:100"));
}

// VerificaSenha and Autoriza's confirming password test another operator's
// password from inside a session: counted as logins are.
TEST_P(HardeningTest, PasswordChecksInsideASessionAreThrottledToo) {
  UseSmallLimits();
  auto s = LoginAs("ANA", "ana1");
  std::string log;
  for (int i = 0; i < 6; ++i) {
    now_ += 1000 * (i < 5);  // the first five spread out: only the lock-out acts
    std::string e = ErrorOf(*s, "Kor.rdmAutoriza", "VerificaSenha", {"beto", "errada"});
    log += (e.empty() ? std::string("checked") : e) + "\n";
  }
  // Autoriza's confirmation of BETO shares his count.
  log += ErrorOf(*s, "Kor.rdmAutoriza", "Autoriza", {1, "ROTINA", "k", "BETO", "beto2"}) + "\n";
  EXPECT_EQ(
      "checked\nchecked\nchecked\nchecked\nchecked\n"
      "forbidden: VerificaSenha: senhas do operador BETO bloqueadas por tentativas erradas; tente de novo em 600 s\n"
      "forbidden: Autoriza: senhas do operador BETO bloqueadas por tentativas erradas; tente de novo em 600 s\n",
      log);
  // BETO's own login is locked out too, the right password included.
  EXPECT_EQ("forbidden", Login("BETO", "beto2", "10.0.0.3:1"));
  now_ += 601;
  EXPECT_EQ(kit::Variant(true), s->Call("Kor.rdmAutoriza", "VerificaSenha", {"BETO", "beto2"}));
}

// Checks and the rehashes that follow right passwords share the bound, two
// by default: with more, a burst of logins takes more memory.
TEST_P(HardeningTest, NoMorePasswordChecksRunAtOnceThanTheBound) {
  EXPECT_EQ(2, auth::MaxConcurrentChecks());
  options_.max_sessions_per_operator = 100;
  options_.throttle.free_failures = 100;  // every wrong guess is checked
  service_ = MakeService(uri_, options_);
  // Hashes that take a while to check (8 MiB, 3 passes; the interactive
  // cost), so that unbounded runs would overlap.
  struct Case {
    std::string hash;
    const char* password;
  } cases[] = {{auth::HashPassword("caio3", auth::HashCost::Interactive), "caio3"},
               {auth::DummyHashLike("$argon2id$v=19$m=8192,t=3,p=1$"), "errada"}};
  int refused = 0;
  for (const Case& c : cases) {
    Db().Exec("UPDATE OPERADOR SET DSHASHSENHA = ? WHERE CDOPERADOR = 'CAIO'", {c.hash});
    std::vector<std::thread> threads;
    std::atomic<int> in{0};
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&, i] {
        if (Login("CAIO", c.password, "10.1.0." + std::to_string(i) + ":1").empty()) ++in;
      });
    for (auto& t : threads) t.join();
    refused += 8 - in;
    // Upgraded by the right passwords only.
    EXPECT_EQ(c.password == std::string("errada"),
              auth::NeedsRehash(
                  Db().QueryValue("SELECT DSHASHSENHA FROM OPERADOR WHERE CDOPERADOR = 'CAIO'").AsString()))
        << c.password;
  }
  EXPECT_EQ(8, refused);  // all of the wrong ones, none of the right ones
  EXPECT_EQ(2, auth::PeakConcurrentChecks());
}

// Autoriza's confirming operator: an unknown code costs the check a known
// one with a wrong password does, as at the login.
TEST_P(HardeningTest, AutorizaChecksAPasswordForAnUnknownConfirmingOperatorToo) {
  auto beto = LoginAs("BETO", "beto2");
  struct Case {
    const char* confirmer;
    const char* password;
  } cases[] = {{"NINGUEM", "ana1"}, {"ANA", "errada"}, {"EX", "ex"}};
  for (const Case& c : cases) {
    const auto before = auth::PasswordChecks();
    auto r = beto->Call("Kor.rdmAutoriza", "Autoriza", {1, "ATUALIZA_ESTOQUE", "k", c.confirmer, c.password});
    EXPECT_EQ("N|Operador ou senha de confirmação inválidos.", r[0].AsString() + "|" + r[1].AsString()) << c.confirmer;
    EXPECT_EQ(before + 1, auth::PasswordChecks()) << c.confirmer;
  }
}

// A text longer than the column it names is refused before any statement,
// naming the argument; PostgreSQL answered its own "value too long" before
// and SQLite stored it.
TEST_P(HardeningTest, ATextLongerThanItsColumnIsRefusedNamingTheArgument) {
  auto s = LoginAs("ANA", "ana1");
  struct Case {
    const char* method;
    kit::Variant::Array args;
    const char* error;
  } cases[] = {
      {"GetPrxRetiEsto", {"00001"},
       "bad_arguments: GetPrxRetiEsto: argumento 1 (CDFILIAL) longo demais: 5 caracteres, a coluna comporta 4"},
      {"GetOperador", {"ANA-COM-NOME-LONGO"},
       "bad_arguments: GetOperador: argumento 1 (CDOPERADOR) longo demais: 18 caracteres, a coluna comporta 12"},
      {"DelMoviPesagem", {"0001", "0000000001", "AB", "ANA"},
       "bad_arguments: DelMoviPesagem: argumento 3 (NRSUBORDPROD) longo demais: 2 caracteres, a coluna comporta 1"},
      {"getVdTipoReti", {"ééé"},
       "bad_arguments: getVdTipoReti: argumento 1 (CDTIPORETI) longo demais: 3 caracteres, a coluna comporta 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, ErrorOf(*s, kRetMan, c.method, c.args)) << c.method;
  // Characters, not bytes, and blanks around a key aside.
  EXPECT_EQ("", ErrorOf(*s, kRetMan, "getVdTipoReti", {"éé"}));
  EXPECT_EQ("", ErrorOf(*s, kRetMan, "GetOperador", {"  ANA  "}));
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM SEQUENCIA WHERE CDFILIAL = '00001'").AsInteger());
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM MOVIPESAGEM WHERE NRSUBORDPROD = 'AB'").AsInteger());
}

// An operator's sessions on one instance are bounded; a session that ends
// gives its place back, and other operators are not held back.
TEST_P(HardeningTest, AnOperatorOpensNoMoreSessionsThanTheLimit) {
  options_.max_sessions_per_operator = 3;
  service_ = MakeService(uri_, options_);
  std::vector<std::unique_ptr<Session>> open;
  for (int i = 0; i < 3; ++i) open.push_back(LoginAs("ana", "ana1"));
  EXPECT_EQ("forbidden: Operação não permitida: o operador ANA já tem 3 sessões abertas neste servidor; feche uma "
            "delas antes de abrir outra",
            [&] {
              try {
                LoginAs("ANA", "ana1");
              } catch (const rpc::ServerError& e) {
                return std::string(rpc::WireName(e.code())) + ": " + e.what();
              }
              return std::string("logged in");
            }());
  EXPECT_EQ(3, Db().QueryValue("SELECT COUNT(*) FROM SESSAO WHERE CDOPERADOR = 'ANA'").AsInteger());
  EXPECT_NE(nullptr, LoginAs("BETO", "beto2"));
  open.pop_back();
  EXPECT_NE(nullptr, LoginAs("ANA", "ana1"));
  // A wrong password is told what any wrong password is: nothing of the count.
  EXPECT_EQ("login_failed", Login("ANA", "errada", "10.0.0.9:1"));
}

// A connection of the pool is waited for a bounded time, then refused with
// a clear text; once given back, it is lent again.
TEST_P(HardeningTest, ACallWaitsForAPoolConnectionOnlySoLong) {
  db::PoolOptions o;
  o.size = 2;
  o.wait = std::chrono::milliseconds(100);
  db::Pool pool(uri_, o);
  auto a = pool.Acquire(), b = pool.Acquire();
  std::string refused;
  try {
    pool.Acquire();
  } catch (const rpc::ServerError& e) {
    refused = e.what();
  }
  EXPECT_EQ("Erro no banco de dados: servidor ocupado: as 2 conexões com o banco estão em uso; tente de novo", refused);
  std::thread give_back([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    a = db::Pool::Lease();
  });
  auto c = pool.Acquire();
  give_back.join();
  EXPECT_EQ(1, c->QueryValue("SELECT 1").AsInteger());
  EXPECT_EQ(2u, pool.open());
}

// A write that waits on a row another transaction holds is cut short by the
// lock timeout (SQLite: the busy timeout) and told so, in words the operator
// can act on; nothing of it is written.
TEST_P(HardeningTest, AWriteKeptWaitingByAnotherTransactionIsToldTheDatabaseDidNotAnswerInTime) {
  options_.pool.connect.lock_timeout_ms = 300;
  options_.pool.connect.busy_timeout_ms = 300;
  service_ = MakeService(uri_, options_);
  auto s = LoginAs("ANA", "ana1");
  Db().Raw(Db().dialect().Begin(true));
  Db().set_in_transaction(true);
  Db().Exec("INSERT INTO TRAVAOP (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDOPERADOR, NRSESSAO, DTINICIO, DTEXPIRA) "
            "VALUES ('0001', '0000000001', 'A', 'BETO', 0, 0, 0)");
  const auto started = std::chrono::steady_clock::now();
  const std::string error =
      MessageOf(*s, kRetMan, "SetAcaoRetiradaOp", {"0001", "", "0000000001", "A", "P100", "ANA", "EDICAO"});
  const auto waited = std::chrono::steady_clock::now() - started;
  Db().Raw("ROLLBACK");
  Db().set_in_transaction(false);
  EXPECT_EQ("database: Erro no banco de dados: o banco de dados não respondeu a tempo; tente de novo", error);
  EXPECT_LT(waited, std::chrono::seconds(3));
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM TRAVAOP").AsInteger());
  // Free again, the same call is served.
  EXPECT_EQ("", ErrorOf(*s, kRetMan, "SetAcaoRetiradaOp", {"0001", "", "0000000001", "A", "P100", "ANA", "EDICAO"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, HardeningTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql),
                         BackendName);

}  // namespace
}  // namespace server::testing
