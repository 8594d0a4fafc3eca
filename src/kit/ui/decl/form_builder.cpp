/*
 * Turns a declaration into live controls and menu entries on a form. Builder sets the form's own
 * properties, then handles controls and after them menus, in declared order, so a parent has to
 * exist already or be declared before its children. Each entry claims its name, is created or
 * found, and then receives just the properties the declaration sets. Any mismatch throws
 * std::invalid_argument naming the form and the entry; nothing is rolled back, so the form keeps
 * what was built up to that point.
 */
#include "kit/ui/decl/form_builder.h"

#include <set>
#include <stdexcept>
#include <strings.h>

#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/edit.h"
#include "kit/ui/lookup_button.h"

namespace kit {

// The switch has no default; "?" is returned for a value outside the listed kinds.
const char* ControlKindName(ControlKind k) {
  switch (k) {
    case ControlKind::Panel: return "Panel";
    case ControlKind::Label: return "Label";
    case ControlKind::Edit: return "Edit";
    case ControlKind::MaskEdit: return "MaskEdit";
    case ControlKind::NumberEdit: return "NumberEdit";
    case ControlKind::DateEdit: return "DateEdit";
    case ControlKind::ComboBox: return "ComboBox";
    case ControlKind::Button: return "Button";
    case ControlKind::ButtonFlat: return "ButtonFlat";
    case ControlKind::LookupButton: return "LookupButton";
    case ControlKind::CheckBox: return "CheckBox";
    case ControlKind::Image: return "Image";
    case ControlKind::Splitter: return "Splitter";
    case ControlKind::Gauge: return "Gauge";
    case ControlKind::Animate: return "Animate";
    case ControlKind::PageControl: return "PageControl";
    case ControlKind::TabSheet: return "TabSheet";
    case ControlKind::Grid: return "Grid";
  }
  return "?";
}

namespace {

// Orders names without regard to case, so a set using it treats "edNome" and "EDNOME" as the same
// entry.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

class Builder {
 public:
  Builder(Form& form, const FormDecl& decl) : form_(form), decl_(decl) {}

  // An unset optional leaves the form's current value alone.
  void Run() {
    if (decl_.caption) form_.SetCaption(*decl_.caption);
    if (decl_.bounds) form_.SetBounds(decl_.bounds->left, decl_.bounds->top, decl_.bounds->width, decl_.bounds->height);
    if (decl_.style) form_.SetStyle(*decl_.style);
    if (decl_.position) form_.SetPosition(*decl_.position);
    if (decl_.key_preview) form_.SetKeyPreview(*decl_.key_preview);
    for (const ControlDecl& d : decl_.controls) BuildControl(d);
    for (const MenuDecl& m : decl_.menu) BuildMenu(m);
  }

 private:
  // Being noreturn lets callers use a pointer right after a null check and lets Make end without a
  // return.
  [[noreturn]] void Fail(const std::string& entry, const std::string& what) const {
    throw std::invalid_argument(form_.Name() + "." + entry + ": " + what);
  }

  // Controls and menu entries share one set of names, so a menu entry cannot repeat a control's
  // name, even in other case. This covers existing entries too: each may be declared once.
  void Claim(const std::string& name) {
    if (name.empty()) Fail("(unnamed)", "every entry needs a name");
    if (!seen_.insert(name).second) Fail(name, "declared twice");
  }

  // An empty parent means the form itself. The static_cast at the end relies on the IsWinControl
  // check before it.
  WinControl& ParentOf(const ControlDecl& d) {
    if (d.parent.empty()) return form_;
    Control* p = form_.FindControlByName(d.parent);
    if (!p) Fail(d.name, "parent \"" + d.parent + "\" does not exist");
    if (!p->IsWinControl()) Fail(d.name, "parent \"" + d.parent + "\" is a " + p->ClassName() + ", which holds no controls");
    return static_cast<WinControl&>(*p);
  }

