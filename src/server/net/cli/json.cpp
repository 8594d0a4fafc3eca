/*
 * Turns a variant into JSON text by walking it recursively. ToJson hands one growing string to
 * Put, which appends the piece for the value's type and calls itself for array elements. Packet
 * cells go through PutRows, which calls Put again, so an array or packet inside a cell nests like
 * any other value. Escaping is done in Quote alone.
 */
#include "server/net/cli/json.h"

#include <cmath>
#include <cstdio>

#include "kit/data/format.h"
#include "kit/data/packet.h"
#include "server/net/cli/arguments.h"

namespace retcli {

namespace {

void Quote(std::string& out, std::string_view s) {
  out += '"';
  // Unsigned matters here: as a signed char the UTF-8 byte 0xC3 would be -61, fall below 0x20 and
  // be escaped as a control character. Bytes from 0x80 up are copied unchanged, so the output is
  // UTF-8 only if the input is.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

const char* FieldTypeName(kit::FieldType t) {
  switch (t) {
    case kit::FieldType::String: return "string";
    case kit::FieldType::Integer: return "integer";
    case kit::FieldType::Float: return "float";
    case kit::FieldType::Boolean: return "boolean";
    case kit::FieldType::DateTime: return "datetime";
  }
  return "?";
}

void Put(std::string& out, const kit::Variant& v);

void PutRows(std::string& out, const kit::RowTable& rows) {
  out += '[';
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r) out += ", ";
    out += '[';
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c) out += ", ";
      Put(out, rows[r][c]);
    }
    out += ']';
  }
  out += ']';
}

void Put(std::string& out, const kit::Variant& v) {
  using T = kit::Variant::Type;
  switch (v.type()) {
    case T::Null: out += "null"; break;
    case T::Boolean: out += v.AsBoolean() ? "true" : "false"; break;
    case T::Integer: out += std::to_string(v.AsInteger()); break;
    case T::Double: {
      double d = v.AsFloat();
      // JSON has no notation for NaN or infinity.
      if (std::isfinite(d))
        out += v.AsString();
      else
        out += "null";
      break;
    }
    case T::String: Quote(out, *v.StringPtr()); break;
    case T::DateTime:
      out += "{\"datetime\": ";
      // A day count no calendar holds prints as null, as a NaN double does.
      try {
        // ToCivil runs before Quote appends anything, so when it throws, the text is still well
        // formed: {"datetime": null}.
        Quote(out, ToCivil(v.AsDateTime()));
      } catch (const kit::ConvertError&) {
        out += "null";
      }
      out += '}';
      break;
    case T::Array: {
      out += '[';
      const auto& a = v.AsArray();
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) out += ", ";
        Put(out, a[i]);
      }
      out += ']';
      break;
    }
    case T::Packet: {
      const kit::DataPacket& p = v.AsPacket();
      out += "{\"fields\": [";
      for (std::size_t i = 0; i < p.fields.size(); ++i) {
        if (i) out += ", ";
        out += "{\"name\": ";
        Quote(out, p.fields[i].name);
        out += ", \"type\": \"";
        out += FieldTypeName(p.fields[i].type);
        out += "\", \"size\": " + std::to_string(p.fields[i].size) + "}";
      }
      out += "], \"rows\": ";
      PutRows(out, p.rows);
      if (p.IsDelta()) {
        out += ", \"kinds\": [";
        for (std::size_t i = 0; i < p.kinds.size(); ++i) {
          if (i) out += ", ";
          // Kinds go out as the enum's numbers, so renumbering the enum changes the output.
          out += std::to_string(static_cast<int>(p.kinds[i]));
        }
        out += "], \"originals\": ";
        PutRows(out, p.originals);
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string ToJson(const kit::Variant& v) {
  std::string out;
  Put(out, v);
  return out;
}

}  // namespace retcli
