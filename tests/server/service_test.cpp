// Logins, sessions, tickets and the dispatcher's refusals.

#include <cmath>
#include <limits>
#include <set>

#include "harness.h"
#include "kit/rpc/contract.h"
#include "kit/rpc/error.h"
#include "server/service/dispatch.h"
#include "server/service/text.h"

namespace server::testing {
namespace {

// Puts logins and calls to the service on a loaded fixture and compares what it refuses, stores
// and answers. Refusals are compared as whole texts, a wire code followed by the message, so a
// change of wording fails here as surely as a change of code. The login tests look into SESSAO and
// TICKET to see what an attempt left behind; the call tests open a session with LoginAs and send
// it calls by module and method name. The last two tests walk the contract's list of methods,
// looking for one without a handler and one that was not called.
class ServiceTest : public ServerTest {
 protected:
  // A skip raised in the base SetUp only returns from that function, so IsSkipped has to be asked
  // here; without it LoadFixture would still run for a test already marked as skipped.
  void SetUp() override {
    ServerTest::SetUp();
    if (!IsSkipped()) LoadFixture();
  }
  // Turns the outcome of a login into text: "" when it was accepted, otherwise the code's wire
  // name, ": " and the message. The session of an accepted login is dropped at the end of the
  // statement, so the caller holds nothing. An exception other than rpc::ServerError passes
  // through and fails the test.
  std::string LoginError(Credentials c) {
    try {
      service_->Login(c, "test");
    } catch (const rpc::ServerError& e) {
      return std::string(rpc::WireName(e.code())) + ": " + e.what();
    }
    return "";
  }
};

// Follows one password login through the database: the SESSAO row lives as long as the session
// object, while the TICKET row is there to be redeemed by a later login.
TEST_P(ServiceTest, PasswordLoginOpensASessionRowAndIssuesATicket) {
  auto s = LoginAs("ana", "ana1");  // codes compare without regard to case
  EXPECT_EQ("ANA", s->info().operator_code);
  EXPECT_EQ("ANA LIMA", s->info().operator_name);
  EXPECT_EQ(64u, s->info().ticket.size());
  EXPECT_EQ("ANA\n", Dump(Db().Query("SELECT CDOPERADOR FROM SESSAO")));
  // Only the ticket's hash is stored.
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM TICKET WHERE DSHASHTICKET = ?", {s->info().ticket}).AsInteger());
  // Without this count the zero above would also hold if no ticket had been stored at all.
  EXPECT_EQ(1, Db().QueryValue("SELECT COUNT(*) FROM TICKET").AsInteger());
  // Destroying the session object is what closes it. The count that follows runs at once, so the
  // row must be gone by the time reset returns.
  s.reset();
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM SESSAO").AsInteger());
}

// Each attempt fails for another reason (wrong password, unknown operator, inactive operator, no
// secret, two secrets, an overlong code) and gets the same text, so the answer does not tell the
// caller which operator codes exist.
TEST_P(ServiceTest, WrongSecretsAllFailTheSameWay) {
  const std::string refused = "login_failed: Operador ou senha inválidos.";
  EXPECT_EQ(refused, LoginError({"ANA", "wrong", ""}));
  EXPECT_EQ(refused, LoginError({"NOBODY", "ana1", ""}));
  EXPECT_EQ(refused, LoginError({"EX", "ex", ""}));  // inactive
  EXPECT_EQ(refused, LoginError({"ANA", "", ""}));
  // The password is ANA's right one; a ticket given beside it makes the login fail instead of one
  // secret being preferred to the other.
  EXPECT_EQ(refused, LoginError({"ANA", "ana1", "also-a-ticket"}));
  // A code of 200 characters has to end in the ordinary refusal too, not in an error of its own.
  EXPECT_EQ(refused, LoginError({std::string(200, 'A'), "x", ""}));
  // Covers all the attempts above at once: a refused login leaves no session row.
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM SESSAO").AsInteger());
}

// A ticket takes the place of the password, which is then left empty. It is bound to the operator
// who got it and to a lifetime counted on the service's clock.
TEST_P(ServiceTest, TicketLoginWorksForItsOperatorUntilItExpires) {
  auto first = LoginAs("ANA", "ana1");
  const std::string ticket = first->info().ticket;
  first.reset();  // the ticket outlives the connection that got it
  auto second = service_->Login({"ANA", "", ticket}, "test");
  EXPECT_EQ("ANA", second->info().operator_code);
  // A login by ticket hands out no further ticket, so redeeming one does not start a new lifetime.
  EXPECT_TRUE(second->info().ticket.empty());
  EXPECT_NE("", LoginError({"BETO", "", ticket}));
  // now_ is the fixture's clock; moving it one second past the lifetime expires the ticket without
  // any waiting.
  now_ += options_.ticket_lifetime_seconds + 1;
  EXPECT_EQ("login_failed: Operador ou senha inválidos.", LoginError({"ANA", "", ticket}));
}

// One refused call: where it is sent, its arguments and the full text ErrorOf must give back. The
// arguments are variants, so the C++ type written in the table is the type the server sees: 12
// arrives as an integer, "12" as a text.
struct BadCall {
  const char* module;
  const char* method;
  kit::Variant::Array args;
  const char* error;
};

// The cases go from the outside in: the module, the method, the number of arguments, then the
// type, length, encoding and value of a single argument. Argument numbers in the messages count
// from 1.
TEST_P(ServiceTest, BadCallsAreRefusedWithTheirCodeAndDetail) {
  auto s = LoginAs("ANA", "ana1");
  // GetParametrosCodBar is a declared method of another module, so the lookup goes by the pair of
  // names. Nothing is converted to fit: 12 is refused as a text and "1,5" as a number. A 32-bit
  // argument ends at 2147483647, so 1 << 40 = 1099511627776 fails although it is an integer. The
  // literal "00\x80" "1" is split because a \x escape runs on over hex digits and would swallow
  // the 1.
  const std::vector<BadCall> cases = {
      {"ZUL47300.rdmNada", "GetParamMaf", {"0001"}, "unknown_module: ZUL47300.rdmNada"},
      {"ZUL47300.rdmRetMan", "GetNada", {}, "unknown_method: GetNada (ZUL47300.rdmRetMan)"},
      {"ZUL47300.rdmRetMan", "GetParametrosCodBar", {"0001"},
       "unknown_method: GetParametrosCodBar (ZUL47300.rdmRetMan)"},
      {"ZUL47300.rdmRetMan", "GetOrdemProd", {"0001", "", ""},
       "bad_arguments: GetOrdemProd espera 4 argumentos e recebeu 3"},
      {"ZUL47300.rdmRetMan", "GetProduto", {"0001"}, "bad_arguments: GetProduto espera 5 a 6 argumentos e recebeu 1"},
      {"ZUL47300.rdmRetMan", "GetOrdemProd", {"0001", 12, "", "ANA"},
       "bad_arguments: GetOrdemProd: argumento 2 (NRORDPROD) deve ser texto, recebeu integer"},
      {"KOR00000.rdmEstoque", "Arredond_Parametrizado", {"0001", "P100", "1,5"},
       "bad_arguments: Arredond_Parametrizado: argumento 3 (QUANTIDADE) deve ser número, recebeu string"},
      {"ZUL47300.rdmRetMan", "GetParamMaf", {std::string(5000, 'x')},
       "bad_arguments: GetParamMaf: argumento 1 (CDFILIAL) longo demais"},
      {"ZUL47300.rdmRetMan", "SetAcaoRetiradaOp", {"0001", "", "0000000001", "A", "P100", "ANA", "TRAVAR"},
       "bad_arguments: SetAcaoRetiradaOp: ação \"TRAVAR\" desconhecida (EDICAO ou DELETE)"},
      // Bytes that are no UTF-8 text: a lone continuation, a cut sequence,
      // an overlong "/", a surrogate.
      {"ZUL47300.rdmRetMan", "GetParamMaf", {"00\x80" "1"}, "bad_arguments: GetParamMaf: argumento 1 (CDFILIAL) não é um texto UTF-8 válido"},
      {"ZUL47300.rdmRetMan", "GetParamMaf", {"0001\xC3"}, "bad_arguments: GetParamMaf: argumento 1 (CDFILIAL) não é um texto UTF-8 válido"},
      {"ZUL47300.rdmRetMan", "GetParamMaf", {"\xC0\xAF"}, "bad_arguments: GetParamMaf: argumento 1 (CDFILIAL) não é um texto UTF-8 válido"},
      {"ZUL47300.rdmRetMan", "GetParamMaf", {"\xED\xA0\x80"}, "bad_arguments: GetParamMaf: argumento 1 (CDFILIAL) não é um texto UTF-8 válido"},
      {"KOR00000.rdmEstoque", "Arredond_Parametrizado", {"0001", "P100", std::numeric_limits<double>::quiet_NaN()},
       "bad_arguments: Arredond_Parametrizado: argumento 3 (QUANTIDADE) deve ser um número finito"},
      {"KOR00000.rdmEstoque", "Arredond_Parametrizado", {"0001", "P100", -std::numeric_limits<double>::infinity()},
       "bad_arguments: Arredond_Parametrizado: argumento 3 (QUANTIDADE) deve ser um número finito"},
      {"Kor.rdmAutoriza", "Autoriza", {1e300, "ATUALIZA_ESTOQUE", "x"},
       "bad_arguments: Autoriza: argumento 1 (NRTIPOAUT) deve ser número inteiro de 32 bits, recebeu double"},
      {"Kor.rdmAutoriza", "Autoriza", {18.5, "ATUALIZA_ESTOQUE", "x"},
       "bad_arguments: Autoriza: argumento 1 (NRTIPOAUT) deve ser número inteiro de 32 bits, recebeu double"},
      {"Kor.rdmAutoriza", "Autoriza", {std::int64_t{1} << 40, "ATUALIZA_ESTOQUE", "x"},
       "bad_arguments: Autoriza: argumento 1 (NRTIPOAUT) deve ser número inteiro de 32 bits, recebeu integer"},
  };
  // EXPECT, not ASSERT, lets the table run to its end, so one failure does not hide the others.
  // The cases share one session, which must still answer after each refusal; the call below relies
  // on that.
  for (const auto& c : cases) EXPECT_EQ(c.error, ErrorOf(*s, c.module, c.method, c.args)) << c.method;
  // Names are matched without regard to case, as late-bound calls are.
  EXPECT_TRUE(s->Call("zul47300.RDMRETMAN", "getparamMAF", {"0001"}).IsArray());
}

// BETO is logged in and each refused call names ANA. The operator is checked wherever the method
// has it among its arguments: fourth, first, and sixth in the calls below.
TEST_P(ServiceTest, AnOperatorArgumentNamingSomeoneElseIsForbidden) {
  auto s = LoginAs("BETO", "beto2");
  EXPECT_EQ("forbidden: GetOrdemProd: o operador \"ANA\" não é o operador da sessão",
            ErrorOf(*s, kRetMan, "GetOrdemProd", {"0001", "", "", "ANA"}));
  EXPECT_EQ("forbidden: GetOperador: o operador \"ANA\" não é o operador da sessão",
            ErrorOf(*s, kRetMan, "GetOperador", {"ANA"}));
  // The fifth argument names the session's own operator, so the refusal has to come from the
  // sixth, the one GetProduto's callers may leave out.
  EXPECT_EQ("forbidden: GetProduto: o operador \"ANA\" não é o operador da sessão",
            ErrorOf(*s, kRetMan, "GetProduto", {"0001", "0000000001", "A", "", "BETO", "ANA"}));
  EXPECT_EQ("forbidden: SetAcaoRetiradaOp: o operador \"ANA\" não é o operador da sessão",
            ErrorOf(*s, kRetMan, "SetAcaoRetiradaOp", {"0001", "", "0000000001", "A", "P100", "ANA", "EDICAO"}));
  // ErrorOf gives "" when the call goes through: "beto" in lower case is still the operator BETO.
  EXPECT_EQ("", ErrorOf(*s, kRetMan, "GetOrdemProd", {"0001", "", "", "beto"}));
}

// The server serves exactly the contract: every method it declares has a
// handler, and no handler answers a name the contract does not declare.
TEST(Dispatch, EveryContractMethodIsBoundToAHandler) {
  // The names are gathered in one string so that a single failed comparison shows all the unbound
  // methods.
  std::string unbound;
  // The loop must take references: b.contract is compared with &m, the address of the contract's
  // own record, and a copy would have another address. The comparison also catches a binding
  // attached to a different method's record.
  for (const rpc::contract::Method& m : rpc::contract::Methods()) {
    const BoundMethod& b = FindMethod(m.module, m.name);
    if (b.contract != &m || !b.handler) unbound += std::string(m.name) + " ";
  }
  EXPECT_EQ("", unbound);
  // The loop above finds a binding for each declared method; with equal counts no room is left for
  // an extra one.
  EXPECT_EQ(rpc::contract::Methods().size(), Bindings().size());
}

// Each method answers what the contract declares (packets with every field
// of their layouts); the table calls every method, so a new one must be
// added here.
TEST_P(ServiceTest, EveryAnswerHasTheShapeTheContractDeclares) {
  auto s = LoginAs("ANA", "ana1");
  auto input = Db().QueryRow("SELECT NRRETEST, NRSEQRETPROD, CDPRODUTO FROM ITRETIRADAEST WHERE NRORDPROD = ? "
                             "ORDER BY CDPRODUTO",
                             {"0000000001"});
  ASSERT_FALSE(input.empty());
  const std::string ret = input[0].AsString(), seq = input[1].AsString(), product = input[2].AsString();
  std::vector<std::pair<std::string_view, kit::Variant::Array>> calls = {
      {"GetParamMaf", {"0001"}},
      {"GetParaman", {"0001"}},
      {"getPermissao", {"", "IINP"}},
      {"Utiliza_NmProd_Codificado", {"ANA"}},
      {"GetOperador", {"ANA"}},
      {"GetOrdemProd", {"0001", "", "", "ANA"}},
      {"GetParamFilial", {"0001", "0000000001", "A", "P300", "PF1", "PL1", "ANA", "N"}},
      {"GetInsuPrev", {"0001", "0000000001", "A", "ANA"}},
      {"GetLotItRetiEst", {"0001", ret, seq, product, "N"}},
      {"GetOrdProdPed", {"0001", "0000000001", "A", "P101"}},
      {"GetVerifEvol", {"0001", "1"}},
      {"GetEtapaProd", {"0001", "0000000001", "A", ""}},
      {"GetProduto", {"0001", "0000000001", "A", "", "ANA"}},
      {"GetExisRetDev", {"0001", ret, seq, product}},
      {"MarcaItem", {s->Call(kRetMan, "GetInsuPrev", {"0001", "0000000001", "A", "ANA"}), "PF1", "P300"}},
      {"GetPrxRetiEsto", {"0001"}},
      {"GetSeqItemRetEst", {"0001", "0000000003", kit::DateTime{45000}, "0000000001", "", "", "", "A", ""}},
      {"SetUp_RetiradaEsto", {"", "", kit::DateTime{45000}, "0001", ret, "0000000001", ""}},
      {"SetInsuPrev", {kit::DataPacket{}, ""}},
      {"AtuRetirada", {"PL1", "0001", product, "P300", "PF1", "", 1.0, ret, seq, "ANA", "N", ""}},
      {"getVdTipoReti", {"01"}},
      {"DelMoviPesagem", {"0001", "0000000001", "A", "ANA"}},
      {"SetAcaoRetiradaOp", {"0001", ret, "0000000001", "A", product, "ANA", "EDICAO"}},
      {"LiberaRetiradaOp", {"0001", ret, "0000000001", "A", "ANA"}},
      {"GetPesqEstMP", {"0001", "P300", "PL1", kit::DateTime{45000}, "", "", "", "", "P100", "N"}},
      {"GetPesqEstMPPlano", {"0001", "P300", "PL1", kit::DateTime{45000}, "", "", "", "", "P300", "N"}},
      {"GetPosiEstoqClie", {"0001", "P101", "C1"}},
      {"GetPesqLoteRet", {"0001", "0000000001", "A", "P100", "", "", "", ""}},
      {"GetProdFili", {"0001", "P100"}},
      {"GetUtLoteProd", {"0001", "P100"}},
      {"GetVerifSubLote", {"0001", "0000000001", "A"}},
      {"getTeorLote", {"0001", "L1", "0001", "P100"}},
      {"Vd_QuantRet", {"0001", "0000000001", "A", "P100", "000001", "000001", "L1", "0001"}},
      {"Vd_QuantDev", {"0001", ret, product, "L1", "0001"}},
      {"GetMovePerda", {"0001", ret, seq}},
      {"Verifica_Acesso", {"0001", "ANA", "000001", "000001"}},
      {"GetSeqRetLote", {"0001", ret, seq, product, "L1", "0001", "000001", "000001", "R"}},
      {"GetPK_Retirada", {"0001", ret, seq, product, "L1", "0001", "000001", "000001", "R", "002"}},
      {"GetEstoque", {"P100", "L1", "0001", "000001", "000001", kit::DateTime{45000}}},
      {"SetLotItRetiEst", {kit::DataPacket{}, "0001", ret, seq, product, "", "", "0000000001A", "R", 0.0, "N", "ANA",
                           kit::DateTime{45000}}},
      {"GetItLanctoEst", {"0001", "0000000001", "ANA"}},
      {"SetUpItLancEst", {"0001", "0000000001", "0001", "0001", "P100", kit::DateTime{1}, kit::DateTime{100000}, "N"}},
      {"GetEvolEstq", {"0001", "0000000001", "A"}},
      {"SetDtLanc", {s->Call(kRetMan, "GetInsuPrev", {"0001", "0000000001", "A", "ANA"}), kit::DateTime{45000}, "0001"}},
      {"GetProdCompl", {"0001", "0000000001", "A", "ANA"}},
      {"GetPosiEstoq", {"0001", "P100", "P300"}},
      {"GetParametrosCodBar", {"0001"}},
      {"Arredond_Parametrizado", {"0001", "P100", 1.23456}},
      {"VerificaSenha", {"BETO", "beto2"}},
      {"Autoriza", {18, "ATUALIZA_ESTOQUE", "00010000000001A"}},
      {"setGravaProd", {kit::DataPacket{}, "0000000001", "A", ret, seq, product, "0001", "N", "ANA"}},
      {"GetProdCodBar", {"0001", "G", "17891000100018", ""}},
      {"getEmbProporcional", {"0001", "P300", "PF1", product}},
      {"recalcQtEmbalagem", {product, "0001", ret, seq, 2.0, "", "", "", ""}},
      {"getMaxInsumo", {"0001", "0000000001", "A"}},
      {"GetCalculaInsumos", {"0001", "0000000001", "A", "P300", "PF1", "PL1", "ANA", "N"}},
  };
  // The tools: a return of the resin's lot, and the water replaced by the
  // pigment, which the operator may do here.
  Db().Exec("INSERT INTO OPERALMOX (CDOPERADOR, CDFILIAL, CDALMOXARIFE) VALUES ('ANA', '0001', '000001')");
  Db().Exec("INSERT INTO OPERLOCAL (CDOPERADOR, CDFILIAL, CDALMOXARIFE, CDLOCALESTOQ) "
            "VALUES ('ANA', '0001', '000001', '000001')");
  Db().Exec("INSERT INTO PRODSUBST (CDPRODUTO, CDPRODSUBST, VRFATORSUBST) VALUES ('P104', 'P101', 1)");
  auto water = Db().QueryRow("SELECT NRRETEST, NRSEQRETPROD, QTPRERETPROD, DTRETPROD, CDETAPAPROD "
                             "FROM ITRETIRADAEST WHERE NRORDPROD = '0000000001' AND CDPRODUTO = 'P104'");
  ASSERT_FALSE(water.empty());
  kit::DataPacket marked = s->Call(kRetMan, "getSubProd", {"P104", "ANA"}).AsPacket();
  ASSERT_EQ(1u, marked.rows.size());
  marked.rows[0][0] = kit::Variant("S");
  marked.rows[0][5] = kit::Variant(2.0);
  calls.insert(calls.end(),
               {{"GetHerancaLote", {"0001", "0000000001", "A"}},
                {"SetIns_LotItRetEst", {"0001", ret, seq, product, "000001", "000001", "L1", "0001", "R", 1.0, 1.0,
                                        1.0, kit::DateTime{std::floor(LocalDays(now_))}}},
                {"getSubProd", {"P104", "ANA"}},
                {"trocaInsumo", {kit::Variant(marked), "P104", "0001", water[0].AsString(), water[1].AsString(),
                                 water[2].AsFloat(), kit::DateTime{water[3].AsFloat()}, "01", "0000000001", "A",
                                 water[4].AsString(), "PF1"}}});
  std::string faults;
  std::set<std::string_view> called;
  auto run = [&](const std::vector<std::pair<std::string_view, kit::Variant::Array>>& list) {
    for (const auto& [name, args] : list) {
      const rpc::contract::Method* m = nullptr;
      for (auto module : {kRetMan, kEstoque, kAutoriza})
        if (!m) m = rpc::contract::Find(module, name);
      ASSERT_NE(m, nullptr) << name;
      std::string fault = rpc::contract::AnswerFault(*m, s->Call(m->module, m->name, args));
      if (!fault.empty()) faults += fault + "\n";
      called.insert(m->name);
    }
  };
  run(calls);
  // The stock update last: it posts the order's inputs, which the writes
  // above need open, and its list is read after them.
  run({
      {"GetValidaRetirada",
       {"0001", ret, "0000000001", "A", s->Call(kRetMan, "GetInsuPrev", {"0001", "0000000001", "A", "ANA"})}},
      {"GetCountProdRet", {"0001", "0000000001", "A"}},
      {"GetVdEvolEstq", {"0001", "0000000001", "A"}},
      {"GetVdQtPrevDifMov", {"0001", ret, product, seq}},
      {"GetAtualEstoq",
       {"0001", "Lanc. referente à OP 0000000001\\A",
        s->Call(kRetMan, "MarcaItem", {s->Call(kRetMan, "GetInsuPrev", {"0001", "0000000001", "A", "ANA"}), "PF1",
                                       "P300"})[0],
        "0000000001", "A", "QtMov<QtREt", "Produto", "DATA", "Lote", "ANALISE", "ANAPROD", "N_LIB", "ANA",
        "DEVOLU>RETIRADA", "INSP_PEN", "nao_permitida", "lotes"}},
      {"DataSemiacabado", {"0000000001", "A", "0001", "P300", "PF1", product}},
  });
  EXPECT_EQ("", faults);
  std::string not_called;
  for (const auto& m : rpc::contract::Methods())
    if (!called.count(m.name)) not_called += std::string(m.name) + " ";
  EXPECT_EQ("", not_called);
}

// Runs each TEST_P above once per backend; the Dispatch test is a plain TEST, needs no database
// and runs once.
INSTANTIATE_TEST_SUITE_P(Backends, ServiceTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
