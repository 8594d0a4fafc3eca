#include "kit/data/packet.h"

#include <strings.h>

namespace kit {

int DataPacket::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string& f = fields[i].name;
    if (f.size() == name.size() && strncasecmp(f.data(), name.data(), f.size()) == 0) return static_cast<int>(i);
  }
  return -1;
}

const Variant& DataPacket::Value(std::size_t row, std::string_view field) const {
  static const Variant null;
  int i = FieldIndex(field);
  if (i < 0 || row >= rows.size() || static_cast<std::size_t>(i) >= rows[row].size()) return null;
  return rows[row][static_cast<std::size_t>(i)];
}

}  // namespace kit
