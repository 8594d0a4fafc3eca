// The planned-input checks as the screen runs them against the real server and
// database: each refusal text, codes brought to width, names copied into the
// record, the three product rules and the authorisation of an input the
// process does not plan, the withdrawal type against the lot items and its
// related products, the lot item's kind and launch-date window, the grid's
// lookup lists, and every host-database query text on SQLite.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kit/query/adoib_query.h"
#include "kit/routines/pesquisa.h"
#include "retman/inputs/queries.h"
#include "screen_fixture.h"

namespace retman {
namespace {

using kit::Variant;

// Whole days, so a launch date is written as kP plus an offset: kP + 3 is three days after
// processing.
constexpr double kP = 46000;  // the host's processing date (TestHost)

// Runs single checks on a record prepared by hand, without going through a save. A test usually
// opens the order, starts a blank input, sets the fields and selected column that matter, and
// passes the check to Expect, which compares what the operator would see.
class ChecksTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Both settings are made before Open starts the screen. The picture gives product codes the
    // form 2-3-4 digits, as in 01.002.0001.
    server_.Exec("UPDATE PARAMAN SET IDALTERARETI = 'S' WHERE CDFILIAL = '0001'");
    host_.SetProductPicture("99.999.9999");
  }
  // Runs before the base class closes the screen, since a record left in edit would bring up a
  // question that no answer is queued for. The form is null in tests that never open it, such as
  // those of the query texts.
  void TearDown() override {
    // Whatever a test left in edit is dropped without the closing question.
    if (TfrmRetMan* f = RetManModule::Of(app()).frmRetMan()) {
      // Cancels on the datasets and not through sbtCancelar, which would ask for confirmation.
      app().Dispatch([f] {
        f->Context().cdsInsuPrev->Cancel();
        f->Context().cdsLotItRetiEst->Cancel();
      });
    }
    ScreenTest::TearDown();
  }
  // The operator and password must be in place before Start, because the permissions the product
  // check depends on are those of the operator who opens the screen. DEMO holds the
  // unplanned-input permission; JOAO does not.
  void Open(const std::string& op = "DEMO", const std::string& password = "demo123") {
    host_.operador = op;
    kit::SetSessionPassword(op, password);
    ASSERT_TRUE(Start(Variant()));
    LoadOrder("", "1001", "A");
  }
  TfrmRetMan& s() { return screen(); }
  ScreenContext& ctx() { return screen().Context(); }
  inputs::PlannedInputValidations& checks() { return screen().Checks(); }
  kit::ClientDataSet& ip() { return *ctx().cdsInsuPrev; }
  // A new input with none of the defaults a new record gets (stage, sector,
  // type), so each check starts from a blank field.
  void NewInput() {
    // The order matters: the insert fills in the defaults, and they are cleared afterwards. The
    // dataset stays in insert, with the product and cost centre untouched.
    ASSERT_TRUE(app().Click(s().Get<kit::TButtonFlat>("sbtIncluir")));
    ASSERT_EQ(ip().State(), kit::DataSetState::Insert);
    for (const char* f : {"CDETAPAPROD", "NMETAPAPROD", "CDSETOR", "NMSETOR", "CDTIPORETI", "NMTIPORETI"})
      ip().FieldByName(f).Clear();
  }
  void Set(const char* field, const std::string& value) { ip().FieldByName(field).SetAsString(value); }
  // Null comes back as the word "null", so that expected records can tell an empty field from
  // empty text.
  std::string Get(const char* field) {
    const kit::Field& f = ip().FieldByName(field);
    return f.IsNull() ? "null" : f.AsString();
  }
  // The named fields of the planned input as "A=a B=b".
  std::string Record(std::initializer_list<const char*> fields) {
    std::string out;
    for (const char* f : fields) out += std::string(out.empty() ? "" : " ") + f + "=" + Get(f);
    return out;
  }
  // A refused check moves the selection to the field at fault. Tests therefore select some other
  // column first; otherwise Selected() would match even if the check had not moved it. The
  // selected column also decides whether the unplanned-product question is asked and which list
  // opens.
  void Select(const char* field) { s().dbgPadrao->SetSelectedField(field); }
  std::string Selected() {
    kit::Field* f = s().dbgPadrao->SelectedField();
    return f ? f->FieldName() : "";
  }
  // Runs `check` as one input of the operator; an expected refusal text
  // must be shown and stop it, none must pass without any box.
  void Expect(const std::function<void()>& check, const std::string& refusal) {
    // Drops earlier boxes, so the empty transcript expected of a passing check covers this run
    // alone.
    desk().ClearTranscript();
    if (refusal.empty()) {
      EXPECT_TRUE(app().Dispatch(check));
      EXPECT_EQ(desk().BoxTexts(), std::vector<std::string>{});
    } else {
      // The answer is bound to the refusal text. The check must both stop the dispatch and use up
      // the answer, which rules out a silent stop as well as a box that lets the check go on.
      desk().Answer(refusal, kit::mrOk);
      EXPECT_FALSE(app().Dispatch(check));
      EXPECT_EQ(desk().PendingAnswers(), 0u);
    }
  }
  // The next pick list: records its caption and rows (visible columns, "|"
  // between them), then chooses row `recno`.
  void PickRow(int recno, std::string& seen) {
    // This registers a handler that runs when the list opens later. It writes into `seen` by
    // reference, so the caller's string must still exist then. Row numbers start at 1: row 2 of
    // the stage list is 0000000020.
    desk().OnModal("TfrmPesquisa", [this, recno, &seen](kit::Form& f) {
      auto& grid = f.Get<kit::TNewDBGrid>("dbgPesquisa");
      kit::ClientDataSet& ds = *grid.GetDataSource()->DataSet();
      seen = f.Caption() + "\n";
      for (ds.First(); !ds.Eof(); ds.Next()) {
        std::string row;
        // Hidden columns are skipped, so the text is what the operator sees and a name column that
        // should be hidden would show up as an extra part.
        for (kit::Field* fld : ds.Fields())
          if (fld->Visible()) row += (row.empty() ? "" : "|") + fld->DisplayText();
        seen += row + "\n";
      }
      // Reading the rows has left the dataset at its end, so the click sets the row that btnOk
      // takes.
      app().GridCellClick(grid, 0, recno);
      app().Click(f.Get<kit::Button>("btnOk"));
    });
  }
};

