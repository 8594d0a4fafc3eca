/*
 * Rebuilds the list of held edit locks from the arguments and answers of finished calls. Note()
 * filters by module and method, drops the entry of the order named, then adds it back only for a
 * granted "EDICAO". Arguments are trimmed and upper-cased where compared, so spelling variants of
 * one order match.
 */
#include "kit/net/held_locks.h"

#include <algorithm>
#include <cctype>

#include "kit/rpc/contract.h"

namespace kit {

namespace {

std::string Arg(const Variant& args, std::size_t i) {
  if (!args.IsArray() || i >= args.size() || !args[i].StringPtr()) return {};
  std::string s = *args[i].StringPtr();
  // For an all-blank string find_first_not_of gives npos, so this empties it; the next line then
  // computes npos + 1 = 0 and erases nothing.
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool Same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The order a lock action names (branch, order and sub-order as the server
// keys it): both lock methods carry branch, withdrawal, order, sub-order first.
std::string OrderKey(const Variant& args) { return Arg(args, 0) + "/" + Arg(args, 2) + Upper(Arg(args, 3)); }

}  // namespace

bool HeldLocks::Granted(const Variant& answer, std::string* holder) {
  if (!answer.IsArray() || answer.size() < 2) return false;
  if (answer[0].IsNull()) return true;
  if (holder && answer[1].StringPtr()) *holder = *answer[1].StringPtr();
  return false;
}

void HeldLocks::Note(std::string_view module, std::string_view method, const Variant& args, const Variant& answer) {
  if (!Same(module, rpc::contract::kRetMan)) return;
  const bool action = Same(method, kMethod);
  if (!action && !Same(method, "LiberaRetiradaOp")) return;
  const std::string key = OrderKey(args);
  // Runs for a release, a refusal and a repeated grant alike, so an order has at most one entry.
  // Branch "1", order "77" and sub-order "a" give the key "1/77A"; the withdrawal plays no part.
  std::erase_if(locks_, [&](const Lock& l) { return OrderKey(l.take_args) == key; });
  if (action && Upper(Arg(args, 6)) == "EDICAO" && Granted(answer, nullptr))
    locks_.push_back({args, Arg(args, 2) + Upper(Arg(args, 3))});
}

}  // namespace kit
