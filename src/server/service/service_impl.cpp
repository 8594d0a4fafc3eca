// The Service behind retman-server: logins open a session; a session runs
// each call as one transaction through the method table, on a connection
// borrowed from the instance's pool for that call only.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <map>
#include <mutex>
#include <random>

#include "kit/rpc/error.h"
#include "server/app.h"
#include "server/auth/password.h"
#include "server/db/sequence.h"
#include "server/db/transaction.h"
#include "server/service/dispatch.h"
#include "server/service/instance.h"
#include "server/service/locks.h"
#include "server/service/text.h"
#include "server/service/throttle.h"

namespace server {

namespace {

std::int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// What the sessions of one service share, and outlives the service while
// a session lives: the pool, the instance, the sessions per operator.
struct Shared {
  Shared(const std::string& uri, const ServiceOptions& o, InstanceOptions io)
      : options(o), pool(uri, o.pool), instance(uri, pool, std::move(io)) {}
  const ServiceOptions options;
  db::Pool pool;
  Instance instance;
  std::mutex mutex;
  std::map<std::string, std::size_t> sessions_of;  // by operator code

  // Takes one of the operator's session places; false when all are taken.
  bool TakePlace(const std::string& code) {
    std::lock_guard lock(mutex);
    std::size_t& n = sessions_of[code];
    if (n >= options.max_sessions_per_operator) return false;
    ++n;
    return true;
  }
  void GivePlace(const std::string& code) {
    std::lock_guard lock(mutex);
    auto it = sessions_of.find(code);
    if (it != sessions_of.end() && --it->second == 0) sessions_of.erase(it);
  }
};

// The passwords that matched an outdated hash, hashed at the standard cost.
// A failure is logged and leaves the old hash, which still verifies.
std::vector<auth::Rehashed> RehashQuietly(auth::OutdatedHashes outdated, std::string_view code) {
  if (outdated.empty()) return {};
  try {
    return outdated.Rehash();
  } catch (const std::exception& e) {
    spdlog::warn("password hash of {} not upgraded: {}", Trim(code).substr(0, 12), e.what());
    return {};
  }
}

// Each new hash replaces the one it was made for, in a transaction of its
// own, and only if the operator's hash is still that one: a password
// changed meanwhile stays, and another operator given a copy of the same
// hash keeps his. A failure is logged; the old hash still verifies.
void StoreRehashed(db::Database& db, const std::vector<auth::Rehashed>& rehashed, std::string_view code) {
  for (const auto& r : rehashed) {
    try {
      db::Transaction tx(db, true);
      db.Exec("UPDATE OPERADOR SET DSHASHSENHA = ? WHERE UPPER(CDOPERADOR) = ? AND DSHASHSENHA = ?",
              {r.new_hash, Upper(Trim(code)), r.old_hash});
      tx.Commit();
      spdlog::debug("password hash of {} upgraded to the standard cost", Trim(code).substr(0, 12));
    } catch (const std::exception& e) {
      spdlog::warn("password hash of {} not upgraded: {}", Trim(code).substr(0, 12), e.what());
    }
  }
}

// A session: borrows a connection for each call, so the statements one
// call prepared serve whichever session's call gets that connection next.
// Used by one thread at a time.
class SessionImpl final : public Session {
 public:
  SessionImpl(std::shared_ptr<Shared> shared, SessionInfo info, std::shared_ptr<Throttle> throttle, std::string peer)
      : shared_(std::move(shared)), info_(std::move(info)), options_(shared_->options), throttle_(std::move(throttle)),
        peer_(std::move(peer)) {}

  ~SessionImpl() override {
    shared_->GivePlace(info_.operator_code);
    try {
      auto db = shared_->pool.Acquire();
      EndSession(*db, info_.id);
      spdlog::info("session {} of {} ended", info_.id, info_.operator_code);
    } catch (const std::exception& e) {
      // The heartbeat ends it later; until then its locks' leases run.
      spdlog::warn("session {} could not be closed now, later then: {}", info_.id, e.what());
      shared_->instance.EndLater(info_.id);
    }
  }

  const SessionInfo& info() const override { return info_; }

  void Admit(std::string_view module, std::string_view method, std::size_t arg_count) override {
    CheckArity(FindMethod(module, method), arg_count);
  }

