#pragma once
// Call: what a method handler sees of one server call — the session's
// database (inside the call's open transaction), the session's operator, the
// arguments already checked against the method's signature (read by their
// contract names, service/arg.h), the clock and the service options. Lives
// for the duration of one call.

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/data/packet.h"
#include "kit/data/variant.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/service.h"
#include "server/service/arg.h"

namespace server {

class SessionState;

struct Call {
  db::Database& db;
  const SessionInfo& session;
  const ServiceOptions& options;
  std::int64_t now = 0;  // Unix seconds
  std::string_view method;
  const kit::Variant::Array& args;
  SessionState& state;

  // Arguments by their contract names (service/arg.h). Texts: a null reads
  // as "". Numbers and dates: as the variant converts them. An argument left
  // out (past the method's required ones) reads as null.
  std::string Text(Arg a) const;
  double Number(Arg a) const;
  double Date(Arg a) const;  // days since 1899-12-30
  const kit::DataPacket& Packet(Arg a) const;
  bool Has(Arg a) const { return a.index < args.size(); }
  // The argument as sent. REQUIRES: Has(a).
  const kit::Variant& Value(Arg a) const { return args[a.index]; }

  // The server's local date-time now, as the clients count it.
  double NowDays() const;

  // REQUIRES the argument to name the session's operator; otherwise throws
  // ServerError(Forbidden). An operator argument is never trusted.
  void RequireSelf(Arg a) const;
  // Throws ServerError(Forbidden) unless the session's operator's group holds
  // the permission.
  void RequirePermission(std::string_view permission) const;
  bool HasPermission(std::string_view op, std::string_view permission) const;
};

// Mutable per-session state the lock methods keep in memory.
class SessionState {
 public:
  bool holds_locks = false;
  std::int64_t last_renewal = 0;
};

}  // namespace server
