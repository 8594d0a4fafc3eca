// Tool-bar flat buttons: the standard commands and the withdrawal screen's
// buttons are drawn with their pictures (never initials), the hint is the
// tool tip, a disabled button looks disabled; a big child form fills the
// document area and a small one keeps its size.
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/ui/controls.h"
#include "kit/ui/form.h"
#include "qt_test_support.h"

namespace {

using qtview_test::Find;
using qtview_test::Pump;
using qtview_test::Screenshot;

class ToolBar : public ::testing::Test, public qtview_test::Fixture {};

struct Command {
  const char* name;
  const char* hint;
};
constexpr Command kCommands[] = {
    {"sbtIncluir", "Incluir"},
    {"sbtAlterar", "Alterar"},
    {"sbtExcluir", "Excluir"},
    {"sbtProcurar", "Procurar"},
    {"sbtVerificar", "Verificar"},
    {"sbtCancelar", "Cancelar"},
    {"sbtConfirmar", "Confirmar"},
    {"sbtImprimir", "Imprimir"},
    {"sbtAjuda", "Ajuda"},
    {"sbtFechar", "Fechar"},
    {"sbtEvolEstq", "Evoluir Estoque"},
    {"sbtAtualEstoq", "Atualizar Estoque"},
    {"sbtCodBarras", "Código de Barras"},
    {"sbtTrocaProdutos", "Produtos Substitutos"},
    {"btpProporcao", "Calcula Proporção"},
    {"sbtHeranca", ""},
    {"sbtConsProd", "Consulta Produto"},
    {"sbtAltDtLanc", "Alterar Data Lançamento"},
};

// Pixels that are neither transparent nor grey: the picture's colour.
int ColouredPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > 128 && (std::abs(c.red() - c.green()) > 24 || std::abs(c.green() - c.blue()) > 24)) ++n;
    }
  }
  return n;
}

TEST_F(ToolBar, StandardButtonsShowTheirPicturesAndHints) {
  kit::Form form(app_, "frmBarra");
  form.SetBounds(0, 0, 560, 40);
  auto& bar = form.Make<kit::Panel>("panMenu");
  bar.SetAlign(kit::Align::Client);
  int left = 2;
  for (const Command& c : kCommands) {
    auto& b = bar.Make<kit::TButtonFlat>(c.name);
    // The base form's buttons carry a caption too wide for them.
    b.SetCaption(std::string("&") + (c.name + 3));
    b.SetHint(c.hint);
    b.SetBounds(left, 4, 28, 28);
    if (std::string(c.name) == "sbtExcluir") b.SetEnabled(false);
    left += 30;
  }
  form.Show();
  Pump();
  QWidget* window = desktop_.WindowOf(form);
  ASSERT_NE(window, nullptr);
  for (const Command& c : kCommands) {
    SCOPED_TRACE(c.name);
    auto* b = Find<QToolButton>(window, c.name);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->icon().isNull());
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(b->text(), QString());
    if (*c.hint) {
      EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.hint));
    }
  }
  auto* del = Find<QToolButton>(window, "sbtExcluir");
  EXPECT_FALSE(del->isEnabled());
  const QImage shot = Screenshot(window, "tool_bar");
  // The disabled button is drawn without the colours of its picture.
  const QImage enabled = shot.copy(Find<QToolButton>(window, "sbtIncluir")->geometry());
  const QImage disabled = shot.copy(del->geometry());
  EXPECT_GT(ColouredPixels(enabled), 10);
  EXPECT_EQ(ColouredPixels(disabled), 0);
}

TEST_F(ToolBar, AButtonWideEnoughShowsItsCaptionBesideThePicture) {
  kit::Form form(app_, "frmRel");
  form.SetBounds(0, 0, 300, 60);
  auto& b = form.Make<kit::TButtonFlat>("sbtImprimir");
  b.SetCaption("&Imprimir");
  b.SetBounds(10, 10, 120, 30);
  form.Show();
  Pump();
  auto* button = Find<QToolButton>(desktop_.WindowOf(form), "sbtImprimir");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("&Imprimir"));
  EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  EXPECT_FALSE(button->icon().isNull());
}

TEST_F(ToolBar, ABigChildFormFillsTheDocumentAreaAndASmallOneKeepsItsSize) {
  QMainWindow main;
  auto* area = new QMdiArea(&main);
  main.setCentralWidget(area);
  main.resize(1000, 640);
  main.show();
  Pump();
  desktop_.SetMainWindow(&main);
  desktop_.SetMdiArea(area);
  kit::Form big(app_, "frmGrande");
  big.SetStyle(kit::FormStyle::MDIChild);
  big.SetBounds(0, 0, 900, 560);
  kit::Form small(app_, "frmPequeno");
  small.SetStyle(kit::FormStyle::MDIChild);
  small.SetBounds(10, 10, 300, 200);
  small.Show();
  Pump();
  auto* small_window = qobject_cast<QMdiSubWindow*>(desktop_.WindowOf(small));
  ASSERT_NE(small_window, nullptr);
  EXPECT_FALSE(small_window->isMaximized());
  big.Show();
  Pump();
  auto* big_window = qobject_cast<QMdiSubWindow*>(desktop_.WindowOf(big));
  ASSERT_NE(big_window, nullptr);
  EXPECT_TRUE(big_window->isMaximized());
  // The kit lays the form out for the area it was given.
  EXPECT_EQ(big.Width(), big_window->widget()->width());
  EXPECT_GT(big.Width(), 900);
  big.Hide();
  small.Hide();
  Pump();
  desktop_.SetMdiArea(nullptr);
  desktop_.SetMainWindow(nullptr);
}

}  // namespace
