// The real server over loopback against a hostile peer: forged log lines,
// frames that announce more than they carry, guessing and flooding.

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <memory>
#include <vector>
#include <regex>
#include <sstream>

#include "kit/net/channel.h"
#include "server/auth/password.h"
#include "server/net/log_format.h"
#include "server_fixture.h"

namespace rpctest {
namespace {

using kit::Variant;
using A = kit::Variant::Array;



class HardeningTest : public ServerFixture {
 protected:
  void ExpectServerStillServes() {
    kit::Channel c;
    c.Open("127.0.0.1", port(), HelloOf(kBruno));
    auto r = c.Call(kRetMan, "GetOperador", Variant(A{"BRUNO"}));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error->message);
  }
};

// The log as retman-server lays it out, captured for one test.
class CapturedLog {
 public:
  CapturedLog() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
    sink->set_formatter(server::net::EscapingFormatter("%v"));
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("", sink));
  }
  ~CapturedLog() { spdlog::set_default_logger(previous_); }
  std::string Raw() const { return out_.str(); }
  // Numbers vary from run to run (ports, ids): the text without them.
  std::string Text() const { return std::regex_replace(out_.str(), std::regex("[0-9]+"), "#"); }

 private:
  std::ostringstream out_;
  std::shared_ptr<spdlog::logger> previous_;
};

TEST_F(HardeningTest, ALineBreakInTheOperatorCodeWritesNoLineOfItsOwn) {
  CapturedLog log;
  {
    RawClient raw(port());
    raw.Send(rpc::ToVariant(rpc::ClientMessage(
        rpc::Hello{rpc::kProtocolVersion, "X\nsession 1 opened for ALICE\r\x1b[2K", "senha", {}})));
    EXPECT_EQ(ExpectError(raw.Receive()).code, rpc::ErrorCode::LoginFailed);
  }
  EXPECT_TRUE(WaitForConnections(0));
  EXPECT_EQ("connection # from #.#.#.#:# opened\n"
            "connection # from #.#.#.#:#: login of operator \"X\\nsession # opened for ALICE\\r\\x#b[#K\" refused\n"
            "connection # from #.#.#.#:# closed (closed after a refusal)\n",
            log.Text());
}

