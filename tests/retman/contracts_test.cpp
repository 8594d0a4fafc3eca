// The package's contract layer against a server that answers what each test
// scripts: arguments are checked against the wire contract before anything
// is sent, and an answer that lacks a field of its layout is refused naming
// the field, with the dataset left as it was.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/net/credentials.h"
#include "kit/net/socket_connection.h"
#include "retman/contracts/remote_module.h"
#include "retman/contracts/ret_man_server.h"
#include "retman/model/build.h"
#include "retman/model/layout.h"
#include "kit/rpc/layouts.h"
#include "server/net/listener.h"
#include "server/service.h"

namespace retman::contracts {
namespace {

using kit::Variant;
using A = kit::Variant::Array;

// A server whose answers are set by method name; it records every call it
// is asked to run.
class ScriptedService final : public server::Service {
 public:
  void Answer(const std::string& method, Variant v) {
    std::lock_guard lock(mu_);
    answers_[method] = std::move(v);
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

  std::unique_ptr<server::Session> Login(const server::Credentials& c, std::string_view) override {
    return std::make_unique<ScriptedSession>(*this, server::SessionInfo{1, c.operator_code, "ANA LIMA", "ticket"});
  }

 private:
  class ScriptedSession final : public server::Session {
   public:
    ScriptedSession(ScriptedService& owner, server::SessionInfo info) : owner_(owner), info_(std::move(info)) {}
    const server::SessionInfo& info() const override { return info_; }
    Variant Call(std::string_view, std::string_view method, const A&) override {
      std::lock_guard lock(owner_.mu_);
      owner_.calls_.emplace_back(method);
      auto it = owner_.answers_.find(std::string(method));
      if (it == owner_.answers_.end()) throw rpc::ServerError(rpc::ErrorCode::UnknownMethod, std::string(method));
      return it->second;
    }

   private:
    ScriptedService& owner_;
    server::SessionInfo info_;
  };

  std::mutex mu_;
  std::map<std::string, Variant> answers_;
  std::vector<std::string> calls_;
};

// A packet with the layout's fields, but for `without`, and one row.
Variant PacketOf(const rpc::WireLayout& layout, const std::map<std::string, Variant>& values,
                 std::string_view without = {}) {
  kit::DataPacket p;
  kit::Row row;
  for (const rpc::WireField& f : layout.fields) {
    if (f.name == without) continue;
    kit::FieldDef def;
    def.name = std::string(f.name);
    def.type = f.type;
    def.size = f.width;
    p.fields.push_back(std::move(def));
    auto v = values.find(std::string(f.name));
    row.push_back(v == values.end() ? Variant() : v->second);
  }
  p.rows.push_back(std::move(row));
  return Variant(std::move(p));
}

class ContractLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    server::net::ListenerOptions options;
    options.port = 0;
    options.threads = 1;
    listener_ = std::make_unique<server::net::Listener>(service_, options);
    listener_->Start();
    kit::SetSessionPassword("ANA", "ana1");
    net_.ServerName = std::string(rpc::contract::kRetMan);
    net_.Host = "127.0.0.1";
    net_.Port = listener_->port();
  }
  void TearDown() override {
    net_.Close();
    listener_->Stop();
    kit::ClearSessionCredentials();
  }

  ScriptedService service_;
  std::unique_ptr<server::net::Listener> listener_;
  kit::SocketConnection net_;
  RemoteModule module_{net_, [](const kit::ServerResult& r) {
                         if (!r.ok()) throw std::runtime_error(r.error->message);
                         return r.value;
                       }};
  RetManServer server_{module_};
};

// The error a call throws, as "BadAnswer: text" or "BadCall: text".
template <typename F>
std::string Refusal(F&& call) {
  try {
    call();
  } catch (const BadAnswer& e) {
    return std::string("BadAnswer: ") + e.what();
  } catch (const BadCall& e) {
    return std::string("BadCall: ") + e.what();
  }
  return "";
}

// The next withdrawal number is read without the result check: the typed
// call gives the number, or stops with a clear error instead of a blank one.
TEST_F(ContractLayerTest, TheNextWithdrawalNumberIsTheTextOrAClearError) {
  EXPECT_EQ("BadAnswer: GetPrxRetiEsto: Método desconhecido: GetPrxRetiEsto",
            Refusal([&] { server_.GetPrxRetiEsto("0001"); }));
  service_.Answer("GetPrxRetiEsto", Variant(""));
  EXPECT_EQ("BadAnswer: GetPrxRetiEsto: o servidor não devolveu um número de retirada (\"\")",
            Refusal([&] { server_.GetPrxRetiEsto("0001"); }));
  service_.Answer("GetPrxRetiEsto", Variant("0000000042"));
  EXPECT_EQ("0000000042", server_.GetPrxRetiEsto("0001"));
}

// A closed order whose situation went missing would look open.
TEST_F(ContractLayerTest, AnOrderListLackingAFieldIsRefusedAndTheListKeepsItsRows) {
  auto ds = model::MakeDataSet(model::OrdProd());
  service_.Answer("GetOrdemProd", PacketOf(rpc::layouts::OrdProd(), {{"NRORDPROD", Variant("0000001003")},
                                                                      {"IDSITORDPROD", Variant("3")}}));
  server_.GetOrdemProd(*ds, "0001", "0000001003", "A", "ANA");
  ASSERT_EQ(ds->FieldByName("IDSITORDPROD").AsString(), "3");

  service_.Answer("GetOrdemProd",
                  PacketOf(rpc::layouts::OrdProd(), {{"NRORDPROD", Variant("0000001003")}}, "IDSITORDPROD"));
  EXPECT_EQ("BadAnswer: Resposta inesperada do servidor em GetOrdemProd: falta o campo IDSITORDPROD de cdsOrdProd.",
            Refusal([&] { server_.GetOrdemProd(*ds, "0001", "0000001003", "A", "ANA"); }));
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->FieldByName("IDSITORDPROD").AsString(), "3");
}

