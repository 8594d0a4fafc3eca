// A plant's load on several retman-server instances sharing one PostgreSQL
// database: simulated operators (128 by default), each logged in with its
// own session, order lock and orders (five inputs each), doing the shop floor's mix over the wire
// through the client's own connection (kit::SocketConnection): load the
// order (GetInsuPrev), consult a stock position (GetPesqEstMP), record a
// withdrawal lot item on the next planned input as the screen saves it
// (GetLotItRetiEst, Verifica_Acesso, GetSeqRetLote, GetPK_Retirada,
// GetEstoque, SetLotItRetiEst), and every fifth round mark and post the
// order's inputs (MarcaItem, GetAtualEstoq), then lock the next order;
// sixteen operators share each lot's balance. The plant has a past: posted
// withdrawals of closed orders from the same lots.
//
// Runs against 1, 2, 4 and 8 instances, each at --threads 4 (a 4-core
// machine), in interleaved rounds (1 2 4 8 1 2 4 8 ...); prints per count
// the median throughput of the rounds and p50/p99 of each operation over
// them. Then, at 4 instances under the same load, kills one instance with
// SIGKILL and prints, measured from its clients, the time from the kill to
// each one's first answered call and first accepted save on another
// instance.
//
// Needs RETMAN_BENCH_PG_URI (or RETMAN_TEST_PG_URI): a PostgreSQL cluster,
// on which it works in a schema of its own, dropped at the end. Only
// loopback. Arguments: [operators] [seconds per round] [rounds] [analyze|fresh]
// [history orders]: by default the tables are ANALYZEd once the plant is
// loaded, as a plant's database has statistics ("fresh" leaves that to
// autovacuum, whose estimates meanwhile are the seeded tables'), and the
// history is 100 orders of 500 inputs (0: none, a plant's first day).

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "kit/data/dataset.h"
#include "kit/net/socket_connection.h"
#include "server/app.h"
#include "server/db/database.h"
#include "server/db/transaction.h"
#include "server/service/text.h"
#include "server/stock/ledger.h"
#include "harness/harness.h"
#include "harness/server_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;
using A = kit::Variant::Array;
using bench::ServerProcess;

using bench::kRetMan;
constexpr const char* kBranch = "0001";
constexpr const char* kProduct = "0000000101";  // titanium dioxide
constexpr const char* kSeedLot = "TI2404-220";   // the bench's lots are copies of it
constexpr int kLots = 8;                          // operator i draws on lot i % kLots
constexpr const char* kSourceOrder = "0000001001";
constexpr int kPerOrder = 5;   // planned inputs per order: recorded one a round, then posted
constexpr int kOrders = 400;   // orders per operator, taken in turn
constexpr int kMaxInstances = 8;

std::string Numbered(const char* prefix, int i, int width) {
  char b[24];
  std::snprintf(b, sizeof b, "%s%0*d", prefix, width, i);
  return b;
}
std::string Order(int i, int b) { return Numbered("P", i, 4) + Numbered("", b, 5); }
std::string Withdrawal(int i, int b) { return Numbered("W", i, 4) + Numbered("", b, 5); }
std::string OperatorCode(int i) { return Numbered("OPL", i, 4); }
std::string Seq(int k) { return Numbered("", k + 1, 4); }
std::string LotOf(int i) { return Numbered("BENCH-", i % kLots, 2); }