// ---- stage

TEST_F(ChecksTest, StageIsPaddedLookedUpOnTheOrderAndNamed) {
  Open();
  NewInput();
  // Any column but the stage's, so that the later check on Selected() shows a real move.
  Select("CDARVPROD");
  // The argument says whether the stage is required: the same blank field passes with false and is
  // refused with true.
  Expect([&] { checks().Vd_EtapaProd(false); }, "");
  EXPECT_EQ(Record({"CDETAPAPROD", "NMETAPAPROD"}), "CDETAPAPROD=null NMETAPAPROD=null");
  Expect([&] { checks().Vd_EtapaProd(true); }, "Etapa de produção deve ser informada.");
  EXPECT_EQ(Selected(), "CDETAPAPROD");
  EXPECT_EQ(s().ActiveControl(), s().dbgPadrao);
  Set("CDETAPAPROD", "20");
  Expect([&] { checks().Vd_EtapaProd(false); }, "");
  EXPECT_EQ(Record({"CDETAPAPROD", "NMETAPAPROD"}), "CDETAPAPROD=0000000020 NMETAPAPROD=MOAGEM E ACERTO");
  // A stage of another process is not the order's; the padded code stays.
  Select("CDSETOR");
  // Stage 30 exists but belongs to another process, so finding the code is not enough; the lookup
  // is limited to the order.
  Set("CDETAPAPROD", "30");
  Expect([&] { checks().Vd_EtapaProd(false); },
         "Etapa de produção não cadastrada para a ordem de produção informada.");
  EXPECT_EQ(Get("CDETAPAPROD"), "0000000030");
  EXPECT_EQ(Selected(), "CDETAPAPROD");
  // The refusal leaves the new record open for correction instead of discarding it.
  EXPECT_EQ(ip().State(), kit::DataSetState::Insert);
}

// ---- product

TEST_F(ChecksTest, ProductWithTheUnplannedInputPermissionTakesAnyOwnStockProduct) {
  // Adds a product with its own code, 0000000900, whose stock code points to 0000000100. It exists
  // but is not its own stock product, so it must be refused below just like a code that is not
  // there at all.
  server_.Exec(
      "INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, CDPRODESTO, CDNVPRODUTO, NMPRODUTO, SGUNIDADE) VALUES "
      "('0000000900', '09.001.0001', '0000000100', 3, 'RESINA EM OUTRO CODIGO', 'KG')");
  Open();  // DEMO holds "IINP"
  NewInput();
  Select("CDETAPAPROD");
  Expect([&] { checks().Vd_ProdPadrao(false); }, "");
  Expect([&] { checks().Vd_ProdPadrao(true); }, "Produto deve ser informado.");
  EXPECT_EQ(Selected(), "CDARVPROD");
  // Outside the order's process, but a stock product: taken without a question.
  Set("CDARVPROD", "1.2.1");
  // The short "1.2.1" finds product 01.002.0001. Unlike stage, sector and cost centre codes, the
  // typed text stays in the record as it was entered, while the code, name and unit are filled in.
  Expect([&] { checks().Vd_ProdPadrao(true); }, "");
  EXPECT_EQ(Record({"CDARVPROD", "CDPRODUTO", "NMPRODUTO", "SGUNIDADE"}),
            "CDARVPROD=1.2.1 CDPRODUTO=0000000103 NMPRODUTO=SOLVENTE AGUARRAS MINERAL SGUNIDADE=L");
  // An operator who reads coded names gets the fantasy name.
  vars().boUtiliza_NmProd_Codificado = true;
  // Run again on the same product: the flag changes which name is copied, from the full name to
  // AGUARRAS.
  Expect([&] { checks().Vd_ProdPadrao(true); }, "");
  EXPECT_EQ(Get("NMPRODUTO"), "AGUARRAS");
  for (const char* code : {"09.001.0001", "99.999.9999"}) {
    SCOPED_TRACE(code);
    Set("CDARVPROD", code);
    Select("CDETAPAPROD");
    Expect([&] { checks().Vd_ProdPadrao(false); }, "Produto não cadastrado como produto de estoque.");
    EXPECT_EQ(Selected(), "CDARVPROD");
  }
}

TEST_F(ChecksTest, ProductWithoutAnyPermittedOperatorMustBeAnInputOfTheProcess) {
  // Takes the permission from everybody, so the permission list loaded by Open is empty and there
  // is nobody who could authorise an unplanned input.
  server_.Exec("DELETE FROM AUTGRUPOPER WHERE IDAUTGRUPOP = 'IINP'");
  Open();
  ASSERT_TRUE(ctx().cdsPermissoes->IsEmpty());
  NewInput();
  Set("CDARVPROD", "01.001.0002");
  Expect([&] { checks().Vd_ProdPadrao(true); }, "");
  EXPECT_EQ(Record({"CDPRODUTO", "NMPRODUTO", "SGUNIDADE"}),
            "CDPRODUTO=0000000101 NMPRODUTO=DIOXIDO DE TITANIO RUTILO SGUNIDADE=KG");
  Set("CDARVPROD", "01.002.0001");
  // The solvent is a valid stock product that the previous test accepted. Here it is refused
  // outright, with no offer to authenticate.
  Expect([&] { checks().Vd_ProdPadrao(false); }, "Insumo não cadastrado no processo de fabricação.");
  EXPECT_EQ(Selected(), "CDARVPROD");
}

// The case between the two above: the operator lacks the permission but somebody else holds it. An
// unplanned product then leads to a question and a release by another operator. SetUp opens the
// screen and starts the input, so the tests go straight to the product.
class UnplannedTest : public ChecksTest {
 protected:
  void SetUp() override {
    ChecksTest::SetUp();
    Open("JOAO", "joao123");  // without "IINP"; DEMO holds it
    // Both conditions are needed to reach the question: an empty list would give the outright
    // refusal, and a permitted operator would be let through without being asked.
    ASSERT_FALSE(ctx().cdsPermissoes->IsEmpty());
    ASSERT_FALSE(vars().boInsumoNPrev);
    NewInput();
  }
  // Compared as a whole, both when the answer is matched and against the transcript, so it has to
  // equal the screen's text to the letter.
  static constexpr const char* kQuestion =
      "Insumo informado não está cadastrado no processo de fabricação. Será necessário autenticação de algum "
      "operador que tenha permissão de inserir insumos não previstos na retirada da produção. Deseja continuar?";
};

