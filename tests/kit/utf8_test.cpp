// UTF-8 as the controls and the text fields cut it: what is not UTF-8 reads
// as U+FFFD, so a text never re-encodes to other bytes than it came in.
#include <gtest/gtest.h>

#include <string>

#include "kit/data/dataset.h"
#include "kit/ui/utf8.h"

namespace kit {
namespace {

TEST(Utf8, WhatIsNotUtf8ReadsAsTheReplacementCharacter) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string decoded;
  };
  const Case cases[] = {
      {"ascii", "OP-1", U"OP-1"},
      {"two bytes", "A\xC3\xA7\xC3\xA3o", U"Ação"},
      {"three bytes", "\xE2\x82\xAC", U"€"},
      {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"overlong NUL", std::string("\xC0\x80", 2), U"\uFFFD\uFFFD"},
      {"overlong slash", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
      {"overlong four bytes", "\xF0\x80\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut short", "a\xC3", U"a\uFFFD"},
      {"stray continuation", "\x80z", U"\uFFFDz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8::Decode(c.bytes), c.decoded) << c.name;
    // What decodes without a replacement re-encodes to the same bytes.
    if (c.decoded.find(U'\uFFFD') == std::u32string::npos) EXPECT_EQ(utf8::Encode(c.decoded), c.bytes) << c.name;
  }
}

TEST(Utf8, CutsKeepWholeCharacters) {
  const std::string s = "Ação€";
  EXPECT_EQ(utf8::Length(s), 5u);
  EXPECT_EQ(utf8::Left(s, 2), "Aç");
  std::string popped = s;
  utf8::PopBack(popped);
  EXPECT_EQ(popped, "Ação");
  EXPECT_EQ(utf8::Upper(s), "AÇÃO€");
}

// Field lists ("A;B") split at ';' and trim spaces: a field named so could be
// loaded but never indexed or located, so it is refused on the way in.
TEST(FieldNames, ANameNoFieldListCanHoldIsRefused) {
  for (const char* name : {";DFILIAL", "A;B", " CDFILIAL", "CDFILIAL "}) {
    ClientDataSet ds("cdsNomes");
    EXPECT_THROW(ds.AddField({name, FieldType::String, 4}), DataSetError) << name;
    DataPacket p;
    p.fields.push_back({name, FieldType::String, 4});
    EXPECT_THROW(ds.SetData(Variant(std::move(p))), DataSetError) << name;
  }
  ClientDataSet ds("cdsNomes");
  EXPECT_NO_THROW(ds.AddField({"CD FILIAL", FieldType::String, 4}));
}

}  // namespace
}  // namespace kit
