// Withdrawal types (TIPORETI): the type a planned input names, checked by the
// screen before it accepts the code.
//
// Rules:
// - The code must match exactly as the screen sends it (already brought to
//   its width); an unknown or empty code answers an empty packet, which the
//   screen reads as "not registered".
// - IDTIPOMOVI travels as stored: "R" withdrawals only, "D" returns only,
//   "A" both. The screen decides what it allows.

#include <spdlog/spdlog.h>

#include "server/methods/handlers.h"
#include "server/service/packets.h"
#include "server/service/text.h"

namespace server::methods {

kit::Variant GetVdTipoReti(Call& c, args::getVdTipoReti arg) {
  // withdrawal type code
  spdlog::trace("getVdTipoReti session={} tipo={}", c.session.id, c.Text(arg.CDTIPORETI));
  auto rows = c.db.Query("SELECT CDTIPORETI, NMTIPORETI, IDTIPOMOVI FROM TIPORETI WHERE CDTIPORETI = ?",
                         {Trim(c.Text(arg.CDTIPORETI))});
  return MakePacket(rpc::layouts::VdTipoReti(), rows);
}

}  // namespace server::methods
