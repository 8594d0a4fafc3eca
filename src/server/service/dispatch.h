#pragma once
// The remote data modules' surface, readable in one place: every method with
// its module, name, argument signature, whether it writes, and its handler.
//
// Signature letters, one per positional argument: t text (a null reads as
// ""), n number, i whole number within 32 bits (what an INTEGER column
// holds), d date-time (or a number of days), p data packet, a any. Texts
// must be UTF-8 and numbers finite.
// Arguments after `required` may be left out.

#include <string_view>
#include <vector>

#include "kit/data/variant.h"
#include "server/service/call.h"

namespace server {

using Handler = kit::Variant (*)(Call&);

struct MethodSpec {
  std::string_view module;
  std::string_view name;
  std::string_view signature;
  std::size_t required;
  bool writes;
  Handler handler;
};

inline constexpr std::string_view kRetMan = "ZUL47300.rdmRetMan";
inline constexpr std::string_view kEstoque = "KOR00000.rdmEstoque";
inline constexpr std::string_view kAutoriza = "Kor.rdmAutoriza";

const std::vector<MethodSpec>& Methods();

// Finds the method; throws ServerError UnknownModule / UnknownMethod.
// Module and method names compare without regard to case, as the clients'
// late-bound calls do.
const MethodSpec& FindMethod(std::string_view module, std::string_view method);

// Throws ServerError(BadArguments) naming the method, the position and what
// was expected.
void CheckArguments(const MethodSpec& spec, const kit::Variant::Array& args);

}  // namespace server
