// Fuzz target: untrusted bytes through the codec and into a dataset. A
// DecodeError is the expected answer to garbage, a DataSetError (or a
// conversion error) to a packet a dataset cannot take; anything else
// escaping, a crash, or one of these is a bug:
//  - a value that does not re-encode to the same bytes;
//  - a dataset that shows other cells than it loaded (a cell of the field's
//    own type is kept as it came), or whose Data does not load back to the
//    same Data;
//  - a filter and its negation that do not split the rows between them, an
//    index that loses rows, a Locate that does not find a row's own value;
//  - a change log that CancelUpdates does not take back to what was loaded.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/data/codec.h"
#include "kit/data/dataset.h"
#include "kit/data/field.h"
#include "kit/data/filter.h"
#include "kit/data/format.h"
#include "kit/data/packet.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "fuzz_packet: %s\n", what);
  std::abort();
}

bool OwnType(const kit::Variant& v, kit::FieldType t, int size) {
  using T = kit::Variant::Type;
  switch (t) {
    case kit::FieldType::String: return v.IsString() && static_cast<int>(v.StringPtr()->size()) <= size;
    case kit::FieldType::Integer: return v.type() == T::Integer;
    case kit::FieldType::Float: return v.type() == T::Double;
    case kit::FieldType::Boolean: return v.type() == T::Boolean;
    case kit::FieldType::DateTime: return v.type() == T::DateTime;
  }
  return false;
}

// A filter naming a field by brackets; false when the name cannot be
// written so (a bracket in it).
bool Bracketed(const std::string& name, std::string& out) {
  if (name.find_first_of("[]") != std::string::npos) return false;
  out = "[" + name + "]";
  return true;
}

int CountWith(kit::ClientDataSet& ds, const std::string& filter) {
  ds.SetFilter(filter);
  ds.SetFiltered(true);
  int n = ds.RecordCount();
  ds.SetFiltered(false);
  return n;
}

void Exercise(const kit::Variant& v) {
  const kit::DataPacket& packet = v.AsPacket();
  kit::ClientDataSet ds("cdsFuzz");
  ds.SetData(v);
  const std::string loaded = kit::codec::Encode(ds.Data());

  // What was loaded is what the packet held.
  if (!packet.IsDelta() && static_cast<std::size_t>(ds.RecordCount()) != packet.rows.size())
    Finding("rows lost or added on load");
  if (!packet.IsDelta()) {
    int recno = 1;
    for (ds.First(); !ds.Eof(); ds.Next(), ++recno) {
      const kit::ConstRowRef in = packet.rows[static_cast<std::size_t>(recno - 1)];
      for (kit::Field* f : ds.Fields()) {
        int col = packet.FieldIndex(f->FieldName());
        if (col < 0 || static_cast<std::size_t>(col) >= in.size()) continue;
        const kit::Variant& cell = in[static_cast<std::size_t>(col)];
        // Compared as encoded, so a NaN is the same NaN.
        if ((cell.IsNull() || OwnType(cell, f->DataType(), f->Size())) &&
            kit::codec::Encode(f->Value()) != kit::codec::Encode(cell))
          Finding("a cell of the field's own type changed on load");
        (void)f->DisplayText();
      }
    }
  }
  {
    kit::ClientDataSet again("cdsAgain");
    again.SetData(ds.Data());
    if (kit::codec::Encode(again.Data()) != loaded) Finding("Data does not load back to the same Data");
  }
  if (ds.Fields().empty()) return;
  kit::Field& first = *ds.Fields().front();
  const int total = ds.RecordCount();

  // A filter and its negation split the rows.
  std::string name;
  if (Bracketed(first.FieldName(), name)) {
    int null = CountWith(ds, name + " IS NULL");
    int not_null = CountWith(ds, "NOT (" + name + " IS NULL)");
    if (null + not_null != total) Finding("IS NULL and its negation do not split the rows");
  }

  // An index keeps every row; each row's value is found again.
  ds.SetIndexFieldNames(first.FieldName());
  if (ds.RecordCount() != total) Finding("the index lost rows");
  for (ds.First(); !ds.Eof(); ds.Next()) {
    kit::Variant key = first.Value();
    // A NaN equals nothing, itself included: there is nothing to find.
    if (key.IsNull() || ((key.type() == kit::Variant::Type::Double || key.type() == kit::Variant::Type::DateTime) &&
                         std::isnan(key.AsFloat())))
      continue;
    int at = ds.RecNo();
    if (!ds.Locate(first.FieldName(), {key}, kit::LocateOptions{false, false})) Finding("Locate missed a row's own value");
    // Equal as values: -0 and 0 are one key.
    if (!(first.Value() == key)) Finding("Locate stopped on another value");
    ds.SetRecNo(at);
  }
  ds.SetIndexFieldNames("");

  // Changes logged, then taken back.
  if (ds.IsEmpty()) return;
  ds.First();
  ds.Edit();
  first.SetValue(kit::Variant());
  ds.Post();
  ds.Last();
  ds.Delete();
  ds.Append();
  ds.Post();
  (void)kit::codec::Encode(ds.Delta());
  if (ds.ChangeCount() == 0) Finding("changes left no trace in the log");
  ds.CancelUpdates();
  if (ds.ChangeCount() != 0 || kit::codec::Encode(ds.Data()) != loaded) Finding("CancelUpdates did not restore the load");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kit::Variant v;
  try {
    v = kit::codec::Decode(bytes);
  } catch (const kit::codec::DecodeError&) {
    return 0;
  }
  std::string once = kit::codec::Encode(v);
  std::string twice = kit::codec::Encode(kit::codec::Decode(once));
  if (once != twice) Finding("a value does not re-encode to the same bytes");

  if (v.IsPacket()) {
    try {
      Exercise(v);
    } catch (const kit::DataSetError&) {
    } catch (const kit::ConvertError&) {
    } catch (const kit::FilterError&) {
    }
  }
  return 0;
}
