// The operator's whole operations at the screen, headless: the withdrawal
// screen (the package's own code on the kit, no display) against a real
// retman-server on loopback (in this process; the demo plant, an
// order of 200 planned inputs with a lot of each in stock, screen_plant.h):
//  a. loading the order: from leaving the sub-order field to the
//     planned-input grid holding its 200 rows and the current input's lot
//     items loaded;
//  b. recording one lot-item withdrawal: the insert command, the picker of
//     the warehouse column choosing the position, the quantity typed, the
//     confirm command (the column checks, the save, the reload);
//  c. posting an order of 200 inputs with one withdrawal each: marking all
//     from the check column's title, the posting command with its boxes
//     answered, the reload;
//  d. saving a new planned input on the 200-input order: the insert
//     command, its product, cost centre and quantity, the confirm command
//     (numbering, the save, the lots proposed, the reload).
// Each against the sum of its calls' floors, in the same run: every call
// the screen made, recorded from the channel with the statements the server
// ran for it, those statements replayed bare on a copy of the database as
// the operation found it, plus a bare round trip at the call's frame sizes
// and the codec floors of its packets (harness/floor.h). Prints p50 of
// each, the ratio (goal <= 1.5), the client's own time (the screen's time
// outside its calls) and the calls by time against their floors.
//
// On SQLite, then on PostgreSQL when given (a database of its own, and its
// copy for the floors).
//
//   screen_bench [postgresql://...]    else RETMAN_TEST_PG_URI's
//   SCREEN_BENCH_CALLS=1 screen_bench   also each run's calls, in order (stderr)
//   SCREEN_BENCH_THREADS=<n>            the listener's most network threads (2)

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

#include "harness/call_recorder.h"
#include "harness/floor.h"
#include "harness/harness.h"
#include "kit/data/format.h"
#include "kit/host/test_host.h"
#include "kit/net/channel.h"
#include "kit/net/credentials.h"
#include "kit/query/db_geral.h"
#include "kit/ui/scripted_desktop.h"
#include "retman/module/module.h"
#include "retman/screen/frm_ret_man.h"
#include "screen_plant.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/net/listener.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;

constexpr int kLoads = 30, kWithdrawals = 20, kInputs = 20, kPostings = 6;

