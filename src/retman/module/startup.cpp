/*
 * Turns the host's untyped start-up value into a StartupResult, reporting a refusal as text in the
 * result. The checks run from the outside in (null, not an array, wrong length, then the
 * elements), and the first failure returns with error set. values is assigned only after the last
 * check, so a caller never receives a partly unpacked array.
 */
#include "retman/module/startup.h"

#include <fmt/format.h>

namespace retman {
namespace {

constexpr std::size_t kStartupSize = 12;
// Text values are codes and names; anything longer is not a start-up value.
constexpr std::size_t kMaxText = 1024;

bool IsScalar(const kit::Variant& v) { return !v.IsArray() && !v.IsPacket(); }

const char* Described(kit::Variant::Type t) {
  switch (t) {
    case kit::Variant::Type::Null: return "nulo";
    case kit::Variant::Type::Boolean: return "um valor lógico";
    case kit::Variant::Type::Integer:
    case kit::Variant::Type::Double: return "um número";
    case kit::Variant::Type::String: return "um texto";
    case kit::Variant::Type::DateTime: return "uma data";
    case kit::Variant::Type::Array: return "um vetor";
    case kit::Variant::Type::Packet: return "um pacote de dados";
  }
  return "um valor desconhecido";
}

}  // namespace

StartupResult UnpackStartup(const kit::Variant& start) {
  StartupResult result;
  if (start.IsNull()) {
    result.values = StartupValues{};
    return result;
  }
  if (!start.IsArray()) {
    result.error = fmt::format(
        "Valores de abertura da retirada inválidos: esperado um vetor de {} elementos, recebido {}.",
        kStartupSize, Described(start.type()));
    return result;
  }
  if (start.size() != kStartupSize) {
    result.error = fmt::format(
        "Valores de abertura da retirada inválidos: esperado um vetor de {} elementos, recebido um vetor de {}.",
        kStartupSize, start.size());
    return result;
  }
  for (std::size_t i = 0; i < kStartupSize; ++i) {
    // The length limit covers the eleven texts, i = 0 to 10: a text of size 1024 passes, one of
    // 1025 is refused with the same message as a nested array. Element 11 is tested only for shape
    // here.
    if (!IsScalar(start[i]) || (i < 11 && start[i].AsString().size() > kMaxText)) {
      result.error = fmt::format("Valores de abertura da retirada inválidos: elemento {} não é um valor simples.", i);
      return result;
    }
  }
  StartupValues v;
  // Position i receives element i, so texts[4] is the order number. Swapping two entries would
  // still compile and would silently mix up the order's values.
  std::string* texts[] = {&v.filial,     &v.produto,         &v.proc_fabrica,    &v.plano_produ,
                          &v.nr_ord_prod, &v.nr_sub_ord_prod, &v.nr_lote,         &v.nm_produto,
                          &v.id_sit_ord_prod, &v.id_ord_prod_con, &v.id_prod_piloto};
  for (std::size_t i = 0; i < 11; ++i) *texts[i] = start[i].AsString();
  try {
    // A conversion that throws becomes a refusal, and the texts already copied into v are dropped.
    v.conf_pesagem = start[11].AsBoolean();
  } catch (const std::exception&) {
    result.error = "Valores de abertura da retirada inválidos: elemento 11 não é um valor lógico.";
    return result;
  }
  result.values = std::move(v);
  return result;
}

}  // namespace retman
