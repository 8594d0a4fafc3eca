/*
 * Builds the field tables that describe the wire's data packets and gives the two operations that
 * work on them. The tables in the layouts namespace are put together from three small helpers for
 * text, number and date fields, so Integer and Boolean appear in none of them. FirstMissing checks
 * a received field list against a table by name alone, while LayoutText renders a table with
 * names, types, widths and order, so a change of width or order shows up only in the text. All
 * gathers the tables for callers that walk them all.
 */
#include "kit/rpc/layouts.h"

#include <cctype>

namespace rpc {

namespace {

using kit::FieldType;

// The field keeps a view of `name` and copies no characters, so the argument must outlive the
// table. The tables below pass string literals, which live as long as the program.
WireField Text(std::string_view name, int width) { return {name, FieldType::String, width}; }
// Quantities, counts and day numbers all travel as Float here, even where whole values would do.
// The width stays 0 because WireField uses it for text fields alone.
WireField Number(std::string_view name) { return {name, FieldType::Float, 0}; }
WireField Date(std::string_view name) { return {name, FieldType::DateTime, 0}; }

// Case-blind comparison of whole names, so a prefix does not match: VRAPROVPROD (11 characters)
// and VRAPROVPRODRET (14), both in LotItRetiEst, stay distinct.
bool SameName(std::string_view a, std::string_view b) {
  // The loop indexes `b` up to the size of `a`, so equal lengths must be settled first; otherwise
  // a shorter `b` would be read past its end.
  if (a.size() != b.size()) return false;
  // std::toupper is undefined for negative values other than EOF, and plain char may be signed,
  // hence the cast to unsigned char. Folding goes one byte at a time under the current C locale,
  // so multi-byte characters are not folded as a unit.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// Tries each layout field against the whole given list, so the order of `given` and any extra or
// repeated fields in it do not matter, and neither do types and widths. For TotalRet, a list with
// "nrloteestq" and "TOTALRETIRADO" yields NRSUBLOTE. An empty list yields the layout's first
// field; a layout without fields yields null.
const WireField* WireLayout::FirstMissing(const std::vector<kit::FieldDef>& given) const {
  for (const WireField& f : fields) {
    bool found = false;
    for (const kit::FieldDef& g : given)
      if (SameName(f.name, g.name)) {
        found = true;
        break;
      }
    // Points into this layout's own vector, so the result is valid only while the layout lives and
    // its fields are unchanged. For the static tables below that means until program exit. The
    // earliest gap in layout order wins, and later gaps go unreported.
    if (!found) return &f;
  }
  return nullptr;
}

// These words become part of the text LayoutText builds, so rewording one changes the canonical
// text of every layout with a field of that type and breaks comparison with text made earlier.
std::string_view FieldTypeName(kit::FieldType type) {
  // Without a default label, compilers that check enum switches can warn when FieldType gains a
  // value that has no word here.
  switch (type) {
    case FieldType::String: return "text";
    case FieldType::Integer: return "integer";
    case FieldType::Float: return "number";
    case FieldType::Boolean: return "boolean";
    case FieldType::DateTime: return "date-time";
  }
  // Reached only for a value outside the cases above; it keeps the function from running off its
  // end, and the question mark then appears in the layout text.
  return "?";
}

// Fields are written in vector order and names in their own case, so two layouts with the same
// fields in another order give different texts although FirstMissing would accept either. TeorLote
// gives "cdsTeorLote", then a line with two spaces and "VRAPROVPROD number 0". An empty field list
// leaves just the name line.
std::string LayoutText(std::string_view name, const std::vector<WireField>& fields) {
  std::string out(name);
  out += "\n";
  for (const WireField& f : fields) {
    out += "  ";
    out += f.name;
    out += " ";
    out += FieldTypeName(f.type);
    // The width is written for number and date fields too, as 0, so each field line has the same
    // three parts and ends in a newline, the last one included.
    out += " " + std::to_string(f.width) + "\n";
  }
  return out;
}

// Forwards to the overload above, so a WireLayout and a loose name with its field list go through
// the same formatting and can be compared as strings.
std::string LayoutText(const WireLayout& layout) { return LayoutText(layout.name, layout.fields); }

namespace layouts {

// Pattern for the accessors below: a function-local static is initialised once, on the first call,
// and C++ makes concurrent first calls wait for it. The returned reference therefore stays valid
// until program exit. The order of the initialiser list is the field order of the layout.
const WireLayout& ParamMaf() {
  static const WireLayout layout{"cdsParamMaf",
                                 {
                                     Text("CDSETORPROD", 4),
                                     Text("NMSETOR", 30),
                                     Text("CDTIPORETI", 2),
                                     Text("NMTIPORETI", 40),
                                     Text("NRRETMAXLOT", 3),
                                     Text("IDALTERAPCPRET", 1),
                                     Number("NRCASASRET"),
                                 }};
  return layout;
}

const WireLayout& Paraman() {
  static const WireLayout layout{"cdsParaman",
                                 {
                                     Text("IDUTAUTSENHARET", 1),
                                     Text("IDALTERARETI", 1),
                                     Text("IDVDSEMIVDACAB", 1),
                                     Text("IDBLOQRETMPREV", 1),
                                     Text("IDVDINSUVDACA", 1),
                                     Text("IDRECALCINSUMO", 1),
                                     Text("IDUTBALCWTFECHOP", 1),
                                     Text("IDCODBARRA", 1),
                                     Text("IDCTRLESTPROD", 1),
                                     Text("IDCONDTFABSEMACAB", 1),
                                     Text("IDVALRETDUPLICADA", 1),
                                     Text("IDVALANARETPROD", 1),
                                     Text("IDVALINSPRETPRO", 1),
                                     Text("IDRETPERDAUTO", 1),
                                     Text("IDINFPESOMANUAL", 1),
                                     Text("IDTIPOCONEXAO", 10),
                                     Text("IDMODELOBALANCA", 2),
                                     Text("CDPORTABALANCA", 10),
                                 }};
  return layout;
}

// Close to ParamEstoque but not interchangeable with it. The two share IDUTILLOTE, IDUTILLCESTQ
// and IDUTILALMOX, while four others carry a FIL ending here. A packet with this layout checked
// against ParamEstoque fails at IDLANCDTMEN.
const WireLayout& ParamFilial() {
  static const WireLayout layout{"cdsParamFilial",
                                 {
                                     Text("IDESTONLINE", 1),
                                     Text("IDPERMESTNEG", 1),
                                     Text("IDUTILLOTE", 1),
                                     Text("IDUTILLCESTQ", 1),
                                     Text("IDUTILALMOX", 1),
                                     Text("IDLANCDTMENFIL", 1),
                                     Number("NRDIASSAIDFIL"),
                                     Text("IDLANCDTMAIFIL", 1),
                                     Number("NRDIASSAIDPDFIL"),
                                 }};
  return layout;
}

const WireLayout& ParamEstoque() {
  static const WireLayout layout{"cdsParamEstoque",
                                 {
                                     Text("IDLANCDTMEN", 1),
                                     Number("NRDIASSAID"),
                                     Text("IDLANCDTMAI", 1),
                                     Number("NRDIASSAIDPD"),
                                     Text("IDCONAUTIRRG", 1),
                                     Text("IDUTILALMOX", 1),
                                     Text("IDUTILLCESTQ", 1),
                                     Text("IDUTILLOTE", 1),
                                 }};
  return layout;
}

// CDOPERADOR, NMOPERADOR, CDGRUPOPER and CDSENHOPER also occur in Operador with the same widths,
// in another order. Change a width in both tables together if the two are to keep agreeing.
const WireLayout& Permissoes() {
  static const WireLayout layout{"cdsPermissoes",
                                 {
                                     Text("CDGRUPOPER", 2),
                                     Text("CDOPERADOR", 12),
                                     Text("NMOPERADOR", 40),
                                     Text("CDSENHOPER", 20),
                                     Text("CDLIDGRUPOP", 12),
                                     Text("IDLIDER", 1),
                                     Text("IDAUTGRUPOP", 4),
                                 }};
  return layout;
}

const WireLayout& Operador() {
  static const WireLayout layout{"cdsOperador",
                                 {
                                     Text("CDOPERADOR", 12),
                                     Text("NMOPERADOR", 40),
                                     Text("CDGRUPOPER", 2),
                                     Text("CDSENHOPER", 20),
                                     Text("IDATIVO", 1),
                                 }};
  return layout;
}

// DTGERORDPROD is text of 10 characters here, not a DateTime like the fields built with Date, so a
// reader must take it as a string. The NR fields are text as well, which keeps leading zeros.
const WireLayout& OrdProd() {
  static const WireLayout layout{"cdsOrdProd",
                                 {
                                     Text("ORDPROD", 11),
                                     Text("CDFILIAL", 4),
                                     Text("NRORDPROD", 10),
                                     Text("NRSUBORDPROD", 1),
                                     Text("CDPRODUTO", 10),
                                     Text("CDPROCFABRIC", 10),
                                     Text("NMPRODUTO", 30),
                                     Text("DTGERORDPROD", 10),
                                     Text("NRLOTEESTQ", 20),
                                     Text("CDPLANPRODOP", 10),
                                     Text("IDORDPRODCON", 1),
                                     Text("IDSITORDPROD", 1),
                                     Text("NRSUBLOTE", 4),
                                     Text("NRSEQRELAC", 10),
                                 }};
  return layout;
}

// The entries run left to right, then down, and that sequence is the field order; take care when
// inserting one not to shift its neighbours. Widths belong to the layout, not to the field name:
// IDEVOLESTOQ is 20 wide here and 1 in EvolEstq and ItLanctoEst.
const WireLayout& InsuPrev() {
  static const WireLayout layout{
      "cdsInsuPrev",
      {
          Text("CDFILIAL", 4),     Text("NRRETEST", 10),    Text("NRSEQRETPROD", 10),  Text("NMETAPAPROD", 60),
          Text("CDETAPAPROD", 10), Text("NMPRODUTO", 250),  Text("SGUNIDADE", 10),     Number("QTPRERETPROD"),
          Date("DTRETPROD"),       Text("NMSETOR", 30),     Text("NMCENTCUST", 40),    Text("NMTIPORETI", 40),
          Text("CDPRODUTO", 10),   Text("NRORDPROD", 10),   Text("CDSETOR", 4),        Text("CDCENTCUST", 4),
          Text("CDARVPROD", 20),   Text("IDCHECK", 1),      Text("NRLANCESTQ", 10),    Text("CDTIPORETI", 2),
          Text("NRSUBORDPROD", 1), Text("IDPESPRODRET", 1), Text("IDEVOLESTOQ", 20),   Text("IDPRODPROD", 1),
          Text("IDCALC", 1),       Text("IDPRODAGUA", 1),   Text("IDAGUARETIRADA", 1), Text("IDTIPOMOVI", 1),
          Number("VRPROPORINSU"),  Text("CDTIPOINSU", 3),   Text("IDTEOROBRIG", 1),    Text("DSFASE", 50),
          Text("NRREQUESTO", 10),
      }};
  return layout;
}

// Begins with CDFILIAL, NRRETEST and NRSEQRETPROD at the same widths as in InsuPrev, so those
// values fit both records. The entries read row by row, as in InsuPrev.
const WireLayout& LotItRetiEst() {
  static const WireLayout layout{
      "cdsLotItRetiEst",
      {
          Text("CDFILIAL", 4),     Text("NRRETEST", 10),     Text("NRSEQRETPROD", 10),   Text("CDPRODUTO", 10),
          Text("IDTPRETEST", 1),   Text("CDALMOXARIFE", 6),  Date("DTLANCRETDEV"),       Text("DSALMOXARIFE", 30),
          Text("CDLOCALESTOQ", 6), Text("DSLOCALESTOQ", 30), Text("NRLOTEESTQ", 20),     Text("NRSUBLOTE", 4),
          Number("VRAPROVPROD"),   Number("QTRETPROD"),      Number("QTDEVRETPROD"),     Number("QTEXTRETPROD"),
          Number("QTREJRETPROD"),  Number("QTRETLIQPROD"),   Text("NRLANCESTQ", 10),     Text("NRSEQUITEM", 4),
          Text("NRSEQRETLOTE", 3), Number("VRAPROVPRODRET"), Text("CDOPERADORRETI", 12), Date("DTRETIRADA"),
          Date("DTVALILOTE"),      Text("IDMANUAL", 1),      Text("IDTEOROBRIG", 1),
      }};
  return layout;
}

const WireLayout& EvolEstq() {
  static const WireLayout layout{"cdsEvolEstq",
                                 {
                                     Text("IDEVOLESTOQ", 1),
                                 }};
  return layout;
}

const WireLayout& OrdProdPed() {
  static const WireLayout layout{"cdsOrdProdPed",
                                 {
                                     Text("CDFILIAL", 4),
                                     Text("NRPEDIDO", 10),
                                     Text("NRITEMPED", 4),
                                     Text("NRORDPROD", 10),
                                     Text("NRSUBORDPROD", 1),
                                     Text("CDPRODUTO", 10),
                                     Number("QTPRODTERC"),
                                     Text("CDCLIENTE", 21),
                                     Text("NMRAZSOCCLIE", 60),
                                 }};
  return layout;
}

// With this single field, FirstMissing accepts any list that holds CDFILIAL, such as that of
// MovePerda. Passing the check does not prove that the packet was meant for this dataset.
const WireLayout& ExisRetDev() {
  static const WireLayout layout{"cdsExisRetDev", {Text("CDFILIAL", 4)}};
  return layout;
}

const WireLayout& VerifEvol() {
  static const WireLayout layout{"cdsVerifEvol",
                                 {
                                     Text("CDPRODUTO", 10),
                                 }};
  return layout;
}

// These four fields also occur in InsuPrev with the same widths, in another order.
const WireLayout& EtapaProd() {
  static const WireLayout layout{"cdsEtapaProd",
                                 {
                                     Text("CDETAPAPROD", 10),
                                     Text("NMETAPAPROD", 60),
                                     Text("CDSETOR", 4),
                                     Text("NMSETOR", 30),
                                 }};
  return layout;
}

// NMPRODUTO is 250 wide here but 30 in OrdProd and 50 in ProdCompl, so a name copied from this
// record may not fit one of those.
const WireLayout& Produto() {
  static const WireLayout layout{"cdsProduto",
                                 {
                                     Text("CDARVPROD", 20),
                                     Text("NMPRODUTO", 250),
                                     Text("SGUNIDADE", 10),
                                     Text("CDPRODUTO", 10),
                                     Text("CDFILIAL", 4),
                                     Text("NRORDPROD", 10),
                                     Text("NRSUBORDPROD", 1),
                                     Text("CDPROCFABRIC", 10),
                                     Number("QUANTIDADE"),
                                 }};
  return layout;
}

// NRSEQRETPROD has width 4 here and 10 in InsuPrev, LotItRetiEst and VdPkRetirada. FirstMissing
// does not see the difference; LayoutText does.
const WireLayout& SeqItemRetEst() {
  static const WireLayout layout{"cdsSeqItemRetEst", {Text("NRSEQRETPROD", 4)}};
  return layout;
}

const WireLayout& VdTipoReti() {
  static const WireLayout layout{"cdsVdTipoReti",
                                 {
                                     Text("CDTIPORETI", 2),
                                     Text("NMTIPORETI", 40),
                                     Text("IDTIPOMOVI", 1),
                                 }};
  return layout;
}

// The fields with QT names are Float, so code that uses one as a length or a count has to convert
// it first.
const WireLayout& ParamImpEst() {
  static const WireLayout layout{"cdsParamImpEst",
                                 {
                                     Text("CDFILPARIMPEST", 4),
                                     Text("IDTIPOPRODPAR", 1),
                                     Number("QTNUMEROINT"),
                                     Number("QTNUMERODEC"),
                                     Text("DSFORMDATA", 10),
                                     Number("QTTAMALMOX"),
                                     Number("QTTAMLOCAL"),
                                     Number("QTTAMLOTE"),
                                     Number("QTTAMSUBLOTE"),
                                     Number("QTTAMCDBARRA"),
                                     Text("IDTPSEPARADOR", 1),
                                     Text("IDFILIPADIMPEST", 1),
                                     Text("IDUTQTCODBARRA", 1),
                                     Text("IDUTDTCODBARRA", 1),
                                     Text("IDUTALLCCODBARRA", 1),
                                     Text("IDUTLTSUBCODBAR", 1),
                                 }};
  return layout;
}

// Lot items and stock positions.

const WireLayout& PesqEstMatPrima() {
  static const WireLayout layout{
      "cdsPesqEstMatPrima",
      {
          Text("TUDO", 36),         Text("CDALMOXARIFE", 6), Text("DSALMOXARIFE", 30), Text("CDLOCALESTOQ", 6),
          Text("DSLOCALESTOQ", 30), Text("NRLOTEESTQ", 20),  Text("NRSUBLOTE", 4),     Number("QTTOTALESTOQ"),
          Number("VRAPROVPROD"),    Text("NMMARCA", 30),     Date("DTVALILOTE"),       Number("QTESTOQDIA"),
          Number("VRFATOCONV"),
      }};
  return layout;
}

// All eight fields are also in PesqEstMatPrima, so a packet of that layout passes this one's
// check. The reverse fails, first at QTTOTALESTOQ.
const WireLayout& PesqLoteRet() {
  static const WireLayout layout{
      "cdsPesqLoteRet",
      {
          Text("TUDO", 36), Text("NRLOTEESTQ", 20), Date("DTVALILOTE"), Text("CDALMOXARIFE", 6),
          Text("DSALMOXARIFE", 30), Text("CDLOCALESTOQ", 6), Text("DSLOCALESTOQ", 30), Text("NRSUBLOTE", 4),
      }};
  return layout;
}

// Field names are matched letter for letter apart from case, so LOCALORDIGEM must keep this exact
// spelling on both ends. Renaming it on one side alone makes FirstMissing report it. ProdFili is a
// separate layout despite the similar name; they share only IDCNTRESTOQ.
const WireLayout& Prodfilial() {
  static const WireLayout layout{
      "cdsProdfilial",
      {
          Text("CDFILIAL", 4),      Text("CDPRODUTO", 10),    Text("CDALMOXARIFE", 6),  Text("CDLOCALESTOQ", 6),
          Text("IDCNTRESTOQ", 1),   Number("QTESTMINSAID"),   Text("SGUNIDADE", 10),    Text("CDALMOXPRODPL", 6),
          Text("CDLOCPRODPL", 6),   Text("CDALMOXPROD", 6),   Text("CDLOCPROD", 6),     Text("ALMOXORIGEM", 6),
          Text("LOCALORDIGEM", 6),  Text("LOCALPILOTO", 6),   Text("ALMOXLPILOTO", 6),  Text("IDUTVRFTCONVVAR", 1),
      }};
  return layout;
}

const WireLayout& ProdFili() {
  static const WireLayout layout{"cdsProdFili", {Text("IDCNTRESTOQ", 1), Text("IDUTCTRLLOTE", 1)}};
  return layout;
}

const WireLayout& VerifSubLote() {
  static const WireLayout layout{"cdsVerifSubLote", {Text("NRLOTEESTQ", 20), Text("NRSUBLOTE", 4)}};
  return layout;
}

const WireLayout& TeorLote() {
  static const WireLayout layout{"cdsTeorLote", {Number("VRAPROVPROD")}};
  return layout;
}

// Differs from TotalDev only in the layout name and the third field. That field is what lets the
// name check tell them apart: a TotalDev packet tested here fails at TOTALRETIRADO.
const WireLayout& TotalRet() {
  static const WireLayout layout{"cdsTotalRet", {Text("NRLOTEESTQ", 20), Text("NRSUBLOTE", 4), Number("TOTALRETIRADO")}};
  return layout;
}

const WireLayout& TotalDev() {
  static const WireLayout layout{"cdsTotalDev",
                                 {Text("NRLOTEESTQ", 20), Text("NRSUBLOTE", 4), Number("TOTALDEVOLVIDO")}};
  return layout;
}

const WireLayout& MovePerda() {
  static const WireLayout layout{"cdsMovePerda",
                                 {Text("CDFILIAL", 4), Text("NRORDPROD", 10), Text("NRSUBORDPROD", 1),
                                  Text("CDETAPAPROD", 10), Text("NRPERDAOP", 5)}};
  return layout;
}

const WireLayout& SeqRetLote() {
  static const WireLayout layout{"cdsSeqRetLote", {Text("NRSEQRETLOTE", 3)}};
  return layout;
}

// The dataset name has an underscore that the function name lacks, so it cannot be derived from
// the accessor. All five fields occur in LotItRetiEst with equal widths.
const WireLayout& VdPkRetirada() {
  static const WireLayout layout{"cdsVd_pkRetirada",
                                 {Text("CDFILIAL", 4), Text("NRRETEST", 10), Text("NRSEQRETPROD", 10),
                                  Text("CDPRODUTO", 10), Text("NRSEQRETLOTE", 3)}};
  return layout;
}

const WireLayout& Estoque() {
  static const WireLayout layout{"cdsEstoque", {Number("QTTOTALESTOQ"), Number("VRTOTALESTOQ")}};
  return layout;
}

const WireLayout& InfoLote() {
  static const WireLayout layout{
      "cdsInfoLote", {Text("NROP", 12), Number("QTPRERETPROD"), Number("QTESTDISP"), Text("NRLOTEESTQ", 20)}};
  return layout;
}

// The product code is called CDPRODMOVI here, not CDPRODUTO as in most layouts, so a lookup under
// the usual name finds nothing.
const WireLayout& ItLanctoEst() {
  static const WireLayout layout{"cdsItLanctoEst",
                                 {Text("NRSEQUITEM", 4), Text("CDPRODMOVI", 10), Text("CDALMOXARIFE", 6),
                                  Text("CDLOCALESTOQ", 6), Text("CDARVPROD", 20), Text("NMPRODUTO", 250),
                                  Text("IDEVOLESTOQ", 1), Date("DTLANCMOVI")}};
  return layout;
}

// CDERRO carries a code as text, and its width must hold the longest one: "LIB00200_3" takes 10
// characters and "Inc_bloq_prod" 13, both within 20.
const WireLayout& UpItLancEst() {
  static const WireLayout layout{"cdsUpItLancEst",
                                 {Text("CDERRO", 20), Text("CDPRODUTO", 10), Text("CDARVPROD", 20),
                                  Text("NMPRODUTO", 250), Date("DTSALDO"), Number("QTESTOQDIA")}};
  return layout;
}

const WireLayout& ProdCompl() {
  static const WireLayout layout{
      "cdsProdCompl", {Text("CDARVPROD", 20), Text("NMPRODUTO", 50), Text("SGUNIDADE", 10), Text("CDPRODUTO", 10)}};
  return layout;
}

// These seven fields are a subset of PesqEstMatPrima, with the same types and widths.
const WireLayout& PosiEstoq() {
  static const WireLayout layout{"cdsPosiEstoq",
                                 {Text("CDALMOXARIFE", 6), Text("DSALMOXARIFE", 30), Text("CDLOCALESTOQ", 6),
                                  Text("DSLOCALESTOQ", 30), Text("NRLOTEESTQ", 20), Text("NRSUBLOTE", 4),
                                  Number("QTTOTALESTOQ")}};
  return layout;
}

// The field is QTTOTALEST, two letters shorter than the QTTOTALESTOQ of Estoque and PosiEstoq. The
// names differ in length, so neither satisfies a check for the other.
const WireLayout& TotPosEstoq() {
  static const WireLayout layout{"cdsTotPosEstoq", {Number("QTTOTALEST")}};
  return layout;
}

// The stock update: the release counts, the inconsistency log and the
// irregular-stock lists.
const WireLayout& CountProdRet() {
  static const WireLayout layout{"cdsCountProdRet", {Number("QTPRODRET")}};
  return layout;
}

const WireLayout& VdEvolEstq() {
  static const WireLayout layout{"cdsVdEvolEstq", {Number("QTRETEST")}};
  return layout;
}

const WireLayout& LogErro() {
  static const WireLayout layout{"cdsLogErro", {Text("DSERRO", 150)}};
  return layout;
}

const WireLayout& ProdEstIrreg() {
  static const WireLayout layout{"cdsProdEstIrreg",
                                 {Text("CDFILIAL", 4), Text("CDPRODUTO", 10), Text("CDARVPROD", 20),
                                  Text("NMPRODUTO", 250), Number("QTESTOQUE"), Number("QTMOVIMENTADA")}};
  return layout;
}

// The DS fields are 200 wide, against 30 for DSLOCALESTOQ in PosiEstoq, and DSALMOXARIFADO is a
// different name from the DSALMOXARIFE used elsewhere. Neither can be swapped for its counterpart
// without changing both ends of the wire.
const WireLayout& IrregEst() {
  static const WireLayout layout{
      "cdsIrregEst",
      {Text("DSFILIAL", 200), Text("DSPRODUTO", 200), Text("DSALMOXARIFADO", 200), Text("DSLOCALESTOQ", 200),
       Text("NRLOTEESTQ", 20), Text("NRSUBLOTE", 4), Number("QTESTOQDIA"), Number("QTPREVISTA"),
       Number("QTMOVIMENTADA"), Text("IDPRODUTO", 1), Text("CDPRODUTO", 10)}};
  return layout;
}

// Not the same as ProdEstIrreg: this one has DSFILIAL and QTPREVISTA, that one CDFILIAL, QTESTOQUE
// and QTMOVIMENTADA, and NMPRODUTO is 200 wide here against 250 there.
const WireLayout& ProdIrreg() {
  static const WireLayout layout{"cdsProdIrreg",
                                 {Text("DSFILIAL", 200), Text("CDARVPROD", 20), Text("NMPRODUTO", 200),
                                  Number("QTPREVISTA"), Text("CDPRODUTO", 10)}};
  return layout;
}

const WireLayout& HerancaLote() {
  static const WireLayout layout{"cdsHerancaLote",
                                 {Text("NRLOTEESTQ", 20), Text("NRSUBLOTE", 4), Text("CDPRODUTO", 10)}};
  return layout;
}

const WireLayout& ProdSub() {
  static const WireLayout layout{"cdsProdSub",
                                 {Text("IDMARCADO", 1), Text("CDMATPRIMA", 10), Text("CDPRODUTO", 10),
                                  Text("CDARVPROD", 20), Text("NMPRODUTO", 250), Number("QTDADE")}};
  return layout;
}

// The product a barcode names, for the kit's reading dialog.
const WireLayout& ProdCodBar() {
  // CDGTIN is text, so a code with leading zeros arrives unchanged, which a Float could not do.
  static const WireLayout layout{"cdsProdCodBar",
                                 {Text("CDPRODUTO", 10), Text("CDARVPROD", 20), Text("NMPRODUTO", 50),
                                  Text("CDPRODESTO", 10), Text("SGUNIDADE", 10), Number("VRFATOCONV"),
                                  Text("CDALMOXARIFE", 6), Text("CDLOCALESTOQ", 6), Text("NRSUBLOTE", 4),
                                  Text("CDGTIN", 14)}};
  return layout;
}

// Also holds QTINSUMETAPA, the sole field of QtInsumo, so a packet of this layout passes that
// layout's check as well.
const WireLayout& EmbPropor() {
  static const WireLayout layout{"cdsEmbPropor",
                                 {Text("CDPRODUTO", 10), Text("CDPRODINSUMO", 10), Number("QTINSUMETAPA"),
                                  Number("QTEMBPROPOR")}};
  return layout;
}

const WireLayout& QtInsumo() {
  static const WireLayout layout{"cdsQtInsumo", {Number("QTINSUMETAPA")}};
  return layout;
}

const WireLayout& MaxQtInsumo() {
  static const WireLayout layout{"cdsMaxQtInsumo", {Number("VRCALC")}};
  return layout;
}

// The first call runs every accessor listed and so builds any table not built yet. The list is
// kept by hand: a new layout left out still compiles, but callers that walk this vector never see
// it.
const std::vector<const WireLayout*>& All() {
  // The pointers are never null and refer to the accessors' statics. Those finish construction
  // before this vector does, so at exit the vector is destroyed first and never holds a pointer to
  // a destroyed table.
  static const std::vector<const WireLayout*> all = {
      &ParamMaf(),   &Paraman(),   &ParamFilial(), &ParamEstoque(), &Permissoes(),
      &Operador(),   &OrdProd(),   &InsuPrev(),    &LotItRetiEst(), &EvolEstq(),
      &OrdProdPed(), &VerifEvol(), &EtapaProd(),   &Produto(),      &ExisRetDev(), &ParamImpEst(),
      &SeqItemRetEst(), &VdTipoReti(),
      &PesqEstMatPrima(), &PesqLoteRet(), &Prodfilial(), &ProdFili(), &VerifSubLote(), &TeorLote(), &TotalRet(), &TotalDev(),
      &MovePerda(), &SeqRetLote(), &VdPkRetirada(), &Estoque(), &InfoLote(),
      &ItLanctoEst(), &UpItLancEst(), &ProdCompl(), &PosiEstoq(), &TotPosEstoq(),
      &CountProdRet(), &VdEvolEstq(), &LogErro(), &ProdEstIrreg(), &IrregEst(), &ProdIrreg(),
      &HerancaLote(), &ProdSub(),
      &ProdCodBar(),
      &EmbPropor(), &QtInsumo(), &MaxQtInsumo(),
  };
  return all;
}

}  // namespace layouts

}  // namespace rpc
