// What large frames cost a retman-server over loopback: one call of a
// frame's largest size carrying one long text, and sixteen sessions each
// sending a 4 MB call at once. The server's peak resident memory grows by
// less than twice the largest frame (16 MiB by default; the first by less
// than one and a half, its long text never copied), and every call is
// answered with its reason while other sessions are served.

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kit/rpc/error.h"
#include "server/service/dispatch.h"
#include "process_test.h"

namespace server::testing {
namespace {

using A = kit::Variant::Array;
constexpr std::size_t kMiB = 1u << 20;
constexpr std::size_t kLargestFrame = 16 * kMiB;

class MemoryTest : public ProcessTest {
 protected:
  // The refusal of GetOperador for a code longer than any.
  static std::string Refusal() {
    return rpc::Describe(rpc::ErrorCode::BadArguments, "GetOperador: argumento 1 (CDOPERADOR) longo demais");
  }
  static std::string Answer(kit::Channel& c, std::size_t n) {
    auto r = c.Call(kRetMan, "GetOperador", kit::Variant(A{std::string(n, 'x')}));
    return r.ok() ? "answered" : r.error->message;
  }
};

TEST_P(MemoryTest, LargeFramesFromManyConnectionsStayWithinTheReadBudget) {
  if (GetParam() != Backend::Sqlite) GTEST_SKIP() << "the frames' memory is the network side's, whatever the database";
  auto& server = Start("a");
  const std::uint16_t port = server.WaitForPort();
  ASSERT_NE(0, port) << server.Log();
  auto beto = Open(port, kBeto);
  std::vector<std::unique_ptr<kit::Channel>> senders;
  for (int i = 0; i < 16; ++i) senders.push_back(Open(port, kAna, std::chrono::seconds(60)));
  ASSERT_TRUE(beto->Call(kRetMan, "GetOperador", kit::Variant(A{"BETO"})).ok());
  // Peaks counted from the memory resident before each attack.
  server.ResetPeak();
  const std::size_t quiet_one = server.RssKiB();

  // One call as large as a frame may be, carrying one long text.
  const std::size_t longest = kLargestFrame - 1024;
  EXPECT_EQ(Refusal(), Answer(*senders[0], longest));
  const std::size_t growth_one = server.PeakKiB() - quiet_one;
  server.ResetPeak();
  const std::size_t quiet_sixteen = server.RssKiB();

  // Sixteen sessions, a 4 MB call each, at once; another session's calls
  // are served meanwhile.
  std::atomic<int> ready{0};
  std::vector<std::string> answers(16);
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < 16) std::this_thread::yield();
      answers[i] = Answer(*senders[i], 4'000'000);
    });
  std::string served;
  for (int i = 0; i < 5; ++i) {
    auto r = beto->Call(kRetMan, "GetOperador", kit::Variant(A{"BETO"}));
    served += r.ok() ? "ok " : r.error->message + " ";
  }
  for (auto& t : threads) t.join();
  const std::size_t growth_sixteen = server.PeakKiB() - quiet_sixteen;
  for (const auto& a : answers) EXPECT_EQ(Refusal(), a);
  EXPECT_EQ("ok ok ok ok ok ", served);

  std::printf("peak RSS growth: one %zu MiB call %.1f MiB; sixteen 4 MB calls at once %.1f MiB\n",
              kLargestFrame / kMiB, growth_one / 1024.0, growth_sixteen / 1024.0);
  // The frame's bytes once: its long text takes the frame's buffer.
  EXPECT_LT(growth_one * 1024, kLargestFrame / 2 * 3);
  EXPECT_LT(growth_sixteen * 1024, 2 * kLargestFrame);
}

INSTANTIATE_TEST_SUITE_P(Backends, MemoryTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
