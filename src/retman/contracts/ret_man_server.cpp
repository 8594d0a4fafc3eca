/*
 * Turns typed calls into the positional argument lists of the remote methods with the same names,
 * and decides how each answer is treated. Load replaces a dataset with the returned packet, Call
 * yields or drops a checked value, and CallRaw leaves a failure to be handled here. The order
 * inside each pair of braces is what the server receives, and as the arguments are largely
 * strings, a check of number and type cannot tell two swapped ones apart. The methods keep nothing
 * between calls; results go to `into` or to the return value.
 */
#include "retman/contracts/ret_man_server.h"

namespace retman::contracts {

using kit::Variant;

// The checked value goes back as it came, and reading its layout is left to the caller. A failed
// result does not return from here, because the result check inside Call throws.
Variant RetManServer::GetParamMaf(const std::string& filial) const {
  return m_.Call("GetParamMaf", {filial});
}

// On success the whole content of `into` is replaced, so rows and edits held there before are
// gone. On a server error, or a packet lacking a field, the exception leaves before SetData runs
// and `into` keeps its old rows.
void RetManServer::GetParaman(kit::ClientDataSet& into, const std::string& filial) const {
  m_.Load(into, "GetParaman", {filial});
}

// The answer is a set of rows, not a yes or no. A normal return says only that the query was
// answered, so the caller has to read the dataset before it decides anything.
void RetManServer::getPermissao(kit::ClientDataSet& into, const std::string& operador,
                                const std::string& permissao) const {
  m_.Load(into, "getPermissao", {operador, permissao});
}

bool RetManServer::Utiliza_NmProd_Codificado(const std::string& operador) const {
  // CallRaw skips the result check, so a server error raises no message and simply counts as
  // false. Arguments outside the contract still throw BadCall.
  kit::ServerResult r = m_.CallRaw("Utiliza_NmProd_Codificado", {operador});
  // ok() is tested first because the value is read only from a successful result.
  return r.ok() && r.value.AsBoolean();
}

// Takes the same four arguments in the same order as GetInsuPrev and GetProdCompl, so only the
// method name decides which packet comes back.
void RetManServer::GetOrdemProd(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                                const std::string& sub_ord, const std::string& operador) const {
  m_.Load(into, "GetOrdemProd", {filial, ord_prod, sub_ord, operador});
}

// Eight strings in a row, where the compiler cannot notice two that a caller has swapped. The
// order is the same as in GetCalculaInsumos, so a change to one list is worth comparing with the
// other.
Variant RetManServer::GetParamFilial(const std::string& filial, const std::string& ord_prod,
                                     const std::string& sub_ord, const std::string& produto,
                                     const std::string& proc_fabrica, const std::string& plano_produ,
                                     const std::string& operador, const std::string& id_ord_prod_con) const {
  return m_.Call("GetParamFilial",
                 {filial, ord_prod, sub_ord, produto, proc_fabrica, plano_produ, operador, id_ord_prod_con});
}

// The name of the dataset passed in matters: LoadPacket asks the contract for a layout under
// into.Name(), and that layout decides which fields the packet must contain.
void RetManServer::GetInsuPrev(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                               const std::string& sub_ord, const std::string& operador) const {
  m_.Load(into, "GetInsuPrev", {filial, ord_prod, sub_ord, operador});
}

// The withdrawal number and its sequence travel as strings, in the form GetPrxRetiEsto returns the
// number. Nothing here converts them, so a value such as "007" keeps its leading zeros.
void RetManServer::GetLotItRetiEst(kit::ClientDataSet& into, const std::string& filial,
                                   const std::string& nr_ret_est, const std::string& nr_seq_ret_prod,
                                   const std::string& produto, const std::string& id_prod_piloto) const {
  m_.Load(into, "GetLotItRetiEst", {filial, nr_ret_est, nr_seq_ret_prod, produto, id_prod_piloto});
}

void RetManServer::GetOrdProdPed(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                                 const std::string& sub_ord, const std::string& produto) const {
  m_.Load(into, "GetOrdProdPed", {filial, ord_prod, sub_ord, produto});
}

// Keyed by filial and nr_lanc_estq, while GetVdEvolEstq asks by order and sub-order; neither key
// can stand in for the other.
void RetManServer::GetVerifEvol(kit::ClientDataSet& into, const std::string& filial,
                                const std::string& nr_lanc_estq) const {
  m_.Load(into, "GetVerifEvol", {filial, nr_lanc_estq});
}

// Uses the key of GetLotItRetiEst without id_prod_piloto.
void RetManServer::GetExisRetDev(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_ret_est,
                                 const std::string& nr_seq_ret_prod, const std::string& produto) const {
  m_.Load(into, "GetExisRetDev", {filial, nr_ret_est, nr_seq_ret_prod, produto});
}

// No dataset is touched here. The caller passes insu_prev by value of its content and gets a new
// value back, so its own rows stay as they were until it applies the answer.
Variant RetManServer::MarcaItem(const Variant& insu_prev, const std::string& proc_fabrica,
                                const std::string& produto) const {
  return m_.Call("MarcaItem", {insu_prev, proc_fabrica, produto});
}

// The planned-input writes.

std::string RetManServer::GetPrxRetiEsto(const std::string& filial) const {
  // CallRaw is used so that a failure becomes a BadAnswer carrying the server's message instead of
  // passing through the result check. The caller therefore has to catch or report that exception
  // itself.
  kit::ServerResult r = m_.CallRaw("GetPrxRetiEsto", {filial});
  if (!r.ok()) throw BadAnswer("GetPrxRetiEsto: " + r.error->message);
  // A null becomes an empty string, so the test below rejects both with the same message.
  const std::string number = r.value.IsNull() ? std::string() : r.value.AsString();
  // Accepts decimal digits alone: "1042" passes, while "", " 1042", "-5" and "10.0" throw. The
  // number stays text, so its length cannot overflow an integer type, and leading zeros are kept.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
    throw BadAnswer("GetPrxRetiEsto: o servidor não devolveu um número de retirada (\"" + number + "\")");
  return number;
}

// sub_ord stands after setor here, not next to ord_prod as in GetOrdemProd, and the date comes
// third. Copying the argument order of another call would send the values to the wrong positions.
void RetManServer::GetSeqItemRetEst(kit::ClientDataSet& into, const std::string& filial,
                                    const std::string& nr_ret_est, const kit::DateTime& dt_ret_prod,
                                    const std::string& ord_prod, const std::string& etapa,
                                    const std::string& cent_cust, const std::string& setor,
                                    const std::string& sub_ord, const std::string& produto) const {
  m_.Load(into, "GetSeqItemRetEst",
          {filial, nr_ret_est, dt_ret_prod, ord_prod, etapa, cent_cust, setor, sub_ord, produto});
}

// cent_cust, setor and the date lead, and filial comes only fourth, unlike the calls that begin
// with it. The answer is dropped, but a failure is still noticed because Call throws.
void RetManServer::SetUp_RetiradaEsto(const std::string& cent_cust, const std::string& setor,
                                      const kit::DateTime& dt_ret_prod, const std::string& filial,
                                      const std::string& nr_ret_est, const std::string& ord_prod,
                                      const std::string& etapa) const {
  m_.Call("SetUp_RetiradaEsto", {cent_cust, setor, dt_ret_prod, filial, nr_ret_est, ord_prod, etapa});
}

// Returns the server's checked answer and does nothing else with the delta. Clearing or merging
// the pending changes in the dataset it came from remains the caller's step, to be taken only
// after this returns normally.
Variant RetManServer::SetInsuPrev(const Variant& delta, const std::string& campos_null) const {
  return m_.Call("SetInsuPrev", {delta, campos_null});
}

// qt_pre_ret_prod goes as a double between strings, so no decimal separator or text format is
// involved. Both produto and produto_op are plain strings side by side, and their order has to be
// kept.
std::string RetManServer::AtuRetirada(const std::string& plano_produ, const std::string& fili_proc,
                                      const std::string& produto, const std::string& produto_op,
                                      const std::string& proc_fabrica, const std::string& etapa,
                                      double qt_pre_ret_prod, const std::string& nr_ret_est,
                                      const std::string& nr_seq_ret_prod, const std::string& operador,
                                      const std::string& id_prod_piloto, const std::string& tipo_reti) const {
  Variant v = m_.Call("AtuRetirada", {plano_produ, fili_proc, produto, produto_op, proc_fabrica, etapa,
                                      qt_pre_ret_prod, nr_ret_est, nr_seq_ret_prod, operador, id_prod_piloto,
                                      tipo_reti});
  // Null and empty text both come back as an empty string, so callers need a single test. A server
  // error does not reach this line, since Call has already thrown.
  return v.IsNull() ? std::string() : v.AsString();
}

// The first three arguments are the order key used by GetOrdemProd; etapa takes the place that
// operador has there, and both are strings.
void RetManServer::GetEtapaProd(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                                const std::string& sub_ord, const std::string& etapa) const {
  m_.Load(into, "GetEtapaProd", {filial, ord_prod, sub_ord, etapa});
}

void RetManServer::GetProduto(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                              const std::string& sub_ord, const std::string& arv_prod, const std::string& operador,
                              const std::string& operador_lista) const {
  // Without operador_lista the call has five arguments, not six with an empty last one. The
  // contract's argument check sees two different counts, so its entry for GetProduto has to allow
  // both.
  if (operador_lista.empty())
    m_.Load(into, "GetProduto", {filial, ord_prod, sub_ord, arv_prod, operador});
  else
    m_.Load(into, "GetProduto", {filial, ord_prod, sub_ord, arv_prod, operador, operador_lista});
}

void RetManServer::getVdTipoReti(kit::ClientDataSet& into, const std::string& tipo_reti) const {
  m_.Load(into, "getVdTipoReti", {tipo_reti});
}

// A normal return means the server accepted the call; its answer is discarded. No dataset is
// refreshed here, so a caller that shows the affected rows has to load them again.
void RetManServer::DelMoviPesagem(const std::string& filial, const std::string& ord_prod,
                                  const std::string& sub_ord, const std::string& operador) const {
  m_.Call("DelMoviPesagem", {filial, ord_prod, sub_ord, operador});
}

// Shares its first four arguments with SetAcaoRetiradaOp, but operador follows them directly, and
// the answer is dropped.
void RetManServer::LiberaRetiradaOp(const std::string& filial, const std::string& nr_ret_est,
                                    const std::string& ord_prod, const std::string& sub_ord,
                                    const std::string& operador) const {
  m_.Call("LiberaRetiradaOp", {filial, nr_ret_est, ord_prod, sub_ord, operador});
}

// After the four arguments shared with LiberaRetiradaOp, produto comes before operador and acao
// closes the list. The answer is handed back, so whatever the server says in it is for the caller
// to examine.
Variant RetManServer::SetAcaoRetiradaOp(const std::string& filial, const std::string& nr_ret_est,
                                        const std::string& ord_prod, const std::string& sub_ord,
                                        const std::string& produto, const std::string& operador,
                                        const std::string& acao) const {
  return m_.Call("SetAcaoRetiradaOp", {filial, nr_ret_est, ord_prod, sub_ord, produto, operador, acao});
}

// Lot items and stock positions.

void RetManServer::GetPesqEstMP(kit::ClientDataSet& into, const std::string& filial, const std::string& produto_op,
                                const std::string& plano_produ, const kit::DateTime& data, const std::string& almox,
                                const std::string& local, const std::string& lote, const std::string& sublote,
                                const std::string& produto, const std::string& id_prod_piloto) const {
  // The ten arguments and their order are those of GetPesqEstMPPlano, and the two should change
  // together. produto_op is second and produto ninth; both are strings, so exchanging them would
  // compile without complaint.
  m_.Load(into, "GetPesqEstMP",
          {filial, produto_op, plano_produ, data, almox, local, lote, sublote, produto, id_prod_piloto});
}

void RetManServer::GetPesqEstMPPlano(kit::ClientDataSet& into, const std::string& filial,
                                     const std::string& produto_op, const std::string& plano_produ,
                                     const kit::DateTime& data, const std::string& almox, const std::string& local,
                                     const std::string& lote, const std::string& sublote, const std::string& produto,
                                     const std::string& id_prod_piloto) const {
  // Differs from GetPesqEstMP in the method name alone. A caller can switch between the two with
  // the same values, but the packet is compared with the layout of the method actually called.
  m_.Load(into, "GetPesqEstMPPlano",
          {filial, produto_op, plano_produ, data, almox, local, lote, sublote, produto, id_prod_piloto});
}

// Loads a packet, whereas GetPosiEstoq returns a bare value and takes produto_op, not cliente, as
// its third argument.
void RetManServer::GetPosiEstoqClie(kit::ClientDataSet& into, const std::string& filial, const std::string& produto,
                                    const std::string& cliente) const {
  m_.Load(into, "GetPosiEstoqClie", {filial, produto, cliente});
}

// Same eight arguments as Vd_QuantRet, with almox and local before lote and sublote. GetSeqRetLote
// has these two pairs the other way round.
void RetManServer::GetPesqLoteRet(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                                  const std::string& sub_ord, const std::string& produto, const std::string& almox,
                                  const std::string& local, const std::string& lote,
                                  const std::string& sublote) const {
  m_.Load(into, "GetPesqLoteRet", {filial, ord_prod, sub_ord, produto, almox, local, lote, sublote});
}

namespace {

// The few lists read without the result check: a refusal leaves them empty.
void LoadUnchecked(const RemoteModule& m, kit::ClientDataSet& into, std::string_view method,
                   kit::Variant::Array args) {
  // Only the result check is left out. The arguments are still compared with the contract, and a
  // mismatch throws BadCall before anything is sent.
  kit::ServerResult r = m.CallRaw(method, std::move(args));
  // A successful answer that is not a packet is treated like a refusal. A real packet still passes
  // through LoadPacket, so a missing field throws BadAnswer even on this lenient path.
  if (r.ok() && r.value.IsPacket()) {
    LoadPacket(into, r.value, method);
    return;
  }
  // Removes rows left from an earlier query, which the caller could otherwise take for the current
  // answer. A dataset that was not open stays closed, so callers cannot count on it being active
  // after a refusal.
  if (into.Active()) into.EmptyDataSet();
}

}  // namespace

// An empty dataset can mean that nothing was found or that the server refused. The two look the
// same to the caller, and no message is shown.
void RetManServer::GetProdFili(kit::ClientDataSet& into, const std::string& filial,
                               const std::string& produto) const {
  LoadUnchecked(m_, into, "GetProdFili", {filial, produto});
}

// The key of filial, order and sub-order is shared with GetEvolEstq, GetCountProdRet,
// GetVdEvolEstq, GetHerancaLote and getMaxInsumo. Unlike GetProdFili above, a refusal here throws.
void RetManServer::GetVerifSubLote(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                                   const std::string& sub_ord) const {
  m_.Load(into, "GetVerifSubLote", {filial, ord_prod, sub_ord});
}

// lote and sublote come before produto, the reverse of Vd_QuantDev, where produto precedes them.
void RetManServer::getTeorLote(kit::ClientDataSet& into, const std::string& filial, const std::string& lote,
                               const std::string& sublote, const std::string& produto) const {
  m_.Load(into, "getTeorLote", {filial, lote, sublote, produto});
}

void RetManServer::Vd_QuantRet(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                               const std::string& sub_ord, const std::string& produto, const std::string& almox,
                               const std::string& local, const std::string& lote, const std::string& sublote) const {
  m_.Load(into, "Vd_QuantRet", {filial, ord_prod, sub_ord, produto, almox, local, lote, sublote});
}

// Asks by withdrawal number, while Vd_QuantRet asks by order and sub-order and also names almox
// and local.
void RetManServer::Vd_QuantDev(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_ret_est,
                               const std::string& produto, const std::string& lote,
                               const std::string& sublote) const {
  m_.Load(into, "Vd_QuantDev", {filial, nr_ret_est, produto, lote, sublote});
}

void RetManServer::GetMovePerda(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_ret_est,
                                const std::string& nr_seq_ret_prod) const {
  m_.Load(into, "GetMovePerda", {filial, nr_ret_est, nr_seq_ret_prod});
}

std::string RetManServer::Verifica_Acesso(const std::string& filial, const std::string& operador,
                                          const std::string& almox, const std::string& local) const {
  // Read raw so that a server error turns into the returned text instead of stopping the
  // operation.
  kit::ServerResult r = m_.CallRaw("Verifica_Acesso", {filial, operador, almox, local});
  // The error message and an ordinary text answer come back through the same string, so the caller
  // can show either but cannot tell which of them it got.
  if (!r.ok()) return r.error->message;
  // A null answer becomes an empty string, which spares the caller a separate null test.
  return r.value.IsNull() ? std::string() : r.value.AsString();
}

// The nine arguments here are the first nine of GetPK_Retirada, in the same order, with lote and
// sublote ahead of almox and local.
void RetManServer::GetSeqRetLote(kit::ClientDataSet& into, const std::string& filial, const std::string& nr_ret_est,
                                 const std::string& nr_seq_ret_prod, const std::string& produto,
                                 const std::string& lote, const std::string& sublote, const std::string& almox,
                                 const std::string& local, const std::string& tipo) const {
  m_.Load(into, "GetSeqRetLote", {filial, nr_ret_est, nr_seq_ret_prod, produto, lote, sublote, almox, local, tipo});
}

// Adds nr_seq_ret_lote as a tenth argument to the key of GetSeqRetLote, which narrows the request
// to one sequence within the lot.
void RetManServer::GetPK_Retirada(kit::ClientDataSet& into, const std::string& filial,
                                  const std::string& nr_ret_est, const std::string& nr_seq_ret_prod,
                                  const std::string& produto, const std::string& lote, const std::string& sublote,
                                  const std::string& almox, const std::string& local, const std::string& tipo,
                                  const std::string& nr_seq_ret_lote) const {
  m_.Load(into, "GetPK_Retirada",
          {filial, nr_ret_est, nr_seq_ret_prod, produto, lote, sublote, almox, local, tipo, nr_seq_ret_lote});
}

// produto and lote come first and filial third. As the result check is skipped, having no rows
// does not prove there is no stock: a refused call leaves the dataset just as empty.
void RetManServer::GetEstoque(kit::ClientDataSet& into, const std::string& produto, const std::string& lote,
                              const std::string& filial, const std::string& almox, const std::string& local,
                              const kit::DateTime& data) const {
  LoadUnchecked(m_, into, "GetEstoque", {produto, lote, filial, almox, local, data});
}

// The key values travel beside the delta and are not compared with it here, so the caller has to
// take both from the same row. dt_servidor is likewise supplied by the caller; this method does
// not ask the server for the time.
Variant RetManServer::SetLotItRetiEst(const Variant& delta, const std::string& filial, const std::string& nr_ret_est,
                                      const std::string& nr_seq_ret_prod, const std::string& produto,
                                      const std::string& lote, const std::string& sublote,
                                      const std::string& ord_sub_ord, const std::string& tipo, double qt_ret_prod,
                                      const std::string& id_prod_piloto, const std::string& operador,
                                      const kit::DateTime& dt_servidor) const {
  return m_.Call("SetLotItRetiEst", {delta, filial, nr_ret_est, nr_seq_ret_prod, produto, lote, sublote, ord_sub_ord,
                                     tipo, qt_ret_prod, id_prod_piloto, operador, dt_servidor});
}

// The stock evolution, the launch-date change and the product consultation.

void RetManServer::GetItLanctoEst(kit::ClientDataSet& into, const std::string& filial,
                                  const std::string& nr_lanc_estq, const std::string& operador) const {
  m_.Load(into, "GetItLanctoEst", {filial, nr_lanc_estq, operador});
}

// Loads a packet, unlike SetUp_RetiradaEsto, which drops its answer. filial and filial_filtro are
// separate strings in positions one and four, and inicio and fim are passed on as given, without
// being compared.
void RetManServer::SetUpItLancEst(kit::ClientDataSet& into, const std::string& filial,
                                  const std::string& nr_lanc_estq, const std::string& nr_sequ_item,
                                  const std::string& filial_filtro, const std::string& prod_movi,
                                  const kit::DateTime& inicio, const kit::DateTime& fim,
                                  const std::string& id_perm_est_neg) const {
  m_.Load(into, "SetUpItLancEst",
          {filial, nr_lanc_estq, nr_sequ_item, filial_filtro, prod_movi, inicio, fim, id_perm_est_neg});
}

void RetManServer::GetEvolEstq(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                               const std::string& sub_ord) const {
  m_.Load(into, "GetEvolEstq", {filial, ord_prod, sub_ord});
}

// filial comes last here, after the Variant and the date. The returned text is not interpreted;
// deciding what a non-empty one means is up to the caller.
std::string RetManServer::SetDtLanc(const Variant& insu_prev, const kit::DateTime& data,
                                    const std::string& filial) const {
  Variant v = m_.Call("SetDtLanc", {insu_prev, data, filial});
  // Same convention as AtuRetirada: null and empty text are one result, and a server error has
  // already thrown.
  return v.IsNull() ? std::string() : v.AsString();
}

void RetManServer::GetProdCompl(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                                const std::string& sub_ord, const std::string& operador) const {
  m_.Load(into, "GetProdCompl", {filial, ord_prod, sub_ord, operador});
}

// Gives the checked value itself instead of filling a dataset, so the caller unpacks it. Element
// can be used for this if the contract declares an array.
Variant RetManServer::GetPosiEstoq(const std::string& filial, const std::string& produto,
                                   const std::string& produto_op) const {
  return m_.Call("GetPosiEstoq", {filial, produto, produto_op});
}

// Stock update.

Variant RetManServer::GetValidaRetirada(const std::string& filial, const std::string& nr_ret_est,
                                        const std::string& ord_prod, const std::string& sub_ord,
                                        const Variant& insu_prev) const {
  // Only a failed result throws. An objection expressed inside a successful answer would come back
  // as an ordinary value, so the caller has to inspect it before going on.
  return m_.Call("GetValidaRetirada", {filial, nr_ret_est, ord_prod, sub_ord, insu_prev});
}

// Even if a single figure is wanted, it arrives as a packet and has to be read from the dataset's
// row.
void RetManServer::GetCountProdRet(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                                   const std::string& sub_ord) const {
  m_.Load(into, "GetCountProdRet", {filial, ord_prod, sub_ord});
}

void RetManServer::GetVdEvolEstq(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                                 const std::string& sub_ord) const {
  m_.Load(into, "GetVdEvolEstq", {filial, ord_prod, sub_ord});
}

bool RetManServer::GetVdQtPrevDifMov(const std::string& filial, const std::string& nr_ret_est,
                                     const std::string& produto, const std::string& nr_seq_ret_prod) const {
  Variant v = m_.Call("GetVdQtPrevDifMov", {filial, nr_ret_est, produto, nr_seq_ret_prod});
  // The null test comes first so that AsBoolean is not asked of a null, which counts as false.
  // Unlike in Utiliza_NmProd_Codificado, a server error throws here and is not turned into false.
  return !v.IsNull() && v.AsBoolean();
}

// Seventeen positional arguments, of which insu_prev is the only Variant and the rest are strings.
// qt_mov_qt_ret and data are text too, unlike the double and DateTime used by other writes, so the
// caller fixes their format before calling. When adding an argument, keep this signature, the
// braces and the contract's entry in step.
Variant RetManServer::GetAtualEstoq(const std::string& fili_proc, const std::string& ds_lanc,
                                    const Variant& insu_prev, const std::string& ord_prod,
                                    const std::string& sub_ord, const std::string& qt_mov_qt_ret,
                                    const std::string& produto, const std::string& data, const std::string& lote,
                                    const std::string& analise, const std::string& ana_prod,
                                    const std::string& n_lib, const std::string& operador,
                                    const std::string& devolu_retirada, const std::string& insp_pen,
                                    const std::string& nao_permitida, const std::string& lotes) const {
  return m_.Call("GetAtualEstoq", {fili_proc, ds_lanc, insu_prev, ord_prod, sub_ord, qt_mov_qt_ret, produto, data,
                                   lote, analise, ana_prod, n_lib, operador, devolu_retirada, insp_pen,
                                   nao_permitida, lotes});
}

// The order and sub-order precede fili_proc here. produto_op is fourth and produto last, with
// proc_fabrica between them, and the answer is dropped once it has passed the check.
void RetManServer::DataSemiacabado(const std::string& ord_prod, const std::string& sub_ord,
                                   const std::string& fili_proc, const std::string& produto_op,
                                   const std::string& proc_fabrica, const std::string& produto) const {
  m_.Call("DataSemiacabado", {ord_prod, sub_ord, fili_proc, produto_op, proc_fabrica, produto});
}

void RetManServer::GetHerancaLote(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                                  const std::string& sub_ord) const {
  m_.Load(into, "GetHerancaLote", {filial, ord_prod, sub_ord});
}

// The three quantities are adjacent doubles, so the compiler cannot catch an exchange. They are
// sent as given: nothing here derives qt_ret_liq_prod from the other two or tests that they agree,
// so the caller has to supply consistent figures.
void RetManServer::SetIns_LotItRetEst(const std::string& filial, const std::string& nr_ret_est,
                                      const std::string& nr_seq_ret_prod, const std::string& produto,
                                      const std::string& almox, const std::string& local, const std::string& lote,
                                      const std::string& sublote, const std::string& tipo, double qt_ret_prod,
                                      double qt_rej_ret_prod, double qt_ret_liq_prod,
                                      const kit::DateTime& dt_lanc) const {
  m_.Call("SetIns_LotItRetEst", {filial, nr_ret_est, nr_seq_ret_prod, produto, almox, local, lote, sublote, tipo,
                                 qt_ret_prod, qt_rej_ret_prod, qt_ret_liq_prod, dt_lanc});
}

void RetManServer::getSubProd(kit::ClientDataSet& into, const std::string& produto,
                              const std::string& operador) const {
  m_.Load(into, "getSubProd", {produto, operador});
}

// prod_sub is the Variant that leads the list, and produto follows it as a string. Nothing comes
// back, so datasets holding the old rows stay unchanged until the caller loads them again.
void RetManServer::trocaInsumo(const Variant& prod_sub, const std::string& produto, const std::string& fili_proc,
                               const std::string& nr_ret_est, const std::string& nr_seq_ret_prod,
                               double qt_pre_ret_prod, const kit::DateTime& dt_ret_prod,
                               const std::string& tipo_reti, const std::string& ord_prod, const std::string& sub_ord,
                               const std::string& etapa, const std::string& proc_fabrica) const {
  m_.Call("trocaInsumo", {prod_sub, produto, fili_proc, nr_ret_est, nr_seq_ret_prod, qt_pre_ret_prod, dt_ret_prod,
                          tipo_reti, ord_prod, sub_ord, etapa, proc_fabrica});
}

// Sends leitura and replaces `into` with the packet that answers it, so edits in `into` that are
// not part of leitura are lost on success. filial is seventh here, not first.
void RetManServer::setGravaProd(kit::ClientDataSet& into, const Variant& leitura, const std::string& ord_prod,
                                const std::string& sub_ord, const std::string& nr_ret_est,
                                const std::string& nr_seq_ret_prod, const std::string& produto,
                                const std::string& filial, const std::string& id_prod_piloto,
                                const std::string& operador) const {
  m_.Load(into, "setGravaProd",
          {leitura, ord_prod, sub_ord, nr_ret_est, nr_seq_ret_prod, produto, filial, id_prod_piloto, operador});
}

// produto is second and insumo fourth, both strings with proc_fabrica between them. The value is
// returned without conversion, so a null answer that the contract allows reaches the caller as
// null.
Variant RetManServer::getEmbProporcional(const std::string& filial, const std::string& produto,
                                        const std::string& proc_fabrica, const std::string& insumo) const {
  return m_.Call("getEmbProporcional", {filial, produto, proc_fabrica, insumo});
}

// produto leads and fili_proc is second, the reverse of the calls that start with filial.
// quantidade is the only double; the last four arguments identify the lot entry by lote, sublote,
// tipo and nr_seq_ret_lote.
void RetManServer::recalcQtEmbalagem(const std::string& produto, const std::string& fili_proc,
                                     const std::string& nr_ret_est, const std::string& nr_seq_ret_prod,
                                     double quantidade, const std::string& lote, const std::string& sublote,
                                     const std::string& tipo, const std::string& nr_seq_ret_lote) const {
  m_.Call("recalcQtEmbalagem",
          {produto, fili_proc, nr_ret_est, nr_seq_ret_prod, quantidade, lote, sublote, tipo, nr_seq_ret_lote});
}

void RetManServer::getMaxInsumo(kit::ClientDataSet& into, const std::string& filial, const std::string& ord_prod,
                                const std::string& sub_ord) const {
  m_.Load(into, "getMaxInsumo", {filial, ord_prod, sub_ord});
}

// Takes the same eight arguments as GetParamFilial but drops the answer, so a normal return tells
// the caller only that the call was accepted. Any figures it needs afterwards have to be read
// through another call.
void RetManServer::GetCalculaInsumos(const std::string& filial, const std::string& ord_prod,
                                     const std::string& sub_ord, const std::string& produto,
                                     const std::string& proc_fabrica, const std::string& plano,
                                     const std::string& operador, const std::string& id_ord_prod_con) const {
  m_.Call("GetCalculaInsumos", {filial, ord_prod, sub_ord, produto, proc_fabrica, plano, operador, id_ord_prod_con});
}

}  // namespace retman::contracts
