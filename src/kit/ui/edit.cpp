/*
 * Turns keystrokes and assignments from code into the stored text of each kind of editor. A typed
 * character enters at DefaultKeyPress and passes through the virtual TypeChar, where a kind
 * accepts, refuses or rewrites it; a change ends in StoreText, which replaces the text and fires
 * OnChange. Assignments through SetText end in the same place. While selected_all_ is set, the
 * next character or backspace replaces the whole text, so the typing paths clear it before
 * storing. A masked edit keeps its slots as the real content and mirrors the resulting text into
 * the base.
 */
#include "kit/ui/edit.h"

#include <stdexcept>

#include "kit/data/format.h"
#include "kit/routines/consiste.h"
#include "kit/ui/utf8.h"

namespace kit {

// ---- Edit

void Edit::SetMaxLength(int n) {
  max_length_ = n < 0 ? 0 : n;
  Changed(Property::MaxLength);
  // A lower limit cuts the present text at once: with "ABCDE", a limit of 3 stores "ABC" and fires
  // OnChange. Raising the limit later brings nothing back.
  if (max_length_ > 0 && utf8::Length(text_) > static_cast<size_t>(max_length_))
    StoreText(utf8::Left(text_, max_length_));
}

void Edit::SetReadOnly(bool r) {
  if (read_only_ == r) return;
  read_only_ = r;
  Changed(Property::ReadOnly);
}

void Edit::SetCharCase(::kit::CharCase c) {
  // Going back to Normal leaves the text as it was last cased; the original spelling is not kept.
  char_case_ = c;
  if (c == ::kit::CharCase::Upper) StoreText(utf8::Upper(text_));
  if (c == ::kit::CharCase::Lower) StoreText(utf8::Lower(text_));
}

char32_t Edit::ApplyCase(char32_t c) const {
  if (char_case_ == ::kit::CharCase::Upper) return utf8::Upper(c);
  if (char_case_ == ::kit::CharCase::Lower) return utf8::Lower(c);
  return c;
}

void Edit::SetText(const std::string& text) {
  std::string t = text;
  if (char_case_ == ::kit::CharCase::Upper) t = utf8::Upper(t);
  if (char_case_ == ::kit::CharCase::Lower) t = utf8::Lower(t);
  // Cutting comes after casing, so the limit is measured on the text that will really be stored.
  if (max_length_ > 0 && utf8::Length(t) > static_cast<size_t>(max_length_)) t = utf8::Left(t, max_length_);
  selected_all_ = false;
  StoreText(std::move(t));
}

void Edit::StoreText(std::string text) {
  // Equal text returns before any notification, which also ends the recursion when an OnChange
  // handler assigns the same text again.
  if (text == text_) return;
  text_ = std::move(text);
  Changed(Property::Text);
  if (OnChange) OnChange();
}

void Edit::FocusKept() {
  // Form::FocusControl calls this after a refused exit, so the operator's next character replaces
  // the rejected text.
  if (!auto_select_ || selected_all_) return;
  selected_all_ = true;
  Changed(Property::Text);  // the view shows the selection again
}

void Edit::DoEnter() {
  if (auto_select_) selected_all_ = true;
  // Modified counts from entry. MaskEdit::DoExit relies on this to let the operator leave an
  // incomplete value that was assigned from code and not touched.
  modified_ = false;
  WinControl::DoEnter();
}

bool Edit::TypeChar(char32_t ch) {
  // A selection counts as already removed when the limit is checked. With a limit of 3 and "ABC"
  // in the box, typing X is refused, but with the text selected it gives "X".
  std::string t = selected_all_ ? std::string() : text_;
  if (max_length_ > 0 && utf8::Length(t) >= static_cast<size_t>(max_length_)) return false;
  utf8::Append(t, ApplyCase(ch));
  selected_all_ = false;
  StoreText(std::move(t));
  return true;
}

void Edit::TypeBackspace() {
  std::string t = text_;
  if (selected_all_) t.clear();
  else utf8::PopBack(t);
  selected_all_ = false;
  StoreText(std::move(t));
}

void Edit::DefaultKeyPress(char32_t& ch) {
  if (read_only_) return;
  if (ch == U'\b') {
    TypeBackspace();
    // Control characters other than backspace fall through both branches and change nothing.
    modified_ = true;
  } else if (ch >= 0x20) {
    if (TypeChar(ch)) modified_ = true;
  }
}

void Edit::DefaultKeyDown(Key& key, ShiftState shift) {
  if (key == vk::Delete && !read_only_ && selected_all_) {
    selected_all_ = false;
    // The virtual SetText is used so that a masked edit empties its slots and a combo box updates
    // its item index too.
    SetText("");
    modified_ = true;
    return;
  }
  // The caret stands after the text, where typing goes: Shift+Home selects
  // back to the start, the whole text, and so does Shift+End (the text from
  // the start the operator went Home to); the bare moves drop the selection.
  const bool extends = key == vk::Home || key == vk::End;
  const bool moves = extends || key == vk::Left || key == vk::Right;
  if (!moves || shift.ctrl || shift.alt) return;
  const bool select = extends && shift.shift && !text_.empty();
  // A key that leaves the selection as it was sends no notification, for example Left with nothing
  // selected.
  if (select == selected_all_) return;
  selected_all_ = select;
  Changed(Property::Text);
}

// ---- MaskEdit

void MaskEdit::SetEditMask(std::string_view mask) {
  // Text() answers through the current mask, so the old value must be read before mask_ is
  // replaced; the new mask then reads it back into its own slots.
  std::string old = Text();
  mask_ = EditMask(mask);
  content_ = mask_.FromText(old);
  Changed(Property::Mask);
  StoreContent(content_);
}

std::string MaskEdit::Text() const {
  if (mask_.Empty()) return Edit::Text();
  return mask_.Text(content_);
}

std::string MaskEdit::DisplayText() const {
  if (mask_.Empty()) return Edit::Text();
  return mask_.EditText(content_);
}

bool MaskEdit::IsBlank() const { return !mask_.Empty() && EditMask::IsBlank(content_); }

void MaskEdit::SetText(const std::string& text) {
  if (mask_.Empty()) {
    Edit::SetText(text);
    return;
  }
  selected_all_ = false;
  StoreContent(mask_.FromText(text));
}

void MaskEdit::StoreContent(std::u32string content) {
  // The content must hold exactly one character per slot, with 0 for an empty one; short content
  // is padded and surplus is dropped.
  content.resize(mask_.SlotCount(), 0);
  // Set before StoreText, because an OnChange handler that calls Text() is answered from content_,
  // not from the base's string.
  content_ = std::move(content);
  caret_ = mask_.CaretAfterLast(content_);
  // The stored text mirrors Text() so that OnChange and observers fire.
  StoreText(mask_.Text(content_));
}

bool MaskEdit::TypeChar(char32_t ch) {
  if (mask_.Empty()) return Edit::TypeChar(ch);
  std::u32string base = selected_all_ ? std::u32string(mask_.SlotCount(), 0) : content_;
  size_t caret = selected_all_ ? 0 : caret_;
  std::u32string next = mask_.Type(base, std::u32string(1, ApplyCase(ch)), &caret);
  selected_all_ = false;
  bool changed = next != content_;
  // StoreContent puts the caret after the last filled slot, so the caret that Type worked out has
  // to be assigned after this call.
  if (changed) StoreContent(std::move(next));
  caret_ = caret;  // a typed literal moves the caret without changing the text
  return changed;
}

void MaskEdit::TypeBackspace() {
  if (mask_.Empty()) {
    Edit::TypeBackspace();
    return;
  }
  // Without a selection this empties the last filled slot, wherever a typed literal may have moved
  // the caret.
  std::u32string next = selected_all_ ? std::u32string(mask_.SlotCount(), 0) : mask_.Backspace(content_);
  selected_all_ = false;
  StoreContent(std::move(next));
}

void MaskEdit::DoExit() {
  // Throwing before Edit::DoExit runs is what refuses the exit: FocusControl catches it, restores
  // the focus and throws on. With the mask "00/00", typing just 12 is refused, since two required
  // slots are empty.
  if (!mask_.Empty() && Modified() && !EditMask::IsBlank(content_) && !mask_.Complete(content_))
    throw std::runtime_error("Valor de entrada inválido. Use a tecla Esc para abandonar as alterações.");
  Edit::DoExit();
}

// ---- TNumberEdit

double TNumberEdit::Value() const {
  std::string t = Text();
  // A lone minus is what the box holds while a negative number is being started, so it reads as 0
  // instead of going to StrToFloat.
  if (Consiste::EmptyString(t) || t == "-") return 0.0;
  return StrToFloat(t);
}

void TNumberEdit::SetValue(double v) { SetText(FloatToStr(v)); }

bool TNumberEdit::TypeChar(char32_t ch) {
  // The cast through unsigned char keeps a separator above 127 from being sign-extended into a
  // huge code point.
  char32_t sep = static_cast<unsigned char>(DefaultFormatSettings().decimal_separator);
  std::string base = selected_all_ ? std::string() : Text();
  // With ',' as separator, "12" takes one comma and refuses a second, and a minus is taken just as
  // the first character. Selected text counts as empty here, so either may replace it.
  bool ok = (ch >= U'0' && ch <= U'9') || (ch == U'-' && base.empty()) ||
            (ch == sep && base.find(static_cast<char>(sep)) == std::string::npos);
  if (!ok) return false;
  return Edit::TypeChar(ch);
}

// ---- TDateEditPlus

TDateEditPlus::TDateEditPlus(std::string name) : MaskEdit(std::move(name)) {
  SetEditMask(Consiste::DateMask);
}

Variant TDateEditPlus::Date() const {
  // Tested on the slots, because the text of a blank box can still carry the mask's literals and
  // would not look empty to StrToDate.
  if (IsBlank()) return Variant();
  return Variant(StrToDate(Text()));
}

void TDateEditPlus::SetDate(const Variant& date) {
  if (date.IsNull()) SetText("");
  else SetText(DateToStr(date.AsDateTime()));
}

// ---- ComboBox

void ComboBox::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  // The old index pointed into the old list, so it is dropped; the text stays.
  item_index_ = -1;
  Changed(Property::Items);
}

