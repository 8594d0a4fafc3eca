/*
 * Turns a built form into text in one pass. LayoutDump writes the form's own line, then a line for
 * each control that AllControls yields, with a grid's columns right after their grid, and last the
 * menu tree. Each line is gathered in a Line, which ControlProps, ColumnLines and MenuLines fill
 * in the order their statements run, so swapping two statements changes the expected text of
 * tests. The form is only read, and nothing but the constant table of grid option names outlives a
 * call.
 */
#include "kit/ui/decl/layout_dump.h"

#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/edit.h"
#include "kit/ui/lookup_button.h"
#include "kit/ui/utf8.h"

namespace kit {
namespace {

// The switch has no default, so a compiler can warn when a new enumerator is left out. The "?"
// after it is reached only by a value that matches no case.
const char* AlignName(Align a) {
  switch (a) {
    case Align::None: return "None";
    case Align::Top: return "Top";
    case Align::Bottom: return "Bottom";
    case Align::Left: return "Left";
    case Align::Right: return "Right";
    case Align::Client: return "Client";
  }
  return "?";
}

const char* AlignmentName(Alignment a) {
  switch (a) {
    case Alignment::Left: return "Left";
    case Alignment::Right: return "Right";
    case Alignment::Center: return "Center";
  }
  return "?";
}

const char* ButtonStyleName(ColumnButtonStyle s) {
  switch (s) {
    case ColumnButtonStyle::Auto: return "Auto";
    case ColumnButtonStyle::None: return "None";
    case ColumnButtonStyle::Ellipsis: return "Ellipsis";
    case ColumnButtonStyle::PickList: return "PickList";
  }
  return "?";
}

// Joins the names of the set bits with "|". The order is that of the table, not of the bit values
// or of how the caller combined them, so equal sets give equal text: dgTitles and dgRowSelect give
// "dgTitles|dgRowSelect". A bit without a row in the table leaves no trace in the dump, so a new
// option needs a row here.
std::string GridOptionNames(GridOptions o) {
  static const std::pair<GridOption, const char*> names[] = {
      {dgEditing, "dgEditing"},         {dgAlwaysShowEditor, "dgAlwaysShowEditor"},
      {dgTitles, "dgTitles"},           {dgIndicator, "dgIndicator"},
      {dgColumnResize, "dgColumnResize"}, {dgColLines, "dgColLines"},
      {dgRowLines, "dgRowLines"},       {dgTabs, "dgTabs"},
      {dgRowSelect, "dgRowSelect"},     {dgAlwaysShowSelection, "dgAlwaysShowSelection"},
      {dgConfirmDelete, "dgConfirmDelete"}, {dgCancelOnExit, "dgCancelOnExit"},
      {dgMultiSelect, "dgMultiSelect"},
  };
  std::string out;
  for (const auto& [bit, name] : names)
    if (o & bit) out += (out.empty() ? "" : "|") + std::string(name);
  // A grid with no options still gets a word, so "options=" is not left without a value.
  return out.empty() ? "none" : out;
}

// Builds one line: words separated by single spaces.
class Line {
 public:
  // The head starts the line without a space; Word puts the space before each later word, so no
  // line ends in a blank.
  explicit Line(std::string head) : text_(std::move(head)) {}
  Line& Word(std::string_view w) {
    text_ += ' ';
    text_ += w;
    return *this;
  }
  // Returns the line unchanged when the condition is off, which lets callers chain optional words
  // without an if around each.
  Line& Flag(bool on, std::string_view w) { return on ? Word(w) : *this; }
  // Writes the value bare. It suits numbers, names and fixed words; free text goes through Text,
  // whose quotes keep spaces inside it from reading as the next word.
  Line& Value(std::string_view key, std::string_view value) { return Word(std::string(key) + "=" + std::string(value)); }
  Line& Text(std::string_view key, std::string_view value) { return Value(key, Quote(value)); }
  Line& Bounds(const Rect& r) {
    return Value("bounds", std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.width) +
                               "," + std::to_string(r.height));
  }
  const std::string& Str() const { return text_; }

  // Puts a backslash before a quote or backslash, so the closing quote can be told from one in the
  // text: a"b becomes "a\"b".
  static std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') out += '\\';
      // A line break is written as a backslash and the letter n, because a raw one would split the
      // component over two lines of the dump.
      if (c == '\n') {
        out += "\\n";
        continue;
      }
      out += c;
    }
    return out + "\"";
  }

 private:
  std::string text_;
};

