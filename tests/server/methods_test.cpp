// The remote methods against the fixture plant: answers, layouts and rules.

#include <cmath>

#include "harness.h"
#include "server/service/dispatch.h"
#include "server/service/text.h"

namespace server::testing {
namespace {

// Calls the remote methods by module and method name through a logged-in session and compares
// field names, dumped rows and error texts with values that follow from the fixture, once on
// SQLite and once on PostgreSQL. SetUp loads the fixture and logs ANA in, and Ana() sends its
// calls through her session; tests that need other rights log in BETO or CAIO too. Several tests
// also go to the tables through Db(), to set up a state or to read what a call wrote. The expected
// strings spell out fixture rows, so a change to the fixture has to be carried over here.
class MethodsTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A skip raised in the base SetUp only leaves that function, so it has to be tested again here
    // before the fixture is loaded and ANA logs in.
    if (IsSkipped()) return;
    LoadFixture();
    ana_ = LoginAs("ANA", "ana1");
    // Whole days only: floor drops the time of day, so 45000.75 becomes 45000 and today_ - 5 or
    // today_ + 100 is a plain date that can be compared with stored dates.
    today_ = std::floor(LocalDays(now_));
  }
  kit::Variant Ana(std::string_view module, std::string_view method, const kit::Variant::Array& args) {
    return ana_->Call(module, method, args);
  }
  std::unique_ptr<Session> ana_;
  double today_ = 0;
};

TEST_P(MethodsTest, ModuleAndProductionParameters) {
  auto maf = Ana(kRetMan, "GetParamMaf", {"0001"});
  // ASSERT rather than EXPECT, because the lines below index the array and must not run on a
  // shorter answer.
  ASSERT_EQ(2u, maf.size());
  EXPECT_EQ("CDSETORPROD,NMSETOR,CDTIPORETI,NMTIPORETI,NRRETMAXLOT,IDALTERAPCPRET,NRCASASRET",
            FieldNames(maf[0].AsPacket()));
  EXPECT_EQ("0001|FABRICACAO|01|NORMAL|3|S|3\n", Dump(maf[0].AsPacket()));
  EXPECT_EQ(kit::Variant::Type::DateTime, maf[1].type());
  // The second element is the server's local time. It can equal the test's value only when the
  // service takes its time from the same now_, not from a clock that runs on during the test.
  EXPECT_DOUBLE_EQ(LocalDays(now_), maf[1].AsDateTime().days);
  auto paraman = Ana(kRetMan, "GetParaman", {"0001"}).AsPacket();
  EXPECT_EQ(18u, paraman.fields.size());
  EXPECT_EQ("S|N|S\n", Dump(paraman, {"IDALTERARETI", "IDRECALCINSUMO", "IDCODBARRA"}));
  // A code without a parameter row gives a packet with no rows, which Dump renders as an empty
  // string, and not an error.
  EXPECT_EQ("", Dump(Ana(kRetMan, "GetParaman", {"0002"}).AsPacket()));
}

