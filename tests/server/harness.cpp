/*
 * Gives a test a private database on the chosen backend, puts a service and the test's own
 * connection on it, and turns results into plain strings to compare with literals. SetUp goes from
 * scratch database to schema, connection and service, and TearDown releases them so that the
 * database goes last. LoadFixture writes through the test's connection, so it can run only after a
 * SetUp that did not skip. The service reads its time from now_, which the fixture's dates also
 * start from.
 */
#include "harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "kit/rpc/error.h"
#include "server/auth/password.h"
#include "server/db/insert.h"
#include "server/db/transaction.h"
#include "server/seed/explode.h"
#include "server/service/text.h"
#include "server/stock/ledger.h"

namespace server::testing {

// The result becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores. Names must also differ between the backends.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "Sqlite" : "Postgresql";
}

ScratchDatabase::ScratchDatabase(Backend backend) {
  std::random_device rd;
  if (backend == Backend::Postgresql) {
    const char* pg = std::getenv("RETMAN_TEST_PG_URI");
    // All three strings stay empty here. SetUp takes the empty uri() as the sign to skip, and the
    // destructor finds nothing to drop.
    if (!pg || !*pg) return;
    // A schema of its own per test, so that tests may run in parallel.
    schema_ = "t_" + std::to_string(rd()) + "_" + std::to_string(::getpid());
    auto admin = db::Open(pg);
    admin->Raw("CREATE SCHEMA " + schema_);
    std::string base = pg;
    // The schema travels inside the URI, so any connection opened from it, also one made by a
    // separate server process, finds unqualified table names there. %3D is an escaped equals sign.
    // A base without a query gets "?options=-csearch_path%3Dt_12_34"; one that already has a "?"
    // gets "&options=..." instead.
    uri_ = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
  } else {
    auto dir = std::filesystem::temp_directory_path();
    file_ = (dir / ("retman_test_" + std::to_string(rd()) + "_" + std::to_string(::getpid()) + ".db")).string();
    uri_ = file_;
  }
}

// CASCADE is needed because PostgreSQL refuses to drop a schema that still holds tables. An
// exception leaving a destructor would end the test program, so a failed drop is swallowed and the
// schema stays behind.
ScratchDatabase::~ScratchDatabase() {
  if (!schema_.empty()) {
    try {
      auto admin = db::Open(std::getenv("RETMAN_TEST_PG_URI"));
      admin->Raw("DROP SCHEMA " + schema_ + " CASCADE");
    } catch (...) {
    }
  }
  if (!file_.empty()) {
    std::error_code ec;
    // SQLite may keep -wal and -shm files beside the database in WAL mode. With the error_code
    // overload a file that is missing or cannot be removed raises nothing.
    for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(file_ + ext, ec);
  }
}

void ServerTest::SetUp() {
  // The lambda captures this and reads now_ at each call, so a test moves the service's time by
  // assigning now_, without building a new service.
  options_.clock = [this] { return now_; };
  options_.lock_lease_seconds = 300;
  scratch_ = std::make_unique<ScratchDatabase>(GetParam());
  // The macro returns from SetUp, leaving db_ and service_ null. A derived SetUp must therefore
  // check IsSkipped() before it calls LoadFixture, which dereferences db_. TearDown still runs,
  // and resetting null pointers does nothing.
  if (scratch_->uri().empty()) GTEST_SKIP() << "RETMAN_TEST_PG_URI is not set";
  uri_ = scratch_->uri();
  InitSchema(uri_);
  db_ = db::Open(uri_);
  service_ = MakeService(uri_, options_);
}

// The service and the connection go before the scratch database, because a transaction still open
// on a table would make DROP SCHEMA wait. A derived fixture with server processes of its own has
// to stop them before calling this.
void ServerTest::TearDown() {
  service_.reset();
  db_.reset();
  scratch_.reset();
}

std::unique_ptr<Session> ServerTest::LoginAs(const std::string& op, const std::string& password) {
  Credentials c;
  c.operator_code = op;
  c.password = password;
  return service_->Login(c, "test");
}