// Adds the common properties first, then those of the control's class. The class tests are
// separate ifs rather than an else chain, so a control of a derived class collects the words of
// every tested class it belongs to: a masked edit gets its mask as well as the maximum length and
// read-only words of Edit.
void ControlProps(Line& l, const Control& c) {
  if (!c.Caption().empty()) l.Text("caption", c.Caption());
  if (!c.Hint().empty()) l.Text("hint", c.Hint());
  l.Flag(c.ShowHint(), "showhint");
  l.Flag(!c.Visible(), "hidden");
  l.Flag(!c.Enabled(), "disabled");
  // TabStop is read through WinControl, so IsWinControl must be asked before the static_cast;
  // other controls get no "notabstop".
  if (c.IsWinControl()) l.Flag(!static_cast<const WinControl&>(c).TabStop(), "notabstop");
  if (c.GetColor() != clDefault) l.Value("color", ColorName(c.GetColor()));
  if (c.FontColor() != clWindowText) l.Value("fontcolor", ColorName(c.FontColor()));
  if (c.Tag() != 0) l.Value("tag", std::to_string(c.Tag()));

  if (const auto* e = dynamic_cast<const Edit*>(&c)) {
    if (e->MaxLength() > 0) l.Value("maxlength", std::to_string(e->MaxLength()));
    if (const auto* m = dynamic_cast<const MaskEdit*>(e); m && !m->GetEditMask().empty())
      l.Text("mask", m->GetEditMask());
    l.Flag(e->ReadOnly(), "readonly");
    if (e->GetCharCase() != CharCase::Normal) l.Value("case", e->GetCharCase() == CharCase::Upper ? "upper" : "lower");
    l.Flag(e->PasswordChar() != 0, "password");
    l.Flag(!e->AutoSelect(), "noautoselect");
    // Written for every number edit, even with 0 decimals, unlike most properties here, which are
    // left out at their default.
    if (const auto* n = dynamic_cast<const TNumberEdit*>(e)) l.Value("decimals", std::to_string(n->Decimals()));
    if (const auto* cb = dynamic_cast<const ComboBox*>(e)) {
      l.Flag(cb->Style() == ComboStyle::DropDownList, "dropdownlist");
      // Each item is quoted before joining, so a comma inside an item is not taken for a
      // separator: A and B,C give ["A","B,C"]. A blank item adds two quote marks, so a list
      // holding just one blank item still prints as [""].
      std::string items;
      for (const std::string& i : cb->Items()) items += (items.empty() ? "" : ",") + Line::Quote(i);
      if (!items.empty()) l.Value("items", "[" + items + "]");
    }
  }
  if (const auto* b = dynamic_cast<const TButtonFlat*>(&c); b && !b->Glyph().empty()) l.Text("glyph", b->Glyph());
  if (const auto* p = dynamic_cast<const TBtnPesquisa*>(&c)) {
    if (!p->PesqCaption().empty()) l.Text("pesq", p->PesqCaption());
    l.Flag(p->Plus(), "plus");
  }
  if (const auto* b = dynamic_cast<const Button*>(&c)) {
    if (b->ModalResult() != 0) l.Value("modal", std::to_string(b->ModalResult()));
    l.Flag(b->Default(), "default");
    l.Flag(b->Cancel(), "cancel");
  }
  if (const auto* k = dynamic_cast<const CheckBox*>(&c)) l.Flag(k->Checked(), "checked");
  if (const auto* t = dynamic_cast<const Label*>(&c)) l.Flag(t->WordWrap(), "wordwrap");
  if (const auto* i = dynamic_cast<const Image*>(&c)) {
    if (!i->Picture().empty()) l.Text("picture", i->Picture());
    l.Flag(i->Transparent(), "transparent");
  }
  // The range 0 to 100 counts as the default and is left out. If either end differs, both are
  // written, so 0 and 50 give "range=0..50".
  if (const auto* g = dynamic_cast<const Gauge*>(&c); g && (g->MinValue() != 0 || g->MaxValue() != 100))
    l.Value("range", std::to_string(g->MinValue()) + ".." + std::to_string(g->MaxValue()));
  if (const auto* a = dynamic_cast<const Animate*>(&c)) {
    if (!a->CommonAvi().empty()) l.Text("avi", a->CommonAvi());
    l.Flag(a->Active(), "active");
  }
  if (const auto* t = dynamic_cast<const TabSheet*>(&c)) l.Flag(!t->TabVisible(), "tabhidden");
  // The page is given by name, not by index. A page control without an active page gets no word.
  if (const auto* p = dynamic_cast<const PageControl*>(&c); p && p->ActivePage())
    l.Value("activepage", p->ActivePage()->Name());
  if (const auto* g = dynamic_cast<const TNewDBGrid*>(&c)) {
    // Always written, since the option set is compared whole; a set without named bits reads
    // "none".
    l.Value("options", GridOptionNames(g->Options()));
    l.Flag(g->ReadOnly(), "readonly");
    l.Flag(g->Sortable(), "sortable");
  }
}

