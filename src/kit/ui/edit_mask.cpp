/*
 * Parses an edit mask into a list of items, literals and typed slots, then maps typed characters
 * and whole texts onto those slots. Content is held by the caller as one character per slot, with
 * 0 for an empty one, and each method walks the items while counting slots, because literals take
 * an item position but no slot. Type and FromText build content, EditText and Text turn it back
 * into UTF-8. After the constructor nothing changes, so the methods work only from the items and
 * their arguments.
 */
#include "kit/ui/edit_mask.h"

#include "kit/ui/utf8.h"

namespace kit {
namespace {

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
// Besides ASCII, accepts the accented Latin-1 letters from 0xC0 to 0xFF, leaving out the
// multiplication sign (0xD7) and the division sign (0xF7) that sit among them.
bool IsLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

}  // namespace

EditMask::EditMask(std::string_view mask) : source_(mask) {
  std::u32string m = utf8::Decode(mask);
  // The last two ';'-separated sections, when present, are flags.
  std::u32string body = m;
  // Flags are recognised from the end and only when one character long. For "00/00;0;_" the
  // semicolons are at 5 and 7, so the body is "00/00", literals are not saved and the blank is
  // '_'. With "00/00;0" only the save flag is read. In other cases the semicolons stay in the body
  // as literals.
  size_t last = m.rfind(U';');
  if (last != std::u32string::npos && last > 0) {
    size_t prev = m.rfind(U';', last - 1);
    if (prev != std::u32string::npos && last - prev == 2) {
      body = m.substr(0, prev);
      save_literals_ = m[prev + 1] != U'0';
      // An empty third section keeps the default blank.
      if (last + 1 < m.size()) blank_ = m[last + 1];
    } else if (m.size() - last == 2) {
      body = m.substr(0, last);
      save_literals_ = m[last + 1] != U'0';
    }
  }
  // The current case is copied into each item as it is added, so a case mark affects only the
  // items after it.
  Case cse = Case::None;
  for (size_t i = 0; i < body.size(); ++i) {
    char32_t c = body[i];
    auto add = [&](Kind k, bool req) {
      items_.push_back(Item{k, req, cse, 0});
      ++slots_;
    };
    switch (c) {
      case U'!': break;
      case U'>': cse = Case::Upper; break;
      case U'<':
        // '<>' has to be tested before a lone '<', and its second character skipped, or the '>'
        // would switch to upper case.
        if (i + 1 < body.size() && body[i + 1] == U'>') {
          cse = Case::None;
          ++i;
        } else {
          cse = Case::Lower;
        }
        break;
      case U'\\':
        // The escaped character is consumed here, so a slot letter such as '0' becomes a literal.
        // A backslash ending the mask adds nothing.
        if (i + 1 < body.size()) items_.push_back(Item{Kind::Literal, false, cse, body[++i]});
        break;
      case U'0': add(Kind::Digit, true); break;
      case U'9': add(Kind::Digit, false); break;
      case U'#': add(Kind::DigitSign, false); break;
      case U'L': add(Kind::Letter, true); break;
      case U'l': add(Kind::Letter, false); break;
      case U'A': add(Kind::AlphaNum, true); break;
      case U'a': add(Kind::AlphaNum, false); break;
      case U'C': add(Kind::Any, true); break;
      case U'c': add(Kind::Any, false); break;
      default: items_.push_back(Item{Kind::Literal, false, cse, c}); break;
    }
  }
}

bool EditMask::Fits(const Item& item, char32_t c) const {
  switch (item.kind) {
    case Kind::Digit: return IsDigit(c);
    case Kind::DigitSign: return IsDigit(c) || c == U'+' || c == U'-';
    case Kind::Letter: return IsLetter(c);
    case Kind::AlphaNum: return IsLetter(c) || IsDigit(c);
    case Kind::Any: return c >= 0x20;
    case Kind::Literal: return false;
  }
  return false;
}

char32_t EditMask::Cased(const Item& item, char32_t c) const {
  if (item.cse == Case::Upper) return utf8::Upper(c);
  if (item.cse == Case::Lower) return utf8::Lower(c);
  return c;
}

// Returns an item index, not a slot number. For "00/00" holding 1 and 2 the result is 2, the
// position of the slash, which Type then skips when the next digit comes.
std::size_t EditMask::CaretAfterLast(const std::u32string& content) const {
  size_t pos = 0, slot = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].kind == Kind::Literal) continue;
    if (slot < content.size() && content[slot] != 0) pos = i + 1;
    ++slot;
  }
  return pos;
}

