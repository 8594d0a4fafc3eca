// The kit's dimension dialog drawn by the Qt renderer: opened through
// CriaDimensaoProd as a modal window, typed into with real key events,
// photographed, and closed with a real click; the measures typed are then
// the kit's values, and a cancel leaves them at zero.
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kit/forms/frm_dimensao_prod.h"
#include "kit/host/host.h"
#include "kit/net/socket_connection.h"
#include "qt_test_support.h"

namespace {

using qtview_test::Find;
using qtview_test::Pump;
using qtview_test::Screenshot;

// The dialog's form is created inside CriaDimensaoProd, so the tests never hold it: a timer
// callback finds its window by form name and works it while Open is still waiting.
class DimensionDialogRender : public ::testing::Test, public qtview_test::Fixture {
 protected:
  DimensionDialogRender() : host_(app_), net_("ZUL47300.rdmRetMan") {}

  // Gives null both before the dialog has a window and after it has closed, so the same call
  // serves to wait for the opening and to check the closing.
  QWidget* Modal() {
    for (kit::Form* f : app_.Forms())
      if (f->Name() == "frmDimensaoProd") return desktop_.WindowOf(*f);
    return nullptr;
  }
  // Returns only when the dialog has closed, so whatever drives the dialog must be scheduled
  // before this is called. The call runs inside Dispatch, as a handler of the kit would.
  void Open() {
    EXPECT_TRUE(app_.Dispatch([&] {
      kit::CriaDimensaoProd("0001", "", "0000000202", "", "", "02.002.0001", "FILME STRETCH 500 MM", net_, 0, 0);
    }));
  }

  qtview_test::WindowHost host_;
  kit::SocketConnection net_;
};

TEST_F(DimensionDialogRender, TheMeasuresTypedAreTheKitsValuesAfterAConfirm) {
  bool checked = false;
  // Fifty milliseconds may be too short for the window to exist, so the callback then polls
  // Modal() for up to five seconds before it gives up.
  QTimer::singleShot(50, [&] {
    QWidget* w = nullptr;
    (void)QTest::qWaitFor([&] { return (w = Modal()) != nullptr; }, 5000);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Dimensões do Produto"));
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(Find<QLabel>(w, "lblNrProduto")->text(), QStringLiteral("02.002.0001"));
    EXPECT_EQ(Find<QLabel>(w, "lblNmProduto")->text(), QStringLiteral("FILME STRETCH 500 MM"));
    EXPECT_EQ(Find<QLabel>(w, "lblVrAltura")->text(), QStringLiteral("Altura"));
    EXPECT_EQ(Find<QLabel>(w, "lblVrComprimento")->text(), QStringLiteral("Comprimento"));
    auto* altura = Find<QLineEdit>(w, "edtVrAltura");
    auto* comprimento = Find<QLineEdit>(w, "edtVrComprimento");
    ASSERT_NE(altura, nullptr);
    ASSERT_NE(comprimento, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([altura] { return altura->hasFocus(); }, 5000));  // the window manager activates it
    // The comma is the decimal separator: "0,45" typed here must arrive as the number 0.45.
    QTest::keyClicks(altura, "0,45");
    QTest::mouseClick(comprimento, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([comprimento] { return comprimento->hasFocus(); }, 5000));
    QTest::keyClicks(comprimento, "120");
    Screenshot(w, "dimension_dialog");
    checked = true;
    QTest::mouseClick(Find<QToolButton>(w, "sbtConfirm"), Qt::LeftButton);
  });
  Open();
  EXPECT_TRUE(checked);
  // The measures come back through variables of the kit, not a return value, so they are read
  // after Open has returned.
  EXPECT_DOUBLE_EQ(0.45, kit::dbVrAltura);
  EXPECT_DOUBLE_EQ(120, kit::dbVrComprimento);
  Pump();
  EXPECT_EQ(Modal(), nullptr);
}

TEST_F(DimensionDialogRender, ACancelLeavesNoMeasures) {
  QTimer::singleShot(50, [&] {
    QWidget* w = nullptr;
    (void)QTest::qWaitFor([&] { return (w = Modal()) != nullptr; }, 5000);
    ASSERT_NE(w, nullptr);
    auto* altura = Find<QLineEdit>(w, "edtVrAltura");
    EXPECT_TRUE(QTest::qWaitFor([altura] { return altura->hasFocus(); }, 5000));
    // A measure is typed before the cancel, so the zeros checked below prove that the input was
    // dropped, not merely that nothing was entered.
    QTest::keyClicks(altura, "2");
    QTest::mouseClick(Find<QToolButton>(w, "sbtCancel"), Qt::LeftButton);
  });
  Open();
  // These variables are shared by the whole process. If the confirm test ran before, they held
  // 0.45 and 120, so zero also shows that no earlier measures remain.
  EXPECT_EQ(0.0, kit::dbVrAltura);
  EXPECT_EQ(0.0, kit::dbVrComprimento);
}

}  // namespace
