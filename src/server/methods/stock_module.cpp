// "KOR00000.rdmEstoque": barcode layout and the unit's rounding.
//
// Rules:
// - GetParametrosCodBar answers [cdsParamImpEst]: the branch's barcode
//   layout row, empty when the branch has none.
// - Arredond_Parametrizado(branch, product, quantity) rounds the quantity to
//   the decimal places of the product's unit (half away from zero) and
//   answers [rounded quantity, decimal places, "S" when the quantity already
//   fitted or "N" when it had more places]. An unknown product is an error.

#include <spdlog/spdlog.h>

#include <cmath>

#include "kit/rpc/error.h"
#include "server/methods/handlers.h"
#include "server/service/packets.h"
#include "server/service/text.h"

namespace server::methods {

kit::Variant GetParametrosCodBar(Call& c, args::GetParametrosCodBar arg) {
  spdlog::trace("GetParametrosCodBar session={} filial={}", c.session.id, c.Text(arg.CDFILIAL));
  auto rows = c.db.Query(
      "SELECT CDFILPARIMPEST, IDTIPOPRODPAR, QTNUMEROINT, QTNUMERODEC, DSFORMDATA, QTTAMALMOX, QTTAMLOCAL, "
      "QTTAMLOTE, QTTAMSUBLOTE, QTTAMCDBARRA, IDTPSEPARADOR, IDFILIPADIMPEST, IDUTQTCODBARRA, IDUTDTCODBARRA, "
      "IDUTALLCCODBARRA, IDUTLTSUBCODBAR FROM PARAMIMPEST WHERE CDFILPARIMPEST = ?",
      {Trim(c.Text(arg.CDFILIAL))});
  return kit::Variant::Array{kit::Variant(MakePacket(rpc::layouts::ParamImpEst(), rows))};
}

kit::Variant ArredondParametrizado(Call& c, args::Arredond_Parametrizado arg) {
  spdlog::trace("Arredond_Parametrizado session={} filial={} prod={}", c.session.id, c.Text(arg.CDFILIAL),
                c.Text(arg.CDPRODUTO));
  auto places = c.db.QueryValue(
      "SELECT U.QTCASASDEC FROM PRODUTO P JOIN UNIDADE U ON U.SGUNIDADE = P.SGUNIDADE WHERE P.CDPRODUTO = ?",
      {Trim(c.Text(arg.CDPRODUTO))});
  if (places.IsNull()) throw rpc::ServerError(rpc::ErrorCode::NotFound, "produto " + Trim(c.Text(arg.CDPRODUTO)));
  const std::int64_t n = std::clamp<std::int64_t>(places.AsInteger(), 0, 10);
  const double q = c.Number(arg.QUANTIDADE);
  if (!std::isfinite(q)) throw rpc::ServerError(rpc::ErrorCode::BadArguments, "Arredond_Parametrizado: quantidade inválida");
  const double scale = std::pow(10.0, static_cast<double>(n));
  const double rounded = std::round(q * scale) / scale;
  const bool fitted = std::fabs(rounded - q) <= 1e-9 * std::max(1.0, std::fabs(q));
  return kit::Variant::Array{kit::Variant(rounded), kit::Variant(n), kit::Variant(fitted ? "S" : "N")};
}

}  // namespace server::methods
