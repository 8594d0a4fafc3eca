#pragma once
// DataPacket: a table in transit, the unit in which the server hands records to
// a client dataset and a client dataset hands its pending changes (the delta)
// back. Field definitions plus rows of values; a delta also carries, per row,
// its change kind and the values the row had when it was read.
//
// Invariants: every row has fields.size() values; kinds is empty (a plain
// packet) or has rows.size() entries, and then originals has the same size.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/data/variant.h"

namespace kit {

enum class FieldType : std::uint8_t { String = 1, Integer = 2, Float = 3, Boolean = 4, DateTime = 5 };

struct FieldDef {
  std::string name;
  FieldType type = FieldType::String;
  int size = 0;  // characters, for strings
  std::string label;
  bool hidden = false;
  bool read_only = false;
  bool required = false;
  friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

enum class ChangeKind : std::uint8_t { Unmodified = 0, Inserted = 1, Modified = 2, Deleted = 3 };

using Row = std::vector<Variant>;

struct DataPacket {
  std::vector<FieldDef> fields;
  std::vector<Row> rows;
  // Delta only. For Modified rows, originals holds the values as read and rows
  // the current ones; for Deleted, both hold the values as read; for Inserted,
  // the original row is empty.
  std::vector<ChangeKind> kinds;
  std::vector<Row> originals;

  bool IsDelta() const { return !kinds.empty(); }
  // Index of a field by name (case-insensitive), -1 when absent.
  int FieldIndex(std::string_view name) const;
  // Value of a named field in a row; null when the field is absent.
  const Variant& Value(std::size_t row, std::string_view field) const;
};

}  // namespace kit
