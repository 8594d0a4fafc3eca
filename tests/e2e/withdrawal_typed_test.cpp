// The withdrawal screen as the operator uses it in retman-host's real
// window: the host logs in to an in-process retman-server (temporary SQLite
// file with the demo plant), the menu opens the screen as a child window,
// and the filter is typed key by key into the Qt widgets the renderer made.
// What is checked is what the widgets show, plus a screenshot to look at.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/order_chooser.h"
#include "qtview/qt_desktop.h"
#include "typed_host.h"

// Readable failures: gtest prints a QString as its text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using namespace retman::e2e;

// The titles a table shows that are cut: drawn narrower than their text.
QStringList ClippedTitles(const QTableView& table) {
  QStringList clipped;
  const QHeaderView* h = table.horizontalHeader();
  const QFontMetrics fm = h->fontMetrics();
  int right = 0;
  for (int c = 0; c < table.model()->columnCount(); ++c) {
    if (h->isSectionHidden(c)) continue;
    const QString title = table.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // The style draws a title inside margins on both sides.
    if (h->sectionSize(c) < fm.horizontalAdvance(title) + 8) clipped << title;
    right = std::max(right, h->sectionViewportPosition(c) + h->sectionSize(c));
  }
  if (right > table.viewport()->width()) clipped << QStringLiteral("(columns past the window's edge)");
  return clipped;
}

// Any message box is a failure here and is closed, so a test never waits on one.
class WithdrawalTyped : public TypedHost {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(LogIn()); }

  void WatchBoxes() override { FailOnEveryBox(); }
  // A box nobody expects would wait for a click forever: record it and close it.
  void FailOnEveryBox() {
    host_->desktop().OnBoxShown = [this](QMessageBox& box) {
      boxes_.push_back(box.windowTitle().toStdString() + ": " + box.text().toStdString());
      ADD_FAILURE() << "unexpected box: " << boxes_.back();
      QTimer::singleShot(0, &box, [&box] { box.reject(); });
    };
  }
};

