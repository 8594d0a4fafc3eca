#include "server/service/locks.h"

#include "kit/rpc/error.h"

namespace server::locks {

namespace {

std::vector<kit::Variant> KeyParams(const OrderKey& k) { return {k.branch, k.order, k.sub_order}; }

// The lock's session S and the asking session (bound) belong to one ticket:
// the same client, logged in again (on another instance, its own having
// died), whose lock stays its own.
constexpr const char* kSameTicket =
    "EXISTS (SELECT 1 FROM SESSAO ME WHERE ME.NRSESSAO = ? AND ME.DSHASHTICKET = S.DSHASHTICKET)";

}  // namespace

TakeResult OtherHolder(db::Database& db, const OrderKey& key, std::int64_t session) {
  auto params = KeyParams(key);
  params.push_back(session);
  params.push_back(session);
  auto row = db.QueryRow(
      std::string("SELECT T.CDOPERADOR, O.NMOPERADOR FROM TRAVAOP T "
                  "JOIN SESSAO S ON S.NRSESSAO = T.NRSESSAO "
                  "LEFT JOIN OPERADOR O ON O.CDOPERADOR = T.CDOPERADOR "
                  "WHERE T.CDFILIAL = ? AND T.NRORDPROD = ? AND T.NRSUBORDPROD = ? AND T.NRSESSAO <> ? "
                  "AND NOT ") + std::string(kSameTicket) + " AND T.DTEXPIRA > " +
          db.dialect().EpochNow(),
      params);
  TakeResult r;
  if (!row.empty()) {
    r.holder_code = row[0].AsString();
    r.holder_name = row[1].IsNull() ? r.holder_code : row[1].AsString();
  }
  return r;
}

TakeResult Take(db::Database& db, const OrderKey& key, const std::string& op, std::int64_t session,
                std::int64_t lease_seconds) {
  const std::string now = db.dialect().EpochNow();
  // One statement decides: it inserts the lock, or takes over a row whose
  // lease ran out or whose session is gone, or renews this session's own;
  // the row it returns says the lock is this session's. A lock of another
  // session of the same ticket moves to this one. A row of a live
  // holder is left alone and nothing is returned. On PostgreSQL the upsert
  // waits for a concurrent writer of the row and retries the insert when that
  // writer deleted it, so no two sessions are ever told they hold the order.
  // A renewal keeps the original "since"; a take-over starts a new one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto row = db.QueryRow(
        "INSERT INTO TRAVAOP (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDOPERADOR, NRSESSAO, DTINICIO, DTEXPIRA) "
        "VALUES (?, ?, ?, ?, ?, " + now + ", " + now + " + ?) "
        "ON CONFLICT (CDFILIAL, NRORDPROD, NRSUBORDPROD) DO UPDATE SET CDOPERADOR = excluded.CDOPERADOR, "
        "NRSESSAO = excluded.NRSESSAO, "
        "DTINICIO = CASE WHEN TRAVAOP.NRSESSAO = excluded.NRSESSAO THEN TRAVAOP.DTINICIO ELSE excluded.DTINICIO END, "
        "DTEXPIRA = excluded.DTEXPIRA "
        "WHERE TRAVAOP.NRSESSAO = excluded.NRSESSAO OR TRAVAOP.DTEXPIRA <= excluded.DTINICIO "
        "OR NOT EXISTS (SELECT 1 FROM SESSAO S WHERE S.NRSESSAO = TRAVAOP.NRSESSAO) "
        "OR EXISTS (SELECT 1 FROM SESSAO S WHERE S.NRSESSAO = TRAVAOP.NRSESSAO AND " + std::string(kSameTicket) + ") "
        "RETURNING NRSESSAO",
        {key.branch, key.order, key.sub_order, op, session, lease_seconds, session});
    if (!row.empty() && row[0].AsInteger() == session) return TakeResult{true, {}, {}};
    TakeResult other = OtherHolder(db, key, session);
    if (!other.holder_code.empty()) return other;
    // The holder gave it up between the two statements: ask again.
  }
  throw rpc::ServerError(rpc::ErrorCode::Internal, "trava da ordem de produção " + key.order + key.sub_order +
                                                       " disputada demais; tente de novo");
}

bool Give(db::Database& db, const OrderKey& key, std::int64_t session) {
  auto params = KeyParams(key);
  params.push_back(session);
  return db.Exec("DELETE FROM TRAVAOP WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ? AND NRSESSAO = ?",
                 params) > 0;
}

std::int64_t ReleaseOperator(db::Database& db, const OrderKey& key, const std::string& op) {
  auto params = KeyParams(key);
  params.push_back(op);
  return db.Exec("DELETE FROM TRAVAOP WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ? AND CDOPERADOR = ?",
                 params);
}

std::int64_t Renew(db::Database& db, std::int64_t session, std::int64_t lease_seconds) {
  db.Exec(std::string("UPDATE TRAVAOP SET DTEXPIRA = ") + db.dialect().EpochNow() + " + ? WHERE NRSESSAO = ?",
          {lease_seconds, session});
  return db.QueryValue("SELECT COUNT(*) FROM TRAVAOP WHERE NRSESSAO = ?", {session}).AsInteger();
}

}  // namespace server::locks
