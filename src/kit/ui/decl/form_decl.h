#pragma once
// FormDecl: a window described as plain data. A screen lists its controls
// once, in creation order (which is also the tab order inside each parent),
// each with its kind, name, parent and the properties it sets; BuildForm
// (form_builder.h) makes them, and code then finds them by name and binds
// behaviour (bindings.h). What the declaration leaves unset keeps the kit's
// default, or, for an entry that adjusts a control the form already has
// (a base form's tool bar, page or grid), its current value.
//
// Bounds are in pixels relative to the parent. For an aligned control the
// sides its alignment decides are laid out by the parent and may be written
// as 0; the others (a top strip's height) are the ones that count.
//
// Plain values with chainable setters, so a table reads as one expression a
// control: Decl(ControlKind::Label, "lblFilial").In("panFiltro").Bounds(8, 4,
// 48, 15).Caption("Filial"). Copy and declare from any thread; build on the
// user-interface thread.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/ui/colors.h"
#include "kit/ui/control.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/edit.h"
#include "kit/ui/form.h"

namespace kit {

// The kit's control classes a declaration can make.
enum class ControlKind : unsigned char {
  Panel, Label, Edit, MaskEdit, NumberEdit, DateEdit, ComboBox, Button, ButtonFlat, LookupButton, CheckBox,
  Image, Splitter, Gauge, Animate, PageControl, TabSheet, Grid,
};
const char* ControlKindName(ControlKind k);

// New: the builder creates the control. Existing: the form already holds a
// control of this name and kind (its base made it); the entry only adjusts
// what it declares, and the builder refuses a missing or different control.
enum class DeclUse : unsigned char { New, Existing };

// One column of a grid, left to right. Unset values keep the grid's
// defaults (width 64, the field's label as title).
struct ColumnDecl {
  std::string field;
  std::optional<int> width;
  std::optional<std::string> title;
  std::optional<bool> visible;
  std::optional<bool> read_only;
  std::optional<Alignment> alignment;
  std::optional<Alignment> title_alignment;
  std::optional<std::string> title_font_name;
  std::optional<Color> title_font_color;
  std::optional<ColumnButtonStyle> button_style;
  std::vector<std::string> pick_list;

  explicit ColumnDecl(std::string field_name) : field(std::move(field_name)) {}
  ColumnDecl& Width(int w) { width = w; return *this; }
  ColumnDecl& Title(std::string t) { title = std::move(t); return *this; }
  ColumnDecl& Hidden() { visible = false; return *this; }
  ColumnDecl& ReadOnly() { read_only = true; return *this; }
  ColumnDecl& TextAlign(Alignment a) { alignment = a; return *this; }
  ColumnDecl& TitleAlign(Alignment a) { title_alignment = a; return *this; }
  ColumnDecl& TitleFont(std::string name, Color c) { title_font_name = std::move(name); title_font_color = c; return *this; }
  ColumnDecl& Button(ColumnButtonStyle s) { button_style = s; return *this; }
  ColumnDecl& Picks(std::vector<std::string> items) { pick_list = std::move(items); return *this; }
};

struct ControlDecl {
  ControlKind kind;
  std::string name;
  // The parent control's name; empty for the form itself. A TabSheet's
  // parent is its PageControl.
  std::string parent;
  DeclUse use = DeclUse::New;

  std::optional<Rect> bounds;
  std::optional<::kit::Align> align;
  // Labels, panels, buttons, pages.
  std::optional<std::string> caption;
  std::optional<bool> word_wrap;  // labels
  std::optional<std::string> hint;
  // Unset with a hint given: the hint shows exactly when it is not empty.
  std::optional<bool> show_hint;
  std::optional<bool> visible;
  std::optional<bool> enabled;
  std::optional<bool> tab_stop;
  std::optional<::kit::Color> color;
  std::optional<::kit::Color> font_color;
  std::optional<long> tag;

  // Editors.
  std::optional<int> max_length;
  std::optional<std::string> mask;
  std::optional<bool> read_only;  // also grids
  std::optional<::kit::CharCase> char_case;
  std::optional<int> decimals;  // number edits
  std::optional<::kit::ComboStyle> combo_style;
  std::vector<std::string> items;  // combo boxes

  // Flat buttons' glyph, images' picture.
  std::optional<std::string> picture;
  // Push buttons.
  std::optional<int> modal_result;
  std::optional<bool> is_default;
  std::optional<bool> is_cancel;
  // Check boxes.
  std::optional<bool> checked;
  // Gauges: min and max.
  std::optional<std::pair<int, int>> range;
  // Tab sheets.
  std::optional<bool> tab_visible;
  // Grids: options, and columns that replace whatever columns it had.
  std::optional<GridOptions> grid_options;
  std::optional<bool> sortable;  // title clicks sort the rows
  std::vector<ColumnDecl> columns;

