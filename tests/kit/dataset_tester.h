#pragma once
// Test helpers for datasets: a tester observer that rechecks the invariants
// of a dataset on every notification and every event, an event recorder, and
// canonical text of datasets and deltas so failures read as data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/data/dataset.h"
#include "kit/data/packet.h"

namespace kit::test {

// Attach to a dataset for the whole test; every notification checks state,
// cursor and count, and DataSetChanged/Scrolled bookkeeping is counted.
class DataSetTester : public DataSetObserver {
 public:
  explicit DataSetTester(ClientDataSet& ds) : ds_(ds) { ds_.AddObserver(this); }
  ~DataSetTester() override {
    if (!destroyed_) ds_.RemoveObserver(this);
  }

  void Check(const char* where) const {
    SCOPED_TRACE(std::string(ds_.Name()) + " at " + where);
    int n = ds_.RecordCount();
    if (!ds_.Active()) {
      EXPECT_EQ(ds_.State(), DataSetState::Inactive);
      EXPECT_EQ(n, 0);
      EXPECT_EQ(ds_.RecNo(), 0);
      return;
    }
    EXPECT_NE(ds_.State(), DataSetState::Inactive);
    EXPECT_GE(n, 0);
    if (n == 0) {
      EXPECT_EQ(ds_.RecNo(), 0);
      EXPECT_TRUE(ds_.IsEmpty());
      if (ds_.State() == DataSetState::Browse) {
        EXPECT_TRUE(ds_.Eof() && ds_.Bof());
      }
    } else {
      EXPECT_GE(ds_.RecNo(), 1);
      EXPECT_LE(ds_.RecNo(), n);
      EXPECT_FALSE(ds_.IsEmpty());
    }
    EXPECT_GE(ds_.ChangeCount(), 0);
  }

  void DataSetChanged(ClientDataSet&) override { ++changed; Check("DataSetChanged"); }
  void RecordChanged(ClientDataSet&, Field*) override { ++record_changed; Check("RecordChanged"); }
  void StateChanged(ClientDataSet&) override { ++state_changed; Check("StateChanged"); }
  void Scrolled(ClientDataSet&) override { ++scrolled; Check("Scrolled"); }
  void LayoutChanged(ClientDataSet&) override { ++layout_changed; }
  void ActiveChanged(ClientDataSet&) override { ++active_changed; Check("ActiveChanged"); }
  // A screen's datasets may go before the tester does (the screen closed).
  void DataSetDestroyed(ClientDataSet&) override { destroyed_ = true; }

  void Reset() { changed = record_changed = state_changed = scrolled = layout_changed = active_changed = 0; }

  int changed = 0, record_changed = 0, state_changed = 0, scrolled = 0, layout_changed = 0, active_changed = 0;

 private:
  ClientDataSet& ds_;
  bool destroyed_ = false;
};

// Wraps every event handler of `ds` (keeping the ones already set) so that
// each appends its name to `log` and rechecks the invariants.
void RecordEvents(ClientDataSet& ds, std::vector<std::string>& log, const DataSetTester* tester = nullptr);

// "A|B|C" per row (display-independent AsString), rows joined by "; ", in view order.
std::string Dump(ClientDataSet& ds, const std::string& fields);
// Rows of a packet: kind letter (I/M/D, nothing for a plain packet), values,
// and for M the originals: "M[1|x]<-[1|y]".
std::string DumpPacket(const Variant& packet);

// Small planned-input-like dataset: CDPRODUTO str 10, NMPRODUTO str 20,
// QTDE float, DTRET date, IDCHECK str 1, NRSEQ integer.
void DefineProducts(ClientDataSet& ds);
// Appends and posts rows (code, name, qty) with IDCHECK "N" and NRSEQ 1..n.
void AddProducts(ClientDataSet& ds, const std::vector<std::tuple<std::string, std::string, double>>& rows);

}  // namespace kit::test
