#include "server/service/locks.h"

namespace server::locks {

namespace {

std::vector<kit::Variant> KeyParams(const OrderKey& k) { return {k.branch, k.order, k.sub_order}; }

}  // namespace

TakeResult OtherHolder(db::Database& db, const OrderKey& key, std::int64_t session, std::int64_t now) {
  auto params = KeyParams(key);
  params.push_back(session);
  params.push_back(now);
  auto row = db.QueryRow(
      "SELECT T.CDOPERADOR, O.NMOPERADOR FROM TRAVAOP T "
      "JOIN SESSAO S ON S.NRSESSAO = T.NRSESSAO "
      "LEFT JOIN OPERADOR O ON O.CDOPERADOR = T.CDOPERADOR "
      "WHERE T.CDFILIAL = ? AND T.NRORDPROD = ? AND T.NRSUBORDPROD = ? AND T.NRSESSAO <> ? AND T.DTEXPIRA > ?",
      params);
  TakeResult r;
  if (!row.empty()) {
    r.holder_code = row[0].AsString();
    r.holder_name = row[1].IsNull() ? r.holder_code : row[1].AsString();
  }
  return r;
}

TakeResult Take(db::Database& db, const OrderKey& key, const std::string& op, std::int64_t session,
                std::int64_t now, std::int64_t expiry) {
  // Insert-if-absent first: on PostgreSQL a concurrent taker then waits on
  // the row instead of both seeing "no lock".
  db.Exec(
      "INSERT INTO TRAVAOP (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDOPERADOR, NRSESSAO, DTINICIO, DTEXPIRA) "
      "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
      {key.branch, key.order, key.sub_order, op, session, now, expiry});
  auto row = db.QueryRow(std::string("SELECT NRSESSAO FROM TRAVAOP WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?") +
                             db.dialect().ForUpdate(),
                         KeyParams(key));
  TakeResult r;
  if (!row.empty() && row[0].AsInteger() != session) {
    TakeResult other = OtherHolder(db, key, session, now);
    if (!other.holder_code.empty()) return other;
    // The previous holder's session ended or its lease ran out: the order is free.
  }
  // A renewal keeps the original "since"; a take-over starts a new one.
  db.Exec(
      "UPDATE TRAVAOP SET CDOPERADOR = ?, NRSESSAO = ?, DTINICIO = CASE WHEN NRSESSAO = ? THEN DTINICIO ELSE ? END, "
      "DTEXPIRA = ? WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = ?",
      {op, session, session, now, expiry, key.branch, key.order, key.sub_order});
  r.taken = true;
  return r;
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

std::int64_t Renew(db::Database& db, std::int64_t session, std::int64_t expiry) {
  db.Exec("UPDATE TRAVAOP SET DTEXPIRA = ? WHERE NRSESSAO = ?", {expiry, session});
  return db.QueryValue("SELECT COUNT(*) FROM TRAVAOP WHERE NRSESSAO = ?", {session}).AsInteger();
}

}  // namespace server::locks
