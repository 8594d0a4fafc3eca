#include "server/stock/positions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace server::ledger {

namespace {

constexpr const char* kWhere =
    "CDFILIAL = ? AND CDPRODUTO = ? AND CDALMOXARIFE = ? AND CDLOCALESTOQ = ? AND NRLOTEESTQ = ? AND NRSUBLOTE = ?";

std::vector<kit::Variant> Key(const Position& p) {
  return {p.branch, p.product, p.warehouse, p.location, p.lot, p.sub_lot};
}

struct Less {
  bool operator()(const Position& a, const Position& b) const { return PositionLess(a, b); }
};

}  // namespace

bool PositionLess(const Position& a, const Position& b) {
  return std::tie(a.branch, a.product, a.warehouse, a.location, a.lot, a.sub_lot) <
         std::tie(b.branch, b.product, b.warehouse, b.location, b.lot, b.sub_lot);
}

std::vector<Outlook> LockAndProject(db::Database& db, const std::vector<Movement>& movements, bool daily,
                                    bool permit_negative) {
  constexpr double kTolerance = 1e-9;
  std::map<Position, std::map<double, double>, Less> by_position;
  for (const Movement& m : movements) by_position[m.position][std::floor(m.day)] += m.quantity;

  const std::string select = std::string("SELECT QTTOTALESTOQ FROM POSIESTOQ WHERE ") + kWhere + db.dialect().ForNoKeyUpdate();
  std::vector<Outlook> out;
  out.reserve(by_position.size());
  for (const auto& [p, days] : by_position) {
    // Running sums of the movements, day by day.
    std::vector<std::pair<double, double>> upto;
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
    const auto key = Key(p);
    auto row = db.QueryRow(select, key);
    if (row.empty() && (lowest_from_zero >= -kTolerance || permit_negative)) {
      auto params = key;
      params.push_back(0.0);
      params.push_back(0.0);
      db.Exec(
          "INSERT INTO POSIESTOQ (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, "
          "QTTOTALESTOQ, VRTOTALESTOQ) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
          params);
      row = db.QueryRow(select, key);  // ours, or the one a concurrent poster just committed
    }
    Outlook o;
    o.position = p;
    o.net = net;
    o.exists = !row.empty();
    o.current = o.exists ? row[0].AsFloat() : 0.0;
    o.lowest_after = o.current + net;
    const double first_day = upto.front().first;
    if (!o.exists) {
      o.lowest_after = std::min(o.lowest_after, lowest_from_zero);
    } else if (daily) {
      o.on_first_day = BalanceOn(db, p, first_day);
      auto params = key;
      params.push_back(first_day);
      auto rows = db.Query(std::string("SELECT DTSALDO, QTESTOQDIA FROM SALDODIA WHERE ") + kWhere +
                               " AND DTSALDO >= ? ORDER BY DTSALDO",
                           params);
      for (const auto& r : rows) o.lowest_after = std::min(o.lowest_after, r[1].AsFloat() + moved_upto(r[0].AsFloat()));
      // A movement's day that has no daily row yet starts from the day before it.
      for (const auto& [day, cum] : upto) {
        // clang 14 cannot capture a structured binding; the init-capture copies it.
        const bool has_row = std::any_of(rows.begin(), rows.end(), [day = day](const db::ResultRow& r) {
          return std::fabs(r[0].AsFloat() - day) < 1e-9;
        });
        if (!has_row) o.lowest_after = std::min(o.lowest_after, BalanceOn(db, p, day) + cum);
      }
    } else {
      o.on_first_day = o.current;
    }
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace server::ledger