  Control& Make(const ControlDecl& d) {
    WinControl& parent = ParentOf(d);
    // Claim catches repeats inside the declaration; this catches names the form held beforehand.
    if (form_.FindComponent(d.name)) Fail(d.name, "the form already holds a component of this name");
    switch (d.kind) {
      case ControlKind::Panel: return parent.Make<Panel>(d.name);
      case ControlKind::Label: return parent.Make<Label>(d.name);
      case ControlKind::Edit: return parent.Make<Edit>(d.name);
      case ControlKind::MaskEdit: return parent.Make<MaskEdit>(d.name);
      case ControlKind::NumberEdit: return parent.Make<TNumberEdit>(d.name);
      case ControlKind::DateEdit: return parent.Make<TDateEditPlus>(d.name);
      case ControlKind::ComboBox: return parent.Make<ComboBox>(d.name);
      case ControlKind::Button: return parent.Make<Button>(d.name);
      case ControlKind::ButtonFlat: return parent.Make<TButtonFlat>(d.name);
      case ControlKind::LookupButton: return parent.Make<TBtnPesquisa>(d.name);
      case ControlKind::CheckBox: return parent.Make<CheckBox>(d.name);
      case ControlKind::Image: return parent.Make<Image>(d.name);
      case ControlKind::Splitter: return parent.Make<Splitter>(d.name);
      case ControlKind::Gauge: return parent.Make<Gauge>(d.name);
      case ControlKind::Animate: return parent.Make<Animate>(d.name);
      case ControlKind::PageControl: return parent.Make<PageControl>(d.name);
      case ControlKind::Grid: return parent.Make<TNewDBGrid>(d.name);
      // Pages are created through the page control rather than by Make, so the parent's class is
      // checked first. A missing caption becomes an empty one.
      case ControlKind::TabSheet: {
        auto* pages = dynamic_cast<PageControl*>(&parent);
        if (!pages) Fail(d.name, "a tab sheet's parent must be a page control");
        return pages->AddPage(d.name, d.caption.value_or(""));
      }
    }
    Fail(d.name, "unknown kind");
  }

  // The casts accept derived classes as well, so an existing control passes when it is the
  // declared kind or a descendant of it.
  static bool IsKind(const Control& c, ControlKind k) {
    switch (k) {
      case ControlKind::Panel: return dynamic_cast<const Panel*>(&c);
      case ControlKind::Label: return dynamic_cast<const Label*>(&c);
      case ControlKind::Edit: return dynamic_cast<const Edit*>(&c);
      case ControlKind::MaskEdit: return dynamic_cast<const MaskEdit*>(&c);
      case ControlKind::NumberEdit: return dynamic_cast<const TNumberEdit*>(&c);
      case ControlKind::DateEdit: return dynamic_cast<const TDateEditPlus*>(&c);
      case ControlKind::ComboBox: return dynamic_cast<const ComboBox*>(&c);
      case ControlKind::Button: return dynamic_cast<const Button*>(&c);
      case ControlKind::ButtonFlat: return dynamic_cast<const TButtonFlat*>(&c);
      case ControlKind::LookupButton: return dynamic_cast<const TBtnPesquisa*>(&c);
      case ControlKind::CheckBox: return dynamic_cast<const CheckBox*>(&c);
      case ControlKind::Image: return dynamic_cast<const Image*>(&c);
      case ControlKind::Splitter: return dynamic_cast<const Splitter*>(&c);
      case ControlKind::Gauge: return dynamic_cast<const Gauge*>(&c);
      case ControlKind::Animate: return dynamic_cast<const Animate*>(&c);
      case ControlKind::PageControl: return dynamic_cast<const PageControl*>(&c);
      case ControlKind::TabSheet: return dynamic_cast<const TabSheet*>(&c);
      case ControlKind::Grid: return dynamic_cast<const TNewDBGrid*>(&c);
    }
    return false;
  }

  // An existing control is never moved or converted: a different kind or parent is refused.
  // Leaving the parent empty skips the parent check.
  Control& Find(const ControlDecl& d) {
    Control* c = form_.FindControlByName(d.name);
    if (!c) Fail(d.name, "declared as existing, but the form holds no such control");
    if (!IsKind(*c, d.kind))
      Fail(d.name, std::string("declared as an existing ") + ControlKindName(d.kind) + ", but it is a " + c->ClassName());
    if (!d.parent.empty() && (!c->Parent() || strcasecmp(c->Parent()->Name().c_str(), d.parent.c_str()) != 0))
      Fail(d.name, "declared inside \"" + d.parent + "\", but its parent is \"" +
                       (c->Parent() ? c->Parent()->Name() : std::string()) + "\"");
    return *c;
  }

