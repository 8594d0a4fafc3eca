// The windows a stock update opens when it did not simply succeed, over a
// real withdrawal screen against the real server: the test fills the screen's
// log, positions and products as the run does, opens each window through its
// Cria routine, and the scripted desktop plays the operator inside it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/data/dataset.h"
#include "kit/forms/report_model.h"
#include "kit/ui/decl/layout_dump.h"
#include "retman/update/update_forms.h"
#include "retman/update/update_results.h"
#include "kit/ui/keys.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;
using update::TfrmLancIrreg;
using update::TfrmLogAtuEst;
using update::TfrmRelProdRetIrr;

// Compared character for character with the dump of the open window, so a moved control, a changed
// caption or a lost final newline fails the test. The column's empty title is why the rendered
// grid starts with a blank line.
constexpr const char* kLogLayout = R"layout(TfrmLogAtuEst frmLogAtuEst bounds=280,235,720,330 caption="Inconsistências na Atualização do Estoque" screencenter
TPanel panBotoes parent=frmLogAtuEst align=Bottom bounds=0,292,720,38
TButtonFlat sbtConfirm parent=panBotoes bounds=628,5,84,28 caption="&Confirmar"
TButtonFlat sbtCancel parent=panBotoes bounds=390,5,84,28 caption="&Cancelar" hidden
TLabel lblCodigoTela parent=panBotoes bounds=8,12,80,15 caption="ZUL47301"
TNewDBGrid dbGeral parent=frmLogAtuEst bounds=8,8,704,276 color=clWindow options=dgTitles|dgIndicator|dgColLines|dgRowLines|dgRowSelect|dgAlwaysShowSelection readonly
TColumn DSERRO parent=dbGeral width=680 title=""
)layout";

// The order of the columns matters beyond the layout check: other tests address them by zero-based
// index. In the upper grid 2 is the name and 3 the planned quantity; in the lower one 2 is the
// lot, 4 the moved quantity and 5 the stock.
constexpr const char* kIrregLayout = R"layout(TfrmLancIrreg frmLancIrreg bounds=290,174,700,452 caption="Atenção" screencenter keypreview
TImage imgAtencao parent=frmLancIrreg bounds=10,12,32,32 picture="imgAtencao"
TLabel lblMensagem parent=frmLancIrreg bounds=50,6,642,45 caption="A confirmação da operação fará com que a posição de estoque de alguns itens se torne irregular." wordwrap
TLabel lblCodigoTela parent=frmLancIrreg bounds=620,6,70,15 caption="ZUL47306" hidden
TNewDBGrid DBSortGrid1 parent=frmLancIrreg bounds=8,56,684,150 color=clWindow options=dgTitles|dgIndicator|dgColumnResize|dgColLines|dgRowLines|dgRowSelect|dgAlwaysShowSelection readonly sortable
TColumn DSFILIAL parent=DBSortGrid1 width=160 title="Filial"
TColumn CDARVPROD parent=DBSortGrid1 width=100 title="Código"
TColumn NMPRODUTO parent=DBSortGrid1 width=270 title="Nome"
TColumn QTPREVISTA parent=DBSortGrid1 width=120 title="Qtde. Prevista" align=Right
TNewDBGrid DBSortGrid2 parent=frmLancIrreg bounds=8,214,684,190 color=clWindow options=dgTitles|dgIndicator|dgColumnResize|dgColLines|dgRowLines|dgRowSelect|dgAlwaysShowSelection readonly sortable
TColumn DSALMOXARIFADO parent=DBSortGrid2 width=150 title="Almoxarifado"
TColumn DSLOCALESTOQ parent=DBSortGrid2 width=120 title="Local Estoq."
TColumn NRLOTEESTQ parent=DBSortGrid2 width=90 title="Lote"
TColumn NRSUBLOTE parent=DBSortGrid2 width=56 title="Sub-Lote"
TColumn QTMOVIMENTADA parent=DBSortGrid2 width=115 title="Qtde. Movimentada" align=Right
TColumn QTESTOQDIA parent=DBSortGrid2 width=95 title="Qt.Estoque" align=Right
TButton btnOK parent=frmLancIrreg bounds=532,416,75,25 caption="&OK"
TButton btnVisualizar parent=frmLancIrreg bounds=616,416,75,25 caption="Visualizar"
)layout";

