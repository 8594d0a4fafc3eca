#pragma once
// Turns a DataSetLayout into the fields of a kit::ClientDataSet.

#include <memory>

#include "kit/data/dataset.h"
#include "retman/model/layout.h"

namespace retman::model {

// Adds every field of `layout` with its label, visibility, formats and
// calculated flag, and sets the index. REQUIRES: `ds` is inactive and has no fields.
void DefineFields(kit::ClientDataSet& ds, const DataSetLayout& layout);

// A new inactive dataset named after the layout, with its fields defined.
std::unique_ptr<kit::ClientDataSet> MakeDataSet(const DataSetLayout& layout);

}  // namespace retman::model
