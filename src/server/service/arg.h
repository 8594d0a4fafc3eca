#pragma once
// Arg: one argument of a remote method as a handler reads it, by the name the
// wire contract gives it (kit/rpc/contract.cpp). Each handler takes its
// method's arguments as a struct generated from the contract
// (server/args.h, made by argsgen/ at build time), one Arg per argument:
//
//   kit::Variant GetOrdProdPed(Call& c, args::GetOrdProdPed arg) {
//     const std::string product = c.Text(arg.CDPRODUTO);
//
// so a name the method does not declare does not compile, and the dispatch
// table (service/dispatch.cpp) refuses a handler bound to a method other
// than the one whose arguments it reads.

#include <cstddef>
#include <string_view>

namespace server {

struct Arg {
  std::size_t index;      // position in the call
  std::string_view name;  // the contract's name
};

}  // namespace server
