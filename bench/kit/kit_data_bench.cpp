// Figures for the data layer on the sizes the withdrawal screen handles:
// the planned-input layout (33 fields), 10,000-row datasets, 200-row packets.
//
// Before the Google benchmarks it prints, from one run, the figures of the
// screen's reload of 200 planned inputs: loading the decoded packet into a
// dataset (SetData) against decoding the same packet, and the bytes one
// decode allocates against the packet's bytes. `--benchmark_filter=NONE`
// prints those alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kit/data/codec.h"
#include "kit/data/dataset.h"
#include "kit/data/packet.h"

#include "harness/counting_new.h"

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

// Pads i with leading zeros to width: Code(42, 10) is "0000000042". The min keeps the subtraction
// from going below zero, so a number longer than width comes back whole: Code(123, 2) is "123".
std::string Code(int i, int width) {
  std::string s = std::to_string(i);
  return std::string(static_cast<std::size_t>(width) - std::min<std::size_t>(s.size(), width), '0') + s;
}

// Synthetic rows for the Google benchmarks, with a value in every column. Only the product code
// and name, the check flag, the quantity and the date vary by row; other text columns hold up to
// four x's, so CDFILIAL is "xxxx" throughout and IDCALC is "x".
kit::DataPacket Packet(int rows) {
  kit::DataPacket p;
  p.fields.assign(std::begin(kInsuPrev), std::end(kInsuPrev));
  for (int r = 0; r < rows; ++r) {
    kit::Row row;
    for (const auto& f : p.fields) {
      switch (f.type) {
        case FieldType::Float: row.emplace_back(r * 1.25); break;
        case FieldType::DateTime: row.emplace_back(kit::DateTime{46086.0 + r % 30}); break;
        // The multiplier scatters the codes so that row order is not code order: rows 0, 1 and 13
        // get 0, 7919 and 2947. 7919 shares no factor with 100000, so codes repeat only after
        // 100,000 rows. IDCHECK is "S" on rows 0, 3, 6 and so on.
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

// The server's answer to GetInsuPrev for an order of `rows` planned inputs,
// value for value in kind and length: codes and flags of a few characters,
// the product's and stage's names, a quantity, a date, and the 13 columns
// the order leaves null.
kit::DataPacket InsuPrevAnswer(int rows) {
  kit::DataPacket p;
  p.fields.assign(std::begin(kInsuPrev), std::end(kInsuPrev));
  const std::pair<const char*, const char*> texts[] = {
      {"CDFILIAL", "0001"},     {"NRRETEST", "9200"},         {"NMETAPAPROD", "PRE-DISPERSAO"},
      {"CDETAPAPROD", "0000000010"}, {"SGUNIDADE", "KG"},     {"NRORDPROD", "0000009200"},
      {"IDCHECK", "N"},         {"NRSUBORDPROD", "A"},        {"IDPESPRODRET", "N"},
      {"IDPRODPROD", "N"},      {"IDPRODAGUA", "N"},          {"IDAGUARETIRADA", "N"},
      {"CDTIPOINSU", "001"},    {"IDTEOROBRIG", "N"},         {"DSFASE", "FASE 1 - DISPERSAO"}};
  for (int r = 0; r < rows; ++r) {
    // The codes all have the same length up to 900,000 rows, so their text order is the row order
    // and B100000 sorts first. PrintReloadFigures checks for that one.
    const std::string code = "B" + std::to_string(100000 + r);
    kit::Row row;
    for (const auto& f : p.fields) {
      const std::string_view name = f.name;
      // The fixed texts are tried first; a column found neither there nor in the branches below
      // becomes null, so a new field in kInsuPrev is null here until it is given a value.
      const auto* text = std::find_if(std::begin(texts), std::end(texts), [&](auto& t) { return name == t.first; });
      if (text != std::end(texts)) row.emplace_back(text->second);
      else if (name == "NRSEQRETPROD") row.emplace_back(std::to_string(r + 1));
      else if (name == "NMPRODUTO") row.emplace_back("RESINA ALQUIDICA MEDIA 60% " + code);
      else if (name == "CDPRODUTO" || name == "CDARVPROD") row.emplace_back(code);
      else if (name == "QTPRERETPROD") row.emplace_back(10.0 + r);
      else if (name == "DTRETPROD") row.emplace_back(kit::DateTime{46374.0});
      else row.emplace_back();
    }
    p.rows.push_back(row);
  }
  return p;
}

// For datasets that need their fields before any packet arrives, to append to or to index.
void Define(kit::ClientDataSet& ds) {
  for (const auto& f : kInsuPrev) ds.AddField(f);
}

// The packet brings its own field definitions, so the callers do not call Define first.
void Fill(kit::ClientDataSet& ds, int n) { ds.SetData(kit::Variant(Packet(n))); }

// Each iteration builds and destroys its own dataset, so the time covers defining the fields and
// creating the dataset as well as the 10,000 inserts.
void BM_AppendPost10k(benchmark::State& state) {
  for (auto _ : state) {
    kit::ClientDataSet ds("cdsInsuPrev");
    Define(ds);
    ds.CreateDataSet();
    // The fields are looked up once, which keeps the search by name out of the time per row. The
    // references are used only while ds lives.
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
  // Makes the report give rows per second, not only time per batch of 10,000.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_AppendPost10k)->Unit(benchmark::kMillisecond);

// A search that has one match, the last record: CDFILIAL is the same in every row, so only the
// product code tells them apart, and the 10,000 codes are distinct.
void BM_Locate10k(benchmark::State& state) {
  kit::ClientDataSet ds("cdsInsuPrev");
  Fill(ds, 10000);
  std::string last = ds.ValueAt(ds.RecordCount(), ds.FieldByName("CDPRODUTO")).AsString();
  for (auto _ : state) {
    // Puts the cursor back to the same place, so an iteration does not depend on where the one
    // before it stopped.
    ds.First();
    benchmark::DoNotOptimize(ds.Locate("CDFILIAL;CDPRODUTO", {"xxxx", last}));
  }
}
BENCHMARK(BM_Locate10k)->Unit(benchmark::kMicrosecond);

void BM_Filter10k(benchmark::State& state) {
  kit::ClientDataSet ds("cdsInsuPrev");
  Fill(ds, 10000);
  // Row r passes when it is a multiple of 3 and r * 1.25 is above 100, that is from row 81 on (row
  // 80 gives exactly 100): 3,307 of the 10,000 rows.
  ds.SetFilter("(IDCHECK = 'S') AND QTPRERETPROD > 100");
  for (auto _ : state) {
    ds.SetFiltered(true);
    benchmark::DoNotOptimize(ds.RecordCount());
    ds.SetFiltered(false);
  }
}
BENCHMARK(BM_Filter10k)->Unit(benchmark::kMicrosecond);

// Clearing the index at the end of each iteration makes the next one set it afresh. Both steps are
// inside the timed loop, so the figure is for the pair.
void BM_Index10k(benchmark::State& state) {
  kit::ClientDataSet ds("cdsInsuPrev");
  Fill(ds, 10000);
  for (auto _ : state) {
    ds.SetIndexFieldNames("CDPRODUTO");
    benchmark::DoNotOptimize(ds.RecNo());
    ds.SetIndexFieldNames("");
  }
}
BENCHMARK(BM_Index10k)->Unit(benchmark::kMicrosecond);

// Edits every other record, numbers 1 to 1999, before the timed loop; the loop then asks for the
// delta of the same pending changes each time.
void BM_Delta1000(benchmark::State& state) {
  kit::ClientDataSet ds("cdsInsuPrev");
  Fill(ds, 2000);
  kit::Field& check = ds.FieldByName("IDCHECK");
  for (int i = 0; i < 1000; ++i) {
    ds.SetRecNo(i * 2 + 1);
    ds.Edit();
    check.SetAsString("S");
    ds.Post();
  }
  for (auto _ : state) benchmark::DoNotOptimize(ds.Delta());
}
BENCHMARK(BM_Delta1000)->Unit(benchmark::kMicrosecond);

// The whole round trip; BM_Encode200 and BM_Decode200 below time its halves on the same packet.
// The bytes counter is the encoded size, the same in each iteration.
void BM_EncodeDecode200(benchmark::State& state) {
  kit::Variant packet(Packet(200));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string wire = kit::codec::Encode(packet);
    bytes = wire.size();
    benchmark::DoNotOptimize(kit::codec::Decode(wire));
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeDecode200)->Unit(benchmark::kMicrosecond);

void BM_Encode200(benchmark::State& state) {
  kit::Variant packet(Packet(200));
  for (auto _ : state) benchmark::DoNotOptimize(kit::codec::Encode(packet));
}
BENCHMARK(BM_Encode200)->Unit(benchmark::kMicrosecond);

void BM_Decode200(benchmark::State& state) {
  std::string wire = kit::codec::Encode(kit::Variant(Packet(200)));
  for (auto _ : state) benchmark::DoNotOptimize(kit::codec::Decode(wire));
}
BENCHMARK(BM_Decode200)->Unit(benchmark::kMicrosecond);

// The screen's reload: a 200-row answer replaces the planned-input list.
void BM_SetData200(benchmark::State& state) {
  kit::ClientDataSet ds("cdsInsuPrev");
  Define(ds);
  // Set before the loop, so that each load goes into an indexed dataset, as in PrintReloadFigures.
  ds.SetIndexFieldNames("CDPRODUTO");
  kit::Variant packet(Packet(200));
  for (auto _ : state) {
    ds.SetData(packet);
    benchmark::DoNotOptimize(ds.RecordCount());
  }
}
BENCHMARK(BM_SetData200)->Unit(benchmark::kMicrosecond);

// Takes a copy because nth_element reorders it. v must not be empty. With an even count this is
// the upper of the two middle values: the 101st smallest of 200.
double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Median microseconds of `n` runs of `f`.
template <class F>
double MedianUs(int n, F f) {
  // Each run is timed by itself, so a few runs interrupted by the system hardly move the median,
  // as they would an average.
  std::vector<double> t;
  for (int i = 0; i < n; ++i) {
    const auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
  }
  return Median(t);
}

// Cuts the line at its third space, keeping the three averages: "0.10 0.20 0.30 1/200 999" gives
// "0.10 0.20 0.30". If the file cannot be read the result is empty.
std::string LoadAverage() {
  std::string s;
  std::getline(std::ifstream("/proc/loadavg"), s);
  return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
}

// The reload of the planned-input list: the answer decoded, then loaded
// into the screen's dataset (its fields defined, indexed by product).
// Decode and load run in alternating rounds, so both see the same load of
// the machine; each figure is the median of its rounds' medians.
void PrintReloadFigures() {
  const std::string wire = kit::codec::Encode(kit::Variant(InsuPrevAnswer(200)));
  kit::ClientDataSet ds("cdsInsuPrev");
  Define(ds);
  ds.SetIndexFieldNames("CDPRODUTO");
  // The screen's own layout has IDEVOLESTOQ calculated, from the launch and
  // the water flags, for every row loaded.
  kit::ClientDataSet calc("cdsInsuPrev");
  for (const auto& f : kInsuPrev) {
    if (std::string_view(f.name) == "IDEVOLESTOQ") calc.AddCalcField(f);
    else calc.AddField(f);
  }
  calc.SetIndexFieldNames("CDPRODUTO");
  calc.OnCalcFields = [](kit::ClientDataSet& d) {
    const bool launched = !d.FieldByName("NRLANCESTQ").AsString().empty();
    const bool water = d.FieldByName("IDAGUARETIRADA").AsString() == "S";
    // The || binds before the ?:, so either flag gives "N". In this packet IDAGUARETIRADA is "N"
    // in each row and NRLANCESTQ is null, but the callback still does its three lookups.
    d.FieldByName("IDEVOLESTOQ").SetValue(kit::Variant(launched || water ? "N" : ""));
  };
  kit::Variant decoded = kit::codec::Decode(wire);
  // Both datasets have been loaded before timing starts, so the rounds measure replacing a list
  // and not the first fill.
  for (int i = 0; i < 200; ++i) ds.SetData(decoded), calc.SetData(decoded);  // warm-up
  std::vector<double> decodes, loads, calc_loads;
  for (int round = 0; round < 21; ++round) {
    decodes.push_back(MedianUs(200, [&] { benchmark::DoNotOptimize(kit::codec::Decode(wire)); }));
    loads.push_back(MedianUs(200, [&] {
      ds.SetData(decoded);
      benchmark::DoNotOptimize(ds.RecordCount());
    }));
    calc_loads.push_back(MedianUs(200, [&] {
      calc.SetData(decoded);
      benchmark::DoNotOptimize(calc.RecordCount());
    }));
  }
  const double decode = Median(decodes), load = Median(loads), calc_load = Median(calc_loads);
  // Holds only if the load left the cursor on the first record in index order. A mismatch is
  // reported on stderr; the figures are still printed and the exit code does not change.
  if (ds.RecordCount() != 200 || ds.FieldByName("CDPRODUTO").AsString() != "B100000")
    std::fprintf(stderr, "kit_data_bench: the dataset did not load the packet\n");

  // Kept outside the lambda so that the decoded value outlives the count and can be encoded again
  // and compared with the original bytes.
  kit::Variant once;
  const auto [bytes, blocks] = bench::CountAllocations([&] { once = kit::codec::Decode(wire); });
  if (kit::codec::Encode(once) != wire) std::fprintf(stderr, "kit_data_bench: the decode does not read back\n");

  std::printf("reload of 200 planned inputs (%zu B packet, 33 fields), load average %s\n", wire.size(),
              LoadAverage().c_str());
  // The goal is tested on the unrounded ratio, so 2.004 prints as 2.00x and still as MISSED. The
  // allocation goal below is strict: exactly twice the payload misses it.
  std::printf("  %-34s decode %8.1f us   SetData %8.1f us   %5.2fx decode   (goal <= 2x)%s\n",
              "SetData against decode", decode, load, load / decode, load / decode <= 2 ? "" : "   MISSED");
  std::printf("  %-34s decode %8.1f us   SetData %8.1f us   %5.2fx decode   (the screen's layout)\n",
              "same, IDEVOLESTOQ calculated", decode, calc_load, calc_load / decode);
  std::printf("  %-34s payload %6zu B   decode allocates %6zu B in %zu blocks   %5.2fx payload   (goal < 2x)%s\n",
              "allocation of one packet decode", wire.size(), bytes, blocks,
              static_cast<double>(bytes) / static_cast<double>(wire.size()),
              static_cast<double>(bytes) < 2.0 * static_cast<double>(wire.size()) ? "" : "   MISSED");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before the library reads its flags, so a filter does not affect it and an unknown
  // argument is refused only after these figures are out.
  PrintReloadFigures();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
