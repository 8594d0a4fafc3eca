/*
 * Runs two modal dialogs over a dataset and the row searches behind them. Both pick-list entry
 * points go through RunPick, which remembers the current row, shows the list bound to the caller's
 * data source, and puts the row back unless the choice is confirmed. The find dialog only collects
 * a field and a text; the search runs after it closes. Prefix searches from either dialog end in
 * LocatePrefix, which moves the cursor only on a match.
 */
#include "kit/routines/pesquisa.h"

#include <algorithm>

#include "kit/data/datasource.h"
#include "kit/host/host.h"
#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/edit.h"
#include "kit/ui/form.h"
#include "kit/ui/scripted_desktop.h"
#include "kit/ui/utf8.h"

namespace kit {
namespace {

constexpr const char* kAllFields = "(Todos os campos)";
// The pick list's width: at least its designed 560 pixels; titles measured
// at the grid's average character width; the frame, indicator and scroll bar.
constexpr int kMinWidth = 560;
constexpr int kTitleCharWidth = 7;
constexpr int kTitleMargin = 14;
constexpr int kListFrame = 40;
constexpr int kScreenMargin = 40;

// The pick-list window.
class TfrmPesquisa : public Form {
 public:
  TfrmPesquisa(Application& app, DataSource& source, const std::string& title, bool plus, bool incremental)
      : Form(app, "frmPesquisa", "TfrmPesquisa") {
    SetCaption(title);
    SetBounds(0, 0, 560, 380);
    SetPosition(FormPosition::ScreenCenter);
    auto& bottom = Make<Panel>("panBotoes");
    bottom.SetHeight(40);
    bottom.SetAlign(Align::Bottom);
    auto& ok = bottom.Make<Button>("btnOk");
    ok.SetCaption("&OK");
    ok.SetModalResult(mrOk);
    auto& cancel = bottom.Make<Button>("btnCancelar");
    cancel.SetCaption("&Cancelar");
    cancel.SetModalResult(mrCancel);
    cancel.SetCancel(true);
    if (plus) {
      auto& top = Make<Panel>("panProcura");
      top.SetHeight(34);
      top.SetAlign(Align::Top);
      auto& edt = top.Make<Edit>("edtProcura");
      edt.SetBounds(8, 6, 300, 21);
      // The grid does not exist yet at this point. The handler reads grid_ through this when it
      // runs, so the grid must be made before anyone can type.
      edt.OnChange = [this, &edt] {
        Column* c = grid_->SelectedColumn();
        if (c && grid_->DataSet()) Dbutils::LocatePrefix(*grid_->DataSet(), c->FieldName(), edt.Text());
      };
    }
    grid_ = &Make<TNewDBGrid>("dbgPesquisa");
    grid_->SetAlign(Align::Client);
    grid_->SetOptions(dgTitles | dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection | dgColumnResize);
    // The grid works on the caller's own data source, so browsing the list moves the caller's
    // cursor; RunPick undoes that on cancel.
    grid_->SetDataSource(&source);
    grid_->OnDblClick = [this] { SetModalResult(mrOk); };
    grid_->OnKeyDown = [this](Key& key, ShiftState shift) {
      // Enter and Escape are handled here only without modifiers, and zeroing the key marks it as
      // consumed.
      if (key == vk::Return && shift.None()) {
        key = 0;
        SetModalResult(mrOk);
      } else if (key == vk::Escape && shift.None()) {
        key = 0;
        SetModalResult(mrCancel);
      }
    };
    // As wide as its columns with their whole titles, within the screen, so
    // the operator reads every column without scrolling sideways.
    int width = kListFrame;
    for (int i = 0; i < grid_->ColumnCount(); ++i) {
      const Column& c = grid_->Columns(i);
      if (!c.Visible()) continue;
      // Titles are measured in characters, not UTF-8 bytes: "Descrição" has 9, so it needs 9 * 7 +
      // 14 = 77 pixels, and a column 60 wide counts as 77.
      width += std::max(c.Width(), static_cast<int>(utf8::Length(c.TitleCaption())) * kTitleCharWidth + kTitleMargin);
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. On a screen 590 wide, 590 - 40 = 550 is raised to 560.
    width = std::clamp(width, kMinWidth, std::max(kMinWidth, app.ScreenWidth() - kScreenMargin));
    SetBounds(0, 0, width, Height());
    // The buttons are placed only now because they hang from the right edge of the final width: at
    // 560, OK spans 370 to 450 and Cancel 460 to 540.
    ok.SetBounds(width - 190, 8, 80, 25);
    cancel.SetBounds(width - 100, 8, 80, 25);
    // The list opens with the keyboard in it: Down and Enter choose at once.
    OnShow = [this] {
      if (grid_->CanFocus()) FocusControl(grid_);
    };
    if (incremental) {
      grid_->OnKeyPress = [this](char32_t& ch) {
        // Control characters pass through untouched; any other character extends the prefix and is
        // consumed. Typing "a" and then "b" searches for "a" and then "ab", each time from the
        // first row.
        if (ch < 0x20) return;
        utf8::Append(typed_, ch);
        Column* c = grid_->SelectedColumn();
        if (c && grid_->DataSet()) Dbutils::LocatePrefix(*grid_->DataSet(), c->FieldName(), typed_);
        ch = 0;
      };
    }
  }

 private:
  TNewDBGrid* grid_ = nullptr;
  std::string typed_;
};

class TfrmProcurar : public Form {
 public:
  TfrmProcurar(Application& app, ClientDataSet& ds) : Form(app, "frmProcurar", "TfrmProcurar") {
    SetCaption("Procurar");
    SetBounds(0, 0, 420, 150);
    SetPosition(FormPosition::ScreenCenter);
    auto& lc = Make<Label>("lblCampo");
    lc.SetCaption("Campo");
    lc.SetBounds(8, 8, 80, 15);
    combo_ = &Make<ComboBox>("cbxCampo");
    combo_->SetStyle(ComboStyle::DropDownList);
    combo_->SetBounds(8, 24, 190, 21);
    std::vector<std::string> items;
    for (Field* f : ds.Fields()) {
      if (!f->Visible()) continue;
      items.push_back(f->DisplayLabel());
      // Filled in step with items, so a combo index is also an index into fields_.
      fields_.push_back(f->FieldName());
    }
    // Added to the items but not to fields_, so its index equals fields_.size() and FieldName
    // answers empty for it. It must stay last.
    items.push_back(kAllFields);
    combo_->SetItems(items);
    combo_->SetItemIndex(0);
    auto& lt = Make<Label>("lblTexto");
    lt.SetCaption("Texto");
    lt.SetBounds(208, 8, 80, 15);
    text_ = &Make<Edit>("edtTexto");
    text_->SetBounds(208, 24, 200, 21);
    auto& ok = Make<Button>("btnOk");
    ok.SetCaption("&OK");
    ok.SetDefault(true);
    ok.SetModalResult(mrOk);
    ok.SetBounds(240, 80, 80, 25);
    auto& cancel = Make<Button>("btnCancelar");
    cancel.SetCaption("&Cancelar");
    cancel.SetCancel(true);
    cancel.SetModalResult(mrCancel);
    cancel.SetBounds(328, 80, 80, 25);
  }

