// Reports: a kit report (TfrmDadosGerRel's model) drawn as pages, shown in
// the preview dialog and saved as PDF.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include "kit/forms/frm_dados_ger_rel.h"
#include "qt_test_support.h"
#include "qtview/report_view.h"

namespace {

using qtview_test::Pump;
using qtview_test::Screenshot;

// Builds one report model from twelve rows for all tests. The form is made in SetUp and held by
// pointer; as a member of the derived class it is destroyed before the base's app_, which it was
// created with.
class Report : public ::testing::Test, public qtview_test::Fixture {
 protected:
  void SetUp() override {
    form_ = std::make_unique<kit::TfrmDadosGerRel>(app_, "frmRelProdRetIrr");
    form_->SetReportTitle("Relatório Produtos Estoque Irregular");
    form_->SetReportCode("ZUL4730");
    kit::ClientDataSet& ds = form_->cdsRelatorio();
    ds.AddField({"DSFILIAL", kit::FieldType::String, 40, "Filial"});
    ds.AddField({"DSPRODUTO", kit::FieldType::String, 40, "Produto"});
    ds.AddField({"DSALMOXARIFADO", kit::FieldType::String, 30, "Almoxarifado"});
    ds.AddField({"NRLOTEESTQ", kit::FieldType::String, 20, "Lote"});
    ds.AddField({"QTESTOQDIA", kit::FieldType::Float, 0, "Qt.Estoque"});
    ds.CreateDataSet();
    ds.FieldByName("QTESTOQDIA").SetDisplayFormat("#,##0.000");
    // Rows 0 to 7 belong to the first branch and 8 to 11 to the second. Every third row is the
    // resin, so the product changes within each branch. Quantities run from -12.5 to -150, all
    // negative.
    for (int i = 0; i < 12; ++i) {
      ds.Append();
      ds.FieldByName("DSFILIAL").SetAsString(i < 8 ? "0001 - MATRIZ" : "0002 - FILIAL SUL");
      ds.FieldByName("DSPRODUTO").SetAsString(i % 3 == 0 ? "01.001.0001 - RESINA" : "01.002.0003 - SOLVENTE");
      ds.FieldByName("DSALMOXARIFADO").SetAsString("000001 - MATÉRIA-PRIMA");
      ds.FieldByName("NRLOTEESTQ").SetAsString("LT" + std::to_string(2400 + i));
      ds.FieldByName("QTESTOQDIA").SetAsFloat(-12.5 * (i + 1));
      ds.Post();
    }
    // The group fields are set before BuildReport so that the model is built with them, branch
    // outside and product inside.
    form_->SetGroupFields("DSFILIAL;DSPRODUTO");
    report_ = form_->BuildReport();
    ASSERT_FALSE(report_.pages.empty());
  }
  std::unique_ptr<kit::TfrmDadosGerRel> form_;
  kit::ReportModel report_;
};

TEST_F(Report, PagesAreDrawnFromTheModel) {
  QImage page = qtview::RenderReportPage(report_, 0, 794);
  ASSERT_FALSE(page.isNull());
  Pump();
  // This test saves the image itself instead of calling Screenshot, so it has to create the folder
  // too.
  QDir().mkpath(qtview_test::ScreenshotDir());
  EXPECT_TRUE(page.save(qtview_test::ScreenshotDir() + QStringLiteral("/report_page_1.png")));
  // Ink on the page: the title, headings and lines were drawn.
  int dark = 0;
  // Looks at every second pixel both ways, a quarter of the page, and adds 1 for each dark one.
  for (int y = 0; y < page.height(); y += 2)
    for (int x = 0; x < page.width(); x += 2) dark += qGray(page.pixel(x, y)) < 128;
  EXPECT_GT(dark, 500);
}

TEST_F(Report, SavesAsPdf) {
  const QString path = qtview_test::ScreenshotDir() + QStringLiteral("/report.pdf");
  QDir().mkpath(qtview_test::ScreenshotDir());
  // Removes the file of an earlier run, so the check below can pass only on a PDF written now.
  QFile::remove(path);
  QString error;
  ASSERT_TRUE(qtview::SaveReportPdf(report_, path, &error)) << error.toStdString();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.read(5), QByteArray("%PDF-"));
  QString bad;
  // The folder does not exist, so saving has to return false and name the full path in the
  // message.
  EXPECT_FALSE(qtview::SaveReportPdf(report_, QStringLiteral("/nonexistent-folder/x.pdf"), &bad));
  EXPECT_EQ(bad, QStringLiteral("Não foi possível gravar o PDF em /nonexistent-folder/x.pdf."));
}

TEST_F(Report, ThePreviewButtonOpensTheDesktopsPreview) {
  bool previewed = false;
  QTimer poll;
  poll.setInterval(20);
  // Started before the button is pressed, because the preview runs its own event loop and the test
  // continues only when it closes. The poll looks among the top-level widgets for a visible
  // preview dialog.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QPrintPreviewDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      // Stopped first: Screenshot pumps events, and a timer still running could enter this handler
      // again.
      poll.stop();
      previewed = true;
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Relatório Produtos Estoque Irregular"));
      Screenshot(dialog, "report_preview");
      dialog->reject();
      return;
    }
  });
  poll.start();
  form_->sbtVisualizarClick();
  EXPECT_TRUE(previewed);
}

}  // namespace
