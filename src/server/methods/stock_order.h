#pragma once
// The production order as the stock handlers read it: its keys, product,
// process, situation and own lot, and the refusal of a closed order.

#include <string>

#include "server/methods/handlers.h"

namespace server::methods::stock_order {

struct OrderRow {
  std::string branch, order, sub_order, product, process, situation, lot, sub_lot;
};

// The order by its keys as the screen sends them; NotFound when there is none.
OrderRow ReadOrder(Call& c, const std::string& branch, const std::string& order, const std::string& sub);
// Forbidden, named by the call's method, for an order closed (situation "3").
void RequireNotClosed(Call& c, const OrderRow& o);

}  // namespace server::methods::stock_order