  kit::Variant Call(std::string_view module, std::string_view method, const kit::Variant::Array& args) override {
    const BoundMethod& bound = FindMethod(module, method);
    CheckArguments(bound, args);
    std::int64_t now = Now();
    // A method that tests another operator's password counts against the
    // same throttle as logins do.
    const std::string tested = PasswordTested(bound, args);
    if (!tested.empty()) {
      if (std::int64_t wait = throttle_->Wait(tested, peer_, now); wait > 0) {
        spdlog::warn("session {}: {} of operator \"{}\" held back for {} s", info_.id, bound.name(),
                     Trim(tested).substr(0, 12), wait);
        throw rpc::ServerError(rpc::ErrorCode::Forbidden,
                               fmt::format("{}: senhas do operador {} bloqueadas por tentativas erradas; tente de "
                                           "novo em {} s",
                                           bound.name(), Upper(Trim(tested)).substr(0, 12), wait));
      }
    }
    try {
      auto db = shared_->pool.Acquire();
      kit::Variant result;
      auth::OutdatedHashes outdated;
      // A writing call takes the writers' turn, and may be run by the
      // thread holding it while this one waits.
      db->Serialized(bound.writes(), [&] {
        RenewLeases(*db, now);
        db::Transaction tx(*db, bound.writes());
        server::Call call{*db, info_, options_, now, bound.name(), args, state_};
        auth::CheckRecorder checks;
        result = bound.handler(call);
        tx.Commit();
        if (!tested.empty() && checks.checks() > 0) {
          if (checks.matches() > 0)
            throttle_->Succeeded(tested, now);
          else
            throttle_->Failed(tested, peer_, now);
        }
        outdated = checks.TakeOutdated();
      });
      // Out of the writers' turn: the new hash takes the time of a check.
      if (!outdated.empty()) {
        const std::string who = Upper(Trim(tested));
        StoreRehashed(*db, RehashQuietly(std::move(outdated), who), who);
      }
      return result;
    } catch (const rpc::ServerError& e) {
      spdlog::debug("{} refused for session {}: {}", bound.name(), info_.id, e.what());
      throw;
    } catch (const std::exception& e) {
      spdlog::error("{} failed for session {}: {}", bound.name(), info_.id, e.what());
      throw rpc::ServerError(rpc::ErrorCode::Internal, std::string(bound.name()) + ": " + e.what());
    }
  }

 private:
  std::int64_t Now() const { return options_.clock ? options_.clock() : SystemNow(); }

  // The operator whose password the call may test: VerificaSenha's, and
  // Autoriza's confirming operator when a confirming password is given.
  static std::string PasswordTested(const BoundMethod& m, const kit::Variant::Array& args) {
    auto text = [&](std::size_t i) {
      const std::string* s = i < args.size() ? args[i].StringPtr() : nullptr;
      return s ? *s : std::string();
    };
    if (m.contract->module == kAutoriza && m.name() == "VerificaSenha") return text(0);
    if (m.contract->module == kAutoriza && m.name() == "Autoriza" && !text(4).empty()) return text(3);
    return {};
  }

  // The holder's calls keep its locks alive. Renewed at most every quarter of
  // the lease, in a short transaction of its own so that read calls stay
  // read-only.
  void RenewLeases(db::Database& db, std::int64_t now) {
    if (!state_.holds_locks) return;
    if (now - state_.last_renewal < options_.lock_lease_seconds / 4) return;
    db::Transaction tx(db, true);
    auto n = locks::Renew(db, info_.id, options_.lock_lease_seconds);
    db.Exec("UPDATE SESSAO SET DTULTIMO = ? WHERE NRSESSAO = ?", {now, info_.id});
    tx.Commit();
    state_.last_renewal = now;
    state_.holds_locks = n > 0;
  }

  std::shared_ptr<Shared> shared_;
  SessionInfo info_;
  const ServiceOptions& options_;
  std::shared_ptr<Throttle> throttle_;
  std::string peer_;
  SessionState state_;
};

std::string NewInstanceId() {
  std::random_device rd;
  return fmt::format("run-{:08x}{:04x}", rd(), rd() & 0xFFFFu);
}

InstanceOptions InstanceOptionsOf(const ServiceOptions& o) {
  InstanceOptions io;
  io.id = o.instance_id.empty() ? NewInstanceId() : o.instance_id;
  if (!ValidInstanceId(io.id)) throw std::runtime_error("invalid instance id \"" + io.id + "\"");
  io.lease_seconds = o.lock_lease_seconds;
  io.heartbeat = o.heartbeat;
  io.clock = o.clock;
  return io;
}

// The pool's connections carry the instance's name in pg_stat_activity.
ServiceOptions WithConnectionName(ServiceOptions o, const InstanceOptions& io) {
  o.pool.connect.sqlite_full_sync = o.sqlite_full_sync;
  if (o.pool.connect.application_name.empty()) o.pool.connect.application_name = "retman-server " + io.id;
  return o;
}

class ServiceImpl final : public Service {
 public:
  ServiceImpl(const std::string& uri, const ServiceOptions& options) {
    InstanceOptions io = InstanceOptionsOf(options);
    ServiceOptions named = WithConnectionName(options, io);
    shared_ = std::make_shared<Shared>(uri, named, std::move(io));
    throttle_ = std::make_shared<Throttle>(shared_->options.throttle);
  }

