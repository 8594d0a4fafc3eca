#pragma once
// One handler per remote method of the wire contract (kit/rpc/contract.h),
// bound to its entry by name in service/dispatch.cpp.
// Each starts with a trace line and runs inside the call's transaction.

#include "kit/data/variant.h"
#include "server/args.h"
#include "server/service/call.h"

namespace server::methods {

// Parameters and operators (params.cpp, operators.cpp)
kit::Variant GetParamMaf(Call&, args::GetParamMaf);
kit::Variant GetParaman(Call&, args::GetParaman);
kit::Variant GetParamFilial(Call&, args::GetParamFilial);
kit::Variant GetPermissao(Call&, args::getPermissao);
kit::Variant UtilizaNmProdCodificado(Call&, args::Utiliza_NmProd_Codificado);
kit::Variant GetOperador(Call&, args::GetOperador);
kit::Variant VerificaSenha(Call&, args::VerificaSenha);

// Orders and planned inputs (orders.cpp)
kit::Variant GetOrdemProd(Call&, args::GetOrdemProd);
kit::Variant GetInsuPrev(Call&, args::GetInsuPrev);
kit::Variant GetLotItRetiEst(Call&, args::GetLotItRetiEst);
kit::Variant GetOrdProdPed(Call&, args::GetOrdProdPed);
kit::Variant GetVerifEvol(Call&, args::GetVerifEvol);
kit::Variant GetEtapaProd(Call&, args::GetEtapaProd);
kit::Variant GetProduto(Call&, args::GetProduto);
kit::Variant DelMoviPesagem(Call&, args::DelMoviPesagem);

// Marking planned inputs for the stock update (marking.cpp)
kit::Variant GetExisRetDev(Call&, args::GetExisRetDev);
kit::Variant MarcaItem(Call&, args::MarcaItem);
// The planned-input writes (planned_inputs.cpp)
kit::Variant GetPrxRetiEsto(Call&, args::GetPrxRetiEsto);
kit::Variant GetSeqItemRetEst(Call&, args::GetSeqItemRetEst);
kit::Variant SetUpRetiradaEsto(Call&, args::SetUp_RetiradaEsto);
kit::Variant SetInsuPrev(Call&, args::SetInsuPrev);
kit::Variant AtuRetirada(Call&, args::AtuRetirada);
// Withdrawal types (withdrawal_types.cpp)
kit::Variant GetVdTipoReti(Call&, args::getVdTipoReti);

// Order edit lock (locks.cpp)
kit::Variant SetAcaoRetiradaOp(Call&, args::SetAcaoRetiradaOp);
kit::Variant LiberaRetiradaOp(Call&, args::LiberaRetiradaOp);

// Lot items and stock positions (stock_positions.cpp, lot_items.cpp)
kit::Variant GetPesqEstMP(Call&, args::GetPesqEstMP);
kit::Variant GetPesqEstMPPlano(Call&, args::GetPesqEstMPPlano);
kit::Variant GetPosiEstoqClie(Call&, args::GetPosiEstoqClie);
kit::Variant GetPesqLoteRet(Call&, args::GetPesqLoteRet);
kit::Variant GetProdFili(Call&, args::GetProdFili);
kit::Variant GetUtLoteProd(Call&, args::GetUtLoteProd);
kit::Variant GetVerifSubLote(Call&, args::GetVerifSubLote);
kit::Variant GetTeorLote(Call&, args::getTeorLote);
kit::Variant VdQuantRet(Call&, args::Vd_QuantRet);
kit::Variant VdQuantDev(Call&, args::Vd_QuantDev);
kit::Variant GetMovePerda(Call&, args::GetMovePerda);
kit::Variant VerificaAcesso(Call&, args::Verifica_Acesso);
kit::Variant GetSeqRetLote(Call&, args::GetSeqRetLote);
kit::Variant GetPKRetirada(Call&, args::GetPK_Retirada);
kit::Variant GetEstoque(Call&, args::GetEstoque);
kit::Variant SetLotItRetiEst(Call&, args::SetLotItRetiEst);

// Stock evolution (evolution.cpp); launch-date change and product
// consultation (stock_tools.cpp)
kit::Variant GetItLanctoEst(Call&, args::GetItLanctoEst);
kit::Variant SetUpItLancEst(Call&, args::SetUpItLancEst);
kit::Variant GetEvolEstq(Call&, args::GetEvolEstq);
kit::Variant SetDtLanc(Call&, args::SetDtLanc);
kit::Variant GetProdCompl(Call&, args::GetProdCompl);
kit::Variant GetPosiEstoq(Call&, args::GetPosiEstoq);

// Stock module (stock_module.cpp)
kit::Variant GetParametrosCodBar(Call&, args::GetParametrosCodBar);
kit::Variant ArredondParametrizado(Call&, args::Arredond_Parametrizado);

// Authorisation module (authorize.cpp)
kit::Variant Autoriza(Call&, args::Autoriza);

// Stock update (stock_update.cpp)
kit::Variant GetValidaRetirada(Call&, args::GetValidaRetirada);
kit::Variant GetCountProdRet(Call&, args::GetCountProdRet);
kit::Variant GetVdEvolEstq(Call&, args::GetVdEvolEstq);
kit::Variant GetVdQtPrevDifMov(Call&, args::GetVdQtPrevDifMov);
kit::Variant GetAtualEstoq(Call&, args::GetAtualEstoq);
kit::Variant DataSemiacabado(Call&, args::DataSemiacabado);
// Lot inheritance (inheritance.cpp)
kit::Variant GetHerancaLote(Call&, args::GetHerancaLote);
kit::Variant SetInsLotItRetEst(Call&, args::SetIns_LotItRetEst);
// Input substitution (substitution.cpp)
kit::Variant GetSubProd(Call&, args::getSubProd);
kit::Variant TrocaInsumo(Call&, args::trocaInsumo);
// Barcode reading (barcode.cpp)
kit::Variant SetGravaProd(Call&, args::setGravaProd);
kit::Variant GetProdCodBar(Call&, args::GetProdCodBar);
// Packaging and proportions (packaging.cpp)
kit::Variant GetEmbProporcional(Call&, args::getEmbProporcional);
kit::Variant RecalcQtEmbalagem(Call&, args::recalcQtEmbalagem);
kit::Variant GetMaxInsumo(Call&, args::getMaxInsumo);
kit::Variant GetCalculaInsumos(Call&, args::GetCalculaInsumos);

}  // namespace server::methods
