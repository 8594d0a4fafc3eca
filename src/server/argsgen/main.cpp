// Writes server/args.h: for every method of the wire contract a struct of
// its arguments (server/service/arg.h), named after the method, with the
// method's module and name. Run by the build; the contract is the source.
//
//   retman-argsgen OUTPUT
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "kit/rpc/contract.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: retman-argsgen OUTPUT\n");
    return 2;
  }
  std::ostringstream out;
  out << "#pragma once\n"
         "// Generated from kit/rpc/contract.cpp by server/argsgen; do not edit.\n"
         "#include <string_view>\n\n"
         "#include \"server/service/arg.h\"\n\n"
         "namespace server::args {\n";
  std::set<std::string> methods;
  for (const rpc::contract::Method& m : rpc::contract::Methods()) {
    if (!methods.insert(std::string(m.name)).second) {
      std::fprintf(stderr, "retman-argsgen: method %.*s declared twice\n", static_cast<int>(m.name.size()),
                   m.name.data());
      return 1;
    }
    out << "\nstruct " << m.name << " {\n"
        << "  static constexpr std::string_view kModule = \"" << m.module << "\";\n"
        << "  static constexpr std::string_view kMethod = \"" << m.name << "\";\n";
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < m.args.size(); ++i) {
      if (!names.insert(m.args[i].name).second) {
        std::fprintf(stderr, "retman-argsgen: %.*s names two arguments %.*s\n", static_cast<int>(m.name.size()),
                     m.name.data(), static_cast<int>(m.args[i].name.size()), m.args[i].name.data());
        return 1;
      }
      out << "  static constexpr Arg " << m.args[i].name << "{" << i << ", \"" << m.args[i].name << "\"};\n";
    }
    out << "};\n";
  }
  out << "\n}  // namespace server::args\n";
  // Written only when it changes, so an unchanged contract rebuilds nothing.
  std::string text = out.str();
  std::ifstream old(argv[1], std::ios::binary);
  std::string was((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  if (was == text) return 0;
  std::ofstream(argv[1], std::ios::binary | std::ios::trunc) << text;
  return 0;
}
