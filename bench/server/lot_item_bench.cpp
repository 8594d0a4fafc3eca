// Figures of the lot-item save, printed (not asserted), on SQLite and, when
// RETMAN_BENCH_PG_URI (or RETMAN_TEST_PG_URI) names a PostgreSQL cluster, on
// PostgreSQL too:
//  1. the whole save of a withdrawal as the screen makes it, over the wire,
//     from the lot-item list the screen already holds:
//     the column exits' lookups (GetPesqEstMP with the warehouse, then with
//     warehouse, location and lot), then the post's Verifica_Acesso,
//     GetSeqRetLote, GetPK_Retirada, GetEstoque and SetLotItRetiEst; and the
//     save of a return (GetPesqLoteRet twice, GetMovePerda, Vd_QuantRet,
//     Vd_QuantDev, then the same post calls);
//  2. against the floor: the bare SQL of the same reads and writes on the
//     same database, one transaction per call;
//  3. concurrent withdrawal saves from 1, 8 and 32 operators' sessions, each
//     on a planned input of its own order (so no lock collides), and their
//     floors from as many connections.
// p50 and p99 of a save in microseconds, saves per second, and the ratios.
// After each timed save its item is deleted again (untimed), so every save
// finds the same state.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <unistd.h>

#include "kit/data/dataset.h"
#include "kit/data/packet.h"
#include "kit/net/channel.h"
#include "server/app.h"
#include "server/metrics/metrics.h"
#include "server/db/database.h"
#include "server/db/transaction.h"
#include "server/net/listener.h"
#include "server/service/text.h"

#include "harness/harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using kit::Variant;
using A = kit::Variant::Array;

using bench::kRetMan;
constexpr const char* kBranch = "0001";
constexpr const char* kProduct = "0000000101";  // titanium dioxide
constexpr const char* kLot = "TI2405-015";       // withdrawn by every bench order: returns go back to it
constexpr const char* kOtherLot = "TI2404-220";  // the new withdrawals draw on it
// Has to be at least the largest client count in Run, because the concurrent measurement indexes
// screens and floors by thread number. The numbers below print the index with two digits, so up to
// 100 orders keep their ten characters.
constexpr int kOrders = 32;

// Order(7) is "0000008007".
std::string Order(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "00000080%02d", i);
  return b;
}
// One withdrawal for one order, tied by the index: Withdrawal(7) is "0000880007".
std::string Withdrawal(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "00008800%02d", i);
  return b;
}

// Microseconds from `a` to now. The clock is the steady one, so a change of the system time cannot
// distort a figure.
double Us(Clock::time_point a) { return std::chrono::duration<double, std::micro>(Clock::now() - a).count(); }

struct Figures {
  double p50 = 0, p99 = 0, per_second = 0;
};

// Takes the samples by value because it sorts them. p50 is the element at half the size and p99
// the one at ceil(0.99 n) - 1: 300 samples give indexes 150 and 296, while 40 samples give 39, the
// slowest one. No samples give zeros, and `seconds` of 0 leaves per_second at 0 for callers that
// want the percentiles alone.
Figures Summarise(std::vector<double> t, double seconds, std::size_t saves) {
  std::sort(t.begin(), t.end());
  Figures f;
  if (t.empty()) return f;
  f.p50 = t[t.size() / 2];
  f.p99 = t[std::min(t.size() - 1, static_cast<std::size_t>(std::ceil(t.size() * 0.99)) - 1)];
  f.per_second = seconds > 0 ? saves / seconds : 0;
  return f;
}