// Orders in production (kOrders per operator, copied from a seeded one),
// each with kPerOrder planned inputs of titanium dioxide; operators of DEMO's
// group, password, warehouses and locations; and lots enough in stock that no
// round runs one out. Each table is filled for every operator before the
// next, so that a foreign-key check is first planned once the rows it looks
// up are there (a plan made on the empty table scans it for the whole load).
void AddPlant(const std::string& uri, int operators, double today) {
  auto db = server::db::Open(uri);
  server::db::Transaction tx(*db, true);
  const Variant orders{std::int64_t{kOrders - 1}}, inputs{std::int64_t{kPerOrder}};
  for (int i = 0; i < operators; ++i)
    db->Exec(
        "INSERT INTO ORDPRODUCAO (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, CDPLANPRODOP, QTPRODUZIR, "
        "DTGERORDPROD, IDSITORDPROD, NRLOTEESTQ, NRSUBLOTE) SELECT CDFILIAL, ? || LPAD(CAST(G AS TEXT), 5, '0'), "
        "NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, CDPLANPRODOP, QTPRODUZIR, DTGERORDPROD, '2', NRLOTEESTQ, NRSUBLOTE "
        "FROM ORDPRODUCAO, generate_series(0, ?) AS G WHERE CDFILIAL = ? AND NRORDPROD = ?",
        {Numbered("P", i, 4), orders, kBranch, kSourceOrder});
  for (int i = 0; i < operators; ++i)
    db->Exec("INSERT INTO RETIRADAEST (CDFILIAL, NRRETEST, NRORDPROD, NRSUBORDPROD, CDETAPAPROD, DTRETEST) "
             "SELECT ?, ? || LPAD(CAST(G AS TEXT), 5, '0'), ? || LPAD(CAST(G AS TEXT), 5, '0'), 'A', '0000000010', ? "
             "FROM generate_series(0, ?) AS G",
             {kBranch, Numbered("W", i, 4), Numbered("P", i, 4), today, orders});
  for (int i = 0; i < operators; ++i) {
    db->Exec("INSERT INTO ITRETIRADAEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRORDPROD, NRSUBORDPROD, "
             "CDETAPAPROD, QTPRERETPROD, DTRETPROD, CDTIPORETI) SELECT ?, ? || LPAD(CAST(G AS TEXT), 5, '0'), "
             "LPAD(CAST(S AS TEXT), 4, '0'), ?, ? || LPAD(CAST(G AS TEXT), 5, '0'), 'A', '0000000010', 5, ?, '01' "
             "FROM generate_series(0, ?) AS G, generate_series(1, ?) AS S",
             {kBranch, Numbered("W", i, 4), kProduct, Numbered("P", i, 4), today, orders, inputs});
    db->Exec("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, CDGRUPOPER, DSHASHSENHA, IDLIDER, IDATIVO, IDNMPRODCOD) "
             "SELECT ?, NMOPERADOR, CDGRUPOPER, DSHASHSENHA, IDLIDER, IDATIVO, IDNMPRODCOD FROM OPERADOR "
             "WHERE CDOPERADOR = 'DEMO'",
             {OperatorCode(i)});
    // DEMO's warehouses and locations, so the operator may draw on the lot.
    db->Exec("INSERT INTO OPERALMOX (CDOPERADOR, CDFILIAL, CDALMOXARIFE) SELECT ?, CDFILIAL, CDALMOXARIFE FROM OPERALMOX WHERE CDOPERADOR = 'DEMO'",
             {OperatorCode(i)});
    db->Exec("INSERT INTO OPERLOCAL (CDOPERADOR, CDFILIAL, CDALMOXARIFE, CDLOCALESTOQ) SELECT ?, CDFILIAL, CDALMOXARIFE, CDLOCALESTOQ FROM OPERLOCAL WHERE CDOPERADOR = 'DEMO'",
             {OperatorCode(i)});
  }
  server::ledger::Launch receipt{kBranch, today - 1, "ENTRADA BANCADA", "DEMO", today - 1, {}};
  for (int l = 0; l < kLots; ++l) {
    db->Exec("INSERT INTO LOTE (CDFILIAL, CDPRODUTO, NRLOTEESTQ, NRSUBLOTE, DTVALILOTE, VRAPROVPROD, VRFATOCONV, NMMARCA, "
             "DTANALISE, DTVALIANALISE, IDANALIBERADA, IDINSPPEND) SELECT CDFILIAL, CDPRODUTO, ?, NRSUBLOTE, DTVALILOTE, "
             "VRAPROVPROD, VRFATOCONV, NMMARCA, DTANALISE, DTVALIANALISE, IDANALIBERADA, IDINSPPEND FROM LOTE "
             "WHERE CDFILIAL = ? AND CDPRODUTO = ? AND NRLOTEESTQ = ?",
             {LotOf(l), kBranch, kProduct, kSeedLot});
    receipt.items.push_back({{kBranch, kProduct, "000001", "000001", LotOf(l), "0001"}, 1e7, 0});
  }
  server::ledger::Post(*db, receipt, true);
  tx.Commit();
}