TEST_P(MethodsTest, GetOrdemProdListsOpenOrdersNewestFirstAndNamedOrdersInAnySituation) {
  // The arguments are branch, order, sub-order and operator. With the order blank, situations 1
  // and 2 are listed, and order 0000000003, in situation 3, is left out.
  auto open = Ana(kRetMan, "GetOrdemProd", {"0001", "", "", "ANA"}).AsPacket();
  EXPECT_EQ(
      "ORDPROD,CDFILIAL,NRORDPROD,NRSUBORDPROD,CDPRODUTO,CDPROCFABRIC,NMPRODUTO,DTGERORDPROD,NRLOTEESTQ,CDPLANPRODOP,"
      "IDORDPRODCON,IDSITORDPROD,NRSUBLOTE,NRSEQRELAC",
      FieldNames(open));
  // Newest first goes by DTGERORDPROD: order 0000000002 dates from yesterday and precedes
  // 0000000001, which is five days old, although its number is higher.
  EXPECT_EQ("0000000002A|0000000002|1|" + FormatDate(today_ - 1) + "|0000000077\n" +
                "0000000001A|0000000001|2|" + FormatDate(today_ - 5) + "|null\n",
            Dump(open, {"ORDPROD", "NRORDPROD", "IDSITORDPROD", "DTGERORDPROD", "NRSEQRELAC"}));
  EXPECT_EQ("0000000003|A|3|B1|0001|BASE\n",
            Dump(Ana(kRetMan, "GetOrdemProd", {"0001", "0000000003", "", "ANA"}).AsPacket(),
                 {"NRORDPROD", "NRSUBORDPROD", "IDSITORDPROD", "NRLOTEESTQ", "NRSUBLOTE", "NMPRODUTO"}));
  // The sub-order matches without regard to case: "a" finds the stored A, while B, which this
  // order does not have, finds nothing.
  EXPECT_EQ("0000000003\n", Dump(Ana(kRetMan, "GetOrdemProd", {"0001", "0000000003", "a", "ANA"}).AsPacket(),
                                 {"NRORDPROD"}));
  EXPECT_EQ("", Dump(Ana(kRetMan, "GetOrdemProd", {"0001", "0000000003", "B", "ANA"}).AsPacket()));
  EXPECT_EQ("", Dump(Ana(kRetMan, "GetOrdemProd", {"0001", "0000000009", "", "ANA"}).AsPacket()));
}

// A sub-order typed without an order names no order: listing the open
// orders of that sub-order would fill the screen from some other order.
TEST_P(MethodsTest, GetOrdemProdWithASubOrderButNoOrderListsNothing) {
  auto none = Ana(kRetMan, "GetOrdemProd", {"0001", "", "A", "ANA"}).AsPacket();
  // Even without rows the answer carries the same fields in the same order as a filled one.
  EXPECT_EQ(FieldNames(Ana(kRetMan, "GetOrdemProd", {"0001", "", "", "ANA"}).AsPacket()), FieldNames(none));
  EXPECT_EQ("", Dump(none));
}

TEST_P(MethodsTest, GetInsuPrevCarriesEveryPlannedInputFieldInProductOrder) {
  auto p = Ana(kRetMan, "GetInsuPrev", {"0001", "0000000001", "A", "ANA"}).AsPacket();
  EXPECT_EQ(
      "CDFILIAL,NRRETEST,NRSEQRETPROD,NMETAPAPROD,CDETAPAPROD,NMPRODUTO,SGUNIDADE,QTPRERETPROD,DTRETPROD,NMSETOR,"
      "NMCENTCUST,NMTIPORETI,CDPRODUTO,NRORDPROD,CDSETOR,CDCENTCUST,CDARVPROD,IDCHECK,NRLANCESTQ,CDTIPORETI,"
      "NRSUBORDPROD,IDPESPRODRET,IDEVOLESTOQ,IDPRODPROD,IDCALC,IDPRODAGUA,IDAGUARETIRADA,IDTIPOMOVI,VRPROPORINSU,"
      "CDTIPOINSU,IDTEOROBRIG,DSFASE,NRREQUESTO",
      FieldNames(p));
  // Stops the test before the lookups by position below: field 8 is DTRETPROD and field 5 is
  // NMPRODUTO, counting from 0, so a field added ahead of them shifts both.
  ASSERT_EQ(33u, p.fields.size());
  EXPECT_EQ(kit::FieldType::DateTime, p.fields[8].type);
  EXPECT_EQ(250, p.fields[5].size);
  // Quantities are the stage input per unit times the 200 to make.
  EXPECT_EQ("P100|RESINA|100|DISPERSAO|0001|FABRICACAO|PRODUCAO|N|A|S|N|FASE 1\n"
            "P101|PIGMENTO|50|DISPERSAO|0002|FABRICACAO|PRODUCAO|N|A|N|N|FASE 1\n"
            "P104|AGUA|50|MOAGEM|0001|null|null|N|A|N|S|FASE 2\n",
            Dump(p, {"CDPRODUTO", "NMPRODUTO", "QTPRERETPROD", "NMETAPAPROD", "NRSEQRETPROD", "NMSETOR", "NMCENTCUST",
                     "IDCHECK", "IDTIPOMOVI", "IDTEOROBRIG", "IDPRODAGUA", "DSFASE"}));
  // An operator who reads coded names gets the fantasy names.
  auto beto = LoginAs("BETO", "beto2");
  // The same call for the same order, with the same rows in the same order; only the name column
  // differs, RES standing where ANA reads RESINA.
  EXPECT_EQ("RES\nPIG\nH2O\n",
            Dump(beto->Call(kRetMan, "GetInsuPrev", {"0001", "0000000001", "A", "BETO"}).AsPacket(), {"NMPRODUTO"}));
  // The flag has to agree with the names just read: true for BETO, false for ANA, who got the full
  // names.
  EXPECT_TRUE(beto->Call(kRetMan, "Utiliza_NmProd_Codificado", {"BETO"}).AsBoolean());
  EXPECT_FALSE(Ana(kRetMan, "Utiliza_NmProd_Codificado", {"ANA"}).AsBoolean());
}

