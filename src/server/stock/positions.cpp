/*
 * Fills in missing stock positions, then works out how low a set of movements would take each
 * balance before anything is posted. CreatePositions runs first, and its answer goes to
 * LockAndProject as `created`, so that a row just made still counts as never stocked.
 * LockAndProject groups the movements by position and day, locks and reads the current balances,
 * then reads the daily ones, so both come from under the same locks. The key helpers share one
 * column order, on which the statements, their values and the rows read back all depend.
 */
#include "server/stock/positions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "server/db/batch.h"

namespace server::ledger {

namespace {

// Serves as both the insert's column list and its RETURNING list, so its order must match
// AppendKey for the values and PositionOf for the rows.
constexpr const char* kColumns = "CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE";

}  // namespace

// std::string compares bytes as unsigned values, so "B" sorts before "a", which agrees with the
// COLLATE "C" sort in LockAndProject.
bool PositionLess(const Position& a, const Position& b) {
  return std::tie(a.branch, a.product, a.warehouse, a.location, a.lot, a.sub_lot) <
         std::tie(b.branch, b.product, b.warehouse, b.location, b.lot, b.sub_lot);
}

void AppendKey(const Position& p, std::vector<kit::Variant>& out) {
  out.insert(out.end(), {p.branch, p.product, p.warehouse, p.location, p.lot, p.sub_lot});
}

Position PositionOf(const db::ResultRow& r) {
  return {r[0].AsString(), r[1].AsString(), r[2].AsString(), r[3].AsString(), r[4].AsString(), r[5].AsString()};
}

std::string KeyJoin(const char* table) {
  std::string join;
  int n = 0;
  for (const char* c : {"CDFILIAL", "CDPRODUTO", "CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE"}) {
    // Testing n before raising it leaves the first term without an AND while still numbering it
    // column1: "POSIESTOQ.CDFILIAL = V.column1 AND POSIESTOQ.CDPRODUTO = V.column2" and so on to
    // column6.
    if (n++) join += " AND ";
    join += std::string(table) + "." + c + " = V.column" + std::to_string(n);
  }
  return join;
}

std::vector<Position> CreatePositions(db::Database& db, const std::vector<Position>& positions) {
  // The set drops duplicates and sorts by key, so the inserts below also go in lock order.
  const std::set<Position, PositionOrder> unique(positions.begin(), positions.end());
  const std::vector<Position> all(unique.begin(), unique.end());
  // Found by a plain read first: an insert that meets an existing row
  // another posting has just updated waits for that posting's commit.
  std::set<Position, PositionOrder> missing(unique);
  for (const auto& r : db::QueryBatched(
           db,
           "SELECT POSIESTOQ.CDFILIAL, POSIESTOQ.CDPRODUTO, POSIESTOQ.CDALMOXARIFE, POSIESTOQ.CDLOCALESTOQ, "
           "POSIESTOQ.NRLOTEESTQ, POSIESTOQ.NRSUBLOTE FROM (VALUES ",
           std::string(") AS V CROSS JOIN POSIESTOQ WHERE ") + KeyJoin("POSIESTOQ"), "(?, ?, ?, ?, ?, ?)", all.size(),
           [&](std::size_t i, std::vector<kit::Variant>& out) { AppendKey(all[i], out); }, db::Repeat::Last))
    missing.erase(PositionOf(r));
  const std::vector<Position> absent(missing.begin(), missing.end());
  std::vector<Position> made;
  // RETURNING yields only rows really inserted; one that a concurrent poster made first is skipped
  // by the conflict clause and so stays out of `made`.
  for (const auto& r : db::QueryBatched(
           db, std::string("INSERT INTO POSIESTOQ (") + kColumns + ", QTTOTALESTOQ, VRTOTALESTOQ) VALUES ",
           std::string(" ON CONFLICT DO NOTHING RETURNING ") + kColumns, "(?, ?, ?, ?, ?, ?, 0, 0)", absent.size(),
           [&](std::size_t i, std::vector<kit::Variant>& out) { AppendKey(absent[i], out); }))
    made.push_back(PositionOf(r));
  return made;
}

Projection LockAndProject(db::Database& db, const std::vector<Movement>& movements, bool daily,
                          const std::vector<Position>& created) {
  std::map<Position, std::map<double, double>, PositionOrder> by_position;
  // Movements of one day are netted: +5 and -5 on the same day count as 0, whatever their order.
  for (const Movement& m : movements) by_position[m.position][std::floor(m.day)] += m.quantity;
  const std::set<Position, PositionOrder> made(created.begin(), created.end());

  // PostgreSQL locks the rows as the sort hands them on, so the order is
  // the lock order: byte by byte, as PositionLess.
  std::vector<const Position*> keys;
  // The pointers stay valid because by_position is not changed after this.
  for (const auto& [p, days] : by_position) keys.push_back(&p);
  const bool pg = !db.dialect().is_sqlite();
  std::string order;
  if (pg) {
    const char* sep = " ORDER BY ";
    for (const char* c : {"CDFILIAL", "CDPRODUTO", "CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE"}) {
      order += std::string(sep) + "POSIESTOQ." + c + " COLLATE \"C\"";
      sep = ", ";
    }
    order += std::string(db.dialect().ForNoKeyUpdate()) + " OF POSIESTOQ";
  }
  std::map<Position, double, PositionOrder> current;
  for (const auto& r : db::QueryBatched(
           db,
           "SELECT POSIESTOQ.CDFILIAL, POSIESTOQ.CDPRODUTO, POSIESTOQ.CDALMOXARIFE, POSIESTOQ.CDLOCALESTOQ, "
           "POSIESTOQ.NRLOTEESTQ, POSIESTOQ.NRSUBLOTE, POSIESTOQ.QTTOTALESTOQ FROM (VALUES ",
           std::string(") AS V CROSS JOIN POSIESTOQ WHERE ") + KeyJoin("POSIESTOQ") + order,
           "(?, ?, ?, ?, ?, ?)", keys.size(),
           [&](std::size_t i, std::vector<kit::Variant>& out) { AppendKey(*keys[i], out); }, db::Repeat::Last))
    current[PositionOf(r)] = r[6].AsFloat();

  Projection out;
  if (daily) {
    std::map<Position, double, PositionOrder> from;
    // Days are sorted, so begin() is the first movement's day; positions without a row have no
    // daily balances to read.
    for (const auto& [p, days] : by_position)
      if (current.count(p)) from[p] = days.begin()->first;
    out.daily = ReadDaily(db, from);
  }
  out.outlooks.reserve(by_position.size());
  for (const auto& [p, days] : by_position) {
    // Running sums of the movements, day by day.
    std::vector<std::pair<double, double>> upto;
    // Starting at 0, the lowest sum is never positive: -5 on day 1 and +8 on day 2 give net 3 and
    // lowest -5.
    double net = 0, lowest_from_zero = 0;
    for (const auto& [day, q] : days) {
      net += q;
      upto.emplace_back(day, net);
      lowest_from_zero = std::min(lowest_from_zero, net);
    }
    auto moved_upto = [&](double day) {
      double sum = 0;
      for (const auto& [d, cum] : upto) {
        if (d > day) break;
        sum = cum;
      }
      return sum;
    };
    Outlook o;
    o.position = p;
    o.net = net;
    auto row = current.find(p);
    o.exists = row != current.end() && !made.count(p);
    o.current = row != current.end() ? row->second : 0.0;
    o.lowest_after = o.current + net;
    // With no earlier stock the running sums are themselves the balances, so a dip between days
    // counts even when `daily` is false: -5 then +8 leaves -5, not 3.
    if (row == current.end() || !o.exists) {
      o.lowest_after = std::min(o.lowest_after, o.current + lowest_from_zero);
    } else if (daily) {
      const Daily& stored = out.daily[p];
      const double first_day = upto.front().first;
      o.on_first_day = stored.On(first_day);
      // Rows before the first movement are skipped, since it cannot change them. With balances 10
      // on day 3, 4 on day 6 and 12 on day 8, a movement of -5 on day 4 leaves 5, -1 and 7 on days
      // 4, 6 and 8, so the lowest is -1 although the current balance only falls to 7.
      for (const auto& [day, balance] : stored.rows)
        if (day >= first_day) o.lowest_after = std::min(o.lowest_after, balance + moved_upto(day));
      // A movement's day that has no daily row yet starts from the day before it.
      for (const auto& [day, cum] : upto)
        if (!stored.Has(day)) o.lowest_after = std::min(o.lowest_after, stored.On(day) + cum);
    } else {
      o.on_first_day = o.current;
    }
    out.outlooks.push_back(std::move(o));
  }
  return out;
}

}  // namespace server::ledger
