#pragma once
// TfrmEncerraOP: the order-closing package's window. It shows the ten
// start-up values the caller handed the package, each under its label, so
// the operator (and a test) sees exactly what the closing would work on.
// Its controls are declared as data (closing_form.cpp) and built by the kit.
//
// Created by IniProc through the Application (which owns it); it frees
// itself when closed. Single-threaded (the user-interface thread).

#include <array>
#include <string>

#include "kit/data/variant.h"
#include "kit/ui/form.h"

namespace prq80500 {

// The ten values, in the order the caller sends them.
inline constexpr std::array<const char*, 10> kValueLabels = {
    "Indicador de OP consolidada (IDORDPRODCON)", "Filial (CDFILIAL)",
    "Ordem de produção (NRORDPROD)",              "Sub-OP (NRSUBORDPROD)",
    "Produto (CDPRODUTO)",                        "Situação da OP (IDSITORDPROD)",
    "Lote (NRLOTEESTQ)",                          "Sub-lote (NRSUBLOTE)",
    "Indicador de OP consolidada (IDORDPRODCON)", "Processo de fabricação (CDPROCFABRIC)",
};

class TfrmEncerraOP : public kit::Form {
 public:
  // REQUIRES: values has ten elements.
  TfrmEncerraOP(kit::Application& app, kit::Variant::Array values);

  void FormCreate() override;
  void FormClose(kit::CloseAction& action) override;

 private:
  kit::Variant::Array values_;
};

}  // namespace prq80500
