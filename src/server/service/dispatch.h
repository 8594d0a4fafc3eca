#pragma once
// The remote data modules' methods as the server serves them: each method of
// the wire contract (kit/rpc/contract.h: module, name, named and typed
// arguments, whether it writes, answer) bound by name to its handler in
// methods/. The contract is the table; this file only adds the handlers.

#include <string_view>
#include <vector>

#include "kit/data/variant.h"
#include "kit/rpc/contract.h"
#include "server/service/call.h"

namespace server {

using Handler = kit::Variant (*)(Call&);

inline constexpr std::string_view kRetMan = rpc::contract::kRetMan;
inline constexpr std::string_view kEstoque = rpc::contract::kEstoque;
inline constexpr std::string_view kAutoriza = rpc::contract::kAutoriza;

struct Binding {
  std::string_view module;
  std::string_view name;
  Handler handler;
};

// The handler of every method, by the contract's module and method name.
const std::vector<Binding>& Bindings();

struct BoundMethod {
  const rpc::contract::Method* contract = nullptr;
  Handler handler = nullptr;
  std::string_view name() const { return contract->name; }
  bool writes() const { return contract->writes; }
};

// Finds the method; throws ServerError UnknownModule / UnknownMethod.
// Module and method names compare without regard to case, as the clients'
// late-bound calls do. A contract method without a handler is refused as
// unknown: the server does not offer it.
const BoundMethod& FindMethod(std::string_view module, std::string_view method);

// Throws ServerError(BadArguments) with the contract's account of what is
// wrong (method, position, argument name, what was expected).
void CheckArguments(const BoundMethod& m, const kit::Variant::Array& args);
// The same refusal as CheckArguments for a wrong number of arguments, told
// from the count alone.
void CheckArity(const BoundMethod& m, std::size_t arg_count);

}  // namespace server
