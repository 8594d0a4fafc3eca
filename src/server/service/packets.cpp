/*
 * Turns query rows into data packets whose columns follow a wire layout. Each of the three
 * builders first makes the field definitions, then checks every row's length against the layout
 * and brings the cells to their fields' types by position. They differ in how rows arrive: two
 * take over the caller's storage and rewrite only cells that do not fit, the third converts
 * copies.
 */
#include "server/service/packets.h"

#include <stdexcept>
#include <type_traits>

namespace server {

// Walks by lead byte, whose high bits give the sequence length; a stray byte counts as one
// character, so the loop always advances. With chars 2, "ação" stops after a (1 byte) and ç (2
// bytes), at byte 3. A width of zero or less means no limit.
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
  // A sequence cut short at the end of the text can carry i past it.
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

// Whether a value is already of the field's type (a text within its width),
// so that it stays as it is.
template <class V>
bool Fits(const V& v, const rpc::WireField& c) {
  switch (v.type()) {
    case kit::Variant::Type::Null: return true;
    case kit::Variant::Type::String: {
      if (c.type != kit::FieldType::String) return false;
      std::string_view s;
      if constexpr (std::is_same_v<V, kit::Cell>) s = v.Text();
      else s = *v.StringPtr();
      // A character takes at least one byte, so a text with no more bytes than the width fits
      // without counting; only longer ones are walked.
      return c.width <= 0 || s.size() <= static_cast<std::size_t>(c.width) || CutText(s, c.width).size() == s.size();
    }
    case kit::Variant::Type::Double: return c.type == kit::FieldType::Float;
    case kit::Variant::Type::Integer: return c.type == kit::FieldType::Integer;
    case kit::Variant::Type::Boolean: return c.type == kit::FieldType::Boolean;
    case kit::Variant::Type::DateTime: return c.type == kit::FieldType::DateTime;
    default: return false;
  }
}

void ConvertInPlace(kit::Variant& v, const rpc::WireField& c) {
  if (!Fits(v, c)) v = Convert(v, c);
}

kit::DataPacket Fields(const rpc::WireLayout& layout) {
  kit::DataPacket p;
  p.fields.reserve(layout.fields.size());
  for (const auto& c : layout.fields) {
    kit::FieldDef f;
    f.name = std::string(c.name);
    f.type = c.type;
    f.size = c.type == kit::FieldType::String ? c.width : 0;
    p.fields.push_back(std::move(f));
  }
  return p;
}

}  // namespace

kit::DataPacket MakePacket(const rpc::WireLayout& layout, db::Rows&& rows) {
  kit::DataPacket p = Fields(layout);
  for (auto& r : rows) {
    // Cells are matched to fields by position alone, so a row of another length cannot be paired
    // with the layout.
    if (r.size() != layout.fields.size()) throw std::logic_error("packet row does not match its layout");
    for (std::size_t i = 0; i < r.size(); ++i) ConvertInPlace(r[i], layout.fields[i]);
  }
  p.rows = std::move(rows);
  return p;
}

kit::DataPacket MakePacketFromTable(const rpc::WireLayout& layout, kit::RowTable&& rows) {
  kit::DataPacket p = Fields(layout);
  for (kit::RowRef r : rows) {
    if (r.size() != layout.fields.size()) throw std::logic_error("packet row does not match its layout");
    for (std::size_t i = 0; i < r.size(); ++i) {
      const kit::Cell cell = r[i];
      // Only a misfit cell is converted and written back, before the table moves into the packet.
      if (!Fits(cell, layout.fields[i])) r[i] = Convert(cell.ToVariant(), layout.fields[i]);
    }
  }
  p.rows = std::move(rows);
  return p;
}

// The caller keeps its rows, so every cell goes through Convert into a fresh row, even one that
// already fits.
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
  p.rows.reserve(rows.size(), rows.size() * layout.fields.size());
  for (const auto& r : rows) {
    if (r.size() != layout.fields.size()) throw std::logic_error("packet row does not match its layout");
    kit::Row out;
    out.reserve(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) out.push_back(Convert(r[i], layout.fields[i]));
    p.rows.push_back(std::move(out));
  }
  return p;
}

kit::FieldDef FieldOf(const char* name, kit::FieldType type, int size) {
  kit::FieldDef f;
  f.name = name;
  f.type = type;
  f.size = size;
  return f;
}

}  // namespace server
