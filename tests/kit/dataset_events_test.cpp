// Order of dataset events and the detaching of handlers in bulk runs.
#include <gtest/gtest.h>

#include "dataset_tester.h"
#include "kit/data/abort.h"
#include "kit/data/datasource.h"

namespace kit::test {
namespace {

// An empty list gives an empty string, which is how the tests below state that no event fired.
std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& e : v) s += (s.empty() ? "" : " ") + e;
  return s;
}

// Each test starts in Browse on 001, the first of three rows, with an empty log. The tester is
// constructed from ds, so ds must stay declared before it.
class EventOrderTest : public ::testing::Test {
 protected:
  EventOrderTest() : ds("cdsInsuPrev"), tester(ds) {
    DefineProducts(ds);
    ds.CreateDataSet();
    AddProducts(ds, {{"001", "Farinha", 1.5}, {"002", "Sal", 2}, {"003", "Agua", 3}});
    ds.First();
    // Handlers are attached last, after the rows are loaded and the cursor is placed; otherwise
    // the events of the setup itself would head every log.
    RecordEvents(ds, log, &tester);
  }
  // Reading also clears the log, so each check covers just the events since the previous one.
  std::string Take() {
    std::string s = Join(log);
    log.clear();
    return s;
  }
  ClientDataSet ds;
  DataSetTester tester;
  std::vector<std::string> log;
};

TEST_F(EventOrderTest, OperationsFireThePlatformSequence) {
  struct Case {
    const char* name;
    std::function<void(ClientDataSet&)> run;
    const char* events;
  };
  // The rows form one continuous session, so their order matters: each starts from the state the
  // previous one left. The append and its post make a fourth row, 009, which "last" reaches and
  // "delete" removes. The insert at the end of "insert while editing" is still pending when
  // "delete while inserting" runs, so that delete only cancels. Reopening after Close gives no
  // rows, which is what the last case needs for Edit to turn into an insert.
  const Case cases[] = {
      {"append", [](ClientDataSet& d) { d.Append(); }, "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll"},
      {"post insert", [](ClientDataSet& d) { d.FieldByName("CDPRODUTO").SetAsString("009"); d.Post(); },
       "BeforePost AfterPost"},
      {"edit", [](ClientDataSet& d) { d.Edit(); }, "BeforeEdit AfterEdit"},
      {"edit again is a no-op", [](ClientDataSet& d) { d.Edit(); }, ""},
      {"cancel", [](ClientDataSet& d) { d.Cancel(); }, "BeforeCancel AfterCancel"},
      {"cancel in browse is a no-op", [](ClientDataSet& d) { d.Cancel(); }, ""},
      {"first", [](ClientDataSet& d) { d.First(); }, "BeforeScroll AfterScroll"},
      {"next", [](ClientDataSet& d) { d.Next(); }, "BeforeScroll AfterScroll"},
      {"last", [](ClientDataSet& d) { d.Last(); }, "BeforeScroll AfterScroll"},
      {"next at Eof does not scroll", [](ClientDataSet& d) { d.Next(); }, "BeforeScroll"},
      {"delete", [](ClientDataSet& d) { d.Delete(); }, "BeforeDelete BeforeScroll AfterDelete AfterScroll"},
      {"edit and move posts first",
       [](ClientDataSet& d) { d.First(); d.Edit(); d.FieldByName("QTDE").SetAsFloat(9); d.Next(); },
       "BeforeScroll AfterScroll BeforeEdit AfterEdit BeforePost AfterPost BeforeScroll AfterScroll"},
      {"unmodified edit is cancelled on move", [](ClientDataSet& d) { d.Edit(); d.Prior(); },
       "BeforeEdit AfterEdit BeforeCancel AfterCancel BeforeScroll AfterScroll"},
      {"insert while editing posts first",
       [](ClientDataSet& d) { d.Edit(); d.FieldByName("QTDE").SetAsFloat(7); d.Insert(); },
       "BeforeEdit AfterEdit BeforePost AfterPost BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll"},
      {"delete while inserting cancels", [](ClientDataSet& d) { d.Delete(); }, "BeforeCancel AfterCancel"},
      {"close", [](ClientDataSet& d) { d.Close(); }, "BeforeClose AfterClose"},
      {"open empty: no scroll", [](ClientDataSet& d) { d.Open(); }, "BeforeOpen AfterOpen"},
      {"edit on an empty dataset inserts", [](ClientDataSet& d) { d.Edit(); },
       "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll"},
  };
  // EXPECT lets the run go on after a mismatch, but a wrong state carries over into later cases,
  // so the first failure reported is the one to look at.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.run(ds);
    EXPECT_EQ(Take(), c.events);
  }
}

