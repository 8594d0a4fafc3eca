// The demo plant: a paint factory with two branches. It exercises every part
// of the withdrawal screen: lots valid, expired and waiting for analysis,
// FEFO choices, packaging with a proportion, a semi-finished input, water, a
// product with variable dimensions, one with a variable conversion factor,
// substitutes, inheritable lots, orders in situations 1, 2 and 3, an order
// made for a customer who supplies its own cans, a consolidated requisition,
// and operators with and without the permissions. Balances are posted
// through the ledger, never written directly. docs/schema.md lists it all.

#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>

#include "kit/rpc/error.h"
#include "server/app.h"
#include "server/auth/password.h"
#include "server/db/insert.h"
#include "server/db/transaction.h"
#include "server/seed/demo_seed.h"
#include "server/seed/explode.h"
#include "server/service/text.h"
#include "server/stock/ledger.h"

namespace server::seed {

namespace {

using db::Insert;
using kit::Variant;

// Carries what the seeding steps share: the connection, the day that dates count from, and the
// password cost. Its methods are thin row builders that fill fixed columns, so a step states only
// what differs between rows. LoadDemo initialises it by position, so the order of these three
// fields matters.
struct Plant {
  db::Database& db;
  // A whole day number, floored in LoadDemo. Dates are written as this plus an offset in days, so
  // -2 means two days ago and the demo keeps its valid and expired lots whatever day it is loaded.
  double today;
  auth::HashCost cost;

