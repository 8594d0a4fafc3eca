// The planned-input grid as the operator meets it: what each cell shows
// (colours, names for codes, pictures), which keys and columns take typing,
// which checks leaving a column runs, what every command allows in each
// state, and marking inputs for the stock update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/data/abort.h"
#include "kit/ui/colors.h"
#include "kit/ui/keys.h"
#include "retman/inputs/grid.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;

// ---- column exit: which check runs, by the list's state and the column left

// A recording stand-in for the planned-input validations.
struct Recorder {
  // The checks run so far, in order, with the boolean argument spelled out, so a comparison sees
  // the argument as well as the name.
  std::vector<std::string> calls;
  // Each closure holds this recorder's address, so the recorder must outlive the returned checks.
  // Every check gets a closure, even AbreInsumoEtapa, so that an unexpected call is recorded
  // instead of passing unnoticed.
  inputs::ColumnChecks Checks() {
    inputs::ColumnChecks c;
    c.Vd_EtapaProd = [this](bool r) { calls.push_back(std::string("Vd_EtapaProd(") + (r ? "True" : "False") + ")"); };
    c.Vd_ProdPadrao = [this](bool r) { calls.push_back(std::string("Vd_ProdPadrao(") + (r ? "True" : "False") + ")"); };
    c.Vd_Setor = [this] { calls.push_back("Vd_Setor"); };
    c.Vd_CentCust = [this] { calls.push_back("Vd_CentCust"); };
    c.Vd_TipoReti = [this] { calls.push_back("Vd_TipoReti"); };
    c.AbreInsumoEtapa = [this] { calls.push_back("AbreInsumoEtapa"); };
    return c;
  }
};

// Runs the nine columns in each of the three states and collects the results in one text, so a
// missing call and an extra one both fail. Of the 27 runs, eight call a check: three in edit and
// five in insert. The stage and the product are checked in insert alone, and AbreInsumoEtapa is
// not expected from leaving any of these columns.
TEST(PlannedInputColumnExit, EachColumnRunsItsCheckOnlyInItsStates) {
  const std::vector<std::string> fields = {"IDCHECK", "CDETAPAPROD", "DSFASE", "CDARVPROD", "QTPRERETPROD",
                                           "VRPROPORINSU", "CDSETOR", "CDCENTCUST", "CDTIPORETI"};
  std::string table;
  for (auto [name, state] : {std::pair{"browse", kit::DataSetState::Browse}, {"edit", kit::DataSetState::Edit},
                             {"insert", kit::DataSetState::Insert}}) {
    table += std::string(name) + ":";
    for (const std::string& f : fields) {
      // A new recorder for each column ties every recorded call to the field just left; a shared
      // one would repeat the earlier calls.
      Recorder r;
      // The state and the field name are passed in directly, so the rule is tested with neither a
      // grid nor a dataset.
      inputs::RunColumnExitCheck(r.Checks(), state, f);
      for (const std::string& call : r.calls) table += " " + f + "->" + call;
    }
    table += "\n";
  }
  // Each call brings its own leading blank, so a state that runs nothing ends right after its
  // colon, as the browse line does.
  EXPECT_EQ(
      "browse:\n"
      "edit: CDSETOR->Vd_Setor CDCENTCUST->Vd_CentCust CDTIPORETI->Vd_TipoReti\n"
      "insert: CDETAPAPROD->Vd_EtapaProd(False) CDARVPROD->Vd_ProdPadrao(False) CDSETOR->Vd_Setor "
      "CDCENTCUST->Vd_CentCust CDTIPORETI->Vd_TipoReti\n",
      table);
}

// Insert is the state in which all five of these columns have a check to run, so each of them
// meets a check that is not set. The exit must pass over it without throwing.
TEST(PlannedInputColumnExit, NoChecksConnectedRunNothing) {
  for (const char* f : {"CDETAPAPROD", "CDARVPROD", "CDSETOR", "CDCENTCUST", "CDTIPORETI"})
    EXPECT_NO_THROW(inputs::RunColumnExitCheck({}, kit::DataSetState::Insert, f)) << f;
}

// ---- the grid in the screen

class GridTest : public ScreenTest {
 protected:
  // Loads an order with the branch left empty. The list is read here, so a test that needs other
  // data changes the database before this call. A failed ASSERT in this helper returns from the
  // helper and does not end the calling test.
  void Open(const char* order) {
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("", order, "A");
  }
  TfrmRetMan& s() { return screen(); }
  kit::TNewDBGrid& grid() { return *s().dbgPadrao; }
  kit::ClientDataSet& ip() { return *s().Context().cdsInsuPrev; }
  // Looks the position up by field name, so the tests do not depend on the order of the columns.
  int Col(const char* field) { return grid().ColumnIndex(field); }

