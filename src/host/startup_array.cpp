/*
 * Copies one row of the order list into a ChosenOrder by field name, then lays it out as one of
 * two arrays that are read by position. Inserting or moving an element shifts the meaning of those
 * after it, so each layout must change together with its reader.
 */
#include "host/startup_array.h"

namespace host {

ChosenOrder OrderFromPacket(const kit::DataPacket& packet, std::size_t row) {
  auto text = [&](const char* field) { return packet.Value(row, field).AsString(); };
  ChosenOrder o;
  o.branch = text("CDFILIAL");
  o.product = text("CDPRODUTO");
  o.process = text("CDPROCFABRIC");
  o.plan = text("CDPLANPRODOP");
  o.order = text("NRORDPROD");
  o.sub_order = text("NRSUBORDPROD");
  o.lot = text("NRLOTEESTQ");
  o.product_name = text("NMPRODUTO");
  o.situation = text("IDSITORDPROD");
  o.id_ord_prod_con = text("IDORDPRODCON");
  o.sub_lot = text("NRSUBLOTE");
  return o;
}

// The sub-lot is left out here; only the closing array carries it. The last element stays a
// Boolean while the others are texts.
kit::Variant BuildStartupArray(const ChosenOrder& o, bool from_weighing, const std::string& pilot) {
  return kit::Variant(kit::Variant::Array{
      o.branch, o.product, o.process, o.plan, o.order, o.sub_order, o.lot, o.product_name, o.situation,
      o.id_ord_prod_con, pilot, from_weighing});
}

kit::Variant BuildClosingArray(const ChosenOrder& o) {
  return kit::Variant(kit::Variant::Array{o.id_ord_prod_con, o.branch, o.order, o.sub_order, o.product, o.situation,
                                          o.lot, o.sub_lot, o.id_ord_prod_con, o.process});
}

}  // namespace host
