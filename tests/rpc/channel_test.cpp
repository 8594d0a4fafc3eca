// kit::Channel and kit::SocketConnection against a peer that speaks the wire
// by hand: a server that never answers, closes in the middle of a frame,
// sends a frame above the cap, garbage, or an answer that is not the call's.
// The client must end each with the operator's text, close, and never send a
// call twice.

#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/net/channel.h"
#include "kit/net/credentials.h"
#include "kit/net/socket_connection.h"
#include "kit/rpc/contract.h"
#include "kit/rpc/frame.h"
#include "kit/rpc/message.h"

namespace {

using kit::Variant;
using A = kit::Variant::Array;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kModule = "ZUL47300.rdmRetMan";

// What the peer does with one message it read: bytes to send (none: stay
// silent), optionally a pause between them one byte at a time, then maybe
// close the connection.
struct Answer {
  std::string bytes;
  bool close = false;
  bool byte_by_byte = false;
};

std::string Frame(const rpc::ServerMessage& m) {
  std::string out;
  rpc::AppendFrame(out, rpc::ToVariant(m), 64u << 20);
  return out;
}

std::string Header(std::uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

std::string WelcomeFrame() { return Frame(rpc::Welcome{7, "ALICE", "Alice Amaral", "", kit::DateTime{46000.5}}); }

// The message as one line of the peer's log.
std::string LogLine(const rpc::ClientMessage& m) {
  if (auto* h = std::get_if<rpc::Hello>(&m)) return "hello " + h->operator_code;
  if (auto* c = std::get_if<rpc::CallRequest>(&m)) return "call " + std::to_string(c->id) + " " + c->method;
  return "ping " + std::to_string(std::get<rpc::Ping>(m).id);
}

// A loopback listener on its own thread, one connection after another.
// Every client message it reads goes to the log; `script` decides the answer.
class ScriptedPeer {
 public:
  using Script = std::function<Answer(const rpc::ClientMessage&)>;

  explicit ScriptedPeer(Script script) : script_(std::move(script)) {
    acceptor_.open(asio::ip::tcp::v4());
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    Accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~ScriptedPeer() {
    asio::post(io_, [this] {
      asio::error_code ignored;
      acceptor_.close(ignored);
      for (auto& c : conns_) c->socket.close(ignored);
    });
    thread_.join();
  }

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  struct Conn {
    explicit Conn(asio::io_context& io) : socket(io) {}
    asio::ip::tcp::socket socket;
    rpc::FrameReader reader{64u << 20};
    char buf[4096];
  };

  void Accept() {
    acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket s) {
      if (ec) return;
      auto c = std::make_shared<Conn>(io_);
      c->socket = std::move(s);
      conns_.push_back(c);
      Read(c);
      Accept();
    });
  }

  void Read(std::shared_ptr<Conn> c) {
    c->socket.async_read_some(asio::buffer(c->buf), [this, c](const asio::error_code& ec, std::size_t n) {
      if (ec) return;
      c->reader.Feed(std::string_view(c->buf, n));
      std::string_view body;
      while (c->reader.Next(&body)) {
        rpc::ClientMessage m = rpc::DecodeClientMessage(body);
        {
          std::lock_guard lock(mutex_);
          log_.push_back(LogLine(m));
        }
        Answer a = script_(m);
        asio::error_code ignored;
        if (a.byte_by_byte) {
          for (char b : a.bytes) {
            asio::write(c->socket, asio::buffer(&b, 1), ignored);
            std::this_thread::sleep_for(2ms);
          }
        } else if (!a.bytes.empty()) {
          asio::write(c->socket, asio::buffer(a.bytes), ignored);
        }
        if (a.close) {
          c->socket.close(ignored);
          return;
        }
      }
      Read(c);
    });
  }

  Script script_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_};
  std::vector<std::shared_ptr<Conn>> conns_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> log_;
};

