#pragma once
// The start-up array the host hands IniProc, unpacked into the twelve values
// CriaRetMan takes.
//
//   start := null | array[12]
//   array  = branch, product, process, plan, order, sub-order, lot,
//            product name, situation, IDORDPRODCON, pilot indicator  (text)
//            from-weighing                                           (Boolean)

#include <optional>
#include <string>

#include "kit/data/variant.h"

namespace retman {

struct StartupValues {
  std::string filial, produto, proc_fabrica, plano_produ, nr_ord_prod, nr_sub_ord_prod;
  std::string nr_lote, nm_produto, id_sit_ord_prod, id_ord_prod_con, id_prod_piloto;
  bool conf_pesagem = false;
  friend bool operator==(const StartupValues&, const StartupValues&) = default;
};

struct StartupResult {
  std::optional<StartupValues> values;
  std::string error;  // the operator's text when values is empty
};

// A null start-up gives empty texts and False. Anything but null or an array
// of exactly twelve elements is refused with a text saying what was received;
// elements that are themselves arrays or packets are refused the same way.
StartupResult UnpackStartup(const kit::Variant& start);

}  // namespace retman
