// Fuzz target: the barcode label decoder. The first byte picks a layout
// (and, in its high bits, flips the layout's flags); the rest is the label.
// Every label gives a reading or a refusal with a text; a reading holds only
// what its layout or GS1 allows: fields within their widths, a quantity
// that is a finite non-negative number, a GTIN with its check digit right.
// Anything else, or an escaping exception, is a finding.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/routines/barcode.h"

namespace {

using kit::Codbar::Layout;

[[noreturn]] void Finding(const char* what, std::string_view label) {
  std::fprintf(stderr, "fuzz_barcode: %s: [%.*s]\n", what, static_cast<int>(label.size()), label.data());
  std::abort();
}

Layout Pick(std::uint8_t b) {
  Layout l;
  l.branch = "0001";
  switch (b & 3) {
    case 0: l.separator = ";"; break;
    case 1: l.separator.clear(); l.lot_width = 8; l.sub_lot_width = 2; l.int_digits = 4; l.dec_digits = 2; break;
    case 2: l.separator = "|"; l.date_format = "DD/MM/YY"; break;
    default: l.separator.clear(); l.date_format = "YYYYMMDD"; l.tree_code = false; break;
  }
  l.has_branch = b & 0x04;
  l.has_position = b & 0x08;
  l.has_lot = b & 0x10;
  l.has_quantity = b & 0x20;
  l.has_date = (b & 0x40) && !l.date_format.empty();
  if (b & 0x80) l.max_length = 40;
  return l;
}

// A scanner ends a label with Enter, as CR, LF or several of them; they are
// not the label's, so the layout's length limit holds for what precedes them.
std::string_view WithoutLineEnds(std::string_view label) {
  const auto end = label.find_last_not_of("\r\n");
  return label.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

void Check(std::string_view label, const Layout& l) {
  const auto r = kit::Codbar::Decode(label, l);
  if (!r.ok()) {
    if (r.refusal.empty()) Finding("refusal without a text", label);
    return;
  }
  if (!r.refusal.empty()) Finding("reading with a refusal", label);
  const auto& x = *r.reading;
  if (x.code.empty()) Finding("reading without a product", label);
  if (x.quantity && (!std::isfinite(*x.quantity) || *x.quantity < 0)) Finding("quantity out of range", label);
  if (x.lot.size() > 20 || x.sub_lot.size() > 4 || x.warehouse.size() > 6 || x.location.size() > 6)
    Finding("field wider than its column", label);
  if (x.date && (x.date->month < 1 || x.date->month > 12 || x.date->day < 1 || x.date->day > 31))
    Finding("impossible date", label);
  if (x.gs1) {
    if (x.code.size() != 14 || kit::Codbar::Gs1CheckDigit(std::string_view(x.code).substr(0, 13)) != x.code[13] - '0')
      Finding("GTIN with a wrong check digit", label);
  } else {
    if (x.code.size() > (l.tree_code ? 20u : 10u)) Finding("product code wider than its column", label);
    if (l.has_quantity != x.quantity.has_value()) Finding("quantity the layout does not carry", label);
    if (WithoutLineEnds(label).size() > static_cast<std::size_t>(l.max_length))
      Finding("label longer than the layout allows", label);
  }
  // The same label reads the same way twice.
  const auto again = kit::Codbar::Decode(label, l);
  if (again.ok() != r.ok() || again.refusal != r.refusal) Finding("decoding is not deterministic", label);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view label(reinterpret_cast<const char*>(data) + 1, size - 1);
  Check(label, Pick(data[0]));
  return 0;
}
