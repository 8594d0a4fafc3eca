#include "kit/data/filter.h"
#include "kit/data/value_view.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <strings.h>

#include "kit/data/format.h"

namespace kit {

namespace {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };
enum class Kind { Or, And, Not, Compare, IsNull, Truth };

// Either a field, whose index stays -1 until Bind, or a literal. The position is kept because Bind
// reports unknown names after the tokens are gone.
struct Operand {
  bool is_field = false;
  std::string name;  // field
  int index = -1;
  Variant literal;   // literal
  std::size_t pos = 0;
};

enum class Tok { End, LParen, RParen, Op, Str, Num, Ident, Field };

struct Token {
  Tok kind = Tok::End;
  std::string text;
  Op op = Op::Eq;
  double number = 0.0;
  bool integral = false;
  std::size_t pos = 0;  // 1-based
};

[[noreturn]] void Error(std::size_t pos, const std::string& what) {
  throw FilterError("Filter expression error at position " + std::to_string(pos) + ": " + what);
}

bool IEquals(std::string_view a, const char* b) {
  std::size_t n = std::char_traits<char>::length(b);
  // The length is compared first, since a string_view need not end in a null byte.
  return a.size() == n && strncasecmp(a.data(), b, n) == 0;
}

// Bounded so that an expression from outside cannot exhaust the stack.
constexpr int kMaxDepth = 64;
// Chains such as a OR b OR c are built by loops and do not count towards the depth limit. Their
// trees lean left and grow with the text, so it is the length limit that bounds them.
constexpr std::size_t kMaxLength = 64 * 1024;

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  Token Next() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    Token t;
    t.pos = i_ + 1;
    // At the end of the text this yields an End token, however often it is called.
    if (i_ >= s_.size()) return t;
    char c = s_[i_];
    if (c == '(') { ++i_; t.kind = Tok::LParen; return t; }
    if (c == ')') { ++i_; t.kind = Tok::RParen; return t; }
    if (c == '=' || c == '<' || c == '>' || c == '!') return Operator(t);
    if (c == '\'' || c == '"') return Quoted(t, c);
    if (c == '[') {
      // The name runs to the first ']' with its blanks kept; there is no escape for a bracket
      // inside it.
      auto end = s_.find(']', i_);
      if (end == std::string_view::npos) Error(t.pos, "missing ']'");
      t.kind = Tok::Field;
      t.text = std::string(s_.substr(i_ + 1, end - i_ - 1));
      if (t.text.empty()) Error(t.pos, "empty field name");
      i_ = end + 1;
      return t;
    }
    // A minus belongs to a number when a digit or a point follows directly. The grammar has no
    // subtraction, so "- 5" is rejected as an unexpected character.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' ||
        (c == '-' && i_ + 1 < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_ + 1])) || s_[i_ + 1] == '.')))
      return Number(t);
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t b = i_;
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
      t.kind = Tok::Ident;
      t.text = std::string(s_.substr(b, i_ - b));
      return t;
    }
    Error(t.pos, std::string("unexpected character '") + c + "'");
  }

 private:
  Token Operator(Token& t) {
    char c = s_[i_++];
    // The null character stands in for the lookahead at the end of the text, so "a <" is not read
    // past its end.
    char d = i_ < s_.size() ? s_[i_] : '\0';
    t.kind = Tok::Op;
    if (c == '=') t.op = Op::Eq;
    else if (c == '!' && d == '=') { t.op = Op::Ne; ++i_; }
    else if (c == '!') Error(t.pos, "unexpected character '!'");
    else if (c == '<' && d == '>') { t.op = Op::Ne; ++i_; }
    else if (c == '<' && d == '=') { t.op = Op::Le; ++i_; }
    else if (c == '>' && d == '=') { t.op = Op::Ge; ++i_; }
    else t.op = c == '<' ? Op::Lt : Op::Gt;
    return t;
  }

  Token Quoted(Token& t, char q) {
    ++i_;
    t.kind = Tok::Str;
    while (true) {
      if (i_ >= s_.size()) Error(t.pos, "unterminated text");
      char c = s_[i_++];
      if (c == q) {
        // A doubled quote stands for one quote: 'it''s' gives it's.
        if (i_ < s_.size() && s_[i_] == q) { t.text += q; ++i_; continue; }
        return t;
      }
      t.text += c;
    }
  }

  Token Number(Token& t) {
    std::size_t b = i_;
    if (s_[i_] == '-') ++i_;
    while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) ++i_;
    std::string_view text = s_.substr(b, i_ - b);
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), t.number);
    // Digits and points are gathered greedily, and the conversion must then use them all: "1.2.3"
    // stops at the second point and is rejected. The decimal sign is a point whatever the host's
    // separator is.
    if (ec != std::errc() || p != text.data() + text.size()) Error(t.pos, "bad number '" + std::string(text) + "'");
    t.integral = text.find('.') == std::string_view::npos;
    t.kind = Tok::Num;
    return t;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