// One row of the upper grid. The strings are literals, so the struct can hold bare pointers
// without owning them.
struct Product {
  const char *filial, *arvore, *nome;
  double prevista;
  // Goes into CDPRODUTO and pairs the product with its positions, which carry the same code.
  // Neither grid has a column for it, so a wrong code shows up only as wrong rows in the lower
  // grid.
  const char* codigo;
};

// One row of the lower grid and one detail line of the report. Here produto is the tree code and
// the name joined by " - ", while Product keeps them apart.
struct Position {
  const char *filial, *produto, *almox, *local, *lote, *sublote;
  double estoque, prevista, movimentada;
  const char* codigo;
};

// What the server answered for an order whose update would leave three
// products irregular, in its own (unsorted) order.
const Product kProducts[] = {
    {"0001 - MATRIZ", "01.001.0001", "RESINA ALQUIDICA", 1234.5, "0000000101"},
    {"0001 - MATRIZ", "01.002.0003", "SOLVENTE XILOL", 80.25, "0000000102"},
    {"0002 - FILIAL SUL", "01.003.0007", "PIGMENTO BRANCO", 12, "0000000103"},
};

// The order is part of the test. The rows of product 0000000101 are scattered and its lots come as
// RA2406-010, RA2406-011, RA2405-099, so sorting by lot visibly moves the last one to the front.
// The second branch comes first, so the report has to reorder the branches.
const Position kPositions[] = {
    {"0002 - FILIAL SUL", "01.003.0007 - PIGMENTO BRANCO", "000002 - INSUMOS", "000010 - PRATELEIRA A", "PG2406-001",
     "0001", 5, 12, 7.5, "0000000103"},
    {"0001 - MATRIZ", "01.001.0001 - RESINA ALQUIDICA", "000001 - MATERIA-PRIMA", "000001 - TANQUE 1", "RA2406-010",
     "", 1000, 1234.5, 1200.125, "0000000101"},
    {"0001 - MATRIZ", "01.002.0003 - SOLVENTE XILOL", "000001 - MATERIA-PRIMA", "000003 - TAMBORES", "SX2406-003", "",
     60, 80.25, 80.25, "0000000102"},
    {"0001 - MATRIZ", "01.001.0001 - RESINA ALQUIDICA", "000001 - MATERIA-PRIMA", "000002 - TANQUE 2", "RA2406-011",
     "0002", 20, 1234.5, 30, "0000000101"},
    {"0001 - MATRIZ", "01.001.0001 - RESINA ALQUIDICA", "000001 - MATERIA-PRIMA", "000001 - TANQUE 1", "RA2405-099",
     "", 0, 1234.5, 4.375, "0000000101"},
};

// A report as lines: kind, then the text or the cells.
std::string Describe(const kit::ReportModel& m) {
  // Pages are run together without a mark of their own; a page break can be seen only by the
  // footer and the heading that follows it.
  std::string out;
  for (const kit::ReportPage& p : m.pages)
    for (const kit::ReportLine& l : p.lines) {
      switch (l.kind) {
        case kit::ReportLine::Kind::Title: out += "T " + l.text; break;
        case kit::ReportLine::Kind::Subtitle: out += "S " + l.text; break;
        // The level is written out so that nesting can be checked: G0 is the branch and G1 the
        // product within it.
        case kit::ReportLine::Kind::Group: out += "G" + std::to_string(l.level) + " " + l.text; break;
        case kit::ReportLine::Kind::Footer: out += "F " + l.text; break;
        case kit::ReportLine::Kind::Header:
        case kit::ReportLine::Kind::Detail: {
          out += l.kind == kit::ReportLine::Kind::Header ? "H" : "D";
          // The separator goes before the cell, even an empty one, so a missing sub-lot keeps its
          // place: "RA2406-010", "" and "1.200,13" give " | RA2406-010 |  | 1.200,13".
          for (const std::string& c : l.cells) out += " | " + c;
          break;
        }
      }
      out += "\n";
    }
  return out;
}

