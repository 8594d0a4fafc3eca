#pragma once
// DataSource: the link between a dataset and the controls that show it. It
// follows the dataset as an observer and turns its notifications into the
// two handlers screens hook: OnStateChange (every state change, also while
// controls are disabled) and OnDataChange (scroll, record or field change;
// the field is nullptr for a whole-record change).
//
// Does not own the dataset; detaches itself on destruction and when another
// dataset is set. REQUIRES: the dataset outlives the link or is unset first.
// Single-threaded.

#include <functional>

#include "kit/data/dataset.h"

namespace kit {

class DataSource : private DataSetObserver {
 public:
  DataSource() = default;
  explicit DataSource(ClientDataSet* ds) { SetDataSet(ds); }
  ~DataSource() override;
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  void SetDataSet(ClientDataSet* ds);
  ClientDataSet* DataSet() const { return dataset_; }
  // Inactive when there is no dataset or the source is disabled.
  DataSetState State() const;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);

  std::function<void(DataSource&)> OnStateChange;
  std::function<void(DataSource&, Field*)> OnDataChange;

 private:
  void DataSetChanged(ClientDataSet&) override;
  void RecordChanged(ClientDataSet&, Field*) override;
  void StateChanged(ClientDataSet&) override;
  void Scrolled(ClientDataSet&) override;
  void ActiveChanged(ClientDataSet&) override;
  void DataSetDestroyed(ClientDataSet&) override;
  void FollowState();

  ClientDataSet* dataset_ = nullptr;
  bool enabled_ = true;
  DataSetState last_state_ = DataSetState::Inactive;
};

}  // namespace kit