TEST_F(UnplannedTest, AnInputOfTheProcessIsTakenWithoutAQuestion) {
  Set("CDARVPROD", "01.001.0002");
  // The question is asked from this column. From another one no box would appear either way, and
  // the missing question would prove nothing.
  Select("CDARVPROD");
  Expect([&] { checks().Vd_ProdPadrao(true); }, "");
  // JOAO reads coded names, as the server answers them.
  EXPECT_EQ(Record({"CDPRODUTO", "NMPRODUTO", "SGUNIDADE"}), "CDPRODUTO=0000000101 NMPRODUTO=TIO2-R SGUNIDADE=KG");
}

TEST_F(UnplannedTest, NotAStockProductStopsBeforeAnyQuestion) {
  // The stock lookup comes before the question, so nobody is asked to authorise a code that could
  // not be used anyway.
  Set("CDARVPROD", "99.999.9999");
  Select("CDARVPROD");
  Expect([&] { checks().Vd_ProdPadrao(true); }, "Produto não cadastrado como produto de estoque.");
}

TEST_F(UnplannedTest, FromAnotherColumnTheRecordKeepsItsProductValues) {
  Set("CDARVPROD", "01.002.0001");
  // With the quantity column selected the unplanned product is neither questioned nor refused. The
  // check passes, but code, name and unit stay null.
  Select("QTPRERETPROD");
  Expect([&] { checks().Vd_ProdPadrao(true); }, "");
  EXPECT_EQ(Record({"CDPRODUTO", "NMPRODUTO", "SGUNIDADE"}), "CDPRODUTO=null NMPRODUTO=null SGUNIDADE=null");
  EXPECT_EQ(ip().State(), kit::DataSetState::Insert);
}

TEST_F(UnplannedTest, DecliningTheQuestionDiscardsTheNewInput) {
  // Taken while the new record is in insert and already counted, so dropping it gives one less.
  const int before = ip().RecordCount();
  Set("CDARVPROD", "01.002.0001");
  Select("CDARVPROD");
  desk().Answer(kQuestion, kit::mrNo);
  // Declining is a normal end and not a refusal: the dispatch succeeds although the input is gone.
  EXPECT_TRUE(app().Dispatch([&] { checks().Vd_ProdPadrao(false); }));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
  EXPECT_EQ(ip().RecordCount(), before - 1);
  EXPECT_EQ(ip().ChangeCount(), 0);
}

// A release that does not authenticate: the stock name is shown, the screen's
// cancel asks its confirmation and drops the edit, and the check is due again.
TEST_F(UnplannedTest, AFailedReleaseCancelsTheEditAndAsksAgainNextTime) {
  Set("CDARVPROD", "01.002.0001");
  Select("CDARVPROD");
  // Three answers are used in turn: yes to the question, cancel on the release form, and yes to
  // the confirmation of the screen's cancel.
  desk().Answer(kQuestion, kit::mrYes);
  desk().OnModal("frmLiberaProc", [this](kit::Form& f) { app().Click(f.Get<kit::TButtonFlat>("sbtCancel")); });
  desk().Answer(kit::mrYes);  // the host's cancel confirmation
  EXPECT_FALSE(app().Dispatch([&] { checks().Vd_ProdPadrao(false); }));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(ip().State(), kit::DataSetState::Browse);
  // Still true, so the check remains due; after a successful release it is false.
  EXPECT_TRUE(vars().boVdInsNPrev);
  EXPECT_FALSE(vars().boSenhaOk);
  EXPECT_EQ(vars().stArvProdAux, "01.002.0001");
  // The question and the cancel confirmation. The release form is a form and does not count as a
  // box.
  EXPECT_EQ(desk().BoxTexts().size(), 2u);
}

TEST_F(UnplannedTest, AnAuthorisedProductIsAskedOncePerEdit) {
  Set("CDARVPROD", "01.002.0001");
  Select("CDARVPROD");
  desk().Answer(kQuestion, kit::mrYes);
  // DEMO releases the product while JOAO stays the operator of the screen. That is why the name
  // copied below is the coded AGUARRAS and not the full name DEMO would see.
  desk().OnModal("frmLiberaProc", [this](kit::Form& f) {
    app().TypeText(f.Get<kit::MaskEdit>("medOperador"), "DEMO\t");
    app().TypeText(f.Get<kit::Edit>("edtSenha"), "demo123");
    app().Click(f.Get<kit::TButtonFlat>("sbtConfirm"));
  });
  // Clears what has been shown so far; the queued answer and the form handler stay in place.
  desk().ClearTranscript();
  EXPECT_TRUE(app().Dispatch([&] { checks().Vd_ProdPadrao(false); }));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
  EXPECT_EQ(desk().BoxTexts(), std::vector<std::string>{kQuestion});
  EXPECT_EQ(Record({"CDPRODUTO", "NMPRODUTO", "SGUNIDADE"}), "CDPRODUTO=0000000103 NMPRODUTO=AGUARRAS SGUNIDADE=L");
  EXPECT_FALSE(vars().boVdInsNPrev);
  // The same product again: no question.
  Expect([&] { checks().Vd_ProdPadrao(true); }, "");
  // Another unplanned product asks again.
  Set("CDARVPROD", "02.002.0001");
  // The release covers the product it was given for. A different unplanned code brings the
  // question back although the flag was just false.
  desk().Answer(kQuestion, kit::mrNo);
  EXPECT_TRUE(app().Dispatch([&] { checks().Vd_ProdPadrao(false); }));
  EXPECT_EQ(desk().PendingAnswers(), 0u);
}

// ---- sector, cost centre

