// The withdrawal tools' release and lot-information windows drawn by the Qt
// renderer: opened through their Cria routines as modal windows, typed into
// with real key events, photographed, and closed with a real click.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>

#include "kit/data/dataset.h"
#include "kit/forms/frm_padrao.h"
#include "kit/host/host.h"
#include "qt_test_support.h"
#include "retman/module/module_vars.h"
#include "retman/screen/screen_context.h"
#include "retman/tools/lot_info.h"
#include "retman/tools/operator_release.h"
#include "retman/tools/substitution.h"

namespace {

using qtview_test::Find;
using qtview_test::WindowHost;
using qtview_test::Pump;
using qtview_test::Screenshot;

// Gives the ScreenContext routines that do nothing, so the windows can be opened on their own.
// Only DtServ answers something: 14 * 60 + 35 is 875 minutes, and 875 / 1440 of a day is 14:35.
class NoRoutines : public retman::ScreenRoutines {
 public:
  void sem_permissao() override {}
  void Mostra_Colunas() override {}
  void sbtVerificarClick() override {}
  void UpdateCommands() override {}
  void CentraPanel(kit::Panel&, bool) override {}
  kit::DateTime DtServ() override { return kit::DateTime{46009.0 + (14 * 60 + 35) / 1440.0}; }  // 18/12/2025 14:35
};

// Fixture's desktop_ and app_ are built first, as a base, and the members follow in declaration
// order: host_ installs itself as the host, and ctx_ comes last because it is given screen_,
// routines_ and vars_. Moving ctx_ up would hand it objects not yet built.
class ReleaseWindowsRender : public ::testing::Test, public qtview_test::Fixture {
 protected:
  ReleaseWindowsRender() : host_(app_), screen_(app_, "frmRetMan"), ctx_(screen_, routines_, vars_) {
    // The same moment as DtServ gives, so the date a window shows does not depend on which of the
    // two it reads.
    vars_.dtServidor = kit::DateTime{46009.0 + (14 * 60 + 35) / 1440.0};  // 18/12/2025 14:35
  }

  // The modal window on top, once it shows.
  QWidget* Modal(const char* name) {
    // A null result means that no form of that name exists yet, or that it has gone; the tests
    // poll on that before they look inside.
    for (kit::Form* f : app_.Forms())
      if (f->Name() == name) return desktop_.WindowOf(*f);
    return nullptr;
  }

  WindowHost host_;
  NoRoutines routines_;
  retman::ModuleVars vars_;
  kit::TfrmPadrao screen_;
  retman::ScreenContext ctx_;
};

TEST_F(ReleaseWindowsRender, TheReleaseWindowForAnyOperatorShowsTheLookupAndItsTexts) {
  bool checked = false;
  // Armed before the window opens, because CriaContQuali returns only when the window has closed:
  // these checks run inside its event loop, and the click on sbtCancel at the end lets the routine
  // return.
  QTimer::singleShot(50, [&] {
    QWidget* w = nullptr;
    (void)QTest::qWaitFor([&] { return (w = Modal("frmLiberaProc")) != nullptr; }, 5000);
    // A failed ASSERT here leaves the lambda alone, not the test; the flag checked tells the outer
    // code whether the body got through.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Retirada da Produção"));
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    auto* code = Find<QLineEdit>(w, "medOperador");
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([code] { return code->hasFocus(); }, 5000));  // the window manager activates it
    QTest::keyClicks(code, "demo");
    // Typed in lower case, it reads back in upper case.
    EXPECT_EQ(code->text(), QStringLiteral("DEMO"));
    EXPECT_TRUE(Find<QToolButton>(w, "btpOperador")->isVisible());
    // 191 with the lookup button shown, against 167 for the logged operator, where it is hidden:
    // 24 pixels of difference.
    EXPECT_EQ(Find<QLineEdit>(w, "edtNmOperador")->geometry().left(), 191);
    EXPECT_EQ(Find<QLineEdit>(w, "edtSenha")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Find<QLineEdit>(w, "medData")->text(), QStringLiteral("18/12/2025 14:35:00"));
    EXPECT_EQ(Find<QLabel>(w, "lblOperador")->text(), QStringLiteral("Operador"));
    Screenshot(w, "release_any_operator");
    checked = true;
    QTest::mouseClick(Find<QToolButton>(w, "sbtCancel"), Qt::LeftButton);
  });
  // Set to true beforehand, so that only a run that clears it can give the false expected after
  // the cancel.
  vars_.boSenhaOk = true;
  EXPECT_TRUE(app_.Dispatch([&] { retman::tools::CriaContQuali(ctx_, ""); }));
  EXPECT_TRUE(checked);
  EXPECT_FALSE(vars_.boSenhaOk);
  // Lets queued events run, so that the closed window is gone when Modal looks for it.
  Pump();
  EXPECT_EQ(Modal("frmLiberaProc"), nullptr);
}

