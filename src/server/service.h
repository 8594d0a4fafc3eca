#pragma once
// The seam between the network side of retman-server (listener, frames,
// handshake) and the application side (storage, remote data modules).
//
// Thread-safety: Service::Login may be called from any thread at once. A
// Session is used by one thread at a time (its connection's strand) and
// borrows a database connection from its service's pool for each call.

#include <memory>
#include <string>
#include <string_view>

#include "kit/data/variant.h"
#include "kit/rpc/error.h"
#include "server/metrics/metrics.h"

namespace server {

struct SessionInfo {
  std::int64_t id = 0;
  std::string operator_code;
  std::string operator_name;
  // Issued on a password login: a random secret the same client presents,
  // instead of the password, on its other connections. Kept server-side only
  // as a hash; never logged.
  std::string ticket;
};

// Exactly one of password and ticket is set.
struct Credentials {
  std::string operator_code;
  std::string password;
  std::string ticket;
};

class Session {
 public:
  virtual ~Session() = default;  // ends the session: its edit locks are released
  virtual const SessionInfo& info() const = 0;
  // Runs one method of a remote data module as one transaction.
  // Throws rpc::ServerError for every refusal; never returns an error as data.
  virtual kit::Variant Call(std::string_view module, std::string_view method, const kit::Variant::Array& args) = 0;
  // The same, a write carrying the client's key for it: applied once however
  // often it is sent, on any instance, a repeat answered as the first was.
  virtual kit::Variant CallOnce(std::string_view module, std::string_view method, const kit::Variant::Array& args,
                                std::string_view key) {
    (void)key;
    return Call(module, method, args);
  }
  // Checks, before the arguments are built, that the method is served and
  // takes that many arguments; throws ServerError (UnknownModule,
  // UnknownMethod, BadArguments) as Call would. Answers the contract entry
  // the call goes to, whose figures it then counts in (null: not found
  // here, the figures find it by name).
  virtual const rpc::contract::Method* Admit(std::string_view module, std::string_view method, std::size_t arg_count) {
    (void)module, (void)method, (void)arg_count;
    return nullptr;
  }
};

class Service {
 public:
  virtual ~Service() = default;
  // Verifies the operator's password or ticket and opens a session.
  // Throws rpc::ServerError(LoginFailed) with no hint of which part was wrong.
  virtual std::unique_ptr<Session> Login(const Credentials& credentials, std::string_view peer) = 0;
  // Whether the database answers now, with the figures read from it.
  virtual metrics::Scraped Probe() { return {}; }
};

}  // namespace server
