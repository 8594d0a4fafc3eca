#include "server/db/fault.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <random>
#include <string>

#include <fmt/format.h>

#include "server/log/context.h"
#include "server/metrics/metrics.h"

namespace server::db {

namespace {

// Unique within the log of one run and unlikely to repeat across runs: a
// random prefix drawn at start and a counter.
std::string NewIncidentId() {
  // The mask keeps 20 bits, so the prefix fits five hex digits: 0x1A2B gives 01A2B-1, then
  // 01A2B-2.
  static const unsigned prefix = std::random_device{}() & 0xFFFFFu;
  static std::atomic<unsigned> counter{0};
  return fmt::format("{:05X}-{}", prefix, ++counter);
}

}  // namespace

bool IsTimeout(const std::exception& e) {
  // Null for other exception types, which therefore never count as timeouts.
  const auto* driver = dynamic_cast<const DriverError*>(&e);
  return driver && driver->timeout();
}

bool IsUnavailable(const std::exception& e) {
  const auto* driver = dynamic_cast<const DriverError*>(&e);
  return driver && driver->unavailable();
}

rpc::ServerError NoAnswerInTime(std::string_view what) {
  spdlog::warn("database did not answer in time: {}", what.substr(0, 300));
  return rpc::ServerError(rpc::ErrorCode::Database, "o banco de dados não respondeu a tempo; tente de novo");
}

rpc::ServerError Fault(std::string_view what, std::string_view context) {
  const std::string id = NewIncidentId();
  metrics::Get().incidents.Add();
  log::IncidentScope incident(id);
  spdlog::error("database incident {}: {} [{}]", id, what, context.substr(0, 200));
  return rpc::ServerError(rpc::ErrorCode::Database,
                          "a ocorrência foi registrada no servidor com o número " + id);
}

rpc::ServerError Fault(const std::exception& e, std::string_view context) {
  if (IsTimeout(e)) return NoAnswerInTime(e.what());
  if (IsUnavailable(e)) {
    // Named in the log (it names host and port), not to the client.
    spdlog::warn("database unavailable: {} [{}]", std::string_view(e.what()).substr(0, 300), context.substr(0, 200));
    return rpc::ServerError(rpc::ErrorCode::TryAgain, "");
  }
  return Fault(std::string_view(e.what()), context);
}

}  // namespace server::db
