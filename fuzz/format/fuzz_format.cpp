// Fuzz target: the text formats an operator types and reads, each checked by
// reading back what it wrote. The first byte picks the check; the rest is the
// text, split at the first NUL into two parts where a check takes two (a
// mask and a value). A ConvertError is the answer to text that is not a
// value; a text read back as another value, or any other escape, is a bug.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "kit/data/dataset.h"
#include "kit/data/field.h"
#include "kit/data/format.h"
#include "kit/ui/edit_mask.h"
#include "kit/ui/utf8.h"

namespace {

using kit::DateTime;

[[noreturn]] void Finding(const char* what, std::string_view a, std::string_view b = {}) {
  std::fprintf(stderr, "fuzz_format: %s: [%.*s] [%.*s]\n", what, static_cast<int>(a.size()), a.data(),
               static_cast<int>(b.size()), b.data());
  std::abort();
}

bool SameFloat(double a, double b) {
  // FloatToStr keeps 15 significant digits.
  return a == b || std::fabs(a - b) <= 1e-14 * std::max(std::fabs(a), std::fabs(b));
}

void Numbers(std::string_view text, std::string_view mask) {
  double d = 0;
  if (kit::TryStrToFloat(text, d)) {
    std::string shown = kit::FloatToStr(d);
    double back = 0;
    if (!kit::TryStrToFloat(shown, back) || !SameFloat(back, d)) Finding("FloatToStr does not read back", text, shown);
    // A fixed mask shows the value rounded as RoundDecimal rounds it.
    static const char* const kMasks[] = {"0.00", "#,##0.000", "0.0;(0.0)", "#0.####"};
    for (int places : {2, 3}) {
      std::string m = places == 2 ? kMasks[0] : kMasks[1];
      std::string s = kit::FormatFloat(m, d);
      double r = 0;
      if (!kit::TryStrToFloat(s, r) || r != kit::RoundDecimal(d, places)) Finding("mask does not round as RoundDecimal", text, s);
    }
    for (const char* m : kMasks) (void)kit::FormatFloat(m, d);
    (void)kit::FormatFloat(mask, d);
  }
  try {
    std::int64_t i = kit::StrToInt(text);
    if (kit::StrToInt(std::to_string(i)) != i) Finding("StrToInt does not read back", text);
  } catch (const kit::ConvertError&) {
  }
}

void Dates(std::string_view text, std::string_view format) {
  DateTime dt;
  try {
    dt = kit::StrToDateTime(text);
  } catch (const kit::ConvertError&) {
    return;
  }
  std::string shown = kit::DateTimeToStr(dt);
  DateTime back;
  try {
    back = kit::StrToDateTime(shown);
  } catch (const kit::ConvertError&) {
    Finding("DateTimeToStr does not read back", text, shown);
  }
  if (back.days != dt.days) Finding("DateTimeToStr reads back another moment", text, shown);
  if (kit::StrToDate(kit::DateToStr(dt)).days != std::floor(dt.days)) Finding("DateToStr reads back another day", text);
  try {
    (void)kit::FormatDateTime(format, dt);
  } catch (const kit::ConvertError&) {
    Finding("FormatDateTime refused a date it decoded", text, format);
  }
}

// Any day count: shown when the calendar holds it, and read back on the
// same day within the second the text drops.
void DayCount(std::string_view bytes) {
  if (bytes.size() < sizeof(double)) return;
  double days;
  std::memcpy(&days, bytes.data(), sizeof days);
  std::string shown;
  try {
    shown = kit::DateTimeToStr(DateTime{days});
  } catch (const kit::ConvertError&) {
    return;
  }
  DateTime back = kit::StrToDateTime(shown);
  if (std::floor(back.days) != std::floor(days) || std::fabs(back.days - days) > 1.0 / 86400 + 1e-9)
    Finding("a day count reads back on another day or time", shown);
}

void Masks(std::string_view mask_text, std::string_view typed_text) {
  kit::EditMask mask(mask_text);
  std::u32string typed = kit::utf8::Decode(typed_text);
  std::u32string content = mask.Type(std::u32string(mask.SlotCount(), 0), typed);
  if (content.size() != mask.SlotCount()) Finding("content is not one character per slot", mask_text, typed_text);
  (void)mask.Complete(content);
  std::string edit = mask.EditText(content);
  std::string text = mask.Text(content);
  // A slot holding a space or the blank reads back empty; otherwise what the
  // edit shows is what it holds.
  for (char32_t c : content)
    if (c == U' ' || c == mask.Blank()) return;
  if (mask.FromText(edit) != content) Finding("EditText does not read back", mask_text, edit);
  if (mask.SaveLiterals() && mask.FromText(text) != content) Finding("Text does not read back", mask_text, text);
  std::u32string less = mask.Backspace(content);
  if (!kit::EditMask::IsBlank(content) && less == content) Finding("Backspace removed nothing", mask_text, edit);
}

void Utf8(std::string_view s, std::string_view n_text) {
  std::u32string u = kit::utf8::Decode(s);
  std::string once = kit::utf8::Encode(u);
  if (kit::utf8::Decode(once) != u) Finding("UTF-8 decode of its own encoding differs", s);
  bool valid = u.find(U'\uFFFD') == std::u32string::npos && s.find("\xEF\xBF\xBD") == std::string_view::npos;
  if (!valid) return;
  if (once != s) Finding("valid UTF-8 re-encodes to other bytes", s, once);
  if (kit::utf8::Length(s) != u.size()) Finding("Length is not the code points", s);
  std::size_t n = n_text.empty() ? 0 : static_cast<unsigned char>(n_text[0]) % (u.size() + 2);
  std::string left = kit::utf8::Left(s, n);
  if (s.substr(0, left.size()) != left || kit::utf8::Length(left) != std::min(n, u.size()))
    Finding("Left is not a prefix of whole characters", s, left);
  std::string popped(s);
  kit::utf8::PopBack(popped);
  if (!u.empty() && kit::utf8::Decode(popped) != u.substr(0, u.size() - 1)) Finding("PopBack cut a character", s);
  std::string up = kit::utf8::Upper(s), low = kit::utf8::Lower(s);
  if (kit::utf8::Length(up) != u.size() || kit::utf8::Length(low) != u.size()) Finding("case changed the length", s);
  if (kit::utf8::Upper(up) != up || kit::utf8::Lower(low) != low) Finding("case is not idempotent", s);
}

kit::FieldDef Def(const char* name, kit::FieldType type, int size = 0) {
  kit::FieldDef d;
  d.name = name;
  d.type = type;
  d.size = size;
  return d;
}

// Typed text into a field of each type, then the field's own text typed
// again: the same value.
void Fields(std::string_view text, std::string_view size_text) {
  static kit::ClientDataSet ds("cdsFuzz");
  static bool ready = false;
  if (!ready) {
    ds.AddField(Def("TEXTO", kit::FieldType::String, 5));
    ds.AddField(Def("INTEIRO", kit::FieldType::Integer));
    ds.AddField(Def("NUMERO", kit::FieldType::Float));
    ds.AddField(Def("LOGICO", kit::FieldType::Boolean));
    ds.AddField(Def("DATA", kit::FieldType::DateTime));
    ds.CreateDataSet();
    ready = true;
  }
  ds.EmptyDataSet();
  ds.Append();
  std::string typed(text);
  for (kit::Field* f : ds.Fields()) {
    try {
      f->SetAsString(typed);
    } catch (const kit::ConvertError&) {
      continue;
    } catch (const std::out_of_range&) {
      continue;  // a number past the integer range
    }
    kit::Variant first = f->Value();
    std::string shown = f->AsString();
    try {
      f->SetAsString(shown);
    } catch (const std::exception&) {
      Finding("a field refuses its own text", typed, shown);
    }
    kit::Variant second = f->Value();
    bool same = first.type() == second.type() &&
                (f->DataType() == kit::FieldType::Float ? SameFloat(first.AsFloat(), second.AsFloat()) : first == second);
    if (!same) Finding("a field's text reads back as another value", typed, shown);
    if (f->DataType() == kit::FieldType::String) {
      // The cut keeps whole characters: valid text stays valid.
      std::u32string u = kit::utf8::Decode(typed);
      if (u.find(U'\uFFFD') == std::u32string::npos &&
          (kit::utf8::Decode(shown).find(U'\uFFFD') != std::u32string::npos || kit::utf8::Length(shown) > 5))
        Finding("a text field cut a character", typed, shown);
    }
    (void)f->DisplayText();
  }
  ds.Cancel();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto nul = all.find('\0');
  std::string_view a = all.substr(0, nul);
  std::string_view b = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);
  switch (data[0] % 6) {
    case 0: Numbers(a, b); break;
    case 1: Dates(a, b); break;
    case 2: DayCount(all); break;
    case 3: Masks(a, b); break;
    case 4: Utf8(a, b); break;
    case 5: Fields(a, b); break;
  }
  return 0;
}
