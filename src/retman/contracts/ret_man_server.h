#pragma once
// The methods of "ZUL47300.rdmRetMan" the screen calls, typed: one member per
// method of the wire contract (kit/rpc/contract.h), arguments in the contract's
// order. Each goes through its contract entry (arguments checked before the
// call, the answer's shape and packet fields after it) and returns the
// checked answer or loads it into the dataset it fills; none interprets more
// than the shape of the answer, which stays with the calling handler.
//
// A thin view over a RemoteModule; copyable, owns nothing. UI thread only.

#include <string>

#include "kit/data/dataset.h"
#include "kit/data/variant.h"
#include "retman/contracts/remote_module.h"

namespace retman::contracts {

class RetManServer {
 public:
  explicit RetManServer(const RemoteModule& module) : m_(module) {}
  const RemoteModule& module() const { return m_; }

  // Start-up and parameters.
  // [0] packet of cdsParamMaf, [1] the server's date-time.
  kit::Variant GetParamMaf(const std::string& filial) const;
  void GetParaman(kit::ClientDataSet& into, const std::string& filial) const;
  void getPermissao(kit::ClientDataSet& into, const std::string& operador, const std::string& permissao) const;
  // Not passed through the result check: a refusal reads as False.
  bool Utiliza_NmProd_Codificado(const std::string& operador) const;

  // Order filter and loading.
  void GetOrdemProd(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                    const std::string& sub_ord, const std::string& operador) const;
  // [0] cdsParamFilial, [1] cdsInsuPrev, [2] cdsEvolEstq, [3] cdsParamEstoque.
  kit::Variant GetParamFilial(const std::string& filial, const std::string& ord_prod, const std::string& sub_ord,
                              const std::string& produto, const std::string& proc_fabrica,
                              const std::string& plano_produ, const std::string& operador,
                              const std::string& id_ord_prod_con) const;
  void GetInsuPrev(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                   const std::string& sub_ord, const std::string& operador) const;

  // What moving to a planned input loads.
  void GetLotItRetiEst(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_ret_est,
                       const std::string& nr_seq_ret_prod, const std::string& produto,
                       const std::string& id_prod_piloto) const;
  void GetOrdProdPed(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                     const std::string& sub_ord, const std::string& produto) const;
  void GetVerifEvol(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_lanc_estq) const;

  // Marking planned inputs for the stock update.
  // The withdrawals and returns of one planned input (cdsExisRetDev).
  void GetExisRetDev(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_ret_est,
                     const std::string& nr_seq_ret_prod, const std::string& produto) const;
  // [0] the list with the server's marks (cdsInsuPrev), [1] how many it marked.
  kit::Variant MarcaItem(const kit::Variant& insu_prev, const std::string& proc_fabrica,
                         const std::string& produto) const;
  // The planned-input writes.
  // The next withdrawal number of the branch, read without the result check:
  // a refusal or an answer that is not a number throws BadAnswer naming it.
  std::string GetPrxRetiEsto(const std::string& filial) const;
  void GetSeqItemRetEst(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_ret_est,
                        const kit::DateTime& dt_ret_prod, const std::string& ord_prod, const std::string& etapa,
                        const std::string& cent_cust, const std::string& setor, const std::string& sub_ord,
                        const std::string& produto) const;
  void SetUp_RetiradaEsto(const std::string& cent_cust, const std::string& setor, const kit::DateTime& dt_ret_prod,
                          const std::string& filial, const std::string& nr_ret_est, const std::string& ord_prod,
                          const std::string& etapa) const;
  // [0] null, "ATU_BLOQ" or "OP_BLOQ"; [1] the name of the operator behind it.
  kit::Variant SetInsuPrev(const kit::Variant& delta, const std::string& campos_null) const;
  // "" when the lot items were proposed, else a message key or a message.
  std::string AtuRetirada(const std::string& plano_produ, const std::string& fili_proc, const std::string& produto,
                          const std::string& produto_op, const std::string& proc_fabrica, const std::string& etapa,
                          double qt_pre_ret_prod, const std::string& nr_ret_est, const std::string& nr_seq_ret_prod,
                          const std::string& operador, const std::string& id_prod_piloto,
                          const std::string& tipo_reti) const;
  // Lookups of the planned-input checks. GetProduto's second operator is
  // the lookup list's (empty: not sent).
  void GetEtapaProd(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                    const std::string& sub_ord, const std::string& etapa) const;
  void GetProduto(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                  const std::string& sub_ord, const std::string& arv_prod, const std::string& operador,
                  const std::string& operador_lista = "") const;
  void getVdTipoReti(kit::ClientDataSet& into, const std::string& tipo_reti) const;