// Orders in production, each with one planned input of titanium dioxide
// holding a withdrawal of 50 (so that a return has something to go back to).
void AddOrders(const std::string& uri, double today) {
  auto db = server::db::Open(uri);
  // One transaction for the 32 orders, so a failure before the commit leaves no order without its
  // input or its lot item.
  server::db::Transaction tx(*db, true);
  for (int i = 0; i < kOrders; ++i) {
    // Apart from the number and the status '2', the columns are copied from demo order 0000001001.
    // If that order were absent the SELECT would yield nothing and the insert would add no row
    // without an error, so the demo data has to be seeded first.
    db->Exec(
        "INSERT INTO ORDPRODUCAO (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, CDPLANPRODOP, QTPRODUZIR, "
        "DTGERORDPROD, IDSITORDPROD, NRLOTEESTQ, NRSUBLOTE) SELECT CDFILIAL, ?, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, "
        "CDPLANPRODOP, QTPRODUZIR, DTGERORDPROD, '2', NRLOTEESTQ, NRSUBLOTE FROM ORDPRODUCAO "
        "WHERE CDFILIAL = ? AND NRORDPROD = '0000001001'",
        {Order(i), kBranch});
    db->Exec("INSERT INTO RETIRADAEST (CDFILIAL, NRRETEST, NRORDPROD, NRSUBORDPROD, CDETAPAPROD, DTRETEST) "
             "VALUES (?, ?, ?, 'A', '0000000010', ?)",
             {kBranch, Withdrawal(i), Order(i), today});
    // The input plans 100, of which the lot item below takes 50.
    db->Exec("INSERT INTO ITRETIRADAEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRORDPROD, NRSUBORDPROD, "
             "CDETAPAPROD, QTPRERETPROD, DTRETPROD, CDTIPORETI) VALUES (?, ?, '0001', ?, ?, 'A', '0000000010', 100, ?, "
             "'01')",
             {kBranch, Withdrawal(i), kProduct, Order(i), today});
    // This item, number '001', is the fixed starting state: both Undo methods spare it, and a save
    // measured on top of it becomes '002'.
    db->Exec("INSERT INTO LOTITRETIEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE, IDTPRETEST, "
             "CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCRETDEV, QTRETPROD, QTRETLIQPROD, "
             "CDOPERADORRETI, DTRETIRADA) VALUES (?, ?, '0001', ?, '001', 'R', '000001', '000001', ?, '0001', ?, 50, "
             "50, 'DEMO', ?)",
             {kBranch, Withdrawal(i), kProduct, kLot, today, today});
  }
  tx.Commit();
}

// Turns a failed call into an exception naming the method. A save refused in the body of its
// answer still passes here, so SetLotItRetiEst's callers look into the answer themselves.
kit::Variant Ok(const kit::ServerResult& r, const char* what) {
  if (!r.ok()) throw std::runtime_error(std::string(what) + ": " + r.error->message);
  return r.value;
}

// One operator's screen on its own order's planned input.
struct Screen {
  kit::Channel channel;
  // Selects Order(i) and Withdrawal(i), so two screens with different indexes write to different
  // inputs.
  int i = 0;
  double today = 0;
  // The lot-item list as the screen holds it: loaded once, then replaced by
  // each save's answer, as the screen does.
  std::unique_ptr<kit::ClientDataSet> list;

  // The positional arguments of SetLotItRetiEst, shared by Post and Undo. The order and its
  // suborder travel as one string: index 7 sends "0000008007A".
  A SaveArgs(const Variant& delta, const char* type, double qty) {
    return {delta, kBranch, Withdrawal(i), "0001", kProduct, kLot, "0001", Order(i) + "A", type, qty, "N", "DEMO",
            kit::DateTime{today}};
  }
  // When set, each call's time by method.
  std::map<std::string, std::vector<double>>* times = nullptr;
  // The time covers the round trip and the check of its result. A failed call throws before the
  // sample is stored, so the samples come from successful calls.
  kit::Variant Call(const char* method, A args) {
    auto a = Clock::now();
    kit::Variant v = Ok(channel.Call(kRetMan, method, Variant(args)), method);
    if (times) (*times)[method].push_back(Us(a));
    return v;
  }

  std::unique_ptr<kit::ClientDataSet> List() {
    auto ds = std::make_unique<kit::ClientDataSet>("cdsLotItRetiEst");
    ds->SetData(Call("GetLotItRetiEst", {kBranch, Withdrawal(i), "0001", kProduct, "N"}));
    return ds;
  }

