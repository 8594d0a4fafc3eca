#pragma once
// Insert: a row given as column/value pairs, for the seed and the test
// fixtures. Table and column names come from the program, never from
// outside; the values are bound.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "server/db/database.h"

namespace server::db {

using Values = std::vector<std::pair<std::string, kit::Variant>>;

inline void Insert(Database& db, const std::string& table, const Values& values) {
  std::string cols, marks;
  std::vector<kit::Variant> params;
  params.reserve(values.size());
  for (const auto& [c, v] : values) {
    if (!cols.empty()) {
      cols += ", ";
      marks += ", ";
    }
    cols += c;
    marks += "?";
    params.push_back(v);
  }
  db.Exec("INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")", params);
}

}  // namespace server::db