// A plant's past: `orders` closed orders, each of whose kHistoryLines
// inputs of titanium dioxide was withdrawn from one of the bench's lots in
// turn and posted. Only the withdrawal records: the balances the bench
// starts from are its own receipt's.
constexpr int kHistoryLines = 500;
void AddHistory(const std::string& uri, double today, int orders) {
  if (orders <= 0) return;
  auto db = server::db::Open(uri);
  server::db::Transaction tx(*db, true);
  const Variant last{std::int64_t{orders - 1}}, lines{std::int64_t{kHistoryLines}};
  db->Exec("INSERT INTO ORDPRODUCAO (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, CDPLANPRODOP, "
           "QTPRODUZIR, DTGERORDPROD, IDSITORDPROD, NRLOTEESTQ, NRSUBLOTE) SELECT CDFILIAL, 'H' || LPAD(CAST(G AS TEXT), "
           "9, '0'), NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, CDPLANPRODOP, QTPRODUZIR, DTGERORDPROD, '3', NRLOTEESTQ, "
           "NRSUBLOTE FROM ORDPRODUCAO, generate_series(0, ?) AS G WHERE CDFILIAL = ? AND NRORDPROD = ?",
           {last, kBranch, kSourceOrder});
  db->Exec("INSERT INTO RETIRADAEST (CDFILIAL, NRRETEST, NRORDPROD, NRSUBORDPROD, CDETAPAPROD, DTRETEST) "
           "SELECT ?, 'V' || LPAD(CAST(G AS TEXT), 9, '0'), 'H' || LPAD(CAST(G AS TEXT), 9, '0'), 'A', '0000000010', ? "
           "FROM generate_series(0, ?) AS G",
           {kBranch, today - 30, last});
  db->Exec("INSERT INTO ITRETIRADAEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRORDPROD, NRSUBORDPROD, "
           "CDETAPAPROD, QTPRERETPROD, DTRETPROD, CDTIPORETI, NRLANCESTQ) SELECT ?, 'V' || LPAD(CAST(G AS TEXT), 9, "
           "'0'), LPAD(CAST(S AS TEXT), 4, '0'), ?, 'H' || LPAD(CAST(G AS TEXT), 9, '0'), 'A', '0000000010', 1, ?, "
           "'01', 'H000000000' FROM generate_series(0, ?) AS G, generate_series(1, ?) AS S",
           {kBranch, kProduct, today - 30, last, lines});
  db->Exec("INSERT INTO LOTITRETIEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE, IDTPRETEST, "
           "CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCRETDEV, QTRETPROD, QTRETLIQPROD, NRLANCESTQ, "
           "CDOPERADORRETI, DTRETIRADA) SELECT CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, '001', 'R', '000001', "
           "'000001', 'BENCH-0' || CAST(CAST(NRSEQRETPROD AS INTEGER) % ? AS TEXT), '0001', DTRETPROD, 1, 1, "
           "NRLANCESTQ, 'DEMO', DTRETPROD FROM ITRETIRADAEST WHERE NRRETEST LIKE 'V%'",
           {Variant{std::int64_t{kLots}}});
  tx.Commit();
}