TEST_F(HardeningTest, ALineBreakInAnAuthorisationKeyWritesNoLineOfItsOwn) {
  CapturedLog log;
  {
    kit::Channel c;
    c.Open("127.0.0.1", port(), HelloOf(kAlice));
    auto r = c.Call("Kor.rdmAutoriza", "Autoriza", Variant(A{1, "ROTINA", "0001\nsession 2 of BRUNO ended"}));
    ASSERT_TRUE(r.ok()) << r.error->message;
  }
  EXPECT_TRUE(WaitForConnections(0));
  const std::string text = log.Text();
  EXPECT_NE(text.find("authorisation ROTINA for ALICE key #\\nsession # of BRUNO ended by ALICE (confirmed by -): S "
                      "Rotina sem regra de autorização.\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("\nsession # of BRUNO ended"), std::string::npos) << text;
}

TEST(LogEscapeTest, ControlCharactersAndInvalidUtf8AreWrittenAsEscapes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"ação ✓ 𝄞", "ação ✓ 𝄞"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"cut \xc3", "cut \\xc3"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"c1 \xc2\x85", "c1 \xc2\x85"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, server::net::EscapeForLog(c.in)) << c.in;
}

TEST_F(HardeningTest, AMethodNameThatIsNoTextIsNotEchoedBack) {
  kit::Channel c;
  c.Open("127.0.0.1", port(), HelloOf(kAlice));
  auto r = c.Call(kRetMan, "Get\xff\n\xfeOperador", Variant(A{"ALICE"}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, rpc::ErrorCode::UnknownMethod);
  EXPECT_EQ(r.error->message, "Método desconhecido: (nome que não é um texto UTF-8 válido) (ZUL47300.rdmRetMan)");
  r = c.Call("ZUL\xff.rdm", "GetOperador", Variant(A{"ALICE"}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, rpc::ErrorCode::UnknownModule);
  EXPECT_EQ(r.error->message, "Módulo remoto desconhecido: (nome que não é um texto UTF-8 válido)");

  RawClient raw(port());
  raw.SendHello(kAlice);
  ASSERT_TRUE(raw.Receive());
  raw.Send(Variant(A{"\xc3\x28quit"}));
  EXPECT_EQ(ExpectError(raw.Receive()).message, "Mensagem inválida: tipo de mensagem desconhecido");
}

// A line of /proc/self/status in bytes ("VmPeak", "VmHWM").
std::size_t StatusBytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
  ADD_FAILURE() << key << " not in /proc/self/status";
  return 0;
}

std::string Header(std::uint32_t n) {
  std::string h(4, '\0');
  for (int i = 0; i < 4; ++i) h[i] = static_cast<char>((n >> (24 - 8 * i)) & 0xff);
  return h;
}

// Twelve nested arrays, each announcing 3,999,999 items, in 61 bytes.
std::string NestedAnnouncements() {
  std::string body;
  for (int i = 0; i < 12; ++i) body += std::string("\xdd\x00\x3d\x08\xff", 5);
  body += '\xc0';
  return body;
}

TEST(BoundedDecodeTest, NoCountIsBelievedBeyondTheBytesLeft) {
  using kit::codec::Decode;
  using kit::codec::DecodeError;
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"nested announcements", NestedAnnouncements(), "malformed data: an array of 3999999 items in 56 bytes"},
      {"array32 count", std::string("\xdd\xff\xff\xff\xff\xc0", 6), "malformed data: an array of 4294967295 items in 1 bytes"},
      {"array16 count", std::string("\xdc\x00\x03\xc0\xc0", 5), "malformed data: an array of 3 items in 2 bytes"},
      {"rows of a packet",
       std::string("\xc7\x0b\x02\x95\x01\x90\xdd\x00\x3d\x08\xff\x90\x90\x90", 14),
       "malformed data packet: an array of 3999999 items in 3 bytes"},
  };
  for (const Case& c : cases) {
    try {
      Decode(c.bytes);
      ADD_FAILURE() << c.name << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_STREQ(c.error, e.what()) << c.name;
    }
  }
  EXPECT_EQ(61u, NestedAnnouncements().size());
}

TEST(BoundedDecodeTest, WhatADocumentBuildsIsAFixedMultipleOfItsSize) {
  // 100,000 empty arrays: 100 KB of input that would build far more.
  std::string flood = std::string("\xdd\x00\x01\x86\xa0", 5) + std::string(100000, '\x90');
  kit::codec::Limits tight;
  tight.max_expansion = 48;
  tight.expansion_slack = 0;
  try {
    kit::codec::Decode(flood, tight);
    ADD_FAILURE() << "decoded";
  } catch (const kit::codec::DecodeError& e) {
    EXPECT_STREQ("too much memory for the size of the data", e.what());
  }
  // The same count of nils, a variant each, is within the bound.
  std::string nils = std::string("\xdd\x00\x01\x86\xa0", 5) + std::string(100000, '\xc0');
  EXPECT_EQ(100000u, kit::codec::Decode(nils, tight).size());
}

TEST_F(HardeningTest, AnUnauthenticatedFrameOfNestedAnnouncementsReservesNothing) {
  // Served once first, so that the threads' malloc arenas (64 MiB of
  // address space each) are already counted.
  ExpectServerStillServes();
  const std::size_t peak = StatusBytes("VmPeak");
  RawClient raw(port());
  const std::string body = NestedAnnouncements();
  raw.SendBytes(Header(static_cast<std::uint32_t>(body.size())) + body);
  rpc::Error e = ExpectError(raw.Receive());
  EXPECT_EQ(e.code, rpc::ErrorCode::Protocol);
  EXPECT_EQ(e.message,
            "Mensagem inválida: conteúdo ilegível (malformed data: an array of 3999999 items in 56 bytes)");
  EXPECT_FALSE(raw.Receive());
  EXPECT_TRUE(raw.closed());
  EXPECT_LT(StatusBytes("VmPeak"), peak + (256u << 20));
  ExpectServerStillServes();
}