// Fixture that starts the withdrawal screen and fills its datasets by hand. A test fills the data
// first, then registers what the operator does in the window, and then opens it, because the
// opening call runs the whole modal session before it returns.
class UpdateWindowsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the screen
    // without checking that it started.
    ASSERT_TRUE(Start(Variant()));
  }

  ScreenContext& ctx() { return screen().Context(); }

  // Leaves the dataset active and empty whichever state it was in, so a fill replaces the earlier
  // rows instead of adding to them. The log test relies on this when it fills the log a second
  // time.
  static void Open(kit::ClientDataSet& ds) {
    if (ds.Active()) ds.EmptyDataSet();
    else ds.CreateDataSet();
  }

  // The log, as the server's packet leaves it.
  void FillLog(const std::vector<std::string>& lines) {
    // These are the screen's own datasets, the ones the Cria routines read, so what is written
    // here is what the window shows.
    kit::ClientDataSet& log = *ctx().cdsLogErro;
    Open(log);
    for (const std::string& l : lines) {
      log.Append();
      log.FieldByName("DSERRO").SetAsString(l);
      log.Post();
    }
  }

  // The positions and products, as the run loads them from its answer.
  void FillIrregular() {
    kit::ClientDataSet& pos = *ctx().cdsIrregEst;
    Open(pos);
    for (const Position& p : kPositions) {
      pos.Append();
      pos.FieldByName("DSFILIAL").SetAsString(p.filial);
      pos.FieldByName("DSPRODUTO").SetAsString(p.produto);
      pos.FieldByName("DSALMOXARIFADO").SetAsString(p.almox);
      pos.FieldByName("DSLOCALESTOQ").SetAsString(p.local);
      pos.FieldByName("NRLOTEESTQ").SetAsString(p.lote);
      pos.FieldByName("NRSUBLOTE").SetAsString(p.sublote);
      pos.FieldByName("QTESTOQDIA").SetAsFloat(p.estoque);
      pos.FieldByName("QTPREVISTA").SetAsFloat(p.prevista);
      pos.FieldByName("QTMOVIMENTADA").SetAsFloat(p.movimentada);
      pos.FieldByName("IDPRODUTO").SetAsString("S");
      // The same code is written to the products below; it has to match for a position to appear
      // under its product.
      pos.FieldByName("CDPRODUTO").SetAsString(p.codigo);
      pos.Post();
    }
    kit::ClientDataSet& prod = *ctx().cdsProdIrreg;
    // Refilled together with the positions, so that the two sets of codes stay in step.
    Open(prod);
    for (const Product& p : kProducts) {
      prod.Append();
      prod.FieldByName("DSFILIAL").SetAsString(p.filial);
      prod.FieldByName("CDARVPROD").SetAsString(p.arvore);
      prod.FieldByName("NMPRODUTO").SetAsString(p.nome);
      prod.FieldByName("QTPREVISTA").SetAsFloat(p.prevista);
      prod.FieldByName("CDPRODUTO").SetAsString(p.codigo);
      prod.Post();
    }
  }

  // The withdrawal screen's decimal places for quantities.
  void SetCasas(int places) {
    kit::ClientDataSet& p = *ctx().cdsParamMaf;
    // The parameter row must already be there, since Edit changes the current record and does not
    // add one. A failed ASSERT here leaves only this helper; the test itself goes on.
    ASSERT_TRUE(p.Active());
    ASSERT_FALSE(p.IsEmpty());
    p.Edit();
    p.FieldByName("NRCASASRET").SetAsInteger(places);
    p.Post();
  }

  // Opens the irregular-stock window over the screen and runs `gestures` in
  // it; closes it with OK when the gestures left it open.
  void Irregular(const std::function<void(TfrmLancIrreg&)>& gestures) {
    // Proves that the window really opened. Without it, expectations inside the gestures could be
    // skipped and the test would still pass.
    bool ran = false;
    // Has to be registered before the Dispatch below, which does not come back until the window is
    // closed. The handler captures locals by reference, which is sound because it runs within that
    // call.
    desk().OnModal("frmLancIrreg", [&](kit::Form& f) {
      auto& w = dynamic_cast<TfrmLancIrreg&>(f);
      ran = true;
      gestures(w);
      // A zero result means the window is still open. This also covers an ASSERT that fails inside
      // the gestures: it returns from that lambda alone, and the window still gets closed.
      if (w.ModalResult() == 0) app().Click(*w.btnOK);
    });
    // The order number passed here comes back in the report's subtitle, "Ordem de Produção:
    // 0000000300".
    EXPECT_TRUE(app().Dispatch([&] { update::CriaLancIrreg("0000000300", screen()); }));
    EXPECT_TRUE(ran);
  }
};

