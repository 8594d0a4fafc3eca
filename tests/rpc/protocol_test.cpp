// The wire against the real Service over loopback: handshake, refusals of
// bad input, independence of sessions, and the order edit lock between two
// connections.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "kit/net/channel.h"
#include "server/db/database.h"
#include "server/db/transaction.h"
#include "server_fixture.h"

namespace rpctest {
namespace {

using kit::Variant;
using A = kit::Variant::Array;


// Builds the wire form of a call with an id chosen by the test, for use with RawClient.
// kit::Channel takes no id from its caller.
Variant CallMsg(std::int64_t id, std::string module, std::string method, A args) {
  return rpc::ToVariant(rpc::ClientMessage(rpc::CallRequest{id, std::move(module), std::move(method), Variant(std::move(args))}));
}

// The seven arguments go by position. The third is the order and the sixth the operator, which
// must be the one the session logged in as.
A LockArgs(const Operator& op, const char* action) { return {"0001", "1", kLockedOrder, "A", "MP001", op.code, action}; }


class ProtocolTest : public ServerFixture {
 protected:
  // A fresh session can still log in and be answered: nothing above broke
  // or blocked the server.
  void ExpectServerStillServes() {
    kit::Channel c;
    // Open throws when the login is refused, so a server that no longer accepts sessions fails the
    // test here, before the ping and the call.
    c.Open("127.0.0.1", port(), HelloOf(kBruno));
    c.Ping();
    auto r = c.Call(kRetMan, "SetAcaoRetiradaOp", Variant(LockArgs(kBruno, "DELETE")));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error->message);
  }
};

TEST_F(ProtocolTest, PasswordLoginAnswersSessionTicketAndServerTime) {
  kit::Channel c;
  rpc::Welcome w = c.Open("127.0.0.1", port(), HelloOf(kAlice));
  EXPECT_GT(w.session_id, 0);
  EXPECT_EQ(w.operator_code, "ALICE");
  EXPECT_EQ(w.operator_name, "Alice Amaral");
  EXPECT_EQ(w.ticket.size(), 64u);
  auto now = std::chrono::system_clock::now().time_since_epoch();
  // Converts Unix seconds to the day count that DateTime uses, in which 1970-01-01 is day 25569.
  // For example, 43200 seconds are 0.5 days and give 25569.5, noon of that day.
  double unix_days = std::chrono::duration<double>(now).count() / 86400.0 + 25569.0;
  // Local time is within a day of UTC.
  EXPECT_NEAR(w.server_time.days, unix_days, 1.0);

  // The ticket opens other sessions for the same operator, and issues none.
  kit::Channel second;
  // The password stays empty because a hello carries one secret or the other. The code goes out as
  // "alice" and comes back as "ALICE", so its case does not matter at login.
  rpc::Welcome w2 = second.Open("127.0.0.1", port(), {rpc::kProtocolVersion, "alice", {}, w.ticket});
  EXPECT_EQ(w2.operator_code, "ALICE");
  EXPECT_NE(w2.session_id, w.session_id);
  EXPECT_EQ(w2.ticket, "");
}

struct LoginCase {
  const char* name;
  rpc::Hello hello;
};

class LoginRefusalTest : public ProtocolTest, public testing::WithParamInterface<LoginCase> {};

// An unknown operator, a wrong password and a bad ticket must give the same code and text, so the
// answer does not tell which part was wrong.
TEST_P(LoginRefusalTest, AnswersLoginFailedAndCloses) {
  RawClient raw(port());
  raw.Send(rpc::ToVariant(rpc::ClientMessage(GetParam().hello)));
  rpc::Error e = ExpectError(raw.Receive());
  // A hello carries no id, so its refusal comes back with id 0.
  EXPECT_EQ(e.id, 0);
  EXPECT_EQ(e.code, rpc::ErrorCode::LoginFailed);
  EXPECT_EQ(e.message, "Operador ou senha inválidos.");
  // Receive gives nothing both on a timeout and on a closed socket; closed() is what proves that
  // the server hung up.
  EXPECT_FALSE(raw.Receive());
  EXPECT_TRUE(raw.closed());
}

// The forged ticket has 64 characters, the length of a real one, so it is not its size that gets
// it refused. The last case uses a password that is valid, but for Alice.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginRefusalTest,
    testing::Values(LoginCase{"WrongPassword", {rpc::kProtocolVersion, "ALICE", "bruno-senha-2", {}}},
                    LoginCase{"UnknownOperator", {rpc::kProtocolVersion, "NINGUEM", "alice-senha-1", {}}},
                    LoginCase{"ForgedTicket", {rpc::kProtocolVersion, "ALICE", {}, std::string(64, 'a')}},
                    LoginCase{"OtherOperatorsPassword", {rpc::kProtocolVersion, "BRUNO", "alice-senha-1", {}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolTest, ChannelReportsTheRefusal) {
  kit::Channel c;
  try {
    c.Open("127.0.0.1", port(), {rpc::kProtocolVersion, "ALICE", "errada", {}});
    FAIL() << "logged in";
  } catch (const kit::ChannelError& e) {
    // The channel turns the server's Error message into an exception with the same code and text,
    // and does not stay open after it.
    EXPECT_EQ(e.code(), rpc::ErrorCode::LoginFailed);
    EXPECT_STREQ(e.what(), "Operador ou senha inválidos.");
  }
  EXPECT_FALSE(c.IsOpen());
}

TEST_F(ProtocolTest, NothingButAHandshakeBeforeIt) {
  {
    RawClient raw(port());
    raw.Send(CallMsg(7, kRetMan, "GetOperador", {"ALICE"}));
    rpc::Error e = ExpectError(raw.Receive());
    // The refusal still carries the id of the call, even though the call was not run.
    EXPECT_EQ(e.id, 7);
    EXPECT_EQ(e.code, rpc::ErrorCode::NotLoggedIn);
    EXPECT_EQ(e.message, "Sessão não autenticada.");
    EXPECT_FALSE(raw.Receive());
    EXPECT_TRUE(raw.closed());
  }
  {
    RawClient raw(port());
    raw.Send(rpc::ToVariant(rpc::ClientMessage(rpc::Ping{1})));
    EXPECT_EQ(ExpectError(raw.Receive()).code, rpc::ErrorCode::NotLoggedIn);
    EXPECT_FALSE(raw.Receive());
    EXPECT_TRUE(raw.closed());
  }
  ExpectServerStillServes();
}

TEST_F(ProtocolTest, WrongProtocolVersionIsRefused) {
  RawClient raw(port());
  // The operator and password are right, so the Protocol code shows that the version alone is
  // enough to refuse the hello.
  raw.Send(rpc::ToVariant(rpc::ClientMessage(rpc::Hello{99, "ALICE", "alice-senha-1", {}})));
  rpc::Error e = ExpectError(raw.Receive());
  EXPECT_EQ(e.code, rpc::ErrorCode::Protocol);
  EXPECT_EQ(e.message, "Mensagem inválida: versão de protocolo 99 não suportada (o servidor usa 1)");
  EXPECT_FALSE(raw.Receive());
  EXPECT_TRUE(raw.closed());
}

TEST_F(ProtocolTest, OperatorArgumentNamingAnotherOperatorIsForbidden) {
  kit::Channel c;
  c.Open("127.0.0.1", port(), HelloOf(kAlice));
  // The session belongs to Alice while the sixth argument names Bruno. The server holds the
  // argument against the login and does not act for the operator named.
  auto r = c.Call(kRetMan, "SetAcaoRetiradaOp", Variant(LockArgs(kBruno, "EDICAO")));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, rpc::ErrorCode::Forbidden);
  EXPECT_EQ(r.error->message.rfind("Operação não permitida: ", 0), 0u) << r.error->message;
  // The session goes on after a refusal.
  EXPECT_TRUE(c.Call(kRetMan, "SetAcaoRetiradaOp", Variant(LockArgs(kAlice, "EDICAO"))).ok());
}

struct CallCase {
  const char* name;
  const char* module;
  const char* method;
  A args;
  rpc::ErrorCode code;
  const char* message;
};

class BadCallTest : public ProtocolTest, public testing::WithParamInterface<CallCase> {};

TEST_P(BadCallTest, GetsAClearErrorAndTheSessionGoesOn) {
  kit::Channel c;
  c.Open("127.0.0.1", port(), HelloOf(kAlice));
  const CallCase& k = GetParam();
  auto r = c.Call(k.module, k.method, Variant(k.args));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, k.code);
  EXPECT_EQ(r.error->message, k.message);
  // The ping uses the same channel, which shows that the bad call cost the caller neither the
  // session nor the connection.
  c.Ping();
  ExpectServerStillServes();
}

// Argument numbers in the texts count from 1, so the array in the order's place is "argumento 3".
// The text with a null character is built with an explicit length of 6, since a plain C string
// would end after "ALICE".
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCallTest,
    testing::Values(
        CallCase{"UnknownModule", "ZUL99999.rdmNada", "GetOperador", {"ALICE"}, rpc::ErrorCode::UnknownModule,
                 "Módulo remoto desconhecido: ZUL99999.rdmNada"},
        CallCase{"UnknownMethod", kRetMan, "ApagaTudo", {}, rpc::ErrorCode::UnknownMethod,
                 "Método desconhecido: ApagaTudo (ZUL47300.rdmRetMan)"},
        CallCase{"TooFewArguments", kRetMan, "SetAcaoRetiradaOp", {"0001"}, rpc::ErrorCode::BadArguments,
                 "Argumentos inválidos: SetAcaoRetiradaOp espera 7 argumentos e recebeu 1"},
        CallCase{"WrongArgumentType", kRetMan, "SetAcaoRetiradaOp", {"0001", "1", A{}, "001", "MP", "ALICE", "EDICAO"},
                 rpc::ErrorCode::BadArguments,
                 "Argumentos inválidos: SetAcaoRetiradaOp: argumento 3 (NRORDPROD) deve ser texto, recebeu array"},
        CallCase{"NulInsideAText", kRetMan, "GetOperador", {std::string("ALICE\0", 6)}, rpc::ErrorCode::BadArguments,
                 "Argumentos inválidos: GetOperador: argumento 1 (CDOPERADOR) contém o caractere nulo"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolTest, MalformedMessagesAreAnsweredAndTheConnectionStays) {
  RawClient raw(port());
  raw.SendHello(kAlice);
  ASSERT_TRUE(raw.Receive());

  // Not MessagePack at all.
  std::string garbage;
  // The frame itself is well formed and just its body is unreadable. The server therefore knows
  // where the next frame starts, and can answer and carry on with the same connection.
  rpc::AppendFrame(garbage, std::string_view("\xc1\xc1", 2));
  raw.SendBytes(garbage);
  rpc::Error e = ExpectError(raw.Receive());
  // No id could be read from the body, so the error carries 0.
  EXPECT_EQ(e.id, 0);
  EXPECT_EQ(e.code, rpc::ErrorCode::Protocol);
  EXPECT_EQ(e.message.rfind("Mensagem inválida: conteúdo ilegível (", 0), 0u) << e.message;

  // A call of the wrong shape still gets its own id back.
  raw.Send(Variant(A{"call", 5, kRetMan, "GetOperador", "ALICE"}));
  e = ExpectError(raw.Receive());
  EXPECT_EQ(e.id, 5);
  EXPECT_EQ(e.message, "Mensagem inválida: \"call\": argumentos deve ser um array");

  raw.Send(Variant(A{"shutdown"}));
  e = ExpectError(raw.Receive());
  EXPECT_EQ(e.message, "Mensagem inválida: tipo de mensagem desconhecido \"shutdown\"");

  // A second hello on a live session.
  raw.SendHello(kBruno);
  e = ExpectError(raw.Receive());
  // The second hello has good credentials, so what is refused is its place in the conversation. It
  // does not replace Alice's session with Bruno's.
  EXPECT_EQ(e.message, "Mensagem inválida: sessão já iniciada nesta conexão");

  // The ping comes last to show that four refusals in a row left the connection usable.
  raw.Send(rpc::ToVariant(rpc::ClientMessage(rpc::Ping{9})));
  auto pong = raw.Receive();
  ASSERT_TRUE(pong);
  ASSERT_TRUE(std::holds_alternative<rpc::Pong>(*pong));
  EXPECT_EQ(std::get<rpc::Pong>(*pong).id, 9);
}

TEST_F(ProtocolTest, OversizedFrameIsRefusedAndClosed) {
  RawClient raw(port());
  raw.SendHello(kAlice);
  ASSERT_TRUE(raw.Receive());
  // Announces 2 GiB; nothing more follows, so a server that waited for the
  // body (or tried to allocate it) would not answer.
  raw.SendBytes(std::string("\x80\x00\x00\x00", 4));
  rpc::Error e = ExpectError(raw.Receive());
  EXPECT_EQ(e.code, rpc::ErrorCode::Protocol);
  // The first four bytes of a frame are its length, highest byte first: 80 00 00 00 is 2147483648,
  // above the cap of 16777216 (16 MiB). Unlike a frame with a bad body, this one ends the
  // connection.
  EXPECT_EQ(e.message, "Mensagem inválida: quadro de 2147483648 bytes acima do limite de 16777216");
  EXPECT_FALSE(raw.Receive());
  EXPECT_TRUE(raw.closed());
  ExpectServerStillServes();
}

TEST_F(ProtocolTest, BeforeTheHandshakeOnlyAHelloSizedFrameIsTaken) {
  {
    // 1 MiB announced by a peer that has not authenticated: refused at once.
    RawClient raw(port());
    // The bytes 00 10 00 00 announce 1048576, which is over the 4096 allowed before login though
    // well under the 16777216 allowed after it.
    raw.SendBytes(std::string("\x00\x10\x00\x00", 4));
    rpc::Error e = ExpectError(raw.Receive());
    EXPECT_EQ(e.code, rpc::ErrorCode::Protocol);
    EXPECT_EQ(e.message, "Mensagem inválida: quadro de 1048576 bytes acima do limite de 4096");
    EXPECT_FALSE(raw.Receive());
    EXPECT_TRUE(raw.closed());
  }
  {
    // The longest hello the protocol allows still fits; after the welcome a
    // frame may be as large as the server's cap.
    RawClient raw(port());
    // LoginFailed is the wanted outcome: it shows that the frame passed the size check and was
    // parsed, and that just the credentials were turned down. If kMaxName or kMaxSecret grows, the
    // limit before login has to leave room for it.
    raw.Send(rpc::ToVariant(rpc::ClientMessage(rpc::Hello{rpc::kProtocolVersion, std::string(rpc::kMaxName, 'A'),
                                                          std::string(rpc::kMaxSecret, 'x'), {}})));
    EXPECT_EQ(ExpectError(raw.Receive()).code, rpc::ErrorCode::LoginFailed);
  }
  RawClient raw(port());
  raw.SendHello(kAlice);
  ASSERT_TRUE(raw.Receive());
  // The text alone is 100000 bytes, far over the limit before login. An error with id 3 about the
  // argument's length means the whole frame was read and decoded first.
  raw.Send(CallMsg(3, kRetMan, "GetParamMaf", {std::string(100000, 'x')}));
  rpc::Error e = ExpectError(raw.Receive());
  EXPECT_EQ(e.id, 3);
  EXPECT_EQ(e.message, "Argumentos inválidos: GetParamMaf: argumento 1 (CDFILIAL) longo demais");
  ExpectServerStillServes();
}

TEST_F(ProtocolTest, TruncatedFrameFromAClientThatLeavesHurtsNoOne) {
  {
    RawClient raw(port());
    raw.SendHello(kAlice);
    ASSERT_TRUE(raw.Receive());
    std::string frame;
    rpc::AppendFrame(frame, CallMsg(1, kRetMan, "SetAcaoRetiradaOp", LockArgs(kAlice, "EDICAO")));
    // Half a frame is sent and then the end of the block closes the socket, so the server meets
    // the end of the stream in the middle of a body.
    raw.SendBytes(frame.substr(0, frame.size() / 2));
  }
  ExpectServerStillServes();
  // Zero means that the server let go of the abandoned connection as well as the one just used for
  // the check.
  EXPECT_TRUE(WaitForConnections(0));
}

TEST_F(ProtocolTest, ASlowClientDoesNotBlockOthers) {
  // One client sits on half a frame; another logs in and calls meanwhile.
  RawClient slow(port());
  slow.SendHello(kAlice);
  ASSERT_TRUE(slow.Receive());
  std::string frame;
  rpc::AppendFrame(frame, CallMsg(1, kRetMan, "SetAcaoRetiradaOp", LockArgs(kAlice, "EDICAO")));
  // Ten bytes are the four of the length and six of the body, so the server knows how much is
  // still to come and has to wait for it.
  slow.SendBytes(frame.substr(0, 10));
  ExpectServerStillServes();
  // The slow one finishes its frame and is answered in turn.
  slow.SendBytes(frame.substr(10));
  auto r = slow.Receive();
  ASSERT_TRUE(r);
  ASSERT_TRUE(std::holds_alternative<rpc::Result>(*r)) << rpc::ToVariant(*r).ToDebugString();
}

TEST_F(ProtocolTest, CallsOfOneConnectionAreAnsweredInOrder) {
  RawClient raw(port());
  raw.SendHello(kAlice);
  ASSERT_TRUE(raw.Receive());
  std::string batch;
  // Odd ids are lock calls, which need the database, and even ids are pings. A ping answered as
  // soon as it was read could overtake the call before it, for example 2 before 1, and the loop
  // below would see it.
  for (int id = 1; id <= 20; ++id)
    rpc::AppendFrame(batch, id % 2 ? CallMsg(id, kRetMan, "SetAcaoRetiradaOp", LockArgs(kAlice, "EDICAO"))
                                   : rpc::ToVariant(rpc::ClientMessage(rpc::Ping{id})));
  raw.SendBytes(batch);
  for (int id = 1; id <= 20; ++id) {
    auto m = raw.Receive();
    ASSERT_TRUE(m) << id;
    // A message type without an id field, such as Welcome, gives -1, which matches no id from 1 to
    // 20.
    std::int64_t got = std::visit([](const auto& x) -> std::int64_t {
      if constexpr (requires { x.id; }) return x.id;
      return -1;
    }, *m);
    EXPECT_EQ(got, id);
  }
}

TEST_F(ProtocolTest, HandshakeTimeoutClosesASilentConnection) {
  // Options are handed over when a listener is created, so a changed timeout needs a stop and a
  // new start.
  StopListener();
  options_.handshake_timeout = std::chrono::milliseconds(100);
  StartListener();
  RawClient raw(port());
  // The limit of 5 seconds is far above the 100 ms timeout, so a slow machine still sees the
  // server's close and not the end of the wait.
  EXPECT_FALSE(raw.Receive(std::chrono::seconds(5)));
  EXPECT_TRUE(raw.closed());
  ExpectServerStillServes();
}

TEST_F(ProtocolTest, IdleSessionIsClosedAndItsLockFreed) {
  StopListener();
  options_.idle_timeout = std::chrono::milliseconds(200);
  StartListener();
  kit::Channel alice;
  alice.Open("127.0.0.1", port(), HelloOf(kAlice));
  ASSERT_TRUE(alice.Call(kRetMan, "SetAcaoRetiradaOp", Variant(LockArgs(kAlice, "EDICAO"))).ok());
  // Alice's channel object is still there and has not been closed on this side, so the count can
  // reach zero only through the server's idle timeout.
  ASSERT_TRUE(WaitForConnections(0));
  EXPECT_FALSE(alice.Alive());
  kit::Channel bruno;
  bruno.Open("127.0.0.1", port(), HelloOf(kBruno));
  auto r = bruno.Call(kRetMan, "SetAcaoRetiradaOp", Variant(LockArgs(kBruno, "EDICAO")));
  ASSERT_TRUE(r.ok());
  // The null in first place means that the lock was granted, and the second element names its
  // holder.
  EXPECT_EQ(r.value, Variant(A{nullptr, "Bruno Barros"}));
}

TEST_F(ProtocolTest, TwoSessionsCompeteForOneOrdersLock) {
  kit::Channel alice, bruno;
  alice.Open("127.0.0.1", port(), HelloOf(kAlice));
  bruno.Open("127.0.0.1", port(), HelloOf(kBruno));

  auto first = alice.Call(kRetMan, "SetAcaoRetiradaOp", Variant(LockArgs(kAlice, "EDICAO")));
  ASSERT_TRUE(first.ok()) << first.error->message;
  EXPECT_EQ(first.value, Variant(A{nullptr, "Alice Amaral"}));

  auto refused = bruno.Call(kRetMan, "SetAcaoRetiradaOp", Variant(LockArgs(kBruno, "EDICAO")));
  ASSERT_TRUE(refused.ok());
  // An order held by someone else is an ordinary result, not an Error: the first element says it
  // is blocked and the second by whom.
  EXPECT_EQ(refused.value, Variant(A{"OP_BLOQ", "Alice Amaral"}));

  // Alice's connection goes away: her session ends and the lock with it.
  alice.Close();
  // One connection is left, Bruno's. Without this wait his call could arrive before the server has
  // ended Alice's session, and would still be answered OP_BLOQ.
  ASSERT_TRUE(WaitForConnections(1));
  auto taken = bruno.Call(kRetMan, "SetAcaoRetiradaOp", Variant(LockArgs(kBruno, "EDICAO")));
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(taken.value, Variant(A{nullptr, "Bruno Barros"}));
}

// Each client locks an order of its own, so none can block another although the sixteen share two
// operators. An answer sent to the wrong session could show the wrong name.
TEST_F(ProtocolTest, ManySessionsAtOnceEachGetTheirOwnAnswers) {
  constexpr int kClients = 16;
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] {
      kit::Channel c;
      const Operator& op = i % 2 ? kAlice : kBruno;
      c.Open("127.0.0.1", port(), HelloOf(op));
      bool all = true;
      // The same session asks for the same lock twenty times and must get it each time, so a
      // holder is not blocked by its own lock.
      for (int k = 0; k < 20; ++k) {
        A args{"0001", "1", ClientOrder(i), "A", "MP", op.code, "EDICAO"};
        auto r = c.Call(kRetMan, "SetAcaoRetiradaOp", Variant(args));
        all = all && r.ok() && r.value == Variant(A{nullptr, op.name});
      }
      if (all) ++good;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), kClients);
}

