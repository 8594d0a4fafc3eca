// Change log (Delta, MergeChangeLog, CancelUpdates) and Data in and out.
#include <gtest/gtest.h>

#include "dataset_tester.h"
#include "kit/data/codec.h"

namespace kit::test {
namespace {

class LogTest : public ::testing::Test {
 protected:
  // Fields have to be defined before CreateDataSet opens the dataset, because AddField throws on
  // an open one, and rows can only be appended once it is open.
  LogTest() : ds("cdsInsuPrev"), tester(ds) {
    DefineProducts(ds);
    ds.CreateDataSet();
    AddProducts(ds, {{"001", "Farinha", 1.5}, {"002", "Sal", 2}, {"003", "Agua", 3}});
    // Merging turns the three appended rows into the base state. Without it they would still be
    // logged as inserts, and the tests below could not expect a ChangeCount that starts at 0.
    ds.MergeChangeLog();
  }
  // recno is a position in the current view, counted from 1, so the same number can mean another
  // record after a delete or under an index. Post is what puts the change in the log.
  void SetQty(int recno, double q) {
    ds.SetRecNo(recno);
    ds.Edit();
    ds.FieldByName("QTDE").SetAsFloat(q);
    ds.Post();
  }
  ClientDataSet ds;
  DataSetTester tester;
};

TEST_F(LogTest, DeltaCarriesKindsAndOriginalsInChangeOrder) {
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(DumpPacket(ds.Delta()), "");
  SetQty(2, 20);
  ds.Append();
  ds.FieldByName("CDPRODUTO").SetAsString("004");
  ds.Post();
  // Deleting 001 moves 002 up to position 1, which is why the next SetQty(1, ...) edits 002 a
  // second time.
  ds.SetRecNo(1);
  ds.Delete();
  SetQty(1, 21);  // record 002 again: still one Modified entry with the first original
  EXPECT_EQ(ds.ChangeCount(), 3);
  EXPECT_EQ(DumpPacket(ds.Delta()),
            "M[002|Sal|21|null|N|2]<-[002|Sal|2|null|N|2]; "
            "I[004|null|null|null|null|null]; "
            "D[001|Farinha|1.5|null|N|1]");
  Variant delta_value = ds.Delta();
  const DataPacket& delta = delta_value.AsPacket();
  // originals runs parallel to rows: the insert at index 1 has an empty original, and the delete
  // at index 2 carries the same values in both.
  ASSERT_EQ(delta.originals.size(), 3u);
  EXPECT_TRUE(delta.originals[1].empty());
  EXPECT_EQ(delta.originals[2], delta.rows[2]);
}

TEST_F(LogTest, InsertedThenDeletedLeavesNoTrace) {
  ds.Append();
  ds.FieldByName("CDPRODUTO").SetAsString("X");
  ds.Post();
  // The cursor is still on the row just posted, so this removes X. An insert followed by its own
  // delete drops out of the log instead of leaving a D entry.
  ds.Delete();
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(Dump(ds, "CDPRODUTO"), "001; 002; 003");
}

TEST_F(LogTest, MergeMakesChangesTheBaseState) {
  SetQty(1, 10);
  ds.SetRecNo(3);
  ds.Delete();
  ds.MergeChangeLog();
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(Dump(ds, "CDPRODUTO;QTDE"), "001|10; 002|2");
  // Record 3 was the last one, so the delete put the cursor on the new last record, 2, and the
  // merge leaves it there.
  EXPECT_EQ(ds.RecNo(), 2);
  ds.CancelUpdates();
  EXPECT_EQ(Dump(ds, "CDPRODUTO;QTDE"), "001|10; 002|2") << "nothing left to undo";
}

TEST_F(LogTest, CancelUpdatesUndoesEverythingUnmerged) {
  SetQty(1, 10);
  ds.SetRecNo(2);
  ds.Delete();
  ds.Append();
  ds.FieldByName("CDPRODUTO").SetAsString("NEW");
  ds.Post();
  ds.SetRecNo(1);
  ds.Edit();
  ds.FieldByName("QTDE").SetAsFloat(99);  // pending edit: cancelled too
  ds.CancelUpdates();
  EXPECT_EQ(ds.State(), DataSetState::Browse);
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(Dump(ds, "CDPRODUTO;QTDE"), "001|1,5; 002|2; 003|3");
}

TEST_F(LogTest, DataIsCurrentRowsInArrivalOrder) {
  ds.SetIndexFieldNames("QTDE");
  SetQty(1, 50);
  // By QTDE the view is now 002 (2), 003 (3), 001 (50), so record 2 is 003. Data still lists 001
  // before 002 because it ignores the index.
  ds.SetRecNo(2);
  ds.Delete();
  EXPECT_EQ(DumpPacket(ds.Data()), "[001|Farinha|50|null|N|1]; [002|Sal|2|null|N|2]");
}

TEST_F(LogTest, SetDataMatchesColumnsByName) {
  DataPacket p;
  // Columns are paired by name without regard to case, so qtde fills QTDE and EXTRA is dropped.
  // The types differ on purpose: text for a float field and a float for a date field.
  p.fields = {{"EXTRA", FieldType::String, 5},
              {"qtde", FieldType::String, 10},
              {"CDPRODUTO", FieldType::String, 30},
              {"DTRET", FieldType::Float, 0}};
  // The 15-character code is cut to the 10 that the dataset's own CDPRODUTO allows, although the
  // packet declares 30. Day count 46086 reads back as 05/03/2026.
  p.rows = {{Variant("x"), Variant("1,25"), Variant("ABCDEFGHIJKLMNO"), Variant(46086.0)},
            {Variant("y"), Variant(), Variant("B"), Variant()}};
  ds.SetData(Variant(p));
  EXPECT_EQ(ds.FieldCount(), 6) << "defined fields are kept";
  EXPECT_EQ(Dump(ds, "CDPRODUTO;QTDE;NMPRODUTO;DTRET"), "ABCDEFGHIJ|1,25|null|05/03/2026; B|null|null|null");
  EXPECT_EQ(ds.FieldByName("QTDE").Value().type(), Variant::Type::Double);
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(ds.RecNo(), 1);
}

TEST_F(LogTest, SetDataWithoutFieldsTakesThePacketsFields) {
  ClientDataSet fresh("cdsVerifEvol");
  // With no fields of its own, the dataset takes label, visibility and size from the packet as
  // well as names and types.
  fresh.SetData(ds.Data());
  ASSERT_EQ(fresh.FieldCount(), 6);
  EXPECT_EQ(fresh.FieldByName("NMPRODUTO").DisplayLabel(), "Produto");
  EXPECT_FALSE(fresh.FieldByName("IDCHECK").Visible());
  EXPECT_EQ(fresh.FieldByName("NMPRODUTO").Size(), 20);
  EXPECT_EQ(Dump(fresh, "CDPRODUTO;QTDE"), "001|1,5; 002|2; 003|3");
}

TEST_F(LogTest, CopyFromCopiesTheWholeContentWithoutMovingTheSource) {
  ds.SetRecNo(2);
  ClientDataSet aux("cdsAuxInsuPrev");
  aux.AddField({"CDPRODUTO", FieldType::String, 10});
  aux.AddField({"QTDE", FieldType::Float, 0});
  aux.SetIndexFieldNames("CDPRODUTO");
  // aux defines only two of the six source fields, so the copy fills those two by name and leaves
  // the rest out.
  aux.CopyFrom(ds);
  EXPECT_EQ(Dump(aux, "CDPRODUTO;QTDE"), "001|1,5; 002|2; 003|3");
  EXPECT_EQ(ds.RecNo(), 2);
}

TEST_F(LogTest, SetDataRejectsNonPackets) {
  try {
    ds.SetData(Variant("text"));
    FAIL();
  } catch (const DataSetError& e) {
    EXPECT_STREQ(e.what(), "cdsInsuPrev: Data must be a data packet, not string");
  }
  DataPacket bad;
  bad.fields = {{"QTDE", FieldType::String, 10}};
  // The column name matches QTDE, but 'abc' cannot become a float. The error counts rows from 1
  // and names the field.
  bad.rows = {{Variant("abc")}};
  try {
    ds.SetData(Variant(bad));
    FAIL();
  } catch (const DataSetError& e) {
    EXPECT_STREQ(e.what(), "cdsInsuPrev: row 1, field 'QTDE': 'abc' is not a valid floating point value");
  }
}

TEST_F(LogTest, DeltaSurvivesTheWire) {
  SetQty(1, 7);
  ds.SetRecNo(3);
  ds.Delete();
  Variant delta = ds.Delta();
  Variant back = codec::Decode(codec::Encode(delta));
  EXPECT_EQ(DumpPacket(back), DumpPacket(delta));
  // Field definitions are compared separately because DumpPacket prints only kinds and values.
  EXPECT_EQ(back.AsPacket().fields, delta.AsPacket().fields);
}

}  // namespace
}  // namespace kit::test
