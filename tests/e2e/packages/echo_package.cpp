// A package for the loader's tests: remembers the start-up value it was given
// and fails on request, the way a real package can fail.
#include <stdexcept>
#include <string>

#include "kit/data/abort.h"
#include "kit/data/variant.h"

namespace {
std::string last_start;
int calls = 0;
}  // namespace

extern "C" void IniProc(const kit::Variant& start) {
  ++calls;
  last_start = start.ToDebugString();
  const std::string text = start.IsString() ? start.AsString() : std::string();
  if (text == "throw") throw std::runtime_error("Falha ao criar a tela.");
  if (text == "abort") throw kit::Abort();
}

extern "C" const char* EchoLastStart() { return last_start.c_str(); }
extern "C" int EchoCalls() { return calls; }