double Us(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

// One operation's runs: the screen's time, the time inside its calls, and
// the floor of the same calls.
struct Operation {
  std::string name;
  std::vector<double> screen, in_calls, floor, floor_sql;
  std::vector<bench::RecordedCall> calls;  // the last run's
  // Per method, per run: the time inside the screen and its floor.
  std::map<std::string, std::vector<double>> method_us, method_floor;
  std::map<std::string, int> method_count;
};

// The URI the client's reference queries open: soci's PostgreSQL backend
// reads a URI without any parameter as a key of its own (a database named
// after the URI and "="), so one parameter is given.
std::string ClientUri(const std::string& uri) {
  if (uri.rfind("postgres", 0) != 0 || uri.find('?') != std::string::npos) return uri;
  return uri + "?application_name=screen_bench";
}

// The screen, the server and the database copy the floors replay on.
class Bench {
 public:
  Bench(const std::string& uri, const std::string& copy, std::uint16_t port)
      : uri_(uri), copy_(copy), db_(ClientUri(uri)) {
    host_.operador = "DEMO";
    host_.filial = "0001";
    host_.nome_filial = "MATRIZ - SAO BERNARDO DO CAMPO";
    host_.web_port = port;
    host_.data_proc = kit::Today();
    kit::SetSessionPassword("DEMO", "demo123");
    host_.SetDatabase(&db_);
    host_.desktop().OnFailure = [this](const std::string& what) { failure_ += what + "\n"; };
    if (copy_.rfind("postgres", 0) != 0) {
      // The copy's file, made once from the live one.
      auto seed = bench::OpenBare(uri_);
      seed->Run({{"VACUUM INTO ?", {Variant(copy_)}}}, &flat_);
    }
    bare_ = bench::OpenBare(copy_);
  }
  ~Bench() { kit::ClearSessionCredentials(); }

  kit::Application& app() { return host_.App(); }
  kit::ScriptedDesktop& desk() { return host_.desktop(); }

  // The screen opened and the order loaded (untimed).
  retman::TfrmRetMan& Open(const std::string& order) {
    app().Dispatch([] { IniProc(Variant()); });
    retman::TfrmRetMan* f = retman::RetManModule::Of(app()).frmRetMan();
    if (!f) Fail("the screen did not open");
    if (!app().TypeText(*f->medOrdProd, order) || !app().TypeText(*f->medSubOP, "A")) Fail("the order could not be typed");
    return *f;
  }
  void Close(retman::TfrmRetMan& f) {
    desk().SetAutoAcknowledge(true);
    app().CloseForm(f);
    desk().SetAutoAcknowledge(false);
    if (!failure_.empty()) Fail("closing the screen");
  }
  [[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + failure_); }

  // Runs `op` once as a timed run of `o`: the database copied for the
  // floor first (untimed), the calls recorded, then the floor measured.
  void Run(Operation& o, const std::function<void()>& op) {
    std::vector<bench::RecordedCall> calls;
    double us = 0;
    {
      bench::CallRecorder recorder;
      const auto t0 = Clock::now();
      op();
      us = Us(t0);
      calls = recorder.Take();
    }
    if (!failure_.empty()) Fail(o.name);
    double in_calls = 0, floor = 0, sql = 0;
    std::map<std::string, double> by_us, by_floor;
    // The statements bare on the copy, as the operation found it.
    std::vector<const bench::Script*> scripts;
    for (const auto& c : calls) scripts.push_back(&c.script);
    std::vector<double> sql_us;
    bare_->RunUndone(scripts, sql_us, &flat_);
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const bench::RecordedCall& c = calls[i];
      if (!c.error.empty()) Fail(o.name + ": " + c.method + " refused: " + c.error);
      const double q = sql_us[i];
      const bench::WireFloor w = bench::WireFloorOf(c.module, c.method, c.args, c.answer, 30);
      const double f = q + w.sum();
      in_calls += c.us;
      sql += q;
      floor += f;
      by_us[c.method] += c.us;
      by_floor[c.method] += f;
    }
    o.screen.push_back(us);
    o.in_calls.push_back(in_calls);
    o.floor.push_back(floor);
    o.floor_sql.push_back(sql);
    for (const auto& [m, t] : by_us) o.method_us[m].push_back(t), o.method_floor[m].push_back(by_floor[m]);
    o.method_count.clear();
    for (const auto& c : calls) ++o.method_count[c.method];
    if (std::getenv("SCREEN_BENCH_CALLS"))
      for (const auto& c : calls) std::fprintf(stderr, "%s %s\n", o.name.substr(0, 2).c_str(), c.method.c_str());
    o.calls = std::move(calls);
  }

  std::string failure_;

 private:
  std::string uri_, copy_;
  kit::TestHost host_;
  kit::DBGeral db_;
  std::unique_ptr<bench::Bare> bare_;
  bench::Flat flat_;
};

void Print(const Operation& o) {
  const double screen = bench::Pct(o.screen, 0.5), floor = bench::Pct(o.floor, 0.5),
               in_calls = bench::Pct(o.in_calls, 0.5);
  std::printf("\n%s (p50 of %zu runs, us)\n", o.name.c_str(), o.screen.size());
  std::printf("  the screen                                   %9.0f\n", screen);
  std::printf("  of which inside its %3zu calls                %9.0f\n", o.calls.size(), in_calls);
  std::printf("  the client's own work (the rest)             %9.0f\n", screen - in_calls);
  std::printf("  sum of the calls' floors                     %9.0f   (of it SQL bare %.0f)\n", floor,
              bench::Pct(o.floor_sql, 0.5));
  std::printf("  ratio screen / floor: %.2f   (goal <= 1.5)%s\n", screen / floor, screen / floor <= 1.5 ? "" : "   MISSED");
  std::printf("  the calls by time inside the screen, against their floors:\n");
  std::vector<std::pair<double, std::string>> top;
  for (const auto& [m, t] : o.method_us) top.push_back({bench::Pct(t, 0.5), m});
  std::sort(top.rbegin(), top.rend());
  for (const auto& [t, m] : top) {
    const double f = bench::Pct(o.method_floor.at(m), 0.5);
    std::printf("    %8.0f us  floor %8.0f us  %5.2fx  %s x%d\n", t, f, t / f, m.c_str(), o.method_count.at(m));
  }
}

