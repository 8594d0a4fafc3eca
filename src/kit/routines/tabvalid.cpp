/*
 * Breaks a code picture into levels, each a run of digits, with the literals between them, and
 * checks typed codes against it. ValidEx takes widths and separators from TPictObj and rewrites
 * the code in the picture's form.
 */
#include "kit/routines/tabvalid.h"

namespace kit {
namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

TPictObj::TPictObj(std::string_view picture) : picture_(picture) {
  std::string sep;
  int run = 0;
  for (char c : picture) {
    if (c == '9' || c == '0') {
      // A separator is stored when the next level starts, so a literal before the first level is
      // dropped. "99.999-9" gives widths 2, 3, 1 and separators "." and "-".
      if (run == 0 && !widths_.empty()) separators_.push_back(sep);
      if (run == 0) sep.clear();
      ++run;
    } else {
      if (run > 0) widths_.push_back(run);
      run = 0;
      sep.push_back(c);
    }
  }
  if (run > 0) widths_.push_back(run);
  separators_.resize(widths_.size());  // trailing literal, if any, is dropped
}

int TPictObj::LevelWidth(int i) const { return i >= 0 && i < GetTtNiveis() ? widths_[i] : 0; }

int TPictObj::TotalDigits() const {
  int n = 0;
  for (int w : widths_) n += w;
  return n;
}

std::string TPictObj::Separator(int i) const {
  if (i < 0 || i + 1 >= GetTtNiveis()) return "";
  return separators_[i];
}

std::string TPictObj::EditMask() const {
  std::string m = "!";
  for (int i = 0; i < GetTtNiveis(); ++i) m += std::string(widths_[i], '9') + Separator(i);
  return m + ";1;_";
}

namespace Tabvalid {

bool ValidEx(std::string& code, const TPictObj& picture) {
  // This is a view into code, so code must not be assigned until the result is complete; a
  // rejected code also stays as typed.
  std::string_view t = code;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  int levels = picture.GetTtNiveis();
  if (t.empty() || levels == 0) return false;

  std::vector<std::string> parts;
  bool has_separator = false;
  for (char c : t)
    if (!IsDigit(c)) has_separator = true;
  if (has_separator) {
    std::string cur;
    for (size_t i = 0; i <= t.size(); ++i) {
      // The extra pass at the end stores the last part. A trailing or doubled separator yields an
      // empty part, which is refused below.
      if (i == t.size() || !IsDigit(t[i])) {
        parts.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(t[i]);
      }
    }
    if (static_cast<int>(parts.size()) > levels) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
      int w = picture.LevelWidth(static_cast<int>(i));
      // Checked before padding, where a part longer than its level would make the subtraction
      // wrap. With "99.999", "1-23" becomes "01.023".
      if (parts[i].empty() || static_cast<int>(parts[i].size()) > w) return false;
      parts[i] = std::string(w - parts[i].size(), '0') + parts[i];
    }
  } else {
    size_t pos = 0;
    for (int i = 0; i < levels && pos < t.size(); ++i) {
      size_t w = static_cast<size_t>(picture.LevelWidth(i));
      // Without separators each level must be full, but later levels may be absent: with "99.999",
      // "12" and "12345" pass and "123" fails.
      if (t.size() - pos < w) return false;
      parts.emplace_back(t.substr(pos, w));
      pos += w;
    }
    if (pos < t.size()) return false;
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    out += parts[i];
    if (i + 1 < parts.size()) out += picture.Separator(static_cast<int>(i));
  }
  code = out;
  return true;
}

}  // namespace Tabvalid
}  // namespace kit
