/*
 * Paints report pages with QPainter and sends that painting to a printer, a PDF file, a picture or
 * a preview dialog. PaintReportPage does the drawing: it takes the column layout from ColumnSpans,
 * then walks the page's lines from top to bottom. PrintReport calls it for each page of the model;
 * SaveReportPdf and the preview both go through PrintReport, while RenderReportPage paints a
 * single page into an image. Sizes derive from the width of the page rectangle, so the layout
 * keeps its proportions from one device to another. The model is only read, and no state is kept
 * between calls.
 */
#include "qtview/report_view.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>
#include <algorithm>

#include "qtview/convert.h"

namespace qtview {

namespace {

// Column x positions and widths, the same on every page. A column is as
// wide as the widest text it holds in the whole report (its characters when
// it holds none), and never narrower than its heading as the heading font
// draws it; when the columns are wider than the page, the room beyond the
// headings shrinks first, so headings stay whole and apart, and when they
// are narrower, the gaps between them widen.
std::vector<std::pair<qreal, qreal>> ColumnSpans(const kit::ReportModel& r, qreal left, qreal width, qreal char_w,
                                                 const QFontMetricsF& heading, const QFontMetricsF& body) {
  // For each column, least is the width of its heading and wanted is the larger of heading and
  // content. The scaling below works on the difference between the two.
  std::vector<qreal> least, wanted;
  qreal total_least = 0, total_wanted = 0;
  // -1 marks a column for which no detail line has a cell. An empty cell measures 0 and does count
  // as content, so such a column falls back to its heading width and not to the model's character
  // count.
  std::vector<qreal> widest(r.columns.size(), -1);
  for (const kit::ReportPage& page : r.pages)
    for (const kit::ReportLine& line : page.lines)
      if (line.kind == kit::ReportLine::Kind::Detail)
        for (std::size_t c = 0; c < widest.size() && c < line.cells.size(); ++c)
          widest[c] = std::max(widest[c], body.horizontalAdvance(Q(line.cells[c])));
  for (std::size_t i = 0; i < r.columns.size(); ++i) {
    least.push_back(heading.horizontalAdvance(Q(r.columns[i].caption)));
    // The character count is raised to at least 1, so a column declared with width 0 still gets
    // room for one average character.
    const qreal content = widest[i] >= 0 ? widest[i] : std::max(1, r.columns[i].width) * char_w;
    wanted.push_back(std::max(least.back(), content));
    total_least += least.back();
    total_wanted += wanted.back();
  }
  // The empty case is handled apart because size() is unsigned and size() - 1 would wrap to a huge
  // number.
  const qreal gaps = r.columns.empty() ? 0 : char_w * static_cast<qreal>(r.columns.size() - 1);
  qreal gap = char_w, extra_scale = 1.0, all_scale = 1.0;
  // Example: three columns wanting 400 in a width of 500, with char_w 5. The spare 100 over two
  // gaps would give 50 each, but the cap of six characters makes the gap 30, so the table ends at
  // 460.
  if (total_wanted + gaps < width && r.columns.size() > 1) {
    // Room to spare goes between the columns, up to a few characters each.
    gap = std::min(char_w * 6, (width - total_wanted) / static_cast<qreal>(r.columns.size() - 1));
  } else if (total_wanted + gaps > width) {
    if (total_least + gaps <= width && total_wanted > total_least) {
      // Only the part beyond the headings shrinks. With width 500, gaps 10, least 300 and wanted
      // 600, the scale is 190 / 300, about 0.63; a column with heading 100 and content 200 gets
      // about 163, and columns plus gaps come to exactly 500. The test above also keeps the
      // divisor positive.
      extra_scale = (width - gaps - total_least) / (total_wanted - total_least);
    } else {
      // Not even the headings fit: everything shrinks alike.
      extra_scale = 1.0;
      // The gap shrinks by the same factor as the columns, so the last column ends at the right
      // edge of the page.
      all_scale = width / (total_wanted + gaps);
      gap *= all_scale;
    }
  }
  std::vector<std::pair<qreal, qreal>> spans;
  qreal x = left;
  for (std::size_t i = 0; i < r.columns.size(); ++i) {
    // With both scales at 1 this is simply the wanted width.
    const qreal w = (least[i] + (wanted[i] - least[i]) * extra_scale) * all_scale;
    spans.emplace_back(x, w);
    x += w + gap;
  }
  // There is one span per column, in model order; the painter relies on this when it uses a span's
  // index to look up r.columns.
  return spans;
}

}  // namespace

void PaintReportPage(QPainter& p, const QRectF& page, const kit::ReportModel& r, int index) {
  // An index outside the report paints nothing, not even the white background.
  if (index < 0 || index >= static_cast<int>(r.pages.size())) return;
  p.save();
  p.fillRect(page, Qt::white);
  // The font sizes follow from this unit: a page 1900 pixels wide gives unit 10, body text of 32
  // pixels and a title of 50. The minimums of 6 and 8 pixels below keep text from vanishing on
  // very small pages.
  const qreal unit = page.width() / 190.0;  // one millimetre of an A4 text width
  QFont body(QStringLiteral("DejaVu Sans"));
  body.setPixelSize(std::max(6, qRound(3.2 * unit)));
  QFont bold = body;
  bold.setBold(true);
  QFont title = bold;
  title.setPixelSize(std::max(8, qRound(5.0 * unit)));
  p.setFont(body);
  const qreal line_h = QFontMetricsF(body).height() * 1.25;
  const qreal char_w = QFontMetricsF(body).averageCharWidth();
  // Headings are measured in bold because that is how they are drawn; the regular font would come
  // out too narrow and headings would be cut.
  const auto spans = ColumnSpans(r, page.left(), page.width(), char_w, QFontMetricsF(bold), QFontMetricsF(body));
  qreal y = page.top();
  p.setPen(Qt::black);

  // y is the top of the next line: each kind draws there and moves it down by what it used. No
  // page is broken here, whatever y reaches.
  for (const kit::ReportLine& line : r.pages[index].lines) {
    switch (line.kind) {
      case kit::ReportLine::Kind::Title: {
        p.setFont(title);
        const qreal h = QFontMetricsF(title).height() * 1.4;
        p.drawText(QRectF(page.left(), y, page.width(), h), Qt::AlignHCenter | Qt::AlignVCenter, Q(line.text));
        y += h;
        break;
      }
      case kit::ReportLine::Kind::Subtitle: {
        p.setFont(bold);
        const qreal h = QFontMetricsF(bold).height() * 1.4;
        p.drawText(QRectF(page.left(), y, page.width(), h), Qt::AlignHCenter | Qt::AlignVCenter, Q(line.text));
        y += h + unit;
        break;
      }
      case kit::ReportLine::Kind::Header: {
        p.setFont(bold);
        // A line with fewer cells than columns leaves the rest blank, and surplus cells are
        // ignored.
        for (std::size_t c = 0; c < spans.size() && c < line.cells.size(); ++c) {
          // The extra half pixel keeps a heading whose column is exactly as wide as itself from
          // being elided through rounding.
          const QString text = QFontMetricsF(bold).elidedText(Q(line.cells[c]), Qt::ElideRight, spans[c].second + 0.5);
          p.drawText(QRectF(spans[c].first, y, spans[c].second, line_h), ToQtAlignment(r.columns[c].alignment) | Qt::AlignVCenter,
                     text);
        }
        y += line_h;
        p.drawLine(QPointF(page.left(), y), QPointF(page.right(), y));
        y += unit;
        break;
      }
      case kit::ReportLine::Kind::Group:
        p.setFont(bold);
        // Each group level indents by four units, so level 2 at unit 10 starts 80 pixels in.
        p.drawText(QRectF(page.left() + line.level * 4 * unit, y + unit, page.width(), line_h),
                   Qt::AlignLeft | Qt::AlignVCenter, Q(line.text));
        y += line_h + unit;
        break;
      case kit::ReportLine::Kind::Detail:
        p.setFont(body);
        for (std::size_t c = 0; c < spans.size() && c < line.cells.size(); ++c) {
          const QString text = QFontMetricsF(body).elidedText(Q(line.cells[c]), Qt::ElideRight, spans[c].second);
          p.drawText(QRectF(spans[c].first, y, spans[c].second, line_h), ToQtAlignment(r.columns[c].alignment) | Qt::AlignVCenter,
                     text);
        }
        y += line_h;
        break;
      case kit::ReportLine::Kind::Footer: {
        // At the foot of the sheet, wherever the rows ended.
        const qreal bottom = std::max(y, page.bottom() - line_h - unit);
        // The footer position is the larger of y and the foot of the page, so rows that run low
        // push the footer down and are not overprinted.
        p.setFont(bold);
        p.drawLine(QPointF(page.left(), bottom + unit / 2), QPointF(page.right(), bottom + unit / 2));
        p.drawText(QRectF(page.left(), bottom + unit, page.width(), line_h), Qt::AlignLeft | Qt::AlignVCenter,
                   Q(line.text));
        y = bottom + line_h + unit;
        break;
      }
    }
  }
  // The page footer, unless the report laid out its own.
  const auto& lines = r.pages[index].lines;
  if (std::any_of(lines.begin(), lines.end(), [](const kit::ReportLine& l) { return l.kind == kit::ReportLine::Kind::Footer; })) {
    // The early exit has to undo the save() above as well, or the caller's painter would keep this
    // page's font and pen.
    p.restore();
    return;
  }
  p.setFont(body);
  const qreal bottom = page.bottom() - line_h;
  p.drawLine(QPointF(page.left(), bottom), QPointF(page.right(), bottom));
  p.drawText(QRectF(page.left(), bottom, page.width(), line_h), Qt::AlignLeft | Qt::AlignVCenter, Q(r.code));
  // The page number comes from the model, while the total is the count of pages it holds. Report
  // code and page number share one rectangle, aligned to opposite sides.
  p.drawText(QRectF(page.left(), bottom, page.width(), line_h), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Página %1 de %2").arg(r.pages[index].number).arg(r.pages.size()));
  p.restore();
}

void PrintReport(QPrinter& printer, const kit::ReportModel& r) {
  QPainter p;
  // When the device cannot be opened, nothing is painted and the caller is not told.
  if (!p.begin(&printer)) return;
  const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
  // The painter's origin is already the corner of the printable area inside the margins, so the
  // page starts at 0,0 and takes only its size from the layout.
  const QRectF page(0, 0, area.width(), area.height());
  for (int i = 0; i < static_cast<int>(r.pages.size()); ++i) {
    // begin() has opened the first sheet, so a new one is asked for only from the second page on;
    // otherwise the output would start with a blank sheet.
    if (i > 0) printer.newPage();
    PaintReportPage(p, page, r, i);
  }
  p.end();
}

bool SaveReportPdf(const kit::ReportModel& r, const QString& path, QString* error) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setPageSize(QPageSize(QPageSize::A4));
  // Side margins of 10 mm on A4's 210 leave 190 mm, the figure PaintReportPage divides by, so its
  // unit is a true millimetre on this paper. Page setup has to come before PrintReport, which
  // reads the layout.
  printer.setPageMargins(QMarginsF(10, 12, 10, 12), QPageLayout::Millimeter);
  printer.setDocName(Q(r.title));
  PrintReport(printer, r);
  if (!QFileInfo(path).exists() || QFileInfo(path).size() == 0) {
    // Callers that don't need the text may pass a null error.
    if (error) *error = QStringLiteral("Não foi possível gravar o PDF em %1.").arg(path);
    return false;
  }
  return true;
}

QImage RenderReportPage(const kit::ReportModel& r, int index, int width) {
  // Example: width 840 gives height 1188 and a margin of 40, leaving 760 pixels for the page, so
  // the unit is 4 pixels. A bad index returns a plain white picture.
  const int height = qRound(width * 297.0 / 210.0);
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  const qreal margin = width * 10.0 / 210.0;
  PaintReportPage(p, QRectF(margin, margin, width - 2 * margin, height - 2 * margin), r, index);
  return image;
}

void ShowReportPreview(const kit::ReportModel& r, QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(10, 12, 10, 12), QPageLayout::Millimeter);
  printer.setDocName(Q(r.title));
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setObjectName(QStringLiteral("frmVisualizaRelatorio"));
  dialog.setWindowTitle(Q(r.title));
  dialog.resize(900, 700);
  // The dialog emits this whenever it needs the pages, so the whole report may be painted many
  // times. Capturing r by reference works because exec() below does not return until the dialog is
  // closed.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&r](QPrinter* target) { PrintReport(*target, r); });
  // The toolbar belongs to Qt's own dialog and is looked up by type; if none is found, the preview
  // opens without the PDF action.
  if (auto* bar = dialog.findChild<QToolBar*>()) {
    bar->addSeparator();
    QAction* pdf = bar->addAction(QStringLiteral("Salvar PDF..."));
    pdf->setObjectName(QStringLiteral("actSalvarPdf"));
    QObject::connect(pdf, &QAction::triggered, &dialog, [&r, &dialog] {
      const QString path = QFileDialog::getSaveFileName(&dialog, QStringLiteral("Salvar relatório"),
                                                        Q(r.code.empty() ? "relatorio" : r.code) + ".pdf",
                                                        QStringLiteral("PDF (*.pdf)"));
      // An empty path means the user cancelled the file dialog.
      if (path.isEmpty()) return;
      QString error;
      // SaveReportPdf sets up its own printer, so page settings changed in the preview do not
      // reach the PDF.
      if (!SaveReportPdf(r, path, &error)) QMessageBox::warning(&dialog, QStringLiteral("Aviso"), error);
    });
  }
  dialog.exec();
}

}  // namespace qtview
