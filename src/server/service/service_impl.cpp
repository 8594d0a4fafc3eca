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
#include "server/metrics/metrics.h"
#include "server/schema/migrations.h"
#include "server/service/dispatch.h"
#include "server/service/instance.h"
#include "server/service/locks.h"
#include "server/service/once.h"
#include "server/service/text.h"
#include "server/service/throttle.h"

namespace server {

namespace {

std::int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// What the sessions of one service share, and outlives the service while
// a session lives: the pool, the instance, the sessions per operator.
// Serves only a database at this server's schema version; an older one is
// migrated by --init first.
struct SchemaAtVersion {
  explicit SchemaAtVersion(db::Pool& pool) {
    auto db = pool.Acquire();
    db::Transaction tx(*db, false);
    schema::RequireCurrent(*db);
    tx.Commit();
  }
};

struct Shared {
  Shared(const std::string& uri, const ServiceOptions& o, InstanceOptions io)
      : options(o), pool(uri, o.pool), schema_at_version(pool), instance(uri, pool, std::move(io)) {}
  const ServiceOptions options;
  db::Pool pool;
  SchemaAtVersion schema_at_version;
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
  SessionImpl(std::shared_ptr<Shared> shared, SessionInfo info, std::string ticket_hash,
              std::shared_ptr<Throttle> throttle, std::string peer)
      : shared_(std::move(shared)), info_(std::move(info)), ticket_hash_(std::move(ticket_hash)),
        options_(shared_->options), throttle_(std::move(throttle)), peer_(std::move(peer)) {
    metrics::Get().sessions_open.Add();
  }