  // Every visible cell as "text {background font picture}", one row a line.
  std::string Painted() {
    std::string out;
    // Grid rows count from 1 and columns from 0, hence the different loop bounds.
    for (int r = 1; r <= grid().RowCount(); ++r) {
      std::string line;
      for (int c = 0; c < grid().ColumnCount(); ++c) {
        // Hidden columns are left out, so a column's appearing or disappearing changes the text as
        // much as a wrong colour does.
        if (!grid().Columns(c).Visible()) continue;
        const kit::CellPaint p = grid().GetCellPaint(r, c);
        // An empty cell still adds its braces, so the line is empty before the first visible cell
        // and at no later one. That keeps the separators right even though the check cell has no
        // text.
        if (!line.empty()) line += " | ";
        line += p.text + " {" + kit::ColorName(p.background) + " " + kit::ColorName(p.font_color);
        // The picture is written when there is one: a plain cell gives two words in the braces, a
        // cell with a picture three.
        if (!p.image.empty()) line += " " + p.image;
        line += "}";
      }
      out += line + "\n";
    }
    return out;
  }
  // The commands of the planned inputs, as the tool bar shows them.
  std::string Commands() {
    // Gives one word per button, with + for enabled and - for disabled. Both prefixes, sbt and
    // btp, have three letters, so substr(3) turns sbtIncluir into "Incluir+ ". Each entry ends in
    // a blank, so the expected texts must end in one too.
    std::string out;
    for (const char* b : {"sbtIncluir", "sbtAlterar", "sbtExcluir", "sbtProcurar", "sbtVerificar", "sbtConfirmar",
                          "sbtCancelar", "sbtAtualEstoq", "sbtAltDtLanc", "btpProporcao", "sbtTrocaProdutos",
                          "sbtConsProd", "sbtCodBarras", "sbtHeranca", "sbtEvolEstq"}) {
      out += std::string(b).substr(3) + (s().Get<kit::TButtonFlat>(b).Enabled() ? "+ " : "- ");
    }
    return out;
  }
  // Joins each row's mark with the screen's own counter, as in "S N N N count 1", so the two
  // cannot drift apart unnoticed. The rows are read by number, which avoids walking the list and
  // setting off what a move to another record would do.
  std::string Marks() {
    std::string out;
    const kit::Field& check = ip().FieldByName("IDCHECK");
    for (int r = 1; r <= ip().RecordCount(); ++r) out += ip().ValueAt(r, check).AsString() + " ";
    return out + "count " + std::to_string(vars().inContCheck);
  }
};

// Given to the scripted desktop as the message to answer, so it has to match the text the screen
// shows.
constexpr const char* kNoMovement = "Quantidade movimentada deve ser informada.";

// Order 1001 lists 0000000100 (one withdrawal), 0000000101 (a withdrawal and
// a return), 0000000102 (no lot item) and the water 0000000104.
constexpr const char* kOrder = "WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001' AND CDPRODUTO = ";