  // The control as the class a property needs, or a refusal naming both.
  template <class T>
  T& As(Control& c, const ControlDecl& d, const char* property) {
    // Derived classes qualify too, so a property of a base class can be declared on its
    // descendants.
    if (auto* t = dynamic_cast<T*>(&c)) return *t;
    Fail(d.name, std::string(property) + " does not apply to a " + c.ClassName());
  }

  // The name is claimed before anything is created, so a duplicate entry adds no second control.
  void BuildControl(const ControlDecl& d) {
    Claim(d.name);
    Control& c = d.use == DeclUse::New ? Make(d) : Find(d);
    Apply(c, d);
  }

  // Properties go on one by one, and a refusal leaves the earlier ones applied. Unset ones are
  // skipped, which lets an existing control keep its own values.
  void Apply(Control& c, const ControlDecl& d) {
    if (d.align) c.SetAlign(*d.align);
    if (d.bounds) c.SetBounds(d.bounds->left, d.bounds->top, d.bounds->width, d.bounds->height);
    // Tested by hand because SetCaption is available on the base Control and would otherwise
    // accept an editor.
    if (d.caption) {
      if (dynamic_cast<Edit*>(&c)) Fail(d.name, "caption does not apply to a " + std::string(c.ClassName()) + " (editors hold text)");
      c.SetCaption(*d.caption);
    }
    // A hint without show_hint decides for itself: "Salvar" turns showing on, "" turns it off. An
    // explicit show_hint wins, and can also be given alone.
    if (d.hint) {
      c.SetHint(*d.hint);
      c.SetShowHint(d.show_hint.value_or(!d.hint->empty()));
    } else if (d.show_hint) {
      c.SetShowHint(*d.show_hint);
    }
    if (d.color) c.SetColor(*d.color);
    if (d.font_color) c.SetFontColor(*d.font_color);
    if (d.tag) c.SetTag(*d.tag);
    if (d.tab_stop) As<WinControl>(c, d, "tab_stop").SetTabStop(*d.tab_stop);

    if (d.word_wrap) As<Label>(c, d, "word_wrap").SetWordWrap(*d.word_wrap);
    if (d.max_length) As<Edit>(c, d, "max_length").SetMaxLength(*d.max_length);
    if (d.mask) As<MaskEdit>(c, d, "mask").SetEditMask(*d.mask);
    // Grids and editors each have their own SetReadOnly, so the grid is tried first and As refuses
    // whatever is neither.
    if (d.read_only) {
      if (auto* grid = dynamic_cast<TNewDBGrid*>(&c)) grid->SetReadOnly(*d.read_only);
      else As<Edit>(c, d, "read_only").SetReadOnly(*d.read_only);
    }
    if (d.char_case) As<Edit>(c, d, "char_case").SetCharCase(*d.char_case);
    if (d.decimals) As<TNumberEdit>(c, d, "decimals").SetDecimals(*d.decimals);
    if (d.combo_style) As<ComboBox>(c, d, "combo_style").SetStyle(*d.combo_style);
    // An empty list counts as not declared, so a declaration cannot clear the items of an existing
    // combo box.
    if (!d.items.empty()) As<ComboBox>(c, d, "items").SetItems(d.items);

    // The same property feeds an image's picture or a flat button's glyph; other classes are
    // refused.
    if (d.picture) {
      if (auto* image = dynamic_cast<Image*>(&c)) image->SetPicture(*d.picture);
      else As<TButtonFlat>(c, d, "picture").SetGlyph(*d.picture);
    }
    if (d.modal_result) As<Button>(c, d, "modal_result").SetModalResult(*d.modal_result);
    if (d.is_default) As<Button>(c, d, "is_default").SetDefault(*d.is_default);
    if (d.is_cancel) As<Button>(c, d, "is_cancel").SetCancel(*d.is_cancel);
    if (d.checked) As<CheckBox>(c, d, "checked").SetChecked(*d.checked);
    if (d.range) As<Gauge>(c, d, "range").SetRange(d.range->first, d.range->second);
    if (d.tab_visible) As<TabSheet>(c, d, "tab_visible").SetTabVisible(*d.tab_visible);
    if (d.grid_options) As<TNewDBGrid>(c, d, "grid_options").SetOptions(*d.grid_options);
    if (d.sortable) As<TNewDBGrid>(c, d, "sortable").SetSortable(*d.sortable);
    // With no columns declared the grid's present columns stay untouched.
    if (!d.columns.empty()) BuildColumns(As<TNewDBGrid>(c, d, "columns"), d);

    // Visible and enabled come last, so a refused property above leaves both as they were.
    if (d.visible) c.SetVisible(*d.visible);
    if (d.enabled) c.SetEnabled(*d.enabled);
  }

