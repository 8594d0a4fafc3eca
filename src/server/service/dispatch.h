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

inline constexpr std::string_view kRetMan = rpc::contract::kRetMan;
inline constexpr std::string_view kEstoque = rpc::contract::kEstoque;
inline constexpr std::string_view kAutoriza = rpc::contract::kAutoriza;

// A handler, `kit::Variant H(Call&, args::M arg)`, whatever its method M:
// called with M's argument struct (server/args.h), and knowing which
// method's arguments it reads.
class Handler {
 public:
  Handler() = default;
  template <class Args>
  Handler(kit::Variant (*handler)(Call&, Args))  // implicit: the table lists bare handlers
      : fn_(reinterpret_cast<void (*)()>(handler)),
        invoke_(&Invoke<Args>),
        module_(Args::kModule),
        method_(Args::kMethod) {}

  kit::Variant operator()(Call& c) const { return invoke_(fn_, c); }
  explicit operator bool() const { return fn_ != nullptr; }
  // The method whose arguments the handler reads.
  std::string_view module() const { return module_; }
  std::string_view method() const { return method_; }

 private:
  template <class Args>
  static kit::Variant Invoke(void (*fn)(), Call& c) {
    return reinterpret_cast<kit::Variant (*)(Call&, Args)>(fn)(c, Args{});
  }
  void (*fn_)() = nullptr;
  kit::Variant (*invoke_)(void (*)(), Call&) = nullptr;
  std::string_view module_, method_;
};

struct Binding {
  std::string_view module;
  std::string_view name;
  Handler handler;
};

// The handler of every method, by the contract's module and method name.
const std::vector<Binding>& Bindings();

// Checks a table of bindings: throws std::logic_error naming the first one
// bound to a method the wire contract does not declare, or whose handler
// reads the arguments of another method. Bindings() is checked when the
// first service is made (CheckDispatch).
void CheckBindings(const std::vector<Binding>& bindings);
// Builds the dispatch table of Bindings() now; throws as CheckBindings.
void CheckDispatch();

struct BoundMethod {
  const rpc::contract::Method* contract = nullptr;
  Handler handler;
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
