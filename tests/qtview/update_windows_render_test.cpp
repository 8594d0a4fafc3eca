// The stock update's result windows drawn by the Qt renderer: the log, the
// irregular-stock window with its sortable grids, and the report, opened
// through their Cria routines as modal windows, clicked and typed into with
// real events, photographed; the report is also written as a PDF, read back
// with Qt's PDF reader and its first page photographed.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPdfDocument>
#include <QPainter>
#include <QPdfSelection>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kit/data/dataset.h"
#include "kit/forms/frm_padrao.h"
#include "kit/host/host.h"
#include "qt_test_support.h"
#include "qtview/report_view.h"
#include "retman/module/module_vars.h"
#include "retman/screen/screen_context.h"
#include "retman/update/update_forms.h"
#include "retman/update/update_results.h"

namespace {

using qtview_test::Find;
using qtview_test::Pump;
using qtview_test::Screenshot;

// Stands in for the screen's own routines: each one does nothing except DtServ, which returns a
// constant instant, so anything that reads the clock gives the same result on every run.
class NoRoutines : public retman::ScreenRoutines {
 public:
  void sem_permissao() override {}
  void Mostra_Colunas() override {}
  void sbtVerificarClick() override {}
  void UpdateCommands() override {}
  void CentraPanel(kit::Panel&, bool) override {}
  // The whole part counts days and the fraction is minutes out of 1440: 14 * 60 + 35 = 875, and
  // 875 / 1440 is about 0.6076 of a day.
  kit::DateTime DtServ() override { return kit::DateTime{46009.0 + (14 * 60 + 35) / 1440.0}; }  // 18/12/2025 14:35
};

// Ink on a picture: pixels darker than mid grey, every other pixel sampled.
int Dark(const QImage& image, QRect area = {}) {
  // A default-built QRect is null, so calling with no area measures the whole picture.
  if (area.isNull()) area = image.rect();
  int dark = 0;
  // QRect's bottom and right are the last row and column inside the area, hence <=. Stepping by
  // two both ways samples about one pixel in four, so a limit of 500 stands for roughly 2000 dark
  // pixels. The area must lie within the image, as pixel() is not defined outside it.
  for (int y = area.top(); y <= area.bottom(); y += 2)
    for (int x = area.left(); x <= area.right(); x += 2) dark += qGray(image.pixel(x, y)) < 128;
  return dark;
}

// Builds a retrieval screen context without the real screen behind it: one parameter record plus
// the irregular positions and products, filled before each test. The tests then open the windows
// through their Cria routines or build the report straight from the same data.
class UpdateWindowsRender : public ::testing::Test, public qtview_test::Fixture {
 protected:
  UpdateWindowsRender() : host_(app_, "99.999.9999"), screen_(app_, "frmRetMan"), ctx_(screen_, routines_, vars_) {
    kit::ClientDataSet& param = *ctx_.cdsParamMaf;
    param.CreateDataSet();
    param.Append();
    // Goes with the two decimal places the grids are expected to show, such as 1.234,50 for
    // 1234.5. Change it and those expected texts change too.
    param.FieldByName("NRCASASRET").SetAsInteger(2);
    param.Post();
    FillIrregular();
  }

