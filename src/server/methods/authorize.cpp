// "Kor.rdmAutoriza" Autoriza: may the session's operator run a routine?
//
// Arguments: kind (number), routine name, key of what is being done (e.g.
// branch+order+sub-order), and, on the second round only, the confirming
// operator's code and password.
// Answer: [decision, detail]
//   "S" allowed;
//   "N" refused, detail says why;
//   "C" allowed only after an operator holding the permission in detail
//       confirms: call again with that operator's code and password.
//
// Rules:
// - The rule for (routine, operator's group) wins over the rule for
//   (routine, "*"); a routine with no rule at all is allowed (the rules list
//   the routines a plant wants to control).
// - IDREGRA "L" allows, "B" refuses, "C" asks for confirmation by another
//   active operator whose group holds IDAUTCONF; the confirming operator
//   cannot be the session's own.
// - Every decision is written to LOGAUTORIZA with both operators, in the
//   same transaction as nothing else: the log is the record. Texts are cut
//   to their columns by characters, so an over-long key or a confirming code
//   that names no operator is still logged.

#include <spdlog/spdlog.h>

#include "server/auth/password.h"
#include "server/db/sequence.h"
#include "server/methods/handlers.h"
#include "server/service/packets.h"
#include "server/service/text.h"

namespace server::methods {

namespace {

kit::Variant Decide(Call& c, args::Autoriza arg, const std::string& routine, const std::string& key,
                    const std::string& confirmer, const char* decision, const std::string& reason) {
  // Apart from the SEQUENCIA row: a log number may skip, and an instance
  // stopped in the middle of its call must not hold every other one's back.
  auto n = db::NextNumberApart(c.db, "LOGAUTORIZA");
  c.db.Exec(
      "INSERT INTO LOGAUTORIZA (NRLOGAUT, DTLOGAUT, NRTIPOAUT, CDROTINA, DSCHAVE, CDOPERADOR, CDOPERCONF, "
      "IDRESULTADO, DSMOTIVO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {n, c.NowDays(), c.Value(arg.NRTIPOAUT).AsInteger(), CutText(routine, 30), CutText(key, 60),
       c.session.operator_code, confirmer.empty() ? kit::Variant() : kit::Variant(CutText(confirmer, 12)),
       std::string(decision), CutText(reason, 120)});
  spdlog::info("authorisation {} for {} key {} by {} (confirmed by {}): {} {}", routine, c.session.operator_code, key,
               c.session.operator_code, confirmer.empty() ? "-" : confirmer, decision, reason);
  return kit::Variant::Array{kit::Variant(decision), kit::Variant(reason)};
}

}  // namespace

kit::Variant Autoriza(Call& c, args::Autoriza arg) {
  spdlog::trace("Autoriza session={} rotina={} chave={}", c.session.id, c.Text(arg.CDROTINA), c.Text(arg.DSCHAVE));
  const std::string routine = Upper(Trim(c.Text(arg.CDROTINA)));
  const std::string key = Trim(c.Text(arg.DSCHAVE));
  auto rule = c.db.QueryRow(
      "SELECT R.IDREGRA, R.IDAUTCONF FROM AUTROTINA R JOIN OPERADOR O ON O.CDOPERADOR = ? "
      "WHERE R.CDROTINA = ? AND (R.CDGRUPOPER = O.CDGRUPOPER OR R.CDGRUPOPER = '*') "
      "ORDER BY CASE WHEN R.CDGRUPOPER = '*' THEN 1 ELSE 0 END",
      {c.session.operator_code, routine});
  if (rule.empty()) return Decide(c, arg, routine, key, "", "S", "Rotina sem regra de autorização.");
  const std::string kind = rule[0].AsString();
  if (kind == "L") return Decide(c, arg, routine, key, "", "S", "Rotina liberada para o grupo.");
  if (kind != "C") return Decide(c, arg, routine, key, "", "N", "Rotina bloqueada para o grupo do operador.");

  const std::string permission = Upper(Trim(rule[1].AsString()));
  const std::string confirmer = Upper(Trim(c.Text(arg.CDOPERCONF)));
  if (confirmer.empty()) return Decide(c, arg, routine, key, "", "C", permission);
  if (SameCode(confirmer, c.session.operator_code))
    return Decide(c, arg, routine, key, confirmer, "N", "A confirmação deve ser de outro operador.");
  auto hash = c.db.QueryValue("SELECT DSHASHSENHA FROM OPERADOR WHERE UPPER(CDOPERADOR) = ? AND IDATIVO = 'S'",
                              {confirmer});
  // An unknown confirming operator costs the check a known one does, so the
  // time of the refusal does not tell which operators exist.
  const bool known = !hash.IsNull();
  const std::string checked_hash = known ? hash.AsString() : auth::SharedDummyHash();
  if (!auth::VerifyPassword(checked_hash, c.Text(arg.SENHACONF)) || !known)
    return Decide(c, arg, routine, key, confirmer, "N", "Operador ou senha de confirmação inválidos.");
  if (!c.HasPermission(confirmer, permission))
    return Decide(c, arg, routine, key, confirmer, "N",
                  "Operador de confirmação não possui a permissão " + permission + ".");
  return Decide(c, arg, routine, key, confirmer, "S", "Confirmado por " + confirmer + ".");
}

}  // namespace server::methods
