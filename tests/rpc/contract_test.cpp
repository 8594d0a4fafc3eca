// The wire contract: the whole method table as one text, the layouts no
// package dataset loads yet, and the checks both sides run on arguments and
// answers.

#include "kit/rpc/contract.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "kit/rpc/layouts.h"

namespace rpc::contract {
namespace {

using kit::Variant;
using A = kit::Variant::Array;

// Each row reads module, method, arguments as name and type, an arrow, then the answer, with
// "writes" at the end where the table marks it. Brackets mean two things: around arguments they
// mark a tail that may be left out, so GetProduto takes 5 or 6; around an answer they mark an
// array, so GetParametrosCodBar answers an array of one packet, not a bare packet.
TEST(Contract, EveryMethodWithItsModuleArgumentsAndAnswer) {
  // One string is compared whole, so the order of the rows counts as much as their content:
  // adding, moving, renaming or retyping a method in the table means the same edit here. Only \n
  // ends a row; the breaks between the literals are there for line length and may fall in the
  // middle of a name and its type.
  EXPECT_EQ(
      "ZUL47300.rdmRetMan GetParamMaf(CDFILIAL: text) -> [packet cdsParamMaf, DTSERVIDOR: date-time]\n"
      "ZUL47300.rdmRetMan GetParaman(CDFILIAL: text) -> packet cdsParaman\n"
      "ZUL47300.rdmRetMan getPermissao(CDOPERADOR: text, IDAUTGRUPOP: text) -> packet cdsPermissoes\n"
      "ZUL47300.rdmRetMan Utiliza_NmProd_Codificado(CDOPERADOR: text) -> IDNMPRODCOD: boolean\n"
      "ZUL47300.rdmRetMan GetOperador(CDOPERADOR: text) -> packet cdsOperador\n"
      "ZUL47300.rdmRetMan GetOrdemProd(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text, CDOPERADOR: text) -> "
      "packet cdsOrdProd\n"
      "ZUL47300.rdmRetMan GetParamFilial(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text, CDPRODUTO: text, "
      "CDPROCFABRIC: text, CDPLANPRODOP: text, CDOPERADOR: text, IDORDPRODCON: text) -> [packet cdsParamFilial, "
      "packet cdsInsuPrev, packet cdsEvolEstq, packet cdsParamEstoque]\n"
      "ZUL47300.rdmRetMan GetInsuPrev(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text, CDOPERADOR: text) -> "
      "packet cdsInsuPrev\n"
      "ZUL47300.rdmRetMan GetLotItRetiEst(CDFILIAL: text, NRRETEST: text, NRSEQRETPROD: text, CDPRODUTO: text, "
      "IDPRODPILOTO: text) -> packet cdsLotItRetiEst\n"
      "ZUL47300.rdmRetMan GetOrdProdPed(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text, CDPRODUTO: text) -> "
      "packet cdsOrdProdPed\n"
      "ZUL47300.rdmRetMan GetVerifEvol(CDFILIAL: text, NRLANCESTQ: text) -> packet cdsVerifEvol\n"
      "ZUL47300.rdmRetMan GetEtapaProd(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text, CDETAPAPROD: text) -> "
      "packet cdsEtapaProd\n"
      "ZUL47300.rdmRetMan GetProduto(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text, CDARVPROD: text, "
      "CDOPERADOR: text, [CDOPERADOR2: text]) -> packet cdsProduto\n"
      "ZUL47300.rdmRetMan GetExisRetDev(CDFILIAL: text, NRRETEST: text, NRSEQRETPROD: text, CDPRODUTO: text) -> "
      "packet cdsExisRetDev\n"
      "ZUL47300.rdmRetMan MarcaItem(cdsInsuPrev: packet, CDPROCFABRIC: text, CDPRODUTO: text) -> [packet cdsInsuPrev, "
      "QTMARCADOS: integer]\n"
      // The planned-input writes.
      "ZUL47300.rdmRetMan GetPrxRetiEsto(CDFILIAL: text) -> NRRETEST: text writes\n"
      "ZUL47300.rdmRetMan GetSeqItemRetEst(CDFILIAL: text, NRRETEST: text, DTRETPROD: date-time, NRORDPROD: text, "
      "CDETAPAPROD: text, CDCENTCUST: text, CDSETOR: text, NRSUBORDPROD: text, CDPRODUTO: text) -> packet "
      "cdsSeqItemRetEst writes\n"
      "ZUL47300.rdmRetMan SetUp_RetiradaEsto(CDCENTCUST: text, CDSETOR: text, DTRETPROD: date-time, CDFILIAL: text, "
      "NRRETEST: text, NRORDPROD: text, CDETAPAPROD: text) -> QTATUALIZADOS: integer writes\n"
      "ZUL47300.rdmRetMan SetInsuPrev(DELTA: packet, CAMPOSNULL: text) -> [RECUSA: text, NMOPERADOR: text] writes\n"
      "ZUL47300.rdmRetMan AtuRetirada(CDPLANPRODOP: text, CDFILIAL: text, CDPRODUTO: text, CDPRODUTOOP: text, "
      "CDPROCFABRIC: text, CDETAPAPROD: text, QTPRERETPROD: number, NRRETEST: text, NRSEQRETPROD: text, "
      "CDOPERADOR: text, IDPRODPILOTO: text, CDTIPORETI: text) -> DSRETORNO: text writes\n"
      "ZUL47300.rdmRetMan getVdTipoReti(CDTIPORETI: text) -> packet cdsVdTipoReti\n"
      "ZUL47300.rdmRetMan DelMoviPesagem(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text, CDOPERADOR: text) -> "
      "QTREMOVIDOS: integer writes\n"
      "ZUL47300.rdmRetMan LiberaRetiradaOp(CDFILIAL: text, NRRETEST: text, NRORDPROD: text, NRSUBORDPROD: text, "
      "CDOPERADOR: text) -> QTLIBERADOS: integer writes\n"
      "ZUL47300.rdmRetMan SetAcaoRetiradaOp(CDFILIAL: text, NRRETEST: text, NRORDPROD: text, NRSUBORDPROD: text, "
      "CDPRODUTO: text, CDOPERADOR: text, ACAO: text) -> [RECUSA: text, NMOPERADOR: text] writes\n"
      // Lot items and stock positions.
      "ZUL47300.rdmRetMan GetPesqEstMP(CDFILIAL: text, CDPRODUTOOP: text, CDPLANPRODOP: text, DTESTOQUE: date-time, "
      "CDALMOXARIFE: text, CDLOCALESTOQ: text, NRLOTEESTQ: text, NRSUBLOTE: text, CDPRODUTO: text, IDPRODPILOTO: text) "
      "-> packet cdsPesqEstMatPrima\n"
      "ZUL47300.rdmRetMan GetPesqEstMPPlano(CDFILIAL: text, CDPRODUTOOP: text, CDPLANPRODOP: text, DTESTOQUE: "
      "date-time, CDALMOXARIFE: text, CDLOCALESTOQ: text, NRLOTEESTQ: text, NRSUBLOTE: text, CDPRODUTO: text, "
      "IDPRODPILOTO: text) -> packet cdsPesqEstMatPrima\n"
      "ZUL47300.rdmRetMan GetPosiEstoqClie(CDFILIAL: text, CDPRODUTO: text, CDCLIENTE: text) -> packet "
      "cdsPesqEstMatPrima\n"
      "ZUL47300.rdmRetMan GetPesqLoteRet(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text, CDPRODUTO: text, "
      "CDALMOXARIFE: text, CDLOCALESTOQ: text, NRLOTEESTQ: text, NRSUBLOTE: text) -> packet cdsPesqLoteRet\n"
      "ZUL47300.rdmRetMan GetProdFili(CDFILIAL: text, CDPRODUTO: text) -> packet cdsProdfilial\n"
      "ZUL47300.rdmRetMan GetUtLoteProd(CDFILIAL: text, CDPRODUTO: text) -> packet cdsProdFili\n"
      "ZUL47300.rdmRetMan GetVerifSubLote(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text) -> packet "
      "cdsVerifSubLote\n"
      "ZUL47300.rdmRetMan getTeorLote(CDFILIAL: text, NRLOTEESTQ: text, NRSUBLOTE: text, CDPRODUTO: text) -> packet "
      "cdsTeorLote\n"
      "ZUL47300.rdmRetMan Vd_QuantRet(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text, CDPRODUTO: text, "
      "CDALMOXARIFE: text, CDLOCALESTOQ: text, NRLOTEESTQ: text, NRSUBLOTE: text) -> packet cdsTotalRet\n"
      "ZUL47300.rdmRetMan Vd_QuantDev(CDFILIAL: text, NRRETEST: text, CDPRODUTO: text, NRLOTEESTQ: text, NRSUBLOTE: "
      "text) -> packet cdsTotalDev\n"
      "ZUL47300.rdmRetMan GetMovePerda(CDFILIAL: text, NRRETEST: text, NRSEQRETPROD: text) -> packet cdsMovePerda\n"
      "ZUL47300.rdmRetMan Verifica_Acesso(CDFILIAL: text, CDOPERADOR: text, CDALMOXARIFE: text, CDLOCALESTOQ: text) "
      "-> DSRETORNO: text\n"
      "ZUL47300.rdmRetMan GetSeqRetLote(CDFILIAL: text, NRRETEST: text, NRSEQRETPROD: text, CDPRODUTO: text, "
      "NRLOTEESTQ: text, NRSUBLOTE: text, CDALMOXARIFE: text, CDLOCALESTOQ: text, IDTPRETEST: text) -> packet "
      "cdsSeqRetLote\n"
      "ZUL47300.rdmRetMan GetPK_Retirada(CDFILIAL: text, NRRETEST: text, NRSEQRETPROD: text, CDPRODUTO: text, "
      "NRLOTEESTQ: text, NRSUBLOTE: text, CDALMOXARIFE: text, CDLOCALESTOQ: text, IDTPRETEST: text, NRSEQRETLOTE: "
      "text) -> packet cdsVd_pkRetirada\n"
      "ZUL47300.rdmRetMan GetEstoque(CDPRODUTO: text, NRLOTEESTQ: text, CDFILIAL: text, CDALMOXARIFE: text, "
      "CDLOCALESTOQ: text, DTLANCRETDEV: date-time) -> packet cdsEstoque\n"
      "ZUL47300.rdmRetMan SetLotItRetiEst(DELTA: packet, CDFILIAL: text, NRRETEST: text, NRSEQRETPROD: text, "
      "CDPRODUTO: text, NRLOTEESTQ: text, NRSUBLOTE: text, NRORDSUBORD: text, IDTPRETEST: text, QTRETPROD: number, "
      "IDPRODPILOTO: text, CDOPERADOR: text, DTSERVIDOR: date-time) -> [packet cdsLotItRetiEst, INFOLOTE: any, "
      "ERRO: text, RECUSA: text, NMOPERADOR: text] writes\n"
      "ZUL47300.rdmRetMan GetItLanctoEst(CDFILIAL: text, NRLANCESTQ: text, CDOPERADOR: text) -> packet "
      "cdsItLanctoEst\n"
      "ZUL47300.rdmRetMan SetUpItLancEst(CDFILIAL: text, NRLANCESTQ: text, NRSEQUITEM: text, CDFILIALFILTRO: text, "
      "CDPRODMOVI: text, DTINICIO: date-time, DTFIM: date-time, IDPERMESTNEG: text) -> packet cdsUpItLancEst writes\n"
      "ZUL47300.rdmRetMan GetEvolEstq(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text) -> packet cdsEvolEstq\n"
      "ZUL47300.rdmRetMan SetDtLanc(cdsInsuPrev: packet, DTLANCRETDEV: date-time, CDFILIAL: text) -> DSRETORNO: text "
      "writes\n"
      "ZUL47300.rdmRetMan GetProdCompl(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text, CDOPERADOR: text) -> "
      "packet cdsProdCompl\n"
      "ZUL47300.rdmRetMan GetPosiEstoq(CDFILIAL: text, CDPRODUTO: text, CDPRODUTOOP: text) -> [packet cdsPosiEstoq, "
      "packet cdsTotPosEstoq]\n"
      // Stock update.
      "ZUL47300.rdmRetMan GetValidaRetirada(CDFILIAL: text, NRRETEST: text, NRORDPROD: text, NRSUBORDPROD: text, "
      "cdsInsuPrev: packet) -> [STATUS: text, NMOPERADOR: text]\n"
      "ZUL47300.rdmRetMan GetCountProdRet(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text) -> packet "
      "cdsCountProdRet\n"
      "ZUL47300.rdmRetMan GetVdEvolEstq(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text) -> packet cdsVdEvolEstq\n"
      "ZUL47300.rdmRetMan GetVdQtPrevDifMov(CDFILIAL: text, NRRETEST: text, CDPRODUTO: text, NRSEQRETPROD: text) -> "
      "IDDIFERENTE: boolean\n"
      "ZUL47300.rdmRetMan GetAtualEstoq(CDFILIAL: text, DSLANCTOEST: text, cdsInsuPrev: packet, NRORDPROD: text, "
      "NRSUBORDPROD: text, DSQTMOVQTRET: text, DSPRODUTO: text, DSDATA: text, DSLOTE: text, DSANALISE: text, "
      "DSANAPROD: text, DSNLIB: text, CDOPERADOR: text, DSDEVOLURETIRADA: text, DSINSPPEN: text, DSNAOPERMITIDA: "
      "text, DSLOTES: text) -> [cdsLogErro: any, cdsProdEstIrreg: any, packet cdsInsuPrev, cdsIrregEst: any, "
      "cdsProdIrreg: any] writes\n"
      "ZUL47300.rdmRetMan DataSemiacabado(NRORDPROD: text, NRSUBORDPROD: text, CDFILIAL: text, CDPRODUTOOP: text, "
      "CDPROCFABRIC: text, CDPRODUTO: text) -> QTATUALIZADOS: integer writes\n"
      "ZUL47300.rdmRetMan GetHerancaLote(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text) -> packet "
      "cdsHerancaLote\n"
      "ZUL47300.rdmRetMan SetIns_LotItRetEst(CDFILIAL: text, NRRETEST: text, NRSEQRETPROD: text, CDPRODUTO: text, "
      "CDALMOXARIFE: text, CDLOCALESTOQ: text, NRLOTEESTQ: text, NRSUBLOTE: text, IDTPRETEST: text, QTRETPROD: "
      "number, QTREJRETPROD: number, QTRETLIQPROD: number, DTLANCRETDEV: date-time) -> packet cdsLotItRetiEst "
      "writes\n"
      "ZUL47300.rdmRetMan getSubProd(CDPRODUTO: text, CDOPERADOR: text) -> packet cdsProdSub\n"
      "ZUL47300.rdmRetMan trocaInsumo(cdsProdSub: packet, CDPRODUTO: text, CDFILIAL: text, NRRETEST: text, "
      "NRSEQRETPROD: text, QTPRERETPROD: number, DTRETPROD: date-time, CDTIPORETI: text, NRORDPROD: text, "
      "NRSUBORDPROD: text, CDETAPAPROD: text, CDPROCFABRIC: text) -> QTSUBSTITUIDOS: integer writes\n"
      "ZUL47300.rdmRetMan setGravaProd(cdsLeitura: packet, NRORDPROD: text, NRSUBORDPROD: text, NRRETEST: text, "
      "NRSEQRETPROD: text, CDPRODUTO: text, CDFILIAL: text, IDPRODPILOTO: text, CDOPERADOR: text) -> packet "
      "cdsLotItRetiEst writes\n"
      "ZUL47300.rdmRetMan getEmbProporcional(CDFILIAL: text, CDPRODUTO: text, CDPROCFABRIC: text, CDPRODINSUMO: "
      "text) -> [packet cdsEmbPropor, packet cdsQtInsumo]\n"
      "ZUL47300.rdmRetMan recalcQtEmbalagem(CDPRODUTO: text, CDFILIAL: text, NRRETEST: text, NRSEQRETPROD: text, "
      "QTPRERETPROD: number, NRLOTEESTQ: text, NRSUBLOTE: text, IDTPRETEST: text, NRSEQRETLOTE: text) -> "
      "QTPRERETPROD: number writes\n"
      "ZUL47300.rdmRetMan getMaxInsumo(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text) -> packet "
      "cdsMaxQtInsumo\n"
      "ZUL47300.rdmRetMan GetCalculaInsumos(CDFILIAL: text, NRORDPROD: text, NRSUBORDPROD: text, CDPRODUTO: text, "
      "CDPROCFABRIC: text, CDPLANPRODOP: text, CDOPERADOR: text, IDORDPRODCON: text) -> QTRECALCULADOS: integer "
      "writes\n"
      "KOR00000.rdmEstoque GetParametrosCodBar(CDFILIAL: text) -> [packet cdsParamImpEst]\n"
      "KOR00000.rdmEstoque Arredond_Parametrizado(CDFILIAL: text, CDPRODUTO: text, QUANTIDADE: number) -> "
      "[QUANTIDADE: number, QTCASASDEC: integer, IDAJUSTADA: text]\n"
      "KOR00000.rdmEstoque GetProdCodBar(CDFILIAL: text, IDTIPOCODIGO: text, CDCODIGO: text, NRLOTEESTQ: text) -> "
      "packet cdsProdCodBar\n"
      "Kor.rdmAutoriza VerificaSenha(CDOPERADOR: text, SENHA: text) -> IDCONFERE: boolean\n"
      "Kor.rdmAutoriza Autoriza(NRTIPOAUT: int32, CDROTINA: text, DSCHAVE: text, [CDOPERCONF: text, SENHACONF: "
      "text]) -> [IDRESULTADO: text, DSMOTIVO: text] writes\n",
      ContractText());
}

// The layouts the package loads are compared with the package's own
// datasets (tests/retman/model_test.cpp); these two it does not load (the
// product a barcode names is the kit's reading dialog's).
TEST(Contract, LayoutsOfTheAnswersNoDatasetOfThePackageLoadsYet) {
  // The three texts are joined with nothing between them, so each LayoutText has to end its last
  // field with a newline; otherwise the next layout's name would run on from it.
  std::string text;
  // The list holds addresses, which works only because these functions return references to
  // layouts that outlive the statement. Its order is the order of the expected text below.
  for (const WireLayout* l : {&layouts::Operador(), &layouts::ProdCodBar(), &layouts::ProdFili()})
    text += LayoutText(*l);
  // A layout prints its name, then one indented line per field with name, type and width. Widths
  // are part of the contract: a CDOPERADOR of 13 instead of 12 fails here. A number field prints
  // 0, as VRFATOCONV does.
  EXPECT_EQ(
      "cdsOperador\n"
      "  CDOPERADOR text 12\n  NMOPERADOR text 40\n  CDGRUPOPER text 2\n  CDSENHOPER text 20\n  IDATIVO text 1\n"
      "cdsProdCodBar\n"
      "  CDPRODUTO text 10\n  CDARVPROD text 20\n  NMPRODUTO text 50\n  CDPRODESTO text 10\n  SGUNIDADE text 10\n"
      "  VRFATOCONV number 0\n  CDALMOXARIFE text 6\n  CDLOCALESTOQ text 6\n  NRSUBLOTE text 4\n  CDGTIN text 14\n"
      "cdsProdFili\n  IDCNTRESTOQ text 1\n  IDUTCTRLLOTE text 1\n",
      text);
  // Every layout an answer names is one of the table's, and each is named once.
  std::string names;
  // Each name is followed by a space, the last one too, which is why the expected text ends in a
  // space.
  for (const WireLayout* l : layouts::All()) names += std::string(l->name) + " ";
  // Exact equality pins order and repetition together: cdsPesqEstMatPrima is the answer of three
  // methods and still stands here once. cdsProdfilial and cdsProdFili are two separate layouts,
  // not one spelled twice. The list can't be rebuilt from the packets in the method table alone,
  // because cdsLogErro, cdsProdEstIrreg, cdsIrregEst and cdsProdIrreg appear there as "any" in the
  // answer of GetAtualEstoq.
  EXPECT_EQ(
      "cdsParamMaf cdsParaman cdsParamFilial cdsParamEstoque cdsPermissoes cdsOperador cdsOrdProd cdsInsuPrev "
      "cdsLotItRetiEst cdsEvolEstq cdsOrdProdPed cdsVerifEvol cdsEtapaProd cdsProduto cdsExisRetDev cdsParamImpEst "
      "cdsSeqItemRetEst cdsVdTipoReti cdsPesqEstMatPrima cdsPesqLoteRet cdsProdfilial cdsProdFili cdsVerifSubLote cdsTeorLote "
      "cdsTotalRet cdsTotalDev cdsMovePerda cdsSeqRetLote cdsVd_pkRetirada cdsEstoque cdsInfoLote "
      // Stock evolution and product consultation.
      "cdsItLanctoEst cdsUpItLancEst cdsProdCompl cdsPosiEstoq cdsTotPosEstoq "
      // Stock update.
      "cdsCountProdRet cdsVdEvolEstq cdsLogErro cdsProdEstIrreg cdsIrregEst cdsProdIrreg "
      "cdsHerancaLote cdsProdSub cdsProdCodBar "
      "cdsEmbPropor cdsQtInsumo cdsMaxQtInsumo ",
      names);
}

// Covers both halves of the key, module and method, and also what a miss looks like: a null
// pointer from Find, false from KnowsModule.
TEST(Contract, NamesAreFoundWithoutRegardToCase) {
  // ASSERT and not EXPECT, since the next line dereferences the result and a null would crash the
  // test program instead of failing this test.
  ASSERT_NE(Find("zul47300.RDMRETMAN", "getordemprod"), nullptr);
  // The entry found carries the table's spelling, not the caller's: asking for "getordemprod"
  // gives a method named "GetOrdemProd".
  EXPECT_EQ(Find("zul47300.RDMRETMAN", "getordemprod")->name, "GetOrdemProd");
  // The search stays within the module asked for and doesn't fall back to the others.
  // ArgumentFaultTest depends on this null to move on to the next module.
  EXPECT_EQ(Find(kRetMan, "GetParametrosCodBar"), nullptr);  // another module's
  // Lets a caller tell an unknown module from an unknown method in a known one, which a null from
  // Find alone doesn't show.
  EXPECT_TRUE(KnowsModule("kor.RDMAUTORIZA"));
  // The whole module name has to match: the part before the dot exists in the table, and that is
  // not enough.
  EXPECT_FALSE(KnowsModule("ZUL47300.rdmNada"));
}

// One call to check and the exact message expected for it. An empty fault means the arguments are
// accepted.
struct ArgCase {
  // Becomes the last part of the test's name, so GoogleTest requires it to be unique in the suite
  // and made of letters, digits and underscores.
  const char* name;
  // Written without its module; the test body looks for it in all three.
  const char* method;
  // Given by position, as on the wire. The elements are Variants, so one row can mix text, numbers
  // and Variant(), the null.
  A args;
  const char* fault;
};

// Has no setup of its own; it only ties the rows to the test body. Both macros below must name
// this same class.
class ArgumentFaultTest : public testing::TestWithParam<ArgCase> {};

// Runs once per row, so a wrong message is reported under that row's name and doesn't hide the
// others.
TEST_P(ArgumentFaultTest, NamesMethodPositionArgumentAndWhatWasExpected) {
  const ArgCase& c = GetParam();
  // The modules are tried in turn and the first match wins. That is unambiguous while no method
  // name is shared between them, as in the table above; a name added to two modules would be
  // checked against the earlier one.
  const Method* m = Find(kRetMan, c.method);
  if (!m) m = Find(kEstoque, c.method);
  if (!m) m = Find(kAutoriza, c.method);
  // A method name mistyped in a row stops here, before the null would be dereferenced.
  ASSERT_NE(m, nullptr);
  // Argument positions in the messages count from 1: NRSUBORDPROD, third in GetInsuPrev, is
  // "argumento 3". Elements of an answer count from 0 instead, as AnswerFaultTest shows.
  EXPECT_EQ(c.fault, ArgumentFault(*m, c.args));
}

// Fits shows that an empty text and a null both pass as text. Types are not converted: the integer
// 1 is refused for a text, and the string "1,5" for a number. Infinity has the right type, so it
// needs the separate check for finite values, and 2.5 is refused where a 32-bit integer is due. A
// text of 4097 characters is already too long. The bytes C0 AF are an overlong form of "/", which
// UTF-8 forbids, so a decoder that merely combined the bits would let them through.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentFaultTest,
    testing::Values(
        ArgCase{"Fits", "GetOrdemProd", {"0001", "", Variant(), "ANA"}, ""},
        ArgCase{"OptionalLeftOut", "Autoriza", {18, "ROTINA", "CHAVE"}, ""},
        ArgCase{"TooFew", "GetOrdemProd", {"0001"}, "GetOrdemProd espera 4 argumentos e recebeu 1"},
        ArgCase{"TooMany", "GetProduto", {"1", "2", "3", "4", "5", "6", "7"},
                "GetProduto espera 5 a 6 argumentos e recebeu 7"},
        ArgCase{"NotText", "GetInsuPrev", {"0001", "0000000001", 1, "ANA"},
                "GetInsuPrev: argumento 3 (NRSUBORDPROD) deve ser texto, recebeu integer"},
        ArgCase{"NotNumber", "Arredond_Parametrizado", {"0001", "P", "1,5"},
                "Arredond_Parametrizado: argumento 3 (QUANTIDADE) deve ser número, recebeu string"},
        ArgCase{"NotFinite", "Arredond_Parametrizado", {"0001", "P", std::numeric_limits<double>::infinity()},
                "Arredond_Parametrizado: argumento 3 (QUANTIDADE) deve ser um número finito"},
        ArgCase{"NotInt32", "Autoriza", {2.5, "R", "K"},
                "Autoriza: argumento 1 (NRTIPOAUT) deve ser número inteiro de 32 bits, recebeu double"},
        ArgCase{"TooLong", "GetParaman", {std::string(4097, 'x')}, "GetParaman: argumento 1 (CDFILIAL) longo demais"},
        ArgCase{"NotUtf8", "GetParaman", {"\xC0\xAF"},
                "GetParaman: argumento 1 (CDFILIAL) não é um texto UTF-8 válido"}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds a packet with the layout's field definitions and no rows, optionally leaving one field
// out. That is enough for these cases, as an answer with the right fields and no rows is accepted.
kit::DataPacket PacketOf(const WireLayout& layout, std::string_view without = {}) {
  kit::DataPacket p;
  // Fields keep the layout's order. The name to leave out is compared exactly, case included, so a
  // misspelled one removes nothing and the row expecting a missing field then fails.
  for (const WireField& f : layout.fields)
    if (f.name != without) {
      // Declared inside the loop so each field starts from the defaults; it is moved from at the
      // end of the pass and must not be reused.
      kit::FieldDef def;
      def.name = std::string(f.name);
      def.type = f.type;
      // The width is passed on as it stands, including the 0 that number fields have.
      def.size = f.width;
      p.fields.push_back(std::move(def));
    }
  return p;
}

// One answer as a server method would return it, with the exact message expected. An empty fault
// means the answer fits its declaration.
struct AnswerCase {
  const char* name;
  // Must belong to kRetMan: unlike ArgumentFaultTest, this test looks in no other module.
  const char* method;
  // Takes the shape declared after the method's arrow: a single value, a packet, or an array of
  // them.
  Variant answer;
  const char* fault;
};

// A fixture apart from ArgumentFaultTest because GoogleTest fixes the parameter type in the class,
// and these rows are AnswerCase.
class AnswerFaultTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerFaultTest, NamesWhatIsMissingOrWrong) {
  const Method* m = Find(kRetMan, GetParam().method);
  // A row naming a method of another module, or a mistyped one, ends here instead of dereferencing
  // null below.
  ASSERT_NE(m, nullptr);
  // The whole answer is checked in one call, arrays included, and the text returned names the
  // method and what was found wrong.
  EXPECT_EQ(GetParam().fault, AnswerFault(*m, GetParam().answer));
}

// A missing field is reported with its layout, even inside an array: the second of
// GetParamFilial's four packets lacks NRREQUESTO and the message names cdsInsuPrev, not a
// position. A wrong element is reported by index from 0, so "elemento 1" is DTSERVIDOR, the second
// value of GetParamMaf. An array's length must match: one element where two are declared is a
// fault. A null passes as text, which lets SetAcaoRetiradaOp answer with no RECUSA, while the
// string "S" does not pass as a boolean.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerFaultTest,
    testing::Values(
        AnswerCase{"WholePacket", "GetOrdemProd", Variant(PacketOf(layouts::OrdProd())), ""},
        AnswerCase{"FieldMissing", "GetOrdemProd", Variant(PacketOf(layouts::OrdProd(), "IDSITORDPROD")),
                   "GetOrdemProd: falta o campo IDSITORDPROD de cdsOrdProd"},
        AnswerCase{"NotAPacket", "GetOrdemProd", Variant("x"), "GetOrdemProd: esperado um pacote de dados, recebido string"},
        AnswerCase{"ElementMissingAField", "GetParamFilial",
                   Variant(A{Variant(PacketOf(layouts::ParamFilial())), Variant(PacketOf(layouts::InsuPrev(), "NRREQUESTO")),
                             Variant(PacketOf(layouts::EvolEstq())), Variant(PacketOf(layouts::ParamEstoque()))}),
                   "GetParamFilial: falta o campo NRREQUESTO de cdsInsuPrev"},
        AnswerCase{"ShortArray", "GetParamMaf", Variant(A{Variant(PacketOf(layouts::ParamMaf()))}),
                   "GetParamMaf: esperado um vetor de 2 elementos, recebido um vetor de 1"},
        AnswerCase{"WrongElement", "GetParamMaf", Variant(A{Variant(PacketOf(layouts::ParamMaf())), Variant("hoje")}),
                   "GetParamMaf: esperado no elemento 1 uma data, recebido string"},
        AnswerCase{"NullRefusalIsText", "SetAcaoRetiradaOp", Variant(A{Variant(), Variant("ANA")}), ""},
        AnswerCase{"NotBoolean", "Utiliza_NmProd_Codificado", Variant("S"),
                   "Utiliza_NmProd_Codificado: esperado um valor lógico, recebido string"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rpc::contract
