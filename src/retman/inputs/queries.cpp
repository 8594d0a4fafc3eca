/*
 * Builds, without running them, the lookup queries used to check a planned input. Each statement
 * is held as one constant per SQL dialect that needs its own wording, and each factory hands its
 * set to Make, which joins the texts to the name and fields of a layout. One layout serves all
 * dialects, so the variants of a statement must keep the same parameters and the same result
 * column names. The variants differ mainly in how they replace a null.
 */
#include "retman/inputs/queries.h"

#include "retman/model/build.h"
#include "retman/model/layout.h"

namespace retman::inputs::queries {
namespace {

// The factories fill this by position, and all members have the same type, so two swapped texts
// would still compile and send one backend the SQL of another.
struct Texts {
  const char* generic;
  const char* oracle;
  const char* mssql;
  const char* ib;
  const char* sqlite;
  const char* postgres;
};

// The fields come from the layout and not from the SQL, so a column renamed in a text must be
// renamed in the layout too.
std::unique_ptr<kit::TADOIBQuery> Make(const model::DataSetLayout& layout, const Texts& t) {
  auto q = std::make_unique<kit::TADOIBQuery>(std::string(layout.name));
  q->SQL = t.generic;
  q->SQL_ORACLE = t.oracle;
  q->SQL_MSSQL = t.mssql;
  q->SQL_IB = t.ib;
  q->SQL_SQLITE = t.sqlite;
  q->SQL_POSTGRES = t.postgres;
  model::DefineFields(*q, layout);
  return q;
}

// Own stock products only: a product kept in stock under another code is
// not withdrawn under its own.
constexpr const char* kValidProd =
    "SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, NVL(NMFANTPROD, NMPRODUTO) NMFANTPROD, SGUNIDADE FROM PRODUTO "
    "WHERE CDARVPROD = :P_CDARVPROD AND CDPRODUTO = CDPRODESTO ORDER BY CDARVPROD";
// SQL Server has no NVL; ISNULL does the same here, giving the product name where the trade name
// is null.
constexpr const char* kValidProdMssql =
    "SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, ISNULL(NMFANTPROD, NMPRODUTO) NMFANTPROD, SGUNIDADE FROM PRODUTO "
    "WHERE CDARVPROD = :P_CDARVPROD AND CDPRODUTO = CDPRODESTO ORDER BY CDARVPROD";
constexpr const char* kValidProdIb =
    "SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, NVLSTR(NMFANTPROD, NMPRODUTO) NMFANTPROD, SGUNIDADE FROM PRODUTO "
    "WHERE CDARVPROD = :P_CDARVPROD AND CDPRODUTO = CDPRODESTO ORDER BY CDARVPROD";
// COALESCE serves both SQLite and PostgreSQL, neither of which has NVL.
constexpr const char* kValidProdStandard =
    "SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, COALESCE(NMFANTPROD, NMPRODUTO) AS NMFANTPROD, SGUNIDADE FROM PRODUTO "
    "WHERE CDARVPROD = :P_CDARVPROD AND CDPRODUTO = CDPRODESTO ORDER BY CDARVPROD";

// The level arrives as decimal text; our backends compare it as a number.
constexpr const char* kPesqProd =
    "SELECT CDARVPROD, CDPRODUTO, NMPRODUTO, NVL(NMFANTPROD, NMPRODUTO) NMFANTPROD, SGUNIDADE FROM PRODUTO "
    "WHERE CDNVPRODUTO = :P_CDNIVEL AND CDPRODUTO = CDPRODESTO ORDER BY CDARVPROD";
constexpr const char* kPesqProdMssql =
    "SELECT CDARVPROD, CDPRODUTO, NMPRODUTO, ISNULL(NMFANTPROD, NMPRODUTO) NMFANTPROD, SGUNIDADE FROM PRODUTO "
    "WHERE CDNVPRODUTO = :P_CDNIVEL AND CDPRODUTO = CDPRODESTO ORDER BY CDARVPROD";
constexpr const char* kPesqProdIb =
    "SELECT CDARVPROD, CDPRODUTO, NMPRODUTO, NVLSTR(NMFANTPROD, NMPRODUTO) NMFANTPROD, SGUNIDADE FROM PRODUTO "
    "WHERE CDNVPRODUTO = :P_CDNIVEL AND CDPRODUTO = CDPRODESTO ORDER BY CDARVPROD";
// The text 3 is compared as the number 3. Text that is not a number raises an error in PostgreSQL,
// while SQLite turns it into 0.
constexpr const char* kPesqProdStandard =
    "SELECT CDARVPROD, CDPRODUTO, NMPRODUTO, COALESCE(NMFANTPROD, NMPRODUTO) AS NMFANTPROD, SGUNIDADE FROM PRODUTO "
    "WHERE CDNVPRODUTO = CAST(:P_CDNIVEL AS INTEGER) AND CDPRODUTO = CDPRODESTO ORDER BY CDARVPROD";

constexpr const char* kCentCust =
    "SELECT CDCENTCUST, NMCENTCUST FROM CENTCUST WHERE CDCENTCUST = NVL(:P_CDCENTCUST, CDCENTCUST) "
    "ORDER BY CDCENTCUST";
// With a null parameter each code is compared with itself, so all rows with a code pass; with 10
// only cost centre 10 does.
constexpr const char* kCentCustMssql =
    "SELECT CDCENTCUST, NMCENTCUST FROM CENTCUST WHERE CDCENTCUST = ISNULL(:P_CDCENTCUST, CDCENTCUST) "
    "ORDER BY CDCENTCUST";
// The parameter goes in through PARAM and is read back as the column P1.PARAM. The join has no
// condition of its own, so PARAM must give exactly one row for each cost centre to appear once.
constexpr const char* kCentCustIb =
    "SELECT CDCENTCUST, NMCENTCUST FROM CENTCUST, PARAM(:P_CDCENTCUST) P1 "
    "WHERE CDCENTCUST = NVLSTR(P1.PARAM, CDCENTCUST) ORDER BY CDCENTCUST";
// Only null selects everything: COALESCE keeps an empty string, which would then be looked for as
// a code.
constexpr const char* kCentCustStandard =
    "SELECT CDCENTCUST, NMCENTCUST FROM CENTCUST WHERE CDCENTCUST = COALESCE(:P_CDCENTCUST, CDCENTCUST) "
    "ORDER BY CDCENTCUST";

// A sector without a cost centre is still listed (outer join).
constexpr const char* kSetor =
    "SELECT SETOR.CDSETOR, SETOR.NMSETOR, SETOR.CDCENTCUST, CENTCUST.NMCENTCUST FROM SETOR, CENTCUST "
    "WHERE SETOR.CDSETOR = NVL(:P_CDSETOR, SETOR.CDSETOR) AND SETOR.CDCENTCUST = CENTCUST.CDCENTCUST(+) "
    "ORDER BY SETOR.CDSETOR";
// The filter in WHERE touches only SETOR; a condition on CENTCUST there would drop the sectors
// without a cost centre again.
constexpr const char* kSetorMssql =
    "SELECT SETOR.CDSETOR, SETOR.NMSETOR, SETOR.CDCENTCUST, CENTCUST.NMCENTCUST FROM SETOR "
    "LEFT JOIN CENTCUST ON SETOR.CDCENTCUST = CENTCUST.CDCENTCUST "
    "WHERE SETOR.CDSETOR = ISNULL(:P_CDSETOR, SETOR.CDSETOR) ORDER BY SETOR.CDSETOR";
// SETOR must stand directly before LEFT JOIN, which binds tighter than the comma, so that its code
// is visible in the ON condition.
constexpr const char* kSetorIb =
    "SELECT SETOR.CDSETOR, SETOR.NMSETOR, SETOR.CDCENTCUST, CENTCUST.NMCENTCUST FROM PARAM(:P_CDSETOR) P1, SETOR "
    "LEFT JOIN CENTCUST ON SETOR.CDCENTCUST = CENTCUST.CDCENTCUST "
    "WHERE SETOR.CDSETOR = NVLSTR(P1.PARAM, SETOR.CDSETOR) ORDER BY SETOR.CDSETOR";
constexpr const char* kSetorStandard =
    "SELECT SETOR.CDSETOR, SETOR.NMSETOR, SETOR.CDCENTCUST, CENTCUST.NMCENTCUST FROM SETOR "
    "LEFT JOIN CENTCUST ON SETOR.CDCENTCUST = CENTCUST.CDCENTCUST "
    "WHERE SETOR.CDSETOR = COALESCE(:P_CDSETOR, SETOR.CDSETOR) ORDER BY SETOR.CDSETOR";

// Null lists all types, a code only its own, as in the cost centre query.
constexpr const char* kTipoReti =
    "SELECT CDTIPORETI, NMTIPORETI FROM TIPORETI WHERE CDTIPORETI = NVL(:P_CDTIPORETI, CDTIPORETI) "
    "ORDER BY CDTIPORETI";
constexpr const char* kTipoRetiMssql =
    "SELECT CDTIPORETI, NMTIPORETI FROM TIPORETI WHERE CDTIPORETI = ISNULL(:P_CDTIPORETI, CDTIPORETI) "
    "ORDER BY CDTIPORETI";
constexpr const char* kTipoRetiIb =
    "SELECT CDTIPORETI, NMTIPORETI FROM TIPORETI, PARAM(:P_CDTIPORETI) P1 "
    "WHERE CDTIPORETI = NVLSTR(P1.PARAM, CDTIPORETI) ORDER BY CDTIPORETI";
constexpr const char* kTipoRetiStandard =
    "SELECT CDTIPORETI, NMTIPORETI FROM TIPORETI WHERE CDTIPORETI = COALESCE(:P_CDTIPORETI, CDTIPORETI) "
    "ORDER BY CDTIPORETI";

// Returns product codes, not tree codes; kValidProdReti makes the step from one to the other
// through PRODUTO.
constexpr const char* kExisteProdTReti = "SELECT CDPRODRETI FROM PRODRETI WHERE CDTIPORETI = :P_CDTIPORETI";

// A product belongs to a type when its tree code lies under the tree code of
// one of the type's related products.
constexpr const char* kValidProdReti =
    "SELECT P.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO FROM PRODUTO P, PRODUTO PR, PRODRETI N "
    "WHERE P.CDARVPROD = :P_CDPRODUTO AND N.CDTIPORETI = :P_CDTIPORETI AND N.CDPRODRETI = PR.CDPRODUTO "
    "AND P.CDARVPROD LIKE PR.CDARVPROD || '%'";
// SQL Server joins strings with + instead of ||. A related product with tree code 0102 gives the
// pattern 0102%, which matches 0102 itself and 010205 but not 0103. If 01 is related as well,
// product 010205 comes back twice, so the number of rows is not a number of products.
constexpr const char* kValidProdRetiMssql =
    "SELECT P.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO FROM PRODUTO P, PRODUTO PR, PRODRETI N "
    "WHERE P.CDARVPROD = :P_CDPRODUTO AND N.CDTIPORETI = :P_CDTIPORETI AND N.CDPRODRETI = PR.CDPRODUTO "
    "AND P.CDARVPROD LIKE PR.CDARVPROD + '%'";

// All five conditions are plain equalities, so a null parameter finds nothing here, unlike in the
// optional lookups above.
constexpr const char* kInsumetapa =
    "SELECT IDLOTEPRETAP, IDUTAPRREQET, IDSEMIACETAP, VRFATOPADR FROM INSUMETAPA "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDPRODUTO = :P_CDPRODUTO AND CDPROCFABRIC = :P_CDPROCFABRIC "
    "AND CDETAPAPROD = :P_CDETAPAPROD AND CDPRODINSUMO = :P_CDPRODINSUMO";

// The flag reads "N" when null. Our schema keeps the same facts under its
// own column names.
constexpr const char* kProdDimensao =
    "SELECT VRPESOUNID, VRALTURAPROD, VRCOMPRIPROD FROM PRODUTO WHERE CDARVPROD = :P_CDARVPROD "
    "AND CDPRODUTO = CDPRODESTO AND NVL(IDPRODDIMEVAR, 'N') = 'S'";
// No row can mean an unknown tree code, a product stocked under another code, or one whose
// dimensions are not variable; the result does not tell which.
constexpr const char* kProdDimensaoMssql =
    "SELECT VRPESOUNID, VRALTURAPROD, VRCOMPRIPROD FROM PRODUTO WHERE CDARVPROD = :P_CDARVPROD "
    "AND CDPRODUTO = CDPRODESTO AND ISNULL(IDPRODDIMEVAR, 'N') = 'S'";
constexpr const char* kProdDimensaoIb =
    "SELECT VRPESOUNID, VRALTURAPROD, VRCOMPRIPROD FROM PRODUTO WHERE CDARVPROD = :P_CDARVPROD "
    "AND CDPRODUTO = CDPRODESTO AND NVLSTR(IDPRODDIMEVAR, 'N') = 'S'";
// The aliases restore the column names of the other variants, so the same declared fields fit this
// schema.
constexpr const char* kProdDimensaoStandard =
    "SELECT QTPESOUNIT VRPESOUNID, QTALTURA VRALTURAPROD, QTCOMPRIMENTO VRCOMPRIPROD FROM PRODUTO "
    "WHERE CDARVPROD = :P_CDARVPROD AND CDPRODUTO = CDPRODESTO AND COALESCE(IDDIMVARIAVEL, 'N') = 'S'";

}  // namespace

std::unique_ptr<kit::TADOIBQuery> ValidProd() {
  return Make(model::ValidProd(),
              {kValidProd, kValidProd, kValidProdMssql, kValidProdIb, kValidProdStandard, kValidProdStandard});
}

std::unique_ptr<kit::TADOIBQuery> PesqProd() {
  return Make(model::PesqProd(),
              {kPesqProd, kPesqProd, kPesqProdMssql, kPesqProdIb, kPesqProdStandard, kPesqProdStandard});
}

std::unique_ptr<kit::TADOIBQuery> CentCust() {
  return Make(model::CentCust(),
              {kCentCust, kCentCust, kCentCustMssql, kCentCustIb, kCentCustStandard, kCentCustStandard});
}

std::unique_ptr<kit::TADOIBQuery> Setor() {
  return Make(model::Setor(), {kSetor, kSetor, kSetorMssql, kSetorIb, kSetorStandard, kSetorStandard});
}

std::unique_ptr<kit::TADOIBQuery> TipoReti() {
  return Make(model::TipoReti(),
              {kTipoReti, kTipoReti, kTipoRetiMssql, kTipoRetiIb, kTipoRetiStandard, kTipoRetiStandard});
}

std::unique_ptr<kit::TADOIBQuery> ExisteProdTReti() {
  // One text is enough, as the statement has no null replacement or string joining that would
  // differ by dialect.
  return Make(model::ExisteProdTReti(), {kExisteProdTReti, "", "", "", "", ""});
}

std::unique_ptr<kit::TADOIBQuery> ValidProdReti() {
  // The generic text also serves InterBase, SQLite and PostgreSQL, which all join strings with ||.
  return Make(model::ValidProdReti(), {kValidProdReti, kValidProdReti, kValidProdRetiMssql, "", "", ""});
}

std::unique_ptr<kit::TADOIBQuery> Insumetapa() {
  return Make(model::Insumetapa(), {kInsumetapa, "", "", "", "", ""});
}

std::unique_ptr<kit::TADOIBQuery> ProdDimensao() {
  return Make(model::ProdDimensao(), {kProdDimensao, kProdDimensao, kProdDimensaoMssql, kProdDimensaoIb,
                                      kProdDimensaoStandard, kProdDimensaoStandard});
}

}  // namespace retman::inputs::queries
