// A form with panels, labels, edits and buttons: drawn as the model says,
// kept in step with it, and every gesture handed to the kit's dispatcher.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <stdexcept>

#include "kit/data/abort.h"
#include "kit/ui/controls.h"
#include "kit/ui/edit.h"
#include "kit/ui/form.h"
#include "qt_test_support.h"
#include "qtview/form_view.h"

namespace {

using qtview_test::Find;
using qtview_test::Pump;
using qtview_test::Screenshot;

// The filter panel of a screen in miniature: a tool bar, a panel with
// labelled edits, a check box, a gauge and two buttons.
struct FilterForm {
  // Builds the whole control tree before the form is shown. Controls that the tests change through
  // the model are kept as pointers; the others are reached by name.
  explicit FilterForm(kit::Application& app) : form(app, "frmFiltro") {
    form.SetCaption("Filtro de Ordem de Produção");
    form.SetBounds(0, 0, 560, 260);
    auto& bar = form.Make<kit::Panel>("panMenu");
    bar.SetAlign(kit::Align::Top);
    bar.SetHeight(34);
    incluir = &bar.Make<kit::TButtonFlat>("sbtIncluir");
    incluir->SetBounds(4, 2, 60, 30);
    incluir->SetHint("Incluir");
    // Only this flat button gets a picture; sbtFechar goes without one so that both ways of
    // drawing an icon are covered.
    incluir->SetGlyph("imgCheck");
    auto& fechar = bar.Make<kit::TButtonFlat>("sbtFechar");
    fechar.SetBounds(68, 2, 60, 30);
    fechar.SetHint("Fechar");
    auto& filtro = form.Make<kit::Panel>("panFiltro");
    // Client alignment takes what the tool bar leaves: from y = 34, a height of 260 - 34 = 226
    // over the full width of 560. The bounds of the controls inside count from this panel's
    // corner, not the form's.
    filtro.SetAlign(kit::Align::Client);
    auto& l1 = filtro.Make<kit::Label>("lblFilial");
    l1.SetCaption("&Filial");
    l1.SetBounds(10, 12, 80, 20);
    filial = &filtro.Make<kit::MaskEdit>("medCdFilial");
    // The mask has four digit places and shows an unfilled one as an underscore, so an empty edit
    // reads "____".
    filial->SetEditMask("0000;1;_");
    filial->SetBounds(100, 10, 60, 22);
    auto& l2 = filtro.Make<kit::Label>("lblProduto");
    l2.SetCaption("Produto");
    l2.SetBounds(10, 42, 80, 20);
    produto = &filtro.Make<kit::Edit>("edtNmProduto");
    produto->SetBounds(100, 40, 300, 22);
    // The upper case is applied by the model, so it holds for text set in code as well as for
    // typed text.
    produto->SetCharCase(kit::CharCase::Upper);
    qtd = &filtro.Make<kit::TNumberEdit>("edtQtde");
    qtd->SetBounds(100, 70, 120, 22);
    marcar = &filtro.Make<kit::CheckBox>("chkMarcar");
    marcar->SetCaption("Somente abertas");
    marcar->SetBounds(100, 100, 200, 22);
    gauge = &filtro.Make<kit::Gauge>("ggeProgresso");
    gauge->SetBounds(100, 130, 300, 18);
    gauge->SetProgress(40);
    ok = &filtro.Make<kit::Button>("btnOK");
    ok->SetCaption("&OK");
    ok->SetBounds(330, 170, 90, 28);
    cancelar = &filtro.Make<kit::Button>("btnCancelar");
    cancelar->SetCaption("&Cancelar");
    cancelar->SetBounds(430, 170, 90, 28);
  }
  // The pointers below refer to controls made within this form and are good only as long as it
  // lives.
  kit::Form form;
  kit::TButtonFlat* incluir;
  kit::MaskEdit* filial;
  kit::Edit* produto;
  kit::TNumberEdit* qtd;
  kit::CheckBox* marcar;
  kit::Gauge* gauge;
  kit::Button* ok;
  kit::Button* cancelar;
};

class FormRender : public ::testing::Test, public qtview_test::Fixture {
 protected:
  // The form must be shown before WindowOf is asked, since there is no window until then. A fatal
  // failure here makes GoogleTest skip the test body, yet TearDown still runs, which works because
  // f_ is set first.
  void SetUp() override {
    f_ = std::make_unique<FilterForm>(app_);
    f_->form.Show();
    window_ = desktop_.WindowOf(f_->form);
    ASSERT_NE(window_, nullptr);
    // A window manager activates a new window when it gets to it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    Pump();
  }
  // Hiding comes first so that the desktop drops its window while the form still exists. The form
  // may already be hidden, as after ClosingTheWindowAsksTheKit.
  void TearDown() override {
    f_->form.Hide();
    f_.reset();
  }
  std::unique_ptr<FilterForm> f_;
  // Taken once in SetUp and not refreshed, so it must not be used after the form has been closed.
  QWidget* window_ = nullptr;
};

TEST_F(FormRender, DrawsEveryControlWhereTheModelPutsIt) {
  Screenshot(window_, "form_controls");
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Filtro de Ordem de Produção"));
  auto* edit = Find<QLineEdit>(window_, "edtNmProduto");
  ASSERT_NE(edit, nullptr);
  // Qt's geometry is relative to the parent widget, so it equals the model's bounds inside
  // panFiltro with no offset for the tool bar.
  EXPECT_EQ(edit->geometry(), QRect(100, 40, 300, 22));
  // The aligned panel fills the form below the tool bar.
  auto* panel = Find<QWidget>(window_, "panFiltro");
  EXPECT_EQ(panel->geometry(), QRect(0, 34, 560, 226));
  // The label's text loses the ampersand of "&Filial", while the button below keeps its own, which
  // Qt turns into a mnemonic when it draws.
  EXPECT_EQ(Find<QLabel>(window_, "lblFilial")->text(), QStringLiteral("Filial"));
  EXPECT_EQ(Find<QLineEdit>(window_, "medCdFilial")->text(), QStringLiteral("____"));
  EXPECT_EQ(Find<QProgressBar>(window_, "ggeProgresso")->value(), 40);
  EXPECT_EQ(Find<QPushButton>(window_, "btnOK")->text(), QStringLiteral("&OK"));
  auto* incluir = Find<QToolButton>(window_, "sbtIncluir");
  EXPECT_FALSE(incluir->icon().isNull());
  // A tool bar button must not take the keyboard when clicked; otherwise the edit being filled in
  // would lose Qt's focus without the kit having decided it.
  EXPECT_EQ(incluir->focusPolicy(), Qt::NoFocus);
  // A flat button without a picture shows its hint's initials and the hint as tool tip.
  auto* fechar = Find<QToolButton>(window_, "sbtFechar");
  EXPECT_FALSE(fechar->icon().isNull());
  EXPECT_EQ(fechar->text(), QString());
  EXPECT_EQ(fechar->toolTip(), QStringLiteral("Fechar"));
}

// There is no Pump between a change and its check: the widget has to be up to date as soon as the
// model's setter returns, not at the next turn of the event loop.
TEST_F(FormRender, WidgetsFollowEveryChangeOfTheModel) {
  auto* edit = Find<QLineEdit>(window_, "edtNmProduto");
  f_->produto->SetText("Açúcar cristal");
  EXPECT_EQ(edit->text(), QStringLiteral("AÇÚCAR CRISTAL"));  // the kit's upper case
  f_->produto->SetReadOnly(true);
  EXPECT_TRUE(edit->isReadOnly());
  f_->produto->SetEnabled(false);
  EXPECT_FALSE(edit->isEnabled());
  f_->produto->SetVisible(false);
  EXPECT_FALSE(edit->isVisible());
  f_->produto->SetVisible(true);
  // Made visible again first, then moved: the new bounds must reach a widget that has been
  // read-only, disabled and hidden in the meantime.
  f_->produto->SetBounds(120, 44, 200, 24);
  EXPECT_EQ(edit->geometry(), QRect(120, 44, 200, 24));
  f_->marcar->SetChecked(true);
  EXPECT_TRUE(Find<QCheckBox>(window_, "chkMarcar")->isChecked());
  f_->ok->SetCaption("&Confirmar");
  EXPECT_EQ(Find<QPushButton>(window_, "btnOK")->text(), QStringLiteral("&Confirmar"));
  f_->form.SetCaption("Outro título");
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Outro título"));
  // Disabling a container disables what is inside it, on both sides.
  f_->form.Get<kit::Panel>("panFiltro").SetEnabled(false);
  EXPECT_FALSE(Find<QLineEdit>(window_, "medCdFilial")->isEnabled());
  Screenshot(window_, "form_controls_disabled");
}

TEST_F(FormRender, TypedKeysAreTheKitsToHandle) {
  std::string typed;
  // The handler gets the character by reference and before the edit uses it; setting it to zero
  // swallows the key. For "sal1 x" it sees all six characters, but the 1 is dropped, so the edit
  // receives "sal x".
  f_->produto->OnKeyPress = [&](char32_t& ch) {
    // The narrowing to char is enough because this test types ASCII only.
    typed += static_cast<char>(ch);
    if (ch >= U'0' && ch <= U'9') ch = 0;  // the screen discards digits here
  };
  auto* edit = Find<QLineEdit>(window_, "edtNmProduto");
  QTest::mouseClick(edit, Qt::LeftButton);
  Pump();
  EXPECT_EQ(f_->form.ActiveControl(), f_->produto);
  QTest::keyClicks(edit, "sal1 x");
  Pump();
  // The handler sees the keys as typed, in lower case; the upper case comes afterwards, when the
  // model stores "SAL X".
  EXPECT_EQ(typed, "sal1 x");
  EXPECT_EQ(f_->produto->Text(), "SAL X");
  EXPECT_EQ(edit->text(), QStringLiteral("SAL X"));
  QTest::keyClick(edit, Qt::Key_Backspace);
  // Backspace removes just the X, so the space before it stays at the end of the text.
  EXPECT_EQ(f_->produto->Text(), "SAL ");
  // The masked edit takes only what its mask allows.
  auto* filial = Find<QLineEdit>(window_, "medCdFilial");
  QTest::mouseClick(filial, Qt::LeftButton);
  // The 0 fills the first place, the letter is refused without using up a place, and the 1 goes
  // into the second: "01__".
  QTest::keyClicks(filial, "0a1");
  EXPECT_EQ(filial->text(), QStringLiteral("01__"));
}

TEST_F(FormRender, FocusMovesThroughTheKitAndARefusingExitKeepsIt) {
  auto* filial = Find<QLineEdit>(window_, "medCdFilial");
  auto* produto = Find<QLineEdit>(window_, "edtNmProduto");
  int exits = 0;
  bool refuse = true;
  // An exception thrown from OnExit is how a screen refuses to let the focus go. The counter shows
  // how often the kit asked, whether or not it was refused.
  f_->filial->OnExit = [&] {
    ++exits;
    if (refuse) throw kit::Abort();
  };
  QTest::mouseClick(filial, Qt::LeftButton);
  Pump();
  ASSERT_EQ(f_->form.ActiveControl(), f_->filial);
  // The click lands on another edit, but the kit first runs the exit of the current one. That exit
  // aborts, so focus stays in medCdFilial in the model and in Qt alike.
  QTest::mouseClick(produto, Qt::LeftButton);
  Pump();
  // Exactly one: putting the keyboard back after the refusal must not run the exit handler a
  // second time.
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(f_->form.ActiveControl(), f_->filial);
  EXPECT_TRUE(filial->hasFocus());
  // Tab is the kit's too: it moves in the kit's tab order.
  refuse = false;
  // With the exit now allowed, Tab runs the handler once more, so the count goes from 1 to 2, and
  // the next stop is edtNmProduto; the label created between the two edits is passed over.
  QTest::keyClick(filial, Qt::Key_Tab);
  Pump();
  EXPECT_EQ(exits, 2);
  EXPECT_EQ(f_->form.ActiveControl(), f_->produto);
  EXPECT_TRUE(produto->hasFocus());
}

TEST_F(FormRender, ClicksRunThroughTheDispatcherWhichShowsErrors) {
  int clicks = 0;
  f_->ok->OnClick = [&] { ++clicks; };
  // An ordinary exception must not escape into Qt's event handling; the dispatcher catches it and
  // shows its text in an error box.
  f_->cancelar->OnClick = [] { throw std::runtime_error("Ordem de produção não cadastrada."); };
  bool flat = false;
  // The flag is set before the throw, so it proves that the handler ran even though the abort
  // leaves no visible trace.
  f_->incluir->OnClick = [&] {
    flat = true;
    throw kit::Abort();  // a silent stop shows nothing
  };
  QTest::mouseClick(Find<QPushButton>(window_, "btnOK"), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  QTest::mouseClick(Find<QToolButton>(window_, "sbtIncluir"), Qt::LeftButton);
  EXPECT_TRUE(flat);
  {
    // The answer is queued before the click, because the click does not return until the error box
    // has been closed.
    qtview_test::BoxAnswers boxes(desktop_);
    boxes.Press("OK", "message_box_error");
    QTest::mouseClick(Find<QPushButton>(window_, "btnCancelar"), Qt::LeftButton);
    Pump();
    // An ASSERT, not an EXPECT, since the next line reads element 0, which does not exist if no
    // box was shown.
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0], "Erro: Ordem de produção não cadastrada.");
  }
  // A check box shows the kit's state after the click.
  int toggles = 0;
  f_->marcar->OnClick = [&] { ++toggles; };
  QTest::mouseClick(Find<QCheckBox>(window_, "chkMarcar"), Qt::LeftButton);
  // One click gives one OnClick: bringing the widget into line with the model's new state must not
  // count as another click.
  EXPECT_EQ(toggles, 1);
  EXPECT_TRUE(f_->marcar->Checked());
  EXPECT_TRUE(Find<QCheckBox>(window_, "chkMarcar")->isChecked());
}

