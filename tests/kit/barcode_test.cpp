// The label decoder, as a table: each label and layout with the reading or
// refusal it must give, printed as one line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "kit/routines/barcode.h"

namespace {

using kit::Codbar::Decode;
using kit::Codbar::Layout;

// The demo plant's layout: tree code, position, lot, quantity 6+3, ";".
Layout Separated() {
  // Quantity digits, lot width and maximum length are left at the defaults of Layout, and the
  // expected texts quote them: 6 integer digits and 3 decimals, 20 characters for a lot, 80 for
  // the label. Changing a default breaks those rows.
  Layout l;
  l.branch = "0001";
  l.separator = ";";
  l.has_branch = true;
  // Position and lot each take two fields, so the count is branch 1, code 1, position 2, lot 2,
  // quantity 1: the 7 that the "missing field" row expects.
  l.has_position = true;
  l.has_lot = true;
  l.has_quantity = true;
  // Without has_date the format adds no field to the label; WithDate() turns the date on and sets
  // its own format.
  l.date_format = "DDMMYYYY";
  return l;
}

Layout Fixed() {
  Layout l = Separated();
  // With no separator the label is cut by widths alone, so its length must match exactly: 10 + 6 +
  // 6 + 8 + 2 + 4 + 2 = 38 characters.
  l.separator.clear();
  l.has_branch = false;
  // The code is then read as a product code, which Print shows as "product" instead of "tree".
  l.tree_code = false;
  // The decimal mark is implied by the widths: "001050" is 0010 and 50, read as 10.5. A written
  // mark, as in "  10.5", is refused.
  l.int_digits = 4;
  l.dec_digits = 2;
  // A shorter lot is padded with blanks up to this width and read without them: "LOTE01  " gives
  // LOTE01.
  l.lot_width = 8;
  l.sub_lot_width = 2;
  return l;
}

Layout WithDate() {
  Layout l = Separated();
  // The date becomes an eighth field after the quantity, so "5;31/01/27" ends a label with
  // quantity 5 and date 2027-01-31.
  l.has_date = true;
  l.date_format = "DD/MM/YY";
  return l;
}

Layout CodeOnly() {
  // No has_ flag is set, so the whole label is the code. The line-end rows shorten max_length on
  // their own copy to show that trailing line ends are not counted: "10" and 200 of them fit a
  // maximum of 2.
  Layout l;
  l.separator = "|";
  return l;
}

// Flattens a result into one line, so a single string comparison checks the reading as a whole.
// Optional parts are printed only when filled, which means a field the decoder fills unexpectedly
// fails the row too.
std::string Print(const kit::Codbar::Result& r) {
  if (!r.ok()) return "refused: " + r.refusal;
  // The reading is dereferenced only after the ok() check above; a refused result has left the
  // function by then.
  const auto& x = *r.reading;
  const char* kind = x.code_kind == kit::Codbar::CodeKind::Tree ? "tree" : x.code_kind == kit::Codbar::CodeKind::Product ? "product" : "gtin";
  std::string out = fmt::format("{} {} {}", x.gs1 ? "gs1" : "layout", kind, x.code);
  if (!x.branch.empty()) out += " br=" + x.branch;
  if (!x.warehouse.empty() || !x.location.empty()) out += " pos=" + x.warehouse + "/" + x.location;
  // Either half is enough to print the pair, and the slash stays: lot L1 without a sub-lot gives
  // "lot=L1/".
  if (!x.lot.empty() || !x.sub_lot.empty()) out += " lot=" + x.lot + "/" + x.sub_lot;
  // Tests presence, not value, so a quantity of zero would still be printed. In GS1 labels the
  // last digit of 3100 to 3105 gives the decimals: 3101 with 000031 prints as 3.1.
  if (x.quantity) out += fmt::format(" qt={}", *x.quantity);
  // Printed year first whatever order the label uses. A GS1 expiry with day 00 means the end of
  // the month: 270200 prints as 2027-02-28.
  if (x.date) out += fmt::format(" date={:04}-{:02}-{:02}", x.date->year, x.date->month, x.date->day);
  return out;
}

struct Case {
  const char* what;
  // A std::string because some labels are built at run time from GS or from repeated characters.
  std::string label;
  Layout layout;
  std::string expected;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case. Without
// it a failure would show the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// The separator that ends a variable-length GS1 field, such as the lot in "10L2026-01", before the
// next one. It is kept apart from the literals because a hex escape swallows the hex digits after
// it: "\x1d10B" would be read as one oversized character.
const std::string GS(1, '\x1d');

class DecodeTable : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeTable, ReadsOrRefuses) {
  const Case& c = GetParam();
  // The brackets make blanks and an empty label visible in the failure text.
  EXPECT_EQ(c.expected, Print(Decode(c.label, c.layout))) << c.what << ": [" << c.label << "]";
}

// Tests are named by row index because the descriptions contain blanks and commas, which gtest
// does not accept in names; a row inserted in the middle renames those after it. Positions in the
// refusals count from 1 and leave out the "]C1" prefix: 01 and its 14 digits fill 1 to 16, so the
// next identifier stands at 17.
INSTANTIATE_TEST_SUITE_P(
    Labels, DecodeTable,
    ::testing::Values(
        // Layout labels with a separator.
        Case{"separated", "0001;01.01.001;000001;000001;L2026-01;0001;10.5", Separated(),
             "layout tree 01.01.001 br=0001 pos=000001/000001 lot=L2026-01/0001 qt=10.5"},
        Case{"decimal comma, trailing separator", "0001;01.01.001;000001;000001;L2026-01;0001;20,125;", Separated(),
             "layout tree 01.01.001 br=0001 pos=000001/000001 lot=L2026-01/0001 qt=20.125"},
        Case{"whole quantity", "0001;01.01.001;000001;000001;L1;;30", Separated(),
             "layout tree 01.01.001 br=0001 pos=000001/000001 lot=L1/ qt=30"},
        Case{"another branch", "0002;01.01.001;000001;000001;L1;0001;1", Separated(),
             "refused: Etiqueta da filial 0002; a leitura é da filial 0001."},
        Case{"missing field", "0001;01.01.001;000001;000001;L1;1", Separated(),
             "refused: Etiqueta com 6 campos separados por \";\"; o layout da filial espera 7."},
        Case{"too many decimals", "0001;01.01.001;000001;000001;L1;0001;1.2345", Separated(),
             "refused: Quantidade \"1.2345\" inválida: o layout da filial tem 6 dígitos inteiros e 3 decimais."},
        Case{"too many integer digits", "0001;01.01.001;000001;000001;L1;0001;1234567", Separated(),
             "refused: Quantidade \"1234567\" inválida: o layout da filial tem 6 dígitos inteiros e 3 decimais."},
        Case{"no quantity", "0001;01.01.001;000001;000001;L1;0001;", Separated(), "refused: Etiqueta sem a quantidade."},
        Case{"blank quantity", "0001;01.01.001;000001;000001;L1;0001; ", Separated(),
             "refused: Etiqueta sem a quantidade."},
        Case{"lot too wide", "0001;01.01.001;000001;000001;L123456789012345678901;0001;1", Separated(),
             "refused: Campo lote da etiqueta com 22 caracteres; o máximo é 20."},
        Case{"no product", "0001; ;000001;000001;L1;0001;1", Separated(), "refused: Etiqueta sem o código do produto."},
        Case{"overlong", "0001;01.01.001;000001;000001;L1;0001;1;" + std::string(60, 'x'), Separated(),
             "refused: Etiqueta com 99 caracteres; o layout da filial admite até 80."},
        Case{"control character", "0001;01.01.001;000001;000001;L1;0001;1\t", Separated(),
             "refused: Caractere inválido na posição 39 da etiqueta."},
        Case{"date", "0001;01.01.001;000001;000001;L1;0001;5;31/01/27", WithDate(),
             "layout tree 01.01.001 br=0001 pos=000001/000001 lot=L1/0001 qt=5 date=2027-01-31"},
        Case{"bad date", "0001;01.01.001;000001;000001;L1;0001;5;30/02/27", WithDate(),
             "refused: Data \"30/02/27\" inválida: o formato da filial é DD/MM/YY."},
        Case{"code only", "0000000100", CodeOnly(), "layout tree 0000000100"},
        // Fixed-width layout labels: product 10, position 6+6, lot 8+2, quantity 4+2.
        Case{"fixed", "0000000100000001000001LOTE01  01001050", Fixed(),
             "layout product 0000000100 pos=000001/000001 lot=LOTE01/01 qt=10.5"},
        Case{"fixed truncated", "0000000100000001000001LOTE01  0100105", Fixed(),
             "refused: Etiqueta com 37 caracteres; o layout da filial espera 38."},
        Case{"fixed overlong", "0000000100000001000001LOTE01  010010500", Fixed(),
             "refused: Etiqueta com 39 caracteres; o layout da filial espera 38."},
        Case{"fixed quantity with blanks", "0000000100000001000001LOTE01  01  10.5", Fixed(),
             "refused: Quantidade \"10.5\" inválida: o layout da filial tem 4 dígitos inteiros e 2 decimais."},
        // GS1-128.
        Case{"gs1 with prefix, lot last", "]C10117891000100018" "17270131" "3101000031" "10L2026-01", Separated(),
             "gs1 gtin 17891000100018 lot=L2026-01/ qt=3.1 date=2027-01-31"},
        Case{"gs1 separators", "]C10117891000100018" + GS + "10L2026-01" + GS + "3712" + GS, Separated(),
             "gs1 gtin 17891000100018 lot=L2026-01/ qt=12"},
        Case{"gs1 leading fnc1, count", GS + "021789100010002530" + "25", Separated(),
             "gs1 gtin 17891000100025 qt=25"},
        Case{"gs1 without prefix or separators", "01178910001000253102001250", Separated(),
             "gs1 gtin 17891000100025 qt=12.5"},
        Case{"gs1 weight wins over count", "]C1011789100010003237" "4" + GS + "3103012500", Separated(),
             "gs1 gtin 17891000100032 qt=12.5"},
        Case{"gs1 expiry day 00", "]C1011789100010001817270200", Separated(),
             "gs1 gtin 17891000100018 date=2027-02-28"},
        Case{"gs1 bad check digit", "]C10117891000100019" "10L1", Separated(),
             "refused: Etiqueta GS1: dígito verificador do GTIN 17891000100019 inválido."},
        Case{"gs1 truncated gtin", "]C1011789100010", Separated(),
             "refused: Etiqueta GS1 incompleta: o campo (01) tem 14 dígitos."},
        Case{"gs1 truncated weight", "]C1011789100010001831020012", Separated(),
             "refused: Etiqueta GS1 incompleta: o peso líquido (3102) tem 6 dígitos."},
        Case{"gs1 dangling ai", "]C10117891000100018" "1", Separated(),
             "refused: Etiqueta GS1 incompleta na posição 17."},
        Case{"gs1 lot too long", "]C1011789100010001810" + std::string(21, 'A'), Separated(),
             "refused: Etiqueta GS1: o campo (10) tem 21 caracteres; o máximo é 20."},
        Case{"gs1 count too long", "]C1011789100010001830123456789", Separated(),
             "refused: Etiqueta GS1: o campo (30) tem 9 caracteres; o máximo é 8."},
        Case{"gs1 no gtin", "]C110L1", Separated(), "refused: Etiqueta GS1 sem o GTIN do produto (01 ou 02)."},
        Case{"gs1 unknown ai", "]C10117891000100018" "99ABC", Separated(),
             "refused: Etiqueta GS1: identificador de aplicação (99) não lido, na posição 17."},
        Case{"gs1 other weight", "]C10117891000100018" "3112001000", Separated(),
             "refused: Etiqueta GS1: identificador de aplicação (31...) não lido na posição 17; só o peso líquido "
             "(3100 a 3105) é aceito."},
        Case{"gs1 bad expiry", "]C1011789100010001817271331", Separated(),
             "refused: Etiqueta GS1: validade (17) 271331 inválida."},
        Case{"gs1 repeated lot", "]C1011789100010001810A" + GS + "10B", Separated(),
             "refused: Etiqueta GS1 com o campo (10) repetido."},
        Case{"gs1 two gtins", "]C10117891000100018" "0217891000100025", Separated(),
             "refused: Etiqueta GS1 com mais de um GTIN (01 e 02)."},
        Case{"gs1 lot with a blank", "]C1011789100010001810A B", Separated(),
             "refused: Etiqueta GS1: caractere inválido no campo (10)."},
        // Whatever the layout.
        Case{"scanner's line ends", "0000000100\r\n", CodeOnly(), "layout tree 0000000100"},
        Case{"line ends past the layout's length", "10" + std::string(200, '\n'),
             [] { Layout l = CodeOnly(); l.max_length = 2; return l; }(), "layout tree 10"},
        Case{"overlong before its line ends", "100" + std::string(200, '\n'),
             [] { Layout l = CodeOnly(); l.max_length = 2; return l; }(),
             "refused: Etiqueta com 3 caracteres; o layout da filial admite até 2."},
        Case{"empty", "", Separated(), "refused: Etiqueta vazia."},
        Case{"blanks", "   ", Separated(), "refused: Etiqueta vazia."},
        Case{"longer than any label", std::string(300, '1'), Separated(),
             "refused: Etiqueta com 300 caracteres; nenhuma etiqueta tem mais de 256."},
        Case{"broken layout", "x", [] { Layout l = Separated(); l.lot_width = 40; return l; }(),
             "refused: Layout de etiqueta da filial inválido: tamanho do lote 40 fora de 1 a 20."}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST(Gs1CheckDigit, KnownGtins) {
  // The argument is the GTIN without its last digit. Weights 3 and 1 alternate from the right: 3 x
  // 12 + 16 = 52, and 8 more reach 60.
  EXPECT_EQ(8, kit::Codbar::Gs1CheckDigit("1789100010001"));
  // The last digit, one higher, has weight 3: the sum is 55 and the check digit 5.
  EXPECT_EQ(5, kit::Codbar::Gs1CheckDigit("1789100010002"));
  // A GTIN-13 in its GTIN-14 form (a leading zero) keeps its digit.
  EXPECT_EQ(1, kit::Codbar::Gs1CheckDigit("0400638133393"));
}

TEST(LayoutFault, NamesWhatIsWrong) {
  Layout l = Separated();
  // An empty text means the layout is usable. Decode refuses a label with the same kind of message
  // when it is not, as the "broken layout" row shows.
  EXPECT_EQ("", kit::Codbar::LayoutFault(l));
  // A digit cannot separate fields, since it also occurs inside codes and quantities.
  l.separator = "7";
  EXPECT_EQ("Layout de etiqueta da filial inválido: separador \"7\".", kit::Codbar::LayoutFault(l));
  // Starts again from a sound layout, so the bad separator cannot be the fault reported for the
  // date.
  l = WithDate();
  l.date_format = "DDXXYY";
  EXPECT_EQ("Layout de etiqueta da filial inválido: formato de data \"DDXXYY\".", kit::Codbar::LayoutFault(l));
}

}  // namespace