// Threads of this process, as the kernel counts them.
int ProcessThreads() {
  // "Threads:" has 8 characters, so substr(8) leaves the number, and stoi skips the blanks before
  // it. The result is -1 when the file or the line is not there.
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// Calls that keep every network thread waiting hold no other call back: one
// more thread is started for the sockets while they wait, and the extra
// threads stop once the server is quiet again.
TEST_F(ProtocolTest, CallsBlockingEveryThreadHoldNoOtherCallBackAndTheExtraThreadsStopLater) {
  StopListener();
  options_.threads = 8;  // two at rest
  StartListener();
  kit::Channel reader;
  reader.Open("127.0.0.1", port(), HelloOf(kBruno));
  // Taken once the reader is connected and before the writers exist. It counts the threads of the
  // test and of the server together, as both run in this process.
  const int at_rest = ProcessThreads();

  // The writers' turn of the file held from outside: every save waits for it.
  auto outside = server::db::Open(db_);
  // Kept behind a pointer and released by the Commit further down. Until then the writers' calls
  // cannot finish, whatever the speed of the machine.
  auto held = std::make_unique<server::db::Transaction>(*outside, true);
  constexpr int kWriters = 3;
  std::atomic<int> saved{0};
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i)
    writers.emplace_back([&, i] {
      kit::Channel c;
      c.Open("127.0.0.1", port(), HelloOf(kAlice));
      A args{"0001", "1", ClientOrder(i), "A", "MP", kAlice.code, "EDICAO"};
      if (c.Call(kRetMan, "SetAcaoRetiradaOp", Variant(args)).ok()) ++saved;
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the saves are waiting
  EXPECT_EQ(0, saved.load());

  const auto asked = std::chrono::steady_clock::now();
  // The read comes on a connection that was open before the writers came, so it needs a free
  // network thread but not the writers' turn.
  auto r = reader.Call(kRetMan, "GetOperador", Variant(A{kBruno.code}));
  const auto waited = std::chrono::steady_clock::now() - asked;
  EXPECT_TRUE(r.ok());
  EXPECT_LT(waited, std::chrono::milliseconds(500)) << "a read waited behind the blocked saves";
  EXPECT_EQ(0, saved.load());
  // The three writer threads of the test are part of the count too, so it has to go past them to
  // show that more were started.
  EXPECT_GT(ProcessThreads(), at_rest + kWriters);  // the writers' calls each hold a thread

  // The writers must be joined before the last count, or their own threads would be taken for
  // extra ones of the server.
  held->Commit();
  for (auto& t : writers) t.join();
  EXPECT_EQ(kWriters, saved.load());

  // Quiet for two seconds, then each call's end lets one extra thread go.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The calls here are needed, not just the wait, because a thread can stop at the end of a call.
  // The limit of 5 seconds makes a thread that never stops a failed check, not a test that hangs.
  while (ProcessThreads() > at_rest && std::chrono::steady_clock::now() < until) {
    EXPECT_TRUE(reader.Call(kRetMan, "GetOperador", Variant(A{kBruno.code})).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_LE(ProcessThreads(), at_rest);
}

}  // namespace
}  // namespace rpctest
