// Rows a dataset reads in the packet it was loaded from answer, change and
// log their changes exactly as rows of its own do: every scenario runs on a
// dataset loaded by SetData from the wire and on one whose rows were
// appended and merged, and both must end alike.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>

#include "dataset_tester.h"
#include "kit/data/codec.h"

namespace kit::test {
namespace {

// The rows, read field by field through the cursor (not as Variants, which
// would give the rows values of their own), then the cursor put back.
std::string Rows(ClientDataSet& ds) {
  const int at = ds.RecNo();
  std::string out;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    if (!out.empty()) out += "; ";
    for (Field* f : ds.Fields()) out += (f->Index() ? "|" : "") + (f->IsNull() ? std::string("null") : f->AsString());
  }
  if (at > 0) ds.SetRecNo(at);
  return out;
}

void SetQty(ClientDataSet& ds, int recno, double q) {
  ds.SetRecNo(recno);
  ds.Edit();
  ds.FieldByName("QTDE").SetAsFloat(q);
  ds.Post();
}

void InsertAt(ClientDataSet& ds, int recno, const std::string& code) {
  ds.SetRecNo(recno);
  ds.Insert();
  ds.FieldByName("CDPRODUTO").SetAsString(code);
  ds.Post();
}

struct Scenario {
  const char* name;
  std::function<void(ClientDataSet&)> run;
  const char* rows;   // what the loaded dataset then shows
  const char* delta;  // and its delta
};

const Scenario kScenarios[] = {
    {"an edit cancelled",
     [](ClientDataSet& ds) {
       ds.SetRecNo(2);
       ds.Edit();
       ds.FieldByName("QTDE").SetAsFloat(9);
       ds.Cancel();
     },
     "001|Farinha|1,5|null|N|1; 002|Sal|2|null|N|2; 003|Agua|3|null|N|3", ""},
    {"an edit posted twice",
     [](ClientDataSet& ds) {
       SetQty(ds, 2, 20);
       SetQty(ds, 2, 21);
     },
     "001|Farinha|1,5|null|N|1; 002|Sal|21|null|N|2; 003|Agua|3|null|N|3",
     "M[002|Sal|21|null|N|2]<-[002|Sal|2|null|N|2]"},
    {"edits and a delete cancelled",
     [](ClientDataSet& ds) {
       SetQty(ds, 2, 20);
       ds.SetRecNo(3);
       ds.Delete();
       ds.CancelUpdates();
     },
     "001|Farinha|1,5|null|N|1; 002|Sal|2|null|N|2; 003|Agua|3|null|N|3", ""},
    {"inserts and deletes amid the rows",
     [](ClientDataSet& ds) {
       InsertAt(ds, 2, "00X");
       ds.SetRecNo(1);
       ds.Delete();
       InsertAt(ds, 3, "00Y");
       ds.SetRecNo(3);
       ds.Delete();  // the row inserted: no trace
       SetQty(ds, 2, 7);
     },
     "00X|null|null|null|null|null; 002|Sal|7|null|N|2; 003|Agua|3|null|N|3",
     "I[00X|null|null|null|null|null]; D[001|Farinha|1.5|null|N|1]; M[002|Sal|7|null|N|2]<-[002|Sal|2|null|N|2]"},
    {"a merge, then edits again",
     [](ClientDataSet& ds) {
       SetQty(ds, 1, 10);
       ds.MergeChangeLog();
       SetQty(ds, 1, 11);
       ds.SetRecNo(3);
       ds.Delete();
     },
     "001|Farinha|11|null|N|1; 002|Sal|2|null|N|2",
     "M[001|Farinha|11|null|N|1]<-[001|Farinha|10|null|N|1]; D[003|Agua|3|null|N|3]"},
    {"a merge, then cancelled edits",
     [](ClientDataSet& ds) {
       SetQty(ds, 1, 10);
       ds.MergeChangeLog();
       SetQty(ds, 1, 11);
       SetQty(ds, 2, 12);
       ds.CancelUpdates();
     },
     "001|Farinha|10|null|N|1; 002|Sal|2|null|N|2; 003|Agua|3|null|N|3", ""},
    {"a row read as Variants, then edited and cancelled",
     [](ClientDataSet& ds) {
       ds.SetRecNo(2);
       EXPECT_EQ(ds.FieldByName("NMPRODUTO").Value(), Variant("Sal"));
       SetQty(ds, 2, 5);
       ds.CancelUpdates();
       SetQty(ds, 2, 6);
     },
     "001|Farinha|1,5|null|N|1; 002|Sal|6|null|N|2; 003|Agua|3|null|N|3", "M[002|Sal|6|null|N|2]<-[002|Sal|2|null|N|2]"},
    {"an index, a filter and a locate",
     [](ClientDataSet& ds) {
       ds.SetIndexFieldNames("NMPRODUTO");
       ds.SetFilter("QTDE > 1.5");
       ds.SetFiltered(true);
       EXPECT_TRUE(ds.Locate("CDPRODUTO", {Variant("002")}));
       EXPECT_EQ(ds.RecNo(), 2);
       SetQty(ds, 2, 1);  // leaves the filter
     },
     "003|Agua|3|null|N|3", "M[002|Sal|1|null|N|2]<-[002|Sal|2|null|N|2]"},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class StoreTest : public ::testing::TestWithParam<Scenario> {
 protected:
  StoreTest() : own("cdsOwn"), loaded("cdsLoaded") {
    DefineProducts(own);
    own.CreateDataSet();
    AddProducts(own, {{"001", "Farinha", 1.5}, {"002", "Sal", 2}, {"003", "Agua", 3}});
    own.MergeChangeLog();
    wire = codec::Decode(codec::Encode(own.Data()));
    DefineProducts(loaded);
    loaded.SetData(wire);
  }
  ClientDataSet own, loaded;
  Variant wire;
};

TEST_P(StoreTest, ALoadedDatasetEndsAsOneWithRowsOfItsOwn) {
  const Scenario& s = GetParam();
  s.run(own);
  s.run(loaded);
  EXPECT_EQ(Rows(loaded), s.rows);
  EXPECT_EQ(DumpPacket(loaded.Delta()), s.delta);
  EXPECT_EQ(Rows(loaded), Rows(own));
  EXPECT_EQ(DumpPacket(loaded.Delta()), DumpPacket(own.Delta()));
  EXPECT_EQ(DumpPacket(loaded.Data()), DumpPacket(own.Data()));
  EXPECT_EQ(loaded.ChangeCount(), own.ChangeCount());
  EXPECT_EQ(loaded.RecNo(), own.RecNo());
  EXPECT_EQ(Dump(loaded, "CDPRODUTO;QTDE"), Dump(own, "CDPRODUTO;QTDE")) << "read as Variants";
  // The packet it was loaded from is shared and never changed.
  EXPECT_EQ(DumpPacket(wire), "[001|Farinha|1.5|null|N|1]; [002|Sal|2|null|N|2]; [003|Agua|3|null|N|3]");
}

INSTANTIATE_TEST_SUITE_P(Scenarios, StoreTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) {
                           std::string n;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
                           return n;
                         });

TEST(Store, SetDataTwiceStartsAfreshFromTheSecondPacket) {
  ClientDataSet ds("cdsInsuPrev");
  DefineProducts(ds);
  ds.CreateDataSet();
  AddProducts(ds, {{"001", "Farinha", 1.5}, {"002", "Sal", 2}});
  const Variant first = codec::Decode(codec::Encode(ds.Data()));
  AddProducts(ds, {{"003", "Agua", 3}});
  const Variant second = codec::Decode(codec::Encode(ds.Data()));
  ds.SetData(first);
  SetQty(ds, 1, 9);
  ds.SetData(second);
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(Rows(ds), "001|Farinha|1,5|null|N|1; 002|Sal|2|null|N|2; 003|Agua|3|null|N|3");
  SetQty(ds, 3, 4);
  EXPECT_EQ(DumpPacket(ds.Delta()), "M[003|Agua|4|null|N|3]<-[003|Agua|3|null|N|3]");
  ds.SetData(ds.Data());  // its own content, taken while it is replaced
  EXPECT_EQ(Rows(ds), "001|Farinha|1,5|null|N|1; 002|Sal|2|null|N|2; 003|Agua|4|null|N|3");
  EXPECT_EQ(ds.ChangeCount(), 0);
}

// Columns in another order, a column the dataset lacks and a calculated
// field: the loaded rows read by name, and the calculation follows edits
// and their cancelling.
TEST(Store, LoadedRowsReadByNameAndCalculatedFieldsFollowTheirValues) {
  DataPacket p;
  p.fields = {{"QTDE", FieldType::Float, 0}, {"EXTRA", FieldType::String, 5}, {"CDPRODUTO", FieldType::String, 10}};
  p.rows = {{Variant(1.5), Variant("x"), Variant("001")}, {Variant(2.0), Variant("y"), Variant("002")}};
  ClientDataSet ds("cdsInsuPrev");
  ds.AddField({"CDPRODUTO", FieldType::String, 10});
  ds.AddField({"QTDE", FieldType::Float, 0});
  ds.AddField({"NMPRODUTO", FieldType::String, 20});
  ds.AddCalcField({"DOBRO", FieldType::Float, 0});
  ds.OnCalcFields = [](ClientDataSet& d) { d.FieldByName("DOBRO").SetAsFloat(d.FieldByName("QTDE").AsFloat() * 2); };
  ds.SetData(Variant(p));
  EXPECT_EQ(Rows(ds), "001|1,5|null|3; 002|2|null|4");
  SetQty(ds, 2, 5);
  EXPECT_EQ(Rows(ds), "001|1,5|null|3; 002|5|null|10");
  ds.CancelUpdates();
  EXPECT_EQ(Rows(ds), "001|1,5|null|3; 002|2|null|4");
  SetQty(ds, 1, 6);
  EXPECT_EQ(DumpPacket(ds.Delta()), "M[001|6|null]<-[001|1.5|null]");
  EXPECT_EQ(DumpPacket(ds.Data()), "[001|6|null]; [002|2|null]");
}

// A packet built in code may hold a row narrower than its fields: the
// missing values read null, and the rows after it stay their own.
TEST(Store, ARowNarrowerThanThePacketsFieldsReadsNullWhereItEnds) {
  DataPacket p;
  p.fields = {{"CDPRODUTO", FieldType::String, 10}, {"NMPRODUTO", FieldType::String, 20}};
  p.rows = {{Variant("001"), Variant("Farinha")}, {Variant("002")}, {Variant("003"), Variant("Agua")}};
  ClientDataSet ds("cdsInsuPrev");
  ds.SetData(Variant(p));
  EXPECT_EQ(Rows(ds), "001|Farinha; 002|null; 003|Agua");
  EXPECT_EQ(DumpPacket(ds.Data()), "[001|Farinha]; [002|null]; [003|Agua]");
}

// A calculated field of rows read in the packet filters, locates and sorts
// like a stored one, whichever way the handler reads the row.
TEST(Store, CalculatedFieldsOfLoadedRowsFilterLocateAndSort) {
  DataPacket p;
  p.fields = {{"CDPRODUTO", FieldType::String, 10}, {"QTDE", FieldType::Float, 0}};
  p.rows = {{Variant("001"), Variant(3.0)}, {Variant("002"), Variant(1.0)}, {Variant("003"), Variant(2.0)}};
  for (const bool as_variant : {false, true}) {
    SCOPED_TRACE(as_variant ? "the handler reads Value()" : "the handler reads AsFloat()");
    ClientDataSet ds("cdsInsuPrev");
    ds.AddField({"CDPRODUTO", FieldType::String, 10});
    ds.AddField({"QTDE", FieldType::Float, 0});
    ds.AddCalcField({"ORDEM", FieldType::Float, 0});
    ds.OnCalcFields = [as_variant](ClientDataSet& d) {
      const double q = as_variant ? d.FieldByName("QTDE").Value().AsFloat() : d.FieldByName("QTDE").AsFloat();
      d.FieldByName("ORDEM").SetAsFloat(-q);
    };
    ds.SetData(Variant(p));
    ds.SetIndexFieldNames("ORDEM");
    EXPECT_EQ(Rows(ds), "001|3|-3; 003|2|-2; 002|1|-1");
    EXPECT_TRUE(ds.Locate("ORDEM", {Variant(-2.0)}));
    EXPECT_EQ(ds.FieldByName("CDPRODUTO").AsString(), "003");
    ds.SetFilter("ORDEM < -1");
    ds.SetFiltered(true);
    EXPECT_EQ(Rows(ds), "001|3|-3; 003|2|-2");
    EXPECT_EQ(DumpPacket(ds.Data()), "[001|3]; [002|1]; [003|2]") << "calculated fields stay out of Data";
  }
}

// A reference to a field's value outlives moving to another row, as a
// reference into a row of the dataset's own does.
TEST(Store, AValueReadStaysValidWhileTheCursorMoves) {
  ClientDataSet ds("cdsInsuPrev");
  DefineProducts(ds);
  ds.CreateDataSet();
  AddProducts(ds, {{"001", "Farinha", 1.5}, {"002", "Sal", 2}});
  ds.SetData(codec::Decode(codec::Encode(ds.Data())));
  const Variant& name = ds.FieldByName("NMPRODUTO").Value();
  ds.Next();
  EXPECT_EQ(ds.FieldByName("NMPRODUTO").AsString(), "Sal");
  EXPECT_EQ(name, Variant("Farinha"));
}

}  // namespace
}  // namespace kit::test