  // Empty when every field is to be searched.
  std::string FieldName() const {
    int i = combo_->ItemIndex();
    return i >= 0 && i < static_cast<int>(fields_.size()) ? fields_[i] : std::string();
  }
  std::string Text() const { return text_->Text(); }

 private:
  ComboBox* combo_ = nullptr;
  Edit* text_ = nullptr;
  std::vector<std::string> fields_;
};

bool RunPick(DataSource& source, const std::string& caption, bool incremental, bool show_empty, bool plus) {
  ClientDataSet* ds = source.DataSet();
  size_t bar = caption.find('|');
  // Without a bar, find gives npos and substr takes the whole caption as the title; the empty-list
  // text is then blank and no box is shown.
  std::string title = caption.substr(0, bar);
  std::string empty_text = bar == std::string::npos ? std::string() : caption.substr(bar + 1);
  Application& app = CurrentHost().App();
  if (!ds || !ds->Active() || ds->IsEmpty()) {
    if (show_empty && !empty_text.empty()) {
      MessageBoxRequest r;
      r.text = empty_text;
      r.kind = MsgDlgType::Information;
      app.GetDesktop().MessageBox(r);
    }
    return false;
  }
  // Saved before the window opens, since browsing changes it.
  int before = ds->RecNo();
  auto form = MakeForm<TfrmPesquisa>(app, source, title, plus, incremental);
  int result = form->ShowModal();
  form.reset();
  // The dataset is tested again because it may have been closed or emptied while the window was
  // open.
  if (result == mrOk && ds->Active() && !ds->IsEmpty()) return true;
  // Record numbers start at 1; the old one is restored only if it still lies within the current
  // rows.
  if (ds->Active() && before >= 1 && before <= ds->RecordCount()) ds->SetRecNo(before);
  return false;
}

bool StartsWithCi(std::string_view text, std::string_view prefix) {
  std::string t = utf8::Upper(text), p = utf8::Upper(prefix);
  // The length is taken after upper-casing, which may change the byte count. A text shorter than
  // the prefix does not match, and an empty prefix matches every text.
  return t.compare(0, p.size(), p) == 0;
}

}  // namespace

namespace Pesquisa {
bool Pesquisar(DataSource& source, const std::string& caption, bool incremental, bool show_empty) {
  return RunPick(source, caption, incremental, show_empty, false);
}
bool Pesquisar_Plus(DataSource& source, const std::string& caption, bool incremental, bool show_empty) {
  return RunPick(source, caption, incremental, show_empty, true);
}

void ScriptChoose(ScriptedDesktop& desktop, Application& app, int recno) {
  desktop.OnModal("TfrmPesquisa", [&app, recno](Form& f) {
    auto& grid = f.Get<TNewDBGrid>("dbgPesquisa");
    // Clicks in the column already selected, or in the first one when none is, so choosing the row
    // does not change the column.
    app.GridCellClick(grid, grid.SelectedIndex() < 0 ? 0 : grid.SelectedIndex(), recno);
    app.Click(f.Get<Button>("btnOk"));
  });
}

void ScriptCancel(ScriptedDesktop& desktop, Application& app) {
  desktop.OnModal("TfrmPesquisa", [&app](Form& f) { app.Click(f.Get<Button>("btnCancelar")); });
}
}  // namespace Pesquisa

namespace Procurar {
bool Procura(ClientDataSet& ds) {
  if (!ds.Active()) return false;
  Application& app = CurrentHost().App();
  auto form = MakeForm<TfrmProcurar>(app, ds);
  if (form->ShowModal() != mrOk) return false;
  // Both values are copied out before the form that holds the controls is destroyed.
  std::string field = form->FieldName();
  std::string text = form->Text();
  form.reset();
  // An empty field name means all visible fields, and the match is then "contains" instead of
  // "starts with".
  bool found = field.empty() ? Dbutils::LocateAll(ds, text) : Dbutils::LocatePrefix(ds, field, text);
  if (!found) {
    MessageBoxRequest r;
    r.text = "Registro não encontrado.";
    r.kind = MsgDlgType::Information;
    app.GetDesktop().MessageBox(r);
  }
  return found;
}

void ScriptFind(ScriptedDesktop& desktop, Application& app, std::string field_label, std::string text) {
  // The strings are captured by value because the handler runs later, when the dialog opens; app
  // is held by reference and must still exist then. A label not in the combo leaves the first
  // field selected.
  desktop.OnModal("TfrmProcurar", [&app, field_label, text](Form& f) {
    auto& combo = f.Get<ComboBox>("cbxCampo");
    for (size_t i = 0; i < combo.Items().size(); ++i)
      if (combo.Items()[i] == field_label) app.SelectItem(combo, static_cast<int>(i));
    app.TypeText(f.Get<Edit>("edtTexto"), text);
    app.Click(f.Get<Button>("btnOk"));
  });
}
}  // namespace Procurar

namespace Dbutils {
bool LocateAll(ClientDataSet& ds, std::string_view text) {
  if (!ds.Active() || ds.IsEmpty()) return false;
  std::string needle = utf8::Upper(text);
  // Rows are the outer loop, so the earliest row wins whichever field matches. Texts are read by
  // row number, and the cursor is set only on a hit.
  for (int r = 1; r <= ds.RecordCount(); ++r) {
    for (Field* f : ds.Fields()) {
      if (!f->Visible()) continue;
      if (utf8::Upper(ds.DisplayTextAt(r, *f)).find(needle) != std::string::npos) {
        ds.SetRecNo(r);
        return true;
      }
    }
  }
  return false;
}

bool LocatePrefix(ClientDataSet& ds, std::string_view field, std::string_view text) {
  if (!ds.Active() || ds.IsEmpty()) return false;
  Field* f = ds.FindField(field);
  // An unknown field is a plain miss, not an error.
  if (!f) return false;
  for (int r = 1; r <= ds.RecordCount(); ++r) {
    if (StartsWithCi(ds.DisplayTextAt(r, *f), text)) {
      ds.SetRecNo(r);
      return true;
    }
  }
  return false;
}
}  // namespace Dbutils

}  // namespace kit
