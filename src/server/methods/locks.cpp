// Order edit lock methods.
//
// Rules:
// - "EDICAO" takes the order's lock for this session, or renews it; while
//   another live session holds it (any operator, this one included on another
//   machine) the answer is ["OP_BLOQ", holder's name] and nothing changes.
// - "DELETE" gives up this session's lock on the order; giving up a lock not
//   held (or one of an order that does not exist) is no error.
// - LiberaRetiradaOp gives up every lock of the operator on the order, in
//   every session of that operator (the screen is closing); the order is
//   found as for "EDICAO".
// - The lock belongs to the order (branch, order, sub-order), not to one
//   withdrawal or product: one operator edits an order at a time.
// - It is keyed by the order's own branch, not by the branch the caller
//   passes: the screen sends its host's working branch, which need not be
//   the order's. The withdrawal named by NRRETEST tells whose order it is;
//   without one that matches, the order of the branch passed, or else the
//   one branch that has an order of that number. An order that does not
//   exist is refused (not found), and so is a number that several other
//   branches share, since no branch can be chosen for it.
// - "EDICAO" needs the maintenance permission "ALOP" and an order that is
//   not closed (situation "3"); giving a lock up needs neither.
// - Order and sub-order are read as GetOrdemProd reads them: trimmed, the
//   sub-order upper-cased, so "a" and "A" take the one lock.
// - Answers: [null or refusal key, operator name] for SetAcaoRetiradaOp; the
//   number of locks given up for LiberaRetiradaOp.

#include <spdlog/spdlog.h>

#include "kit/rpc/error.h"
#include "server/methods/handlers.h"
#include "server/service/locks.h"
#include "server/service/text.h"

namespace server::methods {

namespace {

struct LockedOrder {
  locks::OrderKey key;
  std::string situation;
};

// The key of the order's lock under its own branch, with the order's
// situation; NotFound when there is no such order or no one branch to choose
// (see the rules above). The order and sub-order are read as GetOrdemProd
// reads them (trimmed, the sub-order upper-cased), so "a" and "A" are one key.
template <class Args>
LockedOrder OrderOfLock(Call& c, Args arg) {
  const std::string branch = Trim(c.Text(arg.CDFILIAL)), withdrawal = Trim(c.Text(arg.NRRETEST));
  const std::string order = Trim(c.Text(arg.NRORDPROD)), sub = Upper(Trim(c.Text(arg.NRSUBORDPROD)));
  if (!withdrawal.empty()) {
    auto row = c.db.QueryRow(
        "SELECT O.CDFILIAL, O.NRORDPROD, O.NRSUBORDPROD, O.IDSITORDPROD FROM RETIRADAEST R "
        "JOIN ORDPRODUCAO O ON O.CDFILIAL = R.CDFILIAL AND O.NRORDPROD = R.NRORDPROD "
        "AND O.NRSUBORDPROD = R.NRSUBORDPROD "
        "WHERE R.NRRETEST = ? AND R.NRORDPROD = ? AND UPPER(R.NRSUBORDPROD) = ? "
        "ORDER BY CASE WHEN R.CDFILIAL = ? THEN 0 ELSE 1 END, R.CDFILIAL",
        {withdrawal, order, sub, branch});
    if (!row.empty()) return {{row[0].AsString(), row[1].AsString(), row[2].AsString()}, row[3].AsString()};
  }
  auto rows = c.db.Query(
      "SELECT CDFILIAL, NRORDPROD, NRSUBORDPROD, IDSITORDPROD FROM ORDPRODUCAO "
      "WHERE NRORDPROD = ? AND UPPER(NRSUBORDPROD) = ? "
      "ORDER BY CASE WHEN CDFILIAL = ? THEN 0 ELSE 1 END, CDFILIAL",
      {order, sub, branch});
  if (rows.empty() || (rows.size() > 1 && rows[0][0].AsString() != branch))
    throw rpc::ServerError(rpc::ErrorCode::NotFound, "ordem de produção " + branch + "/" + order + sub);
  return {{rows[0][0].AsString(), rows[0][1].AsString(), rows[0][2].AsString()}, rows[0][3].AsString()};
}

}  // namespace

kit::Variant SetAcaoRetiradaOp(Call& c, args::SetAcaoRetiradaOp arg) {
  // branch, NRRETEST, order, sub-order, product, operator, action
  spdlog::trace("SetAcaoRetiradaOp session={} filial={} ret={} op={}{} acao={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRRETEST), c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD), c.Text(arg.ACAO));
  c.RequireSelf(arg.CDOPERADOR);
  if (Trim(c.Text(arg.CDFILIAL)).empty() || Trim(c.Text(arg.NRORDPROD)).empty())
    throw rpc::ServerError(rpc::ErrorCode::BadArguments, "SetAcaoRetiradaOp: filial e ordem de produção são obrigatórias");
  const std::string action = Upper(Trim(c.Text(arg.ACAO)));
  if (action == "EDICAO") {
    // Only who may maintain orders edits one, and never a closed one.
    c.RequirePermission("ALOP");
    const LockedOrder found = OrderOfLock(c, arg);
    const locks::OrderKey& key = found.key;
    if (found.situation == "3")
      throw rpc::ServerError(rpc::ErrorCode::Forbidden, "SetAcaoRetiradaOp: a ordem de produção " + key.order +
                                                             key.sub_order + " está encerrada");
    auto r = locks::Take(c.db, key, c.session.operator_code, c.session.id, c.options.lock_lease_seconds);
    if (!r.taken) {
      spdlog::info("order {}/{}{} refused to {}: held by {}", key.branch, key.order, key.sub_order,
                   c.session.operator_code, r.holder_code);
      return kit::Variant::Array{kit::Variant("OP_BLOQ"), kit::Variant(r.holder_name)};
    }
    c.state.holds_locks = true;
    c.state.last_renewal = c.now;
    return kit::Variant::Array{kit::Variant(), kit::Variant(c.session.operator_name)};
  }
  if (action == "DELETE") {
    // Nobody holds the lock of an order that does not exist.
    try {
      locks::Give(c.db, OrderOfLock(c, arg).key, c.session.id);
    } catch (const rpc::ServerError& e) {
      if (e.code() != rpc::ErrorCode::NotFound) throw;
    }
    return kit::Variant::Array{kit::Variant(), kit::Variant(c.session.operator_name)};
  }
  throw rpc::ServerError(rpc::ErrorCode::BadArguments,
                         "SetAcaoRetiradaOp: ação \"" + Trim(c.Text(arg.ACAO)) + "\" desconhecida (EDICAO ou DELETE)");
}

kit::Variant LiberaRetiradaOp(Call& c, args::LiberaRetiradaOp arg) {
  // branch, NRRETEST, order, sub-order, operator
  spdlog::trace("LiberaRetiradaOp session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  c.RequireSelf(arg.CDOPERADOR);
  try {
    return kit::Variant(locks::ReleaseOperator(c.db, OrderOfLock(c, arg).key, c.session.operator_code));
  } catch (const rpc::ServerError& e) {
    if (e.code() != rpc::ErrorCode::NotFound) throw;
    return kit::Variant(std::int64_t{0});  // no such order: nothing held
  }
}

}  // namespace server::methods
