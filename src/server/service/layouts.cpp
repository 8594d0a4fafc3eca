/*
 * Holds constant tables of columns, each entry giving a name, a type and a size. Text columns
 * carry a size above zero, while kFloat and kDate columns carry 0. Nothing here runs a query, and
 * no table is built from another: a column that appears in several is spelled out in each, so a
 * change to its size has to be repeated by hand wherever it should hold.
 */
#include "server/service/layouts.h"

namespace server::layouts {

// NRRETMAXLOT is text of 3 while NRCASASRET is kFloat: the NR prefix does not tell the type, so
// check the entry before choosing how to fill or read a column.
const Layout kParamMaf = {
    {"CDSETORPROD", kText, 4}, {"NMSETOR", kText, 30},    {"CDTIPORETI", kText, 2},    {"NMTIPORETI", kText, 40},
    {"NRRETMAXLOT", kText, 3}, {"IDALTERAPCPRET", kText, 1}, {"NRCASASRET", kFloat, 0},
};

// All columns are text of one character except the last three, which take 10, 2 and 10.
const Layout kParaman = {
    {"IDUTAUTSENHARET", kText, 1}, {"IDALTERARETI", kText, 1},     {"IDVDSEMIVDACAB", kText, 1},
    {"IDBLOQRETMPREV", kText, 1},  {"IDVDINSUVDACA", kText, 1},    {"IDRECALCINSUMO", kText, 1},
    {"IDUTBALCWTFECHOP", kText, 1}, {"IDCODBARRA", kText, 1},      {"IDCTRLESTPROD", kText, 1},
    {"IDCONDTFABSEMACAB", kText, 1}, {"IDVALRETDUPLICADA", kText, 1}, {"IDVALANARETPROD", kText, 1},
    {"IDVALINSPRETPRO", kText, 1}, {"IDRETPERDAUTO", kText, 1},    {"IDINFPESOMANUAL", kText, 1},
    {"IDTIPOCONEXAO", kText, 10},  {"IDMODELOBALANCA", kText, 2},  {"CDPORTABALANCA", kText, 10},
};

const Layout kParamFilial = {
    {"IDESTONLINE", kText, 1},    {"IDPERMESTNEG", kText, 1},   {"IDUTILLOTE", kText, 1},
    {"IDUTILLCESTQ", kText, 1},   {"IDUTILALMOX", kText, 1},    {"IDLANCDTMENFIL", kText, 1},
    {"NRDIASSAIDFIL", kFloat, 0}, {"IDLANCDTMAIFIL", kText, 1}, {"NRDIASSAIDPDFIL", kFloat, 0},
};

// Overlaps kParamFilial under partly different names: IDUTILALMOX, IDUTILLCESTQ and IDUTILLOTE are
// spelled alike in both, but IDLANCDTMEN and NRDIASSAID here stand beside IDLANCDTMENFIL and
// NRDIASSAIDFIL there, so code that looks columns up by name cannot take one table for the other.
const Layout kParamEstoque = {
    {"IDLANCDTMEN", kText, 1},   {"NRDIASSAID", kFloat, 0}, {"IDLANCDTMAI", kText, 1},
    {"NRDIASSAIDPD", kFloat, 0}, {"IDCONAUTIRRG", kText, 1}, {"IDUTILALMOX", kText, 1},
    {"IDUTILLCESTQ", kText, 1},  {"IDUTILLOTE", kText, 1},
};

const Layout kPermissoes = {
    {"CDGRUPOPER", kText, 2}, {"CDOPERADOR", kText, 12}, {"NMOPERADOR", kText, 40}, {"CDSENHOPER", kText, 20},
    {"CDLIDGRUPOP", kText, 12}, {"IDLIDER", kText, 1},   {"IDAUTGRUPOP", kText, 4},
};

// ORDPROD, at 11, is as wide as NRORDPROD and NRSUBORDPROD together (10 + 1). DTGERORDPROD is text
// of 10 and not a kDate, unlike DTRETPROD in kInsuPrev. NMPRODUTO has 30 here against 250 in
// kInsuPrev and kProduto, so a name taken from those can exceed this column.
const Layout kOrdProd = {
    {"ORDPROD", kText, 11},      {"CDFILIAL", kText, 4},      {"NRORDPROD", kText, 10},   {"NRSUBORDPROD", kText, 1},
    {"CDPRODUTO", kText, 10},    {"CDPROCFABRIC", kText, 10}, {"NMPRODUTO", kText, 30},   {"DTGERORDPROD", kText, 10},
    {"NRLOTEESTQ", kText, 20},   {"CDPLANPRODOP", kText, 10}, {"IDORDPRODCON", kText, 1}, {"IDSITORDPROD", kText, 1},
    {"NRSUBLOTE", kText, 4},     {"NRSEQRELAC", kText, 10},
};

// IDEVOLESTOQ has size 20 here but 1 in kEvolEstq, so neither entry can be copied over the other
// as a duplicate.
const Layout kInsuPrev = {
    {"CDFILIAL", kText, 4},      {"NRRETEST", kText, 10},     {"NRSEQRETPROD", kText, 10}, {"NMETAPAPROD", kText, 60},
    {"CDETAPAPROD", kText, 10},  {"NMPRODUTO", kText, 250},   {"SGUNIDADE", kText, 10},    {"QTPRERETPROD", kFloat, 0},
    {"DTRETPROD", kDate, 0},     {"NMSETOR", kText, 30},      {"NMCENTCUST", kText, 40},   {"NMTIPORETI", kText, 40},
    {"CDPRODUTO", kText, 10},    {"NRORDPROD", kText, 10},    {"CDSETOR", kText, 4},       {"CDCENTCUST", kText, 4},
    {"CDARVPROD", kText, 20},    {"IDCHECK", kText, 1},       {"NRLANCESTQ", kText, 10},   {"CDTIPORETI", kText, 2},
    {"NRSUBORDPROD", kText, 1},  {"IDPESPRODRET", kText, 1},  {"IDEVOLESTOQ", kText, 20},  {"IDPRODPROD", kText, 1},
    {"IDCALC", kText, 1},        {"IDPRODAGUA", kText, 1},    {"IDAGUARETIRADA", kText, 1}, {"IDTIPOMOVI", kText, 1},
    {"VRPROPORINSU", kFloat, 0}, {"CDTIPOINSU", kText, 3},    {"IDTEOROBRIG", kText, 1},   {"DSFASE", kText, 50},
    {"NRREQUESTO", kText, 10},
};

// CDFILIAL, NRRETEST, NRSEQRETPROD and CDPRODUTO have the same type and size as in kInsuPrev, so
// their values compare between the two without conversion; a change to one table alone would end
// that.
const Layout kLotItRetiEst = {
    {"CDFILIAL", kText, 4},        {"NRRETEST", kText, 10},      {"NRSEQRETPROD", kText, 10},  {"CDPRODUTO", kText, 10},
    {"IDTPRETEST", kText, 1},      {"CDALMOXARIFE", kText, 6},   {"DTLANCRETDEV", kDate, 0},   {"DSALMOXARIFE", kText, 30},
    {"CDLOCALESTOQ", kText, 6},    {"DSLOCALESTOQ", kText, 30},  {"NRLOTEESTQ", kText, 20},    {"NRSUBLOTE", kText, 4},
    {"VRAPROVPROD", kFloat, 0},    {"QTRETPROD", kFloat, 0},     {"QTDEVRETPROD", kFloat, 0},  {"QTEXTRETPROD", kFloat, 0},
    {"QTREJRETPROD", kFloat, 0},   {"QTRETLIQPROD", kFloat, 0},  {"NRLANCESTQ", kText, 10},    {"NRSEQUITEM", kText, 4},
    {"NRSEQRETLOTE", kText, 3},    {"VRAPROVPRODRET", kFloat, 0}, {"CDOPERADORRETI", kText, 12}, {"DTRETIRADA", kDate, 0},
    {"DTVALILOTE", kDate, 0},      {"IDMANUAL", kText, 1},       {"IDTEOROBRIG", kText, 1},
};

const Layout kEvolEstq = {{"IDEVOLESTOQ", kText, 1}};

const Layout kOrdProdPed = {
    {"CDFILIAL", kText, 4},  {"NRPEDIDO", kText, 10},    {"NRITEMPED", kText, 4},  {"NRORDPROD", kText, 10},
    {"NRSUBORDPROD", kText, 1}, {"CDPRODUTO", kText, 10}, {"QTPRODTERC", kFloat, 0}, {"CDCLIENTE", kText, 21},
    {"NMRAZSOCCLIE", kText, 60},
};

const Layout kVerifEvol = {{"CDPRODUTO", kText, 10}};

const Layout kEtapaProd = {
    {"CDETAPAPROD", kText, 10}, {"NMETAPAPROD", kText, 60}, {"CDSETOR", kText, 4}, {"NMSETOR", kText, 30},
};

const Layout kProduto = {
    {"CDARVPROD", kText, 20}, {"NMPRODUTO", kText, 250}, {"SGUNIDADE", kText, 10},    {"CDPRODUTO", kText, 10},
    {"CDFILIAL", kText, 4},   {"NRORDPROD", kText, 10},  {"NRSUBORDPROD", kText, 1},  {"CDPROCFABRIC", kText, 10},
    {"QUANTIDADE", kFloat, 0},
};

const Layout kOperador = {
    {"CDOPERADOR", kText, 12}, {"NMOPERADOR", kText, 40}, {"CDGRUPOPER", kText, 2}, {"CDSENHOPER", kText, 20},
    {"IDATIVO", kText, 1},
};

// The QTTAM columns are numbers carried as data. The 0 in their entries is the size given to every
// kFloat, not a length they describe.
const Layout kParamImpEst = {
    {"CDFILPARIMPEST", kText, 4}, {"IDTIPOPRODPAR", kText, 1},  {"QTNUMEROINT", kFloat, 0},
    {"QTNUMERODEC", kFloat, 0},   {"DSFORMDATA", kText, 10},    {"QTTAMALMOX", kFloat, 0},
    {"QTTAMLOCAL", kFloat, 0},    {"QTTAMLOTE", kFloat, 0},     {"QTTAMSUBLOTE", kFloat, 0},
    {"QTTAMCDBARRA", kFloat, 0},  {"IDTPSEPARADOR", kText, 1},  {"IDFILIPADIMPEST", kText, 1},
    {"IDUTQTCODBARRA", kText, 1}, {"IDUTDTCODBARRA", kText, 1}, {"IDUTALLCCODBARRA", kText, 1},
    {"IDUTLTSUBCODBAR", kText, 1},
};

}  // namespace server::layouts
