// The operator's whole operation at the screen, headless: the withdrawal
// screen (the package's own code on the kit, no display) against a real
// retman-server on loopback (SQLite, the demo plant and an order of 200
// planned inputs), loading that order: from leaving the sub-order field to
// the planned-input grid holding its 200 rows and the current input's lot
// items loaded, every call the screen makes, the datasets and the grids'
// data links.
//
// Beside it in the same run: the very calls the screen made (the same
// methods, arguments and answers, recorded from the channel) made again on a
// bare channel, one after another, with nothing done with their answers; and
// the protocol's ping. The screen's time less its calls' is the client's
// own work. Prints p50 of each, the ratio, and the calls by time. The bare
// calls still hold the server's work; each call against its own floor (its
// SQL bare, a round trip at its frame sizes) is speed_bench's.
//
//   screen_bench

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

#include "../server/large_order.h"
#include "kit/host/test_host.h"
#include "kit/net/channel.h"
#include "kit/net/credentials.h"
#include "kit/query/db_geral.h"
#include "retman/module/module.h"
#include "retman/screen/frm_ret_man.h"
#include "server/app.h"
#include "server/net/listener.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;

constexpr int kRuns = 30;

struct RecordedCall {
  std::string module, method;
  Variant args;
  double us = 0;
};

double P50(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double Us(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

}  // namespace

int main() {
  spdlog::set_level(spdlog::level::warn);
  std::string pattern = (std::filesystem::temp_directory_path() / "retman-screen-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  const std::filesystem::path dir = pattern;
  const std::string uri = (dir / "retman.db").string();
  server::InitSchema(uri);
  server::SeedDemo(uri, server::SeedOptions{.minimum_hash_cost = true});
  bench::AddLargeOrder(uri);
  auto service = server::MakeService(uri);
  server::net::ListenerOptions options;
  options.port = 0;
  options.threads = 2;
  server::net::Listener listener(*service, options);
  listener.Start();

  std::vector<double> screen_us, calls_in_screen_us, bare_us;
  std::vector<RecordedCall> calls;
  std::map<std::string, std::vector<double>> by_method;  // per run's sum
  {
    kit::TestHost host;
    host.operador = "DEMO";
    host.filial = "0001";
    host.nome_filial = "MATRIZ - SAO BERNARDO DO CAMPO";
    host.web_port = listener.port();
    kit::SetSessionPassword("DEMO", "demo123");
    kit::DBGeral db(uri);
    host.SetDatabase(&db);
    std::string failure;
    host.desktop().OnFailure = [&](const std::string& what) { failure = what; };
    kit::Application& app = host.App();
    for (int run = 0; run < kRuns; ++run) {
      app.Dispatch([] { IniProc(Variant()); });
      retman::TfrmRetMan* f = retman::RetManModule::Of(app).frmRetMan();
      if (!f) throw std::runtime_error("the screen did not open: " + failure);
      std::vector<RecordedCall> seen;
      kit::SetCallObserver([&](std::string_view module, std::string_view method, const Variant& args,
                               const kit::ServerResult& result, double us) {
        if (!result.ok()) throw std::runtime_error(std::string(method) + " refused: " + result.error->message);
        seen.push_back({std::string(module), std::string(method), args, us});
      });
      if (!app.TypeText(*f->medOrdProd, bench::kLargeOrder) || !app.TypeText(*f->medSubOP, "A"))
        throw std::runtime_error("the order could not be typed: " + failure);
      seen.clear();  // the calls of leaving the sub-order only
      const auto t0 = Clock::now();
      const bool left = app.FocusControl(*f->dbgPadrao);
      const double us = Us(t0);
      kit::SetCallObserver(nullptr);
      if (!left || !failure.empty()) throw std::runtime_error("leaving the sub-order failed: " + failure);
      const int rows = f->Context().cdsInsuPrev->RecordCount();
      if (rows != bench::kLargeOrderInputs || f->dbgPadrao->RowCount() != rows)
        throw std::runtime_error("the planned-input list holds " + std::to_string(rows) + " rows");
      screen_us.push_back(us);
      double in_calls = 0;
      std::map<std::string, double> run_by_method;
      for (const auto& c : seen) in_calls += c.us, run_by_method[c.method] += c.us;
      for (const auto& [m, t] : run_by_method) by_method[m].push_back(t);
      calls_in_screen_us.push_back(in_calls);
      calls = std::move(seen);
      host.desktop().SetAutoAcknowledge(true);
      app.CloseForm(*f);
      host.desktop().SetAutoAcknowledge(false);
    }
    kit::ClearSessionCredentials();
  }

  // The same calls on a bare channel.
  kit::Channel channel;
  channel.Open("127.0.0.1", listener.port(), {rpc::kProtocolVersion, "DEMO", "demo123", {}});
  std::vector<double> ping;
  for (int run = 0; run < kRuns; ++run) {
    const auto t0 = Clock::now();
    for (const auto& c : calls) {
      auto r = channel.Call(c.module, c.method, c.args);
      if (!r.ok()) throw std::runtime_error(c.method + " refused on the bare channel: " + r.error->message);
    }
    bare_us.push_back(Us(t0));
    const auto p0 = Clock::now();
    channel.Ping();
    ping.push_back(Us(p0));
  }
  channel.Close();
  listener.Stop();
  service.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);

  const double screen = P50(screen_us), in_calls = P50(calls_in_screen_us), bare = P50(bare_us);
  std::printf("Loading an order of %d planned inputs through the screen (SQLite, release build, p50 of %d):\n",
              bench::kLargeOrderInputs, kRuns);
  std::printf("  the screen, leaving the sub-order to both grids filled  %9.0f us\n", screen);
  std::printf("  of which inside its %2zu calls                          %9.0f us\n", calls.size(), in_calls);
  std::printf("  the client's own work (the rest)                        %9.0f us\n", screen - in_calls);
  std::printf("  the same calls on a bare channel                        %9.0f us  (ping %.0f us)\n", bare, P50(ping));
  std::printf("  ratio screen / bare calls: %.2f\n", screen / bare);
  std::printf("  the screen's calls, by time inside the screen:\n");
  std::vector<std::pair<double, std::string>> top;
  for (const auto& [m, t] : by_method) top.push_back({P50(t), m});
  std::sort(top.rbegin(), top.rend());
  for (const auto& [t, m] : top) {
    int n = 0;
    for (const auto& c : calls) n += c.method == m;
    std::printf("    %8.0f us  %s x%d\n", t, m.c_str(), n);
  }
  return 0;
}
