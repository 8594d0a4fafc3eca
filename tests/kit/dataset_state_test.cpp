// Record states, field access rules and cursor movement.
#include <gtest/gtest.h>

#include "dataset_tester.h"
#include "kit/data/format.h"

namespace kit::test {
namespace {

class StateTest : public ::testing::Test {
 protected:
  StateTest() : ds("cdsLotItRetiEst"), tester(ds) {
    DefineProducts(ds);
    ds.CreateDataSet();
    // These rows are not merged, so every test here starts with three logged inserts and a
    // ChangeCount of 3.
    AddProducts(ds, {{"001", "Farinha", 1.5}, {"002", "Sal", 2}, {"003", "Agua", 3}});
  }
  ClientDataSet ds;
  DataSetTester tester;
};

TEST_F(StateTest, AssigningInBrowseIsRefused) {
  try {
    ds.FieldByName("QTDE").SetAsFloat(1);
    FAIL() << "no error";
  } catch (const DataSetError& e) {
    EXPECT_STREQ(e.what(), "cdsLotItRetiEst: Dataset not in edit or insert mode");
  }
}

TEST_F(StateTest, UnknownFieldNamesFieldAndDataSet) {
  EXPECT_EQ(ds.FindField("NOPE"), nullptr);
  // Lookup ignores case and yields the same Field object from both calls. They differ on a miss:
  // FindField returns null, FieldByName throws.
  EXPECT_EQ(ds.FindField("cdproduto"), &ds.FieldByName("CDPRODUTO"));
  try {
    ds.FieldByName("NOPE");
    FAIL() << "no error";
  } catch (const DataSetError& e) {
    EXPECT_STREQ(e.what(), "cdsLotItRetiEst: Field 'NOPE' not found");
  }
}

TEST_F(StateTest, ClosedAndEmptyDataSetsSayWhy) {
  ClientDataSet closed("cdsX");
  // Defining fields does not open the dataset. Counting and reading already work and give 0 and
  // null, while moving the cursor throws.
  DefineProducts(closed);
  EXPECT_EQ(closed.RecordCount(), 0);
  EXPECT_TRUE(closed.FieldByName("QTDE").IsNull());
  try {
    closed.Next();
    FAIL();
  } catch (const DataSetError& e) {
    EXPECT_STREQ(e.what(), "cdsX: Cannot perform this operation on a closed dataset");
  }
  closed.CreateDataSet();
  try {
    closed.Delete();
    FAIL();
  } catch (const DataSetError& e) {
    EXPECT_STREQ(e.what(), "cdsX: Cannot perform this operation on an empty dataset");
  }
  // CreateDataSet above opened the dataset, and fields cannot be added while it is open.
  EXPECT_THROW(closed.AddField({"X", FieldType::String, 1}), DataSetError);
}

TEST_F(StateTest, CancellingAnInsertRemovesTheRow) {
  ds.SetRecNo(2);
  // Insert adds the row to the view at once, before any Post: the count becomes 4 and the new row
  // takes position 2, pushing 002 to 3.
  ds.Insert();
  EXPECT_EQ(ds.RecordCount(), 4);
  EXPECT_EQ(ds.RecNo(), 2);
  ds.FieldByName("CDPRODUTO").SetAsString("NEW");
  ds.Cancel();
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(Dump(ds, "CDPRODUTO"), "001; 002; 003");
  // The three are the fixture's own inserts; the cancelled row never reached the log.
  EXPECT_EQ(ds.ChangeCount(), 3);
}

TEST_F(StateTest, InsertPlacesTheRowAtTheCursorAppendAtTheEnd) {
  ds.SetRecNo(2);
  ds.Insert();
  ds.FieldByName("CDPRODUTO").SetAsString("INS");
  ds.Post();
  // Moving to the first record shows that Append goes to the end wherever the cursor stands.
  ds.First();
  ds.Append();
  ds.FieldByName("CDPRODUTO").SetAsString("APP");
  ds.Post();
  EXPECT_EQ(Dump(ds, "CDPRODUTO"), "001; INS; 002; 003; APP");
  EXPECT_EQ(ds.RecNo(), 5);
}

TEST_F(StateTest, CancellingAnEditRestoresTheValues) {
  ds.First();
  ds.Edit();
  ds.FieldByName("NMPRODUTO").SetAsString("Trigo");
  EXPECT_EQ(ds.FieldByName("NMPRODUTO").AsString(), "Trigo");
  EXPECT_EQ(ds.ValueAt(1, ds.FieldByName("NMPRODUTO")).AsString(), "Trigo") << "the grid shows the typed value";
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("NMPRODUTO").AsString(), "Farinha");
}

TEST_F(StateTest, RequiredFieldsMustHaveAValue) {
  ds.Close();
  ds.FieldByName("QTDE").SetRequired(true);
  ds.FieldByName("QTDE").SetDisplayLabel("Qtde. Prevista");
  ds.CreateDataSet();
  // QTDE stays null in the new row, so Post must refuse it. The message uses the display label,
  // not the field name.
  ds.Append();
  try {
    ds.Post();
    FAIL();
  } catch (const DataSetError& e) {
    EXPECT_STREQ(e.what(), "cdsLotItRetiEst: Field 'Qtde. Prevista' must have a value");
  }
  // A refused Post keeps the row pending, so the caller can still fill in the value or cancel.
  EXPECT_EQ(ds.State(), DataSetState::Insert);
}

TEST_F(StateTest, CursorWalkAndFlags) {
  ds.First();
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  std::string seen;
  // Eof turns true only when Next tries to go past the last record. Hence the loop reads 003 too
  // and ends with RecNo still at 3.
  while (!ds.Eof()) {
    seen += ds.FieldByName("CDPRODUTO").AsString() + " ";
    ds.Next();
  }
  EXPECT_EQ(seen, "001 002 003 ");
  EXPECT_EQ(ds.RecNo(), 3);
  ds.Prior();
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_FALSE(ds.Eof());
  // MoveBy returns the distance actually covered: from record 2 of 3, asking for 5 gives 1, and
  // from record 3, asking for -9 gives -2. Hitting an end sets its flag.
  EXPECT_EQ(ds.MoveBy(5), 1);
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.MoveBy(-9), -2);
  EXPECT_TRUE(ds.Bof());
  ds.SetRecNo(3);
  EXPECT_EQ(ds.FieldByName("CDPRODUTO").AsString(), "003");
}