// Gives the four inputs four different situations and compares the whole grid at once. The resin
// is both posted and weighed and comes out olive, while the carbonate, weighed alone, is green:
// being weighed does not decide the colour of a posted input.
TEST_F(GridTest, CellsShowNamesColoursByStateAndPictures) {
  // The resin posted and weighed, the titanium's water flag set (updated),
  // the carbonate weighed but open, the water as the seed left it.
  server_.Exec(std::string("UPDATE ITRETIRADAEST SET NRLANCESTQ = '0000000099', IDPESPRODRET = 'S' ") + kOrder +
               "'0000000100'");
  // The flag is set on an input that is not water and has no launch number. It is enough to show
  // imgOk and the inactive colour.
  server_.Exec(std::string("UPDATE ITRETIRADAEST SET IDAGUARETIRADA = 'S' ") + kOrder + "'0000000101'");
  // Weighing alone changes the font colour; the picture stays imgUnCheck because the input is
  // still open.
  server_.Exec(std::string("UPDATE ITRETIRADAEST SET IDPESPRODRET = 'S' ") + kOrder + "'0000000102'");
  Open("1001");
  // Fixes which cell is painted as selected. The grid opens on the check column, so without this
  // the clHighlight background would not be on the product cell of row 1.
  grid().SetSelectedField("CDARVPROD");
  // The stage, product, sector, cost centre and type cells show names instead of codes, and the
  // quantity has three decimals after a comma, so 450 reads "450,000". The selected product cell
  // in row 1 changes its background and keeps the olive font of its posted row.
  EXPECT_EQ(
      " {clInfoBk clOlive imgOk} | PRE-DISPERSAO {clInfoBk clOlive} | FASE 1 - DISPERSAO {clInfoBk clOlive} | "
      "RESINA ALQUIDICA MEDIA 60% {clHighlight clOlive} | KG {clInfoBk clOlive} | 450,000 {clInfoBk clOlive} | "
      "FABRICACAO {clInfoBk clOlive} | PRODUCAO DE TINTAS {clInfoBk clOlive} | RETIRADA PARA PRODUCAO {clInfoBk clOlive}\n"
      " {clInfoBk clInactiveCaption imgOk} | PRE-DISPERSAO {clInfoBk clInactiveCaption} | "
      "FASE 1 - DISPERSAO {clInfoBk clInactiveCaption} | DIOXIDO DE TITANIO RUTILO {clInfoBk clInactiveCaption} | "
      "KG {clInfoBk clInactiveCaption} | 250,000 {clInfoBk clInactiveCaption} | FABRICACAO {clInfoBk clInactiveCaption} | "
      "PRODUCAO DE TINTAS {clInfoBk clInactiveCaption} | RETIRADA PARA PRODUCAO {clInfoBk clInactiveCaption}\n"
      " {clInfoBk clGreen imgUnCheck} | MOAGEM E ACERTO {clInfoBk clGreen} | FASE 2 - MOAGEM {clInfoBk clGreen} | "
      "CARBONATO DE CALCIO PRECIPITADO {clInfoBk clGreen} | KG {clInfoBk clGreen} | 200,000 {clInfoBk clGreen} | "
      "FABRICACAO {clInfoBk clGreen} | PRODUCAO DE TINTAS {clInfoBk clGreen} | RETIRADA PARA PRODUCAO {clInfoBk clGreen}\n"
      " {clInfoBk clWindowText imgUnCheck} | MOAGEM E ACERTO {clInfoBk clWindowText} | "
      "FASE 2 - MOAGEM {clInfoBk clWindowText} | AGUA DESMINERALIZADA {clInfoBk clWindowText} | L {clInfoBk clWindowText} | "
      "100,000 {clInfoBk clWindowText} | FABRICACAO {clInfoBk clWindowText} | PRODUCAO DE TINTAS {clInfoBk clWindowText} | "
      "RETIRADA PARA PRODUCAO {clInfoBk clWindowText}\n",
      Painted());
  // The selected cell of an open, weighed input is written in highlight text.
  ASSERT_TRUE(app().GridCellClick(grid(), Col("CDARVPROD"), 3));
  // Compare row 1 above: its selected cell kept olive, while this open input gives up its green
  // for the highlight text colour.
  EXPECT_EQ(grid().GetCellPaint(3, Col("CDARVPROD")).font_color, kit::clHighlightText);
  EXPECT_EQ(grid().GetCellPaint(3, Col("CDARVPROD")).background, kit::clHighlight);
  // Text offsets: 3 from the left and top; the quantity right-aligned; the
  // pictures 2 (check) and 4 (calculation) from the left.
  const kit::CellPaint quantity = grid().GetCellPaint(1, Col("QTPRERETPROD"));
  EXPECT_EQ(quantity.alignment, kit::Alignment::Right);
  EXPECT_EQ(quantity.text_left, 3);
  EXPECT_EQ(quantity.text_top, 3);
  EXPECT_EQ(grid().GetCellPaint(1, Col("IDCHECK")).text_left, 2);
  // This column is hidden here, so Painted leaves it out; its paint can still be asked for
  // directly.
  const kit::CellPaint calc = grid().GetCellPaint(1, Col("IDCALC"));
  EXPECT_EQ(calc.image, "imgCalcQtd");
  EXPECT_EQ(calc.text_left, 4);
}

// Loads order 2001 of branch 0002 itself, because Open passes an empty branch. The carbonate is
// posted but its stock has not been evolved, so it must differ both from an open input
// (imgUnCheck) and from a finished one (imgOk).
TEST_F(GridTest, APostedInputAwaitingTheStockEvolutionShowsNotOk) {
  ASSERT_TRUE(Start(Variant()));
  LoadOrder("0002", "2001", "A");
  std::string checks;
  for (int r = 1; r <= grid().RowCount(); ++r)
    checks += ip().ValueAt(r, ip().FieldByName("CDPRODUTO")).AsString() + " " +
              grid().GetCellPaint(r, Col("IDCHECK")).image + "\n";
  EXPECT_EQ(checks,
            "0000000100 imgUnCheck\n0000000101 imgUnCheck\n0000000102 imgNaoOk\n0000000104 imgUnCheck\n");
}

// Describes six properties of the screen in one text and takes it before, during and after an
// insert. All six change on entering the insert and all six must return when it is cancelled; one
// left behind would leave the operator with a locked filter or an editable saved quantity.
TEST_F(GridTest, InsertingShowsCodesButtonsAndLocksTheLotGridAndTheFilter) {
  Open("1001");
  kit::Column& stage = *grid().ColumnByField("CDETAPAPROD");
  kit::Column& product = *grid().ColumnByField("CDARVPROD");
  kit::Column& quantity = *grid().ColumnByField("QTPRERETPROD");
  // The columns are held by reference and read again at each call, so the text gives their present
  // state.
  auto state = [&] {
    return std::string(s().dbgInsuReq->Enabled() ? "lots+ " : "lots- ") +
           (stage.ButtonStyle() == kit::ColumnButtonStyle::Ellipsis ? "stage... " : "stage ") +
           (product.ButtonStyle() == kit::ColumnButtonStyle::Ellipsis ? "product... " : "product ") +
           (quantity.ReadOnly() ? "qty-ro " : "qty ") +
           (ip().FieldByName("DTRETPROD").ReadOnly() ? "date-ro " : "date ") +
           (s().medOrdProd->Enabled() ? "filter+" : "filter-");
  };
  EXPECT_EQ(state(), "lots+ stage product qty-ro date-ro filter+");
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtIncluir")));
  EXPECT_EQ(state(), "lots- stage... product... qty date filter-");
  // The new input starts in the stage of the input it was inserted from.
  EXPECT_EQ(grid().DisplayText(grid().Row(), Col("CDETAPAPROD")), "PRE-DISPERSAO");
  // A saved input shows imgCalcQtd in this column; the record being inserted must show no picture.
  EXPECT_EQ(grid().GetCellPaint(grid().Row(), Col("IDCALC")).image, "");
  // Cancelling asks for confirmation, so the Yes is queued before the click that opens the
  // question.
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtCancelar")));
  EXPECT_EQ(state(), "lots+ stage product qty-ro date-ro filter+");
}