// The kind decides which members count: Or and And use left and right, Not uses left, Compare uses
// a and b, and IsNull and Truth use a alone.
struct FilterExpr::Node {
  Kind kind = Kind::Truth;
  Op op = Op::Eq;
  bool negated = false;  // IS NOT NULL
  std::unique_ptr<Node> left, right;
  Operand a, b;
};

namespace {

using NodePtr = std::unique_ptr<FilterExpr::Node>;

class Parser {
 public:
  // Reads the first token at once, so that tok_ holds the next unread token whenever a parsing
  // method is entered.
  explicit Parser(std::string_view s) : lex_(s) { Advance(); }

  NodePtr Parse() {
    NodePtr n = Or(0);
    // The grammar stops at the first token it cannot use; without this test "a = 1 b" would pass
    // as "a = 1".
    if (tok_.kind != Tok::End) Error(tok_.pos, "unexpected '" + Describe() + "'");
    return n;
  }

 private:
  void Advance() { tok_ = lex_.Next(); }
  // Quoted texts and bracketed names have other token kinds, so [and] is a field and not a
  // keyword.
  bool Keyword(const char* k) const { return tok_.kind == Tok::Ident && IEquals(tok_.text, k); }

  std::string Describe() const {
    switch (tok_.kind) {
      case Tok::End: return "end of expression";
      case Tok::LParen: return "(";
      case Tok::RParen: return ")";
      case Tok::Op: return "operator";
      default: return tok_.text.empty() ? "value" : tok_.text;
    }
  }

  void Deeper(int depth) const {
    // Depth counts grammar levels, not brackets. Each pair of parentheses passes through Or, And,
    // Unary and Primary and so costs four levels, which lets 15 nested pairs through and stops the
    // 16th; each NOT costs one.
    if (depth > kMaxDepth) Error(tok_.pos, "expression nested too deeply");
  }

  // Each further OR wraps the tree built so far as its left side, so a OR b OR c becomes (a OR b)
  // OR c. Operands come from And, which makes AND bind tighter.
  NodePtr Or(int depth) {
    Deeper(depth);
    NodePtr l = And(depth + 1);
    while (Keyword("OR")) {
      Advance();
      auto n = std::make_unique<FilterExpr::Node>();
      n->kind = Kind::Or;
      n->left = std::move(l);
      n->right = And(depth + 1);
      l = std::move(n);
    }
    return l;
  }

  NodePtr And(int depth) {
    Deeper(depth);
    NodePtr l = Unary(depth + 1);
    while (Keyword("AND")) {
      Advance();
      auto n = std::make_unique<FilterExpr::Node>();
      n->kind = Kind::And;
      n->left = std::move(l);
      n->right = Unary(depth + 1);
      l = std::move(n);
    }
    return l;
  }

  NodePtr Unary(int depth) {
    Deeper(depth);
    if (Keyword("NOT")) {
      Advance();
      auto n = std::make_unique<FilterExpr::Node>();
      n->kind = Kind::Not;
      // NOT takes in a whole comparison but stops before AND: NOT a = 1 AND b = 2 reads as (NOT a
      // = 1) AND b = 2.
      n->left = Unary(depth + 1);
      return n;
    }
    return Primary(depth + 1);
  }

