#pragma once
// Stock keys as the screen sends them, and the reads the stock lookups and
// the lot-item save share (stock_positions.cpp, lot_items.cpp).
//
// A key that arrives empty ("") is open: any value matches. Any other text
// is trimmed and must match, so a single blank " " matches the blank value,
// which is stored as the empty string.

#include <string>
#include <vector>

#include "kit/data/variant.h"
#include "server/service/call.h"

namespace server::methods::stock {

// Appends " AND column = ?" for a key that is not open.
void MatchKey(std::string& sql, std::vector<kit::Variant>& params, const std::string& column, const std::string& sent);

// The product whose stock a product draws on (PRODUTO.CDPRODESTO), itself
// when it names none or is unknown.
std::string StockProduct(Call& c, const std::string& product);

// The warehouse, location, lot and sub-lot padded to 6 + 6 + 20 + 4.
std::string AllKeys(const std::string& warehouse, const std::string& location, const std::string& lot,
                    const std::string& sub_lot);

// "" when the operator may use the warehouse and location of the branch,
// else "ALMOX_N_HABIL" or "LOCAL_N_HABIL" (OPERALMOX, OPERLOCAL). A blank
// warehouse asks nothing; a blank location asks only for the warehouse.
std::string AccessRefusal(Call& c, const std::string& branch, const std::string& op, const std::string& warehouse,
                          const std::string& location);

// A quantity brought to 6 decimal places, as a count of millionths.
long long Millionths(double q);

}  // namespace server::methods::stock
