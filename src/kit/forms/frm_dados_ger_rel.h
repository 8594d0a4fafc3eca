#pragma once
// TfrmDadosGerRel: the base of report windows. Holds its own copy of the
// data (cdsRelatorio, or a dataset of the window's own named with
// SetReportData), a title and an optional subtitle, a report code, the
// columns to print (the visible fields by default) and the grouping: the
// index fields, each a group level with a heading line whenever its value
// changes. BuildReport lays the rows out in pages (the title, the subtitle
// and the column headings on every page, a footer "código - Página n de m")
// and the buttons sbtVisualizar / sbtImprimir hand the model to the
// desktop's preview (which also saves it as PDF) or printer.
//
// Owned like any form. Single-threaded.

#include <string>
#include <vector>

#include "kit/data/dataset.h"
#include "kit/forms/report_model.h"
#include "kit/ui/form.h"

namespace kit {

class TfrmDadosGerRel : public Form {
 public:
  TfrmDadosGerRel(Application& app, std::string name, std::string class_name = "TfrmDadosGerRel");

  ClientDataSet& cdsRelatorio() { return data_; }
  // Copies the whole content of `source` (fields, labels and formats too)
  // into cdsRelatorio.
  void CopyData(const ClientDataSet& source);
  // The report is drawn from `ds` (a dataset of the window, which outlives
  // this form's use of it) instead of cdsRelatorio.
  void SetReportData(ClientDataSet& ds) { report_ = &ds; }
  ClientDataSet& ReportData() const { return *report_; }

  const std::string& ReportTitle() const { return title_; }
  void SetReportTitle(std::string t) { title_ = std::move(t); }
  const std::string& ReportSubtitle() const { return subtitle_; }
  void SetReportSubtitle(std::string s) { subtitle_ = std::move(s); }
  const std::string& ReportCode() const { return code_; }
  void SetReportCode(std::string c) { code_ = std::move(c); }
  int LinesPerPage() const { return lines_per_page_; }
  void SetLinesPerPage(int n) { lines_per_page_ = n < 5 ? 5 : n; }

  // Columns printed; without any, every visible field of the data.
  void AddReportColumn(ReportColumn c) { columns_.push_back(std::move(c)); }
  // "A;B": the data is ordered by these fields and grouped by each.
  void SetGroupFields(std::string fields);

  ReportModel BuildReport();

  virtual void sbtVisualizarClick();
  virtual void sbtImprimirClick();

 private:
  std::vector<ReportColumn> Columns() const;
  ClientDataSet data_;
  ClientDataSet* report_ = &data_;
  std::string title_;
  std::string subtitle_;
  std::string code_;
  int lines_per_page_ = 60;
  std::vector<ReportColumn> columns_;
  std::vector<std::string> groups_;
};

}  // namespace kit
