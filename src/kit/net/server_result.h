#pragma once
// What a server call gives back: one value, or the error the server (or the
// connection) reported. Connections never throw on a server error; the
// caller passes the result through Consiste::CheckResultServ.

#include <optional>
#include <string>

#include "kit/data/variant.h"
#include "kit/rpc/error.h"

namespace kit {

struct RemoteError {
  rpc::ErrorCode code = rpc::ErrorCode::Internal;
  std::string message;  // the operator's text, already composed
};

struct ServerResult {
  Variant value;
  std::optional<RemoteError> error;

  bool ok() const { return !error.has_value(); }
  static ServerResult Ok(Variant v) { return {std::move(v), std::nullopt}; }
  static ServerResult Fail(rpc::ErrorCode c, std::string message) { return {{}, RemoteError{c, std::move(message)}}; }
};

}  // namespace kit