TEST_P(MethodsTest, GetParamFilialAnswersFourPackets) {
  auto r = Ana(kRetMan, "GetParamFilial", {"0001", "0000000001", "A", "P300", "PF1", "PL1", "ANA", "N"});
  ASSERT_EQ(4u, r.size());
  EXPECT_EQ("S|N|S|S|S|S|5|N|0\n", Dump(r[0].AsPacket()));
  EXPECT_EQ(3u, r[1].AsPacket().rows.size());
  // The third packet has no rows here but still declares its one field.
  EXPECT_EQ("IDEVOLESTOQ", FieldNames(r[2].AsPacket()));
  EXPECT_EQ("", Dump(r[2].AsPacket()));
  EXPECT_EQ("S|10|N|0|N|S|S|S\n", Dump(r[3].AsPacket()));
}

TEST_P(MethodsTest, GetLotItRetiEstCarriesTheLotItemLayoutWithNamesAndLotData) {
  auto inputs = Ana(kRetMan, "GetInsuPrev", {"0001", "0000000001", "A", "ANA"}).AsPacket();
  // The keys are read from the answer instead of being written out. Row 0 is P100, the first in
  // product order, so they belong to the product passed in the next call.
  const auto ret = inputs.Value(0, "NRRETEST").AsString(), seq = inputs.Value(0, "NRSEQRETPROD").AsString();
  auto p = Ana(kRetMan, "GetLotItRetiEst", {"0001", ret, seq, "P100", ""}).AsPacket();
  ASSERT_EQ(27u, p.fields.size());
  EXPECT_EQ(
      "CDFILIAL,NRRETEST,NRSEQRETPROD,CDPRODUTO,IDTPRETEST,CDALMOXARIFE,DTLANCRETDEV,DSALMOXARIFE,CDLOCALESTOQ,"
      "DSLOCALESTOQ,NRLOTEESTQ,NRSUBLOTE,VRAPROVPROD,QTRETPROD,QTDEVRETPROD,QTEXTRETPROD,QTREJRETPROD,QTRETLIQPROD,"
      "NRLANCESTQ,NRSEQUITEM,NRSEQRETLOTE,VRAPROVPRODRET,CDOPERADORRETI,DTRETIRADA,DTVALILOTE,IDMANUAL,IDTEOROBRIG",
      FieldNames(p));
  EXPECT_EQ("R|MATERIA-PRIMA|RUA 1|L1|98|100|001|ANA|S\n",
            Dump(p, {"IDTPRETEST", "DSALMOXARIFE", "DSLOCALESTOQ", "NRLOTEESTQ", "VRAPROVPROD", "QTRETLIQPROD",
                     "NRSEQRETLOTE", "CDOPERADORRETI", "IDTEOROBRIG"}));
  EXPECT_DOUBLE_EQ(today_ + 100, p.Value(0, "DTVALILOTE").AsDateTime().days);
  // The keys of a planned input are never open: a blank key finds nothing.
  EXPECT_EQ("", Dump(Ana(kRetMan, "GetLotItRetiEst", {"0001", "", "", "", ""}).AsPacket()));
}

