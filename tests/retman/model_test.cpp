// The screen's datasets as built from their layouts.
#include "retman/model/build.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "retman/model/layout.h"
#include "kit/rpc/layouts.h"
#include "retman/screen/messages.h"

namespace retman::model {
namespace {

// One line per field with every property the layout declares, as the
// built dataset holds it: name, type, width, then the label when it differs
// from the name, the flags, the formats and the source column.
std::string Table(const DataSetLayout& layout) {
  // The dataset is built anew from the layout on each call, so most of the text shows what
  // MakeDataSet produced. Only the "fixed" and "source" marks are read from the layout declaration
  // itself.
  auto ds = MakeDataSet(layout);
  // The header line is the dataset's name, followed by the index fields when there are some. A
  // dataset with an index gives "cdsInsuPrev index CDPRODUTO", one without gives just
  // "cdsLotItRetiEst".
  std::string out = ds->Name();
  if (!ds->IndexFieldNames().empty()) out += " index " + ds->IndexFieldNames();
  out += "\n";
  const auto& fields = ds->Fields();
  // One index walks both lists, which relies on the built dataset holding exactly the layout's
  // fields in the layout's order. The field order is therefore part of what the expected texts
  // fix.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const kit::Field& f = *fields[i];
    const FieldLayout& declared = layout.fields[i];
    // Name, type and width are printed for each field, even when the width says nothing: numbers
    // and date-times show 0, as in "QTPRERETPROD number 0", while a text field shows its declared
    // size.
    out += "  " + f.FieldName() + " " + std::string(rpc::FieldTypeName(f.DataType())) + " " +
           std::to_string(f.Size());
    // A field line without quotes means the label equals the field name. Hidden fields print their
    // label too, as in CDSETOR with "Setor" followed by hidden.
    if (f.DisplayLabel() != f.FieldName()) out += " \"" + f.DisplayLabel() + "\"";
    // From here on, a mark appears only where a field departs from the plain case of visible,
    // editable and optional. The order of these statements is the order the expected texts must
    // use, so IDCALC reads "hidden read-only fixed" and never the reverse.
    if (!f.Visible()) out += " hidden";
    if (f.ReadOnly()) out += " read-only";
    if (f.Required()) out += " required";
    // This mark comes from the declaration, so it pins what the layout says about the field and
    // not a property of the built one.
    if (declared.fixed) out += " fixed";
    if (f.Calculated()) out += " calculated";
    // The display format and the edit format are separate properties. VRPROPORINSU sets both to
    // the same pattern and so prints "format" and "edit", while the quantities set only the first.
    if (!f.DisplayFormat().empty()) out += " format \"" + f.DisplayFormat() + "\"";
    if (!f.EditFormat().empty()) out += " edit \"" + f.EditFormat() + "\"";
    // Zero counts as no display width of its own and prints nothing. This width is independent of
    // the field size: DSALMOXARIFE in the stock lists is text 30 but has a display width of 50.
    if (f.DisplayWidth() > 0) out += " width " + std::to_string(f.DisplayWidth());
    // The origin is the qualified column the layout names, for example DBQUORVEL.LOTE.VRAPROVPROD.
    // Fields that declare none end their line without it.
    if (!declared.origin.empty()) out += " source " + std::string(declared.origin);
    out += "\n";
  }
  return out;
}

// The tables are joined in argument order with no separator, because each one already ends in a
// newline. An expected text is thus the blocks written one after the other in the same order. The
// list holds pointers since an initializer_list cannot hold references.
std::string Tables(std::initializer_list<const DataSetLayout*> layouts) {
  std::string out;
  for (const DataSetLayout* l : layouts) out += Table(*l);
  return out;
}

// Both tables are compared as one string, so a changed name, width, label, flag, format or
// position of a single field fails the test. A deliberate layout change has to be repeated here.
TEST(Layout, PlannedInputAndLotItemAsDeclaredForTheScreen) {
  // The planned inputs are indexed by product; the lot items have no index. Quantities that carry
  // a format here show six decimals, which is one of the points where the working copies in the
  // next test differ.
  EXPECT_EQ(
      "cdsInsuPrev index CDPRODUTO\n"
      "  CDFILIAL text 4 hidden\n"
      "  NRRETEST text 10 hidden\n"
      "  NRSEQRETPROD text 10 hidden\n"
      "  NMETAPAPROD text 60 \"Etapa de Produção\"\n"
      "  CDETAPAPROD text 10 \"Etapa de Produção\" hidden\n"
      "  NMPRODUTO text 250 \"Produto\"\n"
      "  SGUNIDADE text 10 \"UN\"\n"
      "  QTPRERETPROD number 0 \"Qtde. Prevista\" format \"#,##0.000000\"\n"
      "  DTRETPROD date-time 0 \"Dt. Retirada\" read-only\n"
      "  NMSETOR text 30 \"Setor\"\n"
      "  NMCENTCUST text 40 \"Centro de Custo\"\n"
      "  NMTIPORETI text 40 \"Tp. Retirada\"\n"
      "  CDPRODUTO text 10 hidden\n"
      "  NRORDPROD text 10 hidden\n"
      "  CDSETOR text 4 \"Setor\" hidden\n"
      "  CDCENTCUST text 4 \"Centro de Custo\" hidden\n"
      "  CDARVPROD text 20 \"Produto\" hidden\n"
      "  IDCHECK text 1 hidden fixed\n"
      "  NRLANCESTQ text 10 hidden\n"
      "  CDTIPORETI text 2 \"Tp. Retirada\" hidden\n"
      "  NRSUBORDPROD text 1 hidden\n"
      "  IDPESPRODRET text 1 hidden\n"
      "  IDEVOLESTOQ text 20 hidden calculated\n"
      "  IDPRODPROD text 1 hidden\n"
      "  IDCALC text 1 hidden read-only fixed\n"
      "  IDPRODAGUA text 1 hidden\n"
      "  IDAGUARETIRADA text 1 hidden\n"
      "  IDTIPOMOVI text 1 hidden\n"
      "  VRPROPORINSU number 0 \"Prop. de Insumo (%)\" hidden format \"#,##0.00\" edit \"#,##0.00\"\n"
      "  CDTIPOINSU text 3 hidden\n"
      "  IDTEOROBRIG text 1 hidden\n"
      "  DSFASE text 50 \"Fase\"\n"
      "  NRREQUESTO text 10 hidden\n"
      "cdsLotItRetiEst\n"
      "  CDFILIAL text 4 hidden\n"
      "  NRRETEST text 10 hidden\n"
      "  NRSEQRETPROD text 10 hidden\n"
      "  CDPRODUTO text 10 hidden\n"
      "  IDTPRETEST text 1 \"Tp. Movi.\" source DBQUORVEL.LOTITRETIEST.IDTPRETEST\n"
      "  CDALMOXARIFE text 6 \"Almoxarifado\" hidden\n"
      "  DTLANCRETDEV date-time 0 \"Dt. Lançamento\"\n"
      "  DSALMOXARIFE text 30 \"Almoxarifado\"\n"
      "  CDLOCALESTOQ text 6 \"Localização\" hidden\n"
      "  DSLOCALESTOQ text 30 \"Localização\"\n"
      "  NRLOTEESTQ text 20 \"Lote\"\n"
      "  NRSUBLOTE text 4 \"Sub-Lote\"\n"
      "  VRAPROVPROD number 0 \"% Aprov.\" hidden source DBQUORVEL.LOTE.VRAPROVPROD\n"
      "  QTRETPROD number 0 \"Qt. Movimentada\" format \"#,##0.000000\"\n"
      "  QTDEVRETPROD number 0 \"Devolvida\" hidden source DBQUORVEL.LOTITRETIEST.QTDEVRETPROD\n"
      "  QTEXTRETPROD number 0 \"Extra\" hidden source DBQUORVEL.LOTITRETIEST.QTEXTRETPROD\n"
      "  QTREJRETPROD number 0 \"Qt. Retirada\" format \"#,##0.000000\" source DBQUORVEL.LOTITRETIEST.QTREJRETPROD\n"
      "  QTRETLIQPROD number 0 \"Qt. Mov. Total\" format \"#,##0.000000\" source DBQUORVEL.LOTITRETIEST.QTRETLIQPROD\n"
      "  NRLANCESTQ text 10 hidden source DBQUORVEL.LOTITRETIEST.NRLANCESTQ\n"
      "  NRSEQUITEM text 4 hidden source DBQUORVEL.LOTITRETIEST.NRSEQUITEM\n"
      "  NRSEQRETLOTE text 3 hidden\n"
      "  VRAPROVPRODRET number 0 \"% Aprov.\"\n"
      "  CDOPERADORRETI text 12 hidden\n"
      "  DTRETIRADA date-time 0 hidden\n"
      "  DTVALILOTE date-time 0 \"Validade\" read-only\n"
      "  IDMANUAL text 1 hidden\n"
      "  IDTEOROBRIG text 1 hidden\n",
      Tables({&InsuPrev(), &LotItRetiEst()}));
}

// The differences are not computed: both copies are written out in full and must be read against
// the previous test. A change made to a field in the original and its copy therefore needs an edit
// in both expected texts.
TEST(Layout, WorkingCopiesDifferOnlyWhereStated) {
  // Against cdsInsuPrev, the first copy shows the planned quantity with five decimals instead of
  // six, makes VRPROPORINSU and CDTIPOINSU visible and lacks NRREQUESTO. Against cdsLotItRetiEst,
  // the second adds or shortens number formats, labels QTREJRETPROD "Qt. Reajustada" instead of
  // "Qt. Retirada", makes CDOPERADORRETI and DTRETIRADA visible and lacks IDMANUAL and
  // IDTEOROBRIG.
  EXPECT_EQ(
      "cdsAuxInsuPrev index CDPRODUTO\n"
      "  CDFILIAL text 4 hidden\n"
      "  NRRETEST text 10 hidden\n"
      "  NRSEQRETPROD text 10 hidden\n"
      "  NMETAPAPROD text 60 \"Etapa de Produção\"\n"
      "  CDETAPAPROD text 10 \"Etapa de Produção\" hidden\n"
      "  NMPRODUTO text 250 \"Produto\"\n"
      "  SGUNIDADE text 10 \"UN\"\n"
      "  QTPRERETPROD number 0 \"Qtde. Prevista\" format \"#,##0.00000\"\n"
      "  DTRETPROD date-time 0 \"Dt. Retirada\" read-only\n"
      "  NMSETOR text 30 \"Setor\"\n"
      "  NMCENTCUST text 40 \"Centro de Custo\"\n"
      "  NMTIPORETI text 40 \"Tp. Retirada\"\n"
      "  CDPRODUTO text 10 hidden\n"
      "  NRORDPROD text 10 hidden\n"
      "  CDSETOR text 4 \"Setor\" hidden\n"
      "  CDCENTCUST text 4 \"Centro de Custo\" hidden\n"
      "  CDARVPROD text 20 \"Produto\" hidden\n"
      "  IDCHECK text 1 hidden fixed\n"
      "  NRLANCESTQ text 10 hidden\n"
      "  CDTIPORETI text 2 \"Tp. Retirada\" hidden\n"
      "  NRSUBORDPROD text 1 hidden\n"
      "  IDPESPRODRET text 1 hidden\n"
      "  IDEVOLESTOQ text 20 hidden calculated\n"
      "  IDPRODPROD text 1 hidden\n"
      "  IDCALC text 1 hidden read-only fixed\n"
      "  IDPRODAGUA text 1 hidden\n"
      "  IDAGUARETIRADA text 1 hidden\n"
      "  IDTIPOMOVI text 1 hidden\n"
      "  VRPROPORINSU number 0 \"Prop. de Insumo (%)\" format \"#,##0.00\" edit \"#,##0.00\"\n"
      "  CDTIPOINSU text 3\n"
      "  IDTEOROBRIG text 1 hidden\n"
      "  DSFASE text 50 \"Fase\"\n"
      "cdsLotItRetiEstAux\n"
      "  CDFILIAL text 4 hidden\n"
      "  NRRETEST text 10 hidden\n"
      "  NRSEQRETPROD text 10 hidden\n"
      "  CDPRODUTO text 10 hidden\n"
      "  IDTPRETEST text 1 \"Tp. Movi.\" source DBQUORVEL.LOTITRETIEST.IDTPRETEST\n"
      "  CDALMOXARIFE text 6 \"Almoxarifado\" hidden\n"
      "  DTLANCRETDEV date-time 0 \"Dt. Lançamento\"\n"
      "  DSALMOXARIFE text 30 \"Almoxarifado\"\n"
      "  CDLOCALESTOQ text 6 \"Localização\" hidden\n"
      "  DSLOCALESTOQ text 30 \"Localização\"\n"
      "  NRLOTEESTQ text 20 \"Lote\"\n"
      "  NRSUBLOTE text 4 \"Sub-Lote\"\n"
      "  VRAPROVPROD number 0 \"% Aprov.\" hidden format \"#,##0.000\" source DBQUORVEL.LOTE.VRAPROVPROD\n"
      "  QTRETPROD number 0 \"Qt. Movimentada\" format \"#,##0.00000\"\n"
      "  QTDEVRETPROD number 0 \"Devolvida\" hidden format \"#,##0.00000\" source DBQUORVEL.LOTITRETIEST.QTDEVRETPROD\n"
      "  QTEXTRETPROD number 0 \"Extra\" hidden format \"#,##0.00000\" source DBQUORVEL.LOTITRETIEST.QTEXTRETPROD\n"
      "  QTREJRETPROD number 0 \"Qt. Reajustada\" format \"#,##0.00000\" source DBQUORVEL.LOTITRETIEST.QTREJRETPROD\n"
      "  QTRETLIQPROD number 0 \"Qt. Mov. Total\" format \"#,##0.00000\" source DBQUORVEL.LOTITRETIEST.QTRETLIQPROD\n"
      "  NRLANCESTQ text 10 hidden source DBQUORVEL.LOTITRETIEST.NRLANCESTQ\n"
      "  NRSEQUITEM text 4 hidden source DBQUORVEL.LOTITRETIEST.NRSEQUITEM\n"
      "  NRSEQRETLOTE text 3 hidden\n"
      "  VRAPROVPRODRET number 0 \"% Aprov.\" format \"#,##0.000\"\n"
      "  CDOPERADORRETI text 12\n"
      "  DTRETIRADA date-time 0\n"
      "  DTVALILOTE date-time 0 \"Validade\" read-only\n",
      Tables({&AuxInsuPrev(), &LotItRetiEstAux()}));
}

// None of these fields has a label, flag, format or source, so each line stops after the width. A
// quoted label or a mark appearing here would mean a layout had gained a property.
TEST(Layout, ParameterRecordsAndPermissionRows) {
  // Several fields share one source line to save space; the newlines inside the literals are what
  // separate them. cdsParamFilial and cdsParamEstoque both hold IDUTILLOTE, IDUTILLCESTQ and
  // IDUTILALMOX, but in opposite order, so their blocks cannot be copied from one another.
  EXPECT_EQ(
      "cdsParamMaf\n"
      "  CDSETORPROD text 4\n  NMSETOR text 30\n  CDTIPORETI text 2\n  NMTIPORETI text 40\n"
      "  NRRETMAXLOT text 3\n  IDALTERAPCPRET text 1\n  NRCASASRET number 0\n"
      "cdsParaman\n"
      "  IDUTAUTSENHARET text 1\n  IDALTERARETI text 1\n  IDVDSEMIVDACAB text 1\n  IDBLOQRETMPREV text 1\n"
      "  IDVDINSUVDACA text 1\n  IDRECALCINSUMO text 1\n  IDUTBALCWTFECHOP text 1\n  IDCODBARRA text 1\n"
      "  IDCTRLESTPROD text 1\n  IDCONDTFABSEMACAB text 1\n  IDVALRETDUPLICADA text 1\n  IDVALANARETPROD text 1\n"
      "  IDVALINSPRETPRO text 1\n  IDRETPERDAUTO text 1\n  IDINFPESOMANUAL text 1\n  IDTIPOCONEXAO text 10\n"
      "  IDMODELOBALANCA text 2\n  CDPORTABALANCA text 10\n"
      "cdsParamFilial\n"
      "  IDESTONLINE text 1\n  IDPERMESTNEG text 1\n  IDUTILLOTE text 1\n  IDUTILLCESTQ text 1\n"
      "  IDUTILALMOX text 1\n  IDLANCDTMENFIL text 1\n  NRDIASSAIDFIL number 0\n  IDLANCDTMAIFIL text 1\n"
      "  NRDIASSAIDPDFIL number 0\n"
      "cdsParamEstoque\n"
      "  IDLANCDTMEN text 1\n  NRDIASSAID number 0\n  IDLANCDTMAI text 1\n  NRDIASSAIDPD number 0\n"
      "  IDCONAUTIRRG text 1\n  IDUTILALMOX text 1\n  IDUTILLCESTQ text 1\n  IDUTILLOTE text 1\n"
      "cdsPermissoes\n"
      "  CDGRUPOPER text 2\n  CDOPERADOR text 12\n  NMOPERADOR text 40\n  CDSENHOPER text 20\n"
      "  CDLIDGRUPOP text 12\n  IDLIDER text 1\n  IDAUTGRUPOP text 4\n",
      Tables({&ParamMaf(), &Paraman(), &ParamFilial(), &ParamEstoque(), &Permissoes()}));
}

// Widths and types belong to the dataset and not to the field name. NMPRODUTO is text 30 in the
// order list but 250 in the planned inputs, and IDEVOLESTOQ is text 1 here but a calculated text
// 20 there.
TEST(Layout, OrderListBranchQueryAndTheSmallAnswers) {
  // DTGERORDPROD is text 10 although its label speaks of a date, so it holds a string and not a
  // date-time. The branch code of qryFilial is the one field in these tables marked required.
  EXPECT_EQ(
      "cdsOrdProd\n"
      "  ORDPROD text 11 hidden\n"
      "  CDFILIAL text 4 hidden source DBQUORVEL.ORDPRODUCAO.CDFILIAL\n"
      "  NRORDPROD text 10 \"Ordem Produção\" source DBQUORVEL.ORDPRODUCAO.NRORDPROD\n"
      "  NRSUBORDPROD text 1 \"Sub-OP\"\n"
      "  CDPRODUTO text 10 hidden\n"
      "  CDPROCFABRIC text 10 hidden\n"
      "  NMPRODUTO text 30 \"Produto\"\n"
      "  DTGERORDPROD text 10 \"Data de Emissão\"\n"
      "  NRLOTEESTQ text 20 hidden source DBQUORVEL.ORDPRODUCAO.NRLOTEESTQ\n"
      "  CDPLANPRODOP text 10 \"Plano de Produção\"\n"
      "  IDORDPRODCON text 1 hidden\n"
      "  IDSITORDPROD text 1 hidden\n"
      "  NRSUBLOTE text 4 \"Sub-Lote\"\n"
      "  NRSEQRELAC text 10 \"Req. Consolidada\"\n"
      "cdsEvolEstq\n"
      "  IDEVOLESTOQ text 1 source DBQUORVEL.ITLANCTOEST.IDEVOLESTOQ\n"
      "cdsLogErro\n"
      "  DSERRO text 150\n"
      "cdsOrdProdPed\n"
      "  CDFILIAL text 4\n  NRPEDIDO text 10\n  NRITEMPED text 4\n  NRORDPROD text 10\n  NRSUBORDPROD text 1\n"
      "  CDPRODUTO text 10\n  QTPRODTERC number 0\n  CDCLIENTE text 21\n  NMRAZSOCCLIE text 60\n"
      "cdsVerifEvol\n"
      "  CDPRODUTO text 10\n"
      "cdsPesqEstMatPrima\n"
      "  TUDO text 36 hidden\n"
      "  CDALMOXARIFE text 6 hidden\n"
      "  DSALMOXARIFE text 30 \"Almoxarifado\" width 50\n"
      "  CDLOCALESTOQ text 6 hidden\n"
      "  DSLOCALESTOQ text 30 \"Localização\" width 50\n"
      "  NRLOTEESTQ text 20 \"Lote\" width 13\n"
      "  NRSUBLOTE text 4 \"Sub-Lote\"\n"
      "  QTTOTALESTOQ number 0 hidden\n"
      "  VRAPROVPROD number 0 hidden\n"
      "  NMMARCA text 30 \"Marca\"\n"
      "  DTVALILOTE date-time 0 \"Validade\"\n"
      "  QTESTOQDIA number 0 \"Qtde. Estoque\" format \"#,##0.00000\"\n"
      "  VRFATOCONV number 0 hidden\n"
      "qryFilial\n"
      "  CDFILIAL text 4 \"Código\" required\n"
      "  NMFILIAL text 30 \"Nome\"\n"
      "cdsExisRetDev\n"
      "  CDFILIAL text 4\n"
      "cdsSeqItemRetEst\n"
      "  NRSEQRETPROD text 4\n",
      Tables({&OrdProd(), &EvolEstq(), &LogErro(), &OrdProdPed(), &VerifEvol(), &PesqEstMatPrima(), &Filial(),
              &ExisRetDev(), &SeqItemRetEst()}));
}

// The printed header is the dataset's own name with its cds or qry prefix, which the accessor
// functions leave out: ValidProd() yields qryValidProd.
TEST(Layout, LookupsOfThePlannedInputChecks) {
  // Labels need not be unique: in qryPesqProd both NMPRODUTO and NMFANTPROD are labelled "Nome",
  // so fields have to be addressed by name. qryValidProd holds the same five fields without
  // labels, with its first two in the other order.
  EXPECT_EQ(
      "cdsEtapaProd\n"
      "  CDETAPAPROD text 10 \"Código\"\n  NMETAPAPROD text 60 \"Nome\"\n  CDSETOR text 4 hidden\n"
      "  NMSETOR text 30 hidden\n"
      "cdsProduto\n"
      "  CDARVPROD text 20 \"Código\"\n  NMPRODUTO text 250 \"Nome\"\n  SGUNIDADE text 10 \"UN\"\n"
      "  CDPRODUTO text 10 hidden\n  CDFILIAL text 4 hidden\n  NRORDPROD text 10 hidden\n"
      "  NRSUBORDPROD text 1 hidden\n  CDPROCFABRIC text 10 hidden\n  QUANTIDADE number 0 hidden\n"
      "cdsVdTipoReti\n"
      "  CDTIPORETI text 2\n  NMTIPORETI text 40\n  IDTIPOMOVI text 1\n"
      "qryValidProd\n"
      "  CDPRODUTO text 10\n  CDARVPROD text 20\n  NMPRODUTO text 250\n  NMFANTPROD text 250\n  SGUNIDADE text 10\n"
      "qryPesqProd\n"
      "  CDARVPROD text 20 \"Código\"\n  CDPRODUTO text 10 hidden\n  NMPRODUTO text 250 \"Nome\"\n"
      "  NMFANTPROD text 250 \"Nome\"\n  SGUNIDADE text 10 \"UN\"\n"
      "qryCentCust\n"
      "  CDCENTCUST text 4 \"Código\"\n  NMCENTCUST text 40 \"Nome\"\n"
      "qrySetor\n"
      "  CDSETOR text 4 \"Código\"\n  NMSETOR text 30 \"Nome\"\n  CDCENTCUST text 4 hidden\n"
      "  NMCENTCUST text 40 hidden\n"
      "qryTipoReti\n"
      "  CDTIPORETI text 2 \"Código\"\n  NMTIPORETI text 40 \"Nome\"\n"
      "qryExisteProdTReti\n"
      "  CDPRODRETI text 10\n"
      "qryValidProdReti\n"
      "  CDPRODUTO text 10\n  CDARVPROD text 20\n  NMPRODUTO text 250\n"
      "qryInsumetapa\n"
      "  IDLOTEPRETAP text 1\n  IDUTAPRREQET text 1\n  IDSEMIACETAP text 1\n  VRFATOPADR number 0\n",
      Tables({&EtapaProd(), &Produto(), &VdTipoReti(), &ValidProd(), &PesqProd(), &CentCust(), &Setor(), &TipoReti(),
              &ExisteProdTReti(), &ValidProdReti(), &Insumetapa()}));
}

// The lot list and the withdrawn-positions list show what the stock picker
// offers, in this order and at these widths; the keys stay hidden.
TEST(Layout, PickListsOfTheStockPicker) {
  // The first list has the same thirteen fields as cdsPesqEstMatPrima, with lot, expiry date and
  // quantity moved up behind TUDO and VRFATOCONV no longer hidden. The second gives the lot no
  // display width and hides the sub-lot, which the first shows.
  EXPECT_EQ(
      "cdsPesqEstMatPrimaAux\n"
      "  TUDO text 36 hidden\n"
      "  NRLOTEESTQ text 20 \"Lote\" width 13\n"
      "  DTVALILOTE date-time 0 \"Validade\"\n"
      "  QTESTOQDIA number 0 \"Qtde. Estoque\" format \"#,##0.00000\"\n"
      "  CDALMOXARIFE text 6 hidden\n"
      "  DSALMOXARIFE text 30 \"Almoxarifado\" width 50\n"
      "  CDLOCALESTOQ text 6 hidden\n"
      "  DSLOCALESTOQ text 30 \"Localização\" width 50\n"
      "  NRSUBLOTE text 4 \"Sub-Lote\"\n"
      "  QTTOTALESTOQ number 0 hidden\n"
      "  VRAPROVPROD number 0 hidden\n"
      "  NMMARCA text 30 \"Marca\"\n"
      "  VRFATOCONV number 0\n"
      "cdsPesqLoteRet\n"
      "  TUDO text 36 hidden\n"
      "  NRLOTEESTQ text 20 \"Lote\"\n"
      "  DTVALILOTE date-time 0 \"Validade\"\n"
      "  CDALMOXARIFE text 6 hidden\n"
      "  DSALMOXARIFE text 30 \"Almoxarifado\" width 50\n"
      "  CDLOCALESTOQ text 6 hidden\n"
      "  DSLOCALESTOQ text 30 \"Localização\" width 50\n"
      "  NRSUBLOTE text 4 hidden\n",
      Tables({&PesqEstMatPrimaAux(), &PesqLoteRet()}));
}

// What the stock update would turn irregular: the screen's copies and the
// irregular-stock window's hold the same fields.
TEST(Layout, IrregularPositionsAndProducts) {
  // One text serves two datasets, so the screen's copy and the window's cannot drift apart without
  // a failure. Only the stock and planned quantities carry the six-decimal format; QTMOVIMENTADA
  // has none.
  const std::string positions =
      "  DSFILIAL text 200 \"Filial\"\n"
      "  DSPRODUTO text 200 \"Produto\"\n"
      "  DSALMOXARIFADO text 200\n"
      "  DSLOCALESTOQ text 200\n"
      "  NRLOTEESTQ text 20\n"
      "  NRSUBLOTE text 4\n"
      "  QTESTOQDIA number 0 format \"#,##0.000000\"\n"
      "  QTPREVISTA number 0 format \"#,##0.000000\"\n"
      "  QTMOVIMENTADA number 0\n"
      "  IDPRODUTO text 1\n"
      "  CDPRODUTO text 10\n";
  // Shared in the same way by both product lists, which differ only in the dataset name put in
  // front of it. Here QTPREVISTA has a label and no format, the reverse of the positions.
  const std::string products =
      "  DSFILIAL text 200 \"Filial\"\n"
      "  CDARVPROD text 20 \"Código\"\n"
      "  NMPRODUTO text 200 \"Nome\"\n"
      "  QTPREVISTA number 0 \"Qtde. Prevista\"\n"
      "  CDPRODUTO text 10 hidden\n";
  // Each header is added by hand before its shared block, and the four blocks must follow the
  // order of the layouts passed to Tables.
  EXPECT_EQ("cdsIrregEst\n" + positions + "cdsProdIrreg\n" + products + "cdsIrregEstoque\n" + positions +
                "cdsProdIrregular\n" + products,
            Tables({&IrregEst(), &ProdIrreg(), &IrregEstoque(), &ProdIrregular()}));
}

// The server builds its packets from the wire layouts; the screen's datasets
// load them by name. Both must agree field by field on name, type and width.
TEST(Layout, EveryWireLayoutAgreesWithTheDatasetThatLoadsIt) {
  // The first two texts grow together, one entry for each wire layout that has a dataset, so they
  // stay aligned for the comparison. The third gathers the names of the wire layouts left over.
  std::string wire, client, without_dataset;
  // The walk starts from the wire side. A dataset layout that has no wire layout of the same name
  // does not enter any of the three texts.
  for (const rpc::WireLayout* w : rpc::layouts::All()) {
    // The search goes by dataset name alone and runs through the whole list, so null after it
    // means no dataset has that name.
    const DataSetLayout* c = nullptr;
    for (const DataSetLayout* l : AllLayouts())
      if (l->name == w->name) c = l;
    // A wire layout without a dataset is recorded and skipped, not failed at once. The list
    // checked at the end is what makes a newly added one show up, and each name carries a trailing
    // space that the expected text must keep.
    if (!c) {
      without_dataset += std::string(w->name) + " ";
      continue;
    }
    wire += rpc::LayoutText(*w);
    // Only name, type and size are carried over, because labels, flags, formats and sources
    // concern the screen and have no place on the wire.
    std::vector<rpc::WireField> fields;
    for (const FieldLayout& f : c->fields) fields.push_back({f.name, f.type, f.size});
    client += rpc::LayoutText(c->name, fields);
  }
  // Comparing the joined texts once, after the loop, reports the disagreements of all the layouts
  // in a single failure.
  EXPECT_EQ(wire, client);
  // Answers the package does not load into a dataset of its own yet.
  // cdsProdCodBar is the kit's reading dialog's; the evolution's answer rows
  // load the screen-owned cdsProdEstIrreg, shaped by each packet; the lot
  // check that would read cdsProdFili (GetUtLoteProd) is not made.
  EXPECT_EQ("cdsOperador cdsProdFili cdsUpItLancEst cdsProdCodBar ", without_dataset);
}

// A packet fills the fields it names; the rest stay null. Which fields a
// packet must carry is the wire contract's to check before loading
// (retman/contracts), so that a missing one is refused, not left null.
TEST(Layout, PacketFromTheServerFillsByName) {
  // The order list is loaded with a packet that names two of its fourteen fields and one column it
  // does not have.
  auto ds = MakeDataSet(OrdProd());
  kit::DataPacket p;
  // EXTRA is unknown to the dataset and sits between two known columns, so loading by position
  // would put values in the wrong fields. The first entry spells out std::pair because the list's
  // element type is deduced from it; the others convert to that type.
  for (auto [name, size] : {std::pair{"NRORDPROD", 10}, {"EXTRA", 3}, {"NMPRODUTO", 30}}) {
    kit::FieldDef def;
    def.name = name;
    def.size = size;
    p.fields.push_back(std::move(def));
  }
  // Values in a row follow the order of the packet's own fields: the number, the extra column,
  // then the product name. In the dataset those two known fields are the third and the seventh.
  p.rows = {{kit::Variant("0000000001"), kit::Variant("x"), kit::Variant("Tinta")}};
  // The packet is moved into the variant, so p must not be read after this line.
  ds->SetData(kit::Variant(std::move(p)));
  EXPECT_EQ(ds->RecordCount(), 1);
  // The number keeps its leading zeros because the field is text; a numeric field would lose them.
  EXPECT_EQ(ds->FieldByName("NRORDPROD").AsString(), "0000000001");
  EXPECT_EQ(ds->FieldByName("NMPRODUTO").AsString(), "Tinta");
  // CDFILIAL is the second field of the layout but is not named by the packet. It has to be null,
  // and in particular must not take the "x" that stands second in the row.
  EXPECT_TRUE(ds->FieldByName("CDFILIAL").IsNull());
}

}  // namespace
}  // namespace retman::model