  NodePtr Primary(int depth) {
    Deeper(depth);
    if (tok_.kind == Tok::LParen) {
      Advance();
      NodePtr n = Or(depth + 1);
      if (tok_.kind != Tok::RParen) Error(tok_.pos, "expected ')'");
      Advance();
      // Parentheses leave no node behind and cannot serve as an operand, so "(a) = 1" fails at the
      // equals sign.
      return n;
    }
    auto n = std::make_unique<FilterExpr::Node>();
    n->a = ReadOperand();
    if (tok_.kind == Tok::Op) {
      n->kind = Kind::Compare;
      n->op = tok_.op;
      Advance();
      n->b = ReadOperand();
    } else if (Keyword("IS")) {
      Advance();
      n->kind = Kind::IsNull;
      if (Keyword("NOT")) {
        n->negated = true;
        Advance();
      }
      if (!Keyword("NULL")) Error(tok_.pos, "expected NULL");
      Advance();
    } else {
      n->kind = Kind::Truth;
    }
    return n;
  }

  Operand ReadOperand() {
    Operand o;
    o.pos = tok_.pos;
    switch (tok_.kind) {
      case Tok::Str: o.literal = tok_.text; break;
      case Tok::Num:
        // Below 9e15 a double holds each whole number exactly, so the cast loses nothing. Larger
        // numbers, and those written with a point such as 5.0, stay doubles.
        o.literal = tok_.integral && std::fabs(tok_.number) < 9e15 ? Variant(static_cast<std::int64_t>(tok_.number))
                                                                   : Variant(tok_.number);
        break;
      case Tok::Field:
        o.is_field = true;
        o.name = tok_.text;
        break;
      case Tok::Ident:
        if (IEquals(tok_.text, "TRUE")) o.literal = true;
        else if (IEquals(tok_.text, "FALSE")) o.literal = false;
        else if (IEquals(tok_.text, "NULL")) o.literal = Variant();
        else if (IEquals(tok_.text, "AND") || IEquals(tok_.text, "OR") || IEquals(tok_.text, "NOT") ||
                 IEquals(tok_.text, "IS"))
          Error(tok_.pos, "expected a field or a value, found " + tok_.text);
        else {
          o.is_field = true;
          o.name = tok_.text;
        }
        break;
      default: Error(tok_.pos, "expected a field or a value, found " + Describe());
    }
    Advance();
    return o;
  }

  Lexer lex_;
  Token tok_;
};

// Names come out in the order of the text, and a field used twice is listed twice.
void CollectNames(const FilterExpr::Node* n, std::vector<std::string>& out) {
  if (!n) return;
  if (n->a.is_field) out.push_back(n->a.name);
  if (n->b.is_field) out.push_back(n->b.name);
  CollectNames(n->left.get(), out);
  CollectNames(n->right.get(), out);
}

void BindNode(FilterExpr::Node* n, const std::function<int(std::string_view)>& resolve) {
  if (!n) return;
  for (Operand* o : {&n->a, &n->b}) {
    if (!o->is_field) continue;
    o->index = resolve(o->name);
    if (o->index < 0) Error(o->pos, "field '" + o->name + "' not found");
  }
  BindNode(n->left.get(), resolve);
  BindNode(n->right.get(), resolve);
}

bool IsNumericType(FieldType t) { return t == FieldType::Integer || t == FieldType::Float; }

// Takes a three-way result: negative, zero or positive as the left side is less than, equal to or
// greater than the right.
bool Holds(Op op, int c) {
  switch (op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    case Op::Ge: return c >= 0;
  }
  return false;
}

// Numeric reading of a value for comparison; false when it is not a number.
bool Number(ValueView v, FieldType hint, bool is_field, double& out) {
  switch (v.type()) {
    case Variant::Type::Integer:
    case Variant::Type::Double:
    case Variant::Type::Boolean:
    case Variant::Type::DateTime: out = v.AsFloat(); return true;
    case Variant::Type::String:
      if (!is_field && hint == FieldType::DateTime) {
        DateTime dt;
        if (TryStrToDate(v.Text(), dt)) { out = dt.days; return true; }
        try { out = StrToDateTime(v.Text()).days; return true; } catch (const ConvertError&) { return false; }
      }
      return TryStrToFloat(v.Text(), out);
    default: return false;
  }
}

}  // namespace

FilterExpr::~FilterExpr() = default;

std::shared_ptr<FilterExpr> FilterExpr::Parse(std::string_view text) {
  if (text.size() > kMaxLength) Error(kMaxLength, "expression too long");
  std::shared_ptr<FilterExpr> e(new FilterExpr());
  bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (!blank) e->root_ = Parser(text).Parse();
  return e;
}

std::vector<std::string> FilterExpr::FieldNames() const {
  std::vector<std::string> out;
  CollectNames(root_.get(), out);
  return out;
}