TEST_P(MethodsTest, CustomerLinkOnlyForInputsTheCustomerSupplies) {
  auto p = Ana(kRetMan, "GetOrdProdPed", {"0001", "0000000001", "A", "P101"}).AsPacket();
  EXPECT_EQ("CDFILIAL,NRPEDIDO,NRITEMPED,NRORDPROD,NRSUBORDPROD,CDPRODUTO,QTPRODTERC,CDCLIENTE,NMRAZSOCCLIE",
            FieldNames(p));
  EXPECT_EQ("0001|PED1|0001|0000000001|A|P101|200|C1|CLIENTE UM\n", Dump(p));
  // P100 is an input of the same order but has no customer behind it, so it gives no row; P101 is
  // tied to item 0001 of PED1.
  EXPECT_EQ("", Dump(Ana(kRetMan, "GetOrdProdPed", {"0001", "0000000001", "A", "P100"}).AsPacket()));
}

TEST_P(MethodsTest, StagesAndProductsOfTheOrdersProcess) {
  // A blank last argument asks for all stages and a stage code narrows the answer to one. MOAGEM
  // has no sector and is still listed, with nulls, so a missing sector must not drop its stage.
  EXPECT_EQ("0000000010|DISPERSAO|0001|FABRICACAO\n0000000020|MOAGEM|null|null\n",
            Dump(Ana(kRetMan, "GetEtapaProd", {"0001", "0000000001", "A", ""}).AsPacket()));
  EXPECT_EQ("0000000020|MOAGEM|null|null\n",
            Dump(Ana(kRetMan, "GetEtapaProd", {"0001", "0000000001", "A", "0000000020"}).AsPacket()));
  // The last argument can be left out: this call passes six, the ones below five. The fourth
  // filters by CDARVPROD, not by product code, so 01.001.0002 finds P101 and an unknown value
  // finds no rows.
  auto all = Ana(kRetMan, "GetProduto", {"0001", "0000000001", "A", "", "ANA", "ANA"}).AsPacket();
  EXPECT_EQ("01.001.0001|RESINA|KG|P100|PF1|100\n01.001.0002|PIGMENTO|KG|P101|PF1|50\n01.003.0001|AGUA|KG|P104|PF1|50\n",
            Dump(all, {"CDARVPROD", "NMPRODUTO", "SGUNIDADE", "CDPRODUTO", "CDPROCFABRIC", "QUANTIDADE"}));
  EXPECT_EQ("P101\n", Dump(Ana(kRetMan, "GetProduto", {"0001", "0000000001", "A", "01.001.0002", "ANA"}).AsPacket(),
                           {"CDPRODUTO"}));
  EXPECT_EQ("", Dump(Ana(kRetMan, "GetProduto", {"0001", "0000000001", "A", "99.999", "ANA"}).AsPacket()));
}

TEST_P(MethodsTest, PermissionsAndOperatorsNeverCarryThePassword) {
  auto iinp = Ana(kRetMan, "getPermissao", {"", "IINP"}).AsPacket();
  EXPECT_EQ("CDGRUPOPER,CDOPERADOR,NMOPERADOR,CDSENHOPER,CDLIDGRUPOP,IDLIDER,IDAUTGRUPOP", FieldNames(iinp));
  // CDSENHOPER stays in the layout, but its value is blank, which is the empty place between the
  // two bars after ANA LIMA.
  EXPECT_EQ("01|ANA|ANA LIMA||ANA|N|IINP\n", Dump(iinp));  // EX holds it but is inactive
  // A blank operator lists each active holder of the permission, and the permission code is
  // matched without regard to case.
  EXPECT_EQ("ANA\nBETO\n", Dump(Ana(kRetMan, "getPermissao", {"", "alop"}).AsPacket(), {"CDOPERADOR"}));
  EXPECT_EQ("", Dump(Ana(kRetMan, "getPermissao", {"BETO", "IINP"}).AsPacket()));
  EXPECT_EQ("BETO|ALOP\n", Dump(Ana(kRetMan, "getPermissao", {"beto", "ALOP"}).AsPacket(), {"CDOPERADOR", "IDAUTGRUPOP"}));
  EXPECT_EQ("ANA|ANA LIMA|01||S\n", Dump(Ana(kRetMan, "GetOperador", {"ANA"}).AsPacket()));
}

