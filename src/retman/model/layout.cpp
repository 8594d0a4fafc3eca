/*
 * Describes, as constant tables, the fields of the datasets the withdrawal screen works with:
 * names, types, widths, labels, visibility and formats. Each public function builds its layout in
 * a function-local static on the first call and returns the same reference from then on, so
 * callers may keep the reference or its address. DefineFields in build.cpp turns a layout into
 * dataset fields, and other code then finds those fields by name at run time. A renamed or dropped
 * entry therefore still compiles, but FieldText quietly reads it as empty. AllLayouts gathers the
 * tables into one list.
 */
#include "retman/model/layout.h"

namespace retman::model {
namespace {

using kit::FieldType;
constexpr FieldType kText = FieldType::String;
constexpr FieldType kNumber = FieldType::Float;
constexpr FieldType kDate = FieldType::DateTime;
// Six decimals with grouped thousands and at least one digit before the point: 0.5 shows as
// 0.500000. Six is also the number of places a new return is compared at.
constexpr std::string_view kQt6 = "#,##0.000000";
// The same pattern with five decimals, so a quantity of 12.3456789 shows as 12.34568 here and as
// 12.345679 under kQt6.
constexpr std::string_view kQt5 = "#,##0.00000";

// One-character S/N flag of a parameter record.
FieldLayout Flag(std::string_view name) { return {.name = name, .size = 1}; }

// The planned input's fields, shared by InsuPrev and AuxInsuPrev. Returned by value, so
// AuxInsuPrev can alter its own copy. NRREQUESTO has to stay last, because AuxInsuPrev drops it by
// position. Several codes are hidden and share a label with the visible name beside them, as
// CDETAPAPROD does with NMETAPAPROD.
std::vector<FieldLayout> InsuPrevFields() {
  // Hidden does not mean unused: LoadLotItems takes its keys from CDFILIAL, NRRETEST, NRSEQRETPROD
  // and CDPRODUTO, and LoadCustomerOrder also needs NRORDPROD and NRSUBORDPROD. IDEVOLESTOQ is the
  // calculated one, which DefineFields creates through AddCalcField. The fixed and origin
  // attributes are not read by DefineFields. Initialisers must follow the order in which
  // FieldLayout declares its members.
  return {
      {.name = "CDFILIAL", .size = 4, .hidden = true},
      {.name = "NRRETEST", .size = 10, .hidden = true},
      {.name = "NRSEQRETPROD", .size = 10, .hidden = true},
      {.name = "NMETAPAPROD", .size = 60, .label = "Etapa de Produção"},
      {.name = "CDETAPAPROD", .size = 10, .label = "Etapa de Produção", .hidden = true},
      {.name = "NMPRODUTO", .size = 250, .label = "Produto"},
      {.name = "SGUNIDADE", .size = 10, .label = "UN"},
      {.name = "QTPRERETPROD", .type = kNumber, .label = "Qtde. Prevista", .display_format = kQt6},
      {.name = "DTRETPROD", .type = kDate, .label = "Dt. Retirada", .read_only = true},
      {.name = "NMSETOR", .size = 30, .label = "Setor"},
      {.name = "NMCENTCUST", .size = 40, .label = "Centro de Custo"},
      {.name = "NMTIPORETI", .size = 40, .label = "Tp. Retirada"},
      {.name = "CDPRODUTO", .size = 10, .hidden = true},
      {.name = "NRORDPROD", .size = 10, .hidden = true},
      {.name = "CDSETOR", .size = 4, .label = "Setor", .hidden = true},
      {.name = "CDCENTCUST", .size = 4, .label = "Centro de Custo", .hidden = true},
      {.name = "CDARVPROD", .size = 20, .label = "Produto", .hidden = true},
      {.name = "IDCHECK", .size = 1, .hidden = true, .fixed = true},
      {.name = "NRLANCESTQ", .size = 10, .hidden = true},
      {.name = "CDTIPORETI", .size = 2, .label = "Tp. Retirada", .hidden = true},
      {.name = "NRSUBORDPROD", .size = 1, .hidden = true},
      {.name = "IDPESPRODRET", .size = 1, .hidden = true},
      {.name = "IDEVOLESTOQ", .size = 20, .hidden = true, .calculated = true},
      {.name = "IDPRODPROD", .size = 1, .hidden = true},
      {.name = "IDCALC", .size = 1, .hidden = true, .read_only = true, .fixed = true},
      {.name = "IDPRODAGUA", .size = 1, .hidden = true},
      {.name = "IDAGUARETIRADA", .size = 1, .hidden = true},
      {.name = "IDTIPOMOVI", .size = 1, .hidden = true},
      {.name = "VRPROPORINSU", .type = kNumber, .label = "Prop. de Insumo (%)", .hidden = true,
       .display_format = "#,##0.00", .edit_format = "#,##0.00"},
      {.name = "CDTIPOINSU", .size = 3, .hidden = true},
      {.name = "IDTEOROBRIG", .size = 1, .hidden = true},
      {.name = "DSFASE", .size = 50, .label = "Fase"},
      {.name = "NRREQUESTO", .size = 10, .hidden = true},
  };
}

// The lot item's fields, shared by LotItRetiEst and LotItRetiEstAux. The order matters:
// LotItRetiEstAux keeps the first 25 entries, up to DTVALILOTE, so a field inserted before that
// one pushes another out of its copy, and a field added at the end never reaches it.
std::vector<FieldLayout> LotItRetiEstFields() {
  // The picker and LotValidations write to these fields by name: the four position keys, the two
  // descriptions, and QTRETPROD and QTREJRETPROD, between which Vd_Retirada converts. VRAPROVPROD
  // and VRAPROVPRODRET share the label "% Aprov.", but only the second is visible; Vd_Retirada
  // fills that one from the lot when it converts a return.
  return {
      {.name = "CDFILIAL", .size = 4, .hidden = true},
      {.name = "NRRETEST", .size = 10, .hidden = true},
      {.name = "NRSEQRETPROD", .size = 10, .hidden = true},
      {.name = "CDPRODUTO", .size = 10, .hidden = true},
      {.name = "IDTPRETEST", .size = 1, .label = "Tp. Movi.", .origin = "DBQUORVEL.LOTITRETIEST.IDTPRETEST"},
      {.name = "CDALMOXARIFE", .size = 6, .label = "Almoxarifado", .hidden = true},
      {.name = "DTLANCRETDEV", .type = kDate, .label = "Dt. Lançamento"},
      {.name = "DSALMOXARIFE", .size = 30, .label = "Almoxarifado"},
      {.name = "CDLOCALESTOQ", .size = 6, .label = "Localização", .hidden = true},
      {.name = "DSLOCALESTOQ", .size = 30, .label = "Localização"},
      {.name = "NRLOTEESTQ", .size = 20, .label = "Lote"},
      {.name = "NRSUBLOTE", .size = 4, .label = "Sub-Lote"},
      {.name = "VRAPROVPROD", .type = kNumber, .label = "% Aprov.", .hidden = true,
       .origin = "DBQUORVEL.LOTE.VRAPROVPROD"},
      {.name = "QTRETPROD", .type = kNumber, .label = "Qt. Movimentada", .display_format = kQt6},
      {.name = "QTDEVRETPROD", .type = kNumber, .label = "Devolvida", .hidden = true,
       .origin = "DBQUORVEL.LOTITRETIEST.QTDEVRETPROD"},
      {.name = "QTEXTRETPROD", .type = kNumber, .label = "Extra", .hidden = true,
       .origin = "DBQUORVEL.LOTITRETIEST.QTEXTRETPROD"},
      {.name = "QTREJRETPROD", .type = kNumber, .label = "Qt. Retirada", .display_format = kQt6,
       .origin = "DBQUORVEL.LOTITRETIEST.QTREJRETPROD"},
      {.name = "QTRETLIQPROD", .type = kNumber, .label = "Qt. Mov. Total", .display_format = kQt6,
       .origin = "DBQUORVEL.LOTITRETIEST.QTRETLIQPROD"},
      {.name = "NRLANCESTQ", .size = 10, .hidden = true, .origin = "DBQUORVEL.LOTITRETIEST.NRLANCESTQ"},
      {.name = "NRSEQUITEM", .size = 4, .hidden = true, .origin = "DBQUORVEL.LOTITRETIEST.NRSEQUITEM"},
      {.name = "NRSEQRETLOTE", .size = 3, .hidden = true},
      {.name = "VRAPROVPRODRET", .type = kNumber, .label = "% Aprov."},
      {.name = "CDOPERADORRETI", .size = 12, .hidden = true},
      {.name = "DTRETIRADA", .type = kDate, .hidden = true},
      {.name = "DTVALILOTE", .type = kDate, .label = "Validade", .read_only = true},
      {.name = "IDMANUAL", .size = 1, .hidden = true},
      {.name = "IDTEOROBRIG", .size = 1, .hidden = true},
  };
}

}  // namespace

// The planned input, indexed by product. The lot routines read the current record of this dataset
// for their keys and for IDTIPOMOVI, where "D" opens the lot grid for typing.
const DataSetLayout& InsuPrev() {
  static const DataSetLayout layout{"cdsInsuPrev", InsuPrevFields(), "CDPRODUTO"};
  return layout;
}

// The lot items of the current planned input. The empty index text makes DefineFields leave the
// dataset's index alone.
const DataSetLayout& LotItRetiEst() {
  static const DataSetLayout layout{"cdsLotItRetiEst", LotItRetiEstFields(), ""};
  return layout;
}

// A variant of InsuPrev under its own dataset name, with one field fewer, one coarser format and
// two more visible columns. A change to the shared list shows up here too.
const DataSetLayout& AuxInsuPrev() {
  // The lambda lets the copy be altered before it becomes constant; it runs once, on the first
  // call.
  static const DataSetLayout layout = [] {
    std::vector<FieldLayout> fields = InsuPrevFields();
    fields.pop_back();  // no NRREQUESTO
    for (FieldLayout& f : fields) {
      // The planned quantity shows five decimals here instead of the six of InsuPrev.
      if (f.name == "QTPRERETPROD") f.display_format = kQt5;
      // These two are hidden in the shared list and become ordinary visible columns here, the
      // proportion with the label and the two-decimal format it already has.
      if (f.name == "VRPROPORINSU" || f.name == "CDTIPOINSU") f.hidden = false;
    }
    return DataSetLayout{"cdsAuxInsuPrev", std::move(fields), "CDPRODUTO"};
  }();
  return layout;
}

// A variant of LotItRetiEst under its own dataset name: the last two fields are cut, the
// quantities lose one decimal, and the operator and withdrawal date are shown. As with
// AuxInsuPrev, only the copy is changed.
const DataSetLayout& LotItRetiEstAux() {
  static const DataSetLayout layout = [] {
    std::vector<FieldLayout> fields = LotItRetiEstFields();
    // Cuts by count, not by name: the shared list has 27 entries, so exactly the last two go.
    // Check this number whenever that list grows, shrinks or is reordered.
    fields.resize(25);  // no IDMANUAL, no IDTEOROBRIG
    for (FieldLayout& f : fields) {
      // Neither approval has a format in the shared list. VRAPROVPROD stays hidden, so the three
      // decimals are seen only on VRAPROVPRODRET unless the field is made visible elsewhere.
      if (f.name == "VRAPROVPROD" || f.name == "VRAPROVPRODRET") f.display_format = "#,##0.000";
      // Replaces kQt6 on the three visible quantities and gives a first format to the two hidden
      // ones, QTDEVRETPROD and QTEXTRETPROD.
      if (f.name == "QTRETPROD" || f.name == "QTDEVRETPROD" || f.name == "QTEXTRETPROD" ||
          f.name == "QTREJRETPROD" || f.name == "QTRETLIQPROD")
        f.display_format = kQt5;
      // The same field is headed "Qt. Retirada" in LotItRetiEst, so code must tell columns apart
      // by field name and not by label.
      if (f.name == "QTREJRETPROD") f.label = "Qt. Reajustada";
      // Neither field has a label in the shared list, and none is set here, so DefineFields leaves
      // their display labels as the dataset made them.
      if (f.name == "CDOPERADORRETI" || f.name == "DTRETIRADA") f.hidden = false;
    }
    return DataSetLayout{"cdsLotItRetiEstAux", std::move(fields), ""};
  }();
  return layout;
}

// Two codes with their names beside them, plus limits and one flag. NRRETMAXLOT is text of three
// characters and has to be converted before any arithmetic, while NRCASASRET is already a number.
const DataSetLayout& ParamMaf() {
  static const DataSetLayout layout{"cdsParamMaf",
                                    {
                                        {.name = "CDSETORPROD", .size = 4},
                                        {.name = "NMSETOR", .size = 30},
                                        {.name = "CDTIPORETI", .size = 2},
                                        {.name = "NMTIPORETI", .size = 40},
                                        {.name = "NRRETMAXLOT", .size = 3},
                                        Flag("IDALTERAPCPRET"),
                                        {.name = "NRCASASRET", .type = kNumber},
                                    },
                                    ""};
  return layout;
}

// Nearly all one-character flags. IDALTERARETI is the one the lot code reads: "S" lets the
// operator type in the lot grid and open the lot list whatever the input's movement type is. Any
// other value, a blank included, leaves both to inputs whose IDTIPOMOVI is "D". The last three
// entries are longer texts and not flags.
const DataSetLayout& Paraman() {
  static const DataSetLayout layout{"cdsParaman",
                                    {
                                        Flag("IDUTAUTSENHARET"),
                                        Flag("IDALTERARETI"),
                                        Flag("IDVDSEMIVDACAB"),
                                        Flag("IDBLOQRETMPREV"),
                                        Flag("IDVDINSUVDACA"),
                                        Flag("IDRECALCINSUMO"),
                                        Flag("IDUTBALCWTFECHOP"),
                                        Flag("IDCODBARRA"),
                                        Flag("IDCTRLESTPROD"),
                                        Flag("IDCONDTFABSEMACAB"),
                                        Flag("IDVALRETDUPLICADA"),
                                        Flag("IDVALANARETPROD"),
                                        Flag("IDVALINSPRETPRO"),
                                        Flag("IDRETPERDAUTO"),
                                        Flag("IDINFPESOMANUAL"),
                                        {.name = "IDTIPOCONEXAO", .size = 10},
                                        {.name = "IDMODELOBALANCA", .size = 2},
                                        {.name = "CDPORTABALANCA", .size = 10},
                                    },
                                    ""};
  return layout;
}

// Branch parameters. CheckPositionKey receives IDUTILALMOX and IDUTILLCESTQ by name as branch_use,
// and "S" makes a blank warehouse or location an error before post. If either were renamed here
// alone, the flag would read as empty and the blank value would pass.
const DataSetLayout& ParamFilial() {
  static const DataSetLayout layout{"cdsParamFilial",
                                    {
                                        Flag("IDESTONLINE"),
                                        Flag("IDPERMESTNEG"),
                                        Flag("IDUTILLOTE"),
                                        Flag("IDUTILLCESTQ"),
                                        Flag("IDUTILALMOX"),
                                        Flag("IDLANCDTMENFIL"),
                                        {.name = "NRDIASSAIDFIL", .type = kNumber},
                                        Flag("IDLANCDTMAIFIL"),
                                        {.name = "NRDIASSAIDPDFIL", .type = kNumber},
                                    },
                                    ""};
  return layout;
}

// Carries IDUTILALMOX, IDUTILLCESTQ and IDUTILLOTE just as ParamFilial does, but the compulsory
// tests of LotValidations read the branch's record and not this one. The pairs of a flag and a
// number also use shorter names here, such as NRDIASSAID for NRDIASSAIDFIL, so the two records
// cannot be swapped.
const DataSetLayout& ParamEstoque() {
  static const DataSetLayout layout{"cdsParamEstoque",
                                    {
                                        Flag("IDLANCDTMEN"),
                                        {.name = "NRDIASSAID", .type = kNumber},
                                        Flag("IDLANCDTMAI"),
                                        {.name = "NRDIASSAIDPD", .type = kNumber},
                                        Flag("IDCONAUTIRRG"),
                                        Flag("IDUTILALMOX"),
                                        Flag("IDUTILLCESTQ"),
                                        Flag("IDUTILLOTE"),
                                    },
                                    ""};
  return layout;
}

// Text columns only, with no labels and nothing marked hidden. IDAUTGRUPOP is four characters
// wide, so it does not fit the one-character flag pattern of the parameter records.
const DataSetLayout& Permissoes() {
  static const DataSetLayout layout{"cdsPermissoes",
                                    {
                                        {.name = "CDGRUPOPER", .size = 2},
                                        {.name = "CDOPERADOR", .size = 12},
                                        {.name = "NMOPERADOR", .size = 40},
                                        {.name = "CDSENHOPER", .size = 20},
                                        {.name = "CDLIDGRUPOP", .size = 12},
                                        {.name = "IDLIDER", .size = 1},
                                        {.name = "IDAUTGRUPOP", .size = 4},
                                    },
                                    ""};
  return layout;
}

// The production orders as a list: the visible columns are the labelled ones, and the keys and
// situation codes are hidden. DTGERORDPROD is text of ten characters and not a date, so it shows
// as it was delivered and would not sort or compare as a date.
const DataSetLayout& OrdProd() {
  static const DataSetLayout layout{
      "cdsOrdProd",
      {
          {.name = "ORDPROD", .size = 11, .hidden = true},
          {.name = "CDFILIAL", .size = 4, .hidden = true, .origin = "DBQUORVEL.ORDPRODUCAO.CDFILIAL"},
          {.name = "NRORDPROD", .size = 10, .label = "Ordem Produção", .origin = "DBQUORVEL.ORDPRODUCAO.NRORDPROD"},
          {.name = "NRSUBORDPROD", .size = 1, .label = "Sub-OP"},
          {.name = "CDPRODUTO", .size = 10, .hidden = true},
          {.name = "CDPROCFABRIC", .size = 10, .hidden = true},
          {.name = "NMPRODUTO", .size = 30, .label = "Produto"},
          {.name = "DTGERORDPROD", .size = 10, .label = "Data de Emissão"},
          {.name = "NRLOTEESTQ", .size = 20, .hidden = true, .origin = "DBQUORVEL.ORDPRODUCAO.NRLOTEESTQ"},
          {.name = "CDPLANPRODOP", .size = 10, .label = "Plano de Produção"},
          {.name = "IDORDPRODCON", .size = 1, .hidden = true},
          {.name = "IDSITORDPROD", .size = 1, .hidden = true},
          // No name given for these two; the order lookup lists them, so they
          // get the operator's words rather than column names.
          {.name = "NRSUBLOTE", .size = 4, .label = "Sub-Lote"},
          {.name = "NRSEQRELAC", .size = 10, .label = "Req. Consolidada"},
      },
      ""};
  return layout;
}

// One character wide here, while the planned input's field of the same name is a calculated text
// of twenty. The two share a name but not a definition.
const DataSetLayout& EvolEstq() {
  static const DataSetLayout layout{
      "cdsEvolEstq", {{.name = "IDEVOLESTOQ", .size = 1, .origin = "DBQUORVEL.ITLANCTOEST.IDEVOLESTOQ"}}, ""};
  return layout;
}

// One unlabelled text column of 150 characters. A longer text needs this width raised first.
const DataSetLayout& LogErro() {
  static const DataSetLayout layout{"cdsLogErro", {{.name = "DSERRO", .size = 150}}, ""};
  return layout;
}

// Links an order to its customer. LoadCustomerOrder shows NMRAZSOCCLIE in the customer panel and
// folds the panel to height 0 when that name is blank, so the panel depends on this one field.
const DataSetLayout& OrdProdPed() {
  static const DataSetLayout layout{"cdsOrdProdPed",
                                    {
                                        {.name = "CDFILIAL", .size = 4},
                                        {.name = "NRPEDIDO", .size = 10},
                                        {.name = "NRITEMPED", .size = 4},
                                        {.name = "NRORDPROD", .size = 10},
                                        {.name = "NRSUBORDPROD", .size = 1},
                                        {.name = "CDPRODUTO", .size = 10},
                                        {.name = "QTPRODTERC", .type = kNumber},
                                        {.name = "CDCLIENTE", .size = 21},
                                        {.name = "NMRAZSOCCLIE", .size = 60},
                                    },
                                    ""};
  return layout;
}

// Carries product codes only, at the same ten characters as CDPRODUTO in the planned input, so the
// two can be compared as text.
const DataSetLayout& VerifEvol() {
  static const DataSetLayout layout{"cdsVerifEvol", {{.name = "CDPRODUTO", .size = 10}}, ""};
  return layout;
}

// The branch code is the single column, so a reader learns little more from this list than whether
// a row came back.
const DataSetLayout& ExisRetDev() {
  static const DataSetLayout layout{"cdsExisRetDev", {{.name = "CDFILIAL", .size = 4}}, ""};
  return layout;
}

// The stock positions offered for a withdrawal, and the list LotValidations checks against.
// Besides the position it brings the two percentages Vd_Retirada reads, VRAPROVPROD and
// VRFATOCONV. Both are hidden but needed: if either were dropped, FieldFloat would give 0,
// OrHundred would make it 100, and the quantities would go unconverted without a message.
const DataSetLayout& PesqEstMatPrima() {
  static const DataSetLayout layout{"cdsPesqEstMatPrima",
                                    {
                                        {.name = "TUDO", .size = 36, .hidden = true},
                                        {.name = "CDALMOXARIFE", .size = 6, .hidden = true},
                                        {.name = "DSALMOXARIFE", .size = 30, .label = "Almoxarifado",
                                         .display_width = 50},
                                        {.name = "CDLOCALESTOQ", .size = 6, .hidden = true},
                                        {.name = "DSLOCALESTOQ", .size = 30, .label = "Localização",
                                         .display_width = 50},
                                        {.name = "NRLOTEESTQ", .size = 20, .label = "Lote", .display_width = 13},
                                        {.name = "NRSUBLOTE", .size = 4, .label = "Sub-Lote"},
                                        {.name = "QTTOTALESTOQ", .type = kNumber, .hidden = true},
                                        {.name = "VRAPROVPROD", .type = kNumber, .hidden = true},
                                        {.name = "NMMARCA", .size = 30, .label = "Marca"},
                                        {.name = "DTVALILOTE", .type = kDate, .label = "Validade"},
                                        {.name = "QTESTOQDIA", .type = kNumber, .label = "Qtde. Estoque",
                                         .display_format = kQt5},
                                        {.name = "VRFATOCONV", .type = kNumber, .hidden = true},
                                    },
                                    ""};
  return layout;
}

// Holds the same thirteen fields as PesqEstMatPrima with the lot, its validity and the stock
// quantity moved to the front, for the list the picker opens on the lot column. The picker copies
// the chosen row by field name from whichever list it used and passes it to ValorAprovacao, so the
// field names of both layouts have to stay in step.
const DataSetLayout& PesqEstMatPrimaAux() {
  static const DataSetLayout layout{"cdsPesqEstMatPrimaAux",
                                    {
                                        {.name = "TUDO", .size = 36, .hidden = true},
                                        {.name = "NRLOTEESTQ", .size = 20, .label = "Lote", .display_width = 13},
                                        {.name = "DTVALILOTE", .type = kDate, .label = "Validade"},
                                        {.name = "QTESTOQDIA", .type = kNumber, .label = "Qtde. Estoque",
                                         .display_format = kQt5},
                                        {.name = "CDALMOXARIFE", .size = 6, .hidden = true},
                                        {.name = "DSALMOXARIFE", .size = 30, .label = "Almoxarifado",
                                         .display_width = 50},
                                        {.name = "CDLOCALESTOQ", .size = 6, .hidden = true},
                                        {.name = "DSLOCALESTOQ", .size = 30, .label = "Localização",
                                         .display_width = 50},
                                        {.name = "NRSUBLOTE", .size = 4, .label = "Sub-Lote"},
                                        {.name = "QTTOTALESTOQ", .type = kNumber, .hidden = true},
                                        {.name = "VRAPROVPROD", .type = kNumber, .hidden = true},
                                        {.name = "NMMARCA", .size = 30, .label = "Marca"},
                                        {.name = "VRFATOCONV", .type = kNumber, .label = "VRFATOCONV"},
                                    },
                                    ""};
  return layout;
}

// The positions an order withdrew from, offered and checked for returns. It needs the same six
// position fields as the stock lists, because the picker copies them from here as well; NRSUBLOTE
// is hidden and still copied. There is no approval column: Vd_Retirada gets a return's approval
// from TeorLote instead.
const DataSetLayout& PesqLoteRet() {
  static const DataSetLayout layout{"cdsPesqLoteRet",
                                    {
                                        {.name = "TUDO", .size = 36, .hidden = true},
                                        {.name = "NRLOTEESTQ", .size = 20, .label = "Lote"},
                                        {.name = "DTVALILOTE", .type = kDate, .label = "Validade"},
                                        {.name = "CDALMOXARIFE", .size = 6, .hidden = true},
                                        {.name = "DSALMOXARIFE", .size = 30, .label = "Almoxarifado",
                                         .display_width = 50},
                                        {.name = "CDLOCALESTOQ", .size = 6, .hidden = true},
                                        {.name = "DSLOCALESTOQ", .size = 30, .label = "Localização",
                                         .display_width = 50},
                                        {.name = "NRSUBLOTE", .size = 4, .hidden = true},
                                    },
                                    ""};
  return layout;
}

// The product's settings in the branch, loaded by CarregaProdFilial. Vd_Retirada reads
// IDUTVRFTCONVVAR: "S" converts a withdrawal by the position's VRFATOCONV, any other value by the
// approval or not at all. The warehouse and location codes have the same six-character width as
// the lot item's.
const DataSetLayout& Prodfilial() {
  static const DataSetLayout layout{"cdsProdfilial",
                                    {
                                        {.name = "CDFILIAL", .size = 4},
                                        {.name = "CDPRODUTO", .size = 10},
                                        {.name = "CDALMOXARIFE", .size = 6},
                                        {.name = "CDLOCALESTOQ", .size = 6},
                                        {.name = "IDCNTRESTOQ", .size = 1},
                                        {.name = "QTESTMINSAID", .type = kNumber},
                                        {.name = "SGUNIDADE", .size = 10},
                                        {.name = "CDALMOXPRODPL", .size = 6},
                                        {.name = "CDLOCPRODPL", .size = 6},
                                        {.name = "CDALMOXPROD", .size = 6},
                                        {.name = "CDLOCPROD", .size = 6},
                                        {.name = "ALMOXORIGEM", .size = 6},
                                        {.name = "LOCALORDIGEM", .size = 6},
                                        {.name = "LOCALPILOTO", .size = 6},
                                        {.name = "ALMOXLPILOTO", .size = 6},
                                        {.name = "IDUTVRFTCONVVAR", .size = 1},
                                    },
                                    ""};
  return layout;
}

// Filled by VerifSubLote. When the stage requires the order's own lot, Vd_Sublote compares
// NRSUBLOTE with the typed value as exact text, so its width must stay equal to the lot item's
// four characters.
const DataSetLayout& VerifSubLote() {
  static const DataSetLayout layout{
      "cdsVerifSubLote", {{.name = "NRLOTEESTQ", .size = 20}, {.name = "NRSUBLOTE", .size = 4}}, ""};
  return layout;
}

// The approval of one lot and sub-lot. An empty list or a zero value makes Vd_Retirada use 100,
// which leaves moved and withdrawn equal.
const DataSetLayout& TeorLote() {
  static const DataSetLayout layout{"cdsTeorLote", {{.name = "VRAPROVPROD", .type = kNumber}}, ""};
  return layout;
}

// What the order has withdrawn from one position. Vd_QuantDevol takes TOTALRETIRADO as the ceiling
// for returns; a missing field would read as 0 and so refuse every return above zero.
const DataSetLayout& TotalRet() {
  static const DataSetLayout layout{"cdsTotalRet",
                                    {{.name = "NRLOTEESTQ", .size = 20},
                                     {.name = "NRSUBLOTE", .size = 4},
                                     {.name = "TOTALRETIRADO", .type = kNumber}},
                                    ""};
  return layout;
}

// What has already been returned for a lot and sub-lot. Vd_QuantDevol sets TOTALDEVOLVIDO against
// TOTALRETIRADO: with 10 withdrawn and 7 returned, a new return of 3 passes and one of 4 does not.
const DataSetLayout& TotalDev() {
  static const DataSetLayout layout{"cdsTotalDev",
                                    {{.name = "NRLOTEESTQ", .size = 20},
                                     {.name = "NRSUBLOTE", .size = 4},
                                     {.name = "TOTALDEVOLVIDO", .type = kNumber}},
                                    ""};
  return layout;
}

// Vd_MoviPerda looks at NRPERDAOP alone: any non-blank text there refuses the return. The other
// columns place the loss in its order and stage.
const DataSetLayout& MovePerda() {
  static const DataSetLayout layout{"cdsMovePerda",
                                    {{.name = "CDFILIAL", .size = 4},
                                     {.name = "NRORDPROD", .size = 10},
                                     {.name = "NRSUBORDPROD", .size = 1},
                                     {.name = "CDETAPAPROD", .size = 10},
                                     {.name = "NRPERDAOP", .size = 5}},
                                    ""};
  return layout;
}

// Three characters of text, the width NRSEQRETLOTE has in the lot item. Change both widths
// together, and convert the value before counting with it.
const DataSetLayout& SeqRetLote() {
  static const DataSetLayout layout{"cdsSeqRetLote", {{.name = "NRSEQRETLOTE", .size = 3}}, ""};
  return layout;
}

// The five fields and widths match those of the lot item, which lets keys be compared as text. The
// dataset is called cdsVd_pkRetirada, with an underscore the function name lacks, so a search by
// dataset name has to use that spelling.
const DataSetLayout& VdPkRetirada() {
  static const DataSetLayout layout{"cdsVd_pkRetirada",
                                    {{.name = "CDFILIAL", .size = 4},
                                     {.name = "NRRETEST", .size = 10},
                                     {.name = "NRSEQRETPROD", .size = 10},
                                     {.name = "CDPRODUTO", .size = 10},
                                     {.name = "NRSEQRETLOTE", .size = 3}},
                                    ""};
  return layout;
}

// Two bare numbers with no key beside them, so the reader must remember which position it asked
// about.
const DataSetLayout& Estoque() {
  static const DataSetLayout layout{
      "cdsEstoque", {{.name = "QTTOTALESTOQ", .type = kNumber}, {.name = "VRTOTALESTOQ", .type = kNumber}}, ""};
  return layout;
}

// Lists the orders that use a lot, with the lot itself hidden. QTPRERETPROD is headed "Qtde.
// Utilizada" here and "Qtde. Prevista" in the planned input, another case where the label does not
// identify the field.
const DataSetLayout& InfoLote() {
  static const DataSetLayout layout{
      "cdsInfoLote",
      {
          {.name = "NROP", .size = 12, .label = "OP"},
          {.name = "QTPRERETPROD", .type = kNumber, .label = "Qtde. Utilizada", .display_format = kQt5},
          {.name = "QTESTDISP", .type = kNumber, .label = "Qtde. Disponivel", .display_format = kQt5},
          {.name = "NRLOTEESTQ", .size = 20, .hidden = true},
      },
      ""};
  return layout;
}

// The branches by code and name. CDFILIAL is the only field in these tables marked required, a
// mark DefineFields passes on to the field.
const DataSetLayout& Filial() {
  static const DataSetLayout layout{"qryFilial",
                                    {
                                        {.name = "CDFILIAL", .size = 4, .label = "Código", .required = true},
                                        {.name = "NMFILIAL", .size = 30, .label = "Nome"},
                                    },
                                    ""};
  return layout;
}

// The sequence arrives as text, so code that wants the next number has to convert it first.
const DataSetLayout& SeqItemRetEst() {
  static const DataSetLayout layout{"cdsSeqItemRetEst", {{.name = "NRSEQRETPROD", .size = 4}}, ""};
  return layout;
}

// ---- lookups of the planned-input checks
const DataSetLayout& EtapaProd() {
  // The operator sees the stage's code and name. The sector's code and name come along hidden, so
  // a chosen row can supply the sector without a second lookup.
  static const DataSetLayout layout{"cdsEtapaProd",
                                    {
                                        {.name = "CDETAPAPROD", .size = 10, .label = "Código"},
                                        {.name = "NMETAPAPROD", .size = 60, .label = "Nome"},
                                        {.name = "CDSETOR", .size = 4, .hidden = true},
                                        {.name = "NMSETOR", .size = 30, .hidden = true},
                                    },
                                    ""};
  return layout;
}

// CDARVPROD is the code the operator sees, while the hidden CDPRODUTO is the key the other
// datasets use. Code that takes a choice from this list should read CDPRODUTO to look up stock or
// lots. The order keys and the quantity are hidden as well.
const DataSetLayout& Produto() {
  static const DataSetLayout layout{"cdsProduto",
                                    {
                                        {.name = "CDARVPROD", .size = 20, .label = "Código"},
                                        {.name = "NMPRODUTO", .size = 250, .label = "Nome"},
                                        {.name = "SGUNIDADE", .size = 10, .label = "UN"},
                                        {.name = "CDPRODUTO", .size = 10, .hidden = true},
                                        {.name = "CDFILIAL", .size = 4, .hidden = true},
                                        {.name = "NRORDPROD", .size = 10, .hidden = true},
                                        {.name = "NRSUBORDPROD", .size = 1, .hidden = true},
                                        {.name = "CDPROCFABRIC", .size = 10, .hidden = true},
                                        {.name = "QUANTIDADE", .type = kNumber, .hidden = true},
                                    },
                                    ""};
  return layout;
}

// Adds IDTIPOMOVI to the type's code and name. Its values are the movement codes "R", "D" and "A",
// and the planned input has a field of the same name and width.
const DataSetLayout& VdTipoReti() {
  static const DataSetLayout layout{"cdsVdTipoReti",
                                    {
                                        {.name = "CDTIPORETI", .size = 2},
                                        {.name = "NMTIPORETI", .size = 40},
                                        {.name = "IDTIPOMOVI", .size = 1},
                                    },
                                    ""};
  return layout;
}

// The same five fields as PesqProd, but without labels and with both codes visible. The product
// name is 250 characters wide here, as in the planned input.
const DataSetLayout& ValidProd() {
  static const DataSetLayout layout{"qryValidProd",
                                    {
                                        {.name = "CDPRODUTO", .size = 10},
                                        {.name = "CDARVPROD", .size = 20},
                                        {.name = "NMPRODUTO", .size = 250},
                                        {.name = "NMFANTPROD", .size = 250},
                                        {.name = "SGUNIDADE", .size = 10},
                                    },
                                    ""};
  return layout;
}

// The labelled counterpart of ValidProd. NMPRODUTO and NMFANTPROD are both visible and both headed
// "Nome", so only the field name tells them apart.
const DataSetLayout& PesqProd() {
  static const DataSetLayout layout{"qryPesqProd",
                                    {
                                        {.name = "CDARVPROD", .size = 20, .label = "Código"},
                                        {.name = "CDPRODUTO", .size = 10, .hidden = true},
                                        {.name = "NMPRODUTO", .size = 250, .label = "Nome"},
                                        {.name = "NMFANTPROD", .size = 250, .label = "Nome"},
                                        {.name = "SGUNIDADE", .size = 10, .label = "UN"},
                                    },
                                    ""};
  return layout;
}

// Code and name have the widths of CDCENTCUST and NMCENTCUST in the planned input, so a chosen row
// fits there uncut.
const DataSetLayout& CentCust() {
  static const DataSetLayout layout{"qryCentCust",
                                    {
                                        {.name = "CDCENTCUST", .size = 4, .label = "Código"},
                                        {.name = "NMCENTCUST", .size = 40, .label = "Nome"},
                                    },
                                    ""};
  return layout;
}

// Each sector brings its cost centre along in hidden fields, so one choice can supply both pairs
// of the planned input.
const DataSetLayout& Setor() {
  static const DataSetLayout layout{"qrySetor",
                                    {
                                        {.name = "CDSETOR", .size = 4, .label = "Código"},
                                        {.name = "NMSETOR", .size = 30, .label = "Nome"},
                                        {.name = "CDCENTCUST", .size = 4, .hidden = true},
                                        {.name = "NMCENTCUST", .size = 40, .hidden = true},
                                    },
                                    ""};
  return layout;
}

// A plain list of code and name. It carries no IDTIPOMOVI, so whether a type stands for
// withdrawals or returns has to come from VdTipoReti.
const DataSetLayout& TipoReti() {
  static const DataSetLayout layout{"qryTipoReti",
                                    {
                                        {.name = "CDTIPORETI", .size = 2, .label = "Código"},
                                        {.name = "NMTIPORETI", .size = 40, .label = "Nome"},
                                    },
                                    ""};
  return layout;
}

// The product code is called CDPRODRETI here and not CDPRODUTO. FieldText with the usual name
// would return an empty text instead of failing.
const DataSetLayout& ExisteProdTReti() {
  static const DataSetLayout layout{"qryExisteProdTReti", {{.name = "CDPRODRETI", .size = 10}}, ""};
  return layout;
}

// Three of the fields of ValidProd at the same widths; there is no unit and no second name to read
// from this one.
const DataSetLayout& ValidProdReti() {
  static const DataSetLayout layout{"qryValidProdReti",
                                    {
                                        {.name = "CDPRODUTO", .size = 10},
                                        {.name = "CDARVPROD", .size = 20},
                                        {.name = "NMPRODUTO", .size = 250},
                                    },
                                    ""};
  return layout;
}

// The stage's rules for an input, read by LotValidations after AbreInsumoEtapa. IDLOTEPRETAP at
// "S" ties a withdrawal to the order's own lot and sub-lot, and IDUTAPRREQET at "S" makes the
// approval convert quantities. VRFATOPADR is the factor set against the position's own; at 0 the
// quantities are simply copied.
const DataSetLayout& Insumetapa() {
  static const DataSetLayout layout{"qryInsumetapa",
                                    {
                                        {.name = "IDLOTEPRETAP", .size = 1},
                                        {.name = "IDUTAPRREQET", .size = 1},
                                        {.name = "IDSEMIACETAP", .size = 1},
                                        {.name = "VRFATOPADR", .type = kNumber},
                                    },
                                    ""};
  return layout;
}

// ---- the stock update: the release counts and the irregular-stock lists
const DataSetLayout& CountProdRet() {
  // A count held as a floating-point number, the only numeric type these tables use. Whole counts
  // of ordinary size are exact in it, so comparing with 0 is reliable.
  static const DataSetLayout layout{"cdsCountProdRet", {{.name = "QTPRODRET", .type = kNumber}}, ""};
  return layout;
}

// Like CountProdRet, a single number without label or format. The two differ in field name,
// QTRETEST here, so they cannot stand in for each other.
const DataSetLayout& VdEvolEstq() {
  static const DataSetLayout layout{"cdsVdEvolEstq", {{.name = "QTRETEST", .type = kNumber}}, ""};
  return layout;
}

// One row for a product in a branch, with the stock quantity and the moved quantity side by side.
// Neither has a display format, unlike the quantities of the position list below.
const DataSetLayout& ProdEstIrreg() {
  static const DataSetLayout layout{"cdsProdEstIrreg",
                                    {
                                        {.name = "CDFILIAL", .size = 4},
                                        {.name = "CDPRODUTO", .size = 10},
                                        {.name = "CDARVPROD", .size = 20},
                                        {.name = "NMPRODUTO", .size = 250},
                                        {.name = "QTESTOQUE", .type = kNumber},
                                        {.name = "QTMOVIMENTADA", .type = kNumber},
                                    },
                                    ""};
  return layout;
}

// The stock update's irregular positions and products: the screen's copies
// (cdsIrregEst, cdsProdIrreg) and the irregular-stock window's share one
// definition each.
namespace {

// A change here reaches both IrregEst and IrregEstoque. Returned by value, so each layout owns its
// list. The branch, product, warehouse and location appear as descriptions of up to 200
// characters; CDPRODUTO at the end is the one code, to be used when a row must be matched with a
// product.
std::vector<FieldLayout> IrregularPositionFields() {
  return {
      {.name = "DSFILIAL", .size = 200, .label = "Filial"},
      {.name = "DSPRODUTO", .size = 200, .label = "Produto"},
      {.name = "DSALMOXARIFADO", .size = 200},
      {.name = "DSLOCALESTOQ", .size = 200},
      {.name = "NRLOTEESTQ", .size = 20},
      {.name = "NRSUBLOTE", .size = 4},
      {.name = "QTESTOQDIA", .type = kNumber, .display_format = kQt6},
      {.name = "QTPREVISTA", .type = kNumber, .display_format = kQt6},
      {.name = "QTMOVIMENTADA", .type = kNumber},
      Flag("IDPRODUTO"),
      {.name = "CDPRODUTO", .size = 10},
  };
}

// The product rows of ProdIrreg and ProdIrregular. CDARVPROD is the visible code and CDPRODUTO the
// hidden key, as in the other product lists. NMPRODUTO is 200 characters wide here against 250 in
// the product lookups, so a longer name from there would not fit.
std::vector<FieldLayout> IrregularProductFields() {
  return {
      {.name = "DSFILIAL", .size = 200, .label = "Filial"},
      {.name = "CDARVPROD", .size = 20, .label = "Código"},
      {.name = "NMPRODUTO", .size = 200, .label = "Nome"},
      {.name = "QTPREVISTA", .type = kNumber, .label = "Qtde. Prevista"},
      {.name = "CDPRODUTO", .size = 10, .hidden = true},
  };
}

}  // namespace

// The screen's own copy of the irregular positions. It differs from IrregEstoque in the dataset
// name alone, so rows can pass between the two field by field.
const DataSetLayout& IrregEst() {
  static const DataSetLayout layout{"cdsIrregEst", IrregularPositionFields(), ""};
  return layout;
}

// The screen's own copy of the irregular products, with the same fields as ProdIrregular.
const DataSetLayout& ProdIrreg() {
  static const DataSetLayout layout{"cdsProdIrreg", IrregularProductFields(), ""};
  return layout;
}

// The window's counterpart of IrregEst. The names are close, so check which of the two a dataset
// was made from before changing code that fills it.
const DataSetLayout& IrregEstoque() {
  static const DataSetLayout layout{"cdsIrregEstoque", IrregularPositionFields(), ""};
  return layout;
}

// The window's counterpart of ProdIrreg, kept apart so that filling one dataset does not disturb
// the other.
const DataSetLayout& ProdIrregular() {
  static const DataSetLayout layout{"cdsProdIrregular", IrregularProductFields(), ""};
  return layout;
}

// A lot, its sub-lot and a product, at the widths those fields have in the lot item, so values can
// be compared or copied without being cut.
const DataSetLayout& HerancaLote() {
  static const DataSetLayout layout{"cdsHerancaLote",
                                    {
                                        {.name = "NRLOTEESTQ", .size = 20},
                                        {.name = "NRSUBLOTE", .size = 4},
                                        {.name = "CDPRODUTO", .size = 10},
                                    },
                                    ""};
  return layout;
}

// The labels a barcode reading returned, one row each, with the screen's
// verdict in IDOK; and the branch's label layout.
const DataSetLayout& Leitura() {
  // The first seven columns are labelled for the operator. The last five have no label and are not
  // hidden either, so a grid over this dataset has to choose its columns itself. NMPRODUTO is 50
  // characters here, much less than the 250 of the product lookups.
  static const DataSetLayout layout{"cdsLeitura",
                                    {
                                        {.name = "CDARVPROD", .size = 20, .label = "Código"},
                                        {.name = "NMPRODUTO", .size = 50, .label = "Nome Produto"},
                                        {.name = "CDALMOXARIFE", .size = 6, .label = "Almoxarifado"},
                                        {.name = "CDLOCALESTOQ", .size = 6, .label = "Localização"},
                                        {.name = "NRLOTEESTQ", .size = 20, .label = "Lote"},
                                        {.name = "NRSUBLOTE", .size = 4, .label = "SubLote"},
                                        {.name = "QTLANCTOEST", .type = kNumber, .label = "Quantidade"},
                                        {.name = "CDPRODESTO", .size = 10},
                                        {.name = "CDPRODUTO", .size = 10},
                                        {.name = "VRFATOCONV", .type = kNumber},
                                        {.name = "SGUNIDADE", .size = 10},
                                        {.name = "IDOK", .size = 1},
                                    },
                                    ""};
  return layout;
}

// The tree code is as wide as the other lists keep it: the demo's codes
// have eleven characters.
const DataSetLayout& ProdSub() {
  // The operator can change only IDMARCADO and QTDADE; the other fields are read-only. CDPRODUTO
  // and CDARVPROD share the label "Produto", but the first is hidden. Code that fills the list has
  // to allow for the read-only marks.
  static const DataSetLayout layout{
      "cdsProdSub",
      {
          {.name = "IDMARCADO", .size = 1},
          {.name = "CDMATPRIMA", .size = 10, .hidden = true, .read_only = true},
          {.name = "CDPRODUTO", .size = 10, .label = "Produto", .hidden = true, .read_only = true},
          {.name = "CDARVPROD", .size = 20, .label = "Produto", .read_only = true},
          {.name = "NMPRODUTO", .size = 250, .label = "Nome", .read_only = true},
          {.name = "QTDADE", .type = kNumber, .label = "Quantidade", .display_format = kQt5},
      },
      ""};
  return layout;
}

// The fields one character wide are written out instead of using Flag, which would give the same
// entry, since not all of them need be S/N answers. The counts and sizes are numbers and can be
// used in arithmetic directly.
const DataSetLayout& ParamImpEst() {
  static const DataSetLayout layout{"cdsParamImpEst",
                                    {
                                        {.name = "CDFILPARIMPEST", .size = 4},
                                        {.name = "IDTIPOPRODPAR", .size = 1},
                                        {.name = "QTNUMEROINT", .type = kNumber},
                                        {.name = "QTNUMERODEC", .type = kNumber},
                                        {.name = "DSFORMDATA", .size = 10},
                                        {.name = "QTTAMALMOX", .type = kNumber},
                                        {.name = "QTTAMLOCAL", .type = kNumber},
                                        {.name = "QTTAMLOTE", .type = kNumber},
                                        {.name = "QTTAMSUBLOTE", .type = kNumber},
                                        {.name = "QTTAMCDBARRA", .type = kNumber},
                                        {.name = "IDTPSEPARADOR", .size = 1},
                                        {.name = "IDFILIPADIMPEST", .size = 1},
                                        {.name = "IDUTQTCODBARRA", .size = 1},
                                        {.name = "IDUTDTCODBARRA", .size = 1},
                                        {.name = "IDUTALLCCODBARRA", .size = 1},
                                        {.name = "IDUTLTSUBCODBAR", .size = 1},
                                    },
                                    ""};
  return layout;
}

// ---- packaging and proportions
const DataSetLayout& EmbPropor() {
  // Each row holds two product codes, CDPRODUTO and CDPRODINSUMO, of equal width. Nothing but the
  // name separates them, so take care which one a search uses.
  static const DataSetLayout layout{"cdsEmbPropor",
                                    {
                                        {.name = "CDPRODUTO", .size = 10},
                                        {.name = "CDPRODINSUMO", .size = 10},
                                        {.name = "QTINSUMETAPA", .type = kNumber},
                                        {.name = "QTEMBPROPOR", .type = kNumber},
                                    },
                                    ""};
  return layout;
}

// The moved product's key is CDPRODMOVI here; there is no CDPRODUTO, and FieldText with that name
// would return an empty text. The warehouse and location codes keep the six characters they have
// in the lot item.
const DataSetLayout& ItLanctoEst() {
  static const DataSetLayout layout{"cdsItLanctoEst",
                                    {
                                        {.name = "NRSEQUITEM", .size = 4},
                                        {.name = "CDPRODMOVI", .size = 10},
                                        {.name = "CDALMOXARIFE", .size = 6},
                                        {.name = "CDLOCALESTOQ", .size = 6},
                                        {.name = "CDARVPROD", .size = 20},
                                        {.name = "NMPRODUTO", .size = 250},
                                        {.name = "IDEVOLESTOQ", .size = 1},
                                        {.name = "DTLANCMOVI", .type = kDate},
                                    },
                                    ""};
  return layout;
}

// A single quantity under the name EmbPropor also uses, but without the product codes, so the
// caller must know which input it asked for.
const DataSetLayout& QtInsumo() {
  static const DataSetLayout layout{"cdsQtInsumo", {{.name = "QTINSUMETAPA", .type = kNumber}}, ""};
  return layout;
}

// The result column is named VRCALC and not after a quantity, so it has to be read by exactly that
// name.
const DataSetLayout& MaxQtInsumo() {
  static const DataSetLayout layout{"cdsMaxQtInsumo", {{.name = "VRCALC", .type = kNumber}}, ""};
  return layout;
}

// A product of variable dimensions: its unit weight and the height and
// length that weight is for.
const DataSetLayout& ProdDimensao() {
  // The three numbers belong together: the weight means nothing for another size until it is
  // scaled by the height and length beside it.
  static const DataSetLayout layout{"qryProdDimensao",
                                    {
                                        {.name = "VRPESOUNID", .type = kNumber},
                                        {.name = "VRALTURAPROD", .type = kNumber},
                                        {.name = "VRCOMPRIPROD", .type = kNumber},
                                    },
                                    ""};
  return layout;
}

// Shaped like the other product lists, with CDARVPROD shown and CDPRODUTO hidden. NMPRODUTO is
// limited to 50 characters, as in Leitura.
const DataSetLayout& ProdCompl() {
  static const DataSetLayout layout{"cdsProdCompl",
                                    {
                                        {.name = "CDARVPROD", .size = 20, .label = "Código"},
                                        {.name = "NMPRODUTO", .size = 50, .label = "Nome"},
                                        {.name = "SGUNIDADE", .size = 10, .label = "UN"},
                                        {.name = "CDPRODUTO", .size = 10, .hidden = true},
                                    },
                                    ""};
  return layout;
}

// Stock by position, with codes hidden and descriptions shown. The quantity's format is written
// out and equals kQt5, so changing that constant would not change this column.
const DataSetLayout& PosiEstoq() {
  static const DataSetLayout layout{
      "cdsPosiEstoq",
      {
          {.name = "CDALMOXARIFE", .size = 6, .hidden = true},
          {.name = "DSALMOXARIFE", .size = 30, .label = "Almoxarifado"},
          {.name = "CDLOCALESTOQ", .size = 6, .hidden = true},
          {.name = "DSLOCALESTOQ", .size = 30, .label = "Localização"},
          {.name = "NRLOTEESTQ", .size = 20, .label = "Lote"},
          {.name = "NRSUBLOTE", .size = 4, .label = "Sub. Lote"},
          {.name = "QTTOTALESTOQ", .type = kNumber, .label = "Qtde. Disponível", .display_format = "#,##0.00000"},
      },
      ""};
  return layout;
}

// The field is QTTOTALEST, shorter than the QTTOTALESTOQ of PosiEstoq and Estoque, and a lookup
// with the longer name finds nothing. It is read-only, as a total is not typed in.
const DataSetLayout& TotPosEstoq() {
  static const DataSetLayout layout{"cdsTotPosEstoq", {{.name = "QTTOTALEST", .type = kNumber, .read_only = true}}, ""};
  return layout;
}

// Every layout function above is listed by hand, and a new one is missing from the list until it
// is added here. The first call builds all the layouts, since it takes the address of each; the
// pointers stay valid because the layouts are statics. The order is not quite that of the
// definitions, so look entries up by their dataset name and not by position.
const std::vector<const DataSetLayout*>& AllLayouts() {
  static const std::vector<const DataSetLayout*> all = {
      &InsuPrev(),   &LotItRetiEst(), &AuxInsuPrev(), &LotItRetiEstAux(), &ParamMaf(),   &Paraman(),
      &ParamFilial(), &ParamEstoque(), &Permissoes(), &OrdProd(),         &EvolEstq(),   &LogErro(),
      &OrdProdPed(), &VerifEvol(),    &PesqEstMatPrima(), &Filial(),   &ExisRetDev(),
      &SeqItemRetEst(), &PesqEstMatPrimaAux(), &PesqLoteRet(), &Prodfilial(), &VerifSubLote(), &TeorLote(),
      &TotalRet(), &TotalDev(), &MovePerda(), &SeqRetLote(), &VdPkRetirada(), &Estoque(), &InfoLote(),
      &EtapaProd(),  &Produto(),      &VdTipoReti(),  &ValidProd(),       &PesqProd(),   &CentCust(),
      &Setor(),      &TipoReti(),     &ExisteProdTReti(), &ValidProdReti(), &Insumetapa(),
      &CountProdRet(), &VdEvolEstq(), &ProdEstIrreg(), &IrregEst(), &ProdIrreg(), &IrregEstoque(), &ProdIrregular(),
      &HerancaLote(), &ProdSub(),
      &Leitura(), &ParamImpEst(),
      &ItLanctoEst(), &ProdCompl(), &PosiEstoq(), &TotPosEstoq(),
      &EmbPropor(), &QtInsumo(), &MaxQtInsumo(), &ProdDimensao(),
  };
  return all;
}

}  // namespace retman::model
