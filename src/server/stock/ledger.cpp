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

std::string Number(std::int64_t n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(n));
  return buf;
}

void MoveDaily(db::Database& db, const Position& p, double day, double q) {
  auto key = Key(p);
  auto with_day = key;
  with_day.push_back(day);
  auto exists = db.QueryValue(std::string("SELECT COUNT(*) FROM SALDODIA WHERE ") + kWhere + " AND DTSALDO = ?", with_day);
  if (exists.AsInteger() == 0) {
    // Another session may open the same day meanwhile (PostgreSQL reads
    // committed): its row then stands and our movement is added to it below.
    auto before = BalanceOn(db, p, day - 1);
    auto params = key;
    params.push_back(day);
    params.push_back(0.0);
    params.push_back(before);
    db.Exec(
        "INSERT INTO SALDODIA (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTSALDO, "
        "QTMOVDIA, QTESTOQDIA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
        params);
  }
  auto params = std::vector<kit::Variant>{q};
  for (auto& v : with_day) params.push_back(v);
  db.Exec(std::string("UPDATE SALDODIA SET QTMOVDIA = QTMOVDIA + ? WHERE ") + kWhere + " AND DTSALDO = ?", params);
  params[0] = q;
  db.Exec(std::string("UPDATE SALDODIA SET QTESTOQDIA = QTESTOQDIA + ? WHERE ") + kWhere + " AND DTSALDO >= ?",
          params);
}

}  // namespace

double BalanceOn(db::Database& db, const Position& p, double day) {
  auto params = Key(p);
  params.push_back(std::floor(day));
  auto v = db.QueryValue(std::string("SELECT QTESTOQDIA FROM SALDODIA WHERE ") + kWhere +
                             " AND DTSALDO <= ? ORDER BY DTSALDO DESC LIMIT 1",
                         params);
  return v.AsFloat();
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

void Write(db::Database& db, const Launch& launch, const std::string& number, bool evolve_now) {
  if (!db.in_transaction()) throw std::logic_error("launch posted outside a transaction");
  const double day = std::floor(launch.date);
  // The balances move once per position (and day), whatever the number of
  // items: a row updated once per item would grow a chain of versions on
  // PostgreSQL that every later statement of the transaction walks. The
  // positions are taken in key order, as every poster takes them.
  struct Move {
    double quantity = 0, value = 0;
    std::map<double, double> by_day;
  };
  std::map<Position, Move, bool (*)(const Position&, const Position&)> moves(PositionLess);
  for (const auto& item : launch.items) {
    Move& m = moves[item.position];
    m.quantity += item.quantity;
    m.value += item.value;
    m.by_day[item.date > 0 ? std::floor(item.date) : day] += item.quantity;
  }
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
  for (const auto& [p, m] : moves) {
    auto upd = std::vector<kit::Variant>{m.quantity, m.value};
    for (auto& v : Key(p)) upd.push_back(v);
    db.Exec(std::string("UPDATE POSIESTOQ SET QTTOTALESTOQ = QTTOTALESTOQ + ?, VRTOTALESTOQ = VRTOTALESTOQ + ? WHERE ") +
                kWhere,
            upd);
    if (evolve_now)
      for (const auto& [d, q] : m.by_day) MoveDaily(db, p, d, q);
  }
}

std::string Post(db::Database& db, const Launch& launch, bool evolve_now) {
  const std::string number = Open(db, launch);
  for (const auto& item : launch.items) {
    auto ins = Key(item.position);
    ins.push_back(0.0);
    ins.push_back(0.0);
    db.Exec(
        "INSERT INTO POSIESTOQ (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, QTTOTALESTOQ, "
        "VRTOTALESTOQ) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
        ins);
  }
  Write(db, launch, number, evolve_now);
  return number;
}

std::vector<LedgerProblem> Check(db::Database& db) {
  std::vector<LedgerProblem> problems;
  constexpr double kTolerance = 1e-6;
  auto name = [](const db::ResultRow& r) {
    std::string s;
    for (int i = 0; i < 6; ++i) s += (i ? "/" : "") + r[i].AsString();
    return s;
  };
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
  for (const auto& r : orphans)
    problems.push_back({name(r), 0, r[7].AsFloat(), "balance on " + FormatDate(r[6].AsFloat())});
  return problems;
}

}  // namespace server::ledger
