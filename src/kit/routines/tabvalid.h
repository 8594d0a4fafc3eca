#pragma once
// Product-tree codes and their picture (Tabvalid).
//
// A picture such as "99.99.999" describes the product tree: each run of '9'
// is one level (its length the level's width), anything else is a literal
// that separates levels. TPictObj reads it; ValidEx normalises a code the
// operator typed to the picture's layout.
//
// Rule of ValidEx, in order:
//   1. Surrounding spaces are dropped; an empty code is not valid.
//   2. A code with separators (any character other than a digit) is split
//      at them; each part is one level, left-padded with zeros to the
//      level's width ("1.2.3" -> "01.02.003"). Empty parts, parts longer
//      than their level or more parts than levels are not valid.
//   3. A code of digits only is laid into the levels from the left as
//      typed ("0102003" -> "01.02.003"; "0102" -> "01.02"); a last level
//      left part-filled is not valid ("01020").
//   4. The result names as many levels as were typed (a tree node "1.2" is
//      "01.02"), joined by the picture's own separators.
// Pure functions and an immutable value type; thread-safe.

#include <string>
#include <string_view>
#include <vector>

namespace kit {

class TPictObj {
 public:
  TPictObj() = default;
  explicit TPictObj(std::string_view picture);

  const std::string& Picture() const { return picture_; }
  // Number of levels of the product tree.
  int GetTtNiveis() const { return static_cast<int>(widths_.size()); }
  // Width of level `i` (0-based); 0 out of range.
  int LevelWidth(int i) const;
  // Digits of a complete code.
  int TotalDigits() const;
  // The separator written after level `i` (empty after the last).
  std::string Separator(int i) const;
  // The edit mask for fields holding such codes ("!99.99.999;1;_").
  std::string EditMask() const;

 private:
  std::string picture_;
  std::vector<int> widths_;
  std::vector<std::string> separators_;
};

namespace Tabvalid {

// Normalises `code` in place by the rule above; false (code untouched)
// when it does not fit the picture.
bool ValidEx(std::string& code, const TPictObj& picture);
inline bool ValidEx(std::string& code, std::string_view picture) { return ValidEx(code, TPictObj(picture)); }

}  // namespace Tabvalid
}  // namespace kit
