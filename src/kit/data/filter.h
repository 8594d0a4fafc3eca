#pragma once
// FilterExpr: a dataset filter expression, parsed once and evaluated per row.
//
// Grammar (keywords case-insensitive):
//   expr    := and { OR and }
//   and     := unary { AND unary }
//   unary   := NOT unary | primary
//   primary := '(' expr ')'
//            | operand [ cmp operand | IS [NOT] NULL ]
//   cmp     := '=' | '<>' | '!=' | '<' | '>' | '<=' | '>='
//   operand := field | [field name] | 'text' (quote doubled inside)
//            | number | TRUE | FALSE | NULL
// A comparison with a null side is false (use IS NULL). Text compares
// byte-wise; a text literal ending in '*' compared with = or <> matches by
// prefix. A date field compared with text reads the text as dd/mm/yyyy.
// A bare operand is true when its value reads as a true Boolean. IS NULL
// also holds for an empty text, as blank strings are null to the platform.
//
// Immutable after Bind; Evaluate is safe from several threads.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <functional>
#include <vector>

#include "kit/data/packet.h"

namespace kit {

// A filter that cannot be parsed: "Filter expression error at position 7:
// expected ')'". Positions count characters from 1.
class FilterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FilterExpr {
 public:
  struct Node;
  static std::shared_ptr<FilterExpr> Parse(std::string_view text);
  ~FilterExpr();

  // Names every field the expression uses.
  std::vector<std::string> FieldNames() const;
  // Resolves field names to row positions and types; `resolve` returns -1
  // for an unknown name, which throws FilterError naming the field.
  void Bind(const std::function<int(std::string_view)>& resolve, const std::vector<FieldType>& types);
  // REQUIRES: the row is as wide as the bound fields. Throws FilterError
  // when Bind has not succeeded.
  bool Evaluate(const Row& row) const;
  // The same on the row of a packet's rows that starts at cell `first`,
  // whose column for position i is columns[i] (-1: none, reads null).
  bool Evaluate(const RowTable& rows, std::size_t first, const std::vector<int>& columns) const;

 private:
  FilterExpr() = default;
  template <class Get>
  bool Run(const Get& get) const;
  std::unique_ptr<Node> root_;
  std::vector<FieldType> types_;
  bool bound_ = false;
};

}  // namespace kit