// The fixture plant: branch 0001, a two-stage process making a base from
// resin, pigment and water, orders in situations 1, 2 and 3 (and one of
// branch 0002), lots and opening stock, and three operators:
// ANA (IINP+ALOP, password "ana1"), BETO (ALOP, "beto2"), CAIO (none, "caio3").
void ServerTest::LoadFixture() {
  using db::Insert;
  // This local hides the namespace in plain expressions, but db::Transaction still resolves, since
  // a name before :: is looked up only among namespaces and types.
  auto& db = *db_;
  db::Transaction tx(db, true);
  // Dropping the fraction makes the offsets below whole days. The dates are fixed at this moment:
  // moving now_ afterwards ages the fixture.
  const double today = std::floor(LocalDays(now_));
  // The first element names its type and the bare braces after it convert to that type, so
  // whichever element comes first must keep the std::pair. The tuple loops below work the same
  // way.
  for (auto [b, n] : {std::pair{"0001", "MATRIZ"}, {"0002", "FILIAL SUL"}})
    Insert(db, "FILIAL", {{"CDFILIAL", b}, {"NMFILIAL", n}, {"DTPROCESSO", today}});
  Insert(db, "UNIDADE", {{"SGUNIDADE", "KG"}, {"NMUNIDADE", "QUILO"}, {"QTCASASDEC", 3}});
  Insert(db, "UNIDADE", {{"SGUNIDADE", "UN"}, {"NMUNIDADE", "UNIDADE"}, {"QTCASASDEC", 0}});
  auto product = [&](const char* code, const char* tree, const char* name, const char* fant, const char* unit,
                     const char* type, const char* water, const char* assay) {
    Insert(db, "PRODUTO", {{"CDPRODUTO", code}, {"CDARVPROD", tree}, {"CDPRODESTO", code}, {"CDNVPRODUTO", 3},
                           {"NMPRODUTO", name}, {"NMFANTPROD", fant}, {"SGUNIDADE", unit}, {"CDTIPOINSU", type},
                           {"IDPRODAGUA", water}, {"IDTEOROBRIG", assay}});
  };
  // P100 alone has IDTEOROBRIG "S" and P104 alone has IDPRODAGUA "S", so both values of either
  // flag occur.
  product("P100", "01.001.0001", "RESINA", "RES", "KG", "001", "N", "S");
  product("P101", "01.001.0002", "PIGMENTO", "PIG", "KG", "001", "N", "N");
  product("P104", "01.003.0001", "AGUA", "H2O", "KG", "004", "S", "N");
  product("P300", "03.001.0001", "BASE", "BAS", "KG", "003", "N", "N");
  Insert(db, "CENTCUST", {{"CDCENTCUST", "0100"}, {"NMCENTCUST", "PRODUCAO"}});
  Insert(db, "SETOR", {{"CDSETOR", "0001"}, {"NMSETOR", "FABRICACAO"}, {"CDCENTCUST", "0100"}});
  Insert(db, "TIPORETI", {{"CDTIPORETI", "01"}, {"NMTIPORETI", "NORMAL"}, {"IDTIPOMOVI", "A"}});
  Insert(db, "PROCFABRIC", {{"CDPROCFABRIC", "PF1"}, {"NMPROCFABRIC", "BASE"}, {"CDPRODUTO", "P300"}, {"QTMPUNIDADE", 1.0}});
  Insert(db, "ETAPAPROD", {{"CDPROCFABRIC", "PF1"}, {"CDETAPAPROD", "0000000010"}, {"NMETAPAPROD", "DISPERSAO"},
                           {"NRORDEM", 1}, {"CDSETOR", "0001"}, {"DSFASE", "FASE 1"}});
  // CDSETOR is left empty here, so the process has one stage with a sector and one without.
  Insert(db, "ETAPAPROD", {{"CDPROCFABRIC", "PF1"}, {"CDETAPAPROD", "0000000020"}, {"NMETAPAPROD", "MOAGEM"},
                           {"NRORDEM", 2}, {"CDSETOR", kit::Variant()}, {"DSFASE", "FASE 2"}});
  // The shares add up to 1.0 per unit. For an order of 200 they come to 50 of P101, 100 of P100
  // and 50 of P104; the withdrawal of 100 inserted further down matches the P100 figure.
  for (auto [stage, input, q] : {std::tuple{"0000000010", "P101", 0.25}, {"0000000010", "P100", 0.5}, {"0000000020", "P104", 0.25}})
    Insert(db, "INSUMETAPA", {{"CDFILIAL", "0001"}, {"CDPRODUTO", "P300"}, {"CDPROCFABRIC", "PF1"},
                              {"CDETAPAPROD", stage}, {"CDPRODINSUMO", input}, {"QTINSUMETAPA", q}});
  // The parameter rows from here on are for branch 0001. Branch 0002 gets just its FILIAL row and
  // one order, so code run against it finds no parameters.
  Insert(db, "PARAMMAF", {{"CDFILIAL", "0001"}, {"CDSETORPROD", "0001"}, {"CDTIPORETI", "01"}, {"NRRETMAXLOT", "3"},
                          {"IDALTERAPCPRET", "S"}, {"NRCASASRET", 3}});
  Insert(db, "PARAMAN", {{"CDFILIAL", "0001"}, {"IDALTERARETI", "S"}, {"IDRECALCINSUMO", "N"}, {"IDCODBARRA", "S"}});
  // NRDIASSAIDFIL is 5 here while NRDIASSAID in PARAMESTOQUE is 10, so a result that depends on
  // the limit shows which of the two was applied.
  Insert(db, "PARAMFILIAL", {{"CDFILIAL", "0001"}, {"IDESTONLINE", "S"}, {"IDPERMESTNEG", "N"}, {"IDUTILLOTE", "S"},
                             {"IDUTILLCESTQ", "S"}, {"IDUTILALMOX", "S"}, {"IDLANCDTMENFIL", "S"},
                             {"NRDIASSAIDFIL", 5.0}, {"IDLANCDTMAIFIL", "N"}, {"NRDIASSAIDPDFIL", 0.0}});
  Insert(db, "PARAMESTOQUE", {{"CDFILIAL", "0001"}, {"IDLANCDTMEN", "S"}, {"NRDIASSAID", 10.0}, {"IDLANCDTMAI", "N"},
                              {"NRDIASSAIDPD", 0.0}, {"IDCONAUTIRRG", "N"}, {"IDUTILALMOX", "S"},
                              {"IDUTILLCESTQ", "S"}, {"IDUTILLOTE", "S"}});
  Insert(db, "PARAMIMPEST", {{"CDFILPARIMPEST", "0001"}, {"IDUTQTCODBARRA", "S"}, {"IDUTLTSUBCODBAR", "N"},
                             {"QTTAMLOTE", 20.0}});
  Insert(db, "CLIENTE", {{"CDCLIENTE", "C1"}, {"NMRAZSOCCLIE", "CLIENTE UM"}});
  Insert(db, "ALMOXARIFE", {{"CDFILIAL", "0001"}, {"CDALMOXARIFE", "000001"}, {"DSALMOXARIFE", "MATERIA-PRIMA"}});
  Insert(db, "ALMOXARIFE", {{"CDFILIAL", "0001"}, {"CDALMOXARIFE", "000009"}, {"DSALMOXARIFE", "DO CLIENTE"}, {"CDCLIENTE", "C1"}});
  // Both stores have a location 000001, so a location is identified by branch, store and location
  // code together.
  Insert(db, "LOCALESTOQ", {{"CDFILIAL", "0001"}, {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"}, {"DSLOCALESTOQ", "RUA 1"}});
  Insert(db, "LOCALESTOQ", {{"CDFILIAL", "0001"}, {"CDALMOXARIFE", "000009"}, {"CDLOCALESTOQ", "000001"}, {"DSLOCALESTOQ", "AREA C1"}});
  Insert(db, "LOTE", {{"CDFILIAL", "0001"}, {"CDPRODUTO", "P100"}, {"NRLOTEESTQ", "L1"}, {"NRSUBLOTE", "0001"},
                      {"DTVALILOTE", today + 100}, {"VRAPROVPROD", 98.0}});
  // P100 starts with 1000 in lot L1/0001, and P101 with 50 in the client's store under an empty
  // lot. P104 and P300 get no opening stock.
  ledger::Post(db, {"0001", today - 3, "SALDO INICIAL", "ANA", today - 3,
                    {{{"0001", "P100", "000001", "000001", "L1", "0001"}, 1000, 0},
                     {{"0001", "P101", "000009", "000001", "", ""}, 50, 0}}},
               true);

  // ANA is named here before her OPERADOR row exists, and that row names this group in turn. A
  // foreign key on CDLIDGRUPOP checked at each statement would make this order fail.
  Insert(db, "GRUPOPER", {{"CDGRUPOPER", "01"}, {"NMGRUPOPER", "SUPERVISAO"}, {"CDLIDGRUPOP", "ANA"}});
  Insert(db, "GRUPOPER", {{"CDGRUPOPER", "02"}, {"NMGRUPOPER", "OPERACAO"}});
  Insert(db, "GRUPOPER", {{"CDGRUPOPER", "03"}, {"NMGRUPOPER", "CONSULTA"}});
  for (auto [g, p] : {std::pair{"01", "IINP"}, {"01", "ALOP"}, {"02", "ALOP"}})
    Insert(db, "AUTGRUPOPER", {{"CDGRUPOPER", g}, {"IDAUTGRUPOP", p}});
  // The hashes use the minimum cost because the fixture is loaded anew for each test that needs
  // it.
  for (auto [code, name, group, pw, coded] : {std::tuple{"ANA", "ANA LIMA", "01", "ana1", "N"},
                                              {"BETO", "BETO REIS", "02", "beto2", "S"},
                                              {"CAIO", "CAIO DIAS", "03", "caio3", "N"}})
    Insert(db, "OPERADOR", {{"CDOPERADOR", code}, {"NMOPERADOR", name}, {"CDGRUPOPER", group},
                            {"DSHASHSENHA", auth::HashPassword(pw, auth::HashCost::Minimum)}, {"IDLIDER", "N"},
                            {"IDATIVO", "S"}, {"IDNMPRODCOD", coded}});
  // The group has both permissions and the password is known, so IDATIVO "N" is what sets this
  // operator apart when a login is refused.
  Insert(db, "OPERADOR", {{"CDOPERADOR", "EX"}, {"NMOPERADOR", "EX OPERADOR"}, {"CDGRUPOPER", "01"},
                          {"DSHASHSENHA", auth::HashPassword("ex", auth::HashCost::Minimum)}, {"IDATIVO", "N"}});

  // The issue date is an offset in days from today, so -5 means five days ago. A null relac stores
  // an empty Variant.
  auto order = [&](const char* b, const char* n, const char* sit, double issued, const char* relac) {
    Insert(db, "ORDPRODUCAO", {{"CDFILIAL", b}, {"NRORDPROD", n}, {"NRSUBORDPROD", "A"}, {"CDPRODUTO", "P300"},
                               {"CDPROCFABRIC", "PF1"}, {"CDPLANPRODOP", "PL1"}, {"QTPRODUZIR", 200.0},
                               {"DTGERORDPROD", today + issued}, {"IDSITORDPROD", sit}, {"NRLOTEESTQ", "B1"},
                               {"NRSUBLOTE", "0001"}, {"NRSEQRELAC", relac ? kit::Variant(relac) : kit::Variant()}});
  };
  order("0001", "0000000001", "2", -5, nullptr);
  order("0001", "0000000002", "1", -1, "0000000077");
  order("0001", "0000000003", "3", -9, nullptr);
  order("0002", "0000000009", "2", 0, nullptr);
  Insert(db, "ORDPRODPED", {{"CDFILIAL", "0001"}, {"NRORDPROD", "0000000001"}, {"NRSUBORDPROD", "A"}, {"NRPEDIDO", "PED1"},
                            {"NRITEMPED", "0001"}, {"CDCLIENTE", "C1"}, {"QTPRODTERC", 200.0}});
  // The withdrawal and sequence numbers come from the explosion, so the P100 row below takes its
  // keys from the result. That row is inserted without a ledger posting, so this step takes
  // nothing off the opening 1000.
  auto inputs = ExplodeOrder(db, "0001", "0000000001", "A");
  for (const auto& k : inputs) {
    if (k.product != "P100") continue;
    Insert(db, "LOTITRETIEST", {{"CDFILIAL", k.branch}, {"NRRETEST", k.withdrawal}, {"NRSEQRETPROD", k.sequence},
                                {"CDPRODUTO", k.product}, {"NRSEQRETLOTE", "001"}, {"IDTPRETEST", "R"},
                                {"CDALMOXARIFE", "000001"}, {"CDLOCALESTOQ", "000001"}, {"NRLOTEESTQ", "L1"},
                                {"NRSUBLOTE", "0001"}, {"DTLANCRETDEV", today}, {"QTRETPROD", 100.0},
                                {"QTRETLIQPROD", 100.0}, {"VRAPROVPRODRET", 98.0}, {"CDOPERADORRETI", "ANA"},
                                {"DTRETIRADA", today}, {"IDMANUAL", "S"}});
  }
  Insert(db, "MOVIPESAGEM", {{"CDFILIAL", "0001"}, {"NRORDPROD", "0000000001"}, {"NRSUBORDPROD", "A"},
                             {"NRSEQPESAGEM", 1}, {"CDPRODUTO", "P100"}, {"QTPESADA", 99.5}, {"DTPESAGEM", today},
                             {"CDOPERADOR", "ANA"}});
  // One routine with a different IDREGRA per group. Group 02 has "C" with IDAUTCONF IINP, a
  // permission it does not hold itself, and group 03 has no row of its own beside the "*" one.
  Insert(db, "AUTROTINA", {{"CDROTINA", "ATUALIZA_ESTOQUE"}, {"CDGRUPOPER", "01"}, {"IDREGRA", "L"}});
  Insert(db, "AUTROTINA", {{"CDROTINA", "ATUALIZA_ESTOQUE"}, {"CDGRUPOPER", "02"}, {"IDREGRA", "C"}, {"IDAUTCONF", "IINP"}});
  Insert(db, "AUTROTINA", {{"CDROTINA", "ATUALIZA_ESTOQUE"}, {"CDGRUPOPER", "*"}, {"IDREGRA", "B"}});
  // Until this commit the service, which works on connections of its own, sees none of the rows.
  tx.Commit();
}

// A field the packet lacks has a negative index and prints as "<no field>" in each row, so a
// mistyped name shows up in the comparison instead of indexing out of range. A row of P100 and a
// null gives "P100|null" and a newline; a packet without rows gives "".
std::string Dump(const kit::DataPacket& p, const std::vector<std::string>& fields) {
  std::vector<int> idx;
  if (fields.empty()) {
    for (std::size_t i = 0; i < p.fields.size(); ++i) idx.push_back(static_cast<int>(i));
  } else {
    for (const auto& f : fields) idx.push_back(p.FieldIndex(f));
  }
  std::string out;
  for (const auto& row : p.rows) {
    for (std::size_t j = 0; j < idx.size(); ++j) {
      if (j) out += "|";
      if (idx[j] < 0) {
        out += "<no field>";
        continue;
      }
      const auto& v = row[idx[j]];
      out += v.IsNull() ? "null" : v.AsString();
    }
    out += "\n";
  }
  return out;
}

// Two columns give a line such as "ANA|linha-1". No rows give "", which tests use to check that a
// table has been cleared.
std::string Dump(const db::Rows& rows) {
  std::string out;
  for (const auto& r : rows) {
    for (std::size_t j = 0; j < r.size(); ++j) out += (j ? "|" : "") + (r[j].IsNull() ? std::string("null") : r[j].AsString());
    out += "\n";
  }
  return out;
}

std::string FieldNames(const kit::DataPacket& p) {
  std::string out;
  for (const auto& f : p.fields) out += (out.empty() ? "" : ",") + f.name;
  return out;
}

// Only ServerError is turned into text; any other exception passes through and fails the test. A
// caught error always contains ": ", so "" can only mean that the call returned.
std::string ErrorOf(Session& s, std::string_view module, std::string_view method, const kit::Variant::Array& args) {
  try {
    s.Call(module, method, args);
  } catch (const rpc::ServerError& e) {
    return std::string(rpc::WireName(e.code())) + ": " + e.detail();
  }
  return "";
}

// This makes the call itself, so using it after ErrorOf with the same arguments runs the method a
// second time, side effects included.
std::string MessageOf(Session& s, std::string_view module, std::string_view method, const kit::Variant::Array& args) {
  try {
    s.Call(module, method, args);
  } catch (const rpc::ServerError& e) {
    return std::string(rpc::WireName(e.code())) + ": " + e.what();
  }
  return "";
}

}  // namespace server::testing
