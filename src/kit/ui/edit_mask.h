#pragma once
// EditMask: the platform's edit masks, "mask;save-literals;blank".
//
//   mask     := item*
//   item     := '!' (blanks trimmed; accepted, no effect here) | '>' upper
//             | '<' lower | '<>' case off | '\' literal-char
//             | slot | literal-char
//   slot     := '0' digit required | '9' digit optional | '#' digit or sign
//             | 'L' letter required | 'l' letter optional
//             | 'A' letter/digit required | 'a' letter/digit optional
//             | 'C' any character required | 'c' any optional
//   save     := '0' Text holds only the typed characters | '1' (default)
//               Text keeps the literals
//   blank    := the character shown in an empty slot (default '_')
//
// The typed content is one character per slot (0 for an empty slot).
// Typing fills the next slot that accepts the character; typing a literal
// that appears further on jumps past it, leaving the skipped slots empty.
// Immutable after construction; thread-safe.

#include <string>
#include <string_view>
#include <vector>

namespace kit {

class EditMask {
 public:
  EditMask() = default;
  explicit EditMask(std::string_view mask);

  bool Empty() const { return items_.empty(); }
  const std::string& Source() const { return source_; }
  bool SaveLiterals() const { return save_literals_; }
  char32_t Blank() const { return blank_; }
  std::size_t SlotCount() const { return slots_; }

  // Content after typing `typed` on top of `content`, from the caret (an
  // index into the mask's items; when null, just after the last filled
  // slot). The caret moves on as characters land or literals are jumped.
  // Characters that fit nowhere are dropped.
  std::u32string Type(std::u32string content, std::u32string_view typed, std::size_t* caret = nullptr) const;
  // The caret just after the last filled slot.
  std::size_t CaretAfterLast(const std::u32string& content) const;
  // Content with the last filled slot emptied.
  std::u32string Backspace(std::u32string content) const;
  // What the edit shows: literals and blanks in place.
  std::string EditText(const std::u32string& content) const;
  // The value: with literals (empty slots as spaces) or only the typed
  // characters, by the save-literals flag.
  std::string Text(const std::u32string& content) const;
  // Content read back from a text as Text or EditText gives it, or typed.
  std::u32string FromText(std::string_view text) const;
  // Every required slot is filled.
  bool Complete(const std::u32string& content) const;
  // No slot is filled.
  static bool IsBlank(const std::u32string& content);

 private:
  enum class Kind : unsigned char { Literal, Digit, DigitSign, Letter, AlphaNum, Any };
  enum class Case : unsigned char { None, Upper, Lower };
  struct Item {
    Kind kind;
    bool required;
    Case cse;
    char32_t literal;
  };
  bool Fits(const Item& item, char32_t c) const;
  char32_t Cased(const Item& item, char32_t c) const;

  std::string source_;
  std::vector<Item> items_;
  std::size_t slots_ = 0;
  bool save_literals_ = true;
  char32_t blank_ = U'_';
};

}  // namespace kit