TEST_F(UpdateWindowsTest, TheLogShowsEveryRefusedItemUnderABlankTitleAndConfirmCloses) {
  const std::vector<std::string> lines = {
      "Lote BB2406-051 com análise vencida em 01/12/2025",
      "Produto 01.002.0003 com data de validade vencida",
      "Quantidade devolvida deve ser menor ou igual a quantidade retirada.",
  };
  FillLog(lines);
  // Drops what starting the screen wrote, so the transcript can be compared whole with the
  // window's single line.
  desk().ClearTranscript();
  std::string layout, grid;
  TfrmLogAtuEst* shown = nullptr;
  desk().OnModal("frmLogAtuEst", [&](kit::Form& f) {
    auto& w = dynamic_cast<TfrmLogAtuEst&>(f);
    // Kept only to show that the handler ran. The window is gone by the time this is checked, so
    // the pointer is compared with null and must not be dereferenced.
    shown = &w;
    layout = kit::LayoutDump(w);
    // Rendered while the window is open, because the grid goes away with it; the text is compared
    // after the close.
    grid = w.dbGeral->RenderText();
    EXPECT_EQ(desk().CurrentCursor(), kit::Cursor::Default);
    app().Click(w.Get<kit::TButtonFlat>("sbtConfirm"));
    EXPECT_EQ(w.ModalResult(), kit::mrOk);
  });
  ASSERT_TRUE(app().Dispatch([&] { update::CriaLogAtuEst(ctx()); }));
  EXPECT_EQ(layout, kLogLayout);
  // The first line is the title row, blank here. After it, ">" marks the current row and two
  // spaces mark the others.
  EXPECT_EQ(grid,
            "\n"
            "> Lote BB2406-051 com análise vencida em 01/12/2025\n"
            "  Produto 01.002.0003 com data de validade vencida\n"
            "  Quantidade devolvida deve ser menor ou igual a quantidade retirada.\n");
  EXPECT_EQ(desk().Lines(), std::vector<std::string>{"form: Inconsistências na Atualização do Estoque"});
  // Gone once closed; the screen's log is the run's and stays as it was.
  for (kit::Form* f : app().Forms()) EXPECT_NE(f->Name(), "frmLogAtuEst");
  EXPECT_EQ(ctx().cdsLogErro->RecordCount(), 3);
  ASSERT_NE(shown, nullptr);

  // The next run's log opens a new window with only its own lines.
  FillLog({"A soma das qtde. devolvidas deve ser menor ou igual a soma das qtde. retiradas."});
  // Reuses grid, so the comparison below sees the second window's text. A line left over from the
  // first log would appear in it.
  desk().OnModal("frmLogAtuEst", [&](kit::Form& f) {
    grid = dynamic_cast<TfrmLogAtuEst&>(f).dbGeral->RenderText();
    app().Click(f.Get<kit::TButtonFlat>("sbtConfirm"));
  });
  ASSERT_TRUE(app().Dispatch([&] { update::CriaLogAtuEst(ctx()); }));
  EXPECT_EQ(grid, "\n> A soma das qtde. devolvidas deve ser menor ou igual a soma das qtde. retiradas.\n");
  EXPECT_EQ(desk().Failures(), std::vector<std::string>{});
}

