// Compiled by two ctests (tests/server/CMakeLists.txt), never linked: a
// handler's read of an argument by a name its method's contract declares
// builds (READ=CDPRODUTO), one it does not declare fails to (READ=CDPRODUTOX).
#include "server/args.h"

namespace server {

std::string_view ReadsByName(args::GetOrdProdPed arg) { return arg.READ.name; }

}  // namespace server