  ControlDecl(ControlKind k, std::string control_name) : kind(k), name(std::move(control_name)) {}
  ControlDecl& In(std::string parent_name) { parent = std::move(parent_name); return *this; }
  ControlDecl& Existing() { use = DeclUse::Existing; return *this; }
  ControlDecl& Bounds(int left, int top, int width, int height) { bounds = Rect{left, top, width, height}; return *this; }
  ControlDecl& Aligned(::kit::Align a) { align = a; return *this; }
  ControlDecl& Caption(std::string c) { caption = std::move(c); return *this; }
  ControlDecl& WordWrap(bool w = true) { word_wrap = w; return *this; }
  ControlDecl& Hint(std::string h) { hint = std::move(h); return *this; }
  ControlDecl& ShowHint(bool s) { show_hint = s; return *this; }
  ControlDecl& Visible(bool v) { visible = v; return *this; }
  ControlDecl& Enabled(bool e) { enabled = e; return *this; }
  ControlDecl& TabStop(bool t) { tab_stop = t; return *this; }
  ControlDecl& BackColor(::kit::Color c) { color = c; return *this; }
  ControlDecl& FontColor(::kit::Color c) { font_color = c; return *this; }
  ControlDecl& Tag(long t) { tag = t; return *this; }
  ControlDecl& MaxLength(int n) { max_length = n; return *this; }
  ControlDecl& Mask(std::string m) { mask = std::move(m); return *this; }
  ControlDecl& ReadOnly(bool r = true) { read_only = r; return *this; }
  ControlDecl& Case(::kit::CharCase c) { char_case = c; return *this; }
  ControlDecl& Decimals(int d) { decimals = d; return *this; }
  ControlDecl& Style(::kit::ComboStyle s) { combo_style = s; return *this; }
  ControlDecl& Items(std::vector<std::string> i) { items = std::move(i); return *this; }
  ControlDecl& Picture(std::string p) { picture = std::move(p); return *this; }
  ControlDecl& ModalResult(int r) { modal_result = r; return *this; }
  ControlDecl& Default(bool d = true) { is_default = d; return *this; }
  ControlDecl& Cancel(bool c = true) { is_cancel = c; return *this; }
  ControlDecl& Checked(bool c = true) { checked = c; return *this; }
  ControlDecl& Range(int min_value, int max_value) { range = std::pair{min_value, max_value}; return *this; }
  ControlDecl& TabVisible(bool v) { tab_visible = v; return *this; }
  ControlDecl& Options(GridOptions o) { grid_options = o; return *this; }
  ControlDecl& Sortable(bool s = true) { sortable = s; return *this; }
  ControlDecl& Columns(std::vector<ColumnDecl> c) { columns = std::move(c); return *this; }
};

// An entry of the form's main menu. Captions mark the accelerator with '&';
// "-" is a separator; the shortcut is written as ShortCutToText reads it
// ("Ctrl+E").
struct MenuDecl {
  std::string name;
  // The parent item's name; empty for the menu bar.
  std::string parent;
  DeclUse use = DeclUse::New;
  std::optional<std::string> caption;
  std::optional<std::string> shortcut;
  std::optional<bool> enabled;
  std::optional<bool> visible;
  std::optional<bool> checked;

  explicit MenuDecl(std::string entry_name) : name(std::move(entry_name)) {}
  MenuDecl& Under(std::string parent_name) { parent = std::move(parent_name); return *this; }
  MenuDecl& Existing() { use = DeclUse::Existing; return *this; }
  MenuDecl& Caption(std::string c) { caption = std::move(c); return *this; }
  MenuDecl& ShortCut(std::string s) { shortcut = std::move(s); return *this; }
  MenuDecl& Enabled(bool e) { enabled = e; return *this; }
  MenuDecl& Visible(bool v) { visible = v; return *this; }
  MenuDecl& Checked(bool c = true) { checked = c; return *this; }
};

struct FormDecl {
  std::optional<std::string> caption;
  std::optional<Rect> bounds;
  std::optional<FormStyle> style;
  std::optional<FormPosition> position;
  std::optional<bool> key_preview;
  std::vector<ControlDecl> controls;
  std::vector<MenuDecl> menu;
};

}  // namespace kit