  // The post of a new item of `type` at the lot's position, as the screen
  // makes it; answers the number given.
  std::string Post(kit::ClientDataSet& list, const char* type, const char* lot, double qty) {
    Call("Verifica_Acesso", {kBranch, "DEMO", "000001", "000001"});
    auto seq = Call("GetSeqRetLote", {kBranch, Withdrawal(i), "0001", kProduct, lot, "0001", "000001", "000001", type})
                   .AsPacket();
    char number[12];
    // One more than the number in the first row of the answer, or 1 if there is no row: "001"
    // becomes "002", padded to three digits as the column holds it.
    std::snprintf(number, sizeof number, "%03d", (seq.rows.empty() ? 0 : std::stoi(seq.rows[0][0].AsString())) + 1);
    // The answer is dropped here, as is GetEstoque's below: the calls are made for the time they
    // take in a real save.
    Call("GetPK_Retirada",
         {kBranch, Withdrawal(i), "0001", kProduct, lot, "0001", "000001", "000001", type, std::string(number)});
    Call("GetEstoque", {kProduct, lot, kBranch, "000001", "000001", kit::DateTime{today}});
    list.Append();
    for (auto [f, v] : std::initializer_list<std::pair<const char*, Variant>>{
             {"CDFILIAL", kBranch}, {"NRRETEST", Withdrawal(i)}, {"NRSEQRETPROD", "0001"}, {"CDPRODUTO", kProduct},
             {"NRSEQRETLOTE", std::string(number)}, {"IDTPRETEST", type}, {"CDALMOXARIFE", "000001"},
             {"CDLOCALESTOQ", "000001"}, {"NRLOTEESTQ", lot}, {"NRSUBLOTE", "0001"},
             {"DTLANCRETDEV", kit::DateTime{today}}, {"QTRETPROD", qty}, {"QTREJRETPROD", qty}, {"QTRETLIQPROD", qty},
             {"CDOPERADORRETI", "DEMO"}, {"DTRETIRADA", kit::DateTime{today}}, {"IDMANUAL", "S"}})
      list.FieldByName(f).SetValue(v);
    // This is the dataset's own Post, which completes the appended row; it comes before Delta()
    // below, which hands the pending change to the server.
    list.Post();
    auto r = Call("SetLotItRetiEst", SaveArgs(list.Delta(), type, qty)).AsArray();
    // Slots 2 and 3 carry the reasons for a refusal and are both null when the save went through.
    // Without this test a refused save would be counted as a quick one.
    if (!r[2].IsNull() || !r[3].IsNull())
      throw std::runtime_error("SetLotItRetiEst refused: " + (r[2].IsNull() ? r[3].AsString() : r[2].AsString()));
    // The list now holds the server's rows instead of the local change, so the next Delta starts
    // from what is stored.
    list.SetData(r[0]);
    return number;
  }

  // Seven calls: the two lookups here and the five in Post. The first use of a screen adds an
  // eighth, which loads the list.
  void Withdraw() {
    if (!list) list = List();
    Call("GetPesqEstMP", {kBranch, "0000000300", "PL00000001", kit::DateTime{today + 1}, "000001", "", "", "",
                          kProduct, "N"});
    Call("GetPesqEstMP", {kBranch, "0000000300", "PL00000001", kit::DateTime{today + 1}, "000001", "000001",
                          kOtherLot, "", kProduct, "N"});
    Post(*list, "R", kOtherLot, 1);
  }
  // Ten calls: five here and five in Post. It goes back to kLot, the lot AddOrders withdrew 50
  // from, so the 1 returned is covered by an earlier withdrawal.
  void Return() {
    if (!list) list = List();
    Call("GetPesqLoteRet", {kBranch, Order(i), "A", kProduct, "000001", "", "", ""});
    Call("GetPesqLoteRet", {kBranch, Order(i), "A", kProduct, "000001", "000001", kLot, ""});
    Call("GetMovePerda", {kBranch, Withdrawal(i), "0001"});
    Call("Vd_QuantRet", {kBranch, Order(i), "A", kProduct, "000001", "000001", kLot, "0001"});
    Call("Vd_QuantDev", {kBranch, Withdrawal(i), kProduct, kLot, "0001"});
    Post(*list, "D", kLot, 1);
  }
  // Removes the items after the first (untimed).
  void Undo() {
    if (!list) list = List();
    // Deletes from the end until one record is left, moving to the last one again before each
    // test. With 001 and 002 in the list, 002 goes and 001 stays.
    for (list->Last(); list->RecordCount() > 1; list->Last()) list->Delete();
    // The deletions are still local until this call sends them as a delta; quantity 0 goes with
    // them because nothing is withdrawn.
    auto r = Call("SetLotItRetiEst", SaveArgs(list->Delta(), "R", 0)).AsArray();
    if (!r[2].IsNull() || !r[3].IsNull()) throw std::runtime_error("undo refused");
    list->SetData(r[0]);
  }
};

