/*
 * Turns the bytes of one label into a Reading or a Portuguese refusal text. Decode drops the
 * scanner's line end, rejects blank and oversized input, then sends the label to DecodeGs1 or
 * DecodeLayout, with ReadsAsGs1 settling labels that carry no GS1 prefix. Both decoders fill a
 * local Reading and give it out only after the checks have passed, so a refusal carries no partial
 * data. Input is checked for digits and length before it reaches std::stoi or std::stod, which
 * would throw on other text. No state is kept between calls.
 */
#include "kit/routines/barcode.h"

#include <cmath>
#include <vector>

#include <fmt/format.h>

namespace kit::Codbar {
namespace {

constexpr char kGs = 0x1D;
constexpr int kTreeWidth = 20, kProductWidth = 10, kBranchWidth = 4;

bool Digit(char c) { return c >= '0' && c <= '9'; }
// True for an empty text as well, so callers that need at least one digit must test the size
// themselves.
bool AllDigits(std::string_view s) {
  for (char c : s)
    if (!Digit(c)) return false;
  return true;
}
// Plain ASCII from blank to tilde. Control characters and the bytes of accented letters fall
// outside it, whether char is signed or not.
bool Printable(char c) { return c >= 0x20 && c <= 0x7E; }

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

Result Refuse(std::string why) { return Result{std::nullopt, std::move(why)}; }

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// REQUIRES: m from 1 to 12, because m - 1 indexes the table. Callers test the month first.
int DaysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : kDays[m - 1];
}

// ---- date formats: DD, MM, YY, YYYY and literal characters.
struct DateToken {
  char kind;  // 'D', 'M', 'Y' (two digits), 'C' (four digits), 'L' literal
  char literal;
};

// Splits a date format into tokens, or gives nothing when a character is neither a known token nor
// a printable symbol. Letters and digits are not accepted as literals, so "DD/MM/YYY" fails on its
// last Y. LayoutFault also uses this to check a format before any label is read by it.
std::optional<std::vector<DateToken>> DateTokens(std::string_view f) {
  std::vector<DateToken> out;
  for (std::size_t i = 0; i < f.size();) {
    auto at = [&](std::string_view t) { return f.substr(i, t.size()) == t; };
    // YYYY must be tried before YY, or a four-digit year would become two two-digit years.
    if (at("YYYY")) out.push_back({'C', 0}), i += 4;
    else if (at("YY")) out.push_back({'Y', 0}), i += 2;
    else if (at("DD")) out.push_back({'D', 0}), i += 2;
    else if (at("MM")) out.push_back({'M', 0}), i += 2;
    else if (Digit(f[i]) || (f[i] >= 'A' && f[i] <= 'Z') || (f[i] >= 'a' && f[i] <= 'z') || !Printable(f[i]))
      return std::nullopt;
    else out.push_back({'L', f[i]}), ++i;
  }
  return out;
}

// Reads text by the format and checks that the day exists in that month. With "DD/MM/YY",
// "29/02/24" gives 2024-02-29, while "29/02/23" is refused because DaysIn gives 28.
std::optional<Date> ReadDate(std::string_view text, std::string_view format) {
  auto tokens = DateTokens(format);
  // A token is as wide as its letters in the format, so equal sizes keep the indexing and substr
  // calls below within the text.
  if (!tokens || text.size() != format.size()) return std::nullopt;
  // A part the format does not name stays at -1 and fails the range check at the end.
  Date d{-1, -1, -1};
  std::size_t i = 0;
  for (const DateToken& t : *tokens) {
    if (t.kind == 'L') {
      if (text[i++] != t.literal) return std::nullopt;
      continue;
    }
    const std::size_t n = t.kind == 'C' ? 4 : 2;
    std::string_view part = text.substr(i, n);
    i += n;
    if (!AllDigits(part)) return std::nullopt;
    const int v = std::stoi(std::string(part));
    if (t.kind == 'D') d.day = v;
    else if (t.kind == 'M') d.month = v;
    else d.year = t.kind == 'C' ? v : 2000 + v;
  }
  // The month is tested before DaysIn is called, since DaysIn indexes its table with it.
  if (d.year < 1900 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysIn(d.year, d.month))
    return std::nullopt;
  return d;
}

// ---- quantities
std::optional<double> FixedQuantity(std::string_view text, int int_digits, int dec_digits) {
  // The exact size is required and blanks are refused. With 6 integer and 3 decimal digits,
  // "000012500" becomes 12500 / 1000 = 12.5.
  if (text.size() != static_cast<std::size_t>(int_digits + dec_digits) || !AllDigits(text)) return std::nullopt;
  return std::stod(std::string(text)) / std::pow(10.0, dec_digits);
}

// Quantity of a separated label, with "." or "," as the decimal point. With 6 and 3 digits, "12,5"
// gives 12.5 and "12" gives 12, but "12,", ",5" and "1,2345" are refused. A second point lands in
// the decimals and fails the digit test.
std::optional<double> WrittenQuantity(std::string_view text, int int_digits, int dec_digits) {
  std::size_t point = text.find_first_of(".,");
  std::string_view whole = text.substr(0, point);
  std::string_view frac = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() || whole.size() > static_cast<std::size_t>(int_digits) || !AllDigits(whole)) return std::nullopt;
  if (frac.size() > static_cast<std::size_t>(dec_digits) || !AllDigits(frac)) return std::nullopt;
  if (point != std::string_view::npos && frac.empty()) return std::nullopt;
  // The text is rebuilt with "." so that both ways of writing the point convert alike.
  return std::stod(std::string(whole) + "." + std::string(frac.empty() ? "0" : frac));
}

