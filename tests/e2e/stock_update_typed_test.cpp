// The stock update in retman-host's real window: the operator marks planned
// inputs with the mouse and posts them with Ctrl+A (real X keys under Xvfb,
// the tool-bar button offscreen); a planned quantity that differs from the
// moved one is refused in a real message box. Against an in-process
// retman-server on a temporary demo database; what is checked is what the
// widgets show and what the database holds, with screenshots to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "typed_host.h"

namespace {

using namespace retman::e2e;

constexpr const char* kResinKeys =
    "CDFILIAL = '0001' AND NRRETEST = '0000000001' AND NRSEQRETPROD = '0001' AND CDPRODUTO = '0000000100'";
constexpr const char* kQuantityDiffers = "Quantidade Retirada não pode ser diferente da quantidade prevista 450.";

class StockUpdateTyped : public TypedHost {
 protected:
  void Open(const char* operador = "DEMO", std::string password = "demo123") {
    ASSERT_NO_FATAL_FAILURE(LogIn(operador, std::move(password)));
    ASSERT_NO_FATAL_FAILURE(OpenScreen());
    ASSERT_NO_FATAL_FAILURE(OpenOrder());
  }

  void OnExpectedBox(QMessageBox& box, const std::string& text) override {
    if (text == kQuantityDiffers) box.grab().save(Png("e2e_stock_update_refused_box.png"), "PNG");
  }

  // A click on the mark cell of `row` (the column titled with the check symbol).
  void Mark(int row) { ClickCell(*inputs_, row, "4"); }
  // Ctrl+A where the keyboard is: real X keys on an X server, else the
  // tool-bar button the shortcut stands for.
  void Post() {
    auto* button = Find<QWidget>("sbtAtualEstoq");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, kWaitMs)) << "Atualizar Estoque stays off";
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
      ASSERT_TRUE(XdotoolKeys({QStringLiteral("ctrl+a")}));
    } else {
      QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    QApplication::processEvents();
  }
  std::string Launch() {
    kit::Variant v = server_.QueryValue(std::string("SELECT NRLANCESTQ FROM ITRETIRADAEST WHERE ") + kResinKeys);
    return v.IsNull() ? std::string() : v.AsString();
  }
};

TEST_F(StockUpdateTyped, MarkedInputsArePostedByTheKeyboard) {
  Open();
  Mark(0);  // resin
  Mark(3);  // water
  Screenshot("e2e_stock_update_marked.png");
  Post();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Launch().empty(); }, kWaitMs))
      << (boxes_.empty() ? std::string("no box") : boxes_.back());
  EXPECT_EQ(server_.QueryValue(std::string("SELECT NRLANCESTQ FROM LOTITRETIEST WHERE ") + kResinKeys).AsString(),
            Launch());
  EXPECT_EQ(server_.QueryValue("SELECT IDAGUARETIRADA FROM ITRETIRADAEST WHERE NRORDPROD = '0000001001' AND "
                               "CDPRODUTO = '0000000104'")
                .AsString(),
            "S");
  auto* panel = Find<QWidget>("panCopiando");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([panel] { return !panel->isVisible(); }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([this] { return inputs_->model()->rowCount() == 4; }, kWaitMs));
  Screenshot("e2e_stock_update_posted.png");
  EXPECT_TRUE(boxes_.empty());
}

// No mouse at all: the grid takes the keyboard after the order, Space marks
// the resin in the check column it starts in, and Ctrl+A posts it.
TEST_F(StockUpdateTyped, SpaceMarksAnInputThatCtrlAThenPosts) {
  Open();
  ASSERT_TRUE(QTest::qWaitFor([this] { return inputs_->hasFocus(); }, kWaitMs)) << "the grid lacks the keyboard";
  ASSERT_TRUE(PressKeys({QStringLiteral("space")}, {Qt::Key_Space}));
  Screenshot("e2e_stock_update_space_marked.png");
  Post();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Launch().empty(); }, kWaitMs))
      << (boxes_.empty() ? std::string("no box") : boxes_.back());
  EXPECT_EQ(server_.QueryValue(std::string("SELECT NRLANCESTQ FROM LOTITRETIEST WHERE ") + kResinKeys).AsString(),
            Launch());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(StockUpdateTyped, APlannedQuantityThatDiffersIsRefusedInABox) {
  server_.Exec("UPDATE PARAMAN SET IDBLOQRETMPREV = 'S'");
  Open();
  Mark(0);
  expected_box_ = kQuantityDiffers;
  Post();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes_.empty(); }, kWaitMs));
  EXPECT_EQ(boxes_, std::vector<std::string>{kQuantityDiffers});
  EXPECT_EQ(Launch(), "");
  auto* panel = Find<QWidget>("panCopiando");
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->isVisible());
  Screenshot("e2e_stock_update_refused.png");
}

// JOAO's group needs an "IINP" holder to confirm: the host's confirmation
// window comes up, DEMO types his password, and the inputs are posted.
TEST_F(StockUpdateTyped, AnotherOperatorConfirmsInTheAuthorisationWindow) {
  Open("JOAO", "joao123");
  Mark(0);
  bool seen = false;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* window = nullptr;
    // The form's view carries its name, inside the dialog the desktop shows it in.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && (top->objectName() == QStringLiteral("frmConfAutoriza") ||
                               top->findChild<QWidget*>(QStringLiteral("frmConfAutoriza"))))
        window = top;
    if (!window || !QTest::qWaitForWindowExposed(window, 1000)) return;
    poll.stop();
    seen = true;
    auto* code = window->findChild<QLineEdit*>(QStringLiteral("medOperador"));
    auto* password = window->findChild<QLineEdit*>(QStringLiteral("edtSenha"));
    auto* confirm = window->findChild<QWidget*>(QStringLiteral("sbtConfirm"));
    if (!code || !password || !confirm) {
      ADD_FAILURE() << "the confirmation window lacks its fields";
      window->close();
      return;
    }
    QTest::keyClicks(code, QStringLiteral("DEMO"));
    QTest::keyClicks(password, QStringLiteral("demo123"));
    QApplication::processEvents();
    window->grab().save(Png("e2e_stock_update_confirmation.png"), "PNG");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::mouseClick(confirm, Qt::LeftButton, Qt::NoModifier, confirm->rect().center());
  });
  poll.start();
  Post();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Launch().empty(); }, kWaitMs))
      << (boxes_.empty() ? std::string("no box") : boxes_.back());
  EXPECT_TRUE(seen);
  EXPECT_EQ(server_.QueryValue("SELECT CDOPERCONF FROM LOGAUTORIZA WHERE CDOPERADOR = 'JOAO' AND IDRESULTADO = 'S'")
                .AsString(),
            "DEMO");
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
