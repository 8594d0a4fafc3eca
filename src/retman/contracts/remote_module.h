#pragma once
// RemoteModule: how every Part of the screen calls a method of a remote data
// module. A call names a method of the wire contract (kit/rpc/contract.h) and
// passes positional arguments, checked against the contract's entry before
// anything is sent; its answer goes through the kit's result check (a server
// error is reported to the operator and stops the operation) unless the
// caller asks for the raw result, and an accepted answer must have the shape
// the entry declares: a data packet lacking a field of its layout is refused
// naming the field, never loaded with nulls in its place.
//
// Does not own the connection; the screen owns both and destroys this first.
// Used on the user-interface thread only.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kit/data/dataset.h"
#include "kit/data/variant.h"
#include "kit/net/server_result.h"
#include "kit/net/socket_connection.h"
#include "kit/rpc/contract.h"

namespace retman::contracts {

// Reports a failed result and stops (throws); otherwise yields its value.
using ResultCheck = std::function<kit::Variant(const kit::ServerResult&)>;

// Thrown when an accepted answer does not have the shape its caller expects.
class BadAnswer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown, before anything is sent, for a call the contract does not allow:
// an unknown method or arguments of the wrong number or type.
class BadCall : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class RemoteModule {
 public:
  RemoteModule(kit::SocketConnection& net, ResultCheck check) : net_(net), check_(std::move(check)) {}

  kit::SocketConnection& connection() const { return net_; }

  // The contract's entry for `method` of this connection's module; throws
  // BadCall when the contract has none.
  const rpc::contract::Method& Entry(std::string_view method) const;

  // The checked answer, of the shape the contract declares.
  kit::Variant Call(std::string_view method, kit::Variant::Array args) const;
  // The answer as it came, for the few calls whose result is not checked;
  // the arguments are checked all the same.
  kit::ServerResult CallRaw(std::string_view method, kit::Variant::Array args) const;
  // The checked answer, which must be the data packet the contract declares
  // for the method; it replaces the whole content of `target`.
  void Load(kit::ClientDataSet& target, std::string_view method, kit::Variant::Array args) const;

 private:
  const rpc::contract::Method& Checked(std::string_view method, const kit::Variant::Array& args) const;

  kit::SocketConnection& net_;
  ResultCheck check_;
};

// Replaces the whole content of `target` with `packet`. `what` names the
// method that answered it: when the contract gives that method a packet for
// a dataset of the target's name (or only one packet), a packet lacking one
// of its fields is refused naming the field, and `target` keeps its content.
void LoadPacket(kit::ClientDataSet& target, const kit::Variant& packet, std::string_view what);

// Element `i` of an array answer, naming `what` when the answer is not an
// array of at least `size` elements.
const kit::Variant& Element(const kit::Variant& answer, std::size_t i, std::size_t size, std::string_view what);

}  // namespace retman::contracts