TEST_F(FormRender, ClosingTheWindowAsksTheKit) {
  bool asked = false;
  // Setting can_close to false vetoes the close. The form must then stay visible in the model and
  // the window on screen, so Qt may not hide it on its own.
  f_->form.OnCloseQuery = [&](bool& can_close) {
    asked = true;
    can_close = false;
  };
  window_->close();
  Pump();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(f_->form.Visible());
  EXPECT_TRUE(window_->isVisible());
  // Without a handler nothing objects, so the second close goes through.
  f_->form.OnCloseQuery = nullptr;
  window_->close();
  Pump();
  EXPECT_FALSE(f_->form.Visible());
  // Only the desktop is asked here; window_ is left alone because its widget may no longer exist.
  EXPECT_EQ(desktop_.WindowOf(f_->form), nullptr);
}

// ---- menus and pages

struct MenuForm {
  // Sets up two menu items with shortcuts, one of them disabled from the start, and two pages, of
  // which the first is active when the form opens.
  explicit MenuForm(kit::Application& app) : form(app, "frmMenu") {
    form.SetCaption("Menus e páginas");
    form.SetBounds(0, 0, 480, 300);
    auto& manut = form.Menu().Add("mnuManutencao", "&Manutenção");
    incluir = &manut.Add("mnuIncluir", "&Incluir", "Ctrl+I");
    excluir = &manut.Add("mnuExcluir", "&Excluir", "Ctrl+E");
    // A caption of a single dash makes a separator, not an item to run.
    manut.Add("mnuSep", "-");
    manut.Add("mnuSair", "Sai&r");
    excluir->SetEnabled(false);
    pages = &form.Make<kit::PageControl>("pgcPadrao");
    pages->SetAlign(kit::Align::Client);
    dados = &pages->AddPage("tshFolhaDados", "Dados");
    filtro = &pages->AddPage("tshFiltro", "Filtro");
    // The edit sits on the first page, so it is visible at the start and can receive the shortcut
    // keys without a change of page.
    auto& e = dados->Make<kit::Edit>("edtDados");
    e.SetBounds(10, 10, 200, 22);
    edit = &e;
    auto& l = filtro->Make<kit::Label>("lblFiltro");
    l.SetCaption("Página do filtro");
    l.SetBounds(10, 10, 200, 20);
  }
  kit::Form form;
  kit::MenuItem* incluir;
  kit::MenuItem* excluir;
  kit::PageControl* pages;
  kit::TabSheet* dados;
  kit::TabSheet* filtro;
  kit::Edit* edit;
};