TEST_F(StateTest, DeleteMovesToTheNextRecordOrTheNewLast) {
  ds.SetRecNo(2);
  ds.Delete();
  EXPECT_EQ(ds.FieldByName("CDPRODUTO").AsString(), "003");
  // 003 is now the last of two records, so there is no next one and the cursor falls back to 001.
  ds.Delete();
  EXPECT_EQ(ds.FieldByName("CDPRODUTO").AsString(), "001");
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Eof() && ds.Bof());
  EXPECT_TRUE(ds.FieldByName("CDPRODUTO").IsNull());
}

TEST_F(StateTest, EmptyDataSetDropsRowsAndChangeLog) {
  // Unlike deleting row by row, this clears the log as well, so the fixture's three inserts vanish
  // from Delta.
  ds.EmptyDataSet();
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(DumpPacket(ds.Delta()), "");
}

TEST_F(StateTest, CloseDiscardsRowsKeepsFields) {
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 6);
  ds.Open();
  EXPECT_TRUE(ds.IsEmpty());
}

TEST_F(StateTest, CalculatedFieldsAreFilledByOnCalcFieldsAndNotStored) {
  ClientDataSet c("cdsInsuPrev");
  c.AddField({"NRLANCESTQ", FieldType::String, 10});
  c.AddCalcField({"IDEVOLESTOQ", FieldType::String, 20});
  int calls = 0;
  // The handler may assign the calculated field although the dataset is in Browse; outside it the
  // same assignment is refused, as the test shows further down.
  c.OnCalcFields = [&](ClientDataSet& d) {
    ++calls;
    if (!d.FieldByName("NRLANCESTQ").AsString().empty()) d.FieldByName("IDEVOLESTOQ").SetAsString("N");
  };
  DataPacket p;
  p.fields = {{"NRLANCESTQ", FieldType::String, 10}, {"IDEVOLESTOQ", FieldType::String, 20}};
  // The packet offers a value for the calculated field, but "junk" must not survive: the handler
  // skips the row with the empty NRLANCESTQ, so IDEVOLESTOQ ends up null there.
  p.rows = {{Variant(""), Variant("junk")}, {Variant("0000000001"), Variant()}};
  c.SetData(Variant(p));
  // One call for each of the two loaded rows.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Dump(c, "NRLANCESTQ;IDEVOLESTOQ"), "|null; 0000000001|N");
  EXPECT_EQ(c.Data().AsPacket().fields.size(), 1u) << "calculated fields stay out of the packet";
  c.First();
  try {
    c.FieldByName("IDEVOLESTOQ").SetAsString("X");
    FAIL();
  } catch (const DataSetError& e) {
    EXPECT_STREQ(e.what(), "cdsInsuPrev: Dataset not in edit or insert mode");
  }
  // This handler writes a stored field. The error surfaces at Post, not at the Edit or the
  // assignment before it.
  c.OnCalcFields = [](ClientDataSet& d) { d.FieldByName("NRLANCESTQ").SetAsString("X"); };
  c.Edit();
  c.FieldByName("NRLANCESTQ").SetAsString("1");
  EXPECT_THROW(c.Post(), DataSetError) << "only calculated fields may be set while calculating";
}

// typed goes in through SetText; as_string and display are what AsString and DisplayText must then
// return.
struct TextCase {
  const char* field;
  const char* typed;
  const char* as_string;
  const char* display;
};

