#include "retman/contracts/ret_man_server.h"

namespace retman::contracts {

using kit::Variant;

Variant RetManServer::GetParamMaf(const std::string& filial) const {
  return m_.Call("GetParamMaf", {filial});
}

void RetManServer::GetParaman(kit::ClientDataSet& into, const std::string& filial) const {
  m_.Load(into, "GetParaman", {filial});
}

void RetManServer::getPermissao(kit::ClientDataSet& into, const std::string& operador,
                                const std::string& permissao) const {
  m_.Load(into, "getPermissao", {operador, permissao});
}

bool RetManServer::Utiliza_NmProd_Codificado(const std::string& operador) const {
  kit::ServerResult r = m_.CallRaw("Utiliza_NmProd_Codificado", {operador});
  return r.ok() && r.value.AsBoolean();
}

void RetManServer::GetOrdemProd(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                                const std::string& sub_ord, const std::string& operador) const {
  m_.Load(into, "GetOrdemProd", {filial, ord_prod, sub_ord, operador});
}

Variant RetManServer::GetParamFilial(const std::string& filial, const std::string& ord_prod,
                                     const std::string& sub_ord, const std::string& produto,
                                     const std::string& proc_fabrica, const std::string& plano_produ,
                                     const std::string& operador, const std::string& id_ord_prod_con) const {
  return m_.Call("GetParamFilial",
                 {filial, ord_prod, sub_ord, produto, proc_fabrica, plano_produ, operador, id_ord_prod_con});
}

void RetManServer::GetInsuPrev(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                               const std::string& sub_ord, const std::string& operador) const {
  m_.Load(into, "GetInsuPrev", {filial, ord_prod, sub_ord, operador});
}

void RetManServer::GetLotItRetiEst(kit::ClientDataSet& into, const std::string& filial,
                                   const std::string& nr_ret_est, const std::string& nr_seq_ret_prod,
                                   const std::string& produto, const std::string& id_prod_piloto) const {
  m_.Load(into, "GetLotItRetiEst", {filial, nr_ret_est, nr_seq_ret_prod, produto, id_prod_piloto});
}

void RetManServer::GetOrdProdPed(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                                 const std::string& sub_ord, const std::string& produto) const {
  m_.Load(into, "GetOrdProdPed", {filial, ord_prod, sub_ord, produto});
}

void RetManServer::GetVerifEvol(kit::ClientDataSet& into, const std::string& filial,
                                const std::string& nr_lanc_estq) const {
  m_.Load(into, "GetVerifEvol", {filial, nr_lanc_estq});
}

void RetManServer::GetExisRetDev(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_ret_est,
                                 const std::string& nr_seq_ret_prod, const std::string& produto) const {
  m_.Load(into, "GetExisRetDev", {filial, nr_ret_est, nr_seq_ret_prod, produto});
}

Variant RetManServer::MarcaItem(const Variant& insu_prev, const std::string& proc_fabrica,
                                const std::string& produto) const {
  return m_.Call("MarcaItem", {insu_prev, proc_fabrica, produto});
}

// The planned-input writes.

std::string RetManServer::GetPrxRetiEsto(const std::string& filial) const {
  kit::ServerResult r = m_.CallRaw("GetPrxRetiEsto", {filial});
  if (!r.ok()) throw BadAnswer("GetPrxRetiEsto: " + r.error->message);
  const std::string number = r.value.IsNull() ? std::string() : r.value.AsString();
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
    throw BadAnswer("GetPrxRetiEsto: o servidor não devolveu um número de retirada (\"" + number + "\")");
  return number;
}

void RetManServer::GetSeqItemRetEst(kit::ClientDataSet& into, const std::string& filial,
                                    const std::string& nr_ret_est, const kit::DateTime& dt_ret_prod,
                                    const std::string& ord_prod, const std::string& etapa,
                                    const std::string& cent_cust, const std::string& setor,
                                    const std::string& sub_ord, const std::string& produto) const {
  m_.Load(into, "GetSeqItemRetEst",
          {filial, nr_ret_est, dt_ret_prod, ord_prod, etapa, cent_cust, setor, sub_ord, produto});
}

void RetManServer::SetUp_RetiradaEsto(const std::string& cent_cust, const std::string& setor,
                                      const kit::DateTime& dt_ret_prod, const std::string& filial,
                                      const std::string& nr_ret_est, const std::string& ord_prod,
                                      const std::string& etapa) const {
  m_.Call("SetUp_RetiradaEsto", {cent_cust, setor, dt_ret_prod, filial, nr_ret_est, ord_prod, etapa});
}

Variant RetManServer::SetInsuPrev(const Variant& delta, const std::string& campos_null) const {
  return m_.Call("SetInsuPrev", {delta, campos_null});
}

std::string RetManServer::AtuRetirada(const std::string& plano_produ, const std::string& fili_proc,
                                      const std::string& produto, const std::string& produto_op,
                                      const std::string& proc_fabrica, const std::string& etapa,
                                      double qt_pre_ret_prod, const std::string& nr_ret_est,
                                      const std::string& nr_seq_ret_prod, const std::string& operador,
                                      const std::string& id_prod_piloto, const std::string& tipo_reti) const {
  Variant v = m_.Call("AtuRetirada", {plano_produ, fili_proc, produto, produto_op, proc_fabrica, etapa,
                                      qt_pre_ret_prod, nr_ret_est, nr_seq_ret_prod, operador, id_prod_piloto,
                                      tipo_reti});
  return v.IsNull() ? std::string() : v.AsString();
}

void RetManServer::GetEtapaProd(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                                const std::string& sub_ord, const std::string& etapa) const {
  m_.Load(into, "GetEtapaProd", {filial, ord_prod, sub_ord, etapa});
}

void RetManServer::GetProduto(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                              const std::string& sub_ord, const std::string& arv_prod, const std::string& operador,
                              const std::string& operador_lista) const {
  if (operador_lista.empty())
    m_.Load(into, "GetProduto", {filial, ord_prod, sub_ord, arv_prod, operador});
  else
    m_.Load(into, "GetProduto", {filial, ord_prod, sub_ord, arv_prod, operador, operador_lista});
}

void RetManServer::getVdTipoReti(kit::ClientDataSet& into, const std::string& tipo_reti) const {
  m_.Load(into, "getVdTipoReti", {tipo_reti});
}

void RetManServer::DelMoviPesagem(const std::string& filial, const std::string& ord_prod,
                                  const std::string& sub_ord, const std::string& operador) const {
  m_.Call("DelMoviPesagem", {filial, ord_prod, sub_ord, operador});
}

void RetManServer::LiberaRetiradaOp(const std::string& filial, const std::string& nr_ret_est,
                                    const std::string& ord_prod, const std::string& sub_ord,
                                    const std::string& operador) const {
  m_.Call("LiberaRetiradaOp", {filial, nr_ret_est, ord_prod, sub_ord, operador});
}

Variant RetManServer::SetAcaoRetiradaOp(const std::string& filial, const std::string& nr_ret_est,
                                        const std::string& ord_prod, const std::string& sub_ord,
                                        const std::string& produto, const std::string& operador,
                                        const std::string& acao) const {
  return m_.Call("SetAcaoRetiradaOp", {filial, nr_ret_est, ord_prod, sub_ord, produto, operador, acao});
}

}  // namespace retman::contracts