TEST_P(MethodsTest, PasswordCheckAnswersABooleanForAnyActiveOperator) {
  // ANA's session asks about other operators too. The operator code may come in lower case; a
  // wrong or blank password, the inactive EX and an unknown operator all answer false instead of
  // raising an error.
  const std::vector<std::tuple<const char*, const char*, bool>> cases = {
      {"ANA", "ana1", true}, {"BETO", "beto2", true}, {"beto", "beto2", true},
      {"BETO", "beto", false}, {"BETO", "", false}, {"EX", "ex", false}, {"NINGUEM", "x", false}};
  for (auto [op, pw, ok] : cases)
    EXPECT_EQ(ok, Ana(kAutoriza, "VerificaSenha", {op, pw}).AsBoolean()) << op << "/" << pw;
}

TEST_P(MethodsTest, AutorizaFollowsTheRuleOfTheOperatorsGroupAndLogsBothOperators) {
  auto beto = LoginAs("BETO", "beto2");
  auto caio = LoginAs("CAIO", "caio3");
  // Joins the two elements of an answer: the decision S, N or C, then its reason. For C the second
  // element is the permission that the confirming operator must hold.
  auto answer = [](const kit::Variant& v) { return v[0].AsString() + "|" + v[1].AsString(); };
  // Authorization type, routine and key; a confirming operator and password may follow as a fourth
  // and fifth argument.
  const kit::Variant::Array ask = {18, "ATUALIZA_ESTOQUE", "00010000000001A"};
  EXPECT_EQ("S|Rotina liberada para o grupo.", answer(Ana(kAutoriza, "Autoriza", ask)));
  EXPECT_EQ("N|Rotina bloqueada para o grupo do operador.", answer(caio->Call(kAutoriza, "Autoriza", ask)));
  EXPECT_EQ("C|IINP", answer(beto->Call(kAutoriza, "Autoriza", ask)));
  EXPECT_EQ("N|Operador ou senha de confirmação inválidos.",
            answer(beto->Call(kAutoriza, "Autoriza", {18, "ATUALIZA_ESTOQUE", "00010000000001A", "ANA", "errada"})));
  // BETO's own password is right here, so this refusal comes from the rule that the confirming
  // operator must be someone else.
  EXPECT_EQ("N|A confirmação deve ser de outro operador.",
            answer(beto->Call(kAutoriza, "Autoriza", {18, "ATUALIZA_ESTOQUE", "00010000000001A", "BETO", "beto2"})));
  // CAIO is another operator with a valid password, which leaves the missing IINP as the reason.
  EXPECT_EQ("N|Operador de confirmação não possui a permissão IINP.",
            answer(beto->Call(kAutoriza, "Autoriza", {18, "ATUALIZA_ESTOQUE", "00010000000001A", "CAIO", "caio3"})));
  EXPECT_EQ("S|Confirmado por ANA.",
            answer(beto->Call(kAutoriza, "Autoriza", {18, "ATUALIZA_ESTOQUE", "00010000000001A", "ANA", "ana1"})));
  // A routine with no rule is allowed to anyone, even to CAIO, whose group is blocked for the
  // other routine.
  EXPECT_EQ("S|Rotina sem regra de autorização.", answer(caio->Call(kAutoriza, "Autoriza", {18, "OUTRA", "x"})));
  // One row for each of the eight calls above, in call order: refusals and requests for
  // confirmation are logged as well as grants. CDOPERCONF is null where no confirming operator was
  // sent, and holds the code sent even when the confirmation failed.
  EXPECT_EQ("ANA|null|S\nCAIO|null|N\nBETO|null|C\nBETO|ANA|N\nBETO|BETO|N\nBETO|CAIO|N\nBETO|ANA|S\nCAIO|null|S\n",
            Dump(Db().Query("SELECT CDOPERADOR, CDOPERCONF, IDRESULTADO FROM LOGAUTORIZA ORDER BY NRLOGAUT")));
}