void ComboBox::AddItem(std::string item) {
  items_.push_back(std::move(item));
  Changed(Property::Items);
}

void ComboBox::SetItemIndex(int i) {
  if (i < -1 || i >= static_cast<int>(items_.size())) i = -1;
  item_index_ = i;
  Changed(Property::ItemIndex);
  // The base version is called because ComboBox::SetText would search again and take the last
  // match. With items A, B, A, index 0 would turn into 2.
  Edit::SetText(i >= 0 ? items_[i] : std::string());
}

void ComboBox::Select(int i) {
  if (i < 0 || i >= static_cast<int>(items_.size())) return;
  SetItemIndex(i);
  // Runs even when the same item is chosen again, while OnChange fires just when the text differs.
  if (OnSelect) OnSelect();
}

void ComboBox::SetText(const std::string& text) {
  int found = -1;
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == text) found = static_cast<int>(i);
  // A list-only box ignores a text that is not among its items and keeps its choice; an empty text
  // clears it.
  if (style_ == ComboStyle::DropDownList && found < 0 && !text.empty()) return;
  item_index_ = found;
  Changed(Property::ItemIndex);
  Edit::SetText(text);
}

bool ComboBox::TypeChar(char32_t ch) {
  if (style_ == ComboStyle::DropDown) return Edit::TypeChar(ch);
  char32_t up = utf8::Upper(ch);
  int n = static_cast<int>(items_.size());
  for (int k = 1; k <= n; ++k) {
    // The search starts after the current item and wraps, ending on the current item itself. With
    // Ana, Bia, Ari and index 0, typing A tries 1, then selects 2; typing A again selects 0. At
    // index -1 it starts at 0.
    int i = (item_index_ + k) % n;
    std::u32string item = utf8::Decode(items_[i]);
    if (!item.empty() && utf8::Upper(item[0]) == up) {
      Select(i);
      return true;
    }
  }
  return false;
}

}  // namespace kit