  // Replaces the grid's columns as a whole instead of merging. All field names are checked before
  // ClearColumns, so declaring "CODIGO" and "Codigo" together fails with the old columns still in
  // place.
  void BuildColumns(TNewDBGrid& grid, const ControlDecl& d) {
    std::set<std::string, NoCase> fields;
    for (const ColumnDecl& col : d.columns)
      if (!fields.insert(col.field).second) Fail(d.name, "column \"" + col.field + "\" declared twice");
    grid.ClearColumns();
    for (const ColumnDecl& col : d.columns) {
      // The grid owns the column; the reference is used only within this turn of the loop.
      Column& c = grid.AddColumn(col.field);
      if (col.width) c.SetWidth(*col.width);
      if (col.title) c.SetTitleCaption(*col.title);
      if (col.visible) c.SetVisible(*col.visible);
      if (col.read_only) c.SetReadOnly(*col.read_only);
      if (col.alignment) c.SetAlignment(*col.alignment);
      if (col.title_alignment) c.SetTitleAlignment(*col.title_alignment);
      if (col.title_font_name) c.SetTitleFontName(*col.title_font_name);
      if (col.title_font_color) c.SetTitleFontColor(*col.title_font_color);
      if (col.button_style) c.SetButtonStyle(*col.button_style);
      if (!col.pick_list.empty()) c.SetPickList(col.pick_list);
    }
  }

  // Works like BuildControl, with the form's root menu as the default parent. A submenu's parent
  // must come earlier in the list or already exist.
  void BuildMenu(const MenuDecl& m) {
    Claim(m.name);
    MenuItem* parent = &form_.Menu();
    if (!m.parent.empty()) {
      parent = form_.FindMenuItem(m.parent);
      if (!parent) Fail(m.name, "parent menu entry \"" + m.parent + "\" does not exist");
    }
    MenuItem* item = nullptr;
    if (m.use == DeclUse::New) {
      if (form_.FindComponent(m.name)) Fail(m.name, "the form already holds a component of this name");
      item = &parent->Add(m.name, m.caption.value_or(""));
    } else {
      item = form_.FindMenuItem(m.name);
      if (!item) Fail(m.name, "declared as an existing menu entry, but the form holds none of this name");
      // Compares the item's direct parent, and only if one was declared; an entry found elsewhere
      // is refused, not moved.
      if (!m.parent.empty() && item->Parent() != parent)
        Fail(m.name, "declared under \"" + m.parent + "\", but it is under \"" +
                         (item->Parent() ? item->Parent()->Name() : std::string()) + "\"");
      // Needed just for existing entries, as a new one received its caption from Add.
      if (m.caption) item->SetCaption(*m.caption);
    }
    if (m.shortcut) {
      // Rethrown through Fail so that the message names the form and the menu entry. Other
      // exception types pass through unchanged.
      try {
        item->SetShortCut(*m.shortcut);
      } catch (const std::invalid_argument&) {
        Fail(m.name, "shortcut \"" + *m.shortcut + "\" names no key");
      }
    }
    if (m.checked) item->SetChecked(*m.checked);
    if (m.visible) item->SetVisible(*m.visible);
    if (m.enabled) item->SetEnabled(*m.enabled);
  }

  // Both are references, so the form and the declaration must outlive the builder.
  Form& form_;
  const FormDecl& decl_;
  std::set<std::string, NoCase> seen_;
};

}  // namespace

// The builder lives for this one call, so claimed names are not remembered between calls. Applying
// a declaration with New entries twice to the same form still fails, because their names are then
// found in the form.
void BuildForm(Form& form, const FormDecl& decl) { Builder(form, decl).Run(); }

}  // namespace kit