// Times of one round, by operation, and what went wrong.
struct Tally {
  std::mutex mutex;
  std::map<std::string, std::vector<double>> ms;
  std::map<std::string, std::size_t> errors;
  std::map<std::string, std::string> first_error;
  void Add(const std::string& op, double t) {
    std::lock_guard l(mutex);
    ms[op].push_back(t);
  }
  void Fail(const std::string& op, const std::string& text) {
    std::lock_guard l(mutex);
    if (errors[op]++ == 0) first_error[op] = text;
  }
};

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// One operator's terminal: its own connection (credentials and server list),
// its order's lock, the input it is recording on and the lot-item list the
// screen holds for it.
struct Operator {
  int i = 0;
  double today = 0;
  std::string process, product_op;  // the order's CDPROCFABRIC and CDPRODUTO, for MarcaItem
  kit::SocketConnection conn{kRetMan};
  int* input = nullptr;  // the next planned input, kept across rounds of the bench
  std::unique_ptr<kit::ClientDataSet> list;
  // The kill measurement: set by the first answered call and the first
  // accepted save after `since`.
  std::atomic<std::int64_t> since{0};
  std::optional<Clock::time_point> answered, saved;

  std::string op() const { return OperatorCode(i); }
  int batch() const { return *input / kPerOrder; }
  std::string order() const { return Order(i, batch()); }
  std::string withdrawal() const { return Withdrawal(i, batch()); }
  std::string seq() const { return Seq(*input % kPerOrder); }
  int held = -1;  // the order whose lock this session holds

  // Takes the lock of the order now worked on, giving the last one up.
  bool TakeOrder(Tally& t) {
    if (held == batch()) return true;
    if (held >= 0) Call(t, {}, "LiberaRetiradaOp", {kBranch, Withdrawal(i, held), Order(i, held), "A", op()});
    auto lock = Call(t, {}, "SetAcaoRetiradaOp", {kBranch, withdrawal(), order(), "A", kProduct, op(), "EDICAO"});
    if (!lock || !lock->AsArray()[0].IsNull()) {
      if (lock) t.Fail("SetAcaoRetiradaOp", lock->AsArray()[0].AsString());
      return false;
    }
    held = batch();
    return true;
  }

  std::optional<Variant> Call(Tally& t, const std::string& timed_as, const char* method, A args) {
    const auto a = Clock::now();
    kit::ServerResult r = conn.AppServer(method, Variant(std::move(args)));
    const auto b = Clock::now();
    if (!r.ok()) {
      t.Fail(method, r.error->message);
      return std::nullopt;
    }
    if (!timed_as.empty()) t.Add(timed_as, Ms(a, b));
    if (since.load() && !answered) answered = b;
    return std::move(r.value);
  }

  bool Start(const std::vector<kit::ServerAddress>& servers, std::size_t start) {
    conn.Credentials = kit::SessionCredentials{op(), "demo123", {}};
    conn.Servers = std::make_shared<kit::ServerList>(servers, start);
    conn.Options.call_timeout = std::chrono::seconds(30);
    conn.Options.connect_timeout = std::chrono::seconds(2);
    Tally ignored;
    return batch() >= kOrders || TakeOrder(ignored);  // one out of orders only logs in
  }
  void Stop() {
    Tally ignored;
    if (held >= 0) Call(ignored, {}, "LiberaRetiradaOp", {kBranch, Withdrawal(i, held), Order(i, held), "A", op()});
    conn.Close();
  }

  bool LoadList(Tally& t) {
    auto v = Call(t, {}, "GetLotItRetiEst", {kBranch, withdrawal(), seq(), kProduct, "N"});
    if (!v) return false;
    list = std::make_unique<kit::ClientDataSet>("cdsLotItRetiEst");
    list->SetData(*v);
    return true;
  }

