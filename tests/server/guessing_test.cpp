// Password guessing against a retman-server over loopback: hellos sent all
// at once, what a held-back operator is told, and the in-session check of
// another operator's password.

#include <atomic>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kit/rpc/message.h"
#include "process_test.h"

namespace server::testing {
namespace {

using A = kit::Variant::Array;

// Only the lock-out acts (no delays between checks): ten failures of a code
// lock it for 900 s.
const std::vector<std::string> kLockOutOnly = {"--login-delay", "0", "--login-lockout-failures", "10",
                                               "--max-handshakes-per-address", "64"};

class GuessingTest : public ProcessTest {
 protected:
  // What the operator is shown for a hello: "ok" or the refusal's text,
  // with the seconds of a wait written "N".
  static std::string Hello(std::uint16_t port, const Login& who) {
    try {
      Open(port, who);
      return "ok";
    } catch (const kit::ChannelError& e) {
      return std::regex_replace(e.what(), std::regex("em [0-9]+ s"), "em N s");
    }
  }
};

// 32 hellos with wrong passwords at once: exactly as many checks run as
// the lock-out allows, the others are told they are held back, and so is
// the operator when he then types the right password.
TEST_P(GuessingTest, HellosSentTogetherRunNoMoreChecksThanTheLockOutAllows) {
  auto& server = Start("a", kLockOutOnly);
  const std::uint16_t port = server.WaitForPort();
  ASSERT_NE(0, port) << server.Log();
  std::atomic<int> ready{0};
  std::vector<std::string> seen(32);
  std::vector<std::thread> guessers;
  for (int i = 0; i < 32; ++i)
    guessers.emplace_back([&, i] {
      ++ready;
      while (ready < 32) std::this_thread::yield();
      seen[i] = Hello(port, {"ANA", "errada"});
    });
  for (auto& t : guessers) t.join();
  std::map<std::string, int> answers;
  for (const auto& s : seen) ++answers[s];
  const std::string held = "Operação não permitida: senhas do operador ANA bloqueadas por tentativas erradas; tente "
                           "de novo em N s";
  EXPECT_EQ((std::map<std::string, int>{{"Operador ou senha inválidos.", 10}, {held, 22}}), answers);
  // The server's own account: a check refused is logged without a wait.
  const std::string log = server.Log();
  const std::regex check("login refused for operator \"ANA\" from 127\\.0\\.0\\.1:[0-9]+\n");
  EXPECT_EQ(10, std::distance(std::sregex_iterator(log.begin(), log.end(), check), std::sregex_iterator())) << log;
  EXPECT_EQ(held, Hello(port, kAna));
  EXPECT_EQ("ok", Hello(port, kBeto));
}

// A code held back answers the same text whether it names an operator or
// not, and a code not held back the same as a wrong password: the text
// tells nothing more about which codes exist.
TEST_P(GuessingTest, AHeldBackCodeIsToldForHowLongWhetherItExistsOrNot) {
  auto& server = Start("a", kLockOutOnly);
  const std::uint16_t port = server.WaitForPort();
  ASSERT_NE(0, port) << server.Log();
  for (const char* code : {"ANA", "NINGUEM"})
    for (int i = 0; i < 10; ++i) ASSERT_EQ("Operador ou senha inválidos.", Hello(port, {code, "errada"})) << code << i;
  struct Case {
    Login who;
    const char* shown;
  } cases[] = {
      {kAna, "Operação não permitida: senhas do operador ANA bloqueadas por tentativas erradas; tente de novo em N s"},
      {{"ana", "errada"},
       "Operação não permitida: senhas do operador ANA bloqueadas por tentativas erradas; tente de novo em N s"},
      {{"NINGUEM", "ana1"},
       "Operação não permitida: senhas do operador NINGUEM bloqueadas por tentativas erradas; tente de novo em N s"},
      {{"BETO", "errada"}, "Operador ou senha inválidos."},
      {{"FULANO", "errada"}, "Operador ou senha inválidos."},
      {kBeto, "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown, Hello(port, c.who)) << c.who.op << "/" << c.who.password;
  EXPECT_NE(std::string::npos, server.Log().find("login refused for operator \"ANA\" from 127.0.0.1")) << server.Log();
}

// VerificaSenha of a code that names no operator costs a check and counts
// as one: ten wrong passwords lock an unknown code as they lock a real one.
TEST_P(GuessingTest, VerificaSenhaCountsAnUnknownCodeAsItCountsARealOne) {
  auto& server = Start("a", kLockOutOnly);
  const std::uint16_t port = server.WaitForPort();
  ASSERT_NE(0, port) << server.Log();
  auto beto = Open(port, kBeto);
  for (const char* code : {"CAIO", "NINGUEM"}) {
    std::string answers;
    for (int i = 0; i < 11; ++i) {
      auto r = beto->Call("Kor.rdmAutoriza", "VerificaSenha", kit::Variant(A{code, "errada"}));
      answers += r.ok() ? (r.value.AsBoolean() ? "true" : "false")
                        : std::regex_replace(r.error->message, std::regex("em [0-9]+ s"), "em N s");
      answers += "\n";
    }
    std::string want;
    for (int i = 0; i < 10; ++i) want += "false\n";
    want += "Operação não permitida: VerificaSenha: senhas do operador " + std::string(code) +
            " bloqueadas por tentativas erradas; tente de novo em N s\n";
    EXPECT_EQ(want, answers) << code;
  }
  auto r = beto->Call("Kor.rdmAutoriza", "VerificaSenha", kit::Variant(A{"ANA", "ana1"}));
  ASSERT_TRUE(r.ok()) << r.error->message;
  EXPECT_TRUE(r.value.AsBoolean());
}

INSTANTIATE_TEST_SUITE_P(Backends, GuessingTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql),
                         BackendName);

}  // namespace
}  // namespace server::testing
