// A package built against a function that no loaded library provides.
extern "C" void FunctionNobodyDefines();
namespace kit { class Variant; }
extern "C" void IniProc(const kit::Variant&) { FunctionNobodyDefines(); }
