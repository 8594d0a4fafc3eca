#pragma once
// Building the data packets the screen's datasets load: a wire layout
// (kit/rpc/layouts.h: field names, types and widths as the screen's dataset
// declares them) and the rows of a query whose SELECT lists the same columns
// in the same order.
// Every cell is converted to its field's type, so a backend that reports an
// expression as text still yields a number; texts are cut to the field width
// (in characters, never inside a UTF-8 sequence).

#include <string_view>
#include <vector>

#include "kit/data/packet.h"
#include "kit/rpc/layouts.h"
#include "server/db/database.h"

namespace server {

// REQUIRES: every row has layout.fields.size() values.
kit::DataPacket MakePacket(const rpc::WireLayout& layout, const db::Rows& rows);
// The same from rows given up by the caller: cells already of their field's
// type (and texts within their width) stay where the query put them.
kit::DataPacket MakePacket(const rpc::WireLayout& layout, db::Rows&& rows);
// The same from rows read straight into a row store (Database::QueryTable),
// the fast path of the long lists.
kit::DataPacket MakePacketFromTable(const rpc::WireLayout& layout, kit::RowTable&& rows);

// A field of a packet built by hand (a delta the server writes through the
// lot-item save, say).
kit::FieldDef FieldOf(const char* name, kit::FieldType type, int size = 0);

// Cuts a UTF-8 text to at most `chars` characters.
std::string CutText(std::string_view text, int chars);

}  // namespace server