// The four operations on the database of `uri`, seeded here; `copy` the
// floor's (SQLite: a file the bench fills from the live one; PostgreSQL:
// what `make_copy` answers once the plant is seeded).
void Operations(const std::string& uri, std::string copy, const std::function<std::string()>& make_copy) {
  server::InitSchema(uri);
  server::SeedDemo(uri, server::SeedOptions{.minimum_hash_cost = true});
  bench::AddLargeOrder(uri);
  bench::AddScreenPlant(uri, kPostings + 1);
  // PostgreSQL's copy is a database cloned from this one before the server
  // connects to it.
  if (make_copy) copy = make_copy();
  auto service = server::MakeService(uri);
  server::net::ListenerOptions options;
  options.port = 0;
  options.threads = 2;
  if (const char* t = std::getenv("SCREEN_BENCH_THREADS")) options.threads = std::atoi(t);
  server::net::Listener listener(*service, options);
  listener.Start();
  {
    Bench b(uri, copy, listener.port());
    kit::Application& app = b.app();

    Operation load{"a. loading an order of 200 planned inputs, leaving the sub-order to both grids filled"};
    for (int run = 0; run < kLoads + 1; ++run) {
      retman::TfrmRetMan& f = b.Open(bench::kLargeOrder);
      Operation& into = load;
      Operation warm{"warm-up"};
      b.Run(run == 0 ? warm : into, [&] {
        if (!app.FocusControl(*f.dbgPadrao)) b.Fail("leaving the sub-order failed");
      });
      const int rows = f.Context().cdsInsuPrev->RecordCount();
      if (rows != bench::kLargeOrderInputs || f.dbgPadrao->RowCount() != rows)
        b.Fail("the planned-input list holds " + std::to_string(rows) + " rows");
      b.Close(f);
    }
    Print(load);

    auto stored = server::db::Open(uri);
    // The other orders' unposted withdrawals of the same lot (the postings'):
    // the operator reads them and closes the window.
    b.desk().Always("frmInfoLote", [](kit::Form& info) { info.Close(); });
    Operation withdrawal{"b. recording one lot-item withdrawal: insert, the warehouse picker, the quantity, confirm"};
    for (int run = 0; run < kWithdrawals + 1; ++run) {
      retman::TfrmRetMan& f = b.Open(bench::kLargeOrder);
      kit::TNewDBGrid& inputs = *f.dbgPadrao;
      kit::TNewDBGrid& lots = *f.dbgInsuReq;
      if (!app.FocusControl(inputs) || !app.GridCellClick(inputs, inputs.ColumnIndex("QTPRERETPROD"), run + 1) ||
          !app.FocusControl(lots))
        b.Fail("the input could not be chosen");
      kit::ClientDataSet& items = *f.Context().cdsLotItRetiEst;
      const int before = items.RecordCount();
      Operation warm{"warm-up"};
      b.Run(run == 0 ? warm : withdrawal, [&] {
        if (!app.Click(f.Get<kit::TButtonFlat>("sbtIncluir"))) b.Fail("insert");
        b.desk().OnModal("TfrmPesquisa", [&](kit::Form& pick) {
          app.GridCellClick(pick.Get<kit::TNewDBGrid>("dbgPesquisa"), 0, 1);
          app.Click(pick.Get<kit::Button>("btnOk"));
        });
        lots.SetSelectedField("CDALMOXARIFE");
        // The grid shows the column's button while an item is edited.
        lots.ColumnByField("CDALMOXARIFE")->SetButtonStyle(kit::ColumnButtonStyle::Ellipsis);
        if (!app.GridEditButtonClick(lots)) b.Fail("the warehouse picker");
        lots.SetSelectedField("QTRETPROD");
        if (!app.TypeText("5")) b.Fail("the quantity");
        if (!app.Click(f.Get<kit::TButtonFlat>("sbtConfirmar"))) b.Fail("confirm");
      });
      if (items.RecordCount() != before + 1 || items.FieldByName("NRLOTEESTQ").AsString() != bench::LargeOrderLot(run))
        b.Fail("the withdrawal is not in the list");
      if (stored->QueryValue("SELECT COUNT(*) FROM LOTITRETIEST WHERE CDPRODUTO = ? AND NRRETEST = ? AND QTRETPROD = 5",
                             {bench::LargeOrderProduct(run), "9200"})
              .AsInteger() != 1)
        b.Fail("the withdrawal is not in the database");
      b.Close(f);
    }
    Print(withdrawal);

    Operation input{"d. saving a new planned input: insert, its product, cost centre and quantity, confirm"};
    for (int run = 0; run < kInputs + 1; ++run) {
      retman::TfrmRetMan& f = b.Open(bench::kLargeOrder);
      kit::TNewDBGrid& inputs = *f.dbgPadrao;
      kit::ClientDataSet& ip = *f.Context().cdsInsuPrev;
      if (!app.FocusControl(inputs) || !app.GridCellClick(inputs, inputs.ColumnIndex("QTPRERETPROD"), 1))
        b.Fail("the order could not be loaded");
      const int before = ip.RecordCount();
      Operation warm{"warm-up"};
      b.Run(run == 0 ? warm : input, [&] {
        if (!app.Click(f.Get<kit::TButtonFlat>("sbtIncluir"))) b.Fail("insert");
        // The resin, which has stock: its lots are proposed.
        ip.FieldByName("CDARVPROD").SetAsString("01.001.0001");
        ip.FieldByName("CDCENTCUST").SetAsString("100");
        ip.FieldByName("QTPRERETPROD").SetAsFloat(5);
        if (!app.Click(f.Get<kit::TButtonFlat>("sbtConfirmar"))) b.Fail("confirm");
      });
      const std::string number = f.Vars().stNrRetProd;
      if (ip.RecordCount() != before + 1 || ip.FieldByName("NRRETEST").AsString() != number ||
          stored->QueryValue("SELECT COUNT(*) FROM ITRETIRADAEST WHERE NRRETEST = ? AND QTPRERETPROD = 5", {number})
                  .AsInteger() != 1)
        b.Fail("the new input is not in the list and the database");
      const auto lots = stored->QueryValue("SELECT COUNT(*) FROM LOTITRETIEST WHERE NRRETEST = ?", {number});
      if (lots.AsInteger() == 0 || f.Context().cdsLotItRetiEst->RecordCount() != lots.AsInteger())
        b.Fail("the new input's proposed lots are not shown");
      b.Close(f);
    }
    Print(input);

    std::vector<std::string> boxes;
    Operation posting{"c. posting an order of 200 marked inputs: mark all, the posting and its boxes, the reload"};
    for (int run = 0; run < kPostings + 1; ++run) {
      retman::TfrmRetMan& f = b.Open(bench::PostingOrder(run));
      kit::TNewDBGrid& inputs = *f.dbgPadrao;
      if (!app.FocusControl(inputs)) b.Fail("the order could not be loaded");
      b.desk().ClearTranscript();
      Operation warm{"warm-up"};
      b.Run(run == 0 ? warm : posting, [&] {
        if (!app.GridTitleClick(inputs, inputs.ColumnIndex("IDCHECK"))) b.Fail("marking all");
        b.desk().SetAutoAcknowledge(true);
        const bool ran = app.Click(*f.sbtAtualEstoq);
        b.desk().SetAutoAcknowledge(false);
        if (!ran) b.Fail("the posting");
      });
      // Posted to the database, every input.
      const auto posted = stored->QueryValue(
          "SELECT COUNT(*) FROM ITRETIRADAEST WHERE NRORDPROD = ? AND NRLANCESTQ IS NOT NULL AND NRLANCESTQ <> ''",
          {bench::PostingOrder(run)});
      if (posted.AsInteger() != bench::kLargeOrderInputs)
        b.Fail("the posting left " + std::to_string(posted.AsInteger()) + " inputs posted");
      boxes = b.desk().BoxTexts();
      b.Close(f);
    }
    Print(posting);
    for (const auto& text : boxes) std::printf("  the box it showed, acknowledged: %s\n", text.c_str());
  }
  listener.Stop();
  service.reset();
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  const std::string pg = bench::PostgresUri(argc > 1 ? argv[1] : nullptr);
  std::string pattern = (std::filesystem::temp_directory_path() / "retman-screen-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  const std::filesystem::path dir = pattern;
  int rc = 0;
  std::printf("=== SQLite\n");
  try {
    Operations((dir / "retman.db").string(), (dir / "floor.db").string(), {});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "screen_bench: SQLite: %s\n", e.what());
    rc = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (pg.empty()) {
    std::printf("\n(no PostgreSQL: give its URI or set RETMAN_TEST_PG_URI)\n");
    return rc;
  }
  std::printf("\n=== PostgreSQL\n");
  try {
    bench::BenchDatabase data("screen_bench", pg, bench::BenchDatabase::Place::Database);
    std::unique_ptr<bench::BenchDatabase> copy;
    Operations(data.uri(), {}, [&] {
      copy = std::make_unique<bench::BenchDatabase>("screen_floor", data);
      return copy->uri();
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "screen_bench: PostgreSQL: %s\n", e.what());
    rc = 1;
  }
  return rc;
}
