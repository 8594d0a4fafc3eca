// The Service behind retman-server: logins open a session with its own
// database connection; a session runs each call as one transaction through
// the method table.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <mutex>

#include "rpc/error.h"
#include "server/app.h"
#include "server/auth/password.h"
#include "server/db/sequence.h"
#include "server/db/transaction.h"
#include "server/service/dispatch.h"
#include "server/service/locks.h"
#include "server/service/text.h"
#include "server/service/throttle.h"

namespace server {

namespace {

std::int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A session: owns its connection, so statements prepared by one call are
// reused by the next. Used by one thread at a time.
class SessionImpl final : public Session {
 public:
  SessionImpl(std::unique_ptr<db::Database> db, SessionInfo info, const ServiceOptions& options,
              std::shared_ptr<Throttle> throttle, std::string peer)
      : db_(std::move(db)), info_(std::move(info)), options_(options), throttle_(std::move(throttle)),
        peer_(std::move(peer)) {}

  ~SessionImpl() override {
    try {
      db::Transaction tx(*db_, true);
      db_->Exec("DELETE FROM TRAVAOP WHERE NRSESSAO = ?", {info_.id});
      db_->Exec("DELETE FROM SESSAO WHERE NRSESSAO = ?", {info_.id});
      tx.Commit();
      spdlog::info("session {} of {} ended", info_.id, info_.operator_code);
    } catch (const std::exception& e) {
      // The lease still frees its locks when this fails.
      spdlog::warn("session {} could not be closed cleanly: {}", info_.id, e.what());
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
      kit::Variant result;
      // A writing call takes the writers' turn, and may be run by the
      // thread holding it while this one waits.
      db_->Serialized(bound.writes(), [&] {
        RenewLeases(now);
        db::Transaction tx(*db_, bound.writes());
        server::Call call{*db_, info_, options_, now, bound.name(), args, state_};
        auth::CheckRecorder checks;
        result = bound.handler(call);
        tx.Commit();
        if (!tested.empty() && checks.checks() > 0) {
          if (checks.matches() > 0)
            throttle_->Succeeded(tested, now);
          else
            throttle_->Failed(tested, peer_, now);
        }
      });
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
  void RenewLeases(std::int64_t now) {
    if (!state_.holds_locks) return;
    if (now - state_.last_renewal < options_.lock_lease_seconds / 4) return;
    db::Transaction tx(*db_, true);
    auto n = locks::Renew(*db_, info_.id, options_.lock_lease_seconds);
    db_->Exec("UPDATE SESSAO SET DTULTIMO = ? WHERE NRSESSAO = ?", {now, info_.id});
    tx.Commit();
    state_.last_renewal = now;
    state_.holds_locks = n > 0;
  }

  std::unique_ptr<db::Database> db_;
  SessionInfo info_;
  const ServiceOptions& options_;
  std::shared_ptr<Throttle> throttle_;
  std::string peer_;
  SessionState state_;
};

class ServiceImpl final : public Service {
 public:
  ServiceImpl(std::string uri, ServiceOptions options)
      : uri_(std::move(uri)), options_(std::move(options)), throttle_(std::make_shared<Throttle>(options_.throttle)) {}

  std::unique_ptr<Session> Login(const Credentials& c, std::string_view peer) override {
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
    auto db = db::Open(uri_, {options_.sqlite_full_sync});
    std::string code, name, hash;
    {
      db::Transaction tx(*db, false);
      auto row = db->QueryRow(
          "SELECT CDOPERADOR, NMOPERADOR, DSHASHSENHA FROM OPERADOR WHERE UPPER(CDOPERADOR) = ? AND IDATIVO = 'S'",
          {Upper(Trim(c.operator_code))});
      tx.Commit();
      if (!row.empty()) {
        code = row[0].AsString();
        name = row[1].AsString();
        hash = row[2].AsString();
      }
    }
    bool ok = false;
    if (by_password) {
      // Verified outside any transaction: Argon2id is slow on purpose. An
      // unknown operator costs the same check against a hash of nothing, so
      // the time of the refusal does not tell which operators exist.
      if (code.empty())
        auth::VerifyPassword(DummyHash(*db), c.password);
      else
        ok = auth::VerifyPassword(hash, c.password);
      // Counted by the code as given, known or not, so that the throttle
      // tells nothing about which operators exist.
      if (ok)
        throttle_->Succeeded(c.operator_code, now);
      else
        throttle_->Failed(c.operator_code, peer, now);
    }
    SessionInfo info;
    db::Transaction tx(*db, true);
    if (!by_password && !code.empty()) {
      auto n = db->QueryValue("SELECT COUNT(*) FROM TICKET WHERE DSHASHTICKET = ? AND CDOPERADOR = ? AND DTEXPIRA > ?",
                              {auth::TicketHash(c.ticket), code, now});
      ok = n.AsInteger() > 0;
    }
    if (!ok) {
      spdlog::warn("login refused for operator \"{}\" from {}", Trim(c.operator_code).substr(0, 12), peer);
      throw rpc::ServerError(rpc::ErrorCode::LoginFailed, "");
    }
    info.id = db::NextNumber(*db, "SESSAO", "");
    info.operator_code = code;
    info.operator_name = name;
    db->Exec("INSERT INTO SESSAO (NRSESSAO, CDOPERADOR, DSORIGEM, DTINICIO, DTULTIMO) VALUES (?, ?, ?, ?, ?)",
             {info.id, code, CutPeer(peer), now, now});
    if (by_password) {
      info.ticket = auth::NewTicket();
      db->Exec("DELETE FROM TICKET WHERE DTEXPIRA <= ?", {now});
      db->Exec("INSERT INTO TICKET (DSHASHTICKET, CDOPERADOR, DTEMISSAO, DTEXPIRA) VALUES (?, ?, ?, ?)",
               {auth::TicketHash(info.ticket), code, now, now + options_.ticket_lifetime_seconds});
    }
    tx.Commit();
    spdlog::info("session {} opened for {} from {} ({})", info.id, code, peer, by_password ? "password" : "ticket");
    return std::make_unique<SessionImpl>(std::move(db), std::move(info), options_, throttle_, std::string(peer));
  }

 private:
  static std::string CutPeer(std::string_view peer) { return std::string(peer.substr(0, 60)); }

  // Made once, at the cost of an operator's stored hash, the first time an
  // unknown operator tries a password.
  const std::string& DummyHash(db::Database& db) {
    std::lock_guard lock(dummy_mutex_);
    if (dummy_hash_.empty()) {
      db::Transaction tx(db, false);
      auto like = db.QueryValue("SELECT MAX(DSHASHSENHA) FROM OPERADOR WHERE IDATIVO = 'S'");
      tx.Commit();
      dummy_hash_ = auth::DummyHashLike(like.IsNull() ? std::string() : like.AsString());
    }
    return dummy_hash_;
  }

  std::string uri_;
  ServiceOptions options_;
  std::shared_ptr<Throttle> throttle_;
  std::mutex dummy_mutex_;
  std::string dummy_hash_;
};

}  // namespace

std::unique_ptr<Service> MakeService(const std::string& db_uri, const ServiceOptions& options) {
  return std::make_unique<ServiceImpl>(db_uri, options);
}

}  // namespace server
