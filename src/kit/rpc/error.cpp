/*
 * Maps error codes to wire names and texts, and wire names back to codes, through one table whose
 * rows expand in enum order, so that a code indexes its own row.
 */
#include "kit/rpc/error.h"

namespace rpc {

namespace {
struct Entry {
  ErrorCode code;
  std::string_view wire;
  std::string_view text;
};
constexpr Entry kTable[] = {
#define RPC_ROW(name, wire, text) {ErrorCode::name, wire, text},
    RPC_ERROR_CODES(RPC_ROW)
#undef RPC_ROW
};
}  // namespace

std::string_view WireName(ErrorCode c) { return kTable[static_cast<int>(c)].wire; }

ErrorCode FromWireName(std::string_view name) {
  for (const auto& e : kTable)
    if (e.wire == name) return e.code;
  return ErrorCode::Internal;
}

std::string Describe(ErrorCode c, std::string_view detail) {
  std::string text(kTable[static_cast<int>(c)].text);
  // Codes whose text has no placeholder, such as LoginFailed, drop the detail.
  auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, detail);
  return text;
}

}  // namespace rpc