TEST_F(ReleaseWindowsRender, TheReleaseOfTheLoggedOperatorIsNarrowWithTheCodeGreyAndThePasswordMasked) {
  bool checked = false;
  QTimer::singleShot(50, [&] {
    QWidget* w = nullptr;
    (void)QTest::qWaitFor([&] { return (w = Modal("frmLiberaProc")) != nullptr; }, 5000);
    ASSERT_NE(w, nullptr);
    auto* code = Find<QLineEdit>(w, "medOperador");
    EXPECT_FALSE(code->isEnabled());
    EXPECT_EQ(code->text(), QStringLiteral("DEMO"));
    EXPECT_EQ(Find<QLineEdit>(w, "edtNmOperador")->text(), QStringLiteral("OPERADOR DEMONSTRACAO"));
    EXPECT_EQ(Find<QLineEdit>(w, "edtNmOperador")->geometry().left(), 167);
    EXPECT_FALSE(Find<QToolButton>(w, "btpOperador")->isVisible());
    auto* senha = Find<QLineEdit>(w, "edtSenha");
    EXPECT_TRUE(QTest::qWaitFor([senha] { return senha->hasFocus(); }, 5000));  // the window manager activates it
    QTest::keyClicks(senha, "demo123");
    // displayText is what the screen shows: seven characters for the seven typed, but not the same
    // ones.
    EXPECT_EQ(senha->displayText().size(), 7);
    EXPECT_NE(senha->displayText(), QStringLiteral("demo123"));
    Screenshot(w, "release_logged_operator");
    checked = true;
    QTest::mouseClick(Find<QToolButton>(w, "sbtCancel"), Qt::LeftButton);
  });
  // "DEMO" is the operator that WindowHost reports as logged in, and the code comes filled in and
  // disabled; the empty text in the test above leaves it open for typing.
  EXPECT_TRUE(app_.Dispatch([&] { retman::tools::CriaContQuali(ctx_, "DEMO"); }));
  EXPECT_TRUE(checked);
  EXPECT_FALSE(vars_.boSenhaOk);
}

TEST_F(ReleaseWindowsRender, TheLotInformationShowsTheOrdersAndTheLotOfTheRowClickedInRed) {
  kit::ClientDataSet rows("rows");
  rows.AddField({"NROP", kit::FieldType::String, 12, "NROP"});
  rows.AddField({"QTPRERETPROD", kit::FieldType::Float, 0, "QTPRERETPROD"});
  rows.AddField({"QTESTDISP", kit::FieldType::Float, 0, "QTESTDISP"});
  rows.AddField({"NRLOTEESTQ", kit::FieldType::String, 20, "NRLOTEESTQ"});
  rows.CreateDataSet();
  // Both tuples must have one type for the list to form, so the second writes 0.0 and not 0.
  for (auto [op, used, free, lot] : {std::tuple{"0000001002/A", 1234.5, 87.123456, "BB2406-051"},
                                     std::tuple{"0000001003/A", 0.25, 0.0, "BB2406-052"}}) {
    rows.Append();
    rows.FieldByName("NROP").SetAsString(op);
    rows.FieldByName("QTPRERETPROD").SetAsFloat(used);
    rows.FieldByName("QTESTDISP").SetAsFloat(free);
    rows.FieldByName("NRLOTEESTQ").SetAsString(lot);
    rows.Post();
  }
  bool checked = false;
  QTimer::singleShot(50, [&] {
    QWidget* w = nullptr;
    (void)QTest::qWaitFor([&] { return (w = Modal("frmInfoLote")) != nullptr; }, 5000);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Informações do Lote"));
    auto* table = Find<QTableView>(w, "dbgInfoLote");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->model()->rowCount(), 2);
    // The window sets its own headings: the dataset's label for this column is QTPRERETPROD.
    EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Qtde. Utilizada"));
    // 1234.5 with a point between thousands, a decimal comma and five decimals.
    EXPECT_EQ(table->model()->index(0, 1).data().toString(), QStringLiteral("1.234,50000"));
    auto* lot = Find<QLabel>(w, "lblNrLote");
    // The window opens on the first row, so its lot comes up without a click.
    EXPECT_EQ(lot->text(), QStringLiteral("BB2406-051"));
    // The second row, clicked: the footer follows.
    const QRect cell = table->visualRect(table->model()->index(1, 0));
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
    // table.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    Pump();
    EXPECT_EQ(lot->text(), QStringLiteral("BB2406-052"));
    EXPECT_EQ(lot->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    Screenshot(w, "lot_information");
    checked = true;
    QTest::mouseClick(Find<QToolButton>(w, "sbtConfirm"), Qt::LeftButton);
  });
  EXPECT_TRUE(app_.Dispatch([&] { retman::tools::CriaInfoLote(ctx_, rows.Data()); }));
  EXPECT_TRUE(checked);
}