  // The save of a withdrawal of one unit, as the screen makes it.
  void Record(Tally& t) {
    if (!list && !LoadList(t)) return;
    Call(t, {}, "Verifica_Acesso", {kBranch, op(), "000001", "000001"});
    auto last = Call(t, {}, "GetSeqRetLote", {kBranch, withdrawal(), seq(), kProduct, LotOf(i), "0001", "000001", "000001", "R"});
    if (!last) return;
    const kit::DataPacket& p = last->AsPacket();
    const std::string number = Numbered("", (p.rows.empty() ? 0 : std::stoi(p.rows[0][0].AsString())) + 1, 3);
    Call(t, {}, "GetPK_Retirada", {kBranch, withdrawal(), seq(), kProduct, LotOf(i), "0001", "000001", "000001", "R", number});
    Call(t, {}, "GetEstoque", {kProduct, LotOf(i), kBranch, "000001", "000001", kit::DateTime{today}});
    list->Append();
    for (auto [f, v] : std::initializer_list<std::pair<const char*, Variant>>{
             {"CDFILIAL", kBranch}, {"NRRETEST", withdrawal()}, {"NRSEQRETPROD", seq()}, {"CDPRODUTO", kProduct},
             {"NRSEQRETLOTE", number}, {"IDTPRETEST", "R"}, {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"},
             {"NRLOTEESTQ", LotOf(i)}, {"NRSUBLOTE", "0001"}, {"DTLANCRETDEV", kit::DateTime{today}}, {"QTRETPROD", 1.0},
             {"QTREJRETPROD", 1.0}, {"QTRETLIQPROD", 1.0}, {"CDOPERADORRETI", op()},
             {"DTRETIRADA", kit::DateTime{today}}, {"IDMANUAL", "S"}})
      list->FieldByName(f).SetValue(v);
    list->Post();
    const auto started = Clock::now();
    auto r = Call(t, {}, "SetLotItRetiEst",
                  {list->Delta(), kBranch, withdrawal(), seq(), kProduct, LotOf(i), "0001", order() + "A", "R", 1.0,
                   "N", op(), kit::DateTime{today}});
    if (!r || !(*r)[2].IsNull() || !(*r)[3].IsNull()) {
      if (r) t.Fail("SetLotItRetiEst", (*r)[2].IsNull() ? (*r)[3].AsString() : (*r)[2].AsString());
      list.reset();  // read again from the server
      return;
    }
    list->SetData((*r)[0]);
    t.Add("save", Ms(started, Clock::now()));  // an accepted save only
    if (since.load() && !saved) saved = Clock::now();
  }

  void Post(Tally& t) {
    auto inputs = Call(t, {}, "GetInsuPrev", {kBranch, order(), "A", op()});
    if (!inputs) return;
    auto marked = Call(t, {}, "MarcaItem", {*inputs, process, product_op});
    if (!marked) return;
    auto r = Call(t, "post", "GetAtualEstoq",
                  {kBranch, "Lanc. referente à OP " + order() + "\\A", marked->AsArray()[0], order(), "A",
                   "A soma das qtde. devolvidas deve ser menor ou igual a soma das qtde. retiradas.", "Produto",
                   "com data de validade vencida", "Lote", "com análise vencida em", "A análise do produto",
                   "não está liberada", op(), "A inspeção do produto ", "Não é permitida a retirada de mais de",
                   "lote diferente por produto.", "lotes"});
    if (r && !r->AsArray()[0].IsNull())
      t.Fail("GetAtualEstoq", r->AsArray()[0].StringPtr() ? *r->AsArray()[0].StringPtr() : "answered a log of faults");
  }

  // One round of the mix; false when the operator has no order left.
  bool Round(Tally& t) {
    if (batch() >= kOrders) return false;
    if (!TakeOrder(t)) {
      ++*input;  // that order is someone else's now: on to the next input
      return true;
    }
    Call(t, "load", "GetInsuPrev", {kBranch, order(), "A", op()});
    Call(t, "consult", "GetPesqEstMP",
         {kBranch, product_op, "PL00000001", kit::DateTime{today + 1}, "000001", "000001", LotOf(i), "", kProduct, "N"});
    Record(t);
    list.reset();
    if (*input % kPerOrder == kPerOrder - 1) Post(t);
    ++*input;
    return true;
  }
};

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(std::ceil(v.size() * q)) - (q > 0 ? 1 : 0))];
}