// The floor of a save: the same reads and writes as bare statements, one
// transaction per call.
struct Floor {
  // A connection of its own for each floor, so that threads running different floors do not share
  // one.
  std::unique_ptr<server::db::Database> db;
  int i = 0;
  double today = 0;

  // Runs `f` in one transaction, so the floor pays for as many transactions as the screen makes
  // calls. If `f` throws, Commit is not reached.
  template <typename F>
  void Tx(bool write, F f) {
    server::db::Transaction tx(*db, write);
    f();
    tx.Commit();
  }
  // The counterpart of GetPesqEstMP, without or with location and lot. The subquery adds up each
  // position's entries dated up to today, and the left joins keep positions that have no location
  // or lot row.
  void Positions(bool with_lot) {
    Tx(false, [&] {
      std::string sql =
          "SELECT PE.CDALMOXARIFE, A.DSALMOXARIFE, PE.CDLOCALESTOQ, LE.DSLOCALESTOQ, PE.NRLOTEESTQ, PE.NRSUBLOTE, "
          "PE.QTTOTALESTOQ, LT.VRAPROVPROD, LT.NMMARCA, LT.DTVALILOTE, (SELECT COALESCE(SUM(I.QTLANCTOEST), 0) "
          "FROM ITLANCTOEST I WHERE I.CDFILIAL = PE.CDFILIAL AND I.CDPRODUTO = PE.CDPRODUTO AND I.CDALMOXARIFE = "
          "PE.CDALMOXARIFE AND I.CDLOCALESTOQ = PE.CDLOCALESTOQ AND I.NRLOTEESTQ = PE.NRLOTEESTQ AND I.NRSUBLOTE = "
          "PE.NRSUBLOTE AND I.DTLANCTOEST <= ?), LT.VRFATOCONV FROM POSIESTOQ PE JOIN ALMOXARIFE A ON A.CDFILIAL = "
          "PE.CDFILIAL AND A.CDALMOXARIFE = PE.CDALMOXARIFE LEFT JOIN LOCALESTOQ LE ON LE.CDFILIAL = PE.CDFILIAL AND "
          "LE.CDALMOXARIFE = PE.CDALMOXARIFE AND LE.CDLOCALESTOQ = PE.CDLOCALESTOQ LEFT JOIN LOTE LT ON LT.CDFILIAL = "
          "PE.CDFILIAL AND LT.CDPRODUTO = PE.CDPRODUTO AND LT.NRLOTEESTQ = PE.NRLOTEESTQ AND LT.NRSUBLOTE = PE.NRSUBLOTE "
          "WHERE PE.CDFILIAL = ? AND PE.CDPRODUTO = ? AND A.CDCLIENTE IS NULL AND PE.CDALMOXARIFE = ?";
      std::vector<Variant> p = {today, kBranch, kProduct, "000001"};
      // Values are bound by position, so these two are appended in the order of their
      // placeholders. The ORDER BY is added after them, because conditions cannot follow it.
      if (with_lot) {
        sql += " AND PE.CDLOCALESTOQ = ? AND PE.NRLOTEESTQ = ?";
        p.insert(p.end(), {Variant("000001"), Variant(kOtherLot)});
      }
      db->Query(sql + " ORDER BY LT.DTVALILOTE, PE.NRLOTEESTQ, PE.NRSUBLOTE", p);
    });
  }
  // Five transactions, each labelled with the server call it matches. The lot in them is
  // kOtherLot, so this is the floor of a withdrawal; the return has none.
  void Post(const char* type, double qty) {
    const std::vector<Variant> key = {kBranch, Withdrawal(i), "0001", kProduct};
    Tx(false, [&] {  // Verifica_Acesso
      db->QueryValue("SELECT COUNT(*) FROM OPERALMOX WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = ? AND CDALMOXARIFE = ?",
                     {kBranch, "000001"});
      db->QueryValue("SELECT COUNT(*) FROM OPERLOCAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = ? AND CDALMOXARIFE = ? "
                     "AND CDLOCALESTOQ = ?",
                     {kBranch, "000001", "000001"});
    });
    Tx(false, [&] {  // GetSeqRetLote
      db->Query("SELECT NRSEQRETLOTE FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? "
                "AND CDPRODUTO = ?",
                key);
    });
    // Looks for another item of the same type at the same position, leaving out '002', the number
    // the insert further down uses.
    Tx(false, [&] {  // GetPK_Retirada
      db->Query("SELECT CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE FROM LOTITRETIEST WHERE CDFILIAL = ? "
                "AND NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ? AND IDTPRETEST = ? AND NRSEQRETLOTE <> '002' "
                "AND NRLOTEESTQ = ? AND NRSUBLOTE = '0001' AND CDALMOXARIFE = '000001' AND CDLOCALESTOQ = '000001'",
                {kBranch, Withdrawal(i), "0001", kProduct, type, kOtherLot});
    });
    Tx(false, [&] {  // GetEstoque
      db->Query("SELECT COALESCE(SUM(QTLANCTOEST), 0), COALESCE(SUM(VRLANCTOEST), 0) FROM ITLANCTOEST WHERE "
                "CDFILIAL = ? AND CDPRODUTO = ? AND DTLANCTOEST <= ? AND CDALMOXARIFE = '000001' AND "
                "CDLOCALESTOQ = '000001' AND NRLOTEESTQ = ?",
                {kBranch, kProduct, today, kOtherLot});
    });
    Tx(true, [&] {  // SetLotItRetiEst: the input, the lock, the items, the checks, the write, the answer
      // The lock clause comes from the dialect because SQLite has no SELECT ... FOR UPDATE. The
      // input is locked before its items are read, so the checks and the insert rest on rows held
      // by this transaction.
      db->QueryRow("SELECT NRORDPROD, NRSUBORDPROD, NRLANCESTQ, IDAGUARETIRADA FROM ITRETIRADAEST WHERE CDFILIAL = ? "
                   "AND NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ?" +
                       std::string(db->dialect().ForUpdate()),
                   key);
      db->QueryValue("SELECT IDSITORDPROD FROM ORDPRODUCAO WHERE CDFILIAL = ? AND NRORDPROD = ? AND NRSUBORDPROD = 'A'",
                     {kBranch, Order(i)});
      db->Query("SELECT * FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ?" +
                    std::string(db->dialect().ForUpdate()),
                key);
      db->QueryValue("SELECT COUNT(*) FROM PERDAOP WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ?",
                     {kBranch, Withdrawal(i), "0001"});
      // Sums by item type, so withdrawals ('R') and returns ('D') of this order at the position
      // come back as separate rows.
      db->Query("SELECT L.IDTPRETEST, SUM(L.QTRETPROD) FROM LOTITRETIEST L JOIN ITRETIRADAEST I ON I.CDFILIAL = "
                "L.CDFILIAL AND I.NRRETEST = L.NRRETEST AND I.NRSEQRETPROD = L.NRSEQRETPROD AND I.CDPRODUTO = "
                "L.CDPRODUTO WHERE I.CDFILIAL = ? AND I.NRORDPROD = ? AND I.NRSUBORDPROD = 'A' AND L.CDPRODUTO = ? "
                "AND L.CDALMOXARIFE = '000001' AND L.CDLOCALESTOQ = '000001' AND L.NRLOTEESTQ = ? AND L.NRSUBLOTE = "
                "'0001' GROUP BY L.IDTPRETEST",
                {kBranch, Order(i), kProduct, kOtherLot});
      // A piece of SQL, not a value: it is spliced into the statement so that the database's own
      // clock sets the start and the expiry.
      const std::string now = db->dialect().EpochNow();
      // Takes the order's row in TRAVAOP. The first save inserts it; Undo leaves it there, so
      // later ones go through DO UPDATE, which renews session and expiry. Both ways return a row
      // for QueryRow. The session number is -1 - i: -1 for index 0 and -32 for index 31, so no two
      // floors share one.
      db->QueryRow("INSERT INTO TRAVAOP (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDOPERADOR, NRSESSAO, DTINICIO, DTEXPIRA) "
                   "VALUES (?, ?, 'A', 'DEMO', ?, " + now + ", " + now + " + 300) ON CONFLICT (CDFILIAL, NRORDPROD, "
                   "NRSUBORDPROD) DO UPDATE SET NRSESSAO = excluded.NRSESSAO, DTEXPIRA = excluded.DTEXPIRA "
                   "RETURNING NRSESSAO",
                   {kBranch, Order(i), Variant(std::int64_t{-1 - i})});
      // The number is fixed at '002', not computed, so Undo has to run between two saves of the
      // same floor.
      db->Exec("INSERT INTO LOTITRETIEST (CDFILIAL, NRRETEST, NRSEQRETPROD, CDPRODUTO, NRSEQRETLOTE, IDTPRETEST, "
               "CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, DTLANCRETDEV, QTRETPROD, QTRETLIQPROD, "
               "CDOPERADORRETI, DTRETIRADA) VALUES (?, ?, '0001', ?, '002', ?, '000001', '000001', ?, '0001', ?, ?, ?, "
               "'DEMO', ?)",
               {kBranch, Withdrawal(i), kProduct, type, kOtherLot, today, qty, qty, today});
      // Finds what other orders have withdrawn from the same lot. In the concurrent runs this can
      // read items of the other operators, since they draw on kOtherLot too, though each writes to
      // its own order.
      db->Query("SELECT I.NRORDPROD, SUM(L.QTRETPROD) FROM LOTITRETIEST L JOIN ITRETIRADAEST I ON I.CDFILIAL = "
                "L.CDFILIAL AND I.NRRETEST = L.NRRETEST AND I.NRSEQRETPROD = L.NRSEQRETPROD AND I.CDPRODUTO = "
                "L.CDPRODUTO WHERE L.CDFILIAL = ? AND L.CDPRODUTO = ? AND L.NRLOTEESTQ = ? AND L.IDTPRETEST = 'R' "
                "AND I.NRORDPROD <> ? GROUP BY I.NRORDPROD",
                {kBranch, kProduct, kOtherLot, Order(i)});
      // Reads the items back after the insert, in number order, as the save's answer gives the
      // screen its new list.
      db->Query("SELECT L.*, A.DSALMOXARIFE, LT.VRAPROVPROD FROM LOTITRETIEST L LEFT JOIN ALMOXARIFE A ON "
                "A.CDFILIAL = L.CDFILIAL AND A.CDALMOXARIFE = L.CDALMOXARIFE LEFT JOIN LOTE LT ON LT.CDFILIAL = "
                "L.CDFILIAL AND LT.CDPRODUTO = L.CDPRODUTO AND LT.NRLOTEESTQ = L.NRLOTEESTQ AND LT.NRSUBLOTE = "
                "L.NRSUBLOTE WHERE L.CDFILIAL = ? AND L.NRRETEST = ? AND L.NRSEQRETPROD = ? AND L.CDPRODUTO = ? "
                "ORDER BY L.NRSEQRETLOTE",
                key);
    });
  }
  // Two lookups and the five transactions of Post, matching the seven calls of Screen::Withdraw.
  void Withdraw() {
    Positions(false);
    Positions(true);
    Post("R", 1);
  }
  // Clears the same rows as Screen::Undo. A screen and a floor with the same index share one
  // withdrawal, so each has to clean up before the other runs, and the list the screen keeps stays
  // true.
  void Undo() {
    Tx(true, [&] {
      db->Exec("DELETE FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETLOTE <> '001'",
               {kBranch, Withdrawal(i)});
    });
  }
};

