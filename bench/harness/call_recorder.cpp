#include "harness/call_recorder.h"

#include "server/db/database.h"

namespace bench {

namespace {

// Every transaction the script opens it also ends.
bool Complete(const Script& s) {
  int open = 0;
  for (const auto& st : s) {
    if (st.sql.rfind("BEGIN", 0) == 0) ++open;
    else if (st.sql == "COMMIT" || st.sql == "ROLLBACK") --open;
  }
  return open == 0;
}

}  // namespace

CallRecorder::CallRecorder() {
  server::db::SetStatementObserver([this](std::string_view sql, const std::vector<Variant>& params) {
    const auto me = std::this_thread::get_id();
    if (me == client_) return;
    std::lock_guard lock(mutex_);
    // The thread that keeps the instance alive also ends sessions later:
    // none of its statements is a call's.
    if (sql.find("INSTANCIA") != std::string_view::npos) background_.insert(me);
    if (background_.count(me)) return;
    Pending& p = pending_[me];
    p.script.push_back({std::string(sql), params});
    p.last = ++sequence_;
  });
  kit::SetCallObserver([this](std::string_view module, std::string_view method, const Variant& args,
                              const kit::ServerResult& result, double us) {
    std::lock_guard lock(mutex_);
    // The call's statements are those of the server thread that ran the
    // last whole transactions.
    Pending* best = nullptr;
    for (auto& [thread, p] : pending_) {
      const bool better = !best || (Complete(p.script) && !Complete(best->script)) ||
                          (Complete(p.script) == Complete(best->script) && p.last > best->last);
      if (better) best = &p;
    }
    calls_.push_back({std::string(module), std::string(method), args, result.ok() ? result.value : Variant(),
                      result.ok() ? std::string() : result.error->message,
                      best ? std::move(best->script) : Script(), us});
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
