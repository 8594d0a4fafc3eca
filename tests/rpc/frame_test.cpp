/*
 * Checks the length-prefixed framing from both ends: AppendFrame puts a four-byte header before a
 * body, and FrameReader takes the stream through Feed in chunks of whatever size and hands back
 * whole bodies through Next. Size limits are enforced inside Feed, so the refusal tests expect the
 * throw there and not from Next.
 */
#include "kit/rpc/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/data/codec.h"

namespace {

std::string Frame(std::string_view body) {
  std::string out;
  rpc::AppendFrame(out, body);
  return out;
}

std::vector<std::string> Drain(rpc::FrameReader& r) {
  std::vector<std::string> out;
  // Next yields a view, so each body is copied into its own string before the reader is asked for
  // another.
  std::string_view body;
  while (r.Next(&body)) out.emplace_back(body);
  return out;
}

TEST(FrameTest, HeaderIsBigEndianLength) {
  std::string f = Frame("abc");
  ASSERT_EQ(f.size(), 7u);
  // The explicit length matters: built from the bare literal, the string would end at the first
  // NUL and be empty.
  EXPECT_EQ(f.substr(0, 4), std::string("\0\0\0\3", 4));
  EXPECT_EQ(f.substr(4), "abc");
  // 0x010203 is 66051 bytes, chosen so that the four header bytes all differ and a swapped order
  // shows.
  std::string big = Frame(std::string(0x010203, 'x'));
  EXPECT_EQ(big.substr(0, 4), std::string("\0\1\2\3", 4));
}

TEST(FrameTest, JoinedFramesComeOutInOrder) {
  rpc::FrameReader r;
  // The joined string dies with this statement, so Feed has to keep its own copy. The empty frame
  // is four zero bytes and must come out as an empty body, not end the loop.
  r.Feed(Frame("one") + Frame("") + Frame("three"));
  EXPECT_EQ(Drain(r), (std::vector<std::string>{"one", "", "three"}));
  EXPECT_EQ(r.buffered(), 0u);
}

TEST(FrameTest, EverySplitPointGivesTheSameFrames) {
  std::string stream = Frame("alpha") + Frame("b") + Frame(std::string(300, 'z'));
  // The stream is 9 + 5 + 304 = 318 bytes. Cuts 0 and 318 feed an empty chunk; cut 11 splits the
  // second header in half.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    rpc::FrameReader r;
    std::vector<std::string> got;
    r.Feed(std::string_view(stream).substr(0, cut));
    for (auto& f : Drain(r)) got.push_back(f);
    r.Feed(std::string_view(stream).substr(cut));
    for (auto& f : Drain(r)) got.push_back(f);
    ASSERT_EQ(got, (std::vector<std::string>{"alpha", "b", std::string(300, 'z')})) << "cut at " << cut;
  }
}

TEST(FrameTest, ByteByByte) {
  std::string stream = Frame("hello") + Frame("world");
  rpc::FrameReader r;
  std::vector<std::string> got;
  for (char c : stream) {
    r.Feed(std::string_view(&c, 1));
    for (auto& f : Drain(r)) got.push_back(f);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"hello", "world"}));
}

TEST(FrameTest, PartialFrameWaits) {
  rpc::FrameReader r;
  std::string f = Frame("abcdef");
  r.Feed(f.substr(0, 6));
  std::string_view body;
  EXPECT_FALSE(r.Next(&body));
  // The count includes the header: four bytes of it plus "ab".
  EXPECT_EQ(r.buffered(), 6u);
}

TEST(FrameTest, HeaderAboveTheCapIsRefusedBeforeItsBody) {
  rpc::FrameReader r(1000);
  // Only the header arrives: the refusal must not wait for (or buffer) a body.
  std::string header("\0\0\x03\xe9", 4);  // 1001
  try {
    r.Feed(header);
    FAIL() << "no error";
  } catch (const rpc::FrameError& e) {
    EXPECT_STREQ(e.what(), "quadro de 1001 bytes acima do limite de 1000");
  }
  // A refusal is final: the reader drops what it held and even one further byte throws.
  EXPECT_TRUE(r.broken());
  EXPECT_EQ(r.buffered(), 0u);
  EXPECT_THROW(r.Feed("x"), rpc::FrameError);
}

TEST(FrameTest, OversizedSecondFrameInOneFeedIsRefused) {
  rpc::FrameReader r(10);
  std::string stream = Frame("ok") + std::string("\xff\xff\xff\xff", 4) + "tail";
  EXPECT_THROW(r.Feed(stream), rpc::FrameError);
}

TEST(FrameTest, FrameAtTheCapIsAccepted) {
  // The cap measures the body alone; this frame takes 12 bytes on the wire.
  rpc::FrameReader r(8);
  r.Feed(Frame("12345678"));
  EXPECT_EQ(Drain(r), (std::vector<std::string>{"12345678"}));
}

TEST(FrameTest, RaisedCapTakesLargerFramesAndNeverLowers) {
  rpc::FrameReader r(8);
  r.Feed(Frame("12345678"));
  r.raise_max_frame(4);  // a lower cap is no raise
  EXPECT_EQ(r.max_frame(), 8u);
  r.raise_max_frame(64);
  r.Feed(Frame(std::string(64, 'x')));
  EXPECT_EQ(Drain(r), (std::vector<std::string>{"12345678", std::string(64, 'x')}));
  // 0x41 is 65, one above the raised cap.
  EXPECT_THROW(r.Feed(std::string("\0\0\0\x41", 4)), rpc::FrameError);
}

TEST(FrameTest, WriterRefusesABodyAboveTheCap) {
  std::string out = "keep";
  try {
    rpc::AppendFrame(out, std::string_view("123456789"), 8);
    FAIL() << "no error";
  } catch (const rpc::FrameError& e) {
    EXPECT_STREQ(e.what(), "quadro de 9 bytes acima do limite de 8");
  }
  // The size is checked before anything is appended, so a refused body leaves no stray header
  // behind.
  EXPECT_EQ(out, "keep");
}

TEST(FrameTest, VariantFrameRoundTrips) {
  kit::Variant v(kit::Variant::Array{"call", 7, kit::DateTime{45000.5}, nullptr, 1.25});
  std::string out;
  rpc::AppendFrame(out, v);
  rpc::FrameReader r;
  r.Feed(out);
  std::string_view body;
  ASSERT_TRUE(r.Next(&body));
  EXPECT_EQ(kit::codec::Decode(body), v);
}

}  // namespace