TEST_F(WithdrawalTyped, TheTypedFilterLoadsTheOrderIntoTheWidgets) {
  // Produção > Retirada / Devolução de Insumos: a child window, no order.
  ASSERT_NO_FATAL_FAILURE(OpenScreen());
  QMdiArea* mdi = host_->window().mdi();
  ASSERT_EQ(mdi->subWindowList().size(), 1);
  QMdiSubWindow* sub = mdi->subWindowList().front();
  EXPECT_EQ(sub->windowTitle(), QStringLiteral("Retirada (Controle de Produção)"));

  auto* branch = Find<QLineEdit>("medCdFilial");
  auto* branch_name = Find<QLineEdit>("edtNmFilial");
  auto* order = Find<QLineEdit>("medOrdProd");
  auto* sub_order = Find<QLineEdit>("medSubOP");
  auto* product = Find<QLineEdit>("edtNmProduto");
  auto* lot = Find<QLineEdit>("edtLote");
  auto* inputs = Find<QTableView>("dbgPadrao");
  auto* lots = Find<QTableView>("dbgInsuReq");
  for (QWidget* w : std::initializer_list<QWidget*>{branch, branch_name, order, sub_order, product, lot, inputs, lots})
    ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(branch, kWaitMs));
  // The screen opens on the host's branch, waiting for the order.
  ASSERT_TRUE(FocusIs(order));
  EXPECT_EQ(branch->text(), QStringLiteral("0001"));
  EXPECT_EQ(inputs->model()->rowCount(), 0);

  // Into the branch with the mouse: entering selects it, so "1" replaces it.
  QTest::mouseClick(branch, Qt::LeftButton, Qt::NoModifier, branch->rect().center());
  ASSERT_TRUE(FocusIs(branch));
  QTest::keyClicks(branch, QStringLiteral("1"));
  EXPECT_EQ(branch->text(), QStringLiteral("1"));
  QTest::keyClick(branch, Qt::Key_Tab);
  ASSERT_TRUE(FocusIs(order));
  EXPECT_EQ(branch->text(), QStringLiteral("0001"));  // widened on leaving
  EXPECT_EQ(branch_name->text(), QStringLiteral("MATRIZ - SAO BERNARDO DO CAMPO"));

  QTest::keyClicks(order, QStringLiteral("1001"));
  EXPECT_EQ(order->text(), QStringLiteral("1001"));
  QTest::keyClick(order, Qt::Key_Tab);
  ASSERT_TRUE(FocusIs(sub_order));
  EXPECT_EQ(order->text(), QStringLiteral("0000001001"));

  QTest::keyClicks(sub_order, QStringLiteral("a"));
  EXPECT_EQ(sub_order->text(), QStringLiteral("A"));  // upper-cased as typed
  // Leaving the sub-order leaves the filter: the order and its inputs load.
  QTest::keyClick(sub_order, Qt::Key_Tab);
  ASSERT_TRUE(QTest::qWaitFor([inputs] { return inputs->model()->rowCount() > 0; }, kWaitMs))
      << "the planned-input grid stayed empty";
  ASSERT_TRUE(QTest::qWaitFor([lots] { return lots->model()->rowCount() > 0; }, kWaitMs))
      << "the lot grid stayed empty";

  EXPECT_EQ(branch->text(), QStringLiteral("0001"));
  EXPECT_EQ(branch_name->text(), QStringLiteral("MATRIZ - SAO BERNARDO DO CAMPO"));
  EXPECT_EQ(order->text(), QStringLiteral("0000001001"));
  EXPECT_EQ(sub_order->text(), QStringLiteral("A"));
  EXPECT_EQ(product->text(), QStringLiteral("BASE BRANCA ALQUIDICA (SEMI-AC"));
  EXPECT_EQ(lot->text(), QStringLiteral("BB2406-051"));

  // The order's four planned inputs in product order, the first one current:
  // its name in the navigator bar, its lot item in the lot grid.
  // The keyboard is in the planned-input grid, where the kit left it, once
  // the wait window is gone (whichever window the platform activated).
  EXPECT_TRUE(QTest::qWaitFor([inputs] { return QApplication::focusWidget() == inputs; }, kWaitMs));
  ASSERT_EQ(inputs->model()->rowCount(), 4);
  EXPECT_EQ(ColumnTexts(*inputs, QStringLiteral("Fase")),
            (std::vector<QString>{QStringLiteral("FASE 1 - DISPERSAO"), QStringLiteral("FASE 1 - DISPERSAO"),
                                  QStringLiteral("FASE 2 - MOAGEM"), QStringLiteral("FASE 2 - MOAGEM")}))
      << Titles(*inputs).join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(ColumnTexts(*inputs, QStringLiteral("UN")),
            (std::vector<QString>{QStringLiteral("KG"), QStringLiteral("KG"), QStringLiteral("KG"), QStringLiteral("L")}));
  EXPECT_EQ(ColumnTexts(*inputs, QStringLiteral("Qtde. Prevista")),
            (std::vector<QString>{QStringLiteral("450,000"), QStringLiteral("250,000"), QStringLiteral("200,000"),
                                  QStringLiteral("100,000")}));
  auto* input_name = Find<QLabel>("lblNmProduto");
  ASSERT_NE(input_name, nullptr);
  EXPECT_EQ(input_name->text(), QStringLiteral("RESINA ALQUIDICA MEDIA 60%"));
  auto* requisition = Find<QLabel>("lblNrRequesto");
  ASSERT_NE(requisition, nullptr);
  EXPECT_EQ(requisition->text(), QStringLiteral("RQ00004410"));
  EXPECT_EQ(lots->model()->rowCount(), 1);
  EXPECT_EQ(ColumnTexts(*lots, QStringLiteral("Lote")), std::vector<QString>{QStringLiteral("RA2405-118")})
      << Titles(*lots).join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(ColumnTexts(*lots, QStringLiteral("Qtde. Prevista")), std::vector<QString>{QStringLiteral("300,000")})
      << Titles(*lots).join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(boxes_.empty());

  // What the operator sees, kept for a look.
  Screenshot("e2e_withdrawal_typed.png");
}

