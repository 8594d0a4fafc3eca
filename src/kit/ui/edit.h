#pragma once
// Text editors: Edit, MaskEdit, TNumberEdit, TDateEditPlus and ComboBox.
//
// The caret model is deliberately simple: typing appends at the end, and
// entering an editor selects its whole text (AutoSelect), so the first
// character typed replaces it, as an operator tabbing into a field expects.
// Backspace removes the last character (or the selection), Delete clears a
// selection. OnChange runs on every change of Text, typed or assigned.
//
// Single-threaded. Owned by their parent.

#include <string>
#include <vector>

#include "kit/data/variant.h"
#include "kit/ui/control.h"
#include "kit/ui/edit_mask.h"

namespace kit {

enum class CharCase : unsigned char { Normal, Upper, Lower };

class Edit : public WinControl {
 public:
  explicit Edit(std::string name) : WinControl(std::move(name)) {}
  const char* ClassName() const override { return "TEdit"; }

  virtual std::string Text() const { return text_; }
  // Assigns from code: cut to MaxLength, cased, OnChange when different.
  virtual void SetText(const std::string& text);
  // What the operator sees in the box (a masked edit shows its blanks).
  virtual std::string DisplayText() const { return text_; }
  void Clear() { SetText(""); }

  int MaxLength() const { return max_length_; }  // 0: no limit
  void SetMaxLength(int n);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool r);
  ::kit::CharCase GetCharCase() const { return char_case_; }
  void SetCharCase(::kit::CharCase c);
  bool AutoSelect() const { return auto_select_; }
  void SetAutoSelect(bool a) { auto_select_ = a; }
  char32_t PasswordChar() const { return password_char_; }
  void SetPasswordChar(char32_t c) { password_char_ = c; }
  bool SelectedAll() const { return selected_all_; }
  void SelectAll() { selected_all_ = true; }
  bool Modified() const { return modified_; }
  void SetModified(bool m) { modified_ = m; }

  void DoEnter() override;
  void FocusKept() override;

  Notify OnChange;

 protected:
  // Typing of one character that passed OnKeyPress; returns whether the
  // text changed. Masked and number editors refine what is accepted.
  virtual bool TypeChar(char32_t ch);
  virtual void TypeBackspace();
  void DefaultKeyPress(char32_t& ch) override;
  void DefaultKeyDown(Key& key, ShiftState shift) override;
  // Stores `text` as is and tells OnChange / observers when it differs.
  void StoreText(std::string text);
  char32_t ApplyCase(char32_t c) const;

  bool selected_all_ = false;

 private:
  std::string text_;
  int max_length_ = 0;
  bool read_only_ = false;
  ::kit::CharCase char_case_ = ::kit::CharCase::Normal;
  bool auto_select_ = true;
  char32_t password_char_ = 0;
  bool modified_ = false;
};

// An edit with an edit mask (see edit_mask.h). Text() follows the mask's
// save-literals flag; DisplayText() shows the blanks. Leaving a modified,
// partly filled edit whose required slots are not all typed is refused with
// an error (the focus stays), as the platform's masked edit does; an edit
// left entirely blank is accepted.
class MaskEdit : public Edit {
 public:
  explicit MaskEdit(std::string name) : Edit(std::move(name)) {}
  const char* ClassName() const override { return "TMaskEdit"; }

  const std::string& GetEditMask() const { return mask_.Source(); }
  void SetEditMask(std::string_view mask);
  std::string Text() const override;
  void SetText(const std::string& text) override;
  std::string DisplayText() const override;
  // The mask is non-empty and no slot is typed.
  bool IsBlank() const;

  void DoExit() override;

 protected:
  bool TypeChar(char32_t ch) override;
  void TypeBackspace() override;

 private:
  void StoreContent(std::u32string content);
  EditMask mask_;
  std::u32string content_;
  std::size_t caret_ = 0;  // typing position among the mask's items
};

// A number box: digits, one decimal separator (',') and a leading minus.
class TNumberEdit : public Edit {
 public:
  explicit TNumberEdit(std::string name) : Edit(std::move(name)) {}
  const char* ClassName() const override { return "TNumberEdit"; }
  // 0 for an empty box.
  double Value() const;
  void SetValue(double v);
  int Decimals() const { return decimals_; }
  void SetDecimals(int d) { decimals_ = d < 0 ? 0 : d; }

 protected:
  bool TypeChar(char32_t ch) override;

 private:
  int decimals_ = 2;
};

// A date box: a masked edit with the kit's date mask.
class TDateEditPlus : public MaskEdit {
 public:
  explicit TDateEditPlus(std::string name);
  const char* ClassName() const override { return "TDateEditPlus"; }
  // Null for a blank box; throws ConvertError for a typed non-date.
  Variant Date() const;
  void SetDate(const Variant& date);  // null clears
};

enum class ComboStyle : unsigned char { DropDown, DropDownList };

// A combo box. DropDown: the text is typed like an edit; DropDownList: a
// typed character selects the next item starting with it.
class ComboBox : public Edit {
 public:
  explicit ComboBox(std::string name) : Edit(std::move(name)) {}
  const char* ClassName() const override { return "TComboBox"; }
  ComboStyle Style() const { return style_; }
  void SetStyle(ComboStyle s) { style_ = s; }
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);
  void AddItem(std::string item);
  int ItemIndex() const { return item_index_; }
  // From code: sets the text to the item; no OnSelect.
  void SetItemIndex(int i);
  // The operator's choice (Application::SelectItem): item, OnChange, OnSelect.
  void Select(int i);
  void SetText(const std::string& text) override;

  Notify OnSelect;

 protected:
  bool TypeChar(char32_t ch) override;

 private:
  ComboStyle style_ = ComboStyle::DropDown;
  std::vector<std::string> items_;
  int item_index_ = -1;
};

}  // namespace kit
