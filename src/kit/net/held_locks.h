#pragma once
// The order edit locks one connection's session holds, read from the calls
// that took and gave them up, so that a connection that had to log in again
// (on another instance) can take them again under its new session.

#include <string>
#include <string_view>
#include <vector>

#include "kit/data/variant.h"

namespace kit {

class HeldLocks {
 public:
  // Notes what a call that succeeded did to the locks; calls that are no
  // lock action change nothing.
  void Note(std::string_view module, std::string_view method, const Variant& args, const Variant& answer);

  struct Lock {
    Variant take_args;  // the arguments of the "EDICAO" that took it
    std::string order;  // order and sub-order, for the operator
  };
  const std::vector<Lock>& locks() const { return locks_; }
  void Clear() { locks_.clear(); }

  // Whether a lock action's answer granted it (a null refusal), and who
  // holds the order when it did not.
  static bool Granted(const Variant& answer, std::string* holder);
  static constexpr std::string_view kMethod = "SetAcaoRetiradaOp";

 private:
  std::vector<Lock> locks_;
};

}  // namespace kit