TEST_F(WithdrawalTyped, LeavingTheFilterWithoutAnOrderPutsTheKeyboardInTheOrderField) {
  ASSERT_NO_FATAL_FAILURE(OpenScreen());
  auto* order = Find<QLineEdit>("medOrdProd");
  auto* sub_order = Find<QLineEdit>("medSubOP");
  auto* inputs = Find<QTableView>("dbgPadrao");
  ASSERT_NE(order, nullptr);
  ASSERT_NE(sub_order, nullptr);
  ASSERT_NE(inputs, nullptr);
  ASSERT_TRUE(FocusIs(order));
  // A blank order may be left for the sub-order...
  ASSERT_TRUE(PressKeys({QStringLiteral("Tab")}, {Qt::Key_Tab}));
  ASSERT_TRUE(FocusIs(sub_order));
  // ...but leaving the filter for the grid stops in the order field.
  std::vector<std::string> seen;
  host_->desktop().OnBoxShown = [&](QMessageBox& box) {
    seen.push_back(box.windowTitle().toStdString() + ": " + box.text().toStdString());
    QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
  };
  QTest::mouseClick(inputs->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty() && QApplication::activeModalWidget() == nullptr; }, kWaitMs));
  EXPECT_EQ(seen, std::vector<std::string>{"Erro: Ordem de produção deve ser informada."});
  EXPECT_TRUE(FocusIs(order));
  EXPECT_EQ(inputs->model()->rowCount(), 0);
  // The operator types the order there at once.
  ASSERT_TRUE(TypeKeys(QStringLiteral("1001")));
  EXPECT_TRUE(QTest::qWaitFor([order] { return order->text() == QStringLiteral("1001"); }, kWaitMs))
      << order->text().toStdString();
  FailOnEveryBox();
}

// The operator's own keys all the way, boxes included (real X keys under a
// window manager): an unknown order is refused, the box is closed with Enter,
// and the keyboard is back in the order field with its text selected, so the
// right number typed at once replaces it.
TEST_F(WithdrawalTyped, AfterAnErrorBoxTheKeyboardIsInTheFailingFieldWithItsTextSelected) {
  ASSERT_NO_FATAL_FAILURE(OpenScreen());
  auto* order = Find<QLineEdit>("medOrdProd");
  auto* sub_order = Find<QLineEdit>("medSubOP");
  auto* inputs = Find<QTableView>("dbgPadrao");
  ASSERT_NE(order, nullptr);
  ASSERT_NE(sub_order, nullptr);
  ASSERT_NE(inputs, nullptr);
  ASSERT_TRUE(FocusIs(order));
  // Each box is closed as the operator closes it: Enter, once it has the keyboard.
  std::vector<std::string> seen;
  host_->desktop().OnBoxShown = [&](QMessageBox& box) {
    seen.push_back(box.windowTitle().toStdString() + ": " + box.text().toStdString());
    QTimer::singleShot(0, &box, [&box] {
      // The window system gives the box the keyboard a moment after it shows.
      EXPECT_TRUE(QTest::qWaitFor(
          [&box] {
            QWidget* keys = QApplication::focusWidget();
            return QApplication::activeWindow() == &box && keys && box.isAncestorOf(keys);
          },
          kWaitMs));
      EXPECT_TRUE(PressKeys({QStringLiteral("Return")}, {Qt::Key_Return}));
    });
  };
  auto close_box_by_key = [&](std::size_t boxes) {
    if (!QTest::qWaitFor([&] { return seen.size() == boxes && QApplication::activeModalWidget() == nullptr; },
                         kWaitMs))
      return ::testing::AssertionFailure() << seen.size() << " boxes, one still up: " << (seen.empty() ? "" : seen.back());
    return ::testing::AssertionSuccess();
  };
  // An order that does not exist, and Tab.
  ASSERT_TRUE(TypeKeys(QStringLiteral("9999")));
  ASSERT_TRUE(PressKeys({QStringLiteral("Tab")}, {Qt::Key_Tab}));
  ASSERT_TRUE(close_box_by_key(1));
  EXPECT_EQ(seen, std::vector<std::string>{"Erro: Ordem de produção não cadastrada."});
  ASSERT_TRUE(FocusIs(order));
  EXPECT_EQ(order->selectedText(), order->text());
  EXPECT_EQ(order->text(), QStringLiteral("0000009999"));
  // The right one, typed at once over the selection, then the sub-order.
  ASSERT_TRUE(TypeKeys(QStringLiteral("1001")));
  EXPECT_TRUE(QTest::qWaitFor([order] { return order->text() == QStringLiteral("1001"); }, kWaitMs))
      << order->text().toStdString();
  ASSERT_TRUE(PressKeys({QStringLiteral("Tab")}, {Qt::Key_Tab}));
  ASSERT_TRUE(FocusIs(sub_order));
  // A sub-order the order does not have: refused the same way, in its own field.
  ASSERT_TRUE(PressKeys({QStringLiteral("z"), QStringLiteral("Tab")}, {Qt::Key_Z, Qt::Key_Tab}));
  ASSERT_TRUE(close_box_by_key(2));
  EXPECT_EQ(seen[1], "Erro: Sub-OP não cadastrada para a ordem de produção informada.");
  ASSERT_TRUE(FocusIs(sub_order));
  EXPECT_FALSE(sub_order->text().isEmpty());
  EXPECT_EQ(sub_order->selectedText(), sub_order->text());
  ASSERT_TRUE(PressKeys({QStringLiteral("a"), QStringLiteral("Tab")}, {Qt::Key_A, Qt::Key_Tab}));
  EXPECT_TRUE(QTest::qWaitFor([inputs] { return inputs->model()->rowCount() == 4; }, kWaitMs));
  EXPECT_EQ(seen.size(), 2u);
  FailOnEveryBox();
}

