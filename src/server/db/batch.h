#pragma once
// ExecBatched: one statement for many rows, as "head VALUES-tuples tail",
// instead of one statement (and one round trip) per row. The rows go in
// slices of 64 and a remainder split into powers of two, so that a table
// written row by row needs at most seven statement texts in the cache
// whatever the number of rows.
//
//   head: up to and including "VALUES " (an INSERT) or "(VALUES " (an
//         UPDATE ... FROM (VALUES ...) AS V, whose columns are V.column1...)
//   tail: what follows the tuples; `leading` values bind before the tuples,
//         `trailing` ones after them, in every statement.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/db/database.h"

namespace server::db {

// `row(i, out)` appends row i's `columns` values to out. Answers the rows
// the statements affected.
inline std::int64_t ExecBatched(Database& db, std::string_view head, std::string_view tail, std::size_t columns,
                                std::size_t rows, const std::function<void(std::size_t, std::vector<kit::Variant>&)>& row,
                                const std::vector<kit::Variant>& leading = {},
                                const std::vector<kit::Variant>& trailing = {}) {
  constexpr std::size_t kSlice = 64;
  std::string tuple = "(";
  for (std::size_t c = 0; c < columns; ++c) tuple += c ? ", ?" : "?";
  tuple += ")";
  std::int64_t affected = 0;
  std::vector<kit::Variant> params;
  for (std::size_t done = 0; done < rows;) {
    std::size_t n = kSlice;
    while (n > rows - done) n /= 2;
    std::string sql(head);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) sql += ", ";
      sql += tuple;
    }
    sql += tail;
    params.assign(leading.begin(), leading.end());
    for (std::size_t i = 0; i < n; ++i) row(done + i, params);
    params.insert(params.end(), trailing.begin(), trailing.end());
    affected += db.Exec(sql, params);
    done += n;
  }
  return affected;
}

}  // namespace server::db
