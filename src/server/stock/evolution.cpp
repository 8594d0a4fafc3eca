#include "server/stock/evolution.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

#include "kit/rpc/error.h"
#include "server/stock/ledger.h"

namespace server::evolution {

namespace {

constexpr const char* kWhere =
    "CDFILIAL = ? AND CDPRODUTO = ? AND CDALMOXARIFE = ? AND CDLOCALESTOQ = ? AND NRLOTEESTQ = ? AND NRSUBLOTE = ?";
constexpr double kTolerance = 1e-9;

std::vector<kit::Variant> Key(const ledger::Position& p) {
  return {p.branch, p.product, p.warehouse, p.location, p.lot, p.sub_lot};
}

template <class... V>
std::vector<kit::Variant> With(std::vector<kit::Variant> params, V&&... more) {
  (params.emplace_back(std::forward<V>(more)), ...);
  return params;
}

}  // namespace

Outcome Evolve(db::Database& db, const ItemKey& k, double through_day, bool allow_negative) {
  if (!db.in_transaction()) throw std::logic_error("stock evolved outside a transaction");
  auto item = db.QueryRow(
      "SELECT CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCTOEST, QTLANCTOEST "
      "FROM ITLANCTOEST WHERE CDFILIAL = ? AND NRLANCESTQ = ? AND NRSEQUITEM = ?",
      {k.branch, k.launch, k.sequence});
  if (item.empty())
    throw rpc::ServerError(rpc::ErrorCode::NotFound,
                           "item " + k.sequence + " do lançamento de estoque " + k.branch + "/" + k.launch);
  const ledger::Position p{k.branch, item[0].AsString(), item[1].AsString(), item[2].AsString(), item[3].AsString(),
                           item[4].AsString()};
  const auto key = Key(p);
  Outcome out;
  out.product = p.product;
  out.day = std::floor(item[5].AsFloat());
  const double q = item[6].AsFloat();
  const double end = std::max(out.day, std::floor(through_day));

  // The position's row is the one lock two evolutions of the same position
  // (and a posting moving it) queue on, so that each sees the other's
  // balances before it checks its own. Locked, not rewritten: an update that
  // changes nothing still writes a row version (a page on SQLite, whose write
  // transaction needs no row lock at all).
  db.Query(std::string("SELECT 1 FROM POSIESTOQ WHERE ") + kWhere + db.dialect().ForNoKeyUpdate(), key);
  // Claiming the item first makes a second evolution of it (another session,
  // a repeated call) find nothing to do.
  if (db.Exec("UPDATE ITLANCTOEST SET IDEVOLESTOQ = 'S' WHERE CDFILIAL = ? AND NRLANCESTQ = ? AND NRSEQUITEM = ? "
              "AND IDEVOLESTOQ <> 'S'",
              {k.branch, k.launch, k.sequence}) == 0) {
    out.kind = Outcome::Kind::AlreadyEvolved;
    return out;
  }

  std::map<double, double> stored;  // day -> balance at its end, from the item's day on
  for (const auto& r : db.Query(std::string("SELECT DTSALDO, QTESTOQDIA FROM SALDODIA WHERE ") + kWhere +
                                    " AND DTSALDO >= ? ORDER BY DTSALDO",
                                With(key, out.day)))
    stored[r[0].AsFloat()] = r[1].AsFloat();
  // Days of the interval without a row carry the balance of the day before.
  std::vector<std::pair<double, double>> missing;
  double carried = stored.count(out.day) ? 0 : ledger::BalanceOn(db, p, out.day - 1);
  out.lowest = HUGE_VAL;
  auto consider = [&](double day, double balance) {
    if (balance + q < out.lowest - kTolerance) {
      out.lowest = balance + q;
      out.lowest_day = day;
    }
  };
  for (double d = out.day; d <= end; d += 1) {
    auto it = stored.find(d);
    if (it != stored.end()) {
      carried = it->second;
    } else {
      missing.emplace_back(d, carried);
    }
    consider(d, carried);
  }
  for (auto it = stored.upper_bound(end); it != stored.end(); ++it) consider(it->first, it->second);
  out.goes_negative = out.lowest < -kTolerance;
  if (out.goes_negative && !allow_negative) {
    db.Exec("UPDATE ITLANCTOEST SET IDEVOLESTOQ = 'N' WHERE CDFILIAL = ? AND NRLANCESTQ = ? AND NRSEQUITEM = ?",
            {k.branch, k.launch, k.sequence});
    out.kind = Outcome::Kind::Refused;
    return out;
  }

  for (const auto& [day, balance] : missing)
    db.Exec(
        "INSERT INTO SALDODIA (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTSALDO, "
        "QTMOVDIA, QTESTOQDIA) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)",
        With(key, day, balance));
  db.Exec(std::string("UPDATE SALDODIA SET QTMOVDIA = QTMOVDIA + ? WHERE ") + kWhere + " AND DTSALDO = ?",
          With(std::vector<kit::Variant>{q}, p.branch, p.product, p.warehouse, p.location, p.lot, p.sub_lot, out.day));
  db.Exec(std::string("UPDATE SALDODIA SET QTESTOQDIA = QTESTOQDIA + ? WHERE ") + kWhere + " AND DTSALDO >= ?",
          With(std::vector<kit::Variant>{q}, p.branch, p.product, p.warehouse, p.location, p.lot, p.sub_lot, out.day));
  return out;
}

}  // namespace server::evolution
