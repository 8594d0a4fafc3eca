/*
 * Posts stock launches and keeps three records in step: the items (ITLANCTOEST), the current
 * balance of each position (POSIESTOQ) and its balance by day (SALDODIA). Post opens the launch,
 * creates its positions, writes the items and then moves the balances. Items posted without
 * evolve_now reach only the current balance; their days are left to server::evolution. A day
 * without a row carries the balance of the last row before it, and the reads here rely on that.
 * Check recomputes the stored figures from the items and lists the differences.
 */
#include "server/stock/ledger.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "server/db/batch.h"
#include "server/db/sequence.h"
#include "server/metrics/metrics.h"
#include "server/service/text.h"
#include "server/stock/positions.h"

namespace server::ledger {

namespace {

std::vector<kit::Variant> Key(const Position& p) {
  return {p.branch, p.product, p.warehouse, p.location, p.lot, p.sub_lot};
}

constexpr const char* kWhere =
    "CDFILIAL = ? AND CDPRODUTO = ? AND CDALMOXARIFE = ? AND CDLOCALESTOQ = ? AND NRLOTEESTQ = ? AND NRSUBLOTE = ?";

// Pads with zeros to at least `width`: Number(7, 4) is "0007", while Number(12345, 4) keeps its
// five digits.
std::string Number(std::int64_t n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(n));
  return buf;
}

// Past every day: the end of the last span of a position's daily rows.
constexpr double kAfterAll = 1e12;


}  // namespace

double BalanceOn(db::Database& db, const Position& p, double day) {
  auto params = Key(p);
  params.push_back(std::floor(day));
  auto v = db.QueryValue(std::string("SELECT QTESTOQDIA FROM SALDODIA WHERE ") + kWhere +
                             " AND DTSALDO <= ? ORDER BY DTSALDO DESC LIMIT 1",
                         params);
  return v.AsFloat();
}

// Needs the rows in ascending day order, as ReadDaily leaves them, since it stops at the first
// later day. Before the first row it answers 0, so a Daily read from some day on is right only for
// that day and later ones.
double Daily::On(double day) const {
  double balance = 0;
  for (const auto& [d, b] : rows) {
    if (d > day) break;
    balance = b;
  }
  return balance;
}

bool Daily::Has(double day) const {
  for (const auto& [d, b] : rows)
    if (d == day) return true;
  return false;
}

// With rows on days 90, 100 and 110, a read from 105 returns 100 and 110. A read from 80 finds no
// earlier row, so COALESCE falls back to 80 and all three come.
DailyByPosition ReadDaily(db::Database& db, const std::map<Position, double, PositionOrder>& from) {
  std::vector<std::pair<const Position*, double>> asked;
  for (const auto& [p, day] : from) asked.emplace_back(&p, std::floor(day));
  // From the last row at or before the day: the balance a day without a
  // row of its own carries.
  const auto rows = db::QueryBatched(
      db,
      "SELECT SALDODIA.CDFILIAL, SALDODIA.CDPRODUTO, SALDODIA.CDALMOXARIFE, SALDODIA.CDLOCALESTOQ, "
      "SALDODIA.NRLOTEESTQ, SALDODIA.NRSUBLOTE, SALDODIA.DTSALDO, SALDODIA.QTESTOQDIA FROM (VALUES ",
      std::string(") AS V CROSS JOIN SALDODIA WHERE ") + KeyJoin("SALDODIA") +
          " AND SALDODIA.DTSALDO >= COALESCE((SELECT MAX(E.DTSALDO) FROM SALDODIA E WHERE " + KeyJoin("E") +
          " AND E.DTSALDO <= V.column7), V.column7) ORDER BY SALDODIA.DTSALDO",
      "(?, ?, ?, ?, ?, ?, CAST(? AS DOUBLE PRECISION))", asked.size(),
      [&](std::size_t i, std::vector<kit::Variant>& out) {
        AppendKey(*asked[i].first, out);
        out.push_back(asked[i].second);
      },
      db::Repeat::Last);
  DailyByPosition daily;
  for (const auto& [p, day] : from) daily[p];
  for (const auto& r : rows) {
    auto& rows_of = daily[PositionOf(r)].rows;
    // A row may come back more than once. Ordering by day puts its repeats side by side within a
    // position, so a look at the last one kept is enough.
    if (rows_of.empty() || rows_of.back().first != r[6].AsFloat()) rows_of.emplace_back(r[6].AsFloat(), r[7].AsFloat());
  }
  return daily;
}