void FilterExpr::Bind(const std::function<int(std::string_view)>& resolve, const std::vector<FieldType>& types) {
  // Cleared first, so that a Bind that throws halfway leaves an expression that refuses to
  // evaluate instead of one with mixed old and new positions.
  bound_ = false;
  types_ = types;
  BindNode(root_.get(), resolve);
  bound_ = true;
}

namespace {

// `Get` reads the row's value at a position as a ValueView.
template <class Get>
struct Eval {
  const Get& get;
  const std::vector<FieldType>& types;

  ValueView Value(const Operand& o) const {
    return o.is_field ? get(static_cast<std::size_t>(o.index)) : ValueView(o.literal);
  }
  FieldType TypeOf(const Operand& o, const Operand& other) const {
    if (o.is_field) return types[static_cast<std::size_t>(o.index)];
    if (other.is_field) return types[static_cast<std::size_t>(other.index)];
    return o.literal.IsString() ? FieldType::String : FieldType::Float;
  }

  bool Compare(const FilterExpr::Node& n) const {
    const ValueView va = Value(n.a);
    const ValueView vb = Value(n.b);
    if (va.IsNull() || vb.IsNull()) return false;
    FieldType ta = TypeOf(n.a, n.b), tb = TypeOf(n.b, n.a);
    bool text = ta == FieldType::String && tb == FieldType::String;
    if (!text && (ta == FieldType::Boolean || tb == FieldType::Boolean)) {
      try {
        return Holds(n.op, static_cast<int>(va.AsBoolean()) - static_cast<int>(vb.AsBoolean()));
      } catch (const std::exception&) {
        return false;
      }
    }
    if (!text) {
      double x = 0, y = 0;
      if (Number(va, tb, n.a.is_field, x) && Number(vb, ta, n.b.is_field, y)) return Holds(n.op, x < y ? -1 : x > y ? 1 : 0);
      if (IsNumericType(ta) || IsNumericType(tb) || ta == FieldType::DateTime || tb == FieldType::DateTime) return false;
    }
    // Text cells are compared in place; only other types are converted.
    std::string ta_buf, tb_buf;
    const std::string_view sa = va.IsString() ? va.Text() : std::string_view(ta_buf = va.AsString());
    const std::string_view sb = vb.IsString() ? vb.Text() : std::string_view(tb_buf = vb.AsString());
    if ((n.op == Op::Eq || n.op == Op::Ne) && !n.b.is_field && !sb.empty() && sb.back() == '*') {
      std::string_view prefix(sb.data(), sb.size() - 1);
      bool match = sa.substr(0, prefix.size()) == prefix;
      return n.op == Op::Eq ? match : !match;
    }
    int c = sa.compare(sb);
    return Holds(n.op, c < 0 ? -1 : c > 0 ? 1 : 0);
  }

  bool Run(const FilterExpr::Node* n) const {
    switch (n->kind) {
      case Kind::Or: return Run(n->left.get()) || Run(n->right.get());
      case Kind::And: return Run(n->left.get()) && Run(n->right.get());
      case Kind::Not: return !Run(n->left.get());
      case Kind::Compare: return Compare(*n);
      case Kind::IsNull: {
        const ValueView v = Value(n->a);
        bool null = v.IsNull() || (v.IsString() && v.Text().empty());
        return n->negated ? !null : null;
      }
      case Kind::Truth: {
        const ValueView v = Value(n->a);
        try {
          return !v.IsNull() && v.AsBoolean();
        } catch (const std::exception&) {
          return false;
        }
      }
    }
    return false;
  }
};

}  // namespace

template <class Get>
bool FilterExpr::Run(const Get& get) const {
  if (!root_) return true;
  if (!bound_) throw FilterError("Filter expression is not bound to the dataset's fields");
  return Eval<Get>{get, types_}.Run(root_.get());
}

bool FilterExpr::Evaluate(const Row& row) const {
  return Run([&row](std::size_t i) { return ValueView(row[i]); });
}

bool FilterExpr::Evaluate(const RowTable& rows, std::size_t first, const std::vector<int>& columns) const {
  static const Variant null;
  return Run([&](std::size_t i) {
    return columns[i] < 0 ? ValueView(null) : ValueView(Cell(&rows, first + static_cast<std::size_t>(columns[i])));
  });
}

}  // namespace kit
