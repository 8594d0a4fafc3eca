#pragma once
// The text of a named field of the current record, empty when the dataset
// lacks the field (a closed list, or a packet from an older server).

#include <string>
#include <string_view>

#include "kit/data/dataset.h"

namespace retman {

inline std::string FieldText(const kit::ClientDataSet& ds, std::string_view field) {
  kit::Field* f = ds.FindField(field);
  return f ? f->AsString() : std::string();
}

}  // namespace retman
