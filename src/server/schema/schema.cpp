#include "server/schema/schema.h"

#include <cctype>
#include <sstream>

#include "server/db/transaction.h"

namespace server::schema {

namespace {

std::vector<std::string> Statements() {
  std::vector<std::string> out;
  std::string current;
  for (const char* p = kSchemaSql; *p; ++p) {
    if (*p == ';') {
      out.push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  if (current.find_first_not_of(" \n\r\t") != std::string::npos) out.push_back(current);
  return out;
}

}  // namespace

const std::vector<std::string>& TableNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& s : Statements()) {
      auto at = s.find("CREATE TABLE IF NOT EXISTS ");
      if (at == std::string::npos) continue;
      std::istringstream in(s.substr(at + 27));
      std::string name;
      in >> name;
      v.push_back(name);
    }
    return v;
  }();
  return names;
}

void Create(db::Database& db) {
  db::Transaction tx(db, true);
  for (const auto& s : Statements()) db.Raw(s);
  tx.Commit();
}

}  // namespace server::schema