// A database whose log numbers came from SEQUENCIA, given the log's own
// sequence by --init: its numbers go on past every number used before.
TEST_P(MethodsTest, AutorizaNumbersGoOnPastTheNumbersUsedBeforeTheSchemaUpgrade) {
  // The database as the schema version before the sequence left it.
  if (!Db().dialect().is_sqlite()) Db().Raw("DROP SEQUENCE sq_logautoriza");
  // With these version rows gone, InitSchema below takes the database for an older one and applies
  // the later schema steps again.
  Db().Exec("DELETE FROM VERSAOESQUEMA WHERE NRVERSAO >= 5");
  // The old counter stands at 41 while the highest logged number is 40, so a number was used that
  // left no row. The new sequence must start past both.
  Db().Exec("INSERT INTO SEQUENCIA (NMSEQUENCIA, CDFILIAL, NRULTIMO) VALUES ('LOGAUTORIZA', '', 41)");
  Db().Exec("INSERT INTO LOGAUTORIZA (NRLOGAUT, DTLOGAUT, NRTIPOAUT, CDROTINA, DSCHAVE, CDOPERADOR, IDRESULTADO, "
            "DSMOTIVO) VALUES (40, 0, 1, 'R', 'k', 'ANA', 'S', 'x')");
  InitSchema(uri_);
  auto caio = LoginAs("CAIO", "caio3");
  caio->Call(kAutoriza, "Autoriza", {18, "OUTRA", "x"});
  caio->Call(kAutoriza, "Autoriza", {18, "OUTRA", "y"});
  // The first new number is 42, one past the counter. Starting from the highest logged row alone
  // would give 41, a number already used.
  EXPECT_EQ("40|k\n42|x\n43|y\n", Dump(Db().Query("SELECT NRLOGAUT, DSCHAVE FROM LOGAUTORIZA ORDER BY NRLOGAUT")));
}

TEST_P(MethodsTest, AutorizaLogsOverLongTextsCutToTheirColumnsByCharacters) {
  // A key of 59 letters and accented ones after, and a confirming "code" no
  // operator has: the decision stands and the log keeps whole characters.
  const std::string key = std::string(59, 'K') + "ççç";
  const std::string nobody = "OPERADOR-INEXISTENTE-" + std::string(40, 'X');
  auto beto = LoginAs("BETO", "beto2");
  auto v = beto->Call(kAutoriza, "Autoriza", {18.0, "atualiza_estoque", key, nobody, "x"});
  EXPECT_EQ("N|Operador ou senha de confirmação inválidos.", v[0].AsString() + "|" + v[1].AsString());
  // The key has 62 characters and is cut to 60: 59 K and one ç. In UTF-8 that is 61 bytes, so a
  // cut at 60 bytes would split the ç. The confirming code of 61 characters keeps its first 12,
  // and the routine sent in lower case is logged in capitals.
  EXPECT_EQ("18|ATUALIZA_ESTOQUE|" + std::string(59, 'K') + "ç|OPERADOR-INE\n",
            Dump(Db().Query("SELECT NRTIPOAUT, CDROTINA, DSCHAVE, CDOPERCONF FROM LOGAUTORIZA")));
}