TEST_F(ChecksTest, SectorFillsAnEmptyCostCentreAndLeavesAGivenOne) {
  Open();
  NewInput();
  // An empty sector passes without a box, as does an empty cost centre or type in the tests below.
  Expect([&] { checks().Vd_Setor(); }, "");
  // Sector "1" becomes 0001 and, since the cost centre is empty, brings its own centre 0100 with
  // the name.
  Set("CDSETOR", "1");
  Expect([&] { checks().Vd_Setor(); }, "");
  EXPECT_EQ(Record({"CDSETOR", "NMSETOR", "CDCENTCUST", "NMCENTCUST"}),
            "CDSETOR=0001 NMSETOR=FABRICACAO CDCENTCUST=0100 NMCENTCUST=PRODUCAO DE TINTAS");
  Set("CDCENTCUST", "0200");
  Set("NMCENTCUST", "ENVASE E EXPEDICAO");
  Set("CDSETOR", "3");
  Expect([&] { checks().Vd_Setor(); }, "");
  EXPECT_EQ(Record({"CDSETOR", "NMSETOR", "CDCENTCUST", "NMCENTCUST"}),
            "CDSETOR=0003 NMSETOR=LABORATORIO CDCENTCUST=0200 NMCENTCUST=ENVASE E EXPEDICAO");
  // A sector without a cost centre leaves an empty one empty.
  ip().FieldByName("CDCENTCUST").Clear();
  ip().FieldByName("NMCENTCUST").Clear();
  Expect([&] { checks().Vd_Setor(); }, "");
  EXPECT_EQ(Record({"CDSETOR", "CDCENTCUST", "NMCENTCUST"}), "CDSETOR=0003 CDCENTCUST=null NMCENTCUST=null");
  Select("CDETAPAPROD");
  // Padded to 0099 before the lookup, and the padded code stays in the record after the refusal.
  Set("CDSETOR", "99");
  Expect([&] { checks().Vd_Setor(); }, "Setor não cadastrado.");
  EXPECT_EQ(Get("CDSETOR"), "0099");
  EXPECT_EQ(Selected(), "CDSETOR");
}

TEST_F(ChecksTest, CostCentreIsPaddedAndNamed) {
  Open();
  NewInput();
  Expect([&] { checks().Vd_CentCust(); }, "");
  // "200" is widened to 0200 and found; "7" further down becomes 0007 and is not. In both cases
  // the padded code stays.
  Set("CDCENTCUST", "200");
  Expect([&] { checks().Vd_CentCust(); }, "");
  EXPECT_EQ(Record({"CDCENTCUST", "NMCENTCUST"}), "CDCENTCUST=0200 NMCENTCUST=ENVASE E EXPEDICAO");
  Select("CDETAPAPROD");
  Set("CDCENTCUST", "7");
  Expect([&] { checks().Vd_CentCust(); }, "Centro de custo não cadastrado.");
  EXPECT_EQ(Get("CDCENTCUST"), "0007");
  EXPECT_EQ(Selected(), "CDCENTCUST");
}

// ---- withdrawal type

