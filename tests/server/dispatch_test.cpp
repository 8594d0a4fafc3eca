// The dispatch table as it is built: every handler reads the arguments of
// the method it is bound to, by the names that method's contract gives them.
// A name the contract does not declare does not even compile
// (undeclared_argument.cpp, the ctests beside this one).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "server/methods/handlers.h"
#include "server/service/dispatch.h"

namespace server {
namespace {

namespace m = methods;

std::string Refusal(const std::vector<Binding>& bindings) {
  try {
    CheckBindings(bindings);
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "";
}

TEST(DispatchTable, EveryHandlerReadsTheArgumentsOfTheMethodItIsBoundTo) {
  EXPECT_EQ("", Refusal(Bindings()));
  EXPECT_NO_THROW(CheckDispatch());
  for (const Binding& b : Bindings()) {
    EXPECT_EQ(b.name, b.handler.method());
    EXPECT_EQ(b.module, b.handler.module());
  }
}

TEST(DispatchTable, RefusesAHandlerBoundToAMethodWhoseArgumentsItDoesNotRead) {
  struct Case {
    const char* what;
    Binding binding;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"another method's handler",
       {kRetMan, "GetParamMaf", m::GetOperador},
       "handler bound to GetParamMaf (ZUL47300.rdmRetMan) reads the arguments of GetOperador (ZUL47300.rdmRetMan)"},
      {"the right name under another module",
       {kEstoque, "GetParamMaf", m::GetParamMaf},
       "handler bound to GetParamMaf (KOR00000.rdmEstoque), which the wire contract does not declare"},
      {"a method the contract does not declare",
       {kRetMan, "GetNothing", m::GetParamMaf},
       "handler bound to GetNothing (ZUL47300.rdmRetMan), which the wire contract does not declare"},
  };
  for (const Case& c : cases) {
    std::vector<Binding> table = Bindings();
    table.push_back(c.binding);
    EXPECT_EQ(c.refusal, Refusal(table)) << c.what;
  }
}

}  // namespace
}  // namespace server
