/*
 * Brings one posted item into the daily balances of its position. Claim marks the item and reads
 * it in one statement; Evolve then locks the position, works out the effect day by day, and either
 * refuses the item and removes the mark or moves the rows that exist and adds the missing days.
 * The balances are checked before the first write to SALDODIA, so a refusal has no daily row to
 * undo. POSIESTOQ quantities are left alone, since ledger::MoveBalances adds the items there at
 * posting.
 */
#include "server/stock/evolution.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "server/db/batch.h"

namespace server::evolution {

namespace {

constexpr double kTolerance = 1e-9;

// Reads the columns in the order of kItemColumns, so the two change together. The day is cut to a
// whole number because Evolve compares it exactly with the days of the rows.
Item ItemOf(const db::ResultRow& r, const std::string& branch) {
  return {{branch, r[0].AsString(), r[1].AsString(), r[2].AsString(), r[3].AsString(), r[4].AsString()},
          std::floor(r[5].AsFloat()),
          r[6].AsFloat()};
}

constexpr const char* kItemColumns =
    "CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCTOEST, QTLANCTOEST";

}  // namespace

std::optional<Item> Claim(db::Database& db, const ItemKey& k) {
  if (!db.in_transaction()) throw std::logic_error("stock evolved outside a transaction");
  auto r = db.QueryRow(std::string("UPDATE ITLANCTOEST SET IDEVOLESTOQ = 'S' WHERE CDFILIAL = ? AND NRLANCESTQ = ? "
                                   "AND NRSEQUITEM = ? AND IDEVOLESTOQ <> 'S' RETURNING ") +
                           kItemColumns,
                       {k.branch, k.launch, k.sequence});
  if (r.empty()) return std::nullopt;
  return ItemOf(r, k.branch);
}

std::optional<Item> Find(db::Database& db, const ItemKey& k) {
  auto r = db.QueryRow(std::string("SELECT ") + kItemColumns +
                           " FROM ITLANCTOEST WHERE CDFILIAL = ? AND NRLANCESTQ = ? AND NRSEQUITEM = ?",
                       {k.branch, k.launch, k.sequence});
  if (r.empty()) return std::nullopt;
  return ItemOf(r, k.branch);
}

Outcome Evolve(db::Database& db, const ItemKey& k, const Item& item, double through_day,
               const std::function<bool()>& allow_negative) {
  if (!db.in_transaction()) throw std::logic_error("stock evolved outside a transaction");
  const ledger::Position& p = item.position;
  std::vector<kit::Variant> key;
  ledger::AppendKey(p, key);
  const double day = item.day, q = item.quantity, end = std::max(day, std::floor(through_day));
  Outcome out;

  // Locked, not rewritten: an update that changes nothing still writes a
  // row version. SQLite's write transaction holds the whole file already.
  if (!db.dialect().is_sqlite())
    db.Query(std::string("SELECT 1 FROM POSIESTOQ WHERE CDFILIAL = ? AND CDPRODUTO = ? AND CDALMOXARIFE = ? AND "
                         "CDLOCALESTOQ = ? AND NRLOTEESTQ = ? AND NRSUBLOTE = ?") +
                 db.dialect().ForNoKeyUpdate(),
             key);
  // From the last row at or before the item's day: what a day of the
  // interval without a row carries.
  const ledger::Daily stored = ledger::ReadDaily(db, {{p, day}})[p];
  std::vector<std::pair<double, double>> missing;  // day, balance before the item
  // Zero when the read begins on the item's own day, as no earlier row comes back then; the loop
  // replaces it with that day's row before using it.
  double carried = stored.On(day - 1);
  out.lowest = HUGE_VAL;
  auto consider = [&](double d, double balance) {
    if (balance + q < out.lowest - kTolerance) {
      out.lowest = balance + q;
      out.lowest_day = d;
    }
  };
  auto row = stored.rows.begin();
  while (row != stored.rows.end() && row->first < day) ++row;
  // For day 100, q -5, end 102 and rows 98: 8 and 101: 3, day 100 is missing with 8, day 101 has
  // its row and day 102 is missing with 3. The balances would be 3, -2 and -2, so lowest is -2 on
  // day 101.
  for (double d = day; d <= end; d += 1) {
    if (row != stored.rows.end() && row->first == d) {
      carried = row->second;
      ++row;
    } else {
      missing.emplace_back(d, carried);
    }
    consider(d, carried);
  }
  // The update below has no last day, so rows past the interval move as well and must be checked
  // too.
  for (; row != stored.rows.end(); ++row) consider(row->first, row->second);
  out.goes_negative = out.lowest < -kTolerance;
  if (out.goes_negative && !allow_negative()) {
    db.Exec("UPDATE ITLANCTOEST SET IDEVOLESTOQ = 'N' WHERE CDFILIAL = ? AND NRLANCESTQ = ? AND NRSEQUITEM = ?",
            {k.branch, k.launch, k.sequence});
    out.kind = Outcome::Kind::Refused;
    return out;
  }

  // The rows there are, in one pass; then the missing days, already moved.
  std::vector<kit::Variant> params = {day, q, q};
  params.insert(params.end(), key.begin(), key.end());
  params.push_back(day);
  // Has to run before the insert: the new rows already hold q, and this statement would add it to
  // them again.
  db.Exec("UPDATE SALDODIA SET QTMOVDIA = QTMOVDIA + CASE WHEN DTSALDO = ? THEN CAST(? AS DOUBLE PRECISION) ELSE 0 END, "
          "QTESTOQDIA = QTESTOQDIA + ? WHERE CDFILIAL = ? AND CDPRODUTO = ? AND CDALMOXARIFE = ? AND "
          "CDLOCALESTOQ = ? AND NRLOTEESTQ = ? AND NRSUBLOTE = ? AND DTSALDO >= ?",
          params);
  db::ExecBatched(db,
                  "INSERT INTO SALDODIA (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, "
                  "DTSALDO, QTMOVDIA, QTESTOQDIA) VALUES ",
                  "", 9, missing.size(), [&](std::size_t i, std::vector<kit::Variant>& row) {
                    row.insert(row.end(), key.begin(), key.end());
                    row.insert(row.end(), {missing[i].first, missing[i].first == day ? q : 0.0,
                                           missing[i].second + q});
                  });
  return out;
}

}  // namespace server::evolution