TEST_F(EventOrderTest, OnNewRecordRunsInInsertStateBetweenBeforeAndAfterInsert) {
  // Replaces the recording handler for this event but writes to the same log, so the state it sees
  // appears in its place in the sequence.
  ds.OnNewRecord = [this](ClientDataSet& d) {
    log.push_back("OnNewRecord:" + std::string(StateName(d.State())));
    d.FieldByName("IDCHECK").SetAsString("N");
  };
  ds.Insert();
  EXPECT_EQ(Take(), "BeforeInsert BeforeScroll OnNewRecord:Insert AfterInsert AfterScroll");
  EXPECT_FALSE(ds.Modified()) << "defaults set by OnNewRecord are not a change";
  EXPECT_EQ(ds.FieldByName("IDCHECK").AsString(), "N");
  // Insert puts the new row before the current one, so from row 1 it becomes row 1 itself. The
  // count already includes it although it is not posted: 3 + 1 = 4.
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(ds.RecordCount(), 4);
}

// Loading data ends with AfterScroll without a BeforeScroll, and only when there is a row to land
// on; the empty package leaves it out.
TEST_F(EventOrderTest, SetDataClosesAndReopensWithScroll) {
  Variant data = ds.Data();
  ds.SetData(data);
  EXPECT_EQ(Take(), "BeforeClose AfterClose BeforeOpen AfterOpen AfterScroll");
  EXPECT_EQ(ds.RecordCount(), 3);
  ClientDataSet empty("cdsEmpty");
  DefineProducts(empty);
  empty.CreateDataSet();
  ds.SetData(empty.Data());
  EXPECT_EQ(Take(), "BeforeClose AfterClose BeforeOpen AfterOpen");
}

TEST_F(EventOrderTest, ThrowingBeforePostKeepsTheRecordInEditWithItsValues) {
  ds.BeforePost = [](ClientDataSet&) { throw Abort(); };
  ds.Edit();
  // Text input takes a decimal comma, so "12,5" is stored as 12.5.
  ds.FieldByName("QTDE").SetAsString("12,5");
  EXPECT_THROW(ds.Post(), Abort);
  EXPECT_EQ(ds.State(), DataSetState::Edit);
  EXPECT_EQ(ds.FieldByName("QTDE").AsFloat(), 12.5);
  // The 3 are the rows added by the fixture, which still count as changes.
  EXPECT_EQ(ds.ChangeCount(), 3) << "nothing was written";
  // With the handler gone the same edit is posted again, without entering the value a second time.
  ds.BeforePost = nullptr;
  ds.Post();
  EXPECT_EQ(ds.FieldByName("QTDE").AsFloat(), 12.5);
  EXPECT_EQ(ds.State(), DataSetState::Browse);
}

// The Before handlers run ahead of any change, so a throw leaves nothing to undo. The exception
// reaches the caller whatever its type, Abort or an ordinary runtime_error.
TEST_F(EventOrderTest, ThrowingBeforeEventsLeaveTheStateAsItWas) {
  ds.BeforeInsert = [](ClientDataSet&) { throw Abort(); };
  EXPECT_THROW(ds.Append(), Abort);
  EXPECT_EQ(ds.State(), DataSetState::Browse);
  EXPECT_EQ(ds.RecordCount(), 3);
  ds.BeforeDelete = [](ClientDataSet&) { throw std::runtime_error("no"); };
  EXPECT_THROW(ds.Delete(), std::runtime_error);
  EXPECT_EQ(ds.RecordCount(), 3);
  ds.BeforeEdit = [](ClientDataSet&) { throw Abort(); };
  EXPECT_THROW(ds.Edit(), Abort);
  EXPECT_EQ(ds.State(), DataSetState::Browse);
}