// ---- layout labels
struct FieldSpec {
  const char* name;
  int width;
  enum { Text, Branch, Quantity, DateField } kind;
  std::string* into;
};

// Builds the list of fields the layout's flags ask for, cuts the label into them, then checks
// branch, quantity and date. The order of the push_back calls is the order of the fields on the
// label, so moving one changes how labels are read.
Result DecodeLayout(std::string_view label, const Layout& l) {
  // Must come first: the widths are cast to unsigned sizes below and only the first character of
  // the separator is used, which holds only for a layout that passed LayoutFault.
  if (std::string fault = LayoutFault(l); !fault.empty()) return Refuse(fault);
  if (label.size() > static_cast<std::size_t>(l.max_length))
    return Refuse(fmt::format("Etiqueta com {} caracteres; o layout da filial admite até {}.", label.size(),
                              l.max_length));
  for (std::size_t i = 0; i < label.size(); ++i)
    if (!Printable(label[i])) return Refuse(fmt::format("Caractere inválido na posição {} da etiqueta.", i + 1));

  Reading r;
  r.code_kind = l.tree_code ? CodeKind::Tree : CodeKind::Product;
  std::string quantity, date;
  // The specs point into r, quantity and date, so those must stay in place until the fields have
  // been filled.
  std::vector<FieldSpec> fields;
  if (l.has_branch) fields.push_back({"filial", kBranchWidth, FieldSpec::Branch, &r.branch});
  fields.push_back({"produto", l.tree_code ? kTreeWidth : kProductWidth, FieldSpec::Text, &r.code});
  if (l.has_position) {
    fields.push_back({"almoxarifado", l.warehouse_width, FieldSpec::Text, &r.warehouse});
    fields.push_back({"localização", l.location_width, FieldSpec::Text, &r.location});
  }
  if (l.has_lot) {
    fields.push_back({"lote", l.lot_width, FieldSpec::Text, &r.lot});
    fields.push_back({"sublote", l.sub_lot_width, FieldSpec::Text, &r.sub_lot});
  }
  if (l.has_quantity) fields.push_back({"quantidade", l.int_digits + l.dec_digits, FieldSpec::Quantity, &quantity});
  if (l.has_date) fields.push_back({"data", static_cast<int>(l.date_format.size()), FieldSpec::DateField, &date});

  const bool separated = !l.separator.empty();
  if (separated) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    // Empty parts are kept, so the count shows a missing field: "A;;B" gives three parts, the
    // middle one empty.
    for (;;) {
      std::size_t at = label.find(l.separator[0], from);
      parts.push_back(label.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
      if (at == std::string_view::npos) break;
      from = at + 1;
    }
    // A separator closing the last field is tolerated.
    if (parts.size() == fields.size() + 1 && parts.back().empty()) parts.pop_back();
    if (parts.size() != fields.size())
      return Refuse(fmt::format("Etiqueta com {} campos separados por \"{}\"; o layout da filial espera {}.",
                                parts.size(), l.separator, fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const FieldSpec& f = fields[i];
      std::string v = Trim(parts[i]);
      // A written quantity gets one character more than its digits, for the decimal point: 6 + 3
      // digits allow 10 characters.
      const int limit = f.kind == FieldSpec::Quantity ? l.int_digits + l.dec_digits + 1 : f.width;
      if (v.size() > static_cast<std::size_t>(limit))
        return Refuse(fmt::format("Campo {} da etiqueta com {} caracteres; o máximo é {}.", f.name, v.size(), limit));
      *f.into = v;
    }
  } else {
    std::size_t total = 0;
    for (const FieldSpec& f : fields) total += static_cast<std::size_t>(f.width);
    // The label must fill the layout exactly, which keeps the cuts below in range. A 10-wide
    // product, a 20 + 4 lot and a 6 + 3 quantity need 43 characters.
    if (label.size() != total)
      return Refuse(fmt::format("Etiqueta com {} caracteres; o layout da filial espera {}.", label.size(), total));
    std::size_t at = 0;
    for (const FieldSpec& f : fields) {
      // Quantity and date keep their blanks here, so a partly blank quantity is refused by
      // FixedQuantity instead of being read as a shorter number.
      std::string_view raw = label.substr(at, static_cast<std::size_t>(f.width));
      at += static_cast<std::size_t>(f.width);
      *f.into = f.kind == FieldSpec::Quantity || f.kind == FieldSpec::DateField ? std::string(raw) : Trim(raw);
    }
  }

  if (r.code.empty()) return Refuse("Etiqueta sem o código do produto.");
  // Both sides are compared without outer blanks, as the label's branch was trimmed when it was
  // cut.
  if (l.has_branch && r.branch != Trim(l.branch))
    return Refuse(fmt::format("Etiqueta da filial {}; a leitura é da filial {}.", r.branch, Trim(l.branch)));
  if (l.has_quantity) {
    if (Trim(quantity).empty()) return Refuse("Etiqueta sem a quantidade.");
    r.quantity = separated ? WrittenQuantity(quantity, l.int_digits, l.dec_digits)
                           : FixedQuantity(quantity, l.int_digits, l.dec_digits);
    if (!r.quantity)
      return Refuse(fmt::format("Quantidade \"{}\" inválida: o layout da filial tem {} dígitos inteiros e {} decimais.",
                                Trim(quantity), l.int_digits, l.dec_digits));
  }
  if (l.has_date) {
    r.date = ReadDate(date, l.date_format);
    if (!r.date) return Refuse(fmt::format("Data \"{}\" inválida: o formato da filial é {}.", date, l.date_format));
  }
  return Result{std::move(r), {}};
}

// ---- GS1-128
struct Ai {
  std::string_view id;
  int fixed;     // data length of a fixed-length element, else 0
  int max;       // longest data of a variable-length element
  bool digits;   // numeric data only
};

const Ai kAis[] = {
    {"00", 18, 18, true}, {"01", 14, 14, true}, {"02", 14, 14, true}, {"10", 0, 20, false},
    {"11", 6, 6, true},   {"13", 6, 6, true},   {"15", 6, 6, true},   {"17", 6, 6, true},
    {"21", 0, 20, false}, {"30", 0, 8, true},   {"37", 0, 8, true},
};

// Two digits of identifier plus the 14 digits of a GTIN make the 16 that are tested. What follows
// them is not looked at here.
bool StartsGs1(std::string_view s) {
  return s.size() >= 16 && (s.substr(0, 2) == "01" || s.substr(0, 2) == "02") && AllDigits(s.substr(2, 14));
}

// Walks the element strings from left to right; i stands at the start of an element on each turn.
// The identifier decides how much data follows: a fixed count of digits, or whatever comes before
// the next GS or the end. An identifier that is not known refuses the label, since its length is
// unknown and the walk could not go on.
Result DecodeGs1(std::string_view s) {
  Reading r;
  r.gs1 = true;
  r.code_kind = CodeKind::Gtin;
  std::optional<double> count, weight;
  std::string seen;  // AIs read, to refuse a repeated one
  std::size_t i = 0;
  while (i < s.size()) {
    // A GS is skipped wherever an element could begin, so extra ones after fixed-length data or at
    // the end do no harm.
    if (s[i] == kGs) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    if (i + 2 > s.size()) return Refuse(fmt::format("Etiqueta GS1 incompleta na posição {}.", start + 1));
    std::string_view id = s.substr(i, 2);
    if (!AllDigits(id))
      return Refuse(fmt::format("Etiqueta GS1: identificador de aplicação inválido na posição {}.", start + 1));
    std::string data;
    std::string name;
    // Handled apart from the table because this identifier has four digits, the last one giving
    // the decimals.
    if (id == "31") {
      // 310n: net weight in kilograms with n decimals.
      if (i + 4 > s.size() || s[i + 2] != '0' || !Digit(s[i + 3]) || s[i + 3] > '5')
        return Refuse(fmt::format("Etiqueta GS1: identificador de aplicação (31...) não lido na posição {}; "
                                  "só o peso líquido (3100 a 3105) é aceito.", start + 1));
      name = std::string(s.substr(i, 4));
      const int decimals = s[i + 3] - '0';
      i += 4;
      // substr shortens its result at the end of the label, so the size test catches a weight that
      // was cut off.
      std::string_view value = s.substr(i, 6);
      if (value.size() < 6 || !AllDigits(value))
        return Refuse(fmt::format("Etiqueta GS1 incompleta: o peso líquido ({}) tem 6 dígitos.", name));
      i += 6;
      if (weight) return Refuse("Etiqueta GS1 com o peso líquido (310n) repetido.");
      // "3102" followed by "001250" gives 1250 / 100 = 12.5.
      weight = std::stod(std::string(value)) / std::pow(10.0, decimals);
      continue;
    }
    const Ai* ai = nullptr;
    for (const Ai& a : kAis)
      if (a.id == id) ai = &a;
    if (!ai)
      return Refuse(fmt::format("Etiqueta GS1: identificador de aplicação ({}) não lido, na posição {}.", id,
                                start + 1));
    i += 2;
    if (ai->fixed) {
      data = std::string(s.substr(i, static_cast<std::size_t>(ai->fixed)));
      if (data.size() < static_cast<std::size_t>(ai->fixed) || !AllDigits(data))
        return Refuse(fmt::format("Etiqueta GS1 incompleta: o campo ({}) tem {} dígitos.", id, ai->fixed));
      i += static_cast<std::size_t>(ai->fixed);
    } else {
      // Without a GS the data runs to the end of the label: "10AB17250131" is the lot
      // "AB17250131", with no expiry date.
      std::size_t end = s.find(kGs, i);
      if (end == std::string_view::npos) end = s.size();
      data = std::string(s.substr(i, end - i));
      i = end;
      if (data.empty()) return Refuse(fmt::format("Etiqueta GS1: o campo ({}) está vazio.", id));
      if (data.size() > static_cast<std::size_t>(ai->max))
        return Refuse(fmt::format("Etiqueta GS1: o campo ({}) tem {} caracteres; o máximo é {}.", id, data.size(),
                                  ai->max));
      for (char c : data)
        if (ai->digits ? !Digit(c) : (c <= 0x20 || c > 0x7E))
          return Refuse(fmt::format("Etiqueta GS1: caractere inválido no campo ({}).", id));
    }
    // Catches the same identifier twice. 01 with 02, and 30 with 37, are different identifiers
    // sharing one result, so they have their own tests below.
    if (seen.find("|" + std::string(id) + "|") != std::string::npos)
      return Refuse(fmt::format("Etiqueta GS1 com o campo ({}) repetido.", id));
    seen += "|" + std::string(id) + "|";
    if (id == "01" || id == "02") {
      if (!r.code.empty()) return Refuse("Etiqueta GS1 com mais de um GTIN (01 e 02).");
      // The first 13 digits are summed and the result compared with the fourteenth.
      if (Gs1CheckDigit(std::string_view(data).substr(0, 13)) != data[13] - '0')
        return Refuse(fmt::format("Etiqueta GS1: dígito verificador do GTIN {} inválido.", data));
      r.code = data;
    } else if (id == "10") {
      r.lot = data;
    } else if (id == "17") {
      // Two-digit years fall in 2000 to 2099. "250200" becomes 2025-02-28, as day 00 is moved to
      // the month's end after the range check.
      Date d{2000 + std::stoi(data.substr(0, 2)), std::stoi(data.substr(2, 2)), std::stoi(data.substr(4, 2))};
      if (d.month < 1 || d.month > 12 || d.day > DaysIn(d.year, d.month))
        return Refuse(fmt::format("Etiqueta GS1: validade (17) {} inválida.", data));
      if (d.day == 0) d.day = DaysIn(d.year, d.month);  // 00: the end of the month
      r.date = d;
    } else if (id == "30" || id == "37") {
      if (count) return Refuse("Etiqueta GS1 com mais de uma contagem (30 e 37).");
      count = std::stod(data);
    }
  }
  if (r.code.empty()) return Refuse("Etiqueta GS1 sem o GTIN do produto (01 ou 02).");
  if (weight) r.quantity = weight;
  else if (count) r.quantity = count;
  return Result{std::move(r), {}};
}

}  // namespace

