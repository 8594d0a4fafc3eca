#pragma once
// The start-up value the host hands the withdrawal screen's IniProc: twelve
// elements, read by index (branch, product, process, plan, order, sub-order,
// lot, product name, situation, IDORDPRODCON, pilot-product indicator, opened
// from the weighing confirmation).
//
// With an order chosen in the host (modules 59 and 74, and the weighing
// confirmation) the elements come from that order's row of the order list the
// server returns (GetOrdemProd); without one the host passes null.

#include <cstddef>
#include <string>

#include "kit/data/packet.h"
#include "kit/data/variant.h"

namespace host {

struct ChosenOrder {
  std::string branch, product, process, plan, order, sub_order, lot, product_name, situation, id_ord_prod_con,
      sub_lot;
};

// Reads the order at `row` of a GetOrdemProd packet (fields CDFILIAL,
// CDPRODUTO, CDPROCFABRIC, CDPLANPRODOP, NRORDPROD, NRSUBORDPROD, NRLOTEESTQ,
// NMPRODUTO, IDSITORDPROD, IDORDPRODCON, NRSUBLOTE).
// REQUIRES: row < packet.rows.size().
ChosenOrder OrderFromPacket(const kit::DataPacket& packet, std::size_t row);

// Elements 0..10 as texts, element 11 the Boolean. The pilot-product
// indicator is "N" unless the host says otherwise.
kit::Variant BuildStartupArray(const ChosenOrder& order, bool from_weighing, const std::string& pilot = "N");

// The order-closing package's ten values: IDORDPRODCON, branch, order,
// sub-order, product, situation, lot, sub-lot, IDORDPRODCON again, process.
kit::Variant BuildClosingArray(const ChosenOrder& order);

}  // namespace host
