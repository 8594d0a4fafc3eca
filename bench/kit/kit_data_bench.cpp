// Figures for the data layer on the sizes the withdrawal screen handles:
// the planned-input layout (33 fields), 10,000-row datasets, 200-row packets.
#include <benchmark/benchmark.h>

#include <string>

#include "kit/data/codec.h"
#include "kit/data/dataset.h"
#include "kit/data/packet.h"

namespace {

using kit::FieldType;

// The planned-input record: name, type, width.
const kit::FieldDef kInsuPrev[] = {
    {"CDFILIAL", FieldType::String, 4},       {"NRRETEST", FieldType::String, 10},
    {"NRSEQRETPROD", FieldType::String, 10},  {"NMETAPAPROD", FieldType::String, 60},
    {"CDETAPAPROD", FieldType::String, 10},   {"NMPRODUTO", FieldType::String, 250},
    {"SGUNIDADE", FieldType::String, 10},     {"QTPRERETPROD", FieldType::Float, 0},
    {"DTRETPROD", FieldType::DateTime, 0},    {"NMSETOR", FieldType::String, 30},
    {"NMCENTCUST", FieldType::String, 40},    {"NMTIPORETI", FieldType::String, 40},
    {"CDPRODUTO", FieldType::String, 10},     {"NRORDPROD", FieldType::String, 10},
    {"CDSETOR", FieldType::String, 4},        {"CDCENTCUST", FieldType::String, 4},
    {"CDARVPROD", FieldType::String, 20},     {"IDCHECK", FieldType::String, 1},
    {"NRLANCESTQ", FieldType::String, 10},    {"CDTIPORETI", FieldType::String, 2},
    {"NRSUBORDPROD", FieldType::String, 1},   {"IDPESPRODRET", FieldType::String, 1},
    {"IDEVOLESTOQ", FieldType::String, 20},   {"IDPRODPROD", FieldType::String, 1},
    {"IDCALC", FieldType::String, 1},         {"IDPRODAGUA", FieldType::String, 1},
    {"IDAGUARETIRADA", FieldType::String, 1}, {"IDTIPOMOVI", FieldType::String, 1},
    {"VRPROPORINSU", FieldType::Float, 0},    {"CDTIPOINSU", FieldType::String, 3},
    {"IDTEOROBRIG", FieldType::String, 1},    {"DSFASE", FieldType::String, 50},
    {"NRREQUESTO", FieldType::String, 10},
};

// Pads with zeros on the left: Code(42, 10) gives "0000000042". A number longer than the width
// comes back whole, because the subtracted length is capped at the width and the padding cannot go
// negative.
std::string Code(int i, int width) {
  std::string s = std::to_string(i);
  return std::string(static_cast<std::size_t>(width) - std::min<std::size_t>(s.size(), width), '0') + s;
}

// Values depend only on the row number, so each run and each benchmark works on identical data.
// The packet carries the field definitions too, and each row holds its values in the order of
// those fields.
kit::DataPacket Packet(int rows) {
  kit::DataPacket p;
  p.fields.assign(std::begin(kInsuPrev), std::end(kInsuPrev));
  for (int r = 0; r < rows; ++r) {
    kit::Row row;
    for (const auto& f : p.fields) {
      switch (f.type) {
        case FieldType::Float: row.emplace_back(r * 1.25); break;
        // The day cycles through 30 consecutive values, so rows 0 and 30 share a date.
        case FieldType::DateTime: row.emplace_back(kit::DateTime{46086.0 + r % 30}); break;
        // 7919 shares no factor with 100000, so product codes are distinct for up to 100,000 rows
        // yet not in ascending order: row 13 gives 102947 % 100000, "0000002947". IDCHECK is "S"
        // on rows 0, 3, 6 and so on. The remaining text fields repeat "x" up to four times or
        // their width, so CDFILIAL is "xxxx" in every row.
        default: row.emplace_back(f.name == "CDPRODUTO" ? Code((r * 7919) % 100000, 10)
                                  : f.name == "IDCHECK" ? std::string(r % 3 ? "N" : "S")
                                  : f.name == "NMPRODUTO" ? "Produto de teste numero " + std::to_string(r)
                                                          : std::string(static_cast<std::size_t>(std::min(f.size, 4)), 'x'));
      }
    }
    p.rows.push_back(std::move(row));
  }
  return p;
}

void Define(kit::ClientDataSet& ds) {
  for (const auto& f : kInsuPrev) ds.AddField(f);
}

// Loads the rows through a packet in a single step, which keeps the setup of the other benchmarks
// apart from the row-by-row path that BM_AppendPost10k times.
void Fill(kit::ClientDataSet& ds, int n) { ds.SetData(kit::Variant(Packet(n))); }

void BM_AppendPost10k(benchmark::State& state) {
  for (auto _ : state) {
    // The dataset is built anew inside the timed loop so that each round appends to an empty one;
    // creating it and defining its fields is therefore part of the figure.
    kit::ClientDataSet ds("cdsInsuPrev");
    Define(ds);
    ds.CreateDataSet();
    // The fields are looked up once per round and reused for all rows, which keeps the search by
    // name out of the cost per row.
    kit::Field& code = ds.FieldByName("CDPRODUTO");
    kit::Field& name = ds.FieldByName("NMPRODUTO");
    kit::Field& qty = ds.FieldByName("QTPRERETPROD");
    kit::Field& check = ds.FieldByName("IDCHECK");
    for (int i = 0; i < 10000; ++i) {
      ds.Append();
      code.SetAsString(Code(i, 10));
      name.SetAsString("Produto de teste");
      qty.SetAsFloat(i * 0.5);
      check.SetAsString("N");
      ds.Post();
    }
    benchmark::DoNotOptimize(ds.RecordCount());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_AppendPost10k)->Unit(benchmark::kMillisecond);

void BM_Locate10k(benchmark::State& state) {
  kit::ClientDataSet ds("cdsInsuPrev");
  Fill(ds, 10000);
  // Takes the code of the last record, as record numbers count from 1. Row 9999 has "0000082081",
  // which no other row shares, while the branch "xxxx" matches everywhere, so the product code
  // alone decides and the match lies at the far end.
  std::string last = ds.ValueAt(ds.RecordCount(), ds.FieldByName("CDPRODUTO")).AsString();
  for (auto _ : state) {
    // Moves the cursor back, so that the position found in one round does not carry over into the
    // next.
    ds.First();
    benchmark::DoNotOptimize(ds.Locate("CDFILIAL;CDPRODUTO", {"xxxx", last}));
  }
}
BENCHMARK(BM_Locate10k)->Unit(benchmark::kMicrosecond);

void BM_Filter10k(benchmark::State& state) {
  kit::ClientDataSet ds("cdsInsuPrev");
  Fill(ds, 10000);
  // The expression is set once, outside the timing. It keeps rows whose number is divisible by 3
  // and whose quantity r * 1.25 exceeds 100, that is from row 81 (101.25) on: 3,307 of the 10,000.
  ds.SetFilter("(IDCHECK = 'S') AND QTPRERETPROD > 100");
  for (auto _ : state) {
    ds.SetFiltered(true);
    benchmark::DoNotOptimize(ds.RecordCount());
    // Switching the filter off is timed as well; without it the next round would turn on a filter
    // that is already on.
    ds.SetFiltered(false);
  }
}
BENCHMARK(BM_Filter10k)->Unit(benchmark::kMicrosecond);

void BM_Index10k(benchmark::State& state) {
  kit::ClientDataSet ds("cdsInsuPrev");
  Fill(ds, 10000);
  for (auto _ : state) {
    ds.SetIndexFieldNames("CDPRODUTO");
    benchmark::DoNotOptimize(ds.RecNo());
    // Returning to no index makes the next round a real change of order again. Both switches count
    // in the figure.
    ds.SetIndexFieldNames("");
  }
}
BENCHMARK(BM_Index10k)->Unit(benchmark::kMicrosecond);

void BM_Delta1000(benchmark::State& state) {
  kit::ClientDataSet ds("cdsInsuPrev");
  Fill(ds, 2000);
  kit::Field& check = ds.FieldByName("IDCHECK");
  for (int i = 0; i < 1000; ++i) {
    // Edits records 1, 3, 5 up to 1999. Of these, 334 (row numbers divisible by 6) already hold
    // "S", so their edit assigns the value they had.
    ds.SetRecNo(i * 2 + 1);
    ds.Edit();
    check.SetAsString("S");
    ds.Post();
  }
  // The edits above are setup; only building the delta from the posted changes is timed.
  for (auto _ : state) benchmark::DoNotOptimize(ds.Delta());
}
BENCHMARK(BM_Delta1000)->Unit(benchmark::kMicrosecond);

void BM_EncodeDecode200(benchmark::State& state) {
  kit::Variant packet(Packet(200));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string wire = kit::codec::Encode(packet);
    bytes = wire.size();
    benchmark::DoNotOptimize(kit::codec::Decode(wire));
  }
  // Reports the encoded size beside the time, so a change of format shows in both. The size is the
  // same each round, as the packet does not change.
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeDecode200)->Unit(benchmark::kMicrosecond);

void BM_Encode200(benchmark::State& state) {
  kit::Variant packet(Packet(200));
  for (auto _ : state) benchmark::DoNotOptimize(kit::codec::Encode(packet));
}
BENCHMARK(BM_Encode200)->Unit(benchmark::kMicrosecond);

void BM_Decode200(benchmark::State& state) {
  // Encoded once before the loop, so only decoding is timed; BM_Encode200 times the other half of
  // the round trip.
  std::string wire = kit::codec::Encode(kit::Variant(Packet(200)));
  for (auto _ : state) benchmark::DoNotOptimize(kit::codec::Decode(wire));
}
BENCHMARK(BM_Decode200)->Unit(benchmark::kMicrosecond);

// The screen's reload: a 200-row answer replaces the planned-input list.
void BM_SetData200(benchmark::State& state) {
  kit::ClientDataSet ds("cdsInsuPrev");
  Define(ds);
  // The fields must be defined first, since the index names one of them. The order is set on the
  // still empty dataset and not set again in the loop.
  ds.SetIndexFieldNames("CDPRODUTO");
  kit::Variant packet(Packet(200));
  for (auto _ : state) {
    ds.SetData(packet);
    benchmark::DoNotOptimize(ds.RecordCount());
  }
}
BENCHMARK(BM_SetData200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
