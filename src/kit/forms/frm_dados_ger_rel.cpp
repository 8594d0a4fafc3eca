/*
 * Lays the rows of a dataset out in pages with group headings and hands the result to the desktop.
 * CopyData and SetGroupFields prepare the data and its order, Columns decides what is printed, and
 * BuildReport combines them into a ReportModel, which Text can render as plain text. Grouping
 * works by comparing each row with the one before, so it depends on the index that SetGroupFields
 * sets. That index goes to the dataset report_ points to at that moment, so SetReportData has to
 * be called before SetGroupFields.
 */
#include "kit/forms/frm_dados_ger_rel.h"

#include "kit/ui/application.h"
#include "kit/ui/controls.h"
#include "kit/ui/utf8.h"

namespace kit {
namespace {

// Lengths are counted with utf8::Length, not in bytes, so accented letters do not shift the
// columns. Longer text is cut first, which keeps the fill count from going negative: "abc" at
// width 5 gets two blanks.
std::string Pad(const std::string& text, int width, Alignment a) {
  std::string t = utf8::Length(text) > static_cast<size_t>(width) ? utf8::Left(text, width) : text;
  std::string fill(width - utf8::Length(t), ' ');
  return a == Alignment::Right ? fill + t : t + fill;
}

}  // namespace

std::string ReportModel::Text() const {
  std::string out;
  for (size_t p = 0; p < pages.size(); ++p) {
    if (p) out += "\f\n";
    for (const ReportLine& l : pages[p].lines) {
      std::string line;
      if (l.kind == ReportLine::Kind::Header || l.kind == ReportLine::Kind::Detail) {
        // Stops at the shorter of the two lists, so a line with missing or extra cells never reads
        // past either.
        for (size_t i = 0; i < l.cells.size() && i < columns.size(); ++i)
          line += (i ? " " : "") + Pad(l.cells[i], columns[i].width, columns[i].alignment);
      } else {
        // Groups are indented two blanks per level, so level 2 starts after four.
        line = std::string(l.kind == ReportLine::Kind::Group ? 2 * l.level : 0, ' ') + l.text;
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
    }
  }
  return out;
}

TfrmDadosGerRel::TfrmDadosGerRel(Application& app, std::string name, std::string class_name)
    : Form(app, std::move(name), std::move(class_name)), data_("cdsRelatorio") {
  SetBounds(0, 0, 420, 140);
  SetPosition(FormPosition::ScreenCenter);
  auto& bar = Make<Panel>("panBotoes");
  bar.SetAlign(Align::Client);
  auto& view = bar.Make<TButtonFlat>("sbtVisualizar");
  view.SetCaption("&Visualizar");
  view.SetBounds(10, 40, 120, 30);
  // The handler is virtual and is looked up at the click, so a derived window can replace it
  // without rewiring the button.
  view.OnClick = [this] { sbtVisualizarClick(); };
  auto& print = bar.Make<TButtonFlat>("sbtImprimir");
  print.SetCaption("&Imprimir");
  print.SetBounds(140, 40, 120, 30);
  print.OnClick = [this] { sbtImprimirClick(); };
  auto& close = bar.Make<TButtonFlat>("sbtFechar");
  close.SetCaption("&Fechar");
  close.SetBounds(270, 40, 120, 30);
  close.OnClick = [this] { Close(); };
  RegisterDataSet(data_);
}

// The old fields are dropped before the new ones are added, and the rows come last, once the
// fields exist. Calculated fields are not copied.
void TfrmDadosGerRel::CopyData(const ClientDataSet& source) {
  data_.Close();
  data_.ClearFields();
  for (Field* f : source.Fields()) {
    if (f->Calculated()) continue;
    Field& mine = data_.AddField(f->Def());
    mine.SetDisplayLabel(f->DisplayLabel());
    mine.SetVisible(f->Visible());
    mine.SetDisplayFormat(f->DisplayFormat());
  }
  data_.SetData(source.Data());
  // The groups are rebuilt from the index only when the report is drawn from this copy; another
  // dataset set with SetReportData keeps its own grouping.
  if (!groups_.empty() && report_ == &data_) SetGroupFields(data_.IndexFieldNames());
}

void TfrmDadosGerRel::SetGroupFields(std::string fields) {
  groups_.clear();
  size_t start = 0;
  // Runs one step past the end so that the last name is closed without a trailing ';'. Empty names
  // are skipped: "A;;B" gives the groups A and B.
  for (size_t i = 0; i <= fields.size(); ++i)
    if (i == fields.size() || fields[i] == ';') {
      if (i > start) groups_.push_back(fields.substr(start, i - start));
      start = i + 1;
    }
  report_->SetIndexFieldNames(fields);
}

std::vector<ReportColumn> TfrmDadosGerRel::Columns() const {
  if (!columns_.empty()) return columns_;
  std::vector<ReportColumn> out;
  for (Field* f : report_->Fields()) {
    if (!f->Visible()) continue;
    bool number = f->DataType() == FieldType::Float || f->DataType() == FieldType::Integer;
    // Text columns take the field size kept within 4 to 40, others take 14, and a longer label
    // then widens either: size 2 with a six-letter label gives 6.
    int width = f->DataType() == FieldType::String ? std::min(std::max(f->Size(), 4), 40) : 14;
    width = std::max<int>(width, static_cast<int>(utf8::Length(f->DisplayLabel())));
    out.push_back({f->FieldName(), f->DisplayLabel(), width, number ? Alignment::Right : Alignment::Left});
  }
  return out;
}

ReportModel TfrmDadosGerRel::BuildReport() {
  ReportModel m;
  m.title = title_.empty() ? Caption() : title_;
  m.subtitle = subtitle_;
  m.code = code_;
  m.columns = Columns();
  ReportLine heading{ReportLine::Kind::Header, {}, "", 0};
  for (const ReportColumn& c : m.columns) heading.cells.push_back(c.caption);

  auto new_page = [&] {
    ReportPage p;
    p.number = static_cast<int>(m.pages.size()) + 1;
    p.lines.push_back({ReportLine::Kind::Title, {}, m.title, 0});
    if (!m.subtitle.empty()) p.lines.push_back({ReportLine::Kind::Subtitle, {}, m.subtitle, 0});
    p.lines.push_back(heading);
    m.pages.push_back(std::move(p));
  };
  // One line of each page is kept for the footer.
  auto room = [&](size_t lines) {
    // With 60 lines per page, title, headings and rows may fill 59.
    return static_cast<int>(m.pages.back().lines.size() + lines) <= lines_per_page_ - 1;
  };
  // The first page is opened before the data is looked at, so an inactive or empty dataset still
  // gives a page with title and headings.
  new_page();
  std::vector<std::string> last(groups_.size());
  bool first = true;
  if (report_->Active()) {
    int keep = report_->RecNo();
    for (int r = 1; r <= report_->RecordCount(); ++r) {
      // Ends as the outermost level whose value changed; groups_.size() means none did. Once a
      // level changes, all inner ones count as changed too: going from (1, x) to (2, x) prints
      // both headings again. The flag first forces headings on the first row even when its group
      // values are empty and equal to the initial last.
      size_t changed = groups_.size();
      for (size_t g = 0; g < groups_.size(); ++g) {
        Field* f = report_->FindField(groups_[g]);
        std::string v = f ? report_->DisplayTextAt(r, *f) : std::string();
        if (first || v != last[g]) {
          changed = std::min(changed, g);
        }
        if (changed <= g) last[g] = v;
      }
      // A heading never ends a page without its first row, and a page that
      // goes on inside a group names every group it is in again.
      if (!room(groups_.size() - changed + 1)) {
        new_page();
        changed = 0;
      }
      for (size_t g = changed; g < groups_.size(); ++g) {
        Field* f = report_->FindField(groups_[g]);
        m.pages.back().lines.push_back(
            {ReportLine::Kind::Group, {}, (f ? f->DisplayLabel() : groups_[g]) + ": " + last[g], static_cast<int>(g)});
      }
      first = false;
      ReportLine d{ReportLine::Kind::Detail, {}, "", 0};
      for (const ReportColumn& c : m.columns) {
        Field* f = report_->FindField(c.field);
        d.cells.push_back(f ? report_->DisplayTextAt(r, *f) : std::string());
      }
      m.pages.back().lines.push_back(std::move(d));
      ++m.detail_count;
    }
    // Puts the dataset back on the record it was on; a number outside the rows is not restored.
    if (keep >= 1 && keep <= report_->RecordCount()) report_->SetRecNo(keep);
  }
  // The page total is known only after all rows are placed, so the footers are added in a second
  // pass, into the line that room kept free.
  int total = static_cast<int>(m.pages.size());
  for (ReportPage& p : m.pages) {
    std::string footer = (code_.empty() ? "" : code_ + " - ") + "Página " + std::to_string(p.number) + " de " +
                         std::to_string(total);
    p.lines.push_back({ReportLine::Kind::Footer, {}, footer, 0});
  }
  return m;
}

// The model is built anew on each click, so it reflects the current data. The flag is the only
// difference between showing and printing.
void TfrmDadosGerRel::sbtVisualizarClick() { App().GetDesktop().PreviewReport(BuildReport(), false); }

void TfrmDadosGerRel::sbtImprimirClick() { App().GetDesktop().PreviewReport(BuildReport(), true); }

}  // namespace kit