// Weights go 3, 1, 3 and so on from the right. For "0000000000123" the sum is 3*3 + 2*1 + 1*3 =
// 14, so the digit is 6. The outer % 10 turns 10 into 0 when the sum is a multiple of ten.
int Gs1CheckDigit(std::string_view digits13) {
  int sum = 0;
  for (std::size_t k = 0; k < digits13.size(); ++k) {
    const int d = digits13[digits13.size() - 1 - k] - '0';
    sum += k % 2 == 0 ? 3 * d : d;
  }
  return (10 - sum % 10) % 10;
}

// Gives the first fault found. Widths are checked whether or not the layout's flags put their
// field on the label.
std::string LayoutFault(const Layout& l) {
  auto out = [](const char* what, int v, int lo, int hi) {
    return v < lo || v > hi ? fmt::format("Layout de etiqueta da filial inválido: {} {} fora de {} a {}.", what, v,
                                          lo, hi)
                            : std::string();
  };
  for (std::string fault : {out("dígitos inteiros", l.int_digits, 1, 12), out("dígitos decimais", l.dec_digits, 0, 6),
                            out("tamanho do almoxarifado", l.warehouse_width, 1, 6),
                            out("tamanho da localização", l.location_width, 1, 6),
                            out("tamanho do lote", l.lot_width, 1, 20),
                            out("tamanho do sublote", l.sub_lot_width, 1, 4),
                            out("tamanho da etiqueta", l.max_length, 1, static_cast<int>(kMaxLabel))})
    if (!fault.empty()) return fault;
  // A digit cannot separate fields because it would also split codes and quantities.
  if (l.separator.size() > 1 || (l.separator.size() == 1 && (!Printable(l.separator[0]) || Digit(l.separator[0]))))
    return "Layout de etiqueta da filial inválido: separador \"" + l.separator + "\".";
  if (l.has_date && (l.date_format.empty() || !DateTokens(l.date_format) ||
                     l.date_format.find_first_of("DMY") == std::string::npos))
    return "Layout de etiqueta da filial inválido: formato de data \"" + l.date_format + "\".";
  return {};
}

