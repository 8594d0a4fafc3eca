// Unpacking of the start-up array the host hands IniProc.
#include "retman/module/startup.h"

#include <gtest/gtest.h>

#include "kit/data/packet.h"

namespace retman {
namespace {

using kit::Variant;

// Checks UnpackStartup on a null, on twelve-element arrays and on values it refuses, looking at
// both halves of its result: the optional values and the error text. The helper builds a
// well-formed array in which the last element alone varies, so the Boolean at index 11 can be
// tried while the eleven texts stay fixed.
Variant TwelveElements(Variant last = true) {
  return Variant(Variant::Array{"0001", "PA01", "PF01", "PL01", "0000000123", "A", "LT-9", "Tinta azul", "2",
                                "N", "S", std::move(last)});
}

TEST(UnpackStartup, NullGivesEmptyTextsAndFalse) {
  // A null is a success and not an error: the values are present and equal to a
  // default-constructed StartupValues.
  StartupResult r = UnpackStartup(Variant());
  ASSERT_TRUE(r.values.has_value());
  EXPECT_EQ(*r.values, StartupValues{});
  EXPECT_EQ(r.error, "");
}

TEST(UnpackStartup, ElementsLandInOrder) {
  StartupResult r = UnpackStartup(TwelveElements());
  ASSERT_TRUE(r.values.has_value()) << r.error;
  const StartupValues& v = *r.values;
  EXPECT_EQ(v.filial, "0001");
  EXPECT_EQ(v.produto, "PA01");
  EXPECT_EQ(v.proc_fabrica, "PF01");
  EXPECT_EQ(v.plano_produ, "PL01");  // element 3 is the plan, the fourth parameter
  EXPECT_EQ(v.nr_ord_prod, "0000000123");
  EXPECT_EQ(v.nr_sub_ord_prod, "A");
  EXPECT_EQ(v.nr_lote, "LT-9");
  EXPECT_EQ(v.nm_produto, "Tinta azul");
  EXPECT_EQ(v.id_sit_ord_prod, "2");
  EXPECT_EQ(v.id_ord_prod_con, "N");
  EXPECT_EQ(v.id_prod_piloto, "S");
  EXPECT_TRUE(v.conf_pesagem);
}

TEST(UnpackStartup, ElevenIsAnyValueConvertedToBoolean) {
  EXPECT_FALSE(UnpackStartup(TwelveElements(false)).values->conf_pesagem);
  // A null in the last place reads as false and does not refuse the array.
  EXPECT_FALSE(UnpackStartup(TwelveElements(Variant())).values->conf_pesagem);
  EXPECT_TRUE(UnpackStartup(TwelveElements("True")).values->conf_pesagem);
  // Numbers convert to text the platform's way.
  Variant::Array a(12, Variant(""));
  // The number has no padding added: 123 becomes "123", not ten digits like the order number
  // above.
  a[4] = Variant(123);
  EXPECT_EQ(UnpackStartup(Variant(a)).values->nr_ord_prod, "123");
}

// One refused value; the name serves the failure message, the error is compared in full.
struct BadCase {
  const char* name;
  Variant start;
  const char* error;
};

TEST(UnpackStartup, RefusesAnythingButNullOrTwelveScalars) {
  Variant::Array nested(12, Variant(""));
  // The array has the right length, so it is the element check that refuses it, naming the
  // zero-based index 3.
  nested[3] = Variant(Variant::Array{"x"});
  const BadCase cases[] = {
      {"text", Variant("0001"),
       "Valores de abertura da retirada inválidos: esperado um vetor de 12 elementos, recebido um texto."},
      {"eleven", Variant(Variant::Array(11, Variant(""))),
       "Valores de abertura da retirada inválidos: esperado um vetor de 12 elementos, recebido um vetor de 11."},
      {"thirteen", Variant(Variant::Array(13, Variant(""))),
       "Valores de abertura da retirada inválidos: esperado um vetor de 12 elementos, recebido um vetor de 13."},
      {"nested", Variant(nested),
       "Valores de abertura da retirada inválidos: elemento 3 não é um valor simples."},
      {"packet", Variant(kit::DataPacket{}),
       "Valores de abertura da retirada inválidos: esperado um vetor de 12 elementos, recebido um pacote de dados."},
      {"not a Boolean", TwelveElements("talvez"),
       "Valores de abertura da retirada inválidos: elemento 11 não é um valor lógico."},
  };
  for (const BadCase& c : cases) {
    StartupResult r = UnpackStartup(c.start);
    EXPECT_FALSE(r.values.has_value()) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
}

}  // namespace
}  // namespace retman