  // Lot items and stock positions. Stock keys go as the caller gives them
  // ("" open, " " blank).
  void GetPesqEstMP(kit::ClientDataSet& into, const std::string& filial, const std::string& produto_op,
                    const std::string& plano_produ, const kit::DateTime& data, const std::string& almox,
                    const std::string& local, const std::string& lote, const std::string& sublote,
                    const std::string& produto, const std::string& id_prod_piloto) const;
  void GetPesqEstMPPlano(kit::ClientDataSet& into, const std::string& filial, const std::string& produto_op,
                         const std::string& plano_produ, const kit::DateTime& data, const std::string& almox,
                         const std::string& local, const std::string& lote, const std::string& sublote,
                         const std::string& produto, const std::string& id_prod_piloto) const;
  void GetPosiEstoqClie(kit::ClientDataSet& into, const std::string& filial, const std::string& produto,
                        const std::string& cliente) const;
  void GetPesqLoteRet(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                      const std::string& sub_ord, const std::string& produto, const std::string& almox,
                      const std::string& local, const std::string& lote, const std::string& sublote) const;
  // Loaded without the result check: a refused call empties the list.
  void GetProdFili(kit::ClientDataSet& into, const std::string& filial, const std::string& produto) const;
  void GetVerifSubLote(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                       const std::string& sub_ord) const;
  void getTeorLote(kit::ClientDataSet& into, const std::string& filial, const std::string& lote,
                   const std::string& sublote, const std::string& produto) const;
  void Vd_QuantRet(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                   const std::string& sub_ord, const std::string& produto, const std::string& almox,
                   const std::string& local, const std::string& lote, const std::string& sublote) const;
  void Vd_QuantDev(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_ret_est,
                   const std::string& produto, const std::string& lote, const std::string& sublote) const;
  void GetMovePerda(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_ret_est,
                    const std::string& nr_seq_ret_prod) const;
  // Read as it came: "" allowed, else a key or a message (a refused call
  // gives its message).
  std::string Verifica_Acesso(const std::string& filial, const std::string& operador, const std::string& almox,
                              const std::string& local) const;
  void GetSeqRetLote(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_ret_est,
                     const std::string& nr_seq_ret_prod, const std::string& produto, const std::string& lote,
                     const std::string& sublote, const std::string& almox, const std::string& local,
                     const std::string& tipo) const;
  void GetPK_Retirada(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_ret_est,
                      const std::string& nr_seq_ret_prod, const std::string& produto, const std::string& lote,
                      const std::string& sublote, const std::string& almox, const std::string& local,
                      const std::string& tipo, const std::string& nr_seq_ret_lote) const;
  // Loaded without the result check: a refused call empties the list.
  void GetEstoque(kit::ClientDataSet& into, const std::string& produto, const std::string& lote,
                  const std::string& filial, const std::string& almox, const std::string& local,
                  const kit::DateTime& data) const;
  // The five-element answer: [0] lot items, [1] lot information or null,
  // [2] refusal or null, [3] lock key or null, [4] operator name.
  kit::Variant SetLotItRetiEst(const kit::Variant& delta, const std::string& filial, const std::string& nr_ret_est,
                               const std::string& nr_seq_ret_prod, const std::string& produto,
                               const std::string& lote, const std::string& sublote, const std::string& ord_sub_ord,
                               const std::string& tipo, double qt_ret_prod, const std::string& id_prod_piloto,
                               const std::string& operador, const kit::DateTime& dt_servidor) const;

  // Order release and the lot-item hold.
  void DelMoviPesagem(const std::string& filial, const std::string& ord_prod, const std::string& sub_ord,
                      const std::string& operador) const;
  void LiberaRetiradaOp(const std::string& filial, const std::string& nr_ret_est, const std::string& ord_prod,
                        const std::string& sub_ord, const std::string& operador) const;
  kit::Variant SetAcaoRetiradaOp(const std::string& filial, const std::string& nr_ret_est,
                                 const std::string& ord_prod, const std::string& sub_ord,
                                 const std::string& produto, const std::string& operador,
                                 const std::string& acao) const;

  // The stock evolution.
  void GetItLanctoEst(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_lanc_estq,
                      const std::string& operador) const;
  // The answer rows of one item: none when evolved, else CDERRO says why.
  void SetUpItLancEst(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_lanc_estq,
                      const std::string& nr_sequ_item, const std::string& filial_filtro,
                      const std::string& prod_movi, const kit::DateTime& inicio, const kit::DateTime& fim,
                      const std::string& id_perm_est_neg) const;
  void GetEvolEstq(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                   const std::string& sub_ord) const;
  // The launch-date change: "OK" (or empty), a date-window key, or an error text.
  std::string SetDtLanc(const kit::Variant& insu_prev, const kit::DateTime& data, const std::string& filial) const;
  // The product consultation.
  void GetProdCompl(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                    const std::string& sub_ord, const std::string& operador) const;
  // [0] the positions (cdsPosiEstoq), [1] their total (cdsTotPosEstoq).
  kit::Variant GetPosiEstoq(const std::string& filial, const std::string& produto,
                            const std::string& produto_op) const;