namespace {

std::string_view WithoutEnter(std::string_view label) {
  // Scanners end the label with Enter.
  while (!label.empty() && (label.back() == '\r' || label.back() == '\n')) label.remove_suffix(1);
  return label;
}

}  // namespace

// A prefix decides at once. Without one, a label that starts like a GTIN element still counts as a
// layout label when it holds a blank or the layout's separator.
bool ReadsAsGs1(std::string_view label, const Layout& layout) {
  label = WithoutEnter(label);
  if (label.substr(0, 3) == "]C1" || (!label.empty() && label.front() == kGs)) return true;
  return StartsGs1(label) && label.find(' ') == std::string_view::npos &&
         (layout.separator.empty() || label.find(layout.separator[0]) == std::string_view::npos);
}

Result Decode(std::string_view label, const Layout& layout) {
  label = WithoutEnter(label);
  // Past this point the label is not empty, which front() below relies on.
  if (Trim(label).empty()) return Refuse("Etiqueta vazia.");
  if (label.size() > kMaxLabel)
    return Refuse(fmt::format("Etiqueta com {} caracteres; nenhuma etiqueta tem mais de {}.", label.size(), kMaxLabel));
  // The prefix is cut off here because DecodeGs1 expects an identifier or a GS at the start.
  if (label.substr(0, 3) == "]C1") return DecodeGs1(label.substr(3));
  if (label.front() == kGs) return DecodeGs1(label.substr(1));
  if (ReadsAsGs1(label, layout)) return DecodeGs1(label);
  return DecodeLayout(label, layout);
}

}  // namespace kit::Codbar