TEST_F(UpdateWindowsTest, TheIrregularWindowListsTheProductsAndThePositionsOfTheFirst) {
  FillIrregular();
  // Set before the window opens. With three places 1234.5 reads 1.234,500 and 0 reads 0,000.
  SetCasas(3);
  desk().ClearTranscript();
  std::string layout, upper, lower, mask;
  Irregular([&](TfrmLancIrreg& w) {
    layout = kit::LayoutDump(w);
    upper = w.DBSortGrid1->RenderText();
    lower = w.DBSortGrid2->RenderText();
    mask = w.cdsProdIrregular->FieldByName("CDARVPROD").EditMask();
  });
  EXPECT_EQ(layout, kIrregLayout);
  EXPECT_EQ(upper,
            "  Filial | Código | Nome | Qtde. Prevista\n"
            "> 0001 - MATRIZ | 01.001.0001 | RESINA ALQUIDICA | 1.234,500\n"
            "  0001 - MATRIZ | 01.002.0003 | SOLVENTE XILOL | 80,250\n"
            "  0002 - FILIAL SUL | 01.003.0007 | PIGMENTO BRANCO | 12,000\n");
  // Three of the five positions carry the first product's code, 0000000101, and they keep the
  // order in which they were appended: lots 010, 011 and 099.
  EXPECT_EQ(lower,
            "  Almoxarifado | Local Estoq. | Lote | Sub-Lote | Qtde. Movimentada | Qt.Estoque\n"
            "> 000001 - MATERIA-PRIMA | 000001 - TANQUE 1 | RA2406-010 |  | 1.200,125 | 1.000,000\n"
            "  000001 - MATERIA-PRIMA | 000002 - TANQUE 2 | RA2406-011 | 0002 | 30,000 | 20,000\n"
            "  000001 - MATERIA-PRIMA | 000001 - TANQUE 1 | RA2405-099 |  | 4,375 | 0,000\n");
  // Checked first because two empty masks would also be equal, and the next comparison would then
  // prove nothing.
  EXPECT_FALSE(mask.empty());
  EXPECT_EQ(mask, host_.DBPict(0));
  EXPECT_EQ(desk().Lines(), std::vector<std::string>{"form: Atenção"});
  // The window worked on copies: the screen's positions are neither filtered nor moved.
  EXPECT_FALSE(ctx().cdsIrregEst->Filtered());
  // Five is the full count of positions, although the window's lower grid listed three.
  EXPECT_EQ(ctx().cdsIrregEst->RecordCount(), 5);
  for (kit::Form* f : app().Forms()) EXPECT_NE(f->Name(), "frmLancIrreg");
  EXPECT_EQ(desk().Failures(), std::vector<std::string>{});
}

// The lower grid follows the product the operator selects above.
TEST_F(UpdateWindowsTest, SelectingAnotherProductShowsOnlyItsPositions) {
  struct Case {
    int row;  // clicked in the upper grid
    std::vector<std::string> lots;
  };
  // Row 1 comes last on purpose. The window opens on the first product, so clicking it at the
  // start would change nothing; at the end it shows that the three lots come back after other
  // products were selected.
  const Case cases[] = {
      {2, {"SX2406-003"}},
      {3, {"PG2406-001"}},
      {1, {"RA2406-010", "RA2406-011", "RA2405-099"}},
  };
  FillIrregular();
  Irregular([&](TfrmLancIrreg& w) {
    for (const Case& c : cases) {
      // The click takes the column before the row, while DisplayText below takes the row before
      // the column. Rows count from 1 and columns from 0.
      ASSERT_TRUE(app().GridCellClick(*w.DBSortGrid1, 1, c.row));
      std::vector<std::string> lots;
      for (int r = 1; r <= w.DBSortGrid2->RowCount(); ++r) lots.push_back(w.DBSortGrid2->DisplayText(r, 2));
      EXPECT_EQ(lots, c.lots) << "row " << c.row;
      // After a change of product the lower grid must stand on its first position, not on the
      // place it had in the previous list.
      EXPECT_EQ(w.cdsIrregEstoque->RecNo(), 1) << "row " << c.row;
    }
  });
}