// Shift+Home and Shift+End select in every edit of the filter: the caret
// stands after the text, so either takes it whole (typing then replaces it);
// End alone drops the selection again.
TEST_F(WithdrawalTyped, ShiftHomeAndShiftEndSelectInEveryEdit) {
  ASSERT_NO_FATAL_FAILURE(OpenScreen());
  auto* branch = Find<QLineEdit>("medCdFilial");
  auto* order = Find<QLineEdit>("medOrdProd");
  auto* sub_order = Find<QLineEdit>("medSubOP");
  ASSERT_NE(branch, nullptr);
  ASSERT_NE(order, nullptr);
  ASSERT_NE(sub_order, nullptr);
  // One key where the keyboard is: real X keys on an X server.
  auto chord = [](const char* x_name, Qt::Key key, Qt::KeyboardModifiers mods) {
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) return XdotoolKeys({QString::fromLatin1(x_name)});
    QWidget* target = QApplication::focusWidget();
    if (!target) return ::testing::AssertionFailure() << "no widget has the keyboard";
    QTest::keyClick(target, key, mods);
    return ::testing::AssertionSuccess();
  };
  std::string table;
  auto look = [&](QLineEdit* e, const char* after) {
    QApplication::processEvents();
    table += e->objectName().toStdString() + " " + after + ": [" + e->selectedText().toStdString() + "]\n";
  };
  ASSERT_TRUE(FocusIs(order));
  ASSERT_TRUE(TypeKeys(QStringLiteral("1001")));
  ASSERT_TRUE(QTest::qWaitFor([order] { return order->text() == QStringLiteral("1001"); }, kWaitMs));
  ASSERT_TRUE(PressKeys({QStringLiteral("Tab")}, {Qt::Key_Tab}));
  ASSERT_TRUE(FocusIs(sub_order));
  ASSERT_TRUE(PressKeys({QStringLiteral("a")}, {Qt::Key_A}));
  ASSERT_TRUE(QTest::qWaitFor([sub_order] { return !sub_order->text().isEmpty(); }, kWaitMs));
  for (QLineEdit* e : {sub_order, order, branch}) {
    if (e != sub_order) {
      ASSERT_TRUE(chord("shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier));
      ASSERT_TRUE(FocusIs(e));
    }
    ASSERT_TRUE(chord("End", Qt::Key_End, Qt::NoModifier));
    look(e, "End");
    ASSERT_TRUE(chord("shift+Home", Qt::Key_Home, Qt::ShiftModifier));
    look(e, "shift+Home");
    ASSERT_TRUE(chord("End", Qt::Key_End, Qt::NoModifier));
    ASSERT_TRUE(chord("shift+End", Qt::Key_End, Qt::ShiftModifier));
    look(e, "End shift+End");
  }
  EXPECT_EQ(table,
            "medSubOP End: []\nmedSubOP shift+Home: [A]\nmedSubOP End shift+End: [A]\n"
            "medOrdProd End: []\nmedOrdProd shift+Home: [0000001001]\nmedOrdProd End shift+End: [0000001001]\n"
            "medCdFilial End: []\nmedCdFilial shift+Home: [0001]\nmedCdFilial End shift+End: [0001]\n");
  // Selected, the branch is replaced by what is typed.
  ASSERT_TRUE(PressKeys({QStringLiteral("2")}, {Qt::Key_2}));
  EXPECT_TRUE(QTest::qWaitFor([branch] { return branch->text() == QStringLiteral("2"); }, kWaitMs))
      << branch->text().toStdString();
}

TEST_F(WithdrawalTyped, TheOrderLookupOpensWithTheKeyboardInItsListAndItsTitlesWhole) {
  ASSERT_NO_FATAL_FAILURE(OpenScreen());
  auto* order = Find<QLineEdit>("medOrdProd");
  auto* sub_order = Find<QLineEdit>("medSubOP");
  auto* product = Find<QLineEdit>("edtNmProduto");
  ASSERT_NE(order, nullptr);
  ASSERT_NE(sub_order, nullptr);
  ASSERT_NE(product, nullptr);
  ASSERT_TRUE(FocusIs(order));
  // To the sub-order with Tab, where F9 opens the order lookup.
  ASSERT_TRUE(PressKeys({QStringLiteral("Tab")}, {Qt::Key_Tab}));
  ASSERT_TRUE(FocusIs(sub_order));

  // The lookup is modal: what happens in it runs from its event loop, on a
  // poll that acts once the list is up.
  QString focus_in_list, chosen_order, chosen_product;
  QStringList titles, clipped;
  ModalPoll poll([&] { return ShownChild<QTableView>("dbgPesquisa"); }, [&](QTableView* list) {
    if (!QTest::qWaitFor([list] { return QApplication::focusWidget() == list; }, 5000))
      ADD_FAILURE() << "the lookup's list never got the keyboard";
    focus_in_list = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("(nothing)");
    titles = Titles(*list);
    clipped = ClippedTitles(*list);
    if (list->model()->rowCount() < 2) {
      ADD_FAILURE() << "the lookup lists " << list->model()->rowCount() << " orders";
      QTest::keyClick(list, Qt::Key_Escape);
      return;
    }
    chosen_order = ColumnTexts(*list, QStringLiteral("Ordem Produção")).at(1);
    chosen_product = ColumnTexts(*list, QStringLiteral("Produto")).at(1);
    list->window()->grab().save(Png("e2e_order_lookup.png"), "PNG");
    // Down to the second order and Enter, without a click; the lookup's
    // loop ends once this returns to it.
    EXPECT_TRUE(PressKeys({QStringLiteral("Down"), QStringLiteral("Return")}, {Qt::Key_Down, Qt::Key_Return}));
    // Keys that did nothing leave the lookup open: Escape, so the test ends.
    QTimer::singleShot(2000, list, [list] {
      ADD_FAILURE() << "Down and Enter did not choose";
      QTest::keyClick(list, Qt::Key_Escape);
    });
  });
  ASSERT_TRUE(PressKeys({QStringLiteral("F9")}, {Qt::Key_F9}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return poll.closed(); }, kWaitMs));
  EXPECT_EQ(focus_in_list, QStringLiteral("dbgPesquisa"));
  EXPECT_EQ(titles.join(QLatin1Char('|')),
            QStringLiteral("Ordem Produção|Sub-OP|Produto|Data de Emissão|Plano de Produção|Sub-Lote|Req. Consolidada"));
  EXPECT_EQ(clipped, QStringList{});
  ASSERT_FALSE(chosen_order.isEmpty());
  EXPECT_EQ(order->text(), chosen_order);
  EXPECT_EQ(product->text(), chosen_product);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(WithdrawalTyped, TheHostsOrderChooserShowsTheOrdersAsTheOperatorReadsThem) {
  // Produção > module 59: the host's own order chooser, then the screen for the order.
  QAction* menu = Find<QAction>("mnuModulo59");
  ASSERT_NE(menu, nullptr);
  QString layout, table, focus;
  QStringList clipped;
  auto chooser_grid = [] {
    QWidget* chooser = QApplication::activeModalWidget();
    return chooser ? chooser->findChild<QTableView*>(QStringLiteral("grdOrdens")) : nullptr;
  };
  ModalPoll poll(chooser_grid, [&](QTableView* grid) {
    QWidget* chooser = QApplication::activeModalWidget();
    if (!QTest::qWaitFor([grid] { return QApplication::focusWidget() == grid; }, 5000))
      ADD_FAILURE() << "the chooser's list never got the keyboard";
    focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("(nothing)");
    layout = chooser->objectName() + QStringLiteral(" \"") + chooser->windowTitle() + QStringLiteral("\": ") +
             Titles(*grid).join(QLatin1Char('|'));
    const QAbstractItemModel* m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < m->columnCount(); ++c) cells << m->data(m->index(r, c)).toString();
      table += cells.join(QLatin1Char('|')) + QLatin1Char('\n');
    }
    clipped = ClippedTitles(*grid);
    chooser->grab().save(Png("e2e_order_chooser.png"), "PNG");
    // Down to the second order and Enter opens the screen for it.
    EXPECT_TRUE(PressKeys({QStringLiteral("Down"), QStringLiteral("Return")}, {Qt::Key_Down, Qt::Key_Return}));
    QTimer::singleShot(2000, chooser, [chooser] {
      ADD_FAILURE() << "Down and Enter did not choose";
      QTest::keyClick(chooser, Qt::Key_Escape);
    });
  });
  menu->trigger();
  ASSERT_TRUE(poll.looked()) << "no order chooser";
  EXPECT_EQ(focus, QStringLiteral("grdOrdens"));
  EXPECT_EQ(layout, QStringLiteral("frmEscolheOrdem \"Ordem Produção\": "
                                   "Ordem Produção|Sub-OP|Produto|Data de Emissão|Plano de Produção"));
  // The demo plant's open orders of branch 0001, issued days before today.
  auto day = [](int days) { return QDate::currentDate().addDays(days).toString(QStringLiteral("dd/MM/yyyy")); };
  EXPECT_EQ(table.toStdString(),
            (QStringLiteral("0000001002|A|ESMALTE SINTETICO BRANCO 3,6 L|%1|PL00000001\n"
                            "0000001001|A|BASE BRANCA ALQUIDICA (SEMI-AC|%2|PL00000001\n"
                            "0000001004|A|ESMALTE SINTETICO BRANCO 3,6 L|%3|PL00000001\n"
                            "0000001005|A|BASE BRANCA ALQUIDICA (SEMI-AC|%4|PL00000001\n"
                            "0000001006|A|ESMALTE SINTETICO BRANCO 3,6 L|%5|PL00000001\n")
                 .arg(day(-1), day(-2), day(-3), day(-4), day(-6)))
                .toStdString());
  EXPECT_EQ(clipped, QStringList{});
  // The screen opened for the chosen order, fixed by the host.
  ASSERT_TRUE(QTest::qWaitFor([this] { return Find<QWidget>("frmRetMan") != nullptr; }, kWaitMs));
  auto* order = Find<QLineEdit>("medOrdProd");
  auto* sub_order = Find<QLineEdit>("medSubOP");
  ASSERT_NE(order, nullptr);
  ASSERT_NE(sub_order, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([order] { return order->text() == QStringLiteral("0000001001"); }, kWaitMs))
      << order->text().toStdString();
  EXPECT_EQ(sub_order->text(), QStringLiteral("A"));
  EXPECT_TRUE(boxes_.empty());
}