  // A null fantasy name is stored as NULL. Weight, height and length are stored only when dims is
  // true; otherwise they are NULL, not 0, so the defaults of 0 never reach the table.
  void Product(const char* code, const char* tree, int level, const char* name, const char* fantasy,
               const char* unit, const char* type, const char* water = "N", const char* assay = "N",
               bool dims = false, double weight = 0, double height = 0, double length = 0) {
    Insert(db, "PRODUTO",
           {{"CDPRODUTO", code}, {"CDARVPROD", tree}, {"CDPRODESTO", code}, {"CDNVPRODUTO", level},
            {"NMPRODUTO", name}, {"NMFANTPROD", fantasy ? Variant(fantasy) : Variant()}, {"SGUNIDADE", unit},
            {"CDTIPOINSU", type}, {"IDPRODAGUA", water}, {"IDTEOROBRIG", assay}, {"IDDIMVARIAVEL", dims ? "S" : "N"},
            {"QTPESOUNIT", dims ? Variant(weight) : Variant()}, {"QTALTURA", dims ? Variant(height) : Variant()},
            {"QTCOMPRIMENTO", dims ? Variant(length) : Variant()}});
  }
  // The password is hashed at the plant's cost before it is stored, so the row never holds the
  // plain text. The leader and coded arguments are "S" or "N" flags.
  void Operator(const char* code, const char* name, const char* group, const char* password, const char* leader,
                const char* coded) {
    Insert(db, "OPERADOR",
           {{"CDOPERADOR", code}, {"NMOPERADOR", name}, {"CDGRUPOPER", group},
            {"DSHASHSENHA", auth::HashPassword(password, cost)}, {"IDLIDER", leader}, {"IDATIVO", "S"},
            {"IDNMPRODCOD", coded}});
  }
  // Validity is in days from today, and the analysis runs out ten days before the lot. With
  // validity 150 the lot ends at today + 150 and its analysis at today + 140; with -12 they end at
  // today - 12 and today - 22. A null factor means the lot has no conversion factor of its own.
  void Lot(const char* branch, const char* product, const char* lot, const char* sub, double validity, double approval,
           Variant factor, const char* brand, const char* released = "S", const char* inspection = "N") {
    Insert(db, "LOTE",
           {{"CDFILIAL", branch}, {"CDPRODUTO", product}, {"NRLOTEESTQ", lot}, {"NRSUBLOTE", sub},
            {"DTVALILOTE", today + validity}, {"VRAPROVPROD", approval}, {"VRFATOCONV", factor}, {"NMMARCA", brand},
            {"DTANALISE", today - 40}, {"DTVALIANALISE", today + validity - 10}, {"IDANALIBERADA", released},
            {"IDINSPPEND", inspection}});
  }
  // The quantity is per unit of the product made. The optional arguments are positional, so a
  // caller that sets a late one must spell out those before it: the turpentine passes "N", 0, {},
  // "N", "N" only to reach its factor. An empty proportion is stored as NULL, which differs from a
  // share of 0.
  void Input(const char* branch, const char* made, const char* process, const char* stage, const char* input,
             double per_unit, const char* semi = "N", double packaging = 0, Variant proportion = {},
             const char* own_lot = "N", const char* assay_conv = "N", double factor = 0) {
    Insert(db, "INSUMETAPA",
           {{"CDFILIAL", branch}, {"CDPRODUTO", made}, {"CDPROCFABRIC", process}, {"CDETAPAPROD", stage},
            {"CDPRODINSUMO", input}, {"QTINSUMETAPA", per_unit}, {"IDLOTEPRETAP", own_lot},
            {"IDUTAPRREQET", assay_conv}, {"IDSEMIACETAP", semi}, {"VRFATOPADR", factor},
            {"QTEMBPROPOR", packaging}, {"VRPROPORINSU", proportion}});
  }
  // Each order gets suborder "A", and later calls pass the same "A" to name it. The issue date is
  // an offset from today, normally negative. Without relac the NRSEQRELAC column stays NULL; order
  // 0000001005 alone gives one.
  void Order(const char* branch, const char* order, const char* made, const char* process, double qty, double issued,
             const char* situation, const char* lot, const char* sub, const char* relac = nullptr) {
    Insert(db, "ORDPRODUCAO",
           {{"CDFILIAL", branch}, {"NRORDPROD", order}, {"NRSUBORDPROD", "A"}, {"CDPRODUTO", made},
            {"CDPROCFABRIC", process}, {"CDPLANPRODOP", "PL00000001"}, {"QTPRODUZIR", qty},
            {"DTGERORDPROD", today + issued}, {"IDSITORDPROD", situation}, {"NRLOTEESTQ", lot}, {"NRSUBLOTE", sub},
            {"IDORDPRODCON", "N"}, {"NRSEQRELAC", relac ? Variant(relac) : Variant()}});
  }
  // One lot item of a planned input; answers its sequence.
  void LotItem(const PlannedInputKey& k, int seq, const char* kind, const char* wh, const char* loc, const char* lot,
               const char* sub, double qty, double day) {
    // The sequence is stored as text padded to three digits, 2 becoming "002", so that sorting by
    // NRSEQRETLOTE in PostInput follows the numeric order.
    char s[8];
    std::snprintf(s, sizeof s, "%03d", seq);
    // The quantity is stored positive for both kinds; a "D" item repeats it in QTDEVRETPROD, and
    // PostInput gives the sign when it builds the launch. No launch number is written here, so an
    // item counts as unposted until PostInput stamps it. Kind is wrapped in std::string because
    // comparing two char pointers would compare addresses.
    Insert(db, "LOTITRETIEST",
           {{"CDFILIAL", k.branch}, {"NRRETEST", k.withdrawal}, {"NRSEQRETPROD", k.sequence}, {"CDPRODUTO", k.product},
            {"NRSEQRETLOTE", s}, {"IDTPRETEST", kind}, {"CDALMOXARIFE", wh}, {"CDLOCALESTOQ", loc},
            {"NRLOTEESTQ", lot}, {"NRSUBLOTE", sub}, {"DTLANCRETDEV", today + day}, {"QTRETPROD", qty},
            {"QTDEVRETPROD", std::string(kind) == "D" ? qty : 0.0}, {"QTEXTRETPROD", 0.0},
            {"QTRETLIQPROD", qty}, {"CDOPERADORRETI", "DEMO"}, {"DTRETIRADA", today + day}, {"IDMANUAL", "S"}});
  }
};

// Answers a reference into the caller's vector, so that vector must outlive it; this is why the
// results of ExplodeOrder are kept in named locals. If a product were planned twice, the first
// entry would be answered.
const PlannedInputKey& Find(const std::vector<PlannedInputKey>& keys, const char* product) {
  for (const auto& k : keys)
    if (k.product == product) return k;
  // A miss means that the seed's own tables disagree, for example an input dropped from Reference
  // but still withdrawn in Orders. Throwing stops the load before LoadDemo commits.
  throw std::logic_error(std::string("seed: no planned input of ") + product);
}

// Posts the lot items of a planned input as one launch and stamps the
// launch number on the input and its items, as the stock update does.
void PostInput(Plant& p, const PlannedInputKey& k, const char* description, bool evolve) {
  // The columns are read by position below, r[0] to r[7], so a change in this list must be carried
  // there. The ORDER BY fixes the order that both loops rely on.
  auto items = p.db.Query(
      "SELECT NRSEQRETLOTE, IDTPRETEST, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE, QTRETLIQPROD, DTLANCRETDEV "
      "FROM LOTITRETIEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ? "
      "ORDER BY NRSEQRETLOTE",
      {k.branch, k.withdrawal, k.sequence, k.product});
  // The whole launch takes the date of the first lot item, and today when there are no items.
  // Items of one input should therefore share a day.
  ledger::Launch l{k.branch, items.empty() ? p.today : items.front()[7].AsFloat(), description, "DEMO", p.today, {}};
  for (const auto& r : items) {
    double q = r[6].AsFloat();
    // Withdrawals leave stock and returns enter it: an "R" item of 160 is posted as -160, a "D"
    // item of 20 as +20.
    l.items.push_back({{k.branch, k.product, r[2].AsString(), r[3].AsString(), r[4].AsString(), r[5].AsString()},
                       r[1].AsString() == "R" ? -q : q, 0});
  }
  // Posting comes before the updates because it yields the launch number they write. With evolve
  // false the launch is left waiting for the stock evolution.
  std::string number = ledger::Post(p.db, l, evolve);
  p.db.Exec("UPDATE ITRETIRADAEST SET NRLANCESTQ = ? WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ? AND CDPRODUTO = ?",
            {number, k.branch, k.withdrawal, k.sequence, k.product});
  // Numbers the lot items "0001", "0002" and so on, walking the same rows in the same order as
  // they were added to the launch, so that a lot item's number matches its place there.
  int item = 0;
  for (const auto& r : items) {
    char s[12];
    std::snprintf(s, sizeof s, "%04d", ++item);
    // NRSEQRETLOTE completes the key, so each lot item receives its own item number; without it
    // every update would overwrite the numbers of all the input's items.
    p.db.Exec("UPDATE LOTITRETIEST SET NRLANCESTQ = ?, NRSEQUITEM = ? WHERE CDFILIAL = ? AND NRRETEST = ? AND "
              "NRSEQRETPROD = ? AND CDPRODUTO = ? AND NRSEQRETLOTE = ?",
              {number, std::string(s), k.branch, k.withdrawal, k.sequence, k.product, r[0]});
  }
}

// Fills the tables the later steps refer to by literal code: branches, products, the customer,
// processes, stages and planned inputs. These codes are repeated as text throughout the seed, so
// changing one here means changing it in Stores, Parameters, Stock, Orders and Barcodes too.
void Reference(Plant& p) {
  auto& db = p.db;
  Insert(db, "FILIAL", {{"CDFILIAL", "0001"}, {"NMFILIAL", "MATRIZ - SAO BERNARDO DO CAMPO"}, {"DTPROCESSO", p.today}});
  Insert(db, "FILIAL", {{"CDFILIAL", "0002"}, {"NMFILIAL", "FILIAL - JOINVILLE"}, {"DTPROCESSO", p.today}});
  Insert(db, "FILIAL", {{"CDFILIAL", "0003"}, {"NMFILIAL", "FILIAL - CURITIBA"}, {"DTPROCESSO", p.today}});
  for (auto [u, n, d] : {std::tuple{"KG", "QUILOGRAMA", 3}, {"L", "LITRO", 3}, {"UN", "UNIDADE", 0}, {"M", "METRO", 2}})
    Insert(db, "UNIDADE", {{"SGUNIDADE", u}, {"NMUNIDADE", n}, {"QTCASASDEC", d}});

  // The two alkyd resins, this one and its imported substitute 0000000105, are the ones flagged
  // for assay (IDTEOROBRIG "S"). Their lots accordingly carry approval values other than a plain
  // 100.
  p.Product("0000000100", "01.001.0001", 3, "RESINA ALQUIDICA MEDIA 60%", "RA-60", "KG", "001", "N", "S");
  p.Product("0000000101", "01.001.0002", 3, "DIOXIDO DE TITANIO RUTILO", "TIO2-R", "KG", "001");
  p.Product("0000000102", "01.001.0003", 3, "CARBONATO DE CALCIO PRECIPITADO", "CACO3", "KG", "001");
  p.Product("0000000103", "01.002.0001", 3, "SOLVENTE AGUARRAS MINERAL", "AGUARRAS", "L", "001");
  p.Product("0000000104", "01.003.0001", 3, "AGUA DESMINERALIZADA", "AGUA", "L", "004", "S");
  p.Product("0000000105", "01.001.0004", 3, "RESINA ALQUIDICA MEDIA 60% IMPORTADA", "RA-60-IMP", "KG", "001", "N", "S");
  p.Product("0000000200", "02.001.0001", 3, "LATA METALICA 3,6 L", "LATA-36", "UN", "002");
  p.Product("0000000201", "02.001.0002", 3, "ROTULO ESMALTE BRANCO 3,6 L", "ROT-36", "UN", "002");
  // The one product with variable dimensions. The two "N" arguments only repeat the defaults to
  // reach dims, after which weight 0.012, height 0.5 and length 300 are stored instead of NULL.
  p.Product("0000000202", "02.002.0001", 3, "FILME STRETCH 500 MM", "STRETCH", "M", "002", "N", "N", true, 0.012,
            0.5, 300);
  // The base is both made and consumed: process PF00000001 produces it, and PF00000002 takes it as
  // its semi-finished input.
  p.Product("0000000300", "03.001.0001", 3, "BASE BRANCA ALQUIDICA (SEMI-ACABADO)", "BASE-BR", "KG", "003");
  p.Product("0000000400", "04.001.0001", 3, "ESMALTE SINTETICO BRANCO 3,6 L", "ESM-BR-36", "UN", "005");

  Insert(db, "CENTCUST", {{"CDCENTCUST", "0100"}, {"NMCENTCUST", "PRODUCAO DE TINTAS"}});
  Insert(db, "CENTCUST", {{"CDCENTCUST", "0200"}, {"NMCENTCUST", "ENVASE E EXPEDICAO"}});
  Insert(db, "SETOR", {{"CDSETOR", "0001"}, {"NMSETOR", "FABRICACAO"}, {"CDCENTCUST", "0100"}});
  Insert(db, "SETOR", {{"CDSETOR", "0002"}, {"NMSETOR", "ENVASE"}, {"CDCENTCUST", "0200"}});
  Insert(db, "SETOR", {{"CDSETOR", "0003"}, {"NMSETOR", "LABORATORIO"}, {"CDCENTCUST", Variant()}});
  Insert(db, "TIPORETI", {{"CDTIPORETI", "01"}, {"NMTIPORETI", "RETIRADA PARA PRODUCAO"}, {"IDTIPOMOVI", "A"}});
  Insert(db, "TIPORETI", {{"CDTIPORETI", "02"}, {"NMTIPORETI", "RETIRADA SEM DEVOLUCAO"}, {"IDTIPOMOVI", "R"}});
  Insert(db, "TIPORETI", {{"CDTIPORETI", "03"}, {"NMTIPORETI", "DEVOLUCAO DE SOBRA"}, {"IDTIPOMOVI", "D"}});
  Insert(db, "TIPORETI", {{"CDTIPORETI", "04"}, {"NMTIPORETI", "RETIRADA DE EMBALAGEM"}, {"IDTIPOMOVI", "R"}});
  // Ties withdrawal type 04 to the can and the label. The same two products get that type on their
  // planned inputs at the end of this function, so the two lists must stay alike.
  Insert(db, "PRODRETI", {{"CDTIPORETI", "04"}, {"CDPRODRETI", "0000000200"}});
  Insert(db, "PRODRETI", {{"CDTIPORETI", "04"}, {"CDPRODRETI", "0000000201"}});
  Insert(db, "PRODSUBST", {{"CDPRODUTO", "0000000100"}, {"CDPRODSUBST", "0000000105"}, {"VRFATORSUBST", 1.0}});
  // Titanium dioxide replaces calcium carbonate at 0.8. InheritanceAndSubstitutes adds the
  // opposite direction at 1.25, which is 1 / 0.8, so the pair stays consistent both ways.
  Insert(db, "PRODSUBST", {{"CDPRODUTO", "0000000102"}, {"CDPRODSUBST", "0000000101"}, {"VRFATORSUBST", 0.8}});
  Insert(db, "CLIENTE", {{"CDCLIENTE", "000000000000000004711"}, {"NMRAZSOCCLIE", "TINTAS DO SUL COMERCIO LTDA"}});

  // QTMPUNIDADE agrees with the inputs below: 0.45 + 0.25 + 0.20 + 0.10 = 1.0 for the base.
  Insert(db, "PROCFABRIC", {{"CDPROCFABRIC", "PF00000001"}, {"NMPROCFABRIC", "BASE BRANCA ALQUIDICA"},
                            {"CDPRODUTO", "0000000300"}, {"QTMPUNIDADE", 1.0}});
  // Here 3.8 is the 3.20 of base plus the 0.60 of turpentine; the can, label and film are not part
  // of it.
  Insert(db, "PROCFABRIC", {{"CDPROCFABRIC", "PF00000002"}, {"NMPROCFABRIC", "ESMALTE BRANCO 3,6 L"},
                            {"CDPRODUTO", "0000000400"}, {"QTMPUNIDADE", 3.8}});
  // The first element spells out std::tuple so that the list's type can be deduced; the others
  // convert to it. NRORDEM restarts at 1 in each process, and a planned input must name a stage
  // belonging to its own process.
  for (auto [proc, stage, name, order, sector, phase] :
       {std::tuple{"PF00000001", "0000000010", "PRE-DISPERSAO", 1, "0001", "FASE 1 - DISPERSAO"},
        {"PF00000001", "0000000020", "MOAGEM E ACERTO", 2, "0001", "FASE 2 - MOAGEM"},
        {"PF00000002", "0000000030", "COMPLETAGEM", 1, "0001", "FASE 1 - COMPLETAGEM"},
        {"PF00000002", "0000000040", "ENVASE", 2, "0002", "FASE 2 - ENVASE"}})
    Insert(db, "ETAPAPROD", {{"CDPROCFABRIC", proc}, {"CDETAPAPROD", stage}, {"NMETAPAPROD", name}, {"NRORDEM", order},
                             {"CDSETOR", sector}, {"DSFASE", phase}});
  // Gives each branch the full set of nine planned inputs, so an order for either product can be
  // exploded in any of them. Differences between branches are made by the shares here and by the
  // updates after the loop.
  for (const char* b : {"0001", "0002", "0003"}) {
    // Curitiba recalculates its raw materials from their shares, so there the
    // raw materials' shares alone make up the whole and the water has none.
    const bool shares_whole = std::string(b) == "0003";
    // Both sets of shares add up to 100: 45 + 25 + 20 + 10 with the water, and 50 + 28 + 22
    // without it in Curitiba. Change one share and the others must follow. The closing "S" turns
    // on the assay conversion, for the resin alone.
    p.Input(b, "0000000300", "PF00000001", "0000000010", "0000000100", 0.45, "N", 0, shares_whole ? 50.0 : 45.0,
            "N", "S");
    p.Input(b, "0000000300", "PF00000001", "0000000010", "0000000101", 0.25, "N", 0, shares_whole ? 28.0 : 25.0);
    p.Input(b, "0000000300", "PF00000001", "0000000020", "0000000102", 0.20, "N", 0, shares_whole ? 22.0 : 20.0);
    // In Curitiba the water's share is NULL, not 0, which marks it as having no share at all; its
    // quantity per unit, 0.10, stays the same in every branch.
    p.Input(b, "0000000300", "PF00000001", "0000000020", "0000000104", 0.10, "N", 0,
            shares_whole ? Variant() : Variant(10.0));
    p.Input(b, "0000000400", "PF00000002", "0000000030", "0000000300", 3.20, "S");
    // The standard factor 0.87 equals that of lot AG2405-044, while lot AG2406-002 has 0.88, so
    // the demo holds both a lot that agrees with the standard and one that departs from it.
    p.Input(b, "0000000400", "PF00000002", "0000000030", "0000000103", 0.60, "N", 0, {}, "N", "N", 0.87);
    p.Input(b, "0000000400", "PF00000002", "0000000040", "0000000200", 1.00, "N", 1.0);
    p.Input(b, "0000000400", "PF00000002", "0000000040", "0000000201", 1.00, "N", 1.0);
    p.Input(b, "0000000400", "PF00000002", "0000000040", "0000000202", 0.50);
  }
  // Input does not write CDTIPORETI, so the type is set afterwards, in all branches at once. These
  // updates must follow the loop, since before it there would be no rows to change.
  db.Exec("UPDATE INSUMETAPA SET CDTIPORETI = '04' WHERE CDPRODINSUMO IN ('0000000200', '0000000201')");
  // Labels are printed with the lot of the enamel they go on: the label
  // withdrawn must be the order's own lot.
  db.Exec("UPDATE INSUMETAPA SET IDLOTEPRETAP = 'S' WHERE CDFILIAL = '0001' AND CDPRODINSUMO = '0000000201'");
  // Joinville dilutes with the turpentine's own factor as the standard one.
  db.Exec("UPDATE INSUMETAPA SET VRFATOPADR = 1 WHERE CDFILIAL = '0002' AND CDPRODINSUMO = '0000000103'");
}

// Repeats the same four warehouses in each branch. Location codes start again at 000001 in every
// warehouse, so a location is identified only together with its branch and warehouse.
void Stores(Plant& p) {
  auto& db = p.db;
  // A null client marks a warehouse as the plant's own. Warehouse 000009 names the customer
  // inserted in Reference, the same one that order 0000001004 is made for.
  struct Wh { const char* code; const char* name; const char* client; std::vector<std::pair<const char*, const char*>> locs; };
  const std::vector<Wh> stores = {
      {"000001", "ALMOX. MATERIA-PRIMA", nullptr, {{"000001", "RUA 01 - PALETEIRA"}, {"000002", "RUA 02 - TANQUES"}}},
      {"000002", "ALMOX. EMBALAGEM", nullptr, {{"000001", "MEZANINO"}}},
      {"000003", "ALMOX. PRODUCAO", nullptr, {{"000001", "LINHA DE ENVASE"}}},
      {"000009", "ALMOX. CLIENTE TINTAS DO SUL", "000000000000000004711", {{"000001", "AREA DO CLIENTE"}}},
  };
  for (const char* b : {"0001", "0002", "0003"}) {
    for (const auto& w : stores) {
      Insert(db, "ALMOXARIFE", {{"CDFILIAL", b}, {"CDALMOXARIFE", w.code}, {"DSALMOXARIFE", w.name},
                                {"CDCLIENTE", w.client ? Variant(w.client) : Variant()}});
      for (const auto& [l, n] : w.locs)
        Insert(db, "LOCALESTOQ", {{"CDFILIAL", b}, {"CDALMOXARIFE", w.code}, {"CDLOCALESTOQ", l}, {"DSLOCALESTOQ", n}});
    }
  }
}

// Sets up three levels of access: DEMO reaches every warehouse and location, JOAO only part of
// them, and MARIA none. The groups come first, and they already name DEMO as leader although that
// operator's row follows later.
void People(Plant& p) {
  auto& db = p.db;
  Insert(db, "GRUPOPER", {{"CDGRUPOPER", "01"}, {"NMGRUPOPER", "SUPERVISAO DE PRODUCAO"}, {"CDLIDGRUPOP", "DEMO"}});
  Insert(db, "GRUPOPER", {{"CDGRUPOPER", "02"}, {"NMGRUPOPER", "OPERACAO DE PRODUCAO"}, {"CDLIDGRUPOP", "DEMO"}});
  Insert(db, "GRUPOPER", {{"CDGRUPOPER", "03"}, {"NMGRUPOPER", "CONSULTA"}, {"CDLIDGRUPOP", Variant()}});
  // Group 01 gets both permissions, group 02 only ALOP, and group 03 nothing, so MARIA, its one
  // member, has neither.
  for (auto [g, perm] : {std::pair{"01", "IINP"}, {"01", "ALOP"}, {"02", "ALOP"}})
    Insert(db, "AUTGRUPOPER", {{"CDGRUPOPER", g}, {"IDAUTGRUPOP", perm}});
  p.Operator("DEMO", "OPERADOR DEMONSTRACAO", "01", "demo123", "S", "N");
  p.Operator("JOAO", "JOAO CARLOS PEREIRA", "02", "joao123", "N", "S");
  p.Operator("MARIA", "MARIA APARECIDA SOUZA", "03", "maria123", "N", "N");
  for (const char* b : {"0001", "0002", "0003"}) {
    for (const char* w : {"000001", "000002", "000003", "000009"}) {
      Insert(db, "OPERALMOX", {{"CDOPERADOR", "DEMO"}, {"CDFILIAL", b}, {"CDALMOXARIFE", w}});
      // JOAO is left out of the customer's warehouse. The code is wrapped in std::string so that
      // the text is compared and not the pointers.
      if (std::string(w) != "000009") Insert(db, "OPERALMOX", {{"CDOPERADOR", "JOAO"}, {"CDFILIAL", b}, {"CDALMOXARIFE", w}});
    }
    for (auto [w, l] : {std::pair{"000001", "000001"}, {"000001", "000002"}, {"000002", "000001"}, {"000003", "000001"},
                        {"000009", "000001"}}) {
      Insert(db, "OPERLOCAL", {{"CDOPERADOR", "DEMO"}, {"CDFILIAL", b}, {"CDALMOXARIFE", w}, {"CDLOCALESTOQ", l}});
      // JOAO also misses location 000002 of the raw material warehouse, where Stock puts the
      // turpentine and the resin lot awaiting analysis. He ends up with three locations per branch
      // against DEMO's five.
      if (std::string(w) != "000009" && std::string(l) != "000002")
        Insert(db, "OPERLOCAL", {{"CDOPERADOR", "JOAO"}, {"CDFILIAL", b}, {"CDALMOXARIFE", w}, {"CDLOCALESTOQ", l}});
    }
  }
  // The three rows give the routine a different rule for group 01, for group 02 and for "*", which
  // is no group's code. Group 02's rule names IINP, the permission that was given above to group
  // 01 and not to group 02.
  Insert(db, "AUTROTINA", {{"CDROTINA", "ATUALIZA_ESTOQUE"}, {"CDGRUPOPER", "01"}, {"IDREGRA", "L"}, {"IDAUTCONF", Variant()}});
  Insert(db, "AUTROTINA", {{"CDROTINA", "ATUALIZA_ESTOQUE"}, {"CDGRUPOPER", "02"}, {"IDREGRA", "C"}, {"IDAUTCONF", "IINP"}});
  Insert(db, "AUTROTINA", {{"CDROTINA", "ATUALIZA_ESTOQUE"}, {"CDGRUPOPER", "*"}, {"IDREGRA", "B"}, {"IDAUTCONF", Variant()}});
}

// Writes one row per branch in each parameter table. Most values are shared; the loop's tuple and
// the comparisons with the branch code hold the differences that the orders below depend on.
void Parameters(Plant& p) {
  auto& db = p.db;
  // Branch 0002 closes its orders from the weighing, so that closing the
  // withdrawal opened from the weighing confirmation offers its choice.
  // Branch 0003 recalculates raw materials from their shares (IDRECALCINSUMO),
  // which a branch that weighs at closing cannot: there every planned
  // quantity saved is 0 until the scale gives it.
  for (auto [b, places, online, weighing] :
       {std::tuple{"0001", 3, "S", "N"}, {"0002", 2, "N", "S"}, {"0003", 3, "S", "N"}}) {
    Insert(db, "PARAMMAF", {{"CDFILIAL", b}, {"CDSETORPROD", "0001"}, {"CDTIPORETI", "01"}, {"NRRETMAXLOT", "3"},
                            {"IDALTERAPCPRET", "S"}, {"NRCASASRET", places}});
    // IDRECALCINSUMO is "S" only in 0003, the branch whose raw material shares make up 100 without
    // the water in Reference; the two belong together. IDCTRLESTPROD is "S" only in 0001, where
    // the base also gets its production position after the loop.
    Insert(db, "PARAMAN", {{"CDFILIAL", b}, {"IDUTAUTSENHARET", "1"}, {"IDALTERARETI", "S"}, {"IDVDSEMIVDACAB", "S"},
                           {"IDBLOQRETMPREV", "N"}, {"IDVDINSUVDACA", "N"},
                           {"IDRECALCINSUMO", std::string(b) == "0003" ? "S" : "N"},
                           {"IDUTBALCWTFECHOP", weighing}, {"IDCODBARRA", "S"},
                           {"IDCTRLESTPROD", std::string(b) == "0001" ? "S" : "N"},
                           {"IDCONDTFABSEMACAB", "N"}, {"IDVALRETDUPLICADA", "S"}, {"IDVALANARETPROD", "S"},
                           {"IDVALINSPRETPRO", "S"}, {"IDRETPERDAUTO", "N"}, {"IDINFPESOMANUAL", "N"},
                           {"IDTIPOCONEXAO", "SERIAL"}, {"IDMODELOBALANCA", "01"}, {"CDPORTABALANCA", "COM1"}});
    Insert(db, "PARAMFILIAL", {{"CDFILIAL", b}, {"IDESTONLINE", online}, {"IDPERMESTNEG", "N"}, {"IDUTILLOTE", "S"},
                               {"IDUTILLCESTQ", "S"}, {"IDUTILALMOX", "S"}, {"IDLANCDTMENFIL", "S"},
                               {"NRDIASSAIDFIL", 5.0}, {"IDLANCDTMAIFIL", "N"}, {"NRDIASSAIDPDFIL", 0.0}});
    Insert(db, "PARAMESTOQUE", {{"CDFILIAL", b}, {"IDLANCDTMEN", "S"}, {"NRDIASSAID", 10.0}, {"IDLANCDTMAI", "N"},
                                {"NRDIASSAIDPD", 0.0}, {"IDCONAUTIRRG", "N"}, {"IDUTILALMOX", "S"},
                                {"IDUTILLCESTQ", "S"}, {"IDUTILLOTE", "S"}});
    // The field widths fit the codes used in the seed: six characters for warehouse and location,
    // four for a sublot such as "0001". Lot codes such as "RA2405-118" have ten characters and
    // stay within the 20.
    Insert(db, "PARAMIMPEST", {{"CDFILPARIMPEST", b}, {"IDTIPOPRODPAR", "A"}, {"QTNUMEROINT", 6.0}, {"QTNUMERODEC", 3.0},
                               {"DSFORMDATA", "DDMMYYYY"}, {"QTTAMALMOX", 6.0}, {"QTTAMLOCAL", 6.0}, {"QTTAMLOTE", 20.0},
                               {"QTTAMSUBLOTE", 4.0}, {"QTTAMCDBARRA", 80.0}, {"IDTPSEPARADOR", ";"},
                               {"IDFILIPADIMPEST", "S"}, {"IDUTQTCODBARRA", "S"}, {"IDUTDTCODBARRA", "N"},
                               {"IDUTALLCCODBARRA", "S"}, {"IDUTLTSUBCODBAR", "S"}});
    // Lot control is off for the water and the packaging, which is why Stock can post cans and
    // film with an empty lot. The water has no stock control either, and the turpentine alone has
    // a variable conversion factor, taken from its lots.
    for (auto [prod, wh, stock, lots, conv] :
         {std::tuple{"0000000100", "000001", "S", "S", "N"}, {"0000000101", "000001", "S", "S", "N"},
          {"0000000102", "000001", "S", "S", "N"}, {"0000000103", "000001", "S", "S", "S"},
          {"0000000104", "000001", "N", "N", "N"}, {"0000000105", "000001", "S", "S", "N"},
          {"0000000200", "000002", "S", "N", "N"}, {"0000000201", "000002", "S", "N", "N"},
          {"0000000202", "000002", "S", "N", "N"}, {"0000000300", "000003", "S", "S", "N"},
          {"0000000400", "000003", "S", "S", "N"}})
      Insert(db, "PRODFILI", {{"CDFILIAL", b}, {"CDPRODUTO", prod}, {"CDALMOXARIFE", wh}, {"CDLOCALESTOQ", "000001"},
                              {"IDCNTRESTOQ", stock}, {"IDUTCTRLLOTE", lots}, {"QTESTMINSAID", 0.0},
                              {"IDUTVRFTCONVVAR", conv}});
  }
  // The base is kept where it is made: its lot items in branch 0001 are
  // production positions.
  db.Exec("UPDATE PRODFILI SET CDALMOXPROD = '000003', CDLOCPROD = '000001' WHERE CDFILIAL = '0001' "
          "AND CDPRODUTO = '0000000300'");
}

// Creates the lots first and then posts the balances that name them. Branch 0003 gets neither, so
// its order has planned inputs but no stock to draw on.
void Stock(Plant& p) {
  const char* b = "0001";
  p.Lot(b, "0000000100", "RA2405-118", "0001", 150, 98.5, Variant(), "RESINAS BRASIL");
  p.Lot(b, "0000000100", "RA2402-031", "0001", -12, 97.0, Variant(), "RESINAS BRASIL");  // expired
  p.Lot(b, "0000000100", "RA2406-007", "0001", 200, 0.0, Variant(), "RESINAS BRASIL", "N");  // analysis pending
  // The two titanium lots differ in validity, 90 and 300 days, so first-expired-first-out takes
  // TI2404-220 before TI2405-015 although the latter has the larger balance.
  p.Lot(b, "0000000101", "TI2404-220", "0001", 90, 100.0, Variant(), "KRONOS");
  p.Lot(b, "0000000101", "TI2405-015", "0001", 300, 100.0, Variant(), "KRONOS");
  p.Lot(b, "0000000102", "CC2405-002", "0001", 365, 100.0, Variant(), "MINERACAO ITAU");
  p.Lot(b, "0000000102", "CC2406-010", "0001", 400, 100.0, Variant(), "MINERACAO ITAU", "S", "S");  // inspection
  p.Lot(b, "0000000103", "AG2405-044", "0001", 500, 100.0, Variant(0.87), "PETROQUIMICA SUL");
  p.Lot(b, "0000000103", "AG2406-002", "0001", 540, 100.0, Variant(0.88), "PETROQUIMICA SUL");
  // This is the lot of finished order 0000001003, unlike BB2406-099 below, which no seeded order
  // made.
  p.Lot(b, "0000000300", "BB2406-050", "0001", 60, 100.0, Variant(), "PROPRIA");
  p.Lot(b, "0000000105", "RI2405-001", "0001", 200, 99.0, Variant(), "RESINAS IMPORT");
  p.Lot(b, "0000000100", "RA2406-080", "0001", 180, 80.0, Variant(), "RESINAS BRASIL");  // approval 80
  p.Lot(b, "0000000300", "BB2406-099", "0001", 30, 100.0, Variant(), "TERCEIRO");  // no order of the plan made it
  // Labels of the enamel orders' lots; without validity, so that the stock
  // without lot still comes first in FEFO.
  for (const char* lot : {"EB2406-020", "EB2406-021"})
    Insert(p.db, "LOTE", {{"CDFILIAL", b}, {"CDPRODUTO", "0000000201"}, {"NRLOTEESTQ", lot}, {"NRSUBLOTE", "0001"},
                          {"VRAPROVPROD", 100.0}, {"NMMARCA", "GRAFICA"}, {"IDANALIBERADA", "S"}, {"IDINSPPEND", "N"}});
  // Joinville's turpentine lot has factor 0.5 while the branch's standard factor was set to 1 in
  // Reference, so the lot's own factor visibly changes the result there.
  p.Lot("0002", "0000000103", "AG2406-500", "0001", 400, 100.0, Variant(0.5), "PETROQUIMICA SUL");
  p.Lot("0002", "0000000102", "CC2405-900", "0001", 365, 100.0, Variant(), "MINERACAO ITAU");

  // Builds one incoming ledger position. A position with a lot takes sublot "0001", the one used
  // for all seeded lots; an empty lot gets an empty sublot, the form that the packaging lot items
  // in Orders use too.
  auto pos = [](const char* br, const char* prod, const char* wh, const char* loc, const char* lot, double q) {
    return ledger::Item{{br, prod, wh, loc, lot, lot[0] ? "0001" : ""}, q, 0};
  };
  // All opening balances go into a single launch dated thirty days ago, before any order's issue
  // date, so that the withdrawals find stock. Quantities are positive because they enter stock.
  ledger::Launch opening{b, p.today - 30, "SALDO INICIAL DE IMPLANTACAO", "DEMO", p.today - 30, {
      pos(b, "0000000100", "000001", "000001", "RA2405-118", 1200),
      pos(b, "0000000100", "000001", "000001", "RA2402-031", 300),
      pos(b, "0000000100", "000001", "000002", "RA2406-007", 800),
      pos(b, "0000000101", "000001", "000001", "TI2404-220", 400),
      pos(b, "0000000101", "000001", "000001", "TI2405-015", 900),
      pos(b, "0000000102", "000001", "000001", "CC2405-002", 650),
      pos(b, "0000000102", "000001", "000001", "CC2406-010", 500),
      pos(b, "0000000103", "000001", "000002", "AG2405-044", 700),
      pos(b, "0000000103", "000001", "000002", "AG2406-002", 1000),
      pos(b, "0000000105", "000001", "000001", "RI2405-001", 400),
      pos(b, "0000000200", "000002", "000001", "", 2500),
      pos(b, "0000000201", "000002", "000001", "", 3000),
      pos(b, "0000000202", "000002", "000001", "", 1500),
      pos(b, "0000000200", "000009", "000001", "", 600),  // cans the customer supplies
      pos(b, "0000000300", "000003", "000001", "BB2406-050", 2000),
      pos(b, "0000000100", "000001", "000001", "RA2406-080", 500),
      pos(b, "0000000300", "000003", "000001", "BB2406-099", 100),
      pos(b, "0000000201", "000002", "000001", "EB2406-020", 300),
      pos(b, "0000000201", "000002", "000001", "EB2406-021", 600),
  }};
  // Evolved at once, as are the other two postings here. After the receipt that follows,
  // TI2405-015 stands at 900 + 250 = 1150.
  ledger::Post(p.db, opening, true);
  // A receipt a week later gives the daily balances more than one day.
  ledger::Post(p.db, {b, p.today - 7, "ENTRADA NF 45871", "DEMO", p.today - 7,
                      {pos(b, "0000000101", "000001", "000001", "TI2405-015", 250)}}, true);
  // Branch 0002 is marked offline, yet its opening balance is evolved; only the withdrawal that
  // Orders posts there is left waiting.
  ledger::Post(p.db, {"0002", p.today - 30, "SALDO INICIAL DE IMPLANTACAO", "DEMO", p.today - 30,
                      {pos("0002", "0000000102", "000001", "000001", "CC2405-900", 900),
                       pos("0002", "0000000103", "000001", "000002", "AG2406-500", 400)}}, true);
}

// Each order goes through the same path: its row is inserted, ExplodeOrder answers the keys of its
// planned inputs, lot items are hung on those keys, and PostInput moves stock where the scenario
// needs it. Lot items without PostInput stay recorded but unposted. The first six orders are
// inserted together, the later ones just before they are exploded.
void Orders(Plant& p) {
  auto& db = p.db;
  const char* b = "0001";
  p.Order(b, "0000001001", "0000000300", "PF00000001", 1000, -2, "2", "BB2406-051", "0001");
  p.Order(b, "0000001002", "0000000400", "PF00000002", 300, -1, "1", "EB2406-020", "0001");
  p.Order(b, "0000001003", "0000000300", "PF00000001", 500, -20, "3", "BB2406-050", "0001");
  p.Order(b, "0000001004", "0000000400", "PF00000002", 600, -3, "2", "EB2406-021", "0001");
  p.Order(b, "0000001005", "0000000300", "PF00000001", 400, -4, "2", "BB2406-052", "0001", "0000000077");
  p.Order("0002", "0000002001", "0000000300", "PF00000001", 800, -5, "2", "BB2406-901", "0001");
  // The customer covers the order's whole 600 units. It is the owner of warehouse 000009, from
  // which the 600 cans are drawn further down.
  Insert(db, "ORDPRODPED", {{"CDFILIAL", b}, {"NRORDPROD", "0000001004"}, {"NRSUBORDPROD", "A"}, {"NRPEDIDO", "0000045120"},
                            {"NRITEMPED", "0001"}, {"CDCLIENTE", "000000000000000004711"}, {"QTPRODTERC", 600.0}});

  auto o1 = ExplodeOrder(db, b, "0000001001", "A");
  p.LotItem(Find(o1, "0000000100"), 1, "R", "000001", "000001", "RA2405-118", "0001", 300, 0);
  p.LotItem(Find(o1, "0000000101"), 1, "R", "000001", "000001", "TI2404-220", "0001", 250, 0);
  // A return against the lot item above: 250 withdrawn less 20 returned leaves 230 net. Neither is
  // posted, so the balance of TI2404-220 is still untouched by this order.
  p.LotItem(Find(o1, "0000000101"), 2, "D", "000001", "000001", "TI2404-220", "0001", 20, 0);
  // Puts one requisition number on every planned input of the order. It must come after
  // ExplodeOrder, which supplies the rows.
  db.Exec("UPDATE ITRETIRADAEST SET NRREQUESTO = 'RQ00004410' WHERE CDFILIAL = ? AND NRORDPROD = ?", {b, "0000001001"});
  // The weighed quantities lie slightly off the lot items, 300.2 against 300 here and 249.8
  // against 250 below, so that a comparison of the two has something to show.
  Insert(db, "MOVIPESAGEM", {{"CDFILIAL", b}, {"NRORDPROD", "0000001001"}, {"NRSUBORDPROD", "A"}, {"NRSEQPESAGEM", 1},
                             {"CDPRODUTO", "0000000100"}, {"QTPESADA", 300.2}, {"DTPESAGEM", p.today}, {"CDOPERADOR", "DEMO"}});
  Insert(db, "MOVIPESAGEM", {{"CDFILIAL", b}, {"NRORDPROD", "0000001001"}, {"NRSUBORDPROD", "A"}, {"NRSEQPESAGEM", 2},
                             {"CDPRODUTO", "0000000101"}, {"QTPESADA", 249.8}, {"DTPESAGEM", p.today}, {"CDOPERADOR", "DEMO"}});

  ExplodeOrder(db, b, "0000001002", "A");
  Insert(db, "HERANCALOTE", {{"CDFILIAL", b}, {"NRORDPROD", "0000001002"}, {"NRSUBORDPROD", "A"},
                             {"CDPRODUTO", "0000000300"}, {"NRLOTEESTQ", "BB2406-050"}, {"NRSUBLOTE", "0001"}});

  auto o3 = ExplodeOrder(db, b, "0000001003", "A");
  // The water is missing from this list on purpose: it has no stock control and no lot, so it is
  // marked as withdrawn by the flag after the loop.
  for (const char* prod : {"0000000100", "0000000101", "0000000102"}) {
    const auto& k = Find(o3, prod);
    // Reads the planned quantity back from the table so that the withdrawal matches it exactly,
    // without repeating the explosion's calculation here.
    double q = db.QueryValue("SELECT QTPRERETPROD FROM ITRETIRADAEST WHERE CDFILIAL = ? AND NRRETEST = ? AND NRSEQRETPROD = ?",
                             {k.branch, k.withdrawal, k.sequence}).AsFloat();
    const char* lot = prod == std::string("0000000100") ? "RA2405-118" : prod == std::string("0000000101") ? "TI2404-220" : "CC2405-002";
    // Day -19 is one day after the order's issue. It also lies before the receipt of day -7, which
    // Stock has already posted, so the postings do not run in date order.
    p.LotItem(k, 1, "R", "000001", "000001", lot, "0001", q, -19);
    PostInput(p, k, "LANC. REFERENTE A OP 0000001003\\A", true);
  }
  db.Exec("UPDATE ITRETIRADAEST SET IDAGUARETIRADA = 'S' WHERE CDFILIAL = ? AND NRORDPROD = ? AND CDPRODUTO = ?",
          {b, "0000001003", "0000000104"});
  const auto& lost = Find(o3, "0000000100");
  // Records a loss on the resin's planned input. The stage must be the one where Reference places
  // the resin, 0000000010, and the keys come from the exploded order, so the loss points to an
  // existing input.
  Insert(db, "PERDAOP", {{"CDFILIAL", b}, {"NRPERDAOP", "00001"}, {"NRORDPROD", "0000001003"}, {"NRSUBORDPROD", "A"},
                         {"CDETAPAPROD", "0000000010"}, {"NRRETEST", lost.withdrawal}, {"NRSEQRETPROD", lost.sequence},
                         {"CDPRODUTO", lost.product}, {"QTPERDA", 4.5}, {"DTPERDA", p.today - 19}});

  auto o4 = ExplodeOrder(db, b, "0000001004", "A");
  // Lot and sublot are empty because the cans were posted without them; the 600 match the balance
  // in the customer's warehouse.
  p.LotItem(Find(o4, "0000000200"), 1, "R", "000009", "000001", "", "", 600, 0);
  // The base drawn from the production warehouse: a production position.
  p.LotItem(Find(o4, "0000000300"), 1, "R", "000003", "000001", "BB2406-050", "0001", 100, 0);
  auto o5 = ExplodeOrder(db, b, "0000001005", "A");
  db.Exec("UPDATE ITRETIRADAEST SET IDPESPRODRET = 'S' WHERE CDFILIAL = ? AND NRORDPROD = ? AND CDPRODUTO = ?",
          {b, "0000001005", "0000000101"});
  // A resin loss of an order still in production: its input is not returned.
  const auto& open_loss = Find(o5, "0000000100");
  Insert(db, "PERDAOP", {{"CDFILIAL", b}, {"NRPERDAOP", "00002"}, {"NRORDPROD", "0000001005"}, {"NRSUBORDPROD", "A"},
                         {"CDETAPAPROD", "0000000010"}, {"NRRETEST", open_loss.withdrawal},
                         {"NRSEQRETPROD", open_loss.sequence}, {"CDPRODUTO", open_loss.product}, {"QTPERDA", 2.0},
                         {"DTPERDA", p.today - 1}});

  // Branch 0002 keeps stock offline: its posted withdrawal waits for the evolution.
  auto o6 = ExplodeOrder(db, "0002", "0000002001", "A");
  // The 160 is the full need of the order: 800 units at 0.20 of carbonate each.
  p.LotItem(Find(o6, "0000000102"), 1, "R", "000001", "000001", "CC2405-900", "0001", 160, 0);
  PostInput(p, Find(o6, "0000000102"), "LANC. REFERENTE A OP 0000002001\\A", false);
  // An enamel order whose film withdrawal two days ago was posted while the
  // branch's daily balances were still kept offline: it waits for the stock
  // evolution, which the screen offers here (stock online, orders not closed
  // from the weighing).
  p.Order(b, "0000001006", "0000000400", "PF00000002", 100, -6, "2", "EB2406-023", "0001");
  auto o7 = ExplodeOrder(db, b, "0000001006", "A");
  // Half a metre of film for each of the 100 cans gives 50. The lot item's day, -2, becomes the
  // date of the launch that PostInput builds from it.
  p.LotItem(Find(o7, "0000000202"), 1, "R", "000002", "000001", "", "", 50, -2);
  PostInput(p, Find(o7, "0000000202"), "LANC. REFERENTE A OP 0000001006\\A", false);
  // An enamel order of Joinville, whose turpentine stage factor is 1.
  p.Order("0002", "0000002002", "0000000400", "PF00000002", 200, -1, "2", "EB2406-902", "0001");
  ExplodeOrder(db, "0002", "0000002002", "A");
  // A base order of Curitiba, whose raw materials follow their shares.
  p.Order("0003", "0000003001", "0000000300", "PF00000001", 400, -1, "2", "BB2406-301", "0001");
  ExplodeOrder(db, "0003", "0000003001", "A");
}

// Lots the quality analysis lets order 1002 inherit, beside the base it
// already has: the turpentine lot covers the planned 180, the label lot
// exactly the planned 300 (the order's own lot), the third-party base lot's
// 100 not the planned 960. And titanium dioxide may be extended with calcite.
void InheritanceAndSubstitutes(Plant& p) {
  // Runs after Orders because the rows belong to order 0000001002. With the base lot already given
  // there, the order has four lots to inherit.
  auto& db = p.db;
  for (auto [prod, lot] : {std::pair{"0000000103", "AG2406-002"}, {"0000000201", "EB2406-020"},
                           {"0000000300", "BB2406-099"}})
    Insert(db, "HERANCALOTE", {{"CDFILIAL", "0001"}, {"NRORDPROD", "0000001002"}, {"NRSUBORDPROD", "A"},
                               {"CDPRODUTO", prod}, {"NRLOTEESTQ", lot}, {"NRSUBLOTE", "0001"}});
  Insert(db, "PRODSUBST", {{"CDPRODUTO", "0000000101"}, {"CDPRODSUBST", "0000000102"}, {"VRFATORSUBST", 1.25}});
}

// GTINs of the raw materials, printed on the GS1 labels of
// docs/barcode-labels.md; the water and the semi-finished base have none.
void Barcodes(Plant& p) {
  // Each code fills the 14 characters of CDGTIN, those starting with 0 being padded to that
  // length. Product does not write this column, so a product missing from the list has no GTIN. An
  // update for a code that does not exist would change nothing and raise no error, so the codes
  // must match Reference.
  for (auto [prod, gtin] : {std::pair{"0000000100", "17891000100018"}, {"0000000101", "17891000100025"},
                            {"0000000102", "17891000100032"}, {"0000000103", "07891000100042"},
                            {"0000000201", "07891000100059"}})
    p.db.Exec("UPDATE PRODUTO SET CDGTIN = ? WHERE CDPRODUTO = ?", {gtin, prod});
}

}  // namespace

// Loads everything in one transaction: an exception from any step leaves the commit unreached, so
// a half-built plant is never committed. Now is turned into a local day once, and every date in
// the demo derives from it.
void LoadDemo(db::Database& db, const SeedOptions& options, std::int64_t now) {
  db::Transaction tx(db, true);
  // The check sits inside the transaction, together with the inserts it guards. FILIAL stands for
  // the whole database because it is the first table Reference fills, so a second load stops here
  // with DatabaseNotEmpty.
  if (db.QueryValue("SELECT COUNT(*) FROM FILIAL").AsInteger() > 0)
    throw rpc::ServerError(rpc::ErrorCode::DatabaseNotEmpty, "");
  Plant p{db, std::floor(LocalDays(now)), options.minimum_hash_cost ? auth::HashCost::Minimum : auth::HashCost::Standard};
  // The order matters: warehouses name the customer from Reference, access rights name the
  // warehouses, Orders withdraws lots that Stock has created, and the inherited lots belong to an
  // order made in Orders.
  Reference(p);
  Stores(p);
  People(p);
  Parameters(p);
  Stock(p);
  Orders(p);
  InheritanceAndSubstitutes(p);
  Barcodes(p);
  tx.Commit();
  // Logged after the commit, so the message appears only when the data is really there.
  spdlog::info("demo plant loaded");
}

}  // namespace server::seed