// Owns its database through `data`, so it can be moved but not copied; the database lives until
// main lets go of the vector, after Run has stopped the server.
struct Backend {
  std::string name;
  std::unique_ptr<bench::BenchDatabase> data;
};

// Measures one backend from seeding to shutdown. The demo data comes first because AddOrders
// copies an order out of it, and both are in place before the server starts.
void Run(const Backend& b) {
  const std::string& uri = b.data->uri();
  b.data->Seed(server::SeedOptions{true});
  // Rounded down to a whole day, because the dates stored and compared here carry no time of day.
  const double today = std::floor(server::LocalDays(std::time(nullptr)));
  AddOrders(uri, today);

  bench::BenchServer server(uri);

  std::vector<std::unique_ptr<Screen>> screens;
  std::vector<std::unique_ptr<Floor>> floors;
  // The logins and connections are made here for all 32 operators, so their cost stays out of the
  // timings.
  for (int i = 0; i < kOrders; ++i) {
    auto s = std::make_unique<Screen>();
    bench::LogIn(s->channel, server.port());
    s->i = i;
    s->today = today;
    screens.push_back(std::move(s));
    floors.push_back(std::make_unique<Floor>(Floor{server::db::Open(uri), i, today}));
  }

  std::printf("%s\n", b.name.c_str());
  // One operator: the withdrawal and the return, and their floors.
  const int runs = 300;
  std::vector<double> w, r, fw;
  // Withdrawal, return and floor take turns within a round, so a change in the machine's load
  // falls on the three alike. The clock is restarted after each Undo to leave the cleanup out.
  for (int n = 0; n < runs + 20; ++n) {
    auto a = Clock::now();
    screens[0]->Withdraw();
    double us = Us(a);
    screens[0]->Undo();
    a = Clock::now();
    screens[0]->Return();
    double ret = Us(a);
    screens[0]->Undo();
    a = Clock::now();
    floors[0]->Withdraw();
    double fl = Us(a);
    floors[0]->Undo();
    // The first 20 rounds warm up caches and load screen 0's list; the remaining 300 are kept.
    if (n >= 20) {
      w.push_back(us);
      r.push_back(ret);
      fw.push_back(fl);
    }
  }
  // Where a withdrawal save's time goes, call by call (p50).
  std::map<std::string, std::vector<double>> by_call;
  screens[0]->times = &by_call;
  for (int n = 0; n < 200; ++n) {
    screens[0]->Withdraw();
    // Recording is off during Undo because it calls SetLotItRetiEst as well, and its time would be
    // mixed with the save's under the same name.
    screens[0]->times = nullptr;
    screens[0]->Undo();
    screens[0]->times = &by_call;
  }
  // Detached before the concurrent runs, which use this screen again and would otherwise go on
  // adding samples.
  screens[0]->times = nullptr;
  Figures fwd = Summarise(w, 0, 0), frt = Summarise(r, 0, 0), ffl = Summarise(fw, 0, 0);
  std::printf("  one operator, us               p50        p99\n");
  std::printf("    withdrawal save, 7 calls  %8.1f   %8.1f   %5.2fx the floor (p50)\n", fwd.p50, fwd.p99,
              fwd.p50 / ffl.p50);
  std::printf("    its floor (bare SQL)      %8.1f   %8.1f\n", ffl.p50, ffl.p99);
  std::printf("    return save, 10 calls     %8.1f   %8.1f\n", frt.p50, frt.p99);
  std::printf("  the withdrawal save by call, p50 us:");
  // The map prints the methods by name, not in call order. GetPesqEstMP is called twice in a save,
  // so its p50 is over 400 samples and counts for one of the two calls; the figures therefore do
  // not add up to a whole save.
  for (auto& [method, t] : by_call) std::printf(" %s %.0f", method.c_str(), Summarise(t, 0, 0).p50);
  std::printf("\n");

  std::printf("  concurrent withdrawal saves   p50 us     p99 us     saves/s   floor p50  floor p99  floor/s  p50 ratio\n");
  for (int clients : {1, 8, 32}) {
    // Generic so that screens and floors go through the same loop; an actor needs a Withdraw and
    // an Undo. Thread c uses actors[c] alone and writes to times[c] alone, so the samples need no
    // lock.
    auto measure = [&](auto& actors) {
      std::vector<std::vector<double>> times(clients);
      // Holds the threads until all have been created, so that they start together and their
      // creation is not counted.
      std::atomic<bool> go{false};
      std::atomic<std::size_t> done{0};
      constexpr int kEach = 40;
      std::vector<std::thread> threads;
      for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
          while (!go) std::this_thread::yield();
          for (int n = 0; n < kEach; ++n) {
            auto a = Clock::now();
            actors[c]->Withdraw();
            times[c].push_back(Us(a));
            actors[c]->Undo();
            ++done;
          }
        });
      auto start = Clock::now();
      go = true;
      for (auto& t : threads) t.join();
      // The elapsed time spans the deletes too, so saves/s comes out lower than the p50 alone
      // would suggest.
      double secs = std::chrono::duration<double>(Clock::now() - start).count();
      std::vector<double> all;
      for (auto& t : times) all.insert(all.end(), t.begin(), t.end());
      return Summarise(all, secs, done.load());
    };
    // SQLite's writers committed together (the server runs in this process).
    const auto& groups = server::metrics::Get().sqlite_groups;
    // The counters run on for the life of the process, so the run's share is the difference from
    // these starting values.
    const std::uint64_t commits = groups.count(), writers = groups.sum();
    Figures wire = measure(screens);
    // Taken before the floors run: they write from the same process, and their commits must not be
    // able to enter the server's figure.
    const std::uint64_t group_commits = groups.count() - commits, group_writers = groups.sum() - writers;
    Figures floor = measure(floors);
    std::printf("    %2d operators             %8.1f   %8.1f   %8.0f   %8.1f   %8.1f   %7.0f   %5.2fx", clients,
                wire.p50, wire.p99, wire.per_second, floor.p50, floor.p99, floor.per_second, wire.p50 / floor.p50);
    // With no group commit in the run the column is left out, which also avoids a division by
    // zero. 60 writers in 20 commits would print 3.0.
    if (group_commits > 0)
      std::printf("   %.1f writers a commit", static_cast<double>(group_writers) / static_cast<double>(group_commits));
    std::printf("\n");
  }
  std::printf("  (saves/s counts the timed saves; each is followed by an untimed delete of its item)\n\n");

  // Clients and direct connections are closed before the server is stopped, so it has no open
  // session left from this run.
  for (auto& s : screens) s->channel.Close();
  screens.clear();
  floors.clear();
  server.Stop();
}

}  // namespace

int main() {
  // Keeps routine log lines from mixing with the printed figures and from adding to the timings.
  spdlog::set_level(spdlog::level::warn);
  std::vector<Backend> backends;
  backends.push_back({"SQLite (WAL, synchronous NORMAL)", std::make_unique<bench::BenchDatabase>("lot_item_bench")});
  if (const std::string pg = bench::PostgresUri(); !pg.empty())
    backends.push_back({"PostgreSQL", std::make_unique<bench::BenchDatabase>("lot_bench", pg)});
  int rc = 0;
  // A backend that throws is reported and the next one still runs; the exit code of 1 records that
  // something failed.
  for (const Backend& b : backends) {
    try {
      Run(b);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", b.name.c_str(), e.what());
      rc = 1;
    }
  }
  return rc;
}
