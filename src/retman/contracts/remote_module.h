#pragma once
// RemoteModule: how every Part of the screen calls a method of a remote data
// module. A call names the method and passes positional arguments; its
// answer goes through the kit's result check (a server error is reported to
// the operator and stops the operation) unless the caller asks for the raw
// result. Answers that must be data packets are checked to be packets, so a
// malformed answer is an error with a clear text, never a crash.
//
// Does not own the connection; the screen owns both and destroys this first.
// Used on the user-interface thread only.

#include <functional>
#include <string>
#include <string_view>

#include "kit/data/dataset.h"
#include "kit/data/variant.h"
#include "kit/net/server_result.h"
#include "kit/net/socket_connection.h"

namespace retman::contracts {

// Reports a failed result and stops (throws); otherwise yields its value.
using ResultCheck = std::function<kit::Variant(const kit::ServerResult&)>;

// Thrown when an accepted answer does not have the shape its caller expects.
class BadAnswer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RemoteModule {
 public:
  RemoteModule(kit::SocketConnection& net, ResultCheck check) : net_(net), check_(std::move(check)) {}

  kit::SocketConnection& connection() const { return net_; }

  // The checked answer.
  kit::Variant Call(std::string_view method, kit::Variant::Array args) const;
  // The answer as it came, for the few calls whose result is not checked.
  kit::ServerResult CallRaw(std::string_view method, kit::Variant::Array args) const;
  // The checked answer, which must be a data packet; it replaces the whole
  // content of `target`.
  void Load(kit::ClientDataSet& target, std::string_view method, kit::Variant::Array args) const;

 private:
  kit::SocketConnection& net_;
  ResultCheck check_;
};

// Replaces the whole content of `target` with `packet`, naming `what` in the
// error when the value is not a data packet.
void LoadPacket(kit::ClientDataSet& target, const kit::Variant& packet, std::string_view what);

// Element `i` of an array answer, naming `what` when the answer is not an
// array of at least `size` elements.
const kit::Variant& Element(const kit::Variant& answer, std::size_t i, std::size_t size, std::string_view what);

}  // namespace retman::contracts