// Posts the first input by giving it a launch number and leaves the second open, then compares the
// three columns' buttons on both rows. The order is the same, so the difference comes from the
// input.
TEST_F(GridTest, SectorCostCentreAndTypeOfferTheirListsOnlyForAnOpenInputInProduction) {
  server_.Exec(std::string("UPDATE ITRETIRADAEST SET NRLANCESTQ = '0000000099' ") + kOrder + "'0000000100'");
  Open("1001");
  auto buttons = [&] {
    std::string out;
    for (const char* f : {"CDSETOR", "CDCENTCUST", "CDTIPORETI"})
      out += grid().ColumnByField(f)->ButtonStyle() == kit::ColumnButtonStyle::Ellipsis ? "... " : "- ";
    return out;
  };
  // The first input is posted.
  ASSERT_TRUE(app().GridCellClick(grid(), Col("DSFASE"), 1));
  // The focus goes to the lot grid and back so that the buttons are read after the grid has been
  // entered on this row.
  ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  ASSERT_TRUE(app().FocusControl(grid()));
  EXPECT_EQ(buttons(), "- - - ");
  ASSERT_TRUE(app().GridCellClick(grid(), Col("DSFASE"), 2));
  ASSERT_TRUE(app().FocusControl(*s().dbgInsuReq));
  ASSERT_TRUE(app().FocusControl(grid()));
  EXPECT_EQ(buttons(), "... ... ... ");
}

// The grid's dgEditing option is switched as the selection moves between columns, so each reading
// follows a move.
TEST_F(GridTest, ColumnsTakeTypingByColumnAndQuantityIsOffWhenWeighingClosesTheOrder) {
  Open("1001");
  auto editing_in = [&](const char* field) {
    // The move runs through Dispatch, as an event of the application would, and must end without
    // being stopped.
    EXPECT_TRUE(app().Dispatch([&] { grid().MoveToColumn(Col(field)); }));
    return grid().HasOption(kit::dgEditing);
  };
  EXPECT_TRUE(editing_in("CDSETOR"));
  EXPECT_FALSE(editing_in("IDCHECK"));
  EXPECT_TRUE(editing_in("QTPRERETPROD"));
  // The parameter is changed in the screen's own dataset, not in the database, so the new value
  // counts without reopening the order.
  s().Context().cdsParaman->Edit();
  s().Context().cdsParaman->FieldByName("IDUTBALCWTFECHOP").SetAsString("S");
  s().Context().cdsParaman->Post();
  // The selection still stands in the quantity column from the last reading. Going to the sector
  // first makes the next call a real move, and shows that the parameter leaves other columns
  // alone.
  EXPECT_TRUE(editing_in("CDSETOR"));
  EXPECT_FALSE(editing_in("QTPRERETPROD"));
}

// One typing case: the command that opens the record, the column, the keys sent and the text that
// must remain. An empty editor text means that the column took none of the keys.
struct TypingCase {
  const char* name;
  // Lets the test framework print the case by its name instead of dumping the bytes of the struct.
  friend void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }
  const char* command;  // "sbtIncluir", "sbtAlterar"
  int row;              // 0: the new record
  const char* field;
  const char* typed;
  const char* editor;  // what the cell's editor holds afterwards
};

class TypingTest : public GridTest, public ::testing::WithParamInterface<TypingCase> {};

// Opens a record with the case's command, types into one column and reads the cell's editor. With
// "12a,5x" in the quantity, the letters are dropped and "12,5" remains.
TEST_P(TypingTest, OnlyTheCharactersTheColumnTakesReachTheCell) {
  const TypingCase& c = GetParam();
  // The proportion column shows with recalculation, which also forbids
  // inserting; only the changes need it.
  if (std::string(c.command) == "sbtAlterar")
    server_.Exec("UPDATE PARAMAN SET IDRECALCINSUMO = 'S' WHERE CDFILIAL = '0001'");
  Open("1001");
  // Row 0 needs no click because Insert creates the record; the other cases first select the saved
  // row that the change will open.
  if (c.row) {
    ASSERT_TRUE(app().GridCellClick(grid(), Col("DSFASE"), c.row));
  }
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>(c.command)));
  // The button was clicked last, so the grid takes the focus again before any key is sent.
  ASSERT_TRUE(app().FocusControl(grid()));
  grid().SetSelectedField(c.field);
  app().TypeText(c.typed);
  EXPECT_EQ(grid().EditorText(), c.editor);
  // Both an insert and a change are given up here, so nothing typed is saved.
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtCancelar")));
}

