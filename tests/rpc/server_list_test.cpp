// The server list as the host's ini and the command lines write it, and how
// terminals spread over it.

#include "kit/net/server_list.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Spaces around a comma are dropped, and the brackets that keep an IPv6 address apart from its
// port are stripped, so "[::1]:9" gives host "::1" and port 9.
TEST(ServerListTest, ReadsHostPortEntriesSeparatedByCommas) {
  auto list = kit::ParseServerList("10.0.0.1:8211, srv-b:8212 ,[::1]:9");
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<kit::ServerAddress>{{"10.0.0.1", 8211}, {"srv-b", 8212}, {"::1", 9}}));
  struct Bad {
    const char* text;
    const char* error;
  };
  // The error quotes the offending entry alone: "a:1,b" names "b", and the trailing comma of
  // "a:1," leaves an empty entry that is refused too. Ports 0 and 65536 sit just outside the
  // accepted range.
  for (const Bad& b : {Bad{"", "\"\" não é servidor:porta"}, Bad{"a:1,", "\"\" não é servidor:porta"},
                       Bad{"a:1,b", "\"b\" não é servidor:porta"}, Bad{"a:0", "\"a:0\" não é servidor:porta"},
                       Bad{"a:65536", "\"a:65536\" não é servidor:porta"}, Bad{":80", "\":80\" não é servidor:porta"},
                       Bad{"a:8x", "\"a:8x\" não é servidor:porta"}}) {
    std::string error;
    EXPECT_FALSE(kit::ParseServerList(b.text, &error)) << b.text;
    EXPECT_EQ(error, b.error) << b.text;
  }
}

TEST(ServerListTest, ATerminalAlwaysStartsOnTheSameServerAndTerminalsSpread) {
  const std::vector<kit::ServerAddress> four{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}};
  std::set<std::size_t> starts;
  for (int i = 0; i < 40; ++i) {
    const std::string terminal = "TERM" + std::to_string(i);
    EXPECT_EQ(kit::SpreadStart(four, terminal), kit::SpreadStart(four, terminal));
    starts.insert(kit::SpreadStart(four, terminal));
  }
  EXPECT_EQ(starts.size(), 4u);
  // A terminal without a name still gets a valid index into the list.
  EXPECT_LT(kit::SpreadStart(four, ""), 4u);
}

TEST(ServerListTest, ALostServerMovesTheProcessOnOnce) {
  kit::SetServerList({{"a", 1}, {"b", 1}, {"c", 1}}, 2);
  EXPECT_EQ(kit::CurrentServer(), 2u);
  // Index 2 is the last of three servers, so moving on wraps round to 0.
  EXPECT_EQ(kit::MoveOnFrom(2), 0u);
  // A second connection that was on the same server follows, not skips.
  EXPECT_EQ(kit::MoveOnFrom(2), 0u);
  // The list is shared by the whole process, so it is emptied again, which also puts the current
  // index back to 0.
  kit::SetServerList({});
  EXPECT_EQ(kit::CurrentServer(), 0u);
}

}  // namespace