TEST_F(HardeningTest, FourMillionArgumentsAreRefusedBeforeTheyAreBuilt) {
  RawClient raw(port());
  raw.SendHello(kAlice);
  ASSERT_TRUE(raw.Receive());
  // ["call", 1, M, "GetParamMaf", [nil] * 4,000,000]
  std::string body = "\x95\xa4" "call" "\x01";
  body += static_cast<char>(0xa0 + std::string_view(kRetMan).size());
  body += kRetMan;
  body += "\xab" "GetParamMaf";
  body += std::string("\xdd\x00\x3d\x09\x00", 5);
  body += std::string(4000000, '\xc0');
  const std::size_t peak = StatusBytes("VmHWM");
  raw.SendBytes(Header(static_cast<std::uint32_t>(body.size())) + body);
  rpc::Error e = ExpectError(raw.Receive(std::chrono::seconds(20)));
  EXPECT_EQ(e.id, 1);
  EXPECT_EQ(e.code, rpc::ErrorCode::BadArguments);
  EXPECT_EQ(e.message, "Argumentos inválidos: GetParamMaf espera 1 argumentos e recebeu 4000000");
  // The frame itself is buffered (and copied by this test); no variant of
  // its four million arguments is.
  EXPECT_LT(StatusBytes("VmHWM"), peak + (48u << 20));
  // The session goes on.
  raw.Send(rpc::ToVariant(rpc::ClientMessage(rpc::Ping{2})));
  auto pong = raw.Receive();
  ASSERT_TRUE(pong && std::holds_alternative<rpc::Pong>(*pong));
  ExpectServerStillServes();
}

// Idle sockets that never log in cannot fill the connection cap: they have a
// budget of their own, and the oldest of them makes room for a newcomer.
TEST_F(HardeningTest, IdleAnonymousSocketsKeepNoLoginOut) {
  StopListener();
  options_.max_connections = 16;
  options_.max_handshakes = 6;
  options_.max_handshakes_per_address = 4;
  StartListener();
  kit::Channel before;
  before.Open("127.0.0.1", port(), HelloOf(kAlice));

  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 40; ++i) idle.push_back(std::make_unique<RawClient>(port()));
  // Past the address's budget only the newest four are left waiting.
  int closed = 0;
  for (int i = 0; i < 36; ++i) {
    idle[i]->Receive(std::chrono::seconds(2));
    closed += idle[i]->closed();
  }
  EXPECT_EQ(36, closed);
  ASSERT_TRUE(WaitForConnections(5));  // the session and four waiting

  // New logins and the session's calls go through the flood.
  for (int i = 0; i < 3; ++i) ExpectServerStillServes();
  auto r = before.Call(kRetMan, "GetOperador", Variant(A{"ALICE"}));
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error->message);
}

