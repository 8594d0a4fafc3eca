#pragma once
// Field: one typed column of a ClientDataSet, and the way code reads and writes
// the value of that column in the dataset's active record.
//
// Owned by its dataset (created by ClientDataSet::AddField, address stable
// until the dataset is destroyed); not thread-safe, like the dataset.
// Reading works in any state (an inactive or empty dataset reads null);
// writing needs the dataset in Edit or Insert, except for calculated fields
// inside OnCalcFields. Strings longer than Size() are cut on assignment.
// ReadOnly guards the controls (a grid or edit will not change the field);
// code may still assign it, because the screens fill read-only columns
// (dates, validity) from lookups.

#include <cstdint>
#include <functional>
#include <string>

#include "kit/data/packet.h"
#include "kit/data/value_view.h"
#include "kit/data/variant.h"

namespace kit {

class ClientDataSet;

class Field {
 public:
  using ChangeHandler = std::function<void(Field&)>;
  // `text` starts empty: the handler supplies the whole text.
  using GetTextHandler = std::function<void(Field&, std::string& text, bool display_text)>;
  using SetTextHandler = std::function<void(Field&, const std::string& text)>;

  Field(ClientDataSet& owner, const FieldDef& def, int index);
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  ClientDataSet& DataSet() const { return owner_; }
  const std::string& FieldName() const { return name_; }
  FieldType DataType() const { return type_; }
  int Size() const { return size_; }
  // Position among the dataset's fields (0-based).
  int Index() const { return index_; }
  // The definition this field travels as in a data packet.
  FieldDef Def() const;

  const std::string& DisplayLabel() const { return display_label_.empty() ? name_ : display_label_; }
  void SetDisplayLabel(std::string s) { display_label_ = std::move(s); }
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v) { read_only_ = v; }
  bool Required() const { return required_; }
  void SetRequired(bool v) { required_ = v; }
  const std::string& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(std::string s);
  // Characters a grid's default column shows; 0: the grid decides from the type and size.
  int DisplayWidth() const { return display_width_; }
  void SetDisplayWidth(int chars);
  const std::string& EditFormat() const { return edit_format_; }
  void SetEditFormat(std::string s) { edit_format_ = std::move(s); }
  const std::string& EditMask() const { return edit_mask_; }
  void SetEditMask(std::string s) { edit_mask_ = std::move(s); }
  int Tag() const { return tag_; }
  void SetTag(int t) { tag_ = t; }
  // A calculated field is filled by OnCalcFields and never stored in Data or
  // Delta. REQUIRES: the dataset is inactive.
  bool Calculated() const { return calculated_; }
  void SetCalculated(bool c);

  // The value in the active record (null when there is none).
  const Variant& Value() const;
  // Converts to the field's type, cuts long strings, fires OnChange.
  // Throws DataSetError when the dataset is not in Edit or Insert.
  void SetValue(const Variant& v);
  bool IsNull() const;
  void Clear() { SetValue(Variant()); }

  // Reading follows the variant rules, except that a float reads as text
  // with the host's decimal separator and a date as dd/mm/yyyy.
  std::string AsString() const;
  double AsFloat() const;
  std::int64_t AsInteger() const;
  DateTime AsDateTime() const;
  bool AsBoolean() const;
  // Text is parsed by the field's type with the host's separators; an empty
  // text makes a non-string field null.
  void SetAsString(const std::string& s);
  void SetAsFloat(double d) { SetValue(Variant(d)); }
  void SetAsInteger(std::int64_t i) { SetValue(Variant(i)); }
  void SetAsDateTime(DateTime d) { SetValue(Variant(d)); }
  void SetAsBoolean(bool b) { SetValue(Variant(b)); }

  // Text shown in grids: DisplayFormat applied (dates dd/mm/yyyy, a null
  // shows empty), or OnGetText with display_text = true.
  std::string DisplayText() const;
  // Text shown in an editor: EditFormat (else the plain text), or OnGetText
  // with display_text = false.
  std::string Text() const;
  // Typed text: OnSetText when assigned, else SetAsString.
  void SetText(const std::string& text);

  // The display text a given value would have in this field, without
  // OnGetText (grids use it to paint rows other than the active one).
  std::string FormatValue(const Variant& v, bool display_text) const;

  // The value as this field stores it: converted to the field's type,
  // long strings cut; throws ConvertError when it cannot be converted.
  Variant Coerce(const Variant& v) const;

  ChangeHandler OnChange;
  GetTextHandler OnGetText;
  SetTextHandler OnSetText;

 private:
  std::string Format(ValueView v, bool display_text) const;

  ClientDataSet& owner_;
  std::string name_;
  FieldType type_;
  int size_;
  int index_;
  std::string display_label_;
  bool visible_ = true;
  bool read_only_ = false;
  bool required_ = false;
  bool calculated_ = false;
  std::string display_format_;
  std::string edit_format_;
  std::string edit_mask_;
  int display_width_ = 0;
  int tag_ = 0;
};

}  // namespace kit