  std::unique_ptr<Session> Login(const Credentials& c, std::string_view peer) override {
    const ServiceOptions& options_ = shared_->options;
    // Exactly one secret, and nothing longer than a real one.
    const bool by_password = !c.password.empty();
    if (c.operator_code.empty() || c.operator_code.size() > 12 || c.password.size() > 1024 ||
        c.password.empty() == c.ticket.empty() || c.ticket.size() > 128 ||
        c.operator_code.find('\0') != std::string::npos) {
      throw rpc::ServerError(rpc::ErrorCode::LoginFailed, "");
    }
    const std::int64_t now = options_.clock ? options_.clock() : SystemNow();
    // Held back before anything is opened or hashed: a refused guess is cheap.
    if (by_password) {
      if (std::int64_t wait = throttle_->Wait(c.operator_code, peer, now); wait > 0) {
        spdlog::warn("login refused for operator \"{}\" from {}: password checks held back for {} s",
                     Trim(c.operator_code).substr(0, 12), peer, wait);
        throw rpc::ServerError(rpc::ErrorCode::LoginFailed, "");
      }
    }
    std::string code, name, hash, dummy;
    {
      // Given back before the password check: Argon2id takes its time and
      // needs no connection.
      auto db = shared_->pool.Acquire();
      db::Transaction tx(*db, false);
      auto row = db->QueryRow(
          "SELECT CDOPERADOR, NMOPERADOR, DSHASHSENHA FROM OPERADOR WHERE UPPER(CDOPERADOR) = ? AND IDATIVO = 'S'",
          {Upper(Trim(c.operator_code))});
      if (!row.empty()) {
        code = row[0].AsString();
        name = row[1].AsString();
        hash = row[2].AsString();
      } else if (by_password) {
        dummy = auth::SharedDummyHash();  // the standard cost, as stored hashes become
      }
      tx.Commit();
    }
    bool ok = false;
    std::vector<auth::Rehashed> rehashed;
    if (by_password) {
      auth::CheckRecorder checks;
      // An unknown operator costs the same check against a hash of nothing,
      // so the time of the refusal does not tell which operators exist.
      if (code.empty())
        auth::VerifyPassword(dummy, c.password);
      else
        ok = auth::VerifyPassword(hash, c.password);
      // Before a connection is taken: the new hash takes the time of a check.
      rehashed = RehashQuietly(checks.TakeOutdated(), code);
      // Counted by the code as given, known or not, so that the throttle
      // tells nothing about which operators exist.
      if (ok)
        throttle_->Succeeded(c.operator_code, now);
      else
        throttle_->Failed(c.operator_code, peer, now);
    }
    auto db = shared_->pool.Acquire();
    if (!by_password && !code.empty()) {
      db::Transaction tx(*db, false);
      auto n = db->QueryValue("SELECT COUNT(*) FROM TICKET WHERE DSHASHTICKET = ? AND CDOPERADOR = ? AND DTEXPIRA > ?",
                              {auth::TicketHash(c.ticket), code, now});
      tx.Commit();
      ok = n.AsInteger() > 0;
    }
    if (!ok) {
      spdlog::warn("login refused for operator \"{}\" from {}", Trim(c.operator_code).substr(0, 12), peer);
      throw rpc::ServerError(rpc::ErrorCode::LoginFailed, "");
    }
    // Told only to who proved to be the operator.
    if (!shared_->TakePlace(code)) {
      spdlog::warn("login of {} from {} refused: {} sessions open already", code, peer,
                   options_.max_sessions_per_operator);
      throw rpc::ServerError(rpc::ErrorCode::Forbidden,
                             fmt::format("o operador {} já tem {} sessões abertas neste servidor; feche uma delas "
                                         "antes de abrir outra",
                                         code, options_.max_sessions_per_operator));
    }
    SessionInfo info;
    try {
      // The session number in a statement of its own: the sequence row is
      // never held while this login (or its instance, stopped) does anything
      // else. A number skipped by a failed login is harmless.
      info.id = db::NextNumberNow(*db, "SESSAO", "");
      info.operator_code = code;
      info.operator_name = name;
      db::Transaction tx(*db, true);
      db->Exec("INSERT INTO SESSAO (NRSESSAO, CDOPERADOR, DSORIGEM, DTINICIO, DTULTIMO, IDINSTANCIA) "
               "VALUES (?, ?, ?, ?, ?, ?)",
               {info.id, code, CutPeer(peer), now, now, shared_->instance.id()});
      if (by_password) {
        info.ticket = auth::NewTicket();
        db->Exec("INSERT INTO TICKET (DSHASHTICKET, CDOPERADOR, DTEMISSAO, DTEXPIRA) VALUES (?, ?, ?, ?)",
                 {auth::TicketHash(info.ticket), code, now, now + options_.ticket_lifetime_seconds});
      }
      tx.Commit();
    } catch (...) {
      shared_->GivePlace(code);
      throw;
    }
    spdlog::info("session {} opened for {} from {} ({})", info.id, code, peer, by_password ? "password" : "ticket");
    StoreRehashed(*db, rehashed, code);
    return std::make_unique<SessionImpl>(shared_, std::move(info), throttle_, std::string(peer));
  }

 private:
  static std::string CutPeer(std::string_view peer) { return std::string(peer.substr(0, 60)); }

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Throttle> throttle_;
};

}  // namespace

std::unique_ptr<Service> MakeService(const std::string& db_uri, const ServiceOptions& options) {
  // A handler bound wrongly stops the server here, not at its first call.
  CheckDispatch();
  return std::make_unique<ServiceImpl>(db_uri, options);
}

}  // namespace server