  // Stock update.
  // [0] null, "OP_BLOQ", "ATU_BLOQ" or "OK", [1] the operator to name.
  kit::Variant GetValidaRetirada(const std::string& filial, const std::string& nr_ret_est,
                                 const std::string& ord_prod, const std::string& sub_ord,
                                 const kit::Variant& insu_prev) const;
  void GetCountProdRet(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                       const std::string& sub_ord) const;
  void GetVdEvolEstq(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                     const std::string& sub_ord) const;
  bool GetVdQtPrevDifMov(const std::string& filial, const std::string& nr_ret_est, const std::string& produto,
                         const std::string& nr_seq_ret_prod) const;
  // [0] cdsLogErro or null, [1] cdsProdEstIrreg or null, [2] cdsInsuPrev,
  // [3] cdsIrregEst or null, [4] cdsProdIrreg or null. The texts are the
  // catalogue's, in the contract's order.
  kit::Variant GetAtualEstoq(const std::string& fili_proc, const std::string& ds_lanc, const kit::Variant& insu_prev,
                             const std::string& ord_prod, const std::string& sub_ord, const std::string& qt_mov_qt_ret,
                             const std::string& produto, const std::string& data, const std::string& lote,
                             const std::string& analise, const std::string& ana_prod, const std::string& n_lib,
                             const std::string& operador, const std::string& devolu_retirada,
                             const std::string& insp_pen, const std::string& nao_permitida,
                             const std::string& lotes) const;
  void DataSemiacabado(const std::string& ord_prod, const std::string& sub_ord, const std::string& fili_proc,
                       const std::string& produto_op, const std::string& proc_fabrica,
                       const std::string& produto) const;

  // Lot inheritance: the order's inheritable lots (cdsHerancaLote), and one
  // lot item of an inherited lot written to the server (result check only).
  void GetHerancaLote(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                      const std::string& sub_ord) const;
  void SetIns_LotItRetEst(const std::string& filial, const std::string& nr_ret_est,
                          const std::string& nr_seq_ret_prod, const std::string& produto, const std::string& almox,
                          const std::string& local, const std::string& lote, const std::string& sublote,
                          const std::string& tipo, double qt_ret_prod, double qt_rej_ret_prod,
                          double qt_ret_liq_prod, const kit::DateTime& dt_lanc) const;
  // Input substitution: the product's substitutes (cdsProdSub), and the
  // input replaced by the marked ones (result check only).
  void getSubProd(kit::ClientDataSet& into, const std::string& produto, const std::string& operador) const;
  void trocaInsumo(const kit::Variant& prod_sub, const std::string& produto, const std::string& fili_proc,
                   const std::string& nr_ret_est, const std::string& nr_seq_ret_prod, double qt_pre_ret_prod,
                   const kit::DateTime& dt_ret_prod, const std::string& tipo_reti, const std::string& ord_prod,
                   const std::string& sub_ord, const std::string& etapa, const std::string& proc_fabrica) const;
  // The barcode reading: the accepted readings of `leitura` written as lot
  // items; the lot items of the planned input named loaded into `into`.
  void setGravaProd(kit::ClientDataSet& into, const kit::Variant& leitura, const std::string& ord_prod,
                    const std::string& sub_ord, const std::string& nr_ret_est, const std::string& nr_seq_ret_prod,
                    const std::string& produto, const std::string& filial, const std::string& id_prod_piloto,
                    const std::string& operador) const;
  // Packaging and proportions: [0] cdsEmbPropor, [1] cdsQtInsumo; the
  // packaging quantity stored (result check only); the total the shares
  // divide (cdsMaxQtInsumo); the order's inputs redone (result check only).
  kit::Variant getEmbProporcional(const std::string& filial, const std::string& produto,
                                  const std::string& proc_fabrica, const std::string& insumo) const;
  void recalcQtEmbalagem(const std::string& produto, const std::string& fili_proc, const std::string& nr_ret_est,
                         const std::string& nr_seq_ret_prod, double quantidade, const std::string& lote,
                         const std::string& sublote, const std::string& tipo,
                         const std::string& nr_seq_ret_lote) const;
  void getMaxInsumo(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                    const std::string& sub_ord) const;
  void GetCalculaInsumos(const std::string& filial, const std::string& ord_prod, const std::string& sub_ord,
                         const std::string& produto, const std::string& proc_fabrica, const std::string& plano,
                         const std::string& operador, const std::string& id_ord_prod_con) const;

 private:
  const RemoteModule& m_;
};

}  // namespace retman::contracts