// The same column appears with a new and with a saved record because the state decides: the stage
// takes "10" in an insert and nothing in a change. For the proportion it is the input that
// decides: row 1, a raw material, keeps "7,5" of "7,5%", while row 4, the water, refuses even the
// digit. The case names become test names, so they may hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Grid, TypingTest,
    ::testing::Values(
        TypingCase{"QuantityTakesDigitsAndTheComma", "sbtIncluir", 0, "QTPRERETPROD", "12a,5x", "12,5"},
        TypingCase{"QuantityOfASavedInputTakesNothing", "sbtAlterar", 1, "QTPRERETPROD", "12", ""},
        TypingCase{"StageOfASavedInputTakesNothing", "sbtAlterar", 1, "CDETAPAPROD", "10", ""},
        TypingCase{"ProductOfASavedInputTakesNothing", "sbtAlterar", 1, "CDARVPROD", "01", ""},
        TypingCase{"StageOfANewInputTakesTyping", "sbtIncluir", 0, "CDETAPAPROD", "10", "10"},
        TypingCase{"ProportionOfARawMaterial", "sbtAlterar", 1, "VRPROPORINSU", "7,5%", "7,5"},
        TypingCase{"ProportionOfWaterTakesNothing", "sbtAlterar", 4, "VRPROPORINSU", "7\b", ""}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

// Follows two keys whose meaning depends on the record's state. Delete in the product column drops
// a change without asking, but in an insert it must not cancel the new record. Alt+PageDown
// reaches the lot grid from a browsing list and not from an edit.
TEST_F(GridTest, DeleteInAnInsertOnlyColumnCancelsAnEditAndAltPageDownGoesToTheLotGrid) {
  Open("1001");
  kit::TButtonFlat& alter = s().Get<kit::TButtonFlat>("sbtAlterar");
  ASSERT_TRUE(app().Click(alter));
  ASSERT_EQ(ip().State(), kit::DataSetState::Edit);
  grid().SetSelectedField("CDARVPROD");
  app().PressKey(kit::vk::Delete);
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
  // No box was shown: unlike the cancel button, this way out asks nothing.
  EXPECT_EQ(desk().BoxTexts(), std::vector<std::string>{});
  // While inserting, Delete is the editor's.
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtIncluir")));
  grid().SetSelectedField("CDARVPROD");
  app().PressKey(kit::vk::Delete);
  EXPECT_EQ(ip().State(), kit::DataSetState::Insert);
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtCancelar")));
  // With the record in edit the lot grid is not reached.
  ASSERT_TRUE(app().FocusControl(grid()));
  ASSERT_TRUE(app().Click(alter));
  app().PressKey(kit::vk::Next, kit::kAlt);
  EXPECT_EQ(s().ActiveControl(), &grid());
  // The key is the grid's own paging then.
  if (ip().State() != kit::DataSetState::Browse) {
    // The Yes is queued when there is still something to cancel. In browse the cancel button is
    // disabled and the answer would stay unused.
    desk().Answer(kit::mrYes);
    ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtCancelar")));
  }
  ASSERT_TRUE(app().FocusControl(grid()));
  ASSERT_TRUE(app().PressKey(kit::vk::Next, kit::kAlt));
  EXPECT_EQ(s().ActiveControl(), s().dbgInsuReq);
}

// Connects a sector check that stops by throwing, then leaves the column once while browsing and
// once while editing. The first Tab must not reach the check; the second must run it once and keep
// the selection where it was.
TEST_F(GridTest, ExitingAColumnRunsTheConnectedCheckAndAStopKeepsTheColumn) {
  Open("1001");
  std::vector<std::string> calls;
  inputs::ColumnChecks checks;
  checks.Vd_Setor = [&] {
    calls.push_back("Vd_Setor");
    // Abort ends the column change partway, which is how a failed check keeps the operator in the
    // column.
    throw kit::Abort();
  };
  // Just the sector check is set; the others stay unconnected, which the exit has to tolerate.
  s().InputsGrid().SetColumnChecks(checks);
  grid().SetSelectedField("CDSETOR");
  // Browsing: no check.
  ASSERT_TRUE(app().PressKey(kit::vk::Tab));
  EXPECT_EQ(calls, std::vector<std::string>{});
  // The Tab above was let through and moved the selection, so the sector is selected again before
  // the record is opened.
  grid().SetSelectedField("CDSETOR");
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtAlterar")));
  ASSERT_TRUE(app().FocusControl(grid()));
  grid().SetSelectedField("CDSETOR");
  app().PressKey(kit::vk::Tab);
  EXPECT_EQ(calls, std::vector<std::string>{"Vd_Setor"});
  EXPECT_EQ(grid().SelectedField()->FieldName(), "CDSETOR");
  // The stop refuses the move alone: the record stays in edit with what was typed.
  EXPECT_EQ(ip().State(), kit::DataSetState::Edit);
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtCancelar")));
}

// ---- commands in each state

TEST_F(GridTest, CommandsFollowTheListTheMarksAndTheOrder) {
  // Starts with no marks: posting and the launch date are off and deleting is on. One mark
  // reverses all three.
  Open("1001");
  EXPECT_EQ(Commands(),
            "Incluir+ Alterar+ Excluir+ Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq- AltDtLanc- Proporcao- "
            "TrocaProdutos+ ConsProd+ CodBarras+ Heranca+ EvolEstq- ");
  ASSERT_TRUE(app().GridCellClick(grid(), Col("IDCHECK"), 1));
  // Confirms that the click really marked the input, since the commands compared next depend on
  // it.
  ASSERT_EQ(vars().inContCheck, 1);
  EXPECT_EQ(Commands(),
            "Incluir+ Alterar+ Excluir- Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq+ AltDtLanc+ Proporcao- "
            "TrocaProdutos+ ConsProd+ CodBarras+ Heranca+ EvolEstq- ");
  // The second input is not marked, yet nothing is deleted while any mark stands.
  ASSERT_TRUE(app().GridCellClick(grid(), Col("DSFASE"), 2));
  EXPECT_EQ(Commands(),
            "Incluir+ Alterar+ Excluir- Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq+ AltDtLanc+ Proporcao- "
            "TrocaProdutos+ ConsProd+ CodBarras+ Heranca+ EvolEstq- ");
  // The mark from before still stands, yet during an insert confirm and cancel are the two
  // commands left on.
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtIncluir")));
  EXPECT_EQ(Commands(),
            "Incluir- Alterar- Excluir- Procurar- Verificar- Confirmar+ Cancelar+ AtualEstoq- AltDtLanc- Proporcao- "
            "TrocaProdutos- ConsProd- CodBarras- Heranca- EvolEstq- ");
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtCancelar")));
  // The reload of the list forgets the marks.
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtVerificar")));
  // With the count back at zero the commands match those of the freshly opened order, deleting
  // included.
  EXPECT_EQ(vars().inContCheck, 0);
  EXPECT_EQ(Commands(),
            "Incluir+ Alterar+ Excluir+ Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq- AltDtLanc- Proporcao- "
            "TrocaProdutos+ ConsProd+ CodBarras+ Heranca+ EvolEstq- ");
}

// One order and the full command text expected for it; the order's situation or link is what
// varies.
struct OrderCase {
  const char* name;
  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
  const char* order;
  const char* commands;
};

class OrderCommandsTest : public GridTest, public ::testing::WithParamInterface<OrderCase> {};

// Runs the same steps on four orders, so the differences in the commands come from the orders
// themselves.
TEST_P(OrderCommandsTest, TheOrdersSituationAndLinkDecide) {
  server_.Exec("UPDATE PARAMAN SET IDRECALCINSUMO = 'S' WHERE CDFILIAL = '0001'");
  Open(GetParam().order);
  // Marked where marking is possible.
  app().GridCellClick(grid(), Col("IDCHECK"), 4);
  // The click's result is not asserted because some of these orders take no mark. The text tells
  // which: for the planned order "Excluir+" shows that no mark was counted, while for the
  // consolidated requisition "Excluir-" with "AtualEstoq-" shows a mark that counts against
  // deleting and still does not enable posting.
  EXPECT_EQ(Commands(), GetParam().commands);
}

INSTANTIATE_TEST_SUITE_P(
    Grid, OrderCommandsTest,
    ::testing::Values(
        // In production, the water marked: posting allowed, recalculation not.
        OrderCase{"InProduction", "1001",
                  "Incluir+ Alterar+ Excluir- Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq+ AltDtLanc+ "
                  "Proporcao- TrocaProdutos+ ConsProd+ CodBarras+ Heranca+ EvolEstq- "},
        // Planned: nothing is altered or marked; an open input may go.
        OrderCase{"Planned", "1002",
                  "Incluir+ Alterar- Excluir+ Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq- AltDtLanc- "
                  "Proporcao- TrocaProdutos- ConsProd+ CodBarras+ Heranca+ EvolEstq- "},
        // Closed: only looking.
        OrderCase{"Closed", "1003",
                  "Incluir- Alterar- Excluir- Procurar+ Verificar- Confirmar- Cancelar- AtualEstoq- AltDtLanc- "
                  "Proporcao- TrocaProdutos- ConsProd+ CodBarras+ Heranca+ EvolEstq- "},
        // A consolidated requisition posts elsewhere: the marks do not enable posting.
        OrderCase{"ConsolidatedRequisition", "1005",
                  "Incluir+ Alterar+ Excluir- Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq- AltDtLanc- "
                  "Proporcao- TrocaProdutos+ ConsProd+ CodBarras+ Heranca+ EvolEstq- "}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// ---- marking

TEST_F(GridTest, MarkingOneAndUnmarkingItChangesOnlyTheListAndTheCount) {
  Open("1001");
  // Taken before the first click, so the later comparison counts just the changes that marking
  // makes.
  const std::int64_t changes = ip().ChangeCount();
  ASSERT_TRUE(app().GridCellClick(grid(), Col("IDCHECK"), 1));
  EXPECT_EQ(Marks(), "S N N N count 1");
  EXPECT_EQ(grid().GetCellPaint(1, Col("IDCHECK")).image, "imgCheck");
  EXPECT_EQ(desk().BoxTexts(), std::vector<std::string>{});
  // The mark is written into the record, but the list must be browsing again afterwards, or the
  // commands would behave as in an edit.
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
  ASSERT_TRUE(app().GridCellClick(grid(), Col("IDCHECK"), 1));
  EXPECT_EQ(Marks(), "N N N N count 0");
  EXPECT_EQ(grid().GetCellPaint(1, Col("IDCHECK")).image, "imgUnCheck");
  // The marks are changes of the list only (one changed row): nothing was saved.
  EXPECT_EQ(ip().ChangeCount(), changes + 1);
  // A click on another column marks nothing.
  ASSERT_TRUE(app().GridCellClick(grid(), Col("DSFASE"), 2));
  EXPECT_EQ(Marks(), "N N N N count 0");
  // Space in the check column is the same click.
  ASSERT_TRUE(app().GridCellClick(grid(), Col("IDCHECK"), 2));
  EXPECT_EQ(Marks(), "N S N N count 1");
  ASSERT_TRUE(app().PressKey(kit::vk::Space));
  EXPECT_EQ(Marks(), "N N N N count 0");
}

// Reaches the check column without the mouse and makes sure that Space toggles the mark there
// instead of opening the cell's editor.
TEST_F(GridTest, SpaceInTheColumnTheGridOpensOnMarksWithoutStartingAnEdit) {
  // No click: the order loaded and the grid entered from the keyboard, on
  // the check column it starts in.
  Open("1001");
  ASSERT_EQ(grid().SelectedColumn()->FieldName(), "IDCHECK");
  // Three presses mark, unmark and mark again. The odd number leaves one mark standing for the
  // commands compared below.
  for (const char* marks : {"S N N N count 1", "N N N N count 0", "S N N N count 1"}) {
    ASSERT_TRUE(app().PressKey(kit::vk::Space));
    EXPECT_EQ(Marks(), marks);
    EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
    EXPECT_FALSE(grid().EditorMode());
  }
  // Nor does a typed letter or F2 open the check cell.
  ASSERT_TRUE(app().TypeText("x"));
  ASSERT_TRUE(app().PressKey(kit::vk::F2));
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
  EXPECT_FALSE(grid().EditorMode());
  // These are the commands that a mark made by a click gives, so both ways lead to the same state.
  EXPECT_EQ(Commands(),
            "Incluir+ Alterar+ Excluir- Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq+ AltDtLanc+ Proporcao- "
            "TrocaProdutos+ ConsProd+ CodBarras+ Heranca+ EvolEstq- ");
  EXPECT_EQ(desk().BoxTexts(), std::vector<std::string>{});
}

// Row 3 is the carbonate, which has no lot item. Marking it must fail with a message and leave
// neither a mark nor an open record. The test then saves a change, to prove that the refusal did
// not leave the list cut off from the server.
TEST_F(GridTest, AnInputWithoutMovementIsRefusedAndTheHandlersComeBack) {
  Open("1001");
  desk().Answer(kNoMovement, kit::mrOk);
  // The message stops the click, so the result is false, unlike a click where marking is simply
  // not offered.
  EXPECT_FALSE(app().GridCellClick(grid(), Col("IDCHECK"), 3));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(Marks(), "N N N N count 0");
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
  // The list's own handlers are back: a change goes to the server.
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtAlterar")));
  // The first 24 characters reach just short of the end of "Excluir", so the states of insert and
  // change are compared and no others.
  EXPECT_EQ(Commands().substr(0, 24), "Incluir- Alterar- Exclui");
  // The keys are read from the current record while it is open, so the later query finds the very
  // row that was changed.
  const std::string keys = "WHERE CDFILIAL = '0001' AND NRRETEST = '" + ip().FieldByName("NRRETEST").AsString() +
                           "' AND NRSEQRETPROD = '" + ip().FieldByName("NRSEQRETPROD").AsString() + "'";
  // Set through the field, since the quantity column of a saved input takes no typing.
  ip().FieldByName("QTPRERETPROD").SetAsFloat(201);
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtConfirmar")));
  // Read from the database and not from the list, which would show 201 even if nothing had been
  // sent.
  EXPECT_EQ(server_.QueryValue("SELECT QTPRERETPROD FROM ITRETIRADAEST " + keys).AsFloat(), 201.0);
  // Water needs no movement.
  ASSERT_TRUE(app().GridCellClick(grid(), Col("IDCHECK"), 4));
  EXPECT_EQ(Marks(), "N N N S count 1");
}

// Both clicks succeed and simply have no effect: here marking is not offered, so there is no
// message to answer. The cell goes on showing that the input is posted.
TEST_F(GridTest, NothingIsMarkedWhereMarkingIsNotAllowed) {
  Open("1003");  // closed, its inputs posted
  ASSERT_TRUE(app().GridCellClick(grid(), Col("IDCHECK"), 1));
  ASSERT_TRUE(app().GridTitleClick(grid(), Col("IDCHECK")));
  EXPECT_EQ(Marks(), "N N N N count 0");
  EXPECT_EQ(grid().GetCellPaint(1, Col("IDCHECK")).image, "imgOk");
}

TEST_F(GridTest, TheTitleMarksWhatTheServerGrantsAndUnmarksAllLocally) {
  Open("1001");
  // The number of lock changes so far. It must rise while the lock itself is off at the end, which
  // shows that repainting was held back and then released.
  const int locks = desk().RepaintLockChanges();
  ASSERT_TRUE(app().GridTitleClick(grid(), Col("IDCHECK")));
  // The carbonate in row 3 has no movement and is left out; the other three are marked, and the
  // count follows.
  EXPECT_EQ(Marks(), "S S N S count 3");
  EXPECT_FALSE(desk().RepaintLocked());
  EXPECT_GT(desk().RepaintLockChanges(), locks);
  EXPECT_EQ(Commands(),
            "Incluir+ Alterar+ Excluir- Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq+ AltDtLanc+ Proporcao- "
            "TrocaProdutos+ ConsProd+ CodBarras+ Heranca+ EvolEstq- ");
  // Unmarking all asks no one and leaves the list browsing; walking the
  // list loads no lot items.
  const int lots = s().Context().cdsLotItRetiEst->RecordCount();
  // The current input has one lot item, while the second has two and the third none. The count is
  // compared again after the walk over all of them.
  ASSERT_EQ(lots, 1);
  ASSERT_TRUE(app().GridTitleClick(grid(), Col("IDCHECK")));
  EXPECT_EQ(Marks(), "N N N N count 0");
  EXPECT_EQ(s().Context().cdsLotItRetiEst->RecordCount(), lots);
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
  EXPECT_EQ(Commands(),
            "Incluir+ Alterar+ Excluir+ Procurar+ Verificar+ Confirmar- Cancelar- AtualEstoq- AltDtLanc- Proporcao- "
            "TrocaProdutos+ ConsProd+ CodBarras+ Heranca+ EvolEstq- ");
  // Ctrl+Space in the check column is the title's click.
  grid().SetSelectedField("IDCHECK");
  ASSERT_TRUE(app().PressKey(kit::vk::Space, kit::kCtrl));
  EXPECT_EQ(Marks(), "S S N S count 3");
  // Another column's title, or a record being typed, marks nothing.
  ASSERT_TRUE(app().GridTitleClick(grid(), Col("DSFASE")));
  EXPECT_EQ(Marks(), "S S N S count 3");
}

// The title click must neither post nor cancel the record being typed, and must leave the count at
// zero.
TEST_F(GridTest, ATitleClickWhileInsertingDoesNothing) {
  Open("1001");
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtIncluir")));
  ASSERT_TRUE(app().GridTitleClick(grid(), Col("IDCHECK")));
  EXPECT_EQ(ip().State(), kit::DataSetState::Insert);
  EXPECT_EQ(vars().inContCheck, 0);
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtCancelar")));
}

// The order is closed in the database after the screen has read it, so the screen still offers
// marking and the refusal comes from the server. All that was set aside for the marking has to be
// restored on this path too.
TEST_F(GridTest, ARefusedMarkAllLeavesTheListTheCountAndTheHandlers) {
  Open("1001");
  // Another operator closed the order meanwhile.
  server_.Exec("UPDATE ORDPRODUCAO SET IDSITORDPROD = '3' WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001'");
  // Answers whatever box comes; its text is compared afterwards.
  desk().Answer(kit::mrOk);
  // The click itself still succeeds: the refusal is shown and dealt with inside it, where marking
  // a single input without movement ends in false.
  ASSERT_TRUE(app().GridTitleClick(grid(), Col("IDCHECK")));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(desk().BoxTexts(),
            std::vector<std::string>{
                "Operação não permitida: MarcaItem: a ordem de produção 0000001001A não está em produção"});
  // A refusal marks no input at all, not even those before the one named or counted first.
  EXPECT_EQ(Marks(), "N N N N count 0");
  EXPECT_FALSE(desk().RepaintLocked());
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
  // The state change is attached again: an insert locks the lot grid.
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtIncluir")));
  // The lot grid is locked by the list's state change, so this holds if that handler was attached
  // again after the refusal.
  EXPECT_FALSE(s().dbgInsuReq->Enabled());
  desk().Answer(kit::mrYes);
  ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtCancelar")));
}

}  // namespace
}  // namespace retman
