#pragma once
// Reads shared by several methods.

#include <string>

#include "kit/data/packet.h"
#include "server/db/dialect.h"
#include "server/service/call.h"

namespace server::methods {

struct OrderKeys {
  std::string branch, order, sub_order;
};

// cdsInsuPrev of the order: its planned inputs, ordered by CDPRODUTO,
// IDCHECK "N", names in the operator's choice of product name.
kit::DataPacket PlannedInputs(Call& c, const OrderKeys& order);
// cdsEvolEstq: one row per launch item of the order's posted inputs still
// waiting for the stock evolution.
kit::DataPacket EvolutionList(Call& c, const OrderKeys& order);
// The other orders' unposted withdrawals at one position, by order: order,
// sub-order, quantity. Binds branch, product, warehouse, location, lot,
// sub-lot, and the order and sub-order left out. The lot-item save runs it;
// its bench runs the same text.
std::string OthersUnpostedAtPosition(const db::Dialect& dialect);
// Whether the session's operator reads products by their coded name.
bool UsesCodedNames(Call& c);

}  // namespace server::methods
