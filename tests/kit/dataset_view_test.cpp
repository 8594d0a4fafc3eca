// Filters, Locate and index order.
#include <gtest/gtest.h>

#include "dataset_tester.h"
#include "kit/data/filter.h"
#include "kit/data/format.h"

namespace kit::test {
namespace {

class ViewTest : public ::testing::Test {
 protected:
  // NRSEQ follows arrival order, so tests can name rows by it. The dates do not: sequences 1 to 5
  // fall on days 3, 1, 2, 4 and 5. The last appended row, sequence 5, is current when a test
  // starts.
  ViewTest() : ds("cdsLotItRetiEstAux"), tester(ds) {
    ds.AddField({"IDTPRETEST", FieldType::String, 1});
    ds.AddField({"CDTIPOINSU", FieldType::String, 3});
    ds.AddField({"NRLOTEESTQ", FieldType::String, 20});
    ds.AddField({"QTRETPROD", FieldType::Float, 0});
    ds.AddField({"NRSEQ", FieldType::Integer, 0});
    ds.AddField({"DTLANC", FieldType::DateTime, 0});
    ds.CreateDataSet();
    struct R {
      const char* tp;
      const char* tipo;
      const char* lote;
      double qt;
      int seq;
      int day;
    };
    const R rows[] = {
        {"R", "001", "L-10", 5.5, 1, 3},   {"D", "002", "l-20", 1, 2, 1},  {"R", "001", "L-2", 0, 3, 2},
        {"D", "001", "O'Brien", 2, 4, 4}, {"R", "003", "", 10, 5, 5},
    };
    for (const auto& r : rows) {
      ds.Append();
      ds.FieldByName("IDTPRETEST").SetAsString(r.tp);
      ds.FieldByName("CDTIPOINSU").SetAsString(r.tipo);
      // An empty lot leaves the field null instead of storing "". Sequence 5 relies on this in the
      // IS NULL filter, the null Locate and the nulls-first ordering.
      if (*r.lote) ds.FieldByName("NRLOTEESTQ").SetAsString(r.lote);
      ds.FieldByName("QTRETPROD").SetAsFloat(r.qt);
      ds.FieldByName("NRSEQ").SetAsInteger(r.seq);
      ds.FieldByName("DTLANC").SetAsDateTime(EncodeDate(2026, 3, r.day));
      ds.Post();
    }
  }
  ClientDataSet ds;
  DataSetTester tester;
};

TEST_F(ViewTest, FilterExpressions) {
  struct Case {
    const char* filter;
    const char* seqs;
  };
  // Field names and keywords ignore case, but text values do not, so 'r' matches nothing. A
  // trailing * matches by prefix: 'L-*' finds 1 and 3, not "l-20". The null lot of row 5 appears
  // under neither = nor <>. NOT binds tighter than AND, which leaves only row 4 in its case.
  const Case cases[] = {
      {"(IDTPRETEST = 'D')", "2; 4"},
      {"IDTPRETEST='R'", "1; 3; 5"},
      {"(CDTIPOINSU = '001')", "1; 3; 4"},
      {"idtpretest = 'r'", ""},
      {"IDTPRETEST <> 'R'", "2; 4"},
      {"QTRETPROD > 1", "1; 4; 5"},
      {"QTRETPROD >= 2 AND QTRETPROD <= 5.5", "1; 4"},
      {"QTRETPROD < 1 OR NRSEQ = 5", "3; 5"},
      {"NOT (IDTPRETEST = 'R') AND CDTIPOINSU = '001'", "4"},
      {"NRLOTEESTQ = 'O''Brien'", "4"},
      {"NRLOTEESTQ IS NULL", "5"},
      {"NRLOTEESTQ IS NOT NULL", "1; 2; 3; 4"},
      {"NRLOTEESTQ = 'L-*'", "1; 3"},
      {"NRLOTEESTQ <> 'L-*'", "2; 4"},
      {"DTLANC >= '03/03/2026'", "1; 4; 5"},
      {"[CDTIPOINSU] = '003' or nrseq = 2", "2; 5"},
      {"((IDTPRETEST = 'R') AND ((QTRETPROD > 0)))", "1; 5"},
      {"NRSEQ = -1 OR QTRETPROD = .0", "3"},
      {"", "1; 2; 3; 4; 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    ds.SetFilter(c.filter);
    ds.SetFiltered(true);
    EXPECT_EQ(Dump(ds, "NRSEQ"), c.seqs);
    // Switching the filter off must bring back all five rows, so every case starts from the full
    // view.
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 5);
  }
}

TEST_F(ViewTest, FilterErrorsNamePosition) {
  struct Case {
    const char* filter;
    const char* error;
  };
  // Positions count from 1. "(IDTPRETEST = 'D'" has 17 characters, so the missing bracket is
  // reported at 18, while unterminated text is reported where its quote opens, at 14. Syntax is
  // judged before field names: "A = 1 B" fails on B although no field A exists.
  const Case cases[] = {
      {"(IDTPRETEST = 'D'", "Filter expression error at position 18: expected ')'"},
      {"IDTPRETEST = 'D", "Filter expression error at position 14: unterminated text"},
      {"IDTPRETEST = ", "Filter expression error at position 14: expected a field or a value, found end of expression"},
      {"IDTPRETEST = 'D' AND", "Filter expression error at position 21: expected a field or a value, found end of expression"},
      {"A = 1 B", "Filter expression error at position 7: unexpected 'B'"},
      {"NRSEQ IS 1", "Filter expression error at position 10: expected NULL"},
      {"NRSEQ # 1", "Filter expression error at position 7: unexpected character '#'"},
      {"NOPE = 1", "Filter expression error at position 1: field 'NOPE' not found"},
  };
  // A working filter is active first, so that the checks at the end can tell whether a rejected
  // one replaced it.
  ds.SetFilter("IDTPRETEST = 'R'");
  ds.SetFiltered(true);
  for (const auto& c : cases) {
    try {
      ds.SetFilter(c.filter);
      ADD_FAILURE() << "accepted: " << c.filter;
    } catch (const FilterError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  EXPECT_EQ(ds.Filter(), "IDTPRETEST = 'R'") << "a bad filter leaves the old one";
  EXPECT_EQ(Dump(ds, "NRSEQ"), "1; 3; 5");
}

TEST_F(ViewTest, DeepNestingIsRefusedNotACrash) {
  // Each bracket is a nesting level, and a recursive parser spends stack on every one. The depth
  // must end in a FilterError even though the brackets balance.
  std::string deep(5000, '(');
  EXPECT_THROW(FilterExpr::Parse(deep + "A = 1" + std::string(5000, ')')), FilterError);
  std::string nots;
  // NOT nests without any brackets, so it has to count toward the depth limit too.
  for (int i = 0; i < 5000; ++i) nots += "NOT ";
  EXPECT_THROW(FilterExpr::Parse(nots + "A"), FilterError);
}

TEST_F(ViewTest, FilteredDataSetHidesPostedRowsThatNoLongerMatch) {
  ds.SetFilter("IDTPRETEST = 'R'");
  ds.SetFiltered(true);
  ds.First();
  ds.Edit();
  ds.FieldByName("IDTPRETEST").SetAsString("D");
  // Changing R to D takes sequence 1 out of the filter. The row leaves the view at Post, and the
  // cursor lands on the next visible one, sequence 3.
  ds.Post();
  EXPECT_EQ(Dump(ds, "NRSEQ"), "3; 5");
  EXPECT_EQ(ds.FieldByName("NRSEQ").AsInteger(), 3);
}

TEST_F(ViewTest, OnFilterRecordSelectsRows) {
  // While the handler runs, FieldByName reads the row being tested, not the current record.
  ds.OnFilterRecord = [](ClientDataSet& d, bool& accept) { accept = d.FieldByName("NRSEQ").AsInteger() % 2 == 1; };
  ds.SetFiltered(true);
  EXPECT_EQ(Dump(ds, "NRSEQ"), "1; 3; 5");
}

TEST_F(ViewTest, LocateCases) {
  struct Case {
    const char* fields;
    std::vector<Variant> values;
    LocateOptions options;
    bool found;
    int seq;
  };
  // The first option ignores case and the second accepts a partial match. The defaults ignore case
  // but want the whole value: "l-10" finds "L-10", while "L-" finds nothing. Search values are
  // converted to the field's type, so text "3" matches the integer 3, and a null value matches a
  // null field.
  const Case cases[] = {
      {"NRLOTEESTQ", {"l-10"}, {}, true, 1},
      {"NRLOTEESTQ", {"l-10"}, {false, false}, false, 0},
      {"NRLOTEESTQ", {"L-"}, {true, true}, true, 1},
      {"NRLOTEESTQ", {"L-"}, {}, false, 0},
      {"IDTPRETEST;CDTIPOINSU", {"d", "001"}, {}, true, 4},
      {"IDTPRETEST;CDTIPOINSU", {"D", "003"}, {}, false, 0},
      {"NRSEQ", {"3"}, {}, true, 3},
      {"QTRETPROD", {2.0}, {}, true, 4},
      {"NRLOTEESTQ", {Variant()}, {}, true, 5},
      {"DTLANC", {"02/03/2026"}, {}, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fields) + " " + c.values[0].ToDebugString());
    // Starting from the last record proves that the search covers the whole view from the top, and
    // gives a miss a known place to stay: sequence 5.
    ds.Last();
    EXPECT_EQ(ds.Locate(c.fields, c.values, c.options), c.found);
    EXPECT_EQ(ds.FieldByName("NRSEQ").AsInteger(), c.found ? c.seq : 5) << "a miss leaves the cursor";
  }
  // An unknown field or a count of values that differs from the count of fields is an error, not a
  // plain "not found".
  EXPECT_THROW(ds.Locate("NRSEQ;NOPE", {1, 2}), DataSetError);
  EXPECT_THROW(ds.Locate("NRSEQ", {1, 2}), DataSetError);
}

TEST_F(ViewTest, LocateFiresScrollEventsAndPostsFirst) {
  std::vector<std::string> log;
  RecordEvents(ds, log, &tester);
  ds.First();
  ds.Edit();
  ds.FieldByName("QTRETPROD").SetAsFloat(8);
  // Drops the events of First and Edit, so the comparison covers Locate alone: it posts the
  // pending edit, then scrolls once.
  log.clear();
  EXPECT_TRUE(ds.Locate("NRSEQ", {4}));
  EXPECT_EQ(log, (std::vector<std::string>{"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}));
  EXPECT_EQ(Dump(ds, "QTRETPROD"), "8; 1; 0; 2; 10");
}

TEST_F(ViewTest, LookupDoesNotMove) {
  ds.SetRecNo(2);
  // Returns the result field's value from the matching row, or null when there is none.
  EXPECT_EQ(ds.Lookup("NRSEQ", {5}, "CDTIPOINSU"), Variant("003"));
  EXPECT_TRUE(ds.Lookup("NRSEQ", {9}, "CDTIPOINSU").IsNull());
  EXPECT_EQ(ds.RecNo(), 2);
}

TEST_F(ViewTest, IndexOrdersTheViewStablyAndKeepsTheCurrentRecord) {
  ds.SetRecNo(2);  // seq 2
  ds.SetIndexFieldNames("CDTIPOINSU");
  // Sequences 1, 3 and 4 share '001' and keep their arrival order. The current record, sequence 2,
  // moves from position 2 to 4 and stays current.
  EXPECT_EQ(Dump(ds, "NRSEQ"), "1; 3; 4; 2; 5");
  EXPECT_EQ(ds.FieldByName("NRSEQ").AsInteger(), 2);
  ds.SetIndexFieldNames("IDTPRETEST;QTRETPROD");
  // The D rows come first with quantities 1 and 2, then the R rows with 0, 5.5 and 10.
  EXPECT_EQ(Dump(ds, "NRSEQ"), "2; 4; 3; 1; 5");
  ds.SetIndexFieldNames("NRLOTEESTQ");
  // In byte order "L-10" precedes "L-2" because '1' is below '2', and "l-20" comes last because
  // lowercase letters follow uppercase ones.
  EXPECT_EQ(Dump(ds, "NRSEQ"), "5; 1; 3; 4; 2") << "nulls first, byte order";
  ds.SetIndexFieldNames("DTLANC");
  EXPECT_EQ(Dump(ds, "NRSEQ"), "2; 3; 1; 4; 5");
  // A failed change must leave both the index name and the order as they were.
  EXPECT_THROW(ds.SetIndexFieldNames("NOPE"), DataSetError);
  EXPECT_EQ(ds.IndexFieldNames(), "DTLANC");
  ds.SetIndexFieldNames("");
  EXPECT_EQ(Dump(ds, "NRSEQ"), "1; 2; 3; 4; 5");
}

TEST_F(ViewTest, PostedRowTakesItsPlaceInTheIndex) {
  ds.SetIndexFieldNames("NRSEQ");
  ds.First();
  ds.Edit();
  ds.FieldByName("NRSEQ").SetAsInteger(9);
  ds.Post();
  EXPECT_EQ(Dump(ds, "NRSEQ"), "2; 3; 4; 5; 9");
  // The key went from 1 to 9, so Post moves the row to the end and the cursor goes with it.
  EXPECT_EQ(ds.RecNo(), 5);
  ds.Append();
  ds.FieldByName("NRSEQ").SetAsInteger(0);
  EXPECT_EQ(ds.RecNo(), 6) << "an unposted row stays where it was appended";
  ds.Post();
  // Only Post sorts the row in: key 0 is the lowest, so it jumps from position 6 to 1.
  EXPECT_EQ(ds.RecNo(), 1);
}

TEST_F(ViewTest, IndexAndFilterTogether) {
  ds.SetIndexFieldNames("QTRETPROD");
  ds.SetFilter("IDTPRETEST = 'R'");
  ds.SetFiltered(true);
  EXPECT_EQ(Dump(ds, "NRSEQ"), "3; 1; 5");
  // Sequence 5 was current and still passes the filter, at position 3. RecNo 1 therefore shows
  // that switching the filter on goes to the first record instead of following the current one.
  EXPECT_EQ(ds.RecNo(), 1);
}

}  // namespace
}  // namespace kit::test
