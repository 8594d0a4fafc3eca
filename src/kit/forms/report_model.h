#pragma once
// ReportModel: a report as data - pages of lines, each line a kind and its
// cells - that a desktop previews, prints or exports. TfrmDadosGerRel
// builds it from a dataset; the Qt desktop draws it; tests read Text().
// A value type; thread-safe to read.

#include <string>
#include <vector>

#include "kit/ui/control.h"

namespace kit {

struct ReportColumn {
  std::string field;
  std::string caption;
  int width = 10;  // characters
  Alignment alignment = Alignment::Left;
};

struct ReportLine {
  enum class Kind : unsigned char { Title, Subtitle, Header, Group, Detail, Footer };
  Kind kind = Kind::Detail;
  std::vector<std::string> cells;  // Header, Detail: one per column
  std::string text;                // Title, Subtitle, Group, Footer
  int level = 0;                   // Group: 0 for the outermost
};

struct ReportPage {
  int number = 1;
  std::vector<ReportLine> lines;
};

struct ReportModel {
  std::string title;
  std::string subtitle;  // under the title on every page; empty: none
  std::string code;  // the report's code, printed in the footer
  std::vector<ReportColumn> columns;
  std::vector<ReportPage> pages;
  int detail_count = 0;

  // Plain-text rendering: cells padded to their columns' widths, pages
  // separated by a form feed line.
  std::string Text() const;
};

}  // namespace kit
