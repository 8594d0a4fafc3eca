#pragma once
// The host-database queries of the planned-input checks, each built with
// every dialect text it has and its declared fields (model/layout.h):
//   qryValidProd        a stock product by tree code
//   qryPesqProd         every stock product of one tree level (the list)
//   qryCentCust         cost centres, one or all (null parameter)
//   qrySetor            sectors with their cost centre, one or all
//   qryTipoReti         withdrawal types, one or all
//   qryExisteProdTReti  the products related to a withdrawal type
//   qryValidProdReti    a product under one of a type's related products
//   qryInsumetapa       the settings of an input in a stage of a process
//   qryProdDimensao     the unit weight, height and length of a stock product
//                       of variable dimensions
// An optional parameter selects every row when null. A query without a text
// for the connected backend runs its generic text, which for those is plain
// standard SQL.
//
// Factories only; the caller owns the query. UI thread only.

#include <memory>

#include "kit/query/adoib_query.h"

namespace retman::inputs::queries {

std::unique_ptr<kit::TADOIBQuery> ValidProd();
std::unique_ptr<kit::TADOIBQuery> PesqProd();
std::unique_ptr<kit::TADOIBQuery> CentCust();
std::unique_ptr<kit::TADOIBQuery> Setor();
std::unique_ptr<kit::TADOIBQuery> TipoReti();
std::unique_ptr<kit::TADOIBQuery> ExisteProdTReti();
std::unique_ptr<kit::TADOIBQuery> ValidProdReti();
std::unique_ptr<kit::TADOIBQuery> Insumetapa();
std::unique_ptr<kit::TADOIBQuery> ProdDimensao();

}  // namespace retman::inputs::queries
