#include "kit/data/field.h"

#include <cmath>

#include "kit/data/dataset.h"
#include "kit/data/format.h"

namespace kit {

namespace {

// Cuts UTF-8 text to `chars` code points without splitting a sequence.
std::string CutToSize(std::string s, int chars) {
  // A text has at least as many bytes as code points, so one this short needs no scan. A limit of
  // zero or less means no cutting.
  if (chars <= 0 || static_cast<int>(s.size()) <= chars) return s;
  int count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Continuation bytes look like 10xxxxxx and are not counted. With a limit of 2, "añb" is cut
    // at byte 3, just before the "b", and the two-byte "ñ" stays whole.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == chars) {
        s.resize(i);
        return s;
      }
      ++count;
    }
  }
  return s;
}

bool Blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

bool ParseBoolean(std::string_view text, bool& out) {
  try {
    // The variant throws on text it cannot read; the result is turned into a flag so that Coerce
    // can raise its own message.
    out = Variant(text).AsBoolean();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

Field::Field(ClientDataSet& owner, const FieldDef& def, int index)
    : owner_(owner),
      name_(def.name),
      type_(def.type),
      size_(def.type == FieldType::String ? (def.size > 0 ? def.size : 20) : 0),
      index_(index),
      display_label_(def.label),
      visible_(!def.hidden),
      read_only_(def.read_only),
      required_(def.required) {}

// Formats, mask, width, tag and the calculated flag are not part of the definition and are lost on
// this route.
FieldDef Field::Def() const {
  FieldDef d;
  d.name = name_;
  d.type = type_;
  d.size = size_;
  d.label = display_label_;
  d.hidden = !visible_;
  d.read_only = read_only_;
  d.required = required_;
  return d;
}

void Field::SetVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  owner_.NotifyLayout();
}

void Field::SetDisplayFormat(std::string s) {
  if (display_format_ == s) return;
  display_format_ = std::move(s);
  owner_.NotifyLayout();
}

void Field::SetDisplayWidth(int chars) {
  if (display_width_ == chars) return;
  display_width_ = chars;
  owner_.NotifyLayout();
}

void Field::SetCalculated(bool c) {
  owner_.CheckInactive();
  calculated_ = c;
}

const Variant& Field::Value() const { return owner_.ReadValue(index_); }

Variant Field::Coerce(const Variant& v) const {
  using T = Variant::Type;
  // Null is accepted for each field type, required or not.
  if (v.IsNull()) return v;
  if (v.IsArray() || v.IsPacket())
    throw ConvertError("Field '" + name_ + "' cannot hold a value of type " + TypeName(v.type()));
  switch (type_) {
    case FieldType::String:
      if (v.IsString()) return CutToSize(*v.StringPtr(), size_);
      // Numbers and dates become text by the same functions as in AsString, not by the variant's
      // own conversion.
      if (v.type() == T::Double) return CutToSize(FloatToStr(v.AsFloat()), size_);
      if (v.type() == T::DateTime) return CutToSize(DateTimeToStr(v.AsDateTime()), size_);
      return CutToSize(v.AsString(), size_);
    case FieldType::Integer:
      if (v.IsString()) {
        // Blank text means null here and in the other non-string types, while a String field keeps
        // its blanks.
        if (Blank(*v.StringPtr())) return Variant();
        return StrToInt(*v.StringPtr());
      }
      if (v.type() == T::Integer) return v;
      return v.AsInteger();
    case FieldType::Float:
      if (v.IsString()) {
        if (Blank(*v.StringPtr())) return Variant();
        return StrToFloat(*v.StringPtr());
      }
      if (v.type() == T::Double) return v;
      return v.AsFloat();
    case FieldType::Boolean: {
      if (v.type() == T::Boolean) return v;
      if (v.IsString()) {
        if (Blank(*v.StringPtr())) return Variant();
        bool b = false;
        if (!ParseBoolean(*v.StringPtr(), b))
          throw ConvertError("'" + *v.StringPtr() + "' is not a valid boolean value");
        return b;
      }
      return v.AsBoolean();
    }
    case FieldType::DateTime:
      if (v.type() == T::DateTime) return v;
      if (v.IsString()) {
        if (Blank(*v.StringPtr())) return Variant();
        return StrToDateTime(*v.StringPtr());
      }
      // Any other value is taken as a day count, so 1.5 becomes 31/12/1899 12:00.
      return DateTime{v.AsFloat()};
  }
  return v;
}

void Field::SetValue(const Variant& v) {
  owner_.WritableValue(*this) = Coerce(v);
  owner_.FieldChanged(*this);
}

std::string Field::AsString() const {
  const ValueView v = owner_.ReadView(index_);
  if (v.IsNull()) return {};
  switch (type_) {
    case FieldType::Float: return FloatToStr(v.AsFloat());
    case FieldType::DateTime: return DateTimeToStr(v.AsDateTime());
    default: return v.AsString();
  }
}

// Read where the value lies, without making a Variant of it.
bool Field::IsNull() const { return owner_.ReadView(index_).IsNull(); }
double Field::AsFloat() const { return owner_.ReadView(index_).AsFloat(); }
std::int64_t Field::AsInteger() const { return owner_.ReadView(index_).AsInteger(); }
DateTime Field::AsDateTime() const { return owner_.ReadView(index_).AsDateTime(); }
bool Field::AsBoolean() const { return owner_.ReadView(index_).AsBoolean(); }

void Field::SetAsString(const std::string& s) {
  if (type_ == FieldType::String) {
    SetValue(Variant(s));
    return;
  }
  // Parsing comes before the dataset is asked for a writable row. SetValue coerces again, but the
  // value already has the field's type by then and passes unchanged.
  SetValue(Blank(s) ? Variant() : Coerce(Variant(s)));
}

std::string Field::FormatValue(const Variant& v, bool display_text) const { return Format(v, display_text); }

std::string Field::Format(ValueView v, bool display_text) const {
  if (v.IsNull()) return {};
  const std::string& fmt = display_text ? display_format_ : edit_format_;
  switch (type_) {
    case FieldType::Float:
      return fmt.empty() ? FloatToStr(v.AsFloat()) : FormatFloat(fmt, v.AsFloat());
    case FieldType::Integer:
      return fmt.empty() ? std::to_string(v.AsInteger()) : FormatFloat(fmt, static_cast<double>(v.AsInteger()));
    case FieldType::DateTime:
      return fmt.empty() ? DateToStr(v.AsDateTime()) : FormatDateTime(fmt, v.AsDateTime());
    case FieldType::Boolean: return v.AsBoolean() ? "True" : "False";
    case FieldType::String: return v.IsString() ? std::string(v.Text()) : v.AsString();
  }
  return v.AsString();
}

std::string Field::DisplayText() const {
  if (OnGetText) {
    std::string text;
    OnGetText(const_cast<Field&>(*this), text, true);
    return text;
  }
  return Format(owner_.ReadView(index_), true);
}

std::string Field::Text() const {
  if (OnGetText) {
    std::string text;
    OnGetText(const_cast<Field&>(*this), text, false);
    return text;
  }
  return Format(owner_.ReadView(index_), false);
}

void Field::SetText(const std::string& text) {
  if (OnSetText) {
    OnSetText(*this, text);
    return;
  }
  SetAsString(text);
}

}  // namespace kit
