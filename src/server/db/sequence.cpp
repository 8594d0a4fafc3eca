#include "server/db/sequence.h"

#include <stdexcept>
#include <string>

namespace server::db {

namespace {

std::int64_t Advance(Database& db, std::string_view sequence, std::string_view branch) {
  const std::vector<kit::Variant> key = {std::string(sequence), std::string(branch)};
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto v = db.QueryValue(
        "UPDATE SEQUENCIA SET NRULTIMO = NRULTIMO + 1 WHERE NMSEQUENCIA = ? AND CDFILIAL = ? RETURNING NRULTIMO", key);
    if (!v.IsNull()) return v.AsInteger();
    // First number of this sequence: the row is created at zero; a concurrent
    // creator wins harmlessly and the update above runs again.
    db.Exec("INSERT INTO SEQUENCIA (NMSEQUENCIA, CDFILIAL, NRULTIMO) VALUES (?, ?, 0) ON CONFLICT DO NOTHING", key);
  }
  throw std::runtime_error("sequence " + std::string(sequence) + " could not be advanced");
}

}  // namespace

std::int64_t NextNumber(Database& db, std::string_view sequence, std::string_view branch) {
  if (!db.in_transaction()) throw std::logic_error("sequence taken outside a transaction");
  return Advance(db, sequence, branch);
}

std::int64_t NextNumberNow(Database& db, std::string_view sequence, std::string_view branch) {
  if (db.in_transaction()) throw std::logic_error("sequence taken on its own inside a transaction");
  // Outside BEGIN each statement is its own transaction (autocommit).
  return Advance(db, sequence, branch);
}

const std::vector<ApartSequence>& ApartSequences() {
  // A launch number is ten digits of text; a launch written by other means
  // may hold anything else there.
  static const std::vector<ApartSequence> all = {
      {"LOGAUTORIZA", "sq_logautoriza", "LOGAUTORIZA", "NRLOGAUT"},
      {"LANCTOEST", "sq_lanctoest", "LANCTOEST",
       "CASE WHEN TRIM(NRLANCESTQ) ~ '^[0-9]{1,10}$' THEN CAST(TRIM(NRLANCESTQ) AS BIGINT) END", 9999999999},
  };
  return all;
}

std::int64_t NextNumberApart(Database& db, std::string_view sequence, std::string_view branch) {
  if (!db.in_transaction()) throw std::logic_error("sequence taken outside a transaction");
  if (db.dialect().is_sqlite()) return Advance(db, sequence, branch);
  for (const ApartSequence& s : ApartSequences())
    if (s.name == sequence)
      return db.QueryValue("SELECT nextval(CAST(? AS regclass))", {std::string(s.object)}).AsInteger();
  throw std::logic_error("sequence " + std::string(sequence) + " is not kept apart");
}

}  // namespace server::db