// Runs every operator's rounds for `seconds`, each on its own thread.
void Drive(std::vector<std::unique_ptr<Operator>>& ops, Tally& t, double seconds,
           const std::function<void()>& meanwhile = {}) {
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> threads;
  for (auto& o : ops)
    threads.emplace_back([&, o = o.get()] {
      while (Clock::now() < end && o->Round(t)) {
      }
    });
  if (meanwhile) meanwhile();
  for (auto& th : threads) th.join();
}

struct Bench {
  std::string uri;
  int operators = 128;
  double seconds = 6;
  int rounds = 3;
  bool analyze = true;
  int history = 100;  // orders
  double today = 0;
  std::vector<std::unique_ptr<ServerProcess>> instances;
  std::vector<kit::ServerAddress> addresses;
  std::string process, product_op;
  std::vector<int> next_input;

  void StartInstance(int k) {
    const std::uint16_t port = bench::FreePort();
    instances[k] = std::make_unique<ServerProcess>(uri, port, std::vector<std::string>{"--threads", "4"});
    addresses[k] = {"127.0.0.1", port};
  }

  std::vector<std::unique_ptr<Operator>> Log(int count) {
    std::vector<kit::ServerAddress> servers(addresses.begin(), addresses.begin() + count);
    std::vector<std::unique_ptr<Operator>> ops;
    for (int i = 0; i < operators; ++i) {
      auto o = std::make_unique<Operator>();
      o->i = i;
      o->today = today;
      o->process = process;
      o->product_op = product_op;
      o->input = &next_input[i];
      if (!o->Start(servers, static_cast<std::size_t>(i % count)))
        throw std::runtime_error(o->op() + " could not log in and lock its order on " + servers[i % count].Text());
      ops.push_back(std::move(o));
    }
    return ops;
  }

  void Run() {
    server::InitSchema(uri);
    server::SeedDemo(uri, server::SeedOptions{true});
    today = std::floor(server::LocalDays(std::time(nullptr)));
    AddPlant(uri, operators, today);
    AddHistory(uri, today, history);
    if (analyze) server::db::Open(uri)->Raw("ANALYZE");
    next_input.assign(operators, 0);
    auto row = server::db::Open(uri)->QueryRow(
        "SELECT CDPROCFABRIC, CDPRODUTO FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ?", {kBranch, kSourceOrder});
    process = row[0].AsString();
    product_op = row[1].AsString();
    instances.resize(kMaxInstances);
    addresses.resize(kMaxInstances);
    for (int k = 0; k < kMaxInstances; ++k) StartInstance(k);

    const int counts[] = {1, 2, 4, 8};
    std::map<int, std::vector<double>> throughput;
    std::map<int, Tally> tallies;
    for (int r = 0; r < rounds; ++r)
      for (int count : counts) {
        auto ops = Log(count);
        Tally t;
        Drive(ops, t, seconds);
        for (auto& o : ops) o->Stop();
        throughput[count].push_back(t.ms["save"].size() / seconds);
        Tally& all = tallies[count];
        for (auto& [op, v] : t.ms) all.ms[op].insert(all.ms[op].end(), v.begin(), v.end());
        for (auto& [op, n] : t.errors) {
          if (!all.errors[op]) all.first_error[op] = t.first_error[op];
          all.errors[op] += n;
        }
        std::printf("round %d, %d instance(s): %.0f saves/s\n", r + 1, count, t.ms["save"].size() / seconds);
        std::fflush(stdout);
      }

    std::printf("\n%d operators, --threads 4 per instance, %d rounds of %.0f s, one PostgreSQL (%s), %d history "
                "orders of %d posted inputs\n",
                operators, rounds, seconds, analyze ? "analyzed once loaded" : "no ANALYZE but autovacuum's", history,
                kHistoryLines);
    std::printf("%-10s %10s %9s  %-24s %-24s %-24s %-24s\n", "instances", "saves/s", "vs 1", "save p50/p99 ms",
                "post p50/p99 ms", "load p50/p99 ms", "consult p50/p99 ms");
    const double one = Percentile(throughput[1], 0.5);
    for (int count : counts) {
      const double median = Percentile(throughput[count], 0.5);
      std::printf("%-10d %10.0f %8.2fx ", count, median, one > 0 ? median / one : 0);
      for (const char* op : {"save", "post", "load", "consult"}) {
        const auto& v = tallies[count].ms[op];
        char cell[40];
        std::snprintf(cell, sizeof cell, "%.1f / %.1f (%zu)", Percentile(v, 0.5), Percentile(v, 0.99), v.size());
        std::printf(" %-24s", cell);
      }
      std::printf("\n");
      for (auto& [op, n] : tallies[count].errors)
        std::printf("    %zu failed %s, the first: %s\n", n, op.c_str(), tallies[count].first_error[op].c_str());
    }
    Kill();
    const int most = *std::max_element(next_input.begin(), next_input.end());
    if (most >= kOrders * kPerOrder) std::printf("(some operators ran out of planned inputs: the last rounds are short)\n");
  }