  // Fills the two datasets behind the window's grids. CDPRODUTO ties them together: 0000000101 has
  // two positions, 0000000102 and 0000000103 one each, and the row counts checked after each click
  // rest on that.
  void FillIrregular() {
    struct Pos {
      const char *filial, *produto, *almox, *local, *lote, *sublote;
      double estoque, movimentada;
      const char* codigo;
    };
    // The FILIAL SUL row comes first here although the report must print it on its second page,
    // after MATRIZ. 1200.125 is exact in binary, so its two-place text shows the rounding of a
    // true half: 1.200,13 and not 1.200,12.
    const Pos positions[] = {
        {"0002 - FILIAL SUL", "01.003.0007 - PIGMENTO BRANCO", "000002 - INSUMOS", "000010 - PRATELEIRA A",
         "PG2406-001", "0001", 5, 7.5, "0000000103"},
        {"0001 - MATRIZ", "01.001.0001 - RESINA ALQUIDICA", "000001 - MATERIA-PRIMA", "000001 - TANQUE 1",
         "RA2406-010", "", 1000, 1200.125, "0000000101"},
        {"0001 - MATRIZ", "01.002.0003 - SOLVENTE XILOL", "000001 - MATERIA-PRIMA", "000003 - TAMBORES", "SX2406-003",
         "", 60, 80.25, "0000000102"},
        {"0001 - MATRIZ", "01.001.0001 - RESINA ALQUIDICA", "000001 - MATERIA-PRIMA", "000002 - TANQUE 2",
         "RA2406-011", "0002", 20, 30, "0000000101"},
    };
    kit::ClientDataSet& pos = *ctx_.cdsIrregEst;
    pos.CreateDataSet();
    for (const Pos& p : positions) {
      pos.Append();
      pos.FieldByName("DSFILIAL").SetAsString(p.filial);
      pos.FieldByName("DSPRODUTO").SetAsString(p.produto);
      pos.FieldByName("DSALMOXARIFADO").SetAsString(p.almox);
      pos.FieldByName("DSLOCALESTOQ").SetAsString(p.local);
      pos.FieldByName("NRLOTEESTQ").SetAsString(p.lote);
      pos.FieldByName("NRSUBLOTE").SetAsString(p.sublote);
      pos.FieldByName("QTESTOQDIA").SetAsFloat(p.estoque);
      pos.FieldByName("QTMOVIMENTADA").SetAsFloat(p.movimentada);
      pos.FieldByName("CDPRODUTO").SetAsString(p.codigo);
      pos.Post();
    }
    struct Prod {
      const char *filial, *arvore, *nome;
      double prevista;
      const char* codigo;
    };
    // Listed by tree code, which differs from the order by name, so a sort on the name visibly
    // moves PIGMENTO BRANCO from last to first.
    const Prod products[] = {
        {"0001 - MATRIZ", "01.001.0001", "RESINA ALQUIDICA", 1234.5, "0000000101"},
        {"0001 - MATRIZ", "01.002.0003", "SOLVENTE XILOL", 80.25, "0000000102"},
        {"0002 - FILIAL SUL", "01.003.0007", "PIGMENTO BRANCO", 12, "0000000103"},
    };
    kit::ClientDataSet& prod = *ctx_.cdsProdIrreg;
    prod.CreateDataSet();
    for (const Prod& p : products) {
      prod.Append();
      prod.FieldByName("DSFILIAL").SetAsString(p.filial);
      prod.FieldByName("CDARVPROD").SetAsString(p.arvore);
      prod.FieldByName("NMPRODUTO").SetAsString(p.nome);
      prod.FieldByName("QTPREVISTA").SetAsFloat(p.prevista);
      prod.FieldByName("CDPRODUTO").SetAsString(p.codigo);
      prod.Post();
    }
  }

  // The window of the shown form `name`, once it shows.
  QWidget* Window(const char* name) {
    // Stays null when no form of that name turns up within five seconds, which callers assert
    // against before touching the window.
    QWidget* w = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          // Looked up afresh on each poll, because the form may not exist yet when the wait
          // begins; qWaitFor keeps processing events between polls, so the window can still be
          // created and shown.
          for (kit::Form* f : app_.Forms())
            if (f->Name() == name) w = desktop_.WindowOf(*f);
          return w != nullptr && w->isVisible();
        },
        5000);
    return w;
  }

  // A report of these positions as the irregular-stock window hands them
  // over: in the screen's two decimal places.
  kit::ReportModel Report(int lines_per_page) {
    // The format is put on the fields before Carrega takes the dataset. Its comma and point are
    // only pattern signs: the printed text uses the Brazilian separators, as in 1.200,13.
    for (const char* f : {"QTESTOQDIA", "QTMOVIMENTADA"}) ctx_.cdsIrregEst->FieldByName(f).SetDisplayFormat("#,##0.00");
    // The string is the production order, which the report prints as "Ordem de Produção:
    // 0000000300".
    auto rel = kit::MakeForm<retman::update::TfrmRelProdRetIrr>(app_, std::string("0000000300"));
    rel->Carrega(*ctx_.cdsIrregEst);
    rel->SetLinesPerPage(lines_per_page);
    // The model is returned by value, so it outlives the form, which is local to this method.
    return rel->BuildReport();
  }

  // Members are built in this order whatever the initializer list says. ctx_ takes references to
  // screen_, routines_ and vars_, so it must stay after them; it is then also destroyed before
  // them.
  qtview_test::WindowHost host_;
  NoRoutines routines_;
  retman::ModuleVars vars_;
  kit::TfrmPadrao screen_;
  retman::ScreenContext ctx_;
};

