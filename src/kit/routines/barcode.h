#pragma once
// The decoding of one barcode label into what the reading dialog lists: the
// product's code, the stock position and the quantity. A pure function over
// the label's bytes and the branch's label layout; any byte string gives a
// reading or a refusal in the operator's words, never an exception.
//
// Two kinds of label are read.
//
// Layout labels, printed by the stock module after the branch's layout
// (cdsParamImpEst). Fields, in this order, each present only when its flag
// says so:
//
//   label    := [branch] product [warehouse location] [lot sub_lot] [quantity] [date]
//   branch   := 4 characters, must be the layout's branch   (IDFILIPADIMPEST "S")
//   product  := tree code (IDTIPOPRODPAR "A", 20 wide) or product code (other, 10 wide)
//   warehouse, location := QTTAMALMOX, QTTAMLOCAL wide     (IDUTALLCCODBARRA "S")
//   lot, sub_lot        := QTTAMLOTE, QTTAMSUBLOTE wide    (IDUTLTSUBCODBAR "S")
//   quantity := QTNUMEROINT integer and QTNUMERODEC decimal digits (IDUTQTCODBARRA "S")
//   date     := DSFORMDATA (DD, MM, YY, YYYY and literal characters) (IDUTDTCODBARRA "S")
//
// With a separator (IDTPSEPARADOR not blank) the fields are split at it:
// each at most its width, the quantity written with its decimal point ("."
// or ",") or as a whole number. Without one every field has exactly its
// width, texts padded with blanks and the quantity as int+dec digits with
// the decimal point implied. A label is at most QTTAMCDBARRA characters.
//
// GS1-128 labels: element strings of application identifiers, optionally
// after the symbology identifier "]C1" or a leading FNC1 (GS, 0x1D):
//
//   gs1      := ["]C1" | GS] element (element | GS element)* [GS]
//   element  := "01" gtin14 | "02" gtin14 | "10" lot (<= 20, ends at GS or the end)
//             | "17" YYMMDD | "11" | "13" | "15" YYMMDD (read, not used)
//             | "30" count | "37" count (<= 8 digits, end at GS or the end)
//             | "310" n value6 (net weight in kg with n decimals, n 0..5)
//             | "00" sscc18 | "21" serial (<= 20) (read, not used)
//
// Fixed-length elements need no GS after them. The GTIN's check digit is
// verified; one of 01 or 02 is required. A label without the "]C1" or GS
// prefix is read as GS1 when it holds digits and GS only and starts with
// "01" or "02"; otherwise it is a layout label. The net weight, when given,
// is the quantity; else the count.
//
// Stateless and thread-safe.

#include <optional>
#include <string>
#include <string_view>

namespace kit::Codbar {

// The label layout of a branch, as cdsParamImpEst holds it.
struct Layout {
  std::string branch;                  // CDFILPARIMPEST
  bool tree_code = true;               // IDTIPOPRODPAR "A"
  int int_digits = 6, dec_digits = 3;  // QTNUMEROINT, QTNUMERODEC
  std::string date_format;             // DSFORMDATA
  int warehouse_width = 6, location_width = 6, lot_width = 20, sub_lot_width = 4;
  int max_length = 80;                 // QTTAMCDBARRA
  std::string separator;               // IDTPSEPARADOR; empty: fixed widths
  bool has_branch = false;             // IDFILIPADIMPEST
  bool has_quantity = false;           // IDUTQTCODBARRA
  bool has_date = false;               // IDUTDTCODBARRA
  bool has_position = false;           // IDUTALLCCODBARRA
  bool has_lot = false;                // IDUTLTSUBCODBAR
};

// How the label names its product.
enum class CodeKind { Tree, Product, Gtin };

struct Date {
  int year = 0, month = 0, day = 0;
};

struct Reading {
  bool gs1 = false;
  CodeKind code_kind = CodeKind::Tree;
  std::string code;  // the tree code, product code or GTIN-14
  std::string branch, warehouse, location, lot, sub_lot;
  std::optional<double> quantity;
  std::optional<Date> date;  // the layout's date or the GS1 expiry (17)
};

struct Result {
  std::optional<Reading> reading;
  std::string refusal;  // why there is no reading; empty when there is one
  bool ok() const { return reading.has_value(); }
};

// The longest label read at all; GS1-128 holds far less, layouts say less.
inline constexpr std::size_t kMaxLabel = 256;

Result Decode(std::string_view label, const Layout& layout);

// Whether Decode reads the label as GS1-128 (by the rules above).
bool ReadsAsGs1(std::string_view label, const Layout& layout);

// What is wrong with a layout (a width out of range, an unknown date
// token); empty when it can be read by.
std::string LayoutFault(const Layout& layout);

// The GS1 check digit of the first 13 digits of a GTIN-14 (mod 10, weights
// 3 and 1 from the right). REQUIRES: 13 digits.
int Gs1CheckDigit(std::string_view digits13);

}  // namespace kit::Codbar
