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
//   tuple: one row's text, "(?, ?)" by default; a value compared with or
//         added to a number in an UPDATE ... FROM (VALUES ...) is written
//         CAST(? AS DOUBLE PRECISION), since PostgreSQL types an untyped
//         VALUES column as text.
// QueryBatched is the same for statements that answer rows (a SELECT over
// many keys, an INSERT ... RETURNING): the rows of every slice, in order.
// Repeat::Last fills the last slice up to its power of two with the last
// row again, for statements a repeated row does not change (a SELECT joined
// to the tuples whose caller takes each row once; an UPDATE ... FROM,
// which applies one of the identical rows joined): one statement where the
// split would send several, still at most seven texts.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/db/database.h"

namespace server::db {

using BatchRow = std::function<void(std::size_t, std::vector<kit::Variant>&)>;
enum class Repeat { None, Last };

// "(?, ?, ...)" of `columns` values.
inline std::string Tuple(std::size_t columns) {
  std::string tuple = "(";
  for (std::size_t c = 0; c < columns; ++c) tuple += c ? ", ?" : "?";
  return tuple + ")";
}

// Runs `run(sql, params)` once per slice of the rows.
inline void EachBatch(std::string_view head, std::string_view tail, std::string_view tuple, std::size_t rows,
                      const BatchRow& row, const std::vector<kit::Variant>& leading,
                      const std::vector<kit::Variant>& trailing,
                      const std::function<void(const std::string&, const std::vector<kit::Variant>&)>& run,
                      Repeat repeat = Repeat::None) {
  constexpr std::size_t kSlice = 64;
  std::vector<kit::Variant> params;
  for (std::size_t done = 0; done < rows;) {
    std::size_t n = kSlice;
    while (n > rows - done && (repeat == Repeat::None || n / 2 >= rows - done)) n /= 2;
    std::string sql(head);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) sql += ", ";
      sql += tuple;
    }
    sql += tail;
    params.assign(leading.begin(), leading.end());
    for (std::size_t i = 0; i < n; ++i) row(std::min(done + i, rows - 1), params);
    params.insert(params.end(), trailing.begin(), trailing.end());
    run(sql, params);
    done += n;
  }
}

// `row(i, out)` appends row i's `columns` values to out. Answers the rows
// the statements affected.
inline std::int64_t ExecBatched(Database& db, std::string_view head, std::string_view tail, std::size_t columns,
                                std::size_t rows, const BatchRow& row, const std::vector<kit::Variant>& leading = {},
                                const std::vector<kit::Variant>& trailing = {}) {
  std::int64_t affected = 0;
  EachBatch(head, tail, Tuple(columns), rows, row, leading, trailing,
            [&](const std::string& sql, const std::vector<kit::Variant>& p) { affected += db.Exec(sql, p); });
  return affected;
}

// The same with the tuple's text given.
inline std::int64_t ExecBatched(Database& db, std::string_view head, std::string_view tail, std::string_view tuple,
                                std::size_t rows, const BatchRow& row, Repeat repeat = Repeat::None) {
  std::int64_t affected = 0;
  EachBatch(
      head, tail, tuple, rows, row, {}, {},
      [&](const std::string& sql, const std::vector<kit::Variant>& p) { affected += db.Exec(sql, p); }, repeat);
  return affected;
}

inline Rows QueryBatched(Database& db, std::string_view head, std::string_view tail, std::string_view tuple,
                         std::size_t rows, const BatchRow& row, Repeat repeat = Repeat::None) {
  Rows out;
  EachBatch(
      head, tail, tuple, rows, row, {}, {},
      [&](const std::string& sql, const std::vector<kit::Variant>& p) {
        for (auto& r : db.Query(sql, p)) out.push_back(std::move(r));
      },
      repeat);
  return out;
}

}  // namespace server::db
