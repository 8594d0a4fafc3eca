/*
 * Takes a chosen set of handlers off a dataset, and optionally the state handler off its data
 * source, for the lifetime of one guard object. The constructor moves the handlers into a saved
 * list and the destructor moves them back. Both walk the same table and test the same mask, so
 * slot i of the list belongs to bit i.
 */
#include "kit/data/datasource.h"

namespace kit {

namespace {

// One entry per bit of DataSetEventBit, in bit order.
using Member = ClientDataSet::Event ClientDataSet::*;
constexpr Member kEvents[] = {
    &ClientDataSet::BeforeOpen,   &ClientDataSet::AfterOpen,    &ClientDataSet::BeforeClose,
    &ClientDataSet::AfterClose,   &ClientDataSet::BeforeInsert, &ClientDataSet::OnNewRecord,
    &ClientDataSet::AfterInsert,  &ClientDataSet::BeforeEdit,   &ClientDataSet::AfterEdit,
    &ClientDataSet::BeforePost,   &ClientDataSet::AfterPost,    &ClientDataSet::BeforeCancel,
    &ClientDataSet::AfterCancel,  &ClientDataSet::BeforeDelete, &ClientDataSet::AfterDelete,
    &ClientDataSet::BeforeScroll, &ClientDataSet::AfterScroll,  &ClientDataSet::OnCalcFields,
};
constexpr std::size_t kEventCount = sizeof kEvents / sizeof kEvents[0];
static_assert(kAllDataSetEvents == (1u << kEventCount) - 1, "one table entry per event bit");

}  // namespace

DetachedEvents::DetachedEvents(ClientDataSet& ds, DataSource* source, std::uint32_t events)
    : ds_(ds), source_(source), events_(events), saved_(kEventCount) {
  for (std::size_t i = 0; i < kEventCount; ++i) {
    if (!(events_ & (1u << i))) continue;
    saved_[i] = std::move(ds_.*kEvents[i]);
    // Moving from a handler need not leave it empty, so it is cleared explicitly.
    ds_.*kEvents[i] = nullptr;
  }
  if (source_) {
    saved_state_change_ = std::move(source_->OnStateChange);
    source_->OnStateChange = nullptr;
  }
}

DetachedEvents::~DetachedEvents() {
  // Restoring overwrites a handler assigned to a detached event in the meantime.
  for (std::size_t i = 0; i < kEventCount; ++i)
    if (events_ & (1u << i)) ds_.*kEvents[i] = std::move(saved_[i]);
  if (source_) source_->OnStateChange = std::move(saved_state_change_);
}

}  // namespace kit
