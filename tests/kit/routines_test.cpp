// Pure kit routines: Consiste and the message catalogue.
#include <gtest/gtest.h>

#include "kit/data/dataset.h"
#include "kit/data/format.h"
#include "kit/routines/consiste.h"
#include "kit/routines/messages.h"

namespace kit {
namespace {

TEST(Consiste, Ajusta) {
  struct Case {
    const char* code;
    int width;
    const char* widened;
  };
  // Codes are trimmed, then filled with zeros on the left up to the width: " 7 " with width 4
  // gives "0007". A longer code is never cut, a blank one stays empty instead of becoming "0000",
  // and a width of 0 or less adds nothing.
  const Case cases[] = {
      {"12", 4, "0012"}, {"0", 3, "000"},        {"0", 6, "000000"}, {"1234", 4, "1234"},
      {"12345", 4, "12345"}, {" 7 ", 4, "0007"}, {"", 4, ""},        {"   ", 4, ""},
      {"A1", 4, "00A1"}, {"0", 0, "0"},          {"5", -1, "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Consiste::Ajusta(c.code, c.width), c.widened) << "'" << c.code << "'";
  EXPECT_EQ("#,##0." + Consiste::Ajusta("0", 3), "#,##0.000");
}

TEST(Consiste, EmptyString) {
  EXPECT_TRUE(Consiste::EmptyString(""));
  EXPECT_TRUE(Consiste::EmptyString("    "));
  EXPECT_FALSE(Consiste::EmptyString(" x "));
  EXPECT_FALSE(Consiste::EmptyString("0"));
}

TEST(Consiste, RoundDec) {
  // The double nearest 2.675 lies slightly below it, so plain scaling and rounding would give
  // 2.67.
  EXPECT_EQ(Consiste::RoundDec(2.675, 2), 2.68);
  EXPECT_EQ(Consiste::RoundDec(0.1 + 0.2, 6), 0.3);
  EXPECT_EQ(Consiste::RoundDec(-0.0000004, 6), -0.0);
  EXPECT_LE(Consiste::RoundDec(-0.0000004, 6), 0.0);
  EXPECT_EQ(Consiste::RoundDec(10.0 / 3.0, 10), 3.3333333333);
}

TEST(Consiste, DateSetText) {
  ClientDataSet ds("cdsLotItRetiEst");
  Field& date = ds.AddField({"DTLANCRETDEV", FieldType::DateTime, 0});
  // The handler has to be attached before the SetText calls, which reach it through the field.
  date.OnSetText = Consiste::DateSetText;
  ds.CreateDataSet();
  ds.Append();
  date.SetText("05/03/2026");
  // The day comes first: 46086 is 5 March 2026, not 3 May.
  EXPECT_EQ(date.AsDateTime().days, 46086);
  // An edit mask with no digits typed counts as empty and clears the field.
  date.SetText("  /  /    ");
  EXPECT_TRUE(date.IsNull());
  // A date is set again so that the next clearing starts from a field that is not null.
  date.SetText("05/03/2026");
  date.SetText("");
  EXPECT_TRUE(date.IsNull());
  try {
    date.SetText("31/02/2026");
    FAIL();
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'31/02/2026' is not a valid date");
  }
}

TEST(TMessages, LookupByKey) {
  // A line splits at its first bar, so "Pipe|a|b|c" has the text "a|b|c".
  TMessages msg({"Fili_Deve|Filial deve ser informada.", "Ret|Retirada", "Pipe|a|b|c", "Ret|segunda", "sem barra",
                 "QtDevdifRet|Quantidade devolvida maior que a retirada (%s).", "Vazio|"});
  EXPECT_EQ(msg.Msg("Fili_Deve"), "Filial deve ser informada.");
  EXPECT_EQ(msg.Msg("Ret"), "Retirada") << "the first line of a key wins";
  EXPECT_EQ(msg.Msg("Pipe"), "a|b|c");
  // An unknown key is answered with the key itself, whereas a known key with an empty text answers
  // "".
  EXPECT_EQ(msg.Msg("Nao_Existe"), "Nao_Existe");
  EXPECT_EQ(msg.Msg("sem barra"), "sem barra");
  EXPECT_EQ(msg.Msg("Vazio"), "");
  EXPECT_TRUE(msg.Has("Vazio"));
  EXPECT_FALSE(msg.Has("ret"));
  EXPECT_EQ(msg.MsgFmt("QtDevdifRet", {"12,5"}), "Quantidade devolvida maior que a retirada (12,5).");
  EXPECT_EQ(msg.Messages().size(), 7u);
  msg.Add("Novo|Texto novo\r");
  EXPECT_EQ(msg.Msg("Novo"), "Texto novo");
  // Setting the list drops the old lines, so "Ret" falls back to its own key.
  msg.SetMessages({"A|1"});
  EXPECT_EQ(msg.Msg("Ret"), "Ret");
}

TEST(TMessages, FormatS) {
  EXPECT_EQ(FormatS("%s de %s", {"1", "2"}), "1 de 2");
  // Placeholders without an argument stay as written.
  EXPECT_EQ(FormatS("%s e %s", {"só um"}), "só um e %s");
  EXPECT_EQ(FormatS("100%% %s", {"ok"}), "100% ok");
  EXPECT_EQ(FormatS("fim %", {}), "fim %");
}

}  // namespace
}  // namespace kit