TEST_F(ContractLayerTest, AnArrayAnswerWithAnElementLackingAFieldIsRefused) {
  service_.Answer("GetParamFilial",
                  Variant(A{PacketOf(rpc::layouts::ParamFilial(), {}), PacketOf(rpc::layouts::InsuPrev(), {}, "IDCHECK"),
                            PacketOf(rpc::layouts::EvolEstq(), {}), PacketOf(rpc::layouts::ParamEstoque(), {})}));
  EXPECT_EQ("BadAnswer: Resposta inesperada do servidor em GetParamFilial: falta o campo IDCHECK de cdsInsuPrev.",
            Refusal([&] { server_.GetParamFilial("0001", "0000001001", "A", "P", "PF", "PL", "ANA", "N"); }));
}

// The screen loads each element of an array answer itself; the element for
// a dataset is checked against that dataset's layout.
TEST_F(ContractLayerTest, LoadingAnElementChecksItAgainstTheLayoutOfItsDataset) {
  auto filial = model::MakeDataSet(model::ParamFilial());
  auto insu = model::MakeDataSet(model::InsuPrev());
  EXPECT_EQ("BadAnswer: Resposta inesperada do servidor em GetParamFilial: falta o campo IDUTILLOTE de cdsParamFilial.",
            Refusal([&] { LoadPacket(*filial, PacketOf(rpc::layouts::ParamFilial(), {}, "IDUTILLOTE"), "GetParamFilial"); }));
  EXPECT_FALSE(filial->Active());
  EXPECT_EQ("BadAnswer: Resposta inesperada do servidor em GetParamFilial: falta o campo NRREQUESTO de cdsInsuPrev.",
            Refusal([&] { LoadPacket(*insu, PacketOf(rpc::layouts::InsuPrev(), {}, "NRREQUESTO"), "GetParamFilial"); }));
  LoadPacket(*filial, PacketOf(rpc::layouts::ParamFilial(), {{"IDUTILLOTE", Variant("S")}}), "GetParamFilial");
  EXPECT_EQ(filial->FieldByName("IDUTILLOTE").AsString(), "S");
}

struct CallCase {
  const char* name;
  const char* method;
  A args;
  const char* refusal;
};

class ClientArgumentTest : public ContractLayerTest, public testing::WithParamInterface<CallCase> {};

// Refused before anything is sent: the server sees no call.
TEST_P(ClientArgumentTest, ACallOutsideTheContractIsNotSent) {
  EXPECT_EQ(GetParam().refusal, Refusal([&] { module_.Call(GetParam().method, GetParam().args); }));
  EXPECT_TRUE(service_.Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClientArgumentTest,
    testing::Values(
        CallCase{"TooFew", "GetOrdemProd", {"0001"},
                 "BadCall: Chamada fora do contrato: GetOrdemProd espera 4 argumentos e recebeu 1."},
        CallCase{"WrongType", "GetVerifEvol", {"0001", 12},
                 "BadCall: Chamada fora do contrato: GetVerifEvol: argumento 2 (NRLANCESTQ) deve ser texto, recebeu "
                 "integer."},
        CallCase{"OtherModulesMethod", "GetParametrosCodBar", {"0001"},
                 "BadCall: O método GetParametrosCodBar não consta do contrato de ZUL47300.rdmRetMan."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace retman::contracts