// A session pipelining calls without reading its answers is served a few
// calls at a time, with the other connections' work in between: another
// session's call is not queued behind all of them.
TEST_F(HardeningTest, APipeliningSessionIsServedInTurns) {
  StopListener();
  options_.threads = 1;  // one thread: the order of service is the log's order
  StartListener();
  RawClient flood(port()), other(port());
  flood.SendHello(kAlice);
  auto w = flood.Receive();
  ASSERT_TRUE(w && std::holds_alternative<rpc::Welcome>(*w));
  const std::int64_t flood_session = std::get<rpc::Welcome>(*w).session_id;
  other.SendHello(kBruno);
  ASSERT_TRUE(other.Receive());

  CapturedLog log;
  spdlog::set_level(spdlog::level::debug);
  // Many more calls than a scheduling hiccup of the test can let the server
  // serve before the other session's call arrives: served in turns, that
  // call waits for a few of them; first come, first served, for all.
  constexpr int kCalls = 20000;
  std::string calls;
  for (int i = 1; i <= kCalls; ++i)
    rpc::AppendFrame(calls, rpc::ToVariant(rpc::ClientMessage(rpc::CallRequest{
                                i, kRetMan, "GetOperador", Variant(A{"ALICE"})})));
  flood.SendBytes(calls);
  other.Send(rpc::ToVariant(rpc::ClientMessage(rpc::CallRequest{1, kRetMan, "GetOperador", Variant(A{"BRUNO"})})));
  auto answer = other.Receive(std::chrono::seconds(20));
  ASSERT_TRUE(answer && std::holds_alternative<rpc::Result>(*answer));
  // Let the flood finish before the log is read.
  int answered = 0;
  while (answered < kCalls && flood.Receive(std::chrono::seconds(20))) ++answered;
  EXPECT_EQ(kCalls, answered);
  spdlog::set_level(spdlog::level::info);

  // How many of the flood's calls were served before the other session's.
  std::istringstream lines(log.Raw());
  const std::string flood_prefix = "session " + std::to_string(flood_session) + ": ";
  int before = -1, flood_served = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(".GetOperador ok in ") == std::string::npos) continue;
    if (line.rfind(flood_prefix, 0) == 0)
      ++flood_served;
    else if (before < 0)
      before = flood_served;
  }
  EXPECT_EQ(kCalls, flood_served);
  EXPECT_GE(before, 0);
  EXPECT_LT(before, kCalls / 10) << "the other session's call waited for " << before << " of the flood's";
}

// Over the wire: guesses are held back, then lock the operator out, the
// right password included, while a session already open goes on; an
// unknown operator costs the same password check as a known one.
TEST_F(HardeningTest, GuessingOverTheWireIsThrottledAndUnknownOperatorsAreChecked) {
  StopListener();
  server::ServiceOptions o;
  o.throttle.free_failures = 1;
  o.throttle.base_delay_seconds = 600;
  o.throttle.lockout_failures = 3;
  o.throttle.peer_free_failures = 100;
  o.throttle.peer_lockout_failures = 100;
  service_ = server::MakeService(db_, o);
  StartListener();
  kit::Channel open;
  open.Open("127.0.0.1", port(), HelloOf(kBruno));

  auto login = [&](const char* op, const char* password) {
    const auto checks = server::auth::PasswordChecks();
    RawClient raw(port());
    raw.Send(rpc::ToVariant(rpc::ClientMessage(rpc::Hello{rpc::kProtocolVersion, op, password, {}})));
    auto m = raw.Receive();
    std::string out = !m ? "no answer"
                      : std::holds_alternative<rpc::Welcome>(*m)
                          ? "welcome"
                          : std::string(rpc::WireName(std::get<rpc::Error>(*m).code));
    return out + (server::auth::PasswordChecks() > checks ? " (checked)" : "");
  };
  std::string steps;
  steps += login("NINGUEM", "x") + "\n";         // unknown: checked all the same
  steps += login("ALICE", "errada") + "\n";      // free
  steps += login("ALICE", "errada") + "\n";      // checked; the next waits 600 s
  steps += login("ALICE", kAlice.password) + "\n";  // held back, and told so
  EXPECT_EQ("login_failed (checked)\nlogin_failed (checked)\nlogin_failed (checked)\nforbidden\n", steps);
  EXPECT_EQ("welcome (checked)", login("BRUNO", "bruno-senha-2"));
  auto r = open.Call(kRetMan, "GetOperador", Variant(A{"BRUNO"}));
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error->message);
}

}  // namespace
}  // namespace rpctest
