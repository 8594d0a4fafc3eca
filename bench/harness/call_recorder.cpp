#include "harness/call_recorder.h"

#include "server/db/database.h"

namespace bench {

CallRecorder::CallRecorder() {
  server::db::SetStatementObserver([this](std::string_view sql, const std::vector<Variant>& params) {
    const auto me = std::this_thread::get_id();
    if (me == client_) return;
    std::lock_guard lock(mutex_);
    pending_[me].push_back({std::string(sql), params});
    last_ = me;
  });
  kit::SetCallObserver([this](std::string_view module, std::string_view method, const Variant& args,
                              const kit::ServerResult& result, double us) {
    std::lock_guard lock(mutex_);
    // The call's statements are those of the thread that ran the last one;
    // another thread's meanwhile (a closed session's cleanup) are not its.
    auto it = pending_.find(last_);
    calls_.push_back({std::string(module), std::string(method), args, result.ok() ? result.value : Variant(),
                      result.ok() ? std::string() : result.error->message,
                      it == pending_.end() ? Script() : std::move(it->second), us});
    pending_.clear();
  });
}

CallRecorder::~CallRecorder() {
  kit::SetCallObserver(nullptr);
  server::db::SetStatementObserver(nullptr);
}

std::vector<RecordedCall> CallRecorder::Take() {
  std::lock_guard lock(mutex_);
  pending_.clear();
  std::vector<RecordedCall> out;
  out.swap(calls_);
  return out;
}

}  // namespace bench
