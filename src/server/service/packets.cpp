#include "server/service/packets.h"

#include <stdexcept>

namespace server {

std::string CutText(std::string_view text, int chars) {
  if (chars <= 0) return std::string(text);
  std::size_t i = 0;
  int n = 0;
  while (i < text.size() && n < chars) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    i += len;
    ++n;
  }
  return std::string(text.substr(0, std::min(i, text.size())));
}

namespace {

kit::Variant Convert(const kit::Variant& v, const rpc::WireField& c) {
  if (v.IsNull()) return v;
  switch (c.type) {
    case kit::FieldType::String: return kit::Variant(CutText(v.AsString(), c.width));
    case kit::FieldType::Float: return kit::Variant(v.AsFloat());
    case kit::FieldType::Integer: return kit::Variant(v.AsInteger());
    case kit::FieldType::Boolean: return kit::Variant(v.AsBoolean());
    case kit::FieldType::DateTime: return kit::Variant(kit::DateTime{v.AsFloat()});
  }
  return v;
}

}  // namespace

kit::DataPacket MakePacket(const rpc::WireLayout& layout, const db::Rows& rows) {
  kit::DataPacket p;
  p.fields.reserve(layout.fields.size());
  for (const auto& c : layout.fields) {
    kit::FieldDef f;
    f.name = std::string(c.name);
    f.type = c.type;
    f.size = c.type == kit::FieldType::String ? c.width : 0;
    p.fields.push_back(std::move(f));
  }
  p.rows.reserve(rows.size());
  for (const auto& r : rows) {
    if (r.size() != layout.fields.size()) throw std::logic_error("packet row does not match its layout");
    kit::Row out;
    out.reserve(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) out.push_back(Convert(r[i], layout.fields[i]));
    p.rows.push_back(std::move(out));
  }
  return p;
}

}  // namespace server
