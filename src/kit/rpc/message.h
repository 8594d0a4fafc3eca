#pragma once
// The messages that travel in frames (kit/rpc/frame.h). Every message is a
// kit::Variant array whose first element names its kind.
//
// Grammar:
//   client-message := hello | call | ping
//   hello   := ["hello", version:int, operator:str, password:str, ticket:str]
//              -- exactly one of password and ticket is non-empty
//   call    := ["call", id:int>0, module:str, method:str, args:array(variant), key:str]
//              -- key optional (five elements without it), 1..kMaxKey bytes:
//                 chosen by the client per ticket and logical call and sent
//                 unchanged when the same call is sent again, so a write is
//                 applied once and a repeat answered with the first answer
//   ping    := ["ping", id:int]
//   server-message := welcome | result | error | pong
//   welcome := ["welcome", session:int, operator:str, name:str, ticket:str, now:date-time]
//              -- ticket is empty on a ticket login
//   result  := ["result", id:int, value:variant]
//   error   := ["error", id:int, code:str, message:str]
//              -- id 0 when the fault is not tied to a call (handshake, frame)
//   pong    := ["pong", id:int]
//
// A connection opens with hello and its answer (welcome, or error and the
// close); until the welcome a frame may hold at most kMaxHandshakeFrame
// bytes (kit/rpc/frame.h), so calls are sent after it. Calls are answered in the
// order they were sent.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>

#include "kit/data/codec.h"
#include "kit/data/variant.h"
#include "kit/rpc/error.h"

namespace rpc {

inline constexpr std::int64_t kProtocolVersion = 1;

// Bounds on the text fields of the envelope; argument values are bounded by
// the codec's limits and the frame cap.
inline constexpr std::size_t kMaxName = 128;      // module, method, operator code
inline constexpr std::size_t kMaxSecret = 1024;   // password, ticket
inline constexpr std::size_t kMaxMessage = 64u << 10;
inline constexpr std::size_t kMaxKey = 64;        // a call's idempotency key

// A message that decoded but has the wrong shape; the detail says what.
class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Hello {
  std::int64_t version = kProtocolVersion;
  std::string operator_code;
  std::string password;
  std::string ticket;
};

struct CallRequest {
  std::int64_t id = 0;
  std::string module;
  std::string method;
  kit::Variant args;  // always an array; kept as a variant so it is not copied
  std::string key = {};  // idempotency key; empty: none
  const kit::Variant::Array& Args() const { return args.AsArray(); }
};

struct Ping {
  std::int64_t id = 0;
};

struct Welcome {
  std::int64_t session_id = 0;
  std::string operator_code;
  std::string operator_name;
  std::string ticket;
  kit::DateTime server_time;
};

struct Result {
  std::int64_t id = 0;
  kit::Variant value;
};

struct Error {
  std::int64_t id = 0;
  ErrorCode code = ErrorCode::Internal;
  std::string message;
};

struct Pong {
  std::int64_t id = 0;
};

using ClientMessage = std::variant<Hello, CallRequest, Ping>;
using ServerMessage = std::variant<Welcome, Result, Error, Pong>;

kit::Variant ToVariant(const ClientMessage& m);
kit::Variant ToVariant(const ServerMessage& m);

// Check the shape and types of a decoded message; throw ProtocolError.
ClientMessage ParseClientMessage(const kit::Variant& v);
ServerMessage ParseServerMessage(const kit::Variant& v);

// Decodes a frame body into its variant, unchecked; a codec fault is a
// ProtocolError naming it.
kit::Variant DecodeBody(std::string_view body);
kit::Variant DecodeBody(std::string_view body, const kit::codec::Limits& limits);
// The same from a body of its own, whose buffer a long text takes (no copy).
kit::Variant DecodeOwnedBody(std::string&& body, const kit::codec::Limits& limits);

// The envelope of a call read without building its arguments: its id, the
// names, and how many arguments it declares. False when the body is no call
// of that shape (decoding it whole then says what is wrong). Lets a server
// refuse a call by its method and arity before paying for its arguments.
struct CallHead {
  std::int64_t id = 0;
  std::string module;
  std::string method;
  std::size_t arg_count = 0;
};
bool PeekCall(std::string_view body, CallHead* head);

// Decode a frame body and check it; a codec fault is a ProtocolError too.
ClientMessage DecodeClientMessage(std::string_view body);
ServerMessage DecodeServerMessage(std::string_view body);

// What a peer sends for a fault: the code and the operator's text for it.
Error MakeError(std::int64_t id, ErrorCode code, std::string_view detail);

}  // namespace rpc
