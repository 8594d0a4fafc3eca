// Order edit lock methods.
//
// Rules:
// - "EDICAO" takes the order's lock for this session, or renews it; while
//   another live session holds it (any operator, this one included on another
//   machine) the answer is ["OP_BLOQ", holder's name] and nothing changes.
// - "DELETE" gives up this session's lock on the order; giving up a lock not
//   held is no error.
// - LiberaRetiradaOp gives up every lock of the operator on the order, in
//   every session of that operator (the screen is closing).
// - The lock belongs to the order (branch, order, sub-order), not to one
//   withdrawal or product: one operator edits an order at a time.
// - Answers: [null or refusal key, operator name] for SetAcaoRetiradaOp; the
//   number of locks given up for LiberaRetiradaOp.

#include <spdlog/spdlog.h>

#include "rpc/error.h"
#include "server/methods/handlers.h"
#include "server/service/locks.h"
#include "server/service/text.h"

namespace server::methods {

kit::Variant SetAcaoRetiradaOp(Call& c) {
  // branch, NRRETEST, order, sub-order, product, operator, action
  spdlog::trace("SetAcaoRetiradaOp session={} filial={} op={} acao={}", c.session.id, c.Text(0), c.Text(2), c.Text(6));
  c.RequireSelf(5);
  locks::OrderKey key{Trim(c.Text(0)), Trim(c.Text(2)), Trim(c.Text(3))};
  if (key.branch.empty() || key.order.empty())
    throw rpc::ServerError(rpc::ErrorCode::BadArguments, "SetAcaoRetiradaOp: filial e ordem de produção são obrigatórias");
  std::string action = Upper(Trim(c.Text(6)));
  if (action == "EDICAO") {
    auto r = locks::Take(c.db, key, c.session.operator_code, c.session.id, c.now, c.now + c.options.lock_lease_seconds);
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
    locks::Give(c.db, key, c.session.id);
    return kit::Variant::Array{kit::Variant(), kit::Variant(c.session.operator_name)};
  }
  throw rpc::ServerError(rpc::ErrorCode::BadArguments,
                         "SetAcaoRetiradaOp: ação \"" + Trim(c.Text(6)) + "\" desconhecida (EDICAO ou DELETE)");
}

kit::Variant LiberaRetiradaOp(Call& c) {
  // branch, NRRETEST, order, sub-order, operator
  spdlog::trace("LiberaRetiradaOp session={} filial={} op={}{}", c.session.id, c.Text(0), c.Text(2), c.Text(3));
  c.RequireSelf(4);
  locks::OrderKey key{Trim(c.Text(0)), Trim(c.Text(2)), Trim(c.Text(3))};
  return kit::Variant(locks::ReleaseOperator(c.db, key, c.session.operator_code));
}

}  // namespace server::methods