// Welcomes every hello; a call is answered by `call`.
ScriptedPeer::Script WelcomeThen(std::function<Answer(const rpc::CallRequest&)> call) {
  return [call](const rpc::ClientMessage& m) {
    if (std::holds_alternative<rpc::Hello>(m)) return Answer{WelcomeFrame()};
    if (auto* c = std::get_if<rpc::CallRequest>(&m)) return call(*c);
    return Answer{};
  };
}

rpc::Hello AliceHello() { return {rpc::kProtocolVersion, "ALICE", "alice-senha-1", {}}; }

kit::ChannelOptions Quick() {
  kit::ChannelOptions o;
  o.connect_timeout = 2000ms;
  o.call_timeout = 300ms;
  o.max_frame = 1024;
  return o;
}

std::string ConnectionText(std::uint16_t port, const std::string& why) {
  return "Falha na conexão com o servidor de aplicação: 127.0.0.1:" + std::to_string(port) + " (" + why + ")";
}

// What the operator is told of a call lost under way that was not sent again.
std::string NotResent(std::uint16_t port, const std::string& method) {
  return "Conexão com o servidor 127.0.0.1:" + std::to_string(port) + " perdida durante " + method +
         ", que não foi enviado de novo: confira se foi gravado antes de repetir.";
}

// A call whose answer breaks the connection: the code, the operator's text,
// and the channel closed.
struct FaultCase {
  const char* name;
  std::function<Answer(const rpc::CallRequest&)> answer;
  rpc::ErrorCode code;
  std::string why;  // inside the connection text; the whole text for Protocol
};

class ChannelFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(ChannelFaultTest, EndsTheCallWithTheOperatorsTextAndCloses) {
  const FaultCase& f = GetParam();
  ScriptedPeer peer(WelcomeThen(f.answer));
  kit::Channel c;
  c.Open("127.0.0.1", peer.port(), AliceHello(), Quick());
  auto started = Clock::now();
  try {
    c.Call(kModule, "SetAcaoRetiradaOp", Variant(A{"0001"}));
    FAIL() << "answered";
  } catch (const kit::ChannelError& e) {
    EXPECT_EQ(e.code(), f.code);
    EXPECT_EQ(e.what(), f.code == rpc::ErrorCode::Connection ? ConnectionText(peer.port(), f.why) : f.why);
  }
  // Only the silent server takes the call's whole timeout.
  EXPECT_LT(Clock::now() - started, 3s);
  EXPECT_FALSE(c.IsOpen());
  EXPECT_FALSE(c.Alive());
  EXPECT_EQ(peer.log(), (std::vector<std::string>{"hello ALICE", "call 1 SetAcaoRetiradaOp"}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ChannelFaultTest,
    testing::Values(
        FaultCase{"NeverAnswers", [](auto&) { return Answer{}; }, rpc::ErrorCode::Connection,
                  "o servidor não respondeu a tempo"},
        FaultCase{"ClosesWithoutAnswer", [](auto&) { return Answer{"", true}; }, rpc::ErrorCode::Connection,
                  "conexão encerrada pelo servidor"},
        FaultCase{"ClosesMidFrame", [](auto&) { return Answer{Header(100) + std::string(10, 'x'), true}; },
                  rpc::ErrorCode::Connection, "conexão encerrada pelo servidor"},
        FaultCase{"FrameAboveTheCap", [](auto&) { return Answer{Header(2048)}; }, rpc::ErrorCode::Connection,
                  "quadro de 2048 bytes acima do limite de 1024"},
        FaultCase{"AnswerOfAnotherCall",
                  [](const rpc::CallRequest& c) { return Answer{Frame(rpc::Result{c.id + 1, Variant(1)})}; },
                  rpc::ErrorCode::Connection, "resposta fora de ordem"},
        FaultCase{"PongForACall", [](const rpc::CallRequest& c) { return Answer{Frame(rpc::Pong{c.id})}; },
                  rpc::ErrorCode::Connection, "resposta inesperada"},
        FaultCase{"UnreadableBody", [](auto&) { return Answer{Header(1) + "\xc1"}; }, rpc::ErrorCode::Protocol,
                  "Mensagem inválida: conteúdo ilegível (malformed data: parse error)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelTest, SilentServerAtTheHandshakeHitsTheTimeout) {
  ScriptedPeer peer([](const rpc::ClientMessage&) { return Answer{}; });
  kit::Channel c;
  auto started = Clock::now();
  try {
    c.Open("127.0.0.1", peer.port(), AliceHello(), Quick());
    FAIL() << "opened";
  } catch (const kit::ChannelError& e) {
    EXPECT_EQ(e.code(), rpc::ErrorCode::Connection);
    EXPECT_EQ(e.what(), ConnectionText(peer.port(), "o servidor não respondeu a tempo"));
  }
  // The limit is kept to the millisecond, give or take the clock's rounding.
  auto waited = Clock::now() - started;
  EXPECT_GE(waited, 290ms);
  EXPECT_LT(waited, 3s);
  EXPECT_FALSE(c.IsOpen());
}

TEST(ChannelTest, AServerThatTakesNoConnectionHitsTheConnectTimeout) {
  // A listener that never accepts, its queue filled by one connection: the
  // next handshake of TCP gets no answer.
  asio::io_context io;
  asio::ip::tcp::acceptor full(io);
  full.open(asio::ip::tcp::v4());
  full.bind({asio::ip::make_address("127.0.0.1"), 0});
  full.listen(0);
  std::uint16_t port = full.local_endpoint().port();
  // Started, never run: the connects are sent and left pending.
  std::vector<asio::ip::tcp::socket> queued;
  for (int i = 0; i < 2; ++i) {
    queued.emplace_back(io);
    queued.back().async_connect({asio::ip::make_address("127.0.0.1"), port}, [](const asio::error_code&) {});
  }
  std::this_thread::sleep_for(50ms);

  kit::Channel c;
  kit::ChannelOptions o = Quick();
  o.connect_timeout = 300ms;
  auto started = Clock::now();
  try {
    c.Open("127.0.0.1", port, AliceHello(), o);
    FAIL() << "opened";
  } catch (const kit::ChannelError& e) {
    EXPECT_EQ(e.code(), rpc::ErrorCode::Connection);
    EXPECT_EQ(e.what(), ConnectionText(port, "tempo de conexão esgotado"));
  }
  auto waited = Clock::now() - started;
  EXPECT_GE(waited, 290ms);
  EXPECT_LT(waited, 3s);
  EXPECT_FALSE(c.IsOpen());
}

TEST(ChannelTest, SilentServerHoldsTheCallForItsTimeout) {
  ScriptedPeer peer(WelcomeThen([](auto&) { return Answer{}; }));
  kit::Channel c;
  kit::ChannelOptions o = Quick();
  o.call_timeout = 500ms;
  c.Open("127.0.0.1", peer.port(), AliceHello(), o);
  auto started = Clock::now();
  EXPECT_THROW(c.Call(kModule, "M", Variant(A{})), kit::ChannelError);
  auto waited = Clock::now() - started;
  EXPECT_GE(waited, 490ms);
  EXPECT_LT(waited, 3s);
}

TEST(ChannelTest, AnswersArriveInPiecesOrAboveTheReadBuffer) {
  // One answer dribbled a byte at a time, one far larger than a socket read.
  std::string big(300'000, 'z');
  ScriptedPeer peer(WelcomeThen([&](const rpc::CallRequest& c) {
    if (c.method == "Small") return Answer{Frame(rpc::Result{c.id, Variant(A{"ok", 42})}), false, true};
    return Answer{Frame(rpc::Result{c.id, Variant(big)})};
  }));
  kit::Channel c;
  kit::ChannelOptions o = Quick();
  o.call_timeout = 5000ms;
  o.max_frame = 1u << 20;
  c.Open("127.0.0.1", peer.port(), AliceHello(), o);
  kit::ServerResult small = c.Call(kModule, "Small", Variant(A{}));
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(small.value, Variant(A{"ok", 42}));
  kit::ServerResult large = c.Call(kModule, "Large", Variant(A{}));
  ASSERT_TRUE(large.ok());
  EXPECT_EQ(large.value, Variant(big));
  EXPECT_TRUE(c.Alive());
}

TEST(ChannelTest, ACallAboveTheCapIsRefusedUnsentAndTheChannelStays) {
  ScriptedPeer peer(
      WelcomeThen([](const rpc::CallRequest& c) { return Answer{Frame(rpc::Result{c.id, Variant(1)})}; }));
  kit::Channel c;
  c.Open("127.0.0.1", peer.port(), AliceHello(), Quick());
  kit::ServerResult r = c.Call(kModule, "Big", Variant(A{std::string(2000, 'a')}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, rpc::ErrorCode::BadArguments);
  EXPECT_TRUE(c.IsOpen());
  EXPECT_TRUE(c.Call(kModule, "Next", Variant(A{})).ok());
  EXPECT_EQ(peer.log(), (std::vector<std::string>{"hello ALICE", "call 2 Next"}));
}

TEST(ChannelTest, AliveSeesAServerThatClosedOrSpokeUnasked) {
  struct Case {
    const char* name;
    Answer after_welcome;
    bool alive;
  };
  const Case cases[] = {
      {"Silent", {}, true},
      {"Closed", {"", true}, false},
      {"LastError", {Frame(rpc::MakeError(0, rpc::ErrorCode::Internal, "x")), true}, false},
      {"UnaskedBytes", {Frame(rpc::Pong{9})}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScriptedPeer peer([&](const rpc::ClientMessage&) {
      Answer a = k.after_welcome;
      a.bytes = WelcomeFrame() + a.bytes;
      return a;
    });
    kit::Channel c;
    c.Open("127.0.0.1", peer.port(), AliceHello(), Quick());
    // The bytes and the close follow the welcome in the same breath; give
    // them the moment loopback needs.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(c.Alive(), k.alive);
    EXPECT_EQ(c.IsOpen(), k.alive);
  }
}

// SocketConnection reopens a lost connection before a call, once; a call
// that failed after it was sent is never sent again.
class SocketConnectionFaultTest : public testing::Test {
 protected:
  void SetUp() override { kit::SetSessionPassword("ALICE", "alice-senha-1"); }
  void TearDown() override { kit::ClearSessionCredentials(); }

  void Configure(kit::SocketConnection& c, std::uint16_t port) {
    c.ServerName = kModule;
    c.Host = "127.0.0.1";
    c.Port = port;
    c.Options = Quick();
  }
};

TEST_F(SocketConnectionFaultTest, ACallLostAfterSendingIsNotSentAgain) {
  // The first call is read and the connection dropped; later calls are answered.
  int calls = 0;
  ScriptedPeer peer(WelcomeThen([&](const rpc::CallRequest& c) {
    if (++calls == 1) return Answer{"", true};
    return Answer{Frame(rpc::Result{c.id, Variant("feito")})};
  }));
  kit::SocketConnection c;
  Configure(c, peer.port());
  c.Open();

  kit::ServerResult lost = c.AppServer("Grava", A{});
  ASSERT_FALSE(lost.ok());
  EXPECT_EQ(lost.error->code, rpc::ErrorCode::Connection);
  EXPECT_EQ(lost.error->message, ConnectionText(peer.port(), "conexão encerrada pelo servidor") + " " +
                                     NotResent(peer.port(), "Grava"));
  EXPECT_FALSE(c.Connected());

  kit::ServerResult next = c.AppServer("Consulta", A{});
  ASSERT_TRUE(next.ok()) << next.error->message;
  EXPECT_EQ(next.value, Variant("feito"));
  EXPECT_EQ(peer.log(), (std::vector<std::string>{"hello ALICE", "call 1 Grava", "hello ALICE", "call 1 Consulta"}));
}

TEST_F(SocketConnectionFaultTest, ATimedOutCallIsNotSentAgain) {
  int calls = 0;
  ScriptedPeer peer(WelcomeThen([&](const rpc::CallRequest& c) {
    if (++calls == 1) return Answer{};
    return Answer{Frame(rpc::Result{c.id, Variant("feito")})};
  }));
  kit::SocketConnection c;
  Configure(c, peer.port());

  kit::ServerResult slow = c.AppServer("Grava", A{});
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error->message, ConnectionText(peer.port(), "o servidor não respondeu a tempo") + " " +
                                     NotResent(peer.port(), "Grava"));
  EXPECT_FALSE(c.Connected());
  EXPECT_TRUE(c.AppServer("Consulta", A{}).ok());
  EXPECT_EQ(peer.log(), (std::vector<std::string>{"hello ALICE", "call 1 Grava", "hello ALICE", "call 1 Consulta"}));
}

// A write the contract knows carries a key of its own, 128 random bits; a
// call answered try_again is sent again with that same key, a few times and
// no more; a read carries no key.
TEST_F(SocketConnectionFaultTest, AWriteAnsweredTryAgainIsSentAgainWithItsOwnKey) {
  std::mutex mutex;
  std::vector<std::string> sent;
  int refusals = 2;
  ScriptedPeer peer(WelcomeThen([&](const rpc::CallRequest& c) {
    std::lock_guard lock(mutex);
    sent.push_back(c.method + " " + c.key);
    if (refusals-- > 0) return Answer{Frame(rpc::MakeError(c.id, rpc::ErrorCode::TryAgain, ""))};
    return Answer{Frame(rpc::Result{c.id, Variant(A{nullptr, "ALICE"})})};
  }));
  kit::SocketConnection c;
  Configure(c, peer.port());
  c.ServerName = rpc::contract::kRetMan;
  const A lock{"0001", "", "1", "A", "P", "ALICE", "EDICAO"};
  ASSERT_TRUE(c.AppServer("SetAcaoRetiradaOp", lock).ok());
  ASSERT_TRUE(c.AppServer("SetAcaoRetiradaOp", lock).ok());
  ASSERT_TRUE(c.AppServer("GetOperador", A{"ALICE"}).ok());
  std::lock_guard l(mutex);
  ASSERT_EQ(sent.size(), 5u);
  const std::string first = sent[0].substr(sent[0].find(' ') + 1);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
  EXPECT_EQ(sent[1], sent[0]);
  EXPECT_EQ(sent[2], sent[0]);
  EXPECT_NE(sent[3], sent[0]);  // another logical call, another key
  EXPECT_EQ(sent[4], "GetOperador ");

  refusals = 100;
  sent.clear();
  mutex.unlock();
  kit::ServerResult r = c.AppServer("SetAcaoRetiradaOp", lock);
  mutex.lock();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, rpc::ErrorCode::TryAgain);
  EXPECT_EQ(sent.size(), 4u);  // the first send and three more
}

TEST_F(SocketConnectionFaultTest, AConnectionTheServerClosedIsOpenedAgainBeforeTheCall) {
  // The server closes each session right after answering its first call.
  ScriptedPeer peer(WelcomeThen([](const rpc::CallRequest& c) {
    return Answer{Frame(rpc::Result{c.id, Variant(c.method)}), true};
  }));
  kit::SocketConnection c;
  Configure(c, peer.port());
  ASSERT_TRUE(c.AppServer("Um", A{}).ok());
  std::this_thread::sleep_for(50ms);
  kit::ServerResult r = c.AppServer("Dois", A{});
  ASSERT_TRUE(r.ok()) << r.error->message;
  EXPECT_EQ(r.value, Variant("Dois"));
  EXPECT_EQ(peer.log(), (std::vector<std::string>{"hello ALICE", "call 1 Um", "hello ALICE", "call 1 Dois"}));
}

}  // namespace