TEST(OrderChooser, AListWithoutOneOfItsFieldsOffersNothing) {
  kit::DataPacket packet;
  for (const char* name : {"NRORDPROD", "NRSUBORDPROD", "DTGERORDPROD", "CDPLANPRODOP"})
    packet.fields.push_back({.name = name, .size = 10, .label = {}});
  packet.rows = {{kit::Variant("0000001001"), kit::Variant("A"), kit::Variant("16/12/2026"), kit::Variant("PL00000001")}};
  host::OrderChooser chooser(kit::ServerResult::Ok(kit::Variant(std::move(packet))), 59, false);
  auto* message = chooser.findChild<QLabel*>();
  auto* grid = chooser.findChild<QTableView*>(QStringLiteral("grdOrdens"));
  ASSERT_NE(message, nullptr);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(message->text(), QStringLiteral("A lista de ordens de produção do servidor não traz o campo NMPRODUTO."));
  EXPECT_EQ(grid->model()->rowCount(), 0);
  QPushButton* open = nullptr;
  for (QPushButton* b : chooser.findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("&Abrir")) open = b;
  ASSERT_NE(open, nullptr);
  EXPECT_FALSE(open->isEnabled());
  EXPECT_FALSE(chooser.request().order.has_value());
}

// The planned-input grid of a loaded order: names instead of codes, the
// info background, the check pictures; a click in the check cell marks the
// input and the picture turns. Screenshots before and after, to look at.
TEST_F(WithdrawalTyped, ThePlannedInputGridShowsNamesAndPicturesAndAClickMarks) {
  ASSERT_NO_FATAL_FAILURE(OpenScreen());
  ASSERT_NO_FATAL_FAILURE(OpenOrder());
  QTableView* inputs = inputs_;
  if (QApplication::activeWindow() == nullptr) host_->window().activateWindow();

  EXPECT_EQ(ColumnTexts(*inputs, QStringLiteral("Etapa de Produção")),
            (std::vector<QString>{QStringLiteral("PRE-DISPERSAO"), QStringLiteral("PRE-DISPERSAO"),
                                  QStringLiteral("MOAGEM E ACERTO"), QStringLiteral("MOAGEM E ACERTO")}))
      << Titles(*inputs).join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(ColumnTexts(*inputs, QStringLiteral("Produto")),
            (std::vector<QString>{QStringLiteral("RESINA ALQUIDICA MEDIA 60%"), QStringLiteral("DIOXIDO DE TITANIO RUTILO"),
                                  QStringLiteral("CARBONATO DE CALCIO PRECIPITADO"),
                                  QStringLiteral("AGUA DESMINERALIZADA")}));
  for (const char* title : {"Setor", "Centro de Custo", "Tp. Retirada"}) {
    const std::vector<QString> texts = ColumnTexts(*inputs, QString::fromUtf8(title));
    ASSERT_EQ(texts.size(), 4u) << title;
    for (const QString& t : texts) EXPECT_TRUE(t.size() > 4 && !t.at(0).isDigit()) << title << ": " << t.toStdString();
  }

  int check = -1;
  const QStringList titles = Titles(*inputs);
  for (int c = 0; c < titles.size(); ++c)
    if (titles[c] == QStringLiteral("4")) check = c;
  ASSERT_GE(check, 0) << titles.join(QLatin1Char('|')).toStdString();
  auto cell = [&](int row, int column) { return CellImage(*inputs, row, column); };
  // A cell of another row: the info background at its right end, past the text.
  const QImage phase = cell(1, check + 2);
  ASSERT_FALSE(phase.isNull());
  EXPECT_EQ(phase.pixelColor(phase.width() - 3, phase.height() / 2),
            inputs->palette().color(QPalette::ToolTipBase));

  // Into this run's folder (offscreen or each X11 variant), as every screenshot.
  auto save = [&](const char* name) {
    QApplication::processEvents();
    const QString png = Png(name);
    EXPECT_TRUE(inputs->window()->grab().save(png, "PNG")) << png.toStdString();
  };
  save("e2e_planned_input_grid.png");
  const QImage unmarked = cell(1, check);
  const QRect second = inputs->visualRect(inputs->model()->index(1, check));
  QTest::mouseClick(inputs->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return cell(1, check) != unmarked; }, kWaitMs)) << "the check picture stayed";
  // The first input's picture is still the empty box.
  EXPECT_EQ(cell(0, check), unmarked);
  save("e2e_planned_input_grid_marked.png");
  EXPECT_TRUE(boxes_.empty());
}


