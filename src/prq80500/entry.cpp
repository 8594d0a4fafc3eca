// The order-closing package's entry point. The host (Quorvel.LoadBPL) calls
// IniProc with the ten values of the order to close; the package opens its
// window showing them.
#include <string>

#include "kit/host/host.h"
#include "kit/routines/consiste_ui.h"
#include "kit/ui/application.h"
#include "prq80500/closing_form.h"

extern "C" __attribute__((visibility("default"))) void IniProc(const kit::Variant& start) {
  if (!start.IsArray() || start.size() != prq80500::kValueLabels.size()) {
    kit::Consiste::MensErro("Encerramento de OP: o pacote espera dez valores de início e recebeu " +
                                (start.IsArray() ? std::to_string(start.size()) : std::string("um valor ") +
                                                                                      kit::TypeName(start.type())) +
                                ".",
                            true);
  }
  kit::Application& app = kit::CurrentHost().App();
  auto& form = app.CreateForm<prq80500::TfrmEncerraOP>(start.AsArray());
  form.Show();
}