TEST_P(MethodsTest, StockModuleBarcodeLayoutAndUnitRounding) {
  auto codbar = Ana(kEstoque, "GetParametrosCodBar", {"0001"});
  ASSERT_EQ(1u, codbar.size());
  EXPECT_EQ(16u, codbar[0].AsPacket().fields.size());
  EXPECT_EQ("0001|S|N|20\n", Dump(codbar[0].AsPacket(), {"CDFILPARIMPEST", "IDUTQTCODBARRA", "IDUTLTSUBCODBAR", "QTTAMLOTE"}));
  // The answer is the rounded value, the number of decimal places and a flag. The flag is N here,
  // where three places turn 1.23456 into 1.235, and S for 2.5, which three places hold exactly.
  auto r = Ana(kEstoque, "Arredond_Parametrizado", {"0001", "P100", 1.23456});
  EXPECT_DOUBLE_EQ(1.235, r[0].AsFloat());
  EXPECT_EQ(3, r[1].AsInteger());
  EXPECT_EQ("N", r[2].AsString());
  EXPECT_EQ("S", Ana(kEstoque, "Arredond_Parametrizado", {"0001", "P100", 2.5})[2].AsString());
  EXPECT_EQ("not_found: produto P999", ErrorOf(*ana_, kEstoque, "Arredond_Parametrizado", {"0001", "P999", 1.0}));
}

TEST_P(MethodsTest, DelMoviPesagemNeedsMaintenancePermissionAndAnOpenOrder) {
  auto caio = LoginAs("CAIO", "caio3");
  // The order is open and has a weighing to undo, so only the missing permission stands in the
  // way.
  EXPECT_EQ("forbidden: DelMoviPesagem: o operador CAIO não possui a permissão ALOP",
            ErrorOf(*caio, kRetMan, "DelMoviPesagem", {"0001", "0000000001", "A", "CAIO"}));
  EXPECT_EQ("weighing_of_closed_order: Ordem de produção 0001/0000000003A encerrada: a pesagem não pode ser desfeita.",
            MessageOf(*ana_, kRetMan, "DelMoviPesagem", {"0001", "0000000003", "A", "ANA"}));
  EXPECT_EQ("not_found: ordem de produção 0000000404A",
            ErrorOf(*ana_, kRetMan, "DelMoviPesagem", {"0001", "0000000404", "A", "ANA"}));
  // The accepted call comes last because it removes the only weighing. Its answer of 1 also shows
  // that the three refusals before it removed nothing.
  EXPECT_EQ(1, Ana(kRetMan, "DelMoviPesagem", {"0001", "0000000001", "A", "ANA"}).AsInteger());
  EXPECT_EQ(0, Db().QueryValue("SELECT COUNT(*) FROM MOVIPESAGEM").AsInteger());
}

TEST_P(MethodsTest, GetVerifEvolListsItemsWaitingForTheEvolution) {
  auto launch = Db().QueryValue("SELECT NRLANCESTQ FROM LANCTOEST").AsString();
  EXPECT_EQ("", Dump(Ana(kRetMan, "GetVerifEvol", {"0001", launch}).AsPacket()));
  // Until now no item was waiting and the list was empty; setting IDEVOLESTOQ to N on item 0002
  // puts its product, P101, on it.
  Db().Exec("UPDATE ITLANCTOEST SET IDEVOLESTOQ = 'N' WHERE NRSEQUITEM = '0002'");
  auto p = Ana(kRetMan, "GetVerifEvol", {"0001", launch}).AsPacket();
  EXPECT_EQ("CDPRODUTO", FieldNames(p));
  EXPECT_EQ("P101\n", Dump(p));
}

TEST_P(MethodsTest, AFailedCallWritesNothing) {
  // A refused write leaves the database as it was, and the session goes on.
  EXPECT_NE("", ErrorOf(*ana_, kRetMan, "DelMoviPesagem", {"0001", "0000000003", "A", "ANA"}));
  EXPECT_EQ(1, Db().QueryValue("SELECT COUNT(*) FROM MOVIPESAGEM").AsInteger());
  EXPECT_TRUE(Ana(kRetMan, "GetParamMaf", {"0001"}).IsArray());
}

// Without this the TEST_P bodies have no parameter to run with; each runs once per backend, and
// BackendName labels the runs.
INSTANTIATE_TEST_SUITE_P(Backends, MethodsTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