std::string Open(db::Database& db, const Launch& launch) {
  if (!db.in_transaction()) throw std::logic_error("launch posted outside a transaction");
  metrics::Get().postings.Add(), metrics::Get().lines_posted.Add(launch.items.size());
  // Apart from the transaction: postings of one branch at once would
  // otherwise queue on the sequence row until each other's commit.
  const std::string number = Number(db::NextNumberApart(db, "LANCTOEST", launch.branch), 10);
  db.Exec(
      "INSERT INTO LANCTOEST (CDFILIAL, NRLANCESTQ, DTLANCTOEST, DSLANCTOEST, CDOPERADOR, DTREGISTRO) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {launch.branch, number, std::floor(launch.date), launch.description, launch.operator_code, launch.registered});
  return number;
}

// Numbers the items from "0001" in the order of launch.items. The flag written here decides who
// brings an item into the daily balances: with "S" MoveBalances has to do it in the same
// transaction, with "N" evolution::Claim can still take it.
void WriteItems(db::Database& db, const Launch& launch, const std::string& number, bool evolve_now) {
  if (!db.in_transaction()) throw std::logic_error("launch posted outside a transaction");
  const double day = std::floor(launch.date);
  db::ExecBatched(db,
                  "INSERT INTO ITLANCTOEST (CDFILIAL, NRLANCESTQ, NRSEQUITEM, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, "
                  "NRLOTEESTQ, NRSUBLOTE, DTLANCTOEST, QTLANCTOEST, VRLANCTOEST, IDEVOLESTOQ) VALUES ",
                  "", 12, launch.items.size(), [&](std::size_t i, std::vector<kit::Variant>& out) {
                    const Item& item = launch.items[i];
                    const auto& p = item.position;
                    const double item_day = item.date > 0 ? std::floor(item.date) : day;
                    out.insert(out.end(), {launch.branch, number, Number(static_cast<std::int64_t>(i) + 1, 4),
                                           p.product, p.warehouse, p.location, p.lot, p.sub_lot, item_day,
                                           item.quantity, item.value, std::string(evolve_now ? "S" : "N")});
                  });
}

// POSIESTOQ is updated before SALDODIA is read: on PostgreSQL that update locks the positions'
// rows until the transaction ends, so another posting of them waits and cannot change the days
// read next. A `known` passed in must reach back to each position's first moved day and not yet
// include this launch; a position absent from it is taken to have no daily rows.
void MoveBalances(db::Database& db, const Launch& launch, bool evolve_now, const DailyByPosition* known) {
  if (!db.in_transaction()) throw std::logic_error("launch posted outside a transaction");
  const double day = std::floor(launch.date);
  // Every balance row moves once, whatever the number of items: a row
  // updated once per item would grow a chain of versions on PostgreSQL that
  // every later statement of the transaction walks; and all of them in a
  // few statements of many rows, as the rows are held locked meanwhile.
  struct Move {
    double quantity = 0, value = 0;
    std::map<double, double> by_day;
  };
  // Grouped first because an UPDATE ... FROM applies a single matching V row to each target: two
  // items of one position sent as two rows would move it by only one of them.
  std::map<Position, Move, PositionOrder> moves;
  for (const auto& item : launch.items) {
    Move& m = moves[item.position];
    m.quantity += item.quantity;
    m.value += item.value;
    m.by_day[item.date > 0 ? std::floor(item.date) : day] += item.quantity;
  }
  std::vector<const std::pair<const Position, Move>*> current;
  for (const auto& pm : moves) current.push_back(&pm);
  db::ExecBatched(
      db,
      "UPDATE POSIESTOQ SET QTTOTALESTOQ = QTTOTALESTOQ + V.column7, VRTOTALESTOQ = VRTOTALESTOQ + V.column8 "
      "FROM (VALUES ",
      ") AS V WHERE POSIESTOQ.CDFILIAL = V.column1 AND POSIESTOQ.CDPRODUTO = V.column2 AND "
      "POSIESTOQ.CDALMOXARIFE = V.column3 AND POSIESTOQ.CDLOCALESTOQ = V.column4 AND "
      "POSIESTOQ.NRLOTEESTQ = V.column5 AND POSIESTOQ.NRSUBLOTE = V.column6",
      "(?, ?, ?, ?, ?, ?, CAST(? AS DOUBLE PRECISION), CAST(? AS DOUBLE PRECISION))", current.size(),
      [&](std::size_t i, std::vector<kit::Variant>& out) {
        AppendKey(current[i]->first, out);
        out.insert(out.end(), {current[i]->second.quantity, current[i]->second.value});
      },
      db::Repeat::Last);
  if (!evolve_now || moves.empty()) return;

  DailyByPosition read;
  if (!known) {
    std::map<Position, double, PositionOrder> from;
    for (const auto& [p, m] : moves) from[p] = m.by_day.begin()->first;
    read = ReadDaily(db, from);
    known = &read;
  }
  // A moved day's span runs to the next moved day of its position: the
  // rows in it gain the movements up to that day, and the day itself its
  // own movement. A moved day without a row gets one, already moved.
  struct Span {
    const Position* position;
    double from, to, upto, moved;
  };
  struct NewDay {
    const Position* position;
    double day, moved, balance;
  };
  // Spans of one position do not overlap, so a daily row matches at most one of them and gains its
  // whole change at once, through the running total `upto`.
  std::vector<Span> spans;
  std::vector<NewDay> new_days;
  static const Daily kNone;
  for (const auto& [p, m] : moves) {
    auto found = known->find(p);
    const Daily& stored = found == known->end() ? kNone : found->second;
    // Movements of +5 on day 100 and -2 on day 103, over stored rows 98: 10 and 101: 12, give a
    // span from 100 to before 103 with upto 5, and one from 103 on with upto 3. Neither day has a
    // row, so day 100 opens with 10 + 5 = 15 and day 103 with 12 + 3 = 15. The update takes row
    // 101 to 17 and leaves row 98 alone.
    double upto = 0;
    for (auto it = m.by_day.begin(); it != m.by_day.end(); ++it) {
      upto += it->second;
      const double to = std::next(it) == m.by_day.end() ? kAfterAll : std::next(it)->first;
      spans.push_back({&p, it->first, to, upto, it->second});
      if (!stored.Has(it->first)) new_days.push_back({&p, it->first, it->second, stored.On(it->first) + upto});
    }
  }
  db::ExecBatched(
      db,
      "UPDATE SALDODIA SET QTMOVDIA = QTMOVDIA + CASE WHEN SALDODIA.DTSALDO = V.column7 THEN V.column10 ELSE 0 END, "
      "QTESTOQDIA = QTESTOQDIA + V.column9 FROM (VALUES ",
      std::string(") AS V WHERE ") + KeyJoin("SALDODIA") + " AND SALDODIA.DTSALDO >= V.column7 AND SALDODIA.DTSALDO < V.column8",
      "(?, ?, ?, ?, ?, ?, CAST(? AS DOUBLE PRECISION), CAST(? AS DOUBLE PRECISION), CAST(? AS DOUBLE PRECISION), "
      "CAST(? AS DOUBLE PRECISION))",
      spans.size(),
      [&](std::size_t i, std::vector<kit::Variant>& out) {
        const Span& s = spans[i];
        AppendKey(*s.position, out);
        out.insert(out.end(), {s.from, s.to, s.upto, s.moved});
      },
      db::Repeat::Last);
  // Under the position's lock no one else opens its days: a row found
  // meanwhile is a fault, refused by the key rather than added to blindly.
  db::ExecBatched(db,
                  "INSERT INTO SALDODIA (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, "
                  "DTSALDO, QTMOVDIA, QTESTOQDIA) VALUES ",
                  "", 9, new_days.size(), [&](std::size_t i, std::vector<kit::Variant>& out) {
                    // The balance already holds the movement, so these rows go in after the
                    // update: its span covers their day and would add the movement a second time.
                    const NewDay& n = new_days[i];
                    AppendKey(*n.position, out);
                    out.insert(out.end(), {n.day, n.moved, n.balance});
                  });
}

// CreatePositions comes before MoveBalances because the latter only updates POSIESTOQ, where a
// missing position would match nothing and its quantity would be lost. Without an open transaction
// Open throws before a number is taken.
std::string Post(db::Database& db, const Launch& launch, bool evolve_now) {
  const std::string number = Open(db, launch);
  std::vector<Position> positions;
  for (const auto& item : launch.items) positions.push_back(item.position);
  CreatePositions(db, positions);
  WriteItems(db, launch, number, evolve_now);
  MoveBalances(db, launch, evolve_now);
  return number;
}

std::vector<LedgerProblem> Check(db::Database& db) {
  std::vector<LedgerProblem> problems;
  // Sums of doubles can differ in the last digits with the order of adding, so a gap up to this
  // size is not reported.
  constexpr double kTolerance = 1e-6;
  // Takes the six key columns from the front of the row, so every query here selects them first.
  auto name = [](const db::ResultRow& r) {
    std::string s;
    for (int i = 0; i < 6; ++i) s += (i ? "/" : "") + r[i].AsString();
    return s;
  };
  // Every item of the position counts here, evolved or not, as MoveBalances adds it to POSIESTOQ
  // in either case.
  auto current = db.Query(
      "SELECT P.CDFILIAL, P.CDPRODUTO, P.CDALMOXARIFE, P.CDLOCALESTOQ, P.NRLOTEESTQ, P.NRSUBLOTE, P.QTTOTALESTOQ, "
      "(SELECT COALESCE(SUM(I.QTLANCTOEST), 0) FROM ITLANCTOEST I WHERE I.CDFILIAL = P.CDFILIAL AND "
      "I.CDPRODUTO = P.CDPRODUTO AND I.CDALMOXARIFE = P.CDALMOXARIFE AND I.CDLOCALESTOQ = P.CDLOCALESTOQ AND "
      "I.NRLOTEESTQ = P.NRLOTEESTQ AND I.NRSUBLOTE = P.NRSUBLOTE) FROM POSIESTOQ P "
      "ORDER BY P.CDFILIAL, P.CDPRODUTO, P.CDALMOXARIFE, P.CDLOCALESTOQ, P.NRLOTEESTQ, P.NRSUBLOTE");
  for (const auto& r : current) {
    double stored = r[6].AsFloat(), sum = r[7].AsFloat();
    if (std::fabs(stored - sum) > kTolerance) problems.push_back({name(r), stored, sum, "current balance"});
  }
  // Only evolved items count here. Result column 9 sums those of the day itself, to compare with
  // QTMOVDIA, and column 10 those up to that day, for QTESTOQDIA.
  auto daily = db.Query(
      "SELECT D.CDFILIAL, D.CDPRODUTO, D.CDALMOXARIFE, D.CDLOCALESTOQ, D.NRLOTEESTQ, D.NRSUBLOTE, D.DTSALDO, "
      "D.QTMOVDIA, D.QTESTOQDIA, "
      "(SELECT COALESCE(SUM(I.QTLANCTOEST), 0) FROM ITLANCTOEST I WHERE I.CDFILIAL = D.CDFILIAL AND "
      "I.CDPRODUTO = D.CDPRODUTO AND I.CDALMOXARIFE = D.CDALMOXARIFE AND I.CDLOCALESTOQ = D.CDLOCALESTOQ AND "
      "I.NRLOTEESTQ = D.NRLOTEESTQ AND I.NRSUBLOTE = D.NRSUBLOTE AND I.IDEVOLESTOQ = 'S' AND I.DTLANCTOEST = D.DTSALDO), "
      "(SELECT COALESCE(SUM(I.QTLANCTOEST), 0) FROM ITLANCTOEST I WHERE I.CDFILIAL = D.CDFILIAL AND "
      "I.CDPRODUTO = D.CDPRODUTO AND I.CDALMOXARIFE = D.CDALMOXARIFE AND I.CDLOCALESTOQ = D.CDLOCALESTOQ AND "
      "I.NRLOTEESTQ = D.NRLOTEESTQ AND I.NRSUBLOTE = D.NRSUBLOTE AND I.IDEVOLESTOQ = 'S' AND I.DTLANCTOEST <= D.DTSALDO) "
      "FROM SALDODIA D");
  for (const auto& r : daily) {
    const std::string day = FormatDate(r[6].AsFloat());
    if (std::fabs(r[7].AsFloat() - r[9].AsFloat()) > kTolerance)
      problems.push_back({name(r), r[7].AsFloat(), r[9].AsFloat(), "movement on " + day});
    if (std::fabs(r[8].AsFloat() - r[10].AsFloat()) > kTolerance)
      problems.push_back({name(r), r[8].AsFloat(), r[10].AsFloat(), "balance on " + day});
  }
  // An evolved item whose day has no daily row is a balance that was never brought forward.
  auto orphans = db.Query(
      "SELECT I.CDFILIAL, I.CDPRODUTO, I.CDALMOXARIFE, I.CDLOCALESTOQ, I.NRLOTEESTQ, I.NRSUBLOTE, I.DTLANCTOEST, "
      "I.QTLANCTOEST FROM ITLANCTOEST I WHERE I.IDEVOLESTOQ = 'S' AND NOT EXISTS (SELECT 1 FROM SALDODIA D WHERE "
      "D.CDFILIAL = I.CDFILIAL AND D.CDPRODUTO = I.CDPRODUTO AND D.CDALMOXARIFE = I.CDALMOXARIFE AND "
      "D.CDLOCALESTOQ = I.CDLOCALESTOQ AND D.NRLOTEESTQ = I.NRLOTEESTQ AND D.NRSUBLOTE = I.NRSUBLOTE AND "
      "D.DTSALDO = I.DTLANCTOEST)");
  // Reported with 0 stored against the item's quantity, one problem for each item even when
  // several share the day.
  for (const auto& r : orphans)
    problems.push_back({name(r), 0, r[7].AsFloat(), "balance on " + FormatDate(r[6].AsFloat())});
  return problems;
}

}  // namespace server::ledger