TEST_F(StateTest, TypedTextIsParsedByFieldType) {
  ds.FieldByName("QTDE").SetDisplayFormat("#,##0.000");
  // With a comma present, dots are grouping, so "1.234,5" is 1234.5; a lone dot is the decimal
  // point, so "0.25" is a quarter. Empty text clears number and date fields. Names are cut at 20
  // characters, not bytes: "Produção de açúcar m" is exactly 20, though its accented letters take
  // more than one byte in UTF-8.
  const TextCase cases[] = {
      {"QTDE", "1234,5", "1234,5", "1.234,500"},
      {"QTDE", "1.234,5", "1234,5", "1.234,500"},
      {"QTDE", "0.25", "0,25", "0,250"},
      {"QTDE", "", "", ""},
      {"NRSEQ", "42", "42", "42"},
      {"DTRET", "05/03/2026", "05/03/2026", "05/03/2026"},
      {"DTRET", "", "", ""},
      {"NMPRODUTO", "Farinha de trigo integral", "Farinha de trigo int", "Farinha de trigo int"},
      {"NMPRODUTO", "Produção de açúcar mascavo", "Produção de açúcar m", "Produção de açúcar m"},
  };
  ds.First();
  // All cases share this one pending edit, each overwriting the field again; nothing is posted.
  ds.Edit();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- '" + c.typed + "'");
    Field& f = ds.FieldByName(c.field);
    f.SetText(c.typed);
    EXPECT_EQ(f.AsString(), c.as_string);
    EXPECT_EQ(f.DisplayText(), c.display);
  }
}

TEST_F(StateTest, BadTypedTextIsAClearError) {
  ds.First();
  ds.Edit();
  struct Bad {
    const char* field;
    const char* typed;
    const char* error;
  };
  // Parsing failures are ConvertError, not DataSetError, and quote the typed text without naming
  // the dataset. An integer field refuses "1,5" instead of rounding it.
  const Bad cases[] = {
      {"QTDE", "abc", "'abc' is not a valid floating point value"},
      {"NRSEQ", "1,5", "'1,5' is not a valid integer value"},
      {"DTRET", "31/02/2026", "'31/02/2026' is not a valid date"},
  };
  for (const auto& c : cases) {
    try {
      ds.FieldByName(c.field).SetText(c.typed);
      // ADD_FAILURE records the miss and goes on, so the remaining cases still run.
      ADD_FAILURE() << c.typed;
    } catch (const ConvertError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST_F(StateTest, FieldHandlersRun) {
  Field& f = ds.FieldByName("IDCHECK");
  std::vector<std::string> seen;
  f.OnChange = [&](Field& x) { seen.push_back("change:" + x.AsString()); };
  // The display flag selects between the text for showing ("Sim") and the text for editing ("S"),
  // which DisplayText and Text request respectively.
  f.OnGetText = [](Field& x, std::string& text, bool display) {
    text = x.AsString() == "S" ? (display ? "Sim" : "S") : (display ? "Não" : "N");
  };
  // This handler replaces the default parsing and stores the result itself through SetAsString.
  // That inner assignment is what fires OnChange, and it must fire once, not again for the
  // surrounding SetText.
  f.OnSetText = [](Field& x, const std::string& text) { x.SetAsString(text.substr(0, 1) == "s" ? "S" : "N"); };
  ds.First();
  ds.Edit();
  f.SetText("sim");
  EXPECT_EQ(f.AsString(), "S");
  EXPECT_EQ(f.DisplayText(), "Sim");
  EXPECT_EQ(f.Text(), "S");
  // The cursor is on record 1, where the value is "S". The handler reads the value through the
  // field, so the field has to answer for record 2 ("N") while the handler runs.
  EXPECT_EQ(ds.DisplayTextAt(2, f), "Não");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "change:S");
}

TEST_F(StateTest, FloatAndDateReadings) {
  ds.First();
  ds.Edit();
  // The sum is 0.30000000000000004 as a double; the text form drops that noise.
  ds.FieldByName("QTDE").SetAsFloat(0.1 + 0.2);
  EXPECT_EQ(ds.FieldByName("QTDE").AsString(), "0,3");
  ds.FieldByName("DTRET").SetAsDateTime(DateTime{EncodeDate(2026, 3, 5).days + 0.5});
  // AsString adds the time when there is one, here half a day, while DisplayText for this field
  // shows the date alone.
  EXPECT_EQ(ds.FieldByName("DTRET").AsString(), "05/03/2026 12:00:00");
  EXPECT_EQ(ds.FieldByName("DTRET").DisplayText(), "05/03/2026");
  ds.FieldByName("DTRET").SetValue(Variant(46086.0));
  EXPECT_EQ(ds.FieldByName("DTRET").AsDateTime().days, 46086.0);
  // Values are converted to the field's type on assignment: text "7" is stored as a 64-bit
  // integer, and below, 2.5 becomes the text "2,5".
  ds.FieldByName("NRSEQ").SetValue(Variant("7"));
  EXPECT_EQ(ds.FieldByName("NRSEQ").Value(), Variant(std::int64_t{7}));
  ds.FieldByName("CDPRODUTO").SetValue(Variant(2.5));
  EXPECT_EQ(ds.FieldByName("CDPRODUTO").AsString(), "2,5");
}

}  // namespace
}  // namespace kit::test
