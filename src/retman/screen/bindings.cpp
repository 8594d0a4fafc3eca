// TfrmRetMan: binds the handlers of the screen's datasets and controls, and
// sets up the branch query and the two filter lookups.
#include "kit/ui/decl/bindings.h"
#include "kit/ui/keys.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/build.h"
#include "retman/model/layout.h"
#include "retman/screen/frm_ret_man.h"
#include "retman/tools/consultation.h"
#include "retman/tools/launch_date.h"

namespace retman {
namespace {

// qryFilial: every branch for a null parameter, ordered by code. The texts
// differ only in how the null parameter is handled by each database.
constexpr const char* kFilialSql =
    "SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDFILIAL = NVL(:P_CDFILIAL, CDFILIAL) ORDER BY CDFILIAL";
constexpr const char* kFilialSqlMssql =
    "SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDFILIAL = ISNULL(:P_CDFILIAL, CDFILIAL) ORDER BY CDFILIAL";
constexpr const char* kFilialSqlIb =
    "SELECT CDFILIAL, NMFILIAL FROM FILIAL, PARAM(:P_CDFILIAL)P1 WHERE CDFILIAL = NVLSTR(P1.PARAM, CDFILIAL) "
    "ORDER BY CDFILIAL";
// COALESCE is standard SQL, so this one text serves both SQLite and PostgreSQL.
constexpr const char* kFilialSqlStandard =
    "SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDFILIAL = COALESCE(:P_CDFILIAL, CDFILIAL) ORDER BY CDFILIAL";

}  // namespace

// Binds the events first and creates qryFilial afterwards. That works because the handlers capture
// this and read qryFilial only when they run, so no branch lookup may be triggered before this
// method has finished.
void TfrmRetMan::BindHandlers() {
  // The OnChange handlers take a copy of this lambda through [=], since the local is gone when the
  // events fire. The edits they name are members, read through this at that moment.
  auto clear = [](std::initializer_list<kit::Edit*> edits) {
    for (kit::Edit* e : edits) e->Clear();
  };
  kit::Bind(*this, {
      // The lookup lists of the grids' code columns.
      {"dbgPadrao", "OnEditButtonClick", [this] { checks_.dbgPadraoEditButtonClick(); }},
      {"dbgInsuReq", "OnEditButtonClick", [this] { picker_.dbgInsuReqEditButtonClick(); }},
      // A change of a filter field makes what depends on it stale.
      {"medCdFilial", "OnChange", [=, this] { clear({edtNmFilial, medOrdProd, medSubOP, edtNmProduto, edtLote}); }},
      {"medOrdProd", "OnChange", [=, this] { clear({medSubOP, edtNmProduto, edtLote}); }},
      {"medSubOP", "OnChange", [=, this] { clear({edtNmProduto}); }},
      {"medCdFilial", "OnExit", [this] { Vd_Filial(false); }},
      {"medOrdProd", "OnExit", [this] { Vd_OrdProd(false); }},
      {"medSubOP", "OnExit", [this] { Vd_SubOP(false); }},
      {"medSubOP", "OnKeyDown",
       [this](kit::Key& key, kit::ShiftState) {
         if (key == kit::vk::F9) {
           // Zeroed through the reference so that the caller sees the key as consumed; the click
           // then runs the same lookup as the button.
           key = 0;
           btpOrdProd->Click();
         }
       }},
      {"panFiltro", "OnEnter", [this] { panFiltroEnter(); }},
      {"panFiltro", "OnExit", [this] { panFiltroExit(); }},
      {"btpFilial", "OnBeforePesq",
       [this](bool&) {
         // Closed and reopened at each lookup, so the list is read again from the database. The
         // cleared parameter is null, which makes the WHERE clause compare CDFILIAL with itself
         // and keeps every branch.
         qryFilial->Close();
         qryFilial->ParamByName("P_CDFILIAL").Clear();
         qryFilial->Open();
       }},
      {"btpFilial", "OnAfterPesq",
       [this] {
         // The code goes in before the name: the code's OnChange clears edtNmFilial, so the
         // reverse order could wipe the name just set.
         medCdFilial->SetText(qryFilial->FieldByName("CDFILIAL").AsString());
         edtNmFilial->SetText(qryFilial->FieldByName("NMFILIAL").AsString());
       }},
      {"btpOrdProd", "OnBeforePesq",
       [this](bool&) { RetMan().GetOrdemProd(*ctx_.cdsOrdProd, medCdFilial->Text(), "", "", ctx_.operador); }},
      {"btpOrdProd", "OnAfterPesq", [this] { CopyChosenOrder(); }},
  });

  qryFilial = std::make_unique<kit::TADOIBQuery>("qryFilial");
  qryFilial->SQL = kFilialSql;
  qryFilial->SQL_ORACLE = kFilialSql;
  qryFilial->SQL_MSSQL = kFilialSqlMssql;
  qryFilial->SQL_IB = kFilialSqlIb;
  qryFilial->SQL_SQLITE = kFilialSqlStandard;
  qryFilial->SQL_POSTGRES = kFilialSqlStandard;
  model::DefineFields(*qryFilial, model::Filial());
  // The data source gets a bare pointer while the screen keeps ownership, so replacing qryFilial
  // would require setting it here again.
  ctx_.dtsFilial.SetDataSet(qryFilial.get());

  btpFilial->SetDataSource(&ctx_.dtsFilial);
  btpFilial->SetPesqCaption("Filial|Não há filial cadastrada.");
  btpOrdProd->SetDataSource(&ctx_.dtsOrdProd);
  btpOrdProd->SetPesqCaption("Ordem Produção|Não há ordem de produção cadastrada para a filial informada.");

  // Each connection has its own hook, but all three end in netRetManBeforeConnect.
  ctx_.netRetMan.BeforeConnect = [this](kit::SocketConnection& c) { netRetManBeforeConnect(c); };
  ctx_.netEstoque.BeforeConnect = [this](kit::SocketConnection& c) { netEstoqueBeforeConnect(c); };
  ctx_.netAutoriza.BeforeConnect = [this](kit::SocketConnection& c) { netAutorizaBeforeConnect(c); };
}

// The button and the menu item of the consultation share one handler, and UpdateCommands enables
// the two together, so a change to either belongs in both places.
void TfrmRetMan::BindToolCommands() {
  kit::Bind(*this, {
      {"sbtAltDtLanc", "OnClick", [this] { tools::sbtAltDtLancClick(ctx_); }},
      {"sbtConsProd", "OnClick", [this] { tools::sbtConsProdClick(ctx_); }},
      {"mnuConsProd", "OnClick", [this] { tools::sbtConsProdClick(ctx_); }},
  });
}

// The server's address is the host's at the moment each connection opens.
void TfrmRetMan::netRetManBeforeConnect(kit::SocketConnection& net) {
  // Written to the connection passed in, not to a fixed one, which is what lets the other two
  // hooks reuse this body.
  net.Host = contracts::WebURL();
  net.Port = contracts::WebPort();
}

// Forwards its own connection, so a change to how the address is chosen reaches this one too.
void TfrmRetMan::netEstoqueBeforeConnect(kit::SocketConnection& net) { netRetManBeforeConnect(net); }

void TfrmRetMan::netAutorizaBeforeConnect(kit::SocketConnection& net) { netRetManBeforeConnect(net); }

}  // namespace retman