class MenuRender : public ::testing::Test, public qtview_test::Fixture {
 protected:
  void SetUp() override {
    m_ = std::make_unique<MenuForm>(app_);
    m_->form.Show();
    window_ = desktop_.WindowOf(m_->form);
    ASSERT_NE(window_, nullptr);
    Pump();
  }
  // The same order as in FormRender: hide while the form exists, then destroy it.
  void TearDown() override {
    m_->form.Hide();
    m_.reset();
  }
  // Compares only the beginning, because an action's text continues with a tab and the shortcut:
  // "&Incluir" has to match "&Incluir\tCtrl+I". The ampersand is part of the text and must be
  // given. Returns null if nothing matches.
  QAction* Action(const QString& text) {
    for (QAction* a : window_->findChildren<QAction*>())
      if (a->text().startsWith(text)) return a;
    return nullptr;
  }
  std::unique_ptr<MenuForm> m_;
  QWidget* window_ = nullptr;
};

TEST_F(MenuRender, MenuItemsFollowTheModelAndRunOnce) {
  QAction* incluir = Action(QStringLiteral("&Incluir"));
  QAction* excluir = Action(QStringLiteral("&Excluir"));
  ASSERT_NE(incluir, nullptr);
  ASSERT_NE(excluir, nullptr);
  // Qt draws what follows the tab in the shortcut column but does not bind the key to the action,
  // which leaves the key to the kit.
  EXPECT_EQ(incluir->text(), QStringLiteral("&Incluir\tCtrl+I"));
  EXPECT_TRUE(incluir->isEnabled());
  EXPECT_FALSE(excluir->isEnabled());
  m_->excluir->SetEnabled(true);
  EXPECT_TRUE(excluir->isEnabled());
  m_->excluir->SetVisible(false);
  EXPECT_FALSE(excluir->isVisible());
  int runs = 0;
  m_->incluir->OnClick = [&] { ++runs; };
  incluir->trigger();
  EXPECT_EQ(runs, 1);
  // The shortcut is the kit's: pressed in an edit it runs the item once.
  auto* edit = Find<QLineEdit>(window_, "edtDados");
  QTest::mouseClick(edit, Qt::LeftButton);
  // The count goes from 1 to 2, not to 3, so the key is handled in one place only. The edit
  // staying empty shows that the key was used up and not typed as text.
  QTest::keyClick(edit, Qt::Key_I, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(m_->edit->Text(), "");
  // A disabled item does not run from the menu either.
  m_->incluir->SetEnabled(false);
  // The model's change has disabled the QAction too, and Qt's trigger() does nothing on a disabled
  // action, so the count stays at 2.
  incluir->trigger();
  EXPECT_EQ(runs, 2);
  Screenshot(window_, "menus_and_pages");
}

TEST_F(MenuRender, PagesFollowTheModelAndTheOperatorsChoiceGoesThroughTheKit) {
  auto* tabs = Find<QTabWidget>(window_, "pgcPadrao");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Dados"));
  EXPECT_EQ(tabs->currentIndex(), 0);
  m_->pages->SetActivePage(m_->filtro);
  EXPECT_EQ(tabs->currentIndex(), 1);
  Screenshot(window_, "page_control_filter");
  bool allow = false;
  int asked = 0;
  // The kit asks before it changes page, and the handler answers through the reference; allow lets
  // the test refuse first and agree later.
  m_->pages->OnChanging = [&](bool& a) {
    ++asked;
    a = allow;
  };
  // Qt switches its own tab at once, before the kit has been asked. When the kit refuses, the view
  // has to set the index back to 1, the page that is still active in the model.
  tabs->setCurrentIndex(0);  // what a tab click does
  Pump();
  // Still one question: setting the tab back after the refusal must not be taken for another
  // choice by the operator.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(m_->pages->ActivePage(), m_->filtro);
  EXPECT_EQ(tabs->currentIndex(), 1);
  allow = true;
  tabs->setCurrentIndex(0);
  Pump();
  EXPECT_EQ(m_->pages->ActivePage(), m_->dados);
  EXPECT_EQ(tabs->currentIndex(), 0);
  // Hides the tab of the page that is not active. The page keeps its place in the widget, so index
  // 1 still refers to it.
  m_->filtro->SetTabVisible(false);
  EXPECT_FALSE(tabs->isTabVisible(1));
}

}  // namespace
