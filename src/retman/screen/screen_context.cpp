/*
 * Sets up the data side of the withdrawal screen: it creates the datasets, registers them with the
 * form and attaches the data sources the grids read from. Server calls go through a module over
 * netRetMan, whose results pass through CheckResultServ. No data is fetched here; the screen's
 * routines fill the datasets later. Creation has to come before registration and attachment, and
 * destruction undoes the one link into the base form.
 */
#include "retman/screen/screen_context.h"

#include "retman/contracts/kit_contract.h"
#include "retman/model/build.h"
#include "retman/model/layout.h"

namespace retman {

// Members are initialized in the order the class declares them, not in the order listed here.
// netRetMan, ret_man_module_ and ret_man_ each build on the one before, so their declarations must
// keep that sequence.
ScreenContext::ScreenContext(kit::TfrmPadrao& form_, ScreenRoutines& routines, ModuleVars& vars_)
    : form(form_),
      screen(routines),
      vars(vars_),
      ret_man_module_(netRetMan, [](const kit::ServerResult& r) { return contracts::CheckResultServ(r); }),
      ret_man_(ret_man_module_) {
  cdsInsuPrev = model::MakeDataSet(model::InsuPrev());
  cdsLotItRetiEst = model::MakeDataSet(model::LotItRetiEst());
  cdsAuxInsuPrev = model::MakeDataSet(model::AuxInsuPrev());
  cdsLotItRetiEstAux = model::MakeDataSet(model::LotItRetiEstAux());
  cdsParamMaf = model::MakeDataSet(model::ParamMaf());
  cdsParaman = model::MakeDataSet(model::Paraman());
  cdsParamFilial = model::MakeDataSet(model::ParamFilial());
  cdsParamEstoque = model::MakeDataSet(model::ParamEstoque());
  cdsPermissoes = model::MakeDataSet(model::Permissoes());
  cdsOrdProd = model::MakeDataSet(model::OrdProd());
  cdsEvolEstq = model::MakeDataSet(model::EvolEstq());
  cdsOrdProdPed = model::MakeDataSet(model::OrdProdPed());
  cdsVerifEvol = model::MakeDataSet(model::VerifEvol());
  cdsPesqEstMatPrima = model::MakeDataSet(model::PesqEstMatPrima());
  cdsLogErro = model::MakeDataSet(model::LogErro());
  cdsSeqItemRetEst = model::MakeDataSet(model::SeqItemRetEst());
  cdsPesqEstMatPrimaAux = model::MakeDataSet(model::PesqEstMatPrimaAux());
  cdsPesqLoteRet = model::MakeDataSet(model::PesqLoteRet());
  cdsProdfilial = model::MakeDataSet(model::Prodfilial());
  cdsVerifSubLote = model::MakeDataSet(model::VerifSubLote());
  cdsTeorLote = model::MakeDataSet(model::TeorLote());
  cdsTotalRet = model::MakeDataSet(model::TotalRet());
  cdsTotalDev = model::MakeDataSet(model::TotalDev());
  cdsMovePerda = model::MakeDataSet(model::MovePerda());
  cdsSeqRetLote = model::MakeDataSet(model::SeqRetLote());
  cdsVd_pkRetirada = model::MakeDataSet(model::VdPkRetirada());
  cdsEstoque = model::MakeDataSet(model::Estoque());
  cdsIrregEst = model::MakeDataSet(model::IrregEst());
  cdsProdIrreg = model::MakeDataSet(model::ProdIrreg());
  // Filled by the stock update and the stock evolution with whatever shape they answer.
  cdsProdEstIrreg = std::make_unique<kit::ClientDataSet>("cdsProdEstIrreg");
  // The form receives references while the context's pointers keep ownership. A new dataset has to
  // be created above and added to this list too; nothing links the two steps.
  for (kit::ClientDataSet* ds :
       {cdsInsuPrev.get(), cdsLotItRetiEst.get(), cdsAuxInsuPrev.get(), cdsLotItRetiEstAux.get(), cdsParamMaf.get(),
        cdsParaman.get(), cdsParamFilial.get(), cdsParamEstoque.get(), cdsPermissoes.get(), cdsOrdProd.get(),
        cdsEvolEstq.get(), cdsOrdProdPed.get(), cdsVerifEvol.get(), cdsPesqEstMatPrima.get(), cdsLogErro.get(),
        cdsProdEstIrreg.get(), cdsSeqItemRetEst.get(), cdsPesqEstMatPrimaAux.get(), cdsPesqLoteRet.get(),
        cdsProdfilial.get(), cdsVerifSubLote.get(), cdsTeorLote.get(), cdsTotalRet.get(), cdsTotalDev.get(),
        cdsMovePerda.get(), cdsSeqRetLote.get(), cdsVd_pkRetirada.get(), cdsEstoque.get()})
    form.RegisterDataSet(*ds);
  for (kit::ClientDataSet* ds : {cdsIrregEst.get(), cdsProdIrreg.get()}) form.RegisterDataSet(*ds);
  // This source belongs to the base form, so attaching cdsInsuPrev makes the inherited grid and
  // record state follow the planned inputs.
  dtsPadrao().SetDataSet(cdsInsuPrev.get());
  dtsInsuReq.SetDataSet(cdsLotItRetiEst.get());
  dtsOrdProd.SetDataSet(cdsOrdProd.get());
  dtsOrdProdPed.SetDataSet(cdsOrdProdPed.get());
  dtsPesqEstMatPrima.SetDataSet(cdsPesqEstMatPrima.get());
  dtsPesqEstMatPrimaAux.SetDataSet(cdsPesqEstMatPrimaAux.get());
  dtsPesqLoteRet.SetDataSet(cdsPesqLoteRet.get());
}

// The body runs before the members are destroyed, so cdsInsuPrev still exists while it is being
// detached.
ScreenContext::~ScreenContext() {
  // The base form's data source outlives the context: unhook it first.
  dtsPadrao().SetDataSet(nullptr);
}

}  // namespace retman
