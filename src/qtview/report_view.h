#pragma once
// Drawing of a kit report (kit::ReportModel: pages of title, header, group,
// detail and footer lines) on any Qt paint device: the preview dialog, the
// printer, a PDF file or an image. Page breaks are the model's; the page
// footer (report code, page n of m) is drawn here.
// GUI thread only (fonts, paint devices).

#include <QImage>
#include <QString>

#include "kit/forms/report_model.h"

class QPainter;
class QPrinter;

namespace qtview {

// Paints page `index` of the report into `page` (device coordinates).
void PaintReportPage(QPainter& painter, const QRectF& page, const kit::ReportModel& report, int index);

// Paints every page on the printer (or PDF printer), one sheet each.
void PrintReport(QPrinter& printer, const kit::ReportModel& report);

// Writes the report as a PDF file; false with *error when it cannot.
bool SaveReportPdf(const kit::ReportModel& report, const QString& path, QString* error);

// One page as a picture (A4 proportions, `width` pixels wide).
QImage RenderReportPage(const kit::ReportModel& report, int index, int width);

// The preview dialog with print and save-as-PDF; returns when it is closed.
void ShowReportPreview(const kit::ReportModel& report, QWidget* parent);

}  // namespace qtview