  // Four instances under the load; one is killed after a third of a round.
  void Kill() {
    auto ops = Log(4);
    Tally t;
    std::vector<Operator*> victims;
    for (auto& o : ops)
      if (o->i % 4 == 0) victims.push_back(o.get());
    Clock::time_point killed;
    Drive(ops, t, seconds, [&] {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 3));
      for (Operator* o : victims) o->since = 1;
      killed = Clock::now();
      instances[0]->Kill();
    });
    for (auto& o : ops) o->Stop();
    std::vector<double> answered, saved;
    std::size_t never_saved = 0;
    for (Operator* o : victims) {
      if (o->answered) answered.push_back(Ms(killed, *o->answered));
      if (o->saved)
        saved.push_back(Ms(killed, *o->saved));
      else
        ++never_saved;
    }
    std::printf("\nkill -9 of 1 of 4 instances under the load, its %zu operators:\n", victims.size());
    std::printf("  first answered call after the kill: p50 %.0f ms, max %.0f ms (%zu of %zu)\n",
                Percentile(answered, 0.5), Percentile(answered, 1.0), answered.size(), victims.size());
    // A save refused because the order is still locked by the operator's
    // dead session sends him on to his next order after the order's rounds.
    std::printf("  first accepted save after the kill: p50 %.0f ms, max %.0f ms (%zu of %zu; %zu none within %.0f s)\n",
                Percentile(saved, 0.5), Percentile(saved, 1.0), saved.size(), victims.size(), never_saved,
                seconds * 2 / 3);
    for (auto& [op, n] : t.errors) std::printf("    %zu failed %s, the first: %s\n", n, op.c_str(), t.first_error[op].c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  const std::string pg = bench::PostgresUri();
  if (pg.empty()) {
    std::fprintf(stderr, "plant_load_bench: set RETMAN_BENCH_PG_URI to a PostgreSQL cluster; nothing was run\n");
    return 2;
  }
  bench::BenchDatabase data("plant_load", pg);  // outlives the instances on it
  Bench b;
  if (argc > 1) b.operators = std::clamp(std::atoi(argv[1]), 1, 1000);
  if (argc > 2) b.seconds = std::clamp(std::atof(argv[2]), 1.0, 600.0);
  if (argc > 3) b.rounds = std::clamp(std::atoi(argv[3]), 1, 20);
  if (argc > 4) {
    const std::string stats = argv[4];
    if (stats != "analyze" && stats != "fresh") {
      std::fprintf(stderr, "plant_load_bench: the fourth argument is analyze or fresh, not %s\n", stats.c_str());
      return 2;
    }
    b.analyze = stats == "analyze";
  }
  if (argc > 5) b.history = std::clamp(std::atoi(argv[5]), 0, 2000);
  b.uri = data.uri();
  int rc = 0;
  try {
    b.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "plant_load_bench: %s\n", e.what());
    rc = 1;
  }
  b.instances.clear();
  return rc;
}