// Appends one line a column, in index order. Columns have no name of their own here, so the field
// name identifies them and the grid's name ties them to their grid. Width and title are always
// written; the other properties appear only when they differ from the values tested here.
void ColumnLines(std::string& out, const TNewDBGrid& grid) {
  for (int i = 0; i < grid.ColumnCount(); ++i) {
    const Column& c = grid.Columns(i);
    Line l("TColumn " + c.FieldName());
    l.Value("parent", grid.Name()).Value("width", std::to_string(c.Width())).Text("title", c.TitleCaption());
    l.Flag(!c.Visible(), "hidden").Flag(c.ReadOnly(), "readonly");
    if (c.GetAlignment() != Alignment::Left) l.Value("align", AlignmentName(c.GetAlignment()));
    if (c.TitleAlignment() != Alignment::Left) l.Value("titlealign", AlignmentName(c.TitleAlignment()));
    if (!c.TitleFontName().empty()) l.Text("titlefont", c.TitleFontName());
    if (c.TitleFontColor() != clWindowText) l.Value("titlecolor", ColorName(c.TitleFontColor()));
    if (c.GetColor() != clDefault) l.Value("color", ColorName(c.GetColor()));
    if (c.FontColor() != clWindowText) l.Value("fontcolor", ColorName(c.FontColor()));
    if (c.ButtonStyle() != ColumnButtonStyle::Auto) l.Value("button", ButtonStyleName(c.ButtonStyle()));
    std::string picks;
    for (const std::string& p : c.PickList()) picks += (picks.empty() ? "" : ",") + Line::Quote(p);
    if (!picks.empty()) l.Value("picklist", "[" + picks + "]");
    out += l.Str() + "\n";
  }
}

// Walks the menu depth first: an item's line is followed by its whole subtree before its next
// sibling. The parent's name comes in as an argument because the root has none to print and is
// shown as "(menu)".
void MenuLines(std::string& out, const MenuItem& parent, const std::string& parent_name) {
  for (const auto& item : parent.Items()) {
    Line l("TMenuItem " + item->Name());
    l.Value("parent", parent_name).Text("caption", item->Caption());
    // The accelerator is a single code point, 0 when there is none, and is encoded to UTF-8 for
    // the dump.
    if (char32_t a = item->Accelerator()) l.Value("accel", utf8::FromChar(a));
    if (!item->GetShortCut().Empty()) l.Value("shortcut", ShortCutToText(item->GetShortCut()));
    l.Flag(!item->Enabled(), "disabled").Flag(!item->Visible(), "hidden").Flag(item->Checked(), "checked");
    out += l.Str() + "\n";
    // The recursion ends at items without children, whose loop does not run.
    MenuLines(out, *item, item->Name());
  }
}

const char* StyleName(FormStyle s) {
  switch (s) {
    case FormStyle::Normal: return "Normal";
    case FormStyle::MDIChild: return "MDIChild";
    case FormStyle::MDIForm: return "MDIForm";
    case FormStyle::StayOnTop: return "StayOnTop";
  }
  return "?";
}

}  // namespace

// Ends each line, the last one included, with a line break, so an expected text must end with one
// too. The order of controls is taken as AllControls gives it; sorting here would hide a changed
// tab order.
std::string LayoutDump(const Form& form) {
  std::string out;
  Line head(std::string(form.ClassName()) + " " + form.Name());
  head.Bounds(form.BoundsRect());
  if (!form.Caption().empty()) head.Text("caption", form.Caption());
  if (form.Style() != FormStyle::Normal) head.Value("style", StyleName(form.Style()));
  if (form.Position() == FormPosition::ScreenCenter) head.Word("screencenter");
  if (form.Position() == FormPosition::MainFormCenter) head.Word("mainformcenter");
  head.Flag(form.KeyPreview(), "keypreview");
  out += head.Str() + "\n";
  for (const Control* c : AllControls(form)) {
    Line l(std::string(c->ClassName()) + " " + c->Name());
    // A control without a parent object gets an empty "parent=", so the word stays in its place on
    // the line.
    l.Value("parent", c->Parent() ? c->Parent()->Name() : std::string());
    if (c->GetAlign() != Align::None) l.Value("align", AlignName(c->GetAlign()));
    l.Bounds(c->BoundsRect());
    ControlProps(l, *c);
    out += l.Str() + "\n";
    // Must follow the grid's own line, as the columns refer back to it by name.
    if (const auto* g = dynamic_cast<const TNewDBGrid*>(c)) ColumnLines(out, *g);
  }
  MenuLines(out, form.Menu(), "(menu)");
  return out;
}

}  // namespace kit