  ~SessionImpl() override {
    metrics::Get().sessions_open.Sub();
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

  const rpc::contract::Method* Admit(std::string_view module, std::string_view method, std::size_t arg_count) override {
    const BoundMethod& bound = FindMethod(module, method);
    CheckArity(bound, arg_count);
    return bound.contract;
  }

  kit::Variant Call(std::string_view module, std::string_view method, const kit::Variant::Array& args) override {
    return CallOnce(module, method, args, {});
  }

  kit::Variant CallOnce(std::string_view module, std::string_view method, const kit::Variant::Array& args,
                        std::string_view key) override {
    const BoundMethod& bound = FindMethod(module, method);
    CheckArguments(bound, args);
    std::int64_t now = Now();
    // A method that tests another operator's password counts against the
    // same throttle as logins do.
    const std::string tested = PasswordTested(bound, args);
    if (!tested.empty()) {
      if (std::int64_t wait = throttle_->Begin(tested, peer_, now); wait > 0) {
        spdlog::warn("session {}: {} of operator \"{}\" held back for {} s", info_.id, bound.name(),
                     Trim(tested).substr(0, 12), wait);
        throw rpc::ServerError(rpc::ErrorCode::Forbidden,
                               fmt::format("{}: {}", bound.name(), Throttle::HeldBackText(tested, wait)));
      }
    }
    // The check begun above stays counted as a failure unless it matched,
    // or never ran.
    int checks_run = 0;
    bool matched = false;
    struct Settle {
      Throttle* throttle;
      const std::string& tested;
      const std::string& peer;
      std::int64_t now;
      const int& checks_run;
      const bool& matched;
      ~Settle() {
        if (tested.empty()) return;
        if (matched)
          throttle->Succeeded(tested, peer, now);
        else if (checks_run == 0)
          throttle->Unchecked(tested, peer, now);
      }
    } settle{throttle_.get(), tested, peer_, now, checks_run, matched};
    try {
      auto db = shared_->pool.Acquire();
      kit::Variant result;
      auth::OutdatedHashes outdated;
      // A call whose writes are undone (rolled back, or its group's commit
      // failed) leaves the session's memory of them undone too.
      struct Undo {
        SessionState& state;
        const SessionState before;
        bool kept = false;
        ~Undo() {
          if (!kept) state = before;
        }
      } undo{state_, state_};
      // A writing call takes the writers' turn, and may be run by the
      // thread holding it while this one waits.
      db->Serialized(bound.writes(), [&] {
        RenewLeases(*db, now);
        db::Transaction tx(*db, bound.writes());
        // A read sent again does no harm: only writes are recorded.
        const bool once = bound.writes() && !key.empty();
        const std::string name = std::string(bound.contract->module) + "." + std::string(bound.name());
        if (once) {
          if (auto first = once::Claim(*db, ticket_hash_, key, name)) {
            spdlog::info("session {}: {} sent again, answered as the first time", info_.id, bound.name());
            result = std::move(*first);
            tx.Commit();
            return;
          }
        }
        server::Call call{*db, info_, options_, now, bound.name(), args, state_};
        auth::CheckRecorder checks;
        result = bound.handler(call);
        checks_run = checks.checks();
        matched = checks.matches() > 0;
        if (once) once::Record(*db, ticket_hash_, key, result);
        tx.Commit();
        outdated = checks.TakeOutdated();
      });
      undo.kept = true;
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
  const std::string ticket_hash_;  // the keys of its writes are the ticket's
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
  io.dead_after = o.instance_timeout;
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
    // Held back before anything is opened or hashed: a refused guess is
    // cheap. Told as it is, for how long: the count goes by the code as
    // given, known or not, so the text says nothing of which codes exist.
    if (by_password) {
      if (std::int64_t wait = throttle_->Begin(c.operator_code, peer, now); wait > 0) {
        spdlog::warn("login refused for operator \"{}\" from {}: password checks held back for {} s",
                     Trim(c.operator_code).substr(0, 12), peer, wait);
        throw rpc::ServerError(rpc::ErrorCode::Forbidden, Throttle::HeldBackText(c.operator_code, wait));
      }
    }
    // Counted from here as a failure unless it matches (or is never made).
    bool settled = !by_password;
    struct Settle {
      Throttle* throttle;
      const Credentials& c;
      std::string_view peer;
      std::int64_t now;
      const bool& settled;
      ~Settle() {
        if (!settled) throttle->Unchecked(c.operator_code, peer, now);
      }
    } settle{throttle_.get(), c, peer, now, settled};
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
      // Counted by the code as given, known or not, so that the throttle
      // tells nothing about which operators exist.
      if (ok) throttle_->Succeeded(c.operator_code, peer, now);
      settled = true;
      rehashed = RehashQuietly(checks.TakeOutdated(), code);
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
    std::string ticket_hash = by_password ? std::string() : auth::TicketHash(c.ticket);
    try {
      // The session number in a statement of its own: the sequence row is
      // never held while this login (or its instance, stopped) does anything
      // else. A number skipped by a failed login is harmless.
      info.id = db::NextNumberNow(*db, "SESSAO", "");
      info.operator_code = code;
      info.operator_name = name;
      db::Transaction tx(*db, true);
      if (by_password) {
        info.ticket = auth::NewTicket();
        ticket_hash = auth::TicketHash(info.ticket);
        db->Exec("INSERT INTO TICKET (DSHASHTICKET, CDOPERADOR, DTEMISSAO, DTEXPIRA) VALUES (?, ?, ?, ?)",
                 {ticket_hash, code, now, now + options_.ticket_lifetime_seconds});
      }
      // The ticket names the client across instances: its edit locks are
      // its own whichever of its sessions took them.
      db->Exec("INSERT INTO SESSAO (NRSESSAO, CDOPERADOR, DSORIGEM, DTINICIO, DTULTIMO, IDINSTANCIA, DSHASHTICKET) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)",
               {info.id, code, CutPeer(peer), now, now, shared_->instance.id(), ticket_hash});
      tx.Commit();
    } catch (...) {
      shared_->GivePlace(code);
      throw;
    }
    spdlog::info("session {} opened for {} from {} ({})", info.id, code, peer, by_password ? "password" : "ticket");
    StoreRehashed(*db, rehashed, code);
    return std::make_unique<SessionImpl>(shared_, std::move(info), std::move(ticket_hash), throttle_,
                                         std::string(peer));
  }

  metrics::Scraped Probe() override {
    metrics::Scraped s;
    try {
      auto db = shared_->pool.Acquire();
      db::Transaction tx(*db, false);
      s.edit_locks_held =
          db->QueryValue(std::string("SELECT COUNT(*) FROM TRAVAOP WHERE DTEXPIRA > ") + db->dialect().EpochNow())
              .AsInteger();
      tx.Commit();
      s.database_ok = true;
    } catch (const std::exception& e) {
      spdlog::warn("readiness probe: the database did not answer: {}", e.what());
    }
    return s;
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
