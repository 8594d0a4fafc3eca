// Parameter methods: module (cdsParamMaf), production (cdsParaman), branch
// and stock (cdsParamFilial, cdsParamEstoque, loaded with the order).
//
// Rules:
// - A branch without a parameter row answers an empty packet: the screen
//   then works with its defaults; nothing is invented here.
// - GetParamFilial reads the order's planned inputs and its stock-evolution
//   list itself; the order's product, process and plan arguments come from
//   the order list the screen read before and are not trusted over the order.

#include <spdlog/spdlog.h>

#include "server/methods/handlers.h"
#include "server/methods/queries.h"
#include "server/service/packets.h"
#include "server/service/text.h"

namespace server::methods {

kit::Variant GetParamMaf(Call& c, args::GetParamMaf arg) {
  spdlog::trace("GetParamMaf session={} filial={}", c.session.id, c.Text(arg.CDFILIAL));
  auto rows = c.db.Query(
      "SELECT M.CDSETORPROD, S.NMSETOR, M.CDTIPORETI, T.NMTIPORETI, M.NRRETMAXLOT, M.IDALTERAPCPRET, M.NRCASASRET "
      "FROM PARAMMAF M LEFT JOIN SETOR S ON S.CDSETOR = M.CDSETORPROD "
      "LEFT JOIN TIPORETI T ON T.CDTIPORETI = M.CDTIPORETI WHERE M.CDFILIAL = ?",
      {Trim(c.Text(arg.CDFILIAL))});
  return kit::Variant::Array{kit::Variant(MakePacket(rpc::layouts::ParamMaf(), rows)),
                             kit::Variant(kit::DateTime{c.NowDays()})};
}

kit::Variant GetParaman(Call& c, args::GetParaman arg) {
  spdlog::trace("GetParaman session={} filial={}", c.session.id, c.Text(arg.CDFILIAL));
  auto rows = c.db.Query(
      "SELECT IDUTAUTSENHARET, IDALTERARETI, IDVDSEMIVDACAB, IDBLOQRETMPREV, IDVDINSUVDACA, IDRECALCINSUMO, "
      "IDUTBALCWTFECHOP, IDCODBARRA, IDCTRLESTPROD, IDCONDTFABSEMACAB, IDVALRETDUPLICADA, IDVALANARETPROD, "
      "IDVALINSPRETPRO, IDRETPERDAUTO, IDINFPESOMANUAL, IDTIPOCONEXAO, IDMODELOBALANCA, CDPORTABALANCA "
      "FROM PARAMAN WHERE CDFILIAL = ?",
      {Trim(c.Text(arg.CDFILIAL))});
  return MakePacket(rpc::layouts::Paraman(), rows);
}

kit::Variant GetParamFilial(Call& c, args::GetParamFilial arg) {
  // branch, order, sub-order, product, process, plan, operator, IDORDPRODCON
  spdlog::trace("GetParamFilial session={} filial={} op={}{}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.NRORDPROD), c.Text(arg.NRSUBORDPROD));
  c.RequireSelf(arg.CDOPERADOR);
  const std::string branch = Trim(c.Text(arg.CDFILIAL));
  auto filial = c.db.Query(
      "SELECT IDESTONLINE, IDPERMESTNEG, IDUTILLOTE, IDUTILLCESTQ, IDUTILALMOX, IDLANCDTMENFIL, NRDIASSAIDFIL, "
      "IDLANCDTMAIFIL, NRDIASSAIDPDFIL FROM PARAMFILIAL WHERE CDFILIAL = ?",
      {branch});
  auto estoque = c.db.Query(
      "SELECT IDLANCDTMEN, NRDIASSAID, IDLANCDTMAI, NRDIASSAIDPD, IDCONAUTIRRG, IDUTILALMOX, IDUTILLCESTQ, IDUTILLOTE "
      "FROM PARAMESTOQUE WHERE CDFILIAL = ?",
      {branch});
  OrderKeys order{branch, Trim(c.Text(arg.NRORDPROD)), Trim(c.Text(arg.NRSUBORDPROD))};
  return kit::Variant::Array{
      kit::Variant(MakePacket(rpc::layouts::ParamFilial(), filial)),
      kit::Variant(PlannedInputs(c, order)),
      kit::Variant(EvolutionList(c, order)),
      kit::Variant(MakePacket(rpc::layouts::ParamEstoque(), estoque)),
  };
}

}  // namespace server::methods