// CriaLogAtuEst does not return until its modal window closes, so the checks are queued on a timer
// first and run inside the window's own event loop. The windows in the tests below are driven the
// same way.
TEST_F(UpdateWindowsRender, TheLogShowsOneLinePerRefusedItemUnderABlankTitle) {
  kit::ClientDataSet& log = *ctx_.cdsLogErro;
  log.CreateDataSet();
  for (const char* line : {"Lote BB2406-051 com análise vencida em 01/12/2025",
                           "Produto 01.002.0003 com data de validade vencida",
                           "Quantidade devolvida deve ser menor ou igual a quantidade retirada."}) {
    log.Append();
    log.FieldByName("DSERRO").SetAsString(line);
    log.Post();
  }
  // An ASSERT inside the lambda leaves only the lambda, so this flag tells the test body whether
  // the checks ran through to the end.
  bool checked = false;
  QTimer::singleShot(50, [&] {
    QWidget* w = Window("frmLogAtuEst");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Inconsistências na Atualização do Estoque"));
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    auto* grid = Find<QTableView>(w, "dbGeral");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 3);
    ASSERT_EQ(grid->model()->columnCount(), 1);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QString());
    EXPECT_GE(grid->columnWidth(0), 680);
    EXPECT_EQ(grid->model()->index(2, 0).data().toString(),
              QStringLiteral("Quantidade devolvida deve ser menor ou igual a quantidade retirada."));
    EXPECT_EQ(Find<QLabel>(w, "lblCodigoTela")->text(), QStringLiteral("ZUL47301"));
    EXPECT_FALSE(Find<QToolButton>(w, "sbtCancel")->isVisible());
    Screenshot(w, "update_log");
    checked = true;
    // This click closes the window and lets Dispatch return, so it has to be the last step: w must
    // not be used after it.
    QTest::mouseClick(Find<QToolButton>(w, "sbtConfirm"), Qt::LeftButton);
  });
  EXPECT_TRUE(app_.Dispatch([&] { retman::update::CriaLogAtuEst(ctx_); }));
  EXPECT_TRUE(checked);
  Pump();
  // Closing must take the form off the application's list, not merely hide it.
  for (kit::Form* f : app_.Forms()) EXPECT_NE(f->Name(), "frmLogAtuEst");
}

