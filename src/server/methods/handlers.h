#pragma once
// One handler per remote method of the wire contract (kit/rpc/contract.h),
// bound to its entry by name in service/dispatch.cpp.
// Each starts with a trace line and runs inside the call's transaction.

#include "kit/data/variant.h"
#include "server/service/call.h"

namespace server::methods {

// Parameters and operators (params.cpp, operators.cpp)
kit::Variant GetParamMaf(Call&);
kit::Variant GetParaman(Call&);
kit::Variant GetParamFilial(Call&);
kit::Variant GetPermissao(Call&);
kit::Variant UtilizaNmProdCodificado(Call&);
kit::Variant GetOperador(Call&);
kit::Variant VerificaSenha(Call&);

// Orders and planned inputs (orders.cpp)
kit::Variant GetOrdemProd(Call&);
kit::Variant GetInsuPrev(Call&);
kit::Variant GetLotItRetiEst(Call&);
kit::Variant GetOrdProdPed(Call&);
kit::Variant GetVerifEvol(Call&);
kit::Variant GetEtapaProd(Call&);
kit::Variant GetProduto(Call&);
kit::Variant DelMoviPesagem(Call&);

// Marking planned inputs for the stock update (marking.cpp)
kit::Variant GetExisRetDev(Call&);
kit::Variant MarcaItem(Call&);
// The planned-input writes (planned_inputs.cpp)
kit::Variant GetPrxRetiEsto(Call&);
kit::Variant GetSeqItemRetEst(Call&);
kit::Variant SetUpRetiradaEsto(Call&);
kit::Variant SetInsuPrev(Call&);
kit::Variant AtuRetirada(Call&);
// Withdrawal types (withdrawal_types.cpp)
kit::Variant GetVdTipoReti(Call&);

// Order edit lock (locks.cpp)
kit::Variant SetAcaoRetiradaOp(Call&);
kit::Variant LiberaRetiradaOp(Call&);

// Lot items and stock positions (stock_positions.cpp, lot_items.cpp)
kit::Variant GetPesqEstMP(Call&);
kit::Variant GetPesqEstMPPlano(Call&);
kit::Variant GetPosiEstoqClie(Call&);
kit::Variant GetPesqLoteRet(Call&);
kit::Variant GetProdFili(Call&);
kit::Variant GetVerifSubLote(Call&);
kit::Variant GetTeorLote(Call&);
kit::Variant VdQuantRet(Call&);
kit::Variant VdQuantDev(Call&);
kit::Variant GetMovePerda(Call&);
kit::Variant VerificaAcesso(Call&);
kit::Variant GetSeqRetLote(Call&);
kit::Variant GetPKRetirada(Call&);
kit::Variant GetEstoque(Call&);
kit::Variant SetLotItRetiEst(Call&);

// Stock evolution (evolution.cpp); launch-date change and product
// consultation (stock_tools.cpp)
kit::Variant GetItLanctoEst(Call&);
kit::Variant SetUpItLancEst(Call&);
kit::Variant GetEvolEstq(Call&);
kit::Variant SetDtLanc(Call&);
kit::Variant GetProdCompl(Call&);
kit::Variant GetPosiEstoq(Call&);

// Stock module (stock_module.cpp)
kit::Variant GetParametrosCodBar(Call&);
kit::Variant ArredondParametrizado(Call&);

// Authorisation module (authorize.cpp)
kit::Variant Autoriza(Call&);

// Stock update (stock_update.cpp)
kit::Variant GetValidaRetirada(Call&);
kit::Variant GetCountProdRet(Call&);
kit::Variant GetVdEvolEstq(Call&);
kit::Variant GetVdQtPrevDifMov(Call&);
kit::Variant GetAtualEstoq(Call&);
kit::Variant DataSemiacabado(Call&);
// Lot inheritance (inheritance.cpp)
kit::Variant GetHerancaLote(Call&);
kit::Variant SetInsLotItRetEst(Call&);
// Input substitution (substitution.cpp)
kit::Variant GetSubProd(Call&);
kit::Variant TrocaInsumo(Call&);
// Barcode reading (barcode.cpp)
kit::Variant SetGravaProd(Call&);
kit::Variant GetProdCodBar(Call&);
// Packaging and proportions (packaging.cpp)
kit::Variant GetEmbProporcional(Call&);
kit::Variant RecalcQtEmbalagem(Call&);
kit::Variant GetMaxInsumo(Call&);
kit::Variant GetCalculaInsumos(Call&);

}  // namespace server::methods