// An input added with the mouse and the keyboard: the server numbers it and
// proposes its lot items, the grid shows them, and deleting it takes it out
// of the database again. Screenshots of the grid with the new input.
TEST_F(WithdrawalTyped, AnInputAddedByKeyAndMouseGetsItsLotsAndIsDeletedAgain) {
  ASSERT_NO_FATAL_FAILURE(OpenScreen());
  ASSERT_NO_FATAL_FAILURE(OpenOrder());
  QTableView* inputs = inputs_;
  QTableView* lots = lots_;
  const std::string count_sql =
      "SELECT COUNT(*) FROM ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001'";
  ASSERT_EQ(server_.QueryValue(count_sql).AsInteger(), 4);

  auto click_cell = [&](int row, const char* title) { ClickCell(*inputs, row, title); };
  auto click = [&](const char* button) {
    auto* b = Find<QWidget>(button);
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    QApplication::processEvents();
  };

  // Insert: the new row starts in the stage of the first input.
  click_cell(0, "Qtde. Prevista");
  click("sbtIncluir");
  ASSERT_TRUE(QTest::qWaitFor([inputs] { return inputs->model()->rowCount() == 5; }, kWaitMs));
  const int row = 4;
  click_cell(row, "Produto");
  QTest::keyClicks(inputs, QStringLiteral("010010001"));
  click_cell(row, "Centro de Custo");
  QTest::keyClicks(inputs, QStringLiteral("100"));
  click_cell(row, "Qtde. Prevista");
  QTest::keyClicks(inputs, QStringLiteral("5"));
  click("sbtConfirmar");
  // Saved, reloaded, and the grid on the new input with the lots the server proposed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.QueryValue(count_sql).AsInteger() == 5; }, kWaitMs))
      << (boxes_.empty() ? std::string("no box") : boxes_.back());
  ASSERT_TRUE(QTest::qWaitFor([inputs] { return inputs->model()->rowCount() == 5; }, kWaitMs));
  EXPECT_EQ(ColumnTexts(*inputs, "Produto").size(), 5u);
  ASSERT_TRUE(QTest::qWaitFor([lots] { return lots->model()->rowCount() > 0; }, kWaitMs));
  const std::string number =
      server_.QueryValue("SELECT MAX(NRRETEST) FROM ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001'")
          .AsString();
  EXPECT_EQ(server_.QueryValue("SELECT QTPRERETPROD FROM ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRRETEST = '" +
                               number + "'")
                .AsFloat(),
            5.0);
  EXPECT_EQ(server_.QueryValue("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = '0001' AND NRRETEST = '" + number +
                               "'")
                .AsInteger(),
            lots->model()->rowCount());
  QApplication::processEvents();
  EXPECT_TRUE(inputs->window()->grab().save(Png("e2e_planned_input_added.png"), "PNG"));

  // Delete it again, answering the confirmation with its "Sim" button.
  std::vector<std::string> asked;
  host_->desktop().OnBoxShown = [&](QMessageBox& box) {
    asked.push_back(box.text().toStdString());
    QTimer::singleShot(0, &box, [&box] {
      for (QAbstractButton* b : box.buttons())
        if (b->text() == QStringLiteral("&Sim")) return b->click();
      box.reject();
    });
  };
  click("sbtExcluir");
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.QueryValue(count_sql).AsInteger() == 4; }, kWaitMs))
      << ::testing::PrintToString(asked);
  ASSERT_TRUE(QTest::qWaitFor([inputs] { return inputs->model()->rowCount() == 4; }, kWaitMs));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(server_.QueryValue("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDFILIAL = '0001' AND NRRETEST = '" + number +
                               "'")
                .AsInteger(),
            0);
  FailOnEveryBox();
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