TEST_F(UpdateWindowsRender, TheIrregularWindowFollowsTheProductClickedSortsByTitleAndEnterCloses) {
  bool checked = false;
  QTimer::singleShot(50, [&] {
    QWidget* w = Window("frmLancIrreg");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Atenção"));
    EXPECT_FALSE(Find<QLabel>(w, "imgAtencao")->pixmap().isNull());
    auto* text = Find<QLabel>(w, "lblMensagem");
    EXPECT_EQ(text->text(), QStringLiteral("A confirmação da operação fará com que a posição de estoque de alguns "
                                           "itens se torne irregular."));
    // The whole sentence shows, in as many lines as this desktop's font needs.
    EXPECT_TRUE(text->wordWrap());
    // heightForWidth gives the height the wrapped text needs at the label's present width; if it
    // were more than the label's height, the last lines would be cut off.
    EXPECT_LE(text->heightForWidth(text->width()), text->height());
    EXPECT_FALSE(Find<QLabel>(w, "lblCodigoTela")->isVisible());
    auto* products = Find<QTableView>(w, "DBSortGrid1");
    auto* positions = Find<QTableView>(w, "DBSortGrid2");
    ASSERT_NE(products, nullptr);
    ASSERT_NE(positions, nullptr);
    ASSERT_EQ(products->model()->rowCount(), 3);
    EXPECT_EQ(products->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Qtde. Prevista"));
    EXPECT_EQ(products->model()->index(0, 3).data().toString(), QStringLiteral("1.234,50"));  // two places
    // The window opens on the first product, 0000000101, which owns two of the four positions.
    EXPECT_EQ(positions->model()->rowCount(), 2);
    EXPECT_EQ(positions->model()->index(0, 4).data().toString(), QStringLiteral("1.200,13"));
    Screenshot(w, "irregular_stock_first_product");

    // The operator clicks the second product: only its position shows.
    QTest::mouseClick(products->viewport(), Qt::LeftButton, {},
                      products->visualRect(products->model()->index(1, 2)).center());
    Pump();
    // The second product, 0000000102, has a single position, so the lower grid must shrink from
    // two rows to one.
    ASSERT_EQ(positions->model()->rowCount(), 1);
    EXPECT_EQ(positions->model()->index(0, 2).data().toString(), QStringLiteral("SX2406-003"));

    // A click on the "Nome" title orders the products by name, marked in the header.
    QHeaderView* header = products->horizontalHeader();
    // Aims at the middle of the title, away from the section borders, where a press would start a
    // column resize instead of a sort.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2));
    Pump();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(products->model()->index(0, 2).data().toString(), QStringLiteral("PIGMENTO BRANCO"));
    EXPECT_EQ(products->model()->index(2, 2).data().toString(), QStringLiteral("SOLVENTE XILOL"));
    // Still on the product clicked, with its position below.
    ASSERT_EQ(positions->model()->rowCount(), 1);
    // Sorting moves the clicked product from the second row to the third, so the lower grid must
    // follow the record and not the row number.
    EXPECT_EQ(positions->model()->index(0, 2).data().toString(), QStringLiteral("SX2406-003"));
    EXPECT_FALSE(positions->horizontalHeader()->isSortIndicatorShown());
    Screenshot(w, "irregular_stock_sorted");
    checked = true;
    // The key goes to the widget that has the focus, as real typing would, and to the window
    // itself when none has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Return);
  });
  EXPECT_TRUE(app_.Dispatch([&] { retman::update::CriaLancIrreg("0000000300", screen_); }));
  EXPECT_TRUE(checked);
  Pump();
  for (kit::Form* f : app_.Forms()) EXPECT_NE(f->Name(), "frmLancIrreg");
}

// Three modal windows are nested here. Each timer is armed before the click that opens the next
// window, because that click returns only once the window has closed. They then unwind from the
// inside: the preview is rejected, the report closed, and the first window confirmed.
TEST_F(UpdateWindowsRender, VisualizarOpensTheReportWindowAndItsPreview) {
  bool report_seen = false, preview_seen = false;
  QTimer::singleShot(50, [&] {
    QWidget* w = Window("frmLancIrreg");
    ASSERT_NE(w, nullptr);
    QTimer::singleShot(50, [&] {
      QWidget* r = Window("frmRelProdRetIrr");
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->windowTitle(), QStringLiteral("Relatório Produtos Estoque Irregular"));
      EXPECT_EQ(Find<QLabel>(r, "lblCodigoTela")->text(), QStringLiteral("ZUL47307"));
      Screenshot(r, "irregular_report_window");
      report_seen = true;
      QTimer::singleShot(50, [&] {
        QPrintPreviewDialog* dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
              // The preview is a plain Qt dialog and not a kit form, so it is searched for among
              // the top-level widgets instead of through Window().
              for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QPrintPreviewDialog*>(top); d && d->isVisible()) dialog = d;
              return dialog != nullptr;
            },
            5000);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Relatório Produtos Estoque Irregular"));
        QTest::qWait(200);  // the first page is drawn
        Screenshot(dialog, "irregular_report_preview");
        preview_seen = true;
        dialog->reject();
      });
      QTest::mouseClick(Find<QToolButton>(r, "sbtVisualizar"), Qt::LeftButton);
      // Reached only after the preview has gone, since the click before it blocks until then.
      QTest::mouseClick(Find<QToolButton>(r, "sbtFechar"), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>(w, "btnVisualizar"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(w, "btnOK"), Qt::LeftButton);
  });
  EXPECT_TRUE(app_.Dispatch([&] { retman::update::CriaLancIrreg("0000000300", screen_); }));
  EXPECT_TRUE(report_seen);
  EXPECT_TRUE(preview_seen);
}