// With "00/00", typing "1/23" puts 1 in slot 0; the slash does not fit slot 1, so the caret jumps
// to item 3, and 2 and 3 land in slots 2 and 3. Slot 1 stays empty.
std::u32string EditMask::Type(std::u32string content, std::u32string_view typed, std::size_t* caret) const {
  content.resize(slots_, 0);
  size_t pos = caret ? *caret : CaretAfterLast(content);
  auto slot_of = [&](size_t item_index) {
    size_t s = 0;
    for (size_t i = 0; i < item_index; ++i)
      if (items_[i].kind != Kind::Literal) ++s;
    return s;
  };
  for (char32_t c : typed) {
    // The search runs on a copy, so a character that fits nowhere leaves the caret where it was.
    size_t p = pos;
    while (p < items_.size() && items_[p].kind == Kind::Literal && items_[p].literal != c) ++p;
    if (p < items_.size() && items_[p].kind == Kind::Literal) {
      pos = p + 1;  // typed the literal itself: jump past it
      continue;
    }
    if (p < items_.size() && Fits(items_[p], c)) {
      content[slot_of(p)] = Cased(items_[p], c);
      pos = p + 1;
      continue;
    }
    // Not for this slot: a literal further on jumps there.
    for (size_t q = pos; q < items_.size(); ++q) {
      if (items_[q].kind == Kind::Literal && items_[q].literal == c) {
        pos = q + 1;
        break;
      }
    }
  }
  if (caret) *caret = pos;
  return content;
}

// Empties the last filled slot wherever it is, so gaps before it remain and blank content comes
// back blank.
std::u32string EditMask::Backspace(std::u32string content) const {
  content.resize(slots_, 0);
  for (size_t i = content.size(); i-- > 0;) {
    if (content[i] != 0) {
      content[i] = 0;
      break;
    }
  }
  return content;
}

std::string EditMask::EditText(const std::u32string& content) const {
  std::u32string out;
  size_t slot = 0;
  for (const Item& it : items_) {
    if (it.kind == Kind::Literal) {
      out.push_back(it.literal);
    } else {
      char32_t c = slot < content.size() ? content[slot] : 0;
      out.push_back(c ? c : blank_);
      ++slot;
    }
  }
  return utf8::Encode(out);
}

// With literals saved, empty slots become spaces and the text has one character per item, which
// lets FromText align it again. "00/00" holding 1 and 2 gives "12/" plus two spaces, or just "12"
// when literals are not saved.
std::string EditMask::Text(const std::u32string& content) const {
  std::u32string out;
  size_t slot = 0;
  for (const Item& it : items_) {
    if (it.kind == Kind::Literal) {
      if (save_literals_) out.push_back(it.literal);
    } else {
      char32_t c = slot < content.size() ? content[slot] : 0;
      if (c) out.push_back(c);
      else if (save_literals_) out.push_back(U' ');
      ++slot;
    }
  }
  return utf8::Encode(out);
}

std::u32string EditMask::FromText(std::string_view text) const {
  std::u32string t = utf8::Decode(text);
  // A text laid out like the mask (literals in their places) maps slot by
  // slot; anything else is typed.
  if (t.size() == items_.size()) {
    bool aligned = true;
    for (size_t i = 0; i < items_.size() && aligned; ++i)
      if (items_[i].kind == Kind::Literal && items_[i].literal != t[i]) aligned = false;
    if (aligned) {
      std::u32string content(slots_, 0);
      size_t slot = 0;
      for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].kind == Kind::Literal) continue;
        char32_t c = t[i];
        // A space, a blank or a character the slot refuses leaves it empty; the slot count still
        // advances, so later characters keep their places.
        if (c != U' ' && c != blank_ && Fits(items_[i], c)) content[slot] = Cased(items_[i], c);
        ++slot;
      }
      return content;
    }
  }
  return Type(std::u32string(slots_, 0), t);
}

// Content shorter than the slot count is treated as having empty slots at the end. A mask without
// required slots is complete even when blank.
bool EditMask::Complete(const std::u32string& content) const {
  size_t slot = 0;
  for (const Item& it : items_) {
    if (it.kind == Kind::Literal) continue;
    if (it.required && (slot >= content.size() || content[slot] == 0)) return false;
    ++slot;
  }
  return true;
}

bool EditMask::IsBlank(const std::u32string& content) {
  for (char32_t c : content)
    if (c != 0) return false;
  return true;
}

}  // namespace kit