// Clicking a title orders that grid by the column; the positions still
// follow the product under the cursor, wherever it moved.
TEST_F(UpdateWindowsTest, TitleClicksSortEitherGrid) {
  FillIrregular();
  std::string upper, lower;
  Irregular([&](TfrmLancIrreg& w) {
    // Moves off the first product before sorting, so the cursor is on a record that the sort will
    // shift: SOLVENTE XILOL goes from row 2 to row 3.
    ASSERT_TRUE(app().GridCellClick(*w.DBSortGrid1, 0, 2));  // SOLVENTE XILOL
    ASSERT_TRUE(app().GridTitleClick(*w.DBSortGrid1, 2));    // by name
    // Sorted by name the rows are PIGMENTO, RESINA, SOLVENTE, so the same row numbers now mean
    // other products. The next click ends on RESINA ALQUIDICA, the one with three lots to sort.
    ASSERT_TRUE(app().GridCellClick(*w.DBSortGrid1, 0, 1));  // now PIGMENTO BRANCO
    ASSERT_TRUE(app().GridCellClick(*w.DBSortGrid1, 0, 2));  // RESINA ALQUIDICA
    ASSERT_TRUE(app().GridTitleClick(*w.DBSortGrid2, 2));    // by lot
    upper = w.DBSortGrid1->RenderText();
    lower = w.DBSortGrid2->RenderText();
    EXPECT_EQ(w.DBSortGrid1->SortedIndex(), 2);
    EXPECT_EQ(w.DBSortGrid2->SortedIndex(), 2);
  });
  EXPECT_EQ(upper,
            "  Filial | Código | Nome | Qtde. Prevista\n"
            "  0002 - FILIAL SUL | 01.003.0007 | PIGMENTO BRANCO | 12,000\n"
            "> 0001 - MATRIZ | 01.001.0001 | RESINA ALQUIDICA | 1.234,500\n"
            "  0001 - MATRIZ | 01.002.0003 | SOLVENTE XILOL | 80,250\n");
  // The two leading spaces matter: the lot that sorts first is not the current row, so the sort
  // reordered the rows without moving the cursor to the top.
  EXPECT_NE(lower.find("  000001 - MATERIA-PRIMA | 000001 - TANQUE 1 | RA2405-099 |"), std::string::npos) << lower;
  EXPECT_LT(lower.find("RA2405-099"), lower.find("RA2406-010"));
  EXPECT_LT(lower.find("RA2406-010"), lower.find("RA2406-011"));
  // SX2406-003 belongs to SOLVENTE XILOL, selected earlier; it must not linger once the cursor is
  // on another product.
  EXPECT_EQ(lower.find("SX2406"), std::string::npos);
}

// The quantities take the screen's decimal places, whatever the layouts say.
TEST_F(UpdateWindowsTest, QuantitiesShowTheScreensDecimalPlaces) {
  struct Case {
    int places;
    std::string prevista, movimentada, estoque;
  };
  // The first case also pins the rounding. 1200.125 is exact in binary, so at two places it is a
  // true tie, and 1.200,13 means it goes up; rounding ties to the even digit would give 1.200,12.
  const Case cases[] = {
      {2, "1.234,50", "1.200,13", "1.000,00"},
      {4, "1.234,5000", "1.200,1250", "1.000,0000"},
      {6, "1.234,500000", "1.200,125000", "1.000,000000"},
  };
  // One fill serves the three windows, since each works on copies and leaves the screen's rows as
  // they were.
  FillIrregular();
  for (const Case& c : cases) {
    // Changed between openings, so each window has to take the value in force when it opens and
    // not one kept from the window before.
    SetCasas(c.places);
    Irregular([&](TfrmLancIrreg& w) {
      EXPECT_EQ(w.DBSortGrid1->DisplayText(1, 3), c.prevista) << c.places;
      EXPECT_EQ(w.DBSortGrid2->DisplayText(1, 4), c.movimentada) << c.places;
      EXPECT_EQ(w.DBSortGrid2->DisplayText(1, 5), c.estoque) << c.places;
    });
  }
}