// The report's pages as pictures, and the same pages as a PDF read back:
// the PDF holds the texts the operator reads on paper.
TEST_F(UpdateWindowsRender, TheReportPrintsAsPicturesAndAsAPdfWithTheSameTexts) {
  const kit::ReportModel report = Report(10);
  ASSERT_EQ(report.pages.size(), 2u);
  // Neither the pictures nor the PDF can be saved into a folder that does not exist.
  QDir().mkpath(qtview_test::ScreenshotDir());
  const QImage drawn = qtview::RenderReportPage(report, 0, 794);
  ASSERT_FALSE(drawn.isNull());
  EXPECT_TRUE(drawn.save(qtview_test::ScreenshotDir() + QStringLiteral("/irregular_report_page_1.png")));
  EXPECT_GT(Dark(drawn), 500);
  EXPECT_GT(Dark(drawn, QRect(0, 0, drawn.width(), drawn.height() / 10)), 50);  // the title at the top

  const QString path = qtview_test::ScreenshotDir() + QStringLiteral("/irregular_report.pdf");
  // Removes the PDF of an earlier run, so that the file read back can only be the one written now.
  QFile::remove(path);
  QString error;
  ASSERT_TRUE(qtview::SaveReportPdf(report, path, &error)) << error.toStdString();
  QPdfDocument pdf;
  ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
  ASSERT_EQ(pdf.pageCount(), 2);
  const QString first = pdf.getAllText(0).text();
  for (const char* expected : {"Relatório Produtos Estoque Irregular", "Ordem de Produção: 0000000300",
                               "Almoxarifado Local Estoq. Lote Sub-Lote Qtde. Movimentada Qt.Estoque",
                               "Filial: 0001 - MATRIZ", "Produto: 01.001.0001 - RESINA ALQUIDICA",
                               "RA2406-010", "1.200,13", "ZUL4730 - Página 1 de 2"})
    EXPECT_TRUE(first.contains(QString::fromUtf8(expected))) << expected << "\n" << first.toStdString();
  const QString second = pdf.getAllText(1).text();
  EXPECT_TRUE(second.contains(QStringLiteral("Filial: 0002 - FILIAL SUL"))) << second.toStdString();
  EXPECT_TRUE(second.contains(QStringLiteral("ZUL4730 - Página 2 de 2"))) << second.toStdString();
  // The first page's lot must not be repeated on the second.
  EXPECT_FALSE(second.contains(QStringLiteral("RA2406-010"))) << second.toStdString();

  const QImage page = pdf.render(0, QSize(794, 1123));
  ASSERT_FALSE(page.isNull());
  // The reader leaves the paper transparent: on white, as printed.
  QImage paper(page.size(), QImage::Format_RGB32);
  // A new QImage starts with undefined pixels. The white also matters to Dark: qGray ignores
  // transparency, so a fully transparent pixel with zero colour would count as ink.
  paper.fill(Qt::white);
  // The painter is a temporary that ends with this statement, so painting is finished before the
  // picture is saved.
  QPainter(&paper).drawImage(0, 0, page);
  EXPECT_TRUE(paper.save(qtview_test::ScreenshotDir() + QStringLiteral("/irregular_report_pdf_page_1.png")));
  EXPECT_GT(Dark(paper), 500);
  EXPECT_GT(Dark(paper, QRect(0, 0, paper.width(), paper.height() / 10)), 50);
}

}  // namespace