// Unlike the Before events, this one runs when the row already exists in Insert state, so the
// dataset has to take the row out again before the exception leaves Append.
TEST_F(EventOrderTest, ThrowingOnNewRecordDropsTheNewRow) {
  ds.OnNewRecord = [](ClientDataSet&) { throw Abort(); };
  EXPECT_THROW(ds.Append(), Abort);
  EXPECT_EQ(ds.State(), DataSetState::Browse);
  EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(EventOrderTest, DetachedEventsRestoresHandlersOnEveryPath) {
  DataSource source(&ds);
  int state_changes = 0;
  source.OnStateChange = [&](DataSource&) { ++state_changes; };
  {
    DetachedEvents detached(ds, &source);
    ds.Edit();
    ds.FieldByName("IDCHECK").SetAsString("S");
    ds.Post();
    ds.Next();
    // Checked inside the block, while the guard is still alive; its destructor is what puts the
    // handlers back.
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(state_changes, 0);
  }
  ds.Edit();
  EXPECT_EQ(Take(), "BeforeEdit AfterEdit");
  // Exactly one: the switches to Edit and back to Browse made under the guard are dropped, not
  // kept for later delivery.
  EXPECT_EQ(state_changes, 1);
  ds.Cancel();
  log.clear();
  try {
    DetachedEvents detached(ds, &source);
    ds.Next();
    throw std::runtime_error("server refused");
  } catch (const std::runtime_error&) {
  }
  // The two moves made under the guards have brought the cursor to 003, the last row. This Next
  // has no further row, yet it fires both scroll events; AfterScroll is left out only when Eof is
  // already set, as after Last.
  ds.Next();
  EXPECT_EQ(Take(), "BeforeScroll AfterScroll") << "handlers are back after an exception";
}

TEST_F(EventOrderTest, DetachedEventsCanKeepSomeHandlers) {
  {
    // The mask names the handlers to detach, not the ones to keep: BeforeEdit, BeforePost and
    // AfterPost fall silent while AfterEdit and the scroll events still fire. The null source
    // means no data source is detached.
    DetachedEvents detached(ds, nullptr, kBeforeEdit | kBeforePost | kAfterPost);
    ds.Edit();
    ds.FieldByName("IDCHECK").SetAsString("S");
    ds.Post();
    ds.Next();
  }
  EXPECT_EQ(Take(), "AfterEdit BeforeScroll AfterScroll");
}

// Disabling nests: two calls need two EnableControls, and only the second of those sends the
// single change that stands for everything held back.
TEST_F(EventOrderTest, DisableControlsFoldsNotificationsIntoOneChange) {
  tester.Reset();
  ds.DisableControls();
  ds.DisableControls();
  ds.First();
  ds.Next();
  ds.Edit();
  ds.FieldByName("QTDE").SetAsFloat(1);
  ds.Post();
  EXPECT_EQ(tester.scrolled, 0);
  EXPECT_EQ(tester.record_changed, 0);
  EXPECT_EQ(tester.changed, 0);
  // One for Browse to Edit and one for Edit back to Browse.
  EXPECT_EQ(tester.state_changed, 2) << "state changes still reach data sources";
  ds.EnableControls();
  EXPECT_TRUE(ds.ControlsDisabled());
  EXPECT_EQ(tester.changed, 0);
  ds.EnableControls();
  EXPECT_FALSE(ds.ControlsDisabled());
  EXPECT_EQ(tester.changed, 1);
  // The count is back at zero, so an enable without its matching disable is an error.
  EXPECT_THROW(ds.EnableControls(), std::logic_error);
}

TEST_F(EventOrderTest, DataSourceFollowsStateAndData) {
  DataSource source(&ds);
  std::vector<std::string> seen;
  source.OnStateChange = [&](DataSource& s) { seen.push_back(std::string("state:") + StateName(s.State())); };
  // A null field means the record as a whole changed; a field is passed only when its value was
  // set. So Edit gives a state and a data entry, the assignment "field:QTDE", Post again a state
  // and a data entry, and Next a data entry alone.
  source.OnDataChange = [&](DataSource&, Field* f) { seen.push_back(f ? "field:" + f->FieldName() : "data"); };
  ds.Edit();
  ds.FieldByName("QTDE").SetAsFloat(3);
  ds.Post();
  ds.Next();
  EXPECT_EQ(Join(seen), "state:Edit data field:QTDE state:Browse data data");
  source.SetEnabled(false);
  // A disabled source reports Inactive even though the dataset is still open in Browse.
  EXPECT_EQ(source.State(), DataSetState::Inactive);
  seen.clear();
  ds.Next();
  EXPECT_TRUE(seen.empty());
}

// The source is declared outside the block, so the dataset is destroyed first and must clear the
// source's pointer to it; otherwise the calls after the block would reach a dead object.
TEST(DataSourceLifetime, OutlivingItsDataSetIsSafe) {
  DataSource source;
  {
    ClientDataSet ds("cdsTemp");
    DefineProducts(ds);
    ds.CreateDataSet();
    source.SetDataSet(&ds);
    EXPECT_EQ(source.State(), DataSetState::Browse);
  }
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_EQ(source.State(), DataSetState::Inactive);
}

}  // namespace
}  // namespace kit::test
