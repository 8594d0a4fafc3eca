/*
 * Passes a dataset's notifications on to the two handlers. State and active changes go through
 * FollowState, which compares State() with the last state reported, so OnStateChange runs only on
 * a real difference. Data, record and scroll changes go to OnDataChange, unless the source is
 * disabled or the dataset inactive.
 */
#include "kit/data/datasource.h"

namespace kit {

DataSource::~DataSource() {
  if (dataset_) dataset_->RemoveObserver(this);
}

void DataSource::SetDataSet(ClientDataSet* ds) {
  if (ds == dataset_) return;
  if (dataset_) dataset_->RemoveObserver(this);
  dataset_ = ds;
  if (dataset_) dataset_->AddObserver(this);
  // Swapping two datasets in the same state raises no OnStateChange, so the data handler is called
  // separately to show the new content.
  FollowState();
  if (enabled_ && OnDataChange && State() != DataSetState::Inactive) OnDataChange(*this, nullptr);
}

DataSetState DataSource::State() const {
  return enabled_ && dataset_ ? dataset_->State() : DataSetState::Inactive;
}

void DataSource::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  FollowState();
}

void DataSource::FollowState() {
  DataSetState now = State();
  if (now == last_state_) return;
  last_state_ = now;
  if (OnStateChange) OnStateChange(*this);
}

void DataSource::DataSetChanged(ClientDataSet&) {
  if (enabled_ && OnDataChange && State() != DataSetState::Inactive) OnDataChange(*this, nullptr);
}

void DataSource::RecordChanged(ClientDataSet&, Field* f) {
  if (enabled_ && OnDataChange && State() != DataSetState::Inactive) OnDataChange(*this, f);
}

void DataSource::Scrolled(ClientDataSet&) {
  if (enabled_ && OnDataChange && State() != DataSetState::Inactive) OnDataChange(*this, nullptr);
}

void DataSource::StateChanged(ClientDataSet&) { FollowState(); }
void DataSource::ActiveChanged(ClientDataSet&) { FollowState(); }

void DataSource::DataSetDestroyed(ClientDataSet&) {
  // Cleared first, so State() reads Inactive without touching the dying dataset and the destructor
  // has nothing left to detach from.
  dataset_ = nullptr;
  FollowState();
}

}  // namespace kit