// The substitutes dialog over two substitutes, one marked with its
// quantity: the mark column draws the check images, the quantity its format.
TEST_F(ReleaseWindowsRender, TheSubstitutesDialogShowsTheMarksAndQuantities) {
  // This dialog is built directly, not through a Cria routine, so that its rows can be filled
  // before ShowModal.
  auto& unit = app_.PackageState<retman::tools::ProdSubstUnit>();
  auto& d = app_.CreateForm<retman::tools::TfrmProdSubst>(ctx_, unit);
  d.boPrimVez = false;  // the list is the test's, not a server's
  for (auto [mark, code, tree, name, q] :
       {std::tuple{"S", "0000000101", "01.001.0002", "DIOXIDO DE TITANIO RUTILO", 12.5},
        std::tuple{"N", "0000000105", "01.001.0004", "RESINA ALQUIDICA MEDIA 60% IMPORTADA", 0.0}}) {
    kit::ClientDataSet& ds = *d.cdsProdSub;
    ds.Append();
    ds.FieldByName("IDMARCADO").SetAsString(mark);
    ds.FieldByName("CDMATPRIMA").SetAsString("0000000102");
    ds.FieldByName("CDPRODUTO").SetAsString(code);
    ds.FieldByName("CDARVPROD").SetAsString(tree);
    ds.FieldByName("NMPRODUTO").SetAsString(name);
    ds.FieldByName("QTDADE").SetAsFloat(q);
    ds.Post();
  }
  // The appends leave the cursor on the second row; this brings it back to the first before the
  // dialog shows.
  d.cdsProdSub->First();
  bool checked = false;
  QTimer::singleShot(50, [&] {
    QWidget* w = nullptr;
    (void)QTest::qWaitFor([&] { return (w = Modal("frmProdSubst")) != nullptr; }, 5000);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Produtos Substitutos"));
    auto* table = Find<QTableView>(w, "dbgPadrao");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Produto"));
    EXPECT_EQ(table->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Quantidade"));
    EXPECT_EQ(table->model()->index(0, 3).data().toString(), QStringLiteral("12,50000"));
    // The percent sign in the name must come through as it stands.
    EXPECT_EQ(table->model()->index(1, 2).data().toString(),
              QStringLiteral("RESINA ALQUIDICA MEDIA 60% IMPORTADA"));
    EXPECT_EQ(Find<QLabel>(w, "lblCodigoTela")->text(), QStringLiteral("ZUL47305"));
    Screenshot(w, "product_substitutes");
    checked = true;
    QTest::mouseClick(Find<QToolButton>(w, "sbtCancel"), Qt::LeftButton);
  });
  // ShowModal blocks until sbtCancel is clicked, so the timer above had to be set first.
  EXPECT_TRUE(app_.Dispatch([&] { d.ShowModal(); }));
  EXPECT_TRUE(checked);
  EXPECT_FALSE(vars_.boTrocaSubst);
}

}  // namespace
