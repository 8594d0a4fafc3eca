// StockLookups: which stock source a planned input uses, and the server's
// lists of stock positions, withdrawn positions and lot settings.
#include "retman/lots/lookups.h"

#include "kit/routines/consiste.h"
#include "retman/contracts/kit_contract.h"
#include "retman/inputs/validations.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"

namespace retman::lots {

StockLookups::StockLookups(ScreenContext& ctx, inputs::PlannedInputValidations& checks) : ctx_(ctx), checks_(checks) {}

std::string StockLookups::ResultValue(const std::string& text) { return text.empty() ? std::string(" ") : text; }

void StockLookups::EscolheOrigemEstoque() {
  std::string& source = ctx_.vars.stPesqEstMatPrima;
  // The customer test comes first and returns before the stage query is opened, so qryInsumetapa
  // keeps its earlier content in that case.
  if (!kit::Consiste::EmptyString(FieldText(*ctx_.cdsOrdProdPed, "CDCLIENTE"))) {
    source = kSourceCustomer;
    return;
  }
  checks_.AbreInsumoEtapa();
  const kit::ClientDataSet& stage = checks_.qryInsumetapa();
  // The empty test guards the field read: with no settings row for the stage, the input counts as
  // not semi-finished and plain stock is used.
  const bool semi_finished = !stage.IsEmpty() && FieldText(stage, "IDSEMIACETAP") == codes::kYes;
  source = semi_finished ? kSourcePlan : kSourceStock;
}

void StockLookups::PesqEstoque(const std::string& filial, const std::string& produto, const std::string& almox,
                               const std::string& local, const std::string& lote, const std::string& sublote,
                               kit::ClientDataSet& list) {
  // A source already chosen is used as it stands. LotGrid chooses again whenever an edit starts
  // there, so this covers only a source still empty.
  if (ctx_.vars.stPesqEstMatPrima.empty()) EscolheOrigemEstoque();
  const std::string& source = ctx_.vars.stPesqEstMatPrima;
  const ModuleVars& v = ctx_.vars;
  if (source == kSourceCustomer) {
    // The customer's own stock of the product, whatever the lot item names.
    const kit::ClientDataSet& link = *ctx_.cdsOrdProdPed;
    ctx_.RetMan().GetPosiEstoqClie(list, FieldText(link, "CDFILIAL"), FieldText(link, "CDPRODUTO"),
                                   FieldText(link, "CDCLIENTE"));
  } else {
    // Stock on the launch date means the balance at the end of that day.
    const kit::DateTime launch = ctx_.cdsLotItRetiEst->FieldByName("DTLANCRETDEV").AsDateTime();
    // A launch on day 100 asks for the position at 101, so movements made during day 100 are
    // included.
    const kit::DateTime date{launch.days + 1.0};
    if (source == kSourcePlan)
      ctx_.RetMan().GetPesqEstMPPlano(list, filial, v.stProduto, v.stPlanoProdu, date, almox, local, lote, sublote,
                                      produto, v.stIdProdPiloto);
    else
      ctx_.RetMan().GetPesqEstMP(list, filial, v.stProduto, v.stPlanoProdu, date, almox, local, lote, sublote, produto,
                                 v.stIdProdPiloto);
  }
  list.First();
}

void StockLookups::PesqLoteRetirado(const std::string& almox, const std::string& local, const std::string& lote,
                                    const std::string& sublote) {
  // The order and product come from the planned input, while the branch is the host's current one.
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  ctx_.RetMan().GetPesqLoteRet(*ctx_.cdsPesqLoteRet, contracts::FiliProc(), FieldText(ip, "NRORDPROD"),
                               FieldText(ip, "NRSUBORDPROD"), FieldText(ip, "CDPRODUTO"), almox, local, lote, sublote);
  ctx_.cdsPesqLoteRet->First();
}

void StockLookups::CarregaProdFilial() {
  ctx_.RetMan().GetProdFili(*ctx_.cdsProdfilial, contracts::FiliProc(), FieldText(*ctx_.cdsInsuPrev, "CDPRODUTO"));
}

void StockLookups::ValorAprovacao(const kit::ClientDataSet& list) {
  // This reads cdsProdfilial, so CarregaProdFilial must have loaded it for the same product
  // beforehand.
  const bool variable_factor = FieldText(*ctx_.cdsProdfilial, "IDUTVRFTCONVVAR") == codes::kYes;
  // The value is copied as it is, not as text, so a null stays null; Vd_TpMovi later takes a null
  // here to mean the whole quantity is net.
  ctx_.cdsLotItRetiEst->FieldByName("VRAPROVPRODRET")
      .SetValue(list.FieldByName(variable_factor ? "VRFATOCONV" : "VRAPROVPROD").Value());
}

void StockLookups::VerifSubLote() {
  const ModuleVars& v = ctx_.vars;
  // The order is taken from the screen's variables, not from the planned input's record as in
  // PesqLoteRetirado.
  ctx_.RetMan().GetVerifSubLote(*ctx_.cdsVerifSubLote, v.stFilial, v.stNrOrdProd, v.stNrSubOrdProd);
}

// Empty lot keys are turned into a single space, which asks for the blank lot; an empty string
// would leave the key open.
void StockLookups::CarregaTeorLote(const std::string& lote, const std::string& sublote) {
  ctx_.RetMan().getTeorLote(*ctx_.cdsTeorLote, contracts::FiliProc(), ResultValue(lote), ResultValue(sublote),
                            FieldText(*ctx_.cdsInsuPrev, "CDPRODUTO"));
}

}  // namespace retman::lots
