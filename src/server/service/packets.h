#pragma once
// Building the data packets the screen's datasets load: a layout (field
// names, types and widths exactly as the screen's dataset declares them) and
// the rows of a query whose SELECT lists the same columns in the same order.
// Every cell is converted to its field's type, so a backend that reports an
// expression as text still yields a number; texts are cut to the field width
// (in characters, never inside a UTF-8 sequence).

#include <initializer_list>
#include <string_view>
#include <vector>

#include "kit/data/packet.h"
#include "server/db/database.h"

namespace server {

struct Column {
  const char* name;
  kit::FieldType type;
  int size = 0;
};
using Layout = std::vector<Column>;

constexpr kit::FieldType kText = kit::FieldType::String;
constexpr kit::FieldType kFloat = kit::FieldType::Float;
constexpr kit::FieldType kInt = kit::FieldType::Integer;
constexpr kit::FieldType kDate = kit::FieldType::DateTime;
constexpr kit::FieldType kBool = kit::FieldType::Boolean;

// REQUIRES: every row has layout.size() values.
kit::DataPacket MakePacket(const Layout& layout, const db::Rows& rows);

// Cuts a UTF-8 text to at most `chars` characters.
std::string CutText(std::string_view text, int chars);

}  // namespace server