// Enter and Escape close the window wherever the focus is, and open nothing.
TEST_F(UpdateWindowsTest, EnterAndEscapeCloseFromAnyControl) {
  FillIrregular();
  // Two keys on four controls open eight windows. The telling case is Enter on btnVisualizar,
  // where a focused button would normally take the key and open the report.
  for (kit::Key key : {kit::vk::Return, kit::vk::Escape})
    for (const char* control : {"DBSortGrid1", "DBSortGrid2", "btnVisualizar", "btnOK"}) {
      SCOPED_TRACE(control);
      desk().ClearTranscript();
      // Starts at a value other than mrOk, so if the gestures stop before reading the result the
      // check below fails.
      int result = -1;
      Irregular([&](TfrmLancIrreg& w) {
        ASSERT_TRUE(app().FocusControl(w.Get<kit::WinControl>(control)));
        ASSERT_TRUE(app().PressKey(key));
        // Read here, inside the gestures. Irregular clicks OK on a window still open, so a later
        // reading could show mrOk even if the key had done nothing.
        result = w.ModalResult();
      });
      EXPECT_EQ(result, kit::mrOk) << key;
      EXPECT_EQ(desk().Lines(), std::vector<std::string>{"form: Atenção"}) << key;
      EXPECT_TRUE(desk().Reports().empty()) << key;
    }
}

