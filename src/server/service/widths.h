#pragma once
// The widths of the schema's text columns, read from the schema's own text
// (server/schema/schema_sql.cpp), so that an argument named after a column
// (kit/rpc/contract.cpp) is measured against that column before any statement
// sees it: PostgreSQL refuses a longer value with its own text, SQLite keeps
// it, and neither is an answer for the operator.

#include <cstddef>
#include <optional>
#include <string_view>

namespace server {

// VARCHAR(n) of a column of that name in any table; nullopt when no text
// column has the name. (Every column name has one width throughout.)
std::optional<std::size_t> ColumnWidth(std::string_view column);

// Characters (UTF-8 code points) of a text as a key lookup compares it:
// without surrounding blanks.
std::size_t KeyLength(std::string_view text);

}  // namespace server