TEST_F(ChecksTest, WithdrawalTypeIsPaddedNamedAndLimitedToItsRelatedProducts) {
  Open();
  NewInput();
  Expect([&] { checks().Vd_TipoReti(); }, "");
  // An empty refusal means the type is accepted. An empty name means the name is not checked, as
  // for type 9, which does not exist.
  struct Case {
    const char* product;
    const char* type;
    const char* refusal;
    const char* name;
  };
  const Case cases[] = {
      // Type 04 lists the can and the label: products under those codes only.
      {"02.001.0001", "4", "", "RETIRADA DE EMBALAGEM"},
      {"02.001.0002", "04", "", "RETIRADA DE EMBALAGEM"},
      {"01.001.0001", "4", "Produto não relacionado ao tipo de retirada informado.", "RETIRADA DE EMBALAGEM"},
      // A type without related products takes any product.
      {"01.001.0001", "1", "", "RETIRADA PARA PRODUCAO"},
      {"01.001.0001", "9", "Tipo de retirada não cadastrado.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.product) + " " + c.type);
    // Cleared each time round, so a name left by the case before cannot satisfy this one.
    ip().FieldByName("NMTIPORETI").Clear();
    Set("CDARVPROD", c.product);
    Set("CDTIPORETI", c.type);
    Select("CDETAPAPROD");
    Expect([&] { checks().Vd_TipoReti(); }, c.refusal);
    // Width two is expected of refused types too: "9" is turned into "09" before it is looked up.
    EXPECT_EQ(Get("CDTIPORETI").size(), 2u);
    // The unrelated product expects both the refusal and the type's name, so the name is copied
    // before the product is compared with the type.
    if (*c.name) {
      EXPECT_EQ(Get("NMTIPORETI"), c.name);
    }
    if (*c.refusal) {
      EXPECT_EQ(Selected(), "CDTIPORETI");
    }
  }
}

// The kind of one lot item, the type given to the input, and the refusal expected, empty when the
// type fits.
struct KindCase {
  const char* name;
  friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
  const char* first_lot_kind;  // the kind the first lot item of the input is stored with
  const char* type;
  const char* refusal;
};

class KindTest : public ChecksTest, public ::testing::WithParamInterface<KindCase> {};

// The first input of order 1001 has lot items; its types must fit them all.
TEST_P(KindTest, TheTypeMustAllowEveryLotItemOfTheInput) {
  const KindCase& c = GetParam();
  // First every lot item of the withdrawal is set to 'R', then one of them gets the kind of the
  // case. With 'D' a single return therefore stands among withdrawals, and the check must find it.
  // Both updates come before Open, which loads the items.
  server_.Exec("UPDATE LOTITRETIEST SET IDTPRETEST = 'R' WHERE CDFILIAL = '0001' AND NRRETEST = '0000000001'");
  server_.Exec("UPDATE LOTITRETIEST SET IDTPRETEST = ? WHERE CDFILIAL = '0001' AND NRRETEST = '0000000001' AND "
               "NRSEQRETPROD = '0001' AND NRSEQRETLOTE = '001'",
               {c.first_lot_kind});
  Open();
  ASSERT_EQ(Get("NRSEQRETPROD"), "0001");
  ASSERT_FALSE(ctx().cdsLotItRetiEst->IsEmpty());
  ASSERT_TRUE(app().Dispatch([&] {
    ip().Edit();
    Set("CDTIPORETI", c.type);
  }));
  Expect([&] { checks().Vd_TipoReti(); }, c.refusal);
  if (*c.refusal) {
    EXPECT_EQ(Selected(), "CDTIPORETI");
  }
  // The auxiliary dataset must be left unfiltered whether the type was accepted or refused, or
  // later readers would see part of the lot items.
  EXPECT_FALSE(ctx().cdsLotItRetiEstAux->Filtered());
}

// 'R' is a withdrawal and 'D' a return. Type 02 allows withdrawals, 03 returns and 01 both. The
// refusal names the kind that the type lacks: a 'D' item under type 02 asks for a type set up for
// returns.
INSTANTIATE_TEST_SUITE_P(
    Checks, KindTest,
    ::testing::Values(
        KindCase{"withdrawals_only_with_a_return", "D", "02",
                 "Operação bloqueada. Deve ser informado um tipo de retirada parametrizado para realizar devoluções."},
        KindCase{"withdrawals_only_with_withdrawals", "R", "02", ""},
        KindCase{"returns_only_with_withdrawals", "R", "03",
                 "Operação bloqueada. Deve ser informado um tipo de retirada parametrizado para realizar retiradas."},
        KindCase{"both_with_a_return", "D", "01", ""}, KindCase{"both_with_withdrawals", "R", "01", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChecksTest, AnyTypeKindPassesForAnInputWithoutLotItems) {
  Open();
  NewInput();
  // The precondition of the test: with no lot items there is no kind to contradict, so types 02
  // and 03, each refused for some kind above, pass here like 01.
  ASSERT_TRUE(ctx().cdsLotItRetiEst->IsEmpty());
  Set("CDARVPROD", "01.001.0001");
  for (const char* type : {"02", "03", "01"}) {
    SCOPED_TRACE(type);
    Set("CDTIPORETI", type);
    Expect([&] { checks().Vd_TipoReti(); }, "");
  }
}

// ---- lot item: kind and launch date

TEST_F(ChecksTest, LotItemKindIsRequiredAndSetsTheNetQuantity) {
  Open();
  kit::ClientDataSet& lot = *ctx().cdsLotItRetiEst;
  ASSERT_FALSE(lot.IsEmpty());
  // The two quantities differ so the result shows which one was taken. Without an approval
  // percentage the net quantity is QTRETPROD, 300. With one it is QTREJRETPROD, 280, taken as it
  // stands: 93.3 percent of 300 would be 279.9.
  ASSERT_TRUE(app().Dispatch([&] {
    lot.Edit();
    lot.FieldByName("QTRETPROD").SetAsFloat(300);
    lot.FieldByName("QTREJRETPROD").SetAsFloat(280);
    lot.FieldByName("VRAPROVPRODRET").Clear();
  }));
  Expect([&] { checks().Vd_TpMovi(); }, "");
  EXPECT_EQ(lot.FieldByName("QTRETLIQPROD").AsFloat(), 300);
  ASSERT_TRUE(app().Dispatch([&] { lot.FieldByName("VRAPROVPRODRET").SetAsFloat(93.3); }));
  Expect([&] { checks().Vd_TpMovi(); }, "");
  EXPECT_EQ(lot.FieldByName("QTRETLIQPROD").AsFloat(), 280);
  ASSERT_TRUE(app().Dispatch([&] { lot.FieldByName("IDTPRETEST").Clear(); }));
  Expect([&] { checks().Vd_TpMovi(); }, "Tipo de movimentação deve ser informado.");
  // A lot item is corrected in the lower grid, so the focus goes to dbgInsuReq and not to the grid
  // of planned inputs.
  EXPECT_EQ(s().ActiveControl(), s().dbgInsuReq);
  EXPECT_EQ(s().dbgInsuReq->SelectedField()->FieldName(), "IDTPRETEST");
}

// Branch and stock each have a flag and a number of days for later dates and another pair for
// earlier ones. The offset picks which pairs apply.
struct DateCase {
  const char* name;
  friend void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }
  const char* later_branch;
  double later_branch_days;
  const char* later_stock;
  double later_stock_days;
  const char* earlier_branch;
  double earlier_branch_days;
  const char* earlier_stock;
  double earlier_stock_days;
  int offset;  // launch date minus processing date, in days
  const char* refusal;
};

class DateTest : public ChecksTest, public ::testing::WithParamInterface<DateCase> {};

// The first two texts are for a direction that is closed in both branch and stock. The third is
// for a direction that is open but whose number of days is exceeded.
constexpr const char* kMai = "Data informada não deve ser maior que a data de processamento.";
constexpr const char* kMen = "Data informada não deve ser menor que a data de processamento.";
constexpr const char* kOut = "Data informada fora do período permitido.";

TEST_P(DateTest, LaunchDateWindowOfBranchAndStock) {
  const DateCase& c = GetParam();
  Open();
  // The settings are posted to the loaded datasets after Open and not to the database, because the
  // check reads them from there.
  ASSERT_TRUE(app().Dispatch([&] {
    kit::ClientDataSet& fil = *ctx().cdsParamFilial;
    fil.Edit();
    fil.FieldByName("IDLANCDTMAIFIL").SetAsString(c.later_branch);
    fil.FieldByName("NRDIASSAIDPDFIL").SetAsFloat(c.later_branch_days);
    fil.FieldByName("IDLANCDTMENFIL").SetAsString(c.earlier_branch);
    fil.FieldByName("NRDIASSAIDFIL").SetAsFloat(c.earlier_branch_days);
    fil.Post();
    kit::ClientDataSet& est = *ctx().cdsParamEstoque;
    est.Edit();
    est.FieldByName("IDLANCDTMAI").SetAsString(c.later_stock);
    est.FieldByName("NRDIASSAIDPD").SetAsFloat(c.later_stock_days);
    est.FieldByName("IDLANCDTMEN").SetAsString(c.earlier_stock);
    est.FieldByName("NRDIASSAID").SetAsFloat(c.earlier_stock_days);
    est.Post();
    // The window is applied to an item in edit; on a browsed one every case would pass.
    ctx().cdsLotItRetiEst->Edit();
    // A time of day on the launch date does not move it to the next day.
    ctx().cdsLotItRetiEst->FieldByName("DTLANCRETDEV").SetAsDateTime(kit::DateTime{kP + c.offset});
  }));
  Expect([&] { checks().Vd_DataRetirada(); }, c.refusal);
}

// An open branch flag decides alone: with 2 days in the branch and 9 in the stock, day 3 is out.
// The stock counts when the branch is closed. The last day is included, so 2 days allow offset 2
// and refuse 3. A blank flag is closed for later dates but open for earlier ones: blank with 0
// days at offset -1 gives kOut and not kMen, and blank stock with 3 days allows -3 and refuses -4.
INSTANTIATE_TEST_SUITE_P(
    Checks, DateTest,
    ::testing::Values(
        DateCase{"same_day", "N", 0, "N", 0, "N", 0, "N", 0, 0, ""},
        DateCase{"later_both_closed", "N", 0, "N", 0, "S", 5, "S", 10, 1, kMai},
        DateCase{"later_branch_2_at_2", "S", 2, "N", 0, "S", 5, "S", 10, 2, ""},
        DateCase{"later_branch_2_at_3", "S", 2, "N", 0, "S", 5, "S", 10, 3, kOut},
        DateCase{"later_branch_wins_over_stock", "S", 2, "S", 9, "S", 5, "S", 10, 3, kOut},
        DateCase{"later_stock_5_at_5", "N", 0, "S", 5, "S", 5, "S", 10, 5, ""},
        DateCase{"later_stock_5_at_6", "N", 0, "S", 5, "S", 5, "S", 10, 6, kOut},
        DateCase{"later_blank_flags_closed", "", 0, "", 0, "S", 5, "S", 10, 1, kMai},
        DateCase{"earlier_both_closed", "N", 0, "N", 0, "N", 5, "N", 10, -1, kMen},
        DateCase{"earlier_branch_blank_0_days", "N", 0, "N", 0, "", 0, "N", 10, -1, kOut},
        DateCase{"earlier_branch_5_at_5", "N", 0, "N", 0, "S", 5, "N", 10, -5, ""},
        DateCase{"earlier_branch_5_at_6", "N", 0, "N", 0, "S", 5, "S", 10, -6, kOut},
        DateCase{"earlier_stock_10_at_10", "N", 0, "N", 0, "N", 5, "S", 10, -10, ""},
        DateCase{"earlier_stock_10_at_11", "N", 0, "N", 0, "N", 5, "S", 10, -11, kOut},
        DateCase{"earlier_stock_blank_3_at_3", "N", 0, "N", 0, "N", 5, "", 3, -3, ""},
        DateCase{"earlier_stock_blank_3_at_4", "N", 0, "N", 0, "N", 5, "", 3, -4, kOut}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChecksTest, LaunchDateMustBeGivenAndIsOnlyWindowedWhileEdited) {
  Open();
  kit::ClientDataSet& lot = *ctx().cdsLotItRetiEst;
  // Closes later dates in both branch and stock, so that the late date of the demo items must be
  // refused as soon as the window applies.
  ASSERT_TRUE(app().Dispatch([&] {
    for (auto [ds, flag] : {std::pair{ctx().cdsParamFilial.get(), "IDLANCDTMAIFIL"},
                            {ctx().cdsParamEstoque.get(), "IDLANCDTMAI"}}) {
      ds->Edit();
      ds->FieldByName(flag).SetAsString("N");
      ds->Post();
    }
  }));
  // The demo's lot items are dated after the host's processing date: while
  // only browsed, the window is not applied.
  ASSERT_GT(lot.FieldByName("DTLANCRETDEV").AsDateTime().days, kP + 1);
  Expect([&] { checks().Vd_DataRetirada(); }, "");
  ASSERT_TRUE(app().Dispatch([&] { lot.Edit(); }));
  // The same date that passed a moment ago is refused once the item is in edit; nothing but the
  // dataset state has changed.
  Expect([&] { checks().Vd_DataRetirada(); }, kMai);
  ASSERT_TRUE(app().Dispatch([&] { lot.FieldByName("DTLANCRETDEV").Clear(); }));
  Expect([&] { checks().Vd_DataRetirada(); }, "Data de lançamento deve ser informada.");
}

// ---- stage-input settings

TEST_F(ChecksTest, StageInputSettingsOfTheCurrentInput) {
  Open();
  // Pins the row the expected settings belong to, since the query is opened for the stage and
  // product of the current input.
  ASSERT_EQ(Record({"CDETAPAPROD", "CDPRODUTO"}), "CDETAPAPROD=0000000010 CDPRODUTO=0000000100");
  ASSERT_TRUE(app().Dispatch([&] { checks().AbreInsumoEtapa(); }));
  kit::ClientDataSet& q = checks().qryInsumetapa();
  ASSERT_EQ(q.RecordCount(), 1);
  // The three flags in the order named, then the factor as text: N, S, N and 0.
  EXPECT_EQ(q.FieldByName("IDLOTEPRETAP").AsString() + q.FieldByName("IDUTAPRREQET").AsString() +
                q.FieldByName("IDSEMIACETAP").AsString() + "|" + q.FieldByName("VRFATOPADR").AsString(),
            "NSN|0");
  // The blank record has neither stage nor product, so the query must open without rows instead of
  // keeping the settings of the previous input.
  NewInput();
  ASSERT_TRUE(app().Dispatch([&] { checks().AbreInsumoEtapa(); }));
  EXPECT_TRUE(checks().qryInsumetapa().IsEmpty());
}

// ---- lookup lists

struct PickCase {
  const char* name;
  friend void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }
  // The operator matters because the product column offers a different list depending on the
  // permission.
  const char* op;
  const char* password;
  const char* column;
  int row;
  const char* list;  // caption and rows as the operator sees them
  // Read in this order to build the text compared with `copied`, so both must list the fields
  // alike.
  std::vector<const char*> fields;
  const char* copied;
};

class PickTest : public ChecksTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PickTest, TheColumnsListOpensWithItsRowsAndCopiesTheChoice) {
  const PickCase& c = GetParam();
  // Empties the cost centres before loading. The sector cases can then show a centre being filled
  // in, 0200 from sector 0002, or left null when the sector has none.
  server_.Exec("UPDATE ITRETIRADAEST SET CDCENTCUST = NULL WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001'");
  Open(c.op, c.password);
  // A pick on a browsed input puts it into edit.
  ASSERT_EQ(ip().State(), kit::DataSetState::Browse);
  ASSERT_EQ(Get("CDCENTCUST"), "null");
  // One handler serves all columns and opens the list of the selected one.
  Select(c.column);
  std::string seen;
  PickRow(c.row, seen);
  ASSERT_TRUE(app().Dispatch([&] { checks().dbgPadraoEditButtonClick(); }));
  // Compares caption, row order and visible columns in one go, so new demo data in these tables
  // changes the expected text.
  EXPECT_EQ(seen, c.list);
  EXPECT_NE(ip().State(), kit::DataSetState::Browse);
  std::string copied;
  for (const char* f : c.fields) copied += std::string(copied.empty() ? "" : " ") + f + "=" + Get(f);
  EXPECT_EQ(copied, c.copied);
}

// JOAO, without the permission, is offered the four products of the process under their coded
// names. DEMO gets all eleven stock products under their full names. The row is the position in
// the list shown: row 5 of the long one is 01.002.0001.
INSTANTIATE_TEST_SUITE_P(
    Checks, PickTest,
    ::testing::Values(
        PickCase{"stage", "DEMO", "demo123", "CDETAPAPROD", 2,
                 "Etapa de Produção\n0000000010|PRE-DISPERSAO\n0000000020|MOAGEM E ACERTO\n",
                 {"CDETAPAPROD", "NMETAPAPROD"}, "CDETAPAPROD=0000000020 NMETAPAPROD=MOAGEM E ACERTO"},
        PickCase{"process_products_without_permission", "JOAO", "joao123", "CDARVPROD", 4,
                 "Produto\n01.001.0001|RA-60|KG\n01.001.0002|TIO2-R|KG\n01.001.0003|CACO3|KG\n"
                 "01.003.0001|AGUA|L\n",
                 {"CDARVPROD", "NMPRODUTO", "CDPRODUTO", "SGUNIDADE"},
                 "CDARVPROD=01.003.0001 NMPRODUTO=AGUA CDPRODUTO=0000000104 SGUNIDADE=L"},
        PickCase{"stock_products_with_permission", "DEMO", "demo123", "CDARVPROD", 5,
                 "Produto\n01.001.0001|RESINA ALQUIDICA MEDIA 60%|KG\n01.001.0002|DIOXIDO DE TITANIO RUTILO|KG\n"
                 "01.001.0003|CARBONATO DE CALCIO PRECIPITADO|KG\n01.001.0004|RESINA ALQUIDICA MEDIA 60% "
                 "IMPORTADA|KG\n01.002.0001|SOLVENTE AGUARRAS MINERAL|L\n01.003.0001|AGUA DESMINERALIZADA|L\n"
                 "02.001.0001|LATA METALICA 3,6 L|UN\n02.001.0002|ROTULO ESMALTE BRANCO 3,6 L|UN\n"
                 "02.002.0001|FILME STRETCH 500 MM|M\n03.001.0001|BASE BRANCA ALQUIDICA (SEMI-ACABADO)|KG\n"
                 "04.001.0001|ESMALTE SINTETICO BRANCO 3,6 L|UN\n",
                 {"CDARVPROD", "NMPRODUTO", "CDPRODUTO", "SGUNIDADE"},
                 "CDARVPROD=01.002.0001 NMPRODUTO=SOLVENTE AGUARRAS MINERAL CDPRODUTO=0000000103 SGUNIDADE=L"},
        PickCase{"cost_centre", "DEMO", "demo123", "CDCENTCUST", 2,
                 "Centro de Custo\n0100|PRODUCAO DE TINTAS\n0200|ENVASE E EXPEDICAO\n",
                 {"CDCENTCUST", "NMCENTCUST"}, "CDCENTCUST=0200 NMCENTCUST=ENVASE E EXPEDICAO"},
        PickCase{"sector_fills_an_empty_centre", "DEMO", "demo123", "CDSETOR", 2,
                 "Setor\n0001|FABRICACAO\n0002|ENVASE\n0003|LABORATORIO\n",
                 {"CDSETOR", "NMSETOR", "CDCENTCUST", "NMCENTCUST"},
                 "CDSETOR=0002 NMSETOR=ENVASE CDCENTCUST=0200 NMCENTCUST=ENVASE E EXPEDICAO"},
        PickCase{"sector_without_centre", "DEMO", "demo123", "CDSETOR", 3,
                 "Setor\n0001|FABRICACAO\n0002|ENVASE\n0003|LABORATORIO\n",
                 {"CDSETOR", "NMSETOR", "CDCENTCUST", "NMCENTCUST"},
                 "CDSETOR=0003 NMSETOR=LABORATORIO CDCENTCUST=null NMCENTCUST=null"},
        PickCase{"withdrawal_type", "DEMO", "demo123", "CDTIPORETI", 3,
                 "Tipo de retirada\n01|RETIRADA PARA PRODUCAO\n02|RETIRADA SEM DEVOLUCAO\n03|DEVOLUCAO DE SOBRA\n"
                 "04|RETIRADA DE EMBALAGEM\n",
                 {"CDTIPORETI", "NMTIPORETI"}, "CDTIPORETI=03 NMTIPORETI=DEVOLUCAO DE SOBRA"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChecksTest, ASectorPickedKeepsACostCentreAlreadyGiven) {
  Open();
  NewInput();
  // Sector 0001 would bring centre 0100, as the sector test shows, so finding 0200 after the pick
  // proves that the given one was kept.
  Set("CDCENTCUST", "0200");
  Set("NMCENTCUST", "ENVASE E EXPEDICAO");
  Select("CDSETOR");
  std::string seen;
  PickRow(1, seen);
  ASSERT_TRUE(app().Dispatch([&] { checks().dbgPadraoEditButtonClick(); }));
  EXPECT_EQ(Record({"CDSETOR", "NMSETOR", "CDCENTCUST", "NMCENTCUST"}),
            "CDSETOR=0001 NMSETOR=FABRICACAO CDCENTCUST=0200 NMCENTCUST=ENVASE E EXPEDICAO");
}

TEST_F(ChecksTest, TheStockProductListShowsOneNameColumn) {
  Open();
  kit::ClientDataSet* q = s().FindDataSet("qryPesqProd");
  ASSERT_NE(q, nullptr);
  // The query is closed and opened again for each setting, and exactly one of the two name columns
  // must be visible after each opening.
  for (bool coded : {false, true}) {
    SCOPED_TRACE(coded);
    vars().boUtiliza_NmProd_Codificado = coded;
    ASSERT_TRUE(app().Dispatch([&] {
      // FindDataSet returns the base type. The cast is not checked at run time and relies on
      // qryPesqProd being a TADOIBQuery, whose parameters are needed here.
      auto& query = static_cast<kit::TADOIBQuery&>(*q);
      query.Close();
      query.ParamByName("P_CDNIVEL").SetAsString("3");
      query.Open();
    }));
    EXPECT_EQ(q->FieldByName("NMPRODUTO").Visible(), !coded);
    EXPECT_EQ(q->FieldByName("NMFANTPROD").Visible(), coded);
  }
}

// ---- the query texts our backends run

class QueryTextTest : public ChecksTest {};

TEST_F(QueryTextTest, EachQueryOnSQLiteWithNullAndGivenParameters) {
  using Factory = std::unique_ptr<kit::TADOIBQuery> (*)();
  // Each case makes a fresh query, so no parameter value carries over from the one before. Null
  // `rows` means that the number of rows is checked instead of their text.
  struct Case {
    const char* name;
    Factory make;
    std::vector<std::pair<const char*, Variant>> params;
    const char* rows;  // first two columns of each row
  };
  // A null parameter means two different things. For cost centre, sector and withdrawal type it
  // lifts the condition and lists all rows, which the lookup lists need. For the product, relation
  // and stage-input queries it matches nothing.
  const std::vector<Case> cases = {
      {"qryValidProd", inputs::queries::ValidProd, {{"P_CDARVPROD", "01.002.0001"}}, "0000000103|01.002.0001\n"},
      {"qryValidProd null", inputs::queries::ValidProd, {{"P_CDARVPROD", Variant()}}, ""},
      {"qryPesqProd", inputs::queries::PesqProd, {{"P_CDNIVEL", "3"}}, nullptr},
      {"qryPesqProd null", inputs::queries::PesqProd, {{"P_CDNIVEL", Variant()}}, ""},
      {"qryCentCust", inputs::queries::CentCust, {{"P_CDCENTCUST", "0200"}}, "0200|ENVASE E EXPEDICAO\n"},
      {"qryCentCust null", inputs::queries::CentCust, {{"P_CDCENTCUST", Variant()}},
       "0100|PRODUCAO DE TINTAS\n0200|ENVASE E EXPEDICAO\n"},
      {"qrySetor", inputs::queries::Setor, {{"P_CDSETOR", "0003"}}, "0003|LABORATORIO\n"},
      {"qrySetor null", inputs::queries::Setor, {{"P_CDSETOR", Variant()}},
       "0001|FABRICACAO\n0002|ENVASE\n0003|LABORATORIO\n"},
      {"qryTipoReti", inputs::queries::TipoReti, {{"P_CDTIPORETI", "03"}}, "03|DEVOLUCAO DE SOBRA\n"},
      {"qryTipoReti null", inputs::queries::TipoReti, {{"P_CDTIPORETI", Variant()}},
       "01|RETIRADA PARA PRODUCAO\n02|RETIRADA SEM DEVOLUCAO\n03|DEVOLUCAO DE SOBRA\n04|RETIRADA DE EMBALAGEM\n"},
      {"qryExisteProdTReti", inputs::queries::ExisteProdTReti, {{"P_CDTIPORETI", "04"}},
       "0000000200\n0000000201\n"},
      {"qryExisteProdTReti null", inputs::queries::ExisteProdTReti, {{"P_CDTIPORETI", Variant()}}, ""},
      {"qryValidProdReti", inputs::queries::ValidProdReti,
       {{"P_CDPRODUTO", "02.001.0002"}, {"P_CDTIPORETI", "04"}}, "0000000201|02.001.0002\n"},
      {"qryValidProdReti unrelated", inputs::queries::ValidProdReti,
       {{"P_CDPRODUTO", "01.001.0001"}, {"P_CDTIPORETI", "04"}}, ""},
      {"qryValidProdReti null", inputs::queries::ValidProdReti,
       {{"P_CDPRODUTO", Variant()}, {"P_CDTIPORETI", "04"}}, ""},
      {"qryInsumetapa", inputs::queries::Insumetapa,
       {{"P_CDFILIAL", "0001"}, {"P_CDPRODUTO", "0000000400"}, {"P_CDPROCFABRIC", "PF00000002"},
        {"P_CDETAPAPROD", "0000000030"}, {"P_CDPRODINSUMO", "0000000103"}},
       "N|N\n"},
      {"qryProdDimensao", inputs::queries::ProdDimensao, {{"P_CDARVPROD", "02.002.0001"}}, "0,012|0,5\n"},
      {"qryProdDimensao fixed dimensions", inputs::queries::ProdDimensao, {{"P_CDARVPROD", "02.001.0002"}}, ""},
      {"qryInsumetapa null", inputs::queries::Insumetapa,
       {{"P_CDFILIAL", "0001"}, {"P_CDPRODUTO", "0000000400"}, {"P_CDPROCFABRIC", "PF00000002"},
        {"P_CDETAPAPROD", Variant()}, {"P_CDPRODINSUMO", "0000000103"}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto q = c.make();
    // Run directly on the test database without opening the screen, so a failure here points at
    // the query text and not at the checks using it.
    q->SetSession(db_.get());
    for (const auto& [name, value] : c.params) q->ParamByName(name).SetValue(value);
    q->Open();
    std::string rows;
    for (q->First(); !q->Eof(); q->Next()) {
      rows += q->Fields()[0]->AsString();
      if (q->FieldCount() > 1) rows += "|" + q->Fields()[1]->AsString();
      rows += "\n";
    }
    if (c.rows) {
      EXPECT_EQ(rows, c.rows);
    } else {
      // Eleven rows, the same number of stock products as in the list DEMO is offered in the
      // lookup test.
      EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 11);
    }
  }
  // The stage-input factor travels as a number.
  auto q = inputs::queries::Insumetapa();
  // The loop above compares two columns and so never reaches the factor. It is read as a number
  // here because the text form uses a decimal comma, as "0,012" in the dimension case shows.
  q->SetSession(db_.get());
  for (auto [name, value] : {std::pair{"P_CDFILIAL", "0001"}, {"P_CDPRODUTO", "0000000400"},
                             {"P_CDPROCFABRIC", "PF00000002"}, {"P_CDETAPAPROD", "0000000030"},
                             {"P_CDPRODINSUMO", "0000000103"}})
    q->ParamByName(name).SetAsString(value);
  q->Open();
  EXPECT_DOUBLE_EQ(q->FieldByName("VRFATOPADR").AsFloat(), 0.87);
}

}  // namespace
}  // namespace retman