TEST_F(UpdateWindowsTest, VisualizarReportsEveryPositionByBranchAndProductInTheOperatorsFormats) {
  FillIrregular();
  SetCasas(2);
  desk().ClearTranscript();
  std::string layout_code;
  std::vector<std::string> report_lines;
  Irregular([&](TfrmLancIrreg& w) {
    ASSERT_EQ(w.DBSortGrid2->RowCount(), 3);  // the first product's positions only
    // Registered from inside the first window's handler and before the click on btnVisualizar,
    // because that click runs the report window modally on top of this one.
    desk().OnModal("frmRelProdRetIrr", [&](kit::Form& f) {
      auto& rel = dynamic_cast<TfrmRelProdRetIrr&>(f);
      EXPECT_EQ(rel.Caption(), "Relatório Produtos Estoque Irregular");
      // Branch and then product is the order the report's groups need: rows of one group must be
      // adjacent, or its heading would be repeated.
      EXPECT_EQ(rel.cdsIrregEstoque->IndexFieldNames(), "DSFILIAL;DSPRODUTO");
      layout_code = rel.lblCodigoTela->Caption();
      // Short pages split five positions over two pages. The first takes three heading lines,
      // seven lines of groups and details, and the footer; the second branch starts the next page.
      rel.SetLinesPerPage(12);
      app().Click(rel.Get<kit::TButtonFlat>("sbtVisualizar"));
      // Previewing and printing each add a model to the desk's reports, which is why two are
      // expected below. The window stays open for both until sbtFechar ends it.
      app().Click(rel.Get<kit::TButtonFlat>("sbtImprimir"));
      app().Click(rel.Get<kit::TButtonFlat>("sbtFechar"));
    });
    ASSERT_TRUE(app().Click(*w.btnVisualizar));
    // Zero means not closed: the report's own closing must not end the window beneath it.
    EXPECT_EQ(w.ModalResult(), 0);  // back in the irregular-stock window
    EXPECT_EQ(w.DBSortGrid2->RowCount(), 3);
  });
  EXPECT_EQ(layout_code, "ZUL47307");
  EXPECT_EQ(desk().Lines(), (std::vector<std::string>{"form: Atenção", "form: Relatório Produtos Estoque Irregular",
                                                       "report: Relatório Produtos Estoque Irregular",
                                                       "print: Relatório Produtos Estoque Irregular"}));
  // Fatal, because the lines below index the first and second reports.
  ASSERT_EQ(desk().Reports().size(), 2u);
  const kit::ReportModel& report = desk().Reports()[0];
  EXPECT_EQ(report.code, "ZUL4730");
  // The report covers the five positions, while the grid it was opened from showed the three of
  // the selected product.
  EXPECT_EQ(report.detail_count, 5);
  // Kept as a separate string because each page repeats it, column titles included.
  const std::string heading =
      "T Relatório Produtos Estoque Irregular\n"
      "S Ordem de Produção: 0000000300\n"
      "H | Almoxarifado | Local Estoq. | Lote | Sub-Lote | Qtde. Movimentada | Qt.Estoque\n";
  // Within a product the lots keep their appended order, 010, 011, 099, since the index stops at
  // the product. At two places 1200.125 prints as 1.200,13 and 4.375 as 4,38, the same rounding as
  // in the grids.
  EXPECT_EQ(Describe(report),
            heading +
                "G0 Filial: 0001 - MATRIZ\n"
                "G1 Produto: 01.001.0001 - RESINA ALQUIDICA\n"
                "D | 000001 - MATERIA-PRIMA | 000001 - TANQUE 1 | RA2406-010 |  | 1.200,13 | 1.000,00\n"
                "D | 000001 - MATERIA-PRIMA | 000002 - TANQUE 2 | RA2406-011 | 0002 | 30,00 | 20,00\n"
                "D | 000001 - MATERIA-PRIMA | 000001 - TANQUE 1 | RA2405-099 |  | 4,38 | 0,00\n"
                "G1 Produto: 01.002.0003 - SOLVENTE XILOL\n"
                "D | 000001 - MATERIA-PRIMA | 000003 - TAMBORES | SX2406-003 |  | 80,25 | 60,00\n"
                "F ZUL4730 - Página 1 de 2\n" +
                heading +
                "G0 Filial: 0002 - FILIAL SUL\n"
                "G1 Produto: 01.003.0007 - PIGMENTO BRANCO\n"
                "D | 000002 - INSUMOS | 000010 - PRATELEIRA A | PG2406-001 | 0001 | 7,50 | 5,00\n"
                "F ZUL4730 - Página 2 de 2\n");
  // The printed text, as a printer without graphics would show it.
  const std::string text = report.Text();
  EXPECT_NE(text.find("Filial: 0001 - MATRIZ\n  Produto: 01.001.0001 - RESINA ALQUIDICA\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ZUL4730 - Página 2 de 2"), std::string::npos) << text;
  // The printed report must match the previewed one line for line.
  EXPECT_EQ(Describe(desk().Reports()[1]), Describe(report));
  EXPECT_EQ(desk().Failures(), std::vector<std::string>{});
}

// A window that does not publish the positions cannot be the origin: the
// operator reads why and no window is left behind.
TEST_F(UpdateWindowsTest, AnOriginWithoutTheDatasetsIsRefusedByName) {
  // A plain form with none of the screen's datasets, so the search for cdsIrregEst fails on it.
  kit::Form& other = app().CreateForm<kit::Form>("frmOutra");
  // Queues the reply to this exact message before the call that raises it. The text names both the
  // form and the component.
  desk().Answer("A janela frmOutra não publica o componente cdsIrregEst.", kit::mrOk);
  EXPECT_FALSE(app().Dispatch([&] { update::CriaLancIrreg("0000000300", other); }));
  // No reply left over means the message really was shown and answered; the false result above
  // would not prove that by itself.
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  for (kit::Form* f : app().Forms()) EXPECT_NE(f->Name(), "frmLancIrreg");
  EXPECT_EQ(desk().Failures(), std::vector<std::string>{});
}

}  // namespace
}  // namespace retman
