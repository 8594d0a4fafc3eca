#include "retman/contracts/remote_module.h"

#include <fmt/format.h>

namespace retman::contracts {

kit::Variant RemoteModule::Call(std::string_view method, kit::Variant::Array args) const {
  return check_(net_.AppServer(method, std::move(args)));
}

kit::ServerResult RemoteModule::CallRaw(std::string_view method, kit::Variant::Array args) const {
  return net_.AppServer(method, std::move(args));
}

void RemoteModule::Load(kit::ClientDataSet& target, std::string_view method, kit::Variant::Array args) const {
  LoadPacket(target, Call(method, std::move(args)), method);
}

void LoadPacket(kit::ClientDataSet& target, const kit::Variant& packet, std::string_view what) {
  if (!packet.IsPacket())
    throw BadAnswer(fmt::format("Resposta inesperada do servidor em {}: esperado um pacote de dados, recebido {}.",
                                what, kit::TypeName(packet.type())));
  target.SetData(packet);
}

const kit::Variant& Element(const kit::Variant& answer, std::size_t i, std::size_t size, std::string_view what) {
  if (!answer.IsArray() || answer.size() < size)
    throw BadAnswer(fmt::format("Resposta inesperada do servidor em {}: esperado um vetor de {} elementos, recebido {}.",
                                what, size, answer.IsArray() ? fmt::format("um vetor de {}", answer.size())
                                                             : std::string(kit::TypeName(answer.type()))));
  return answer[i];
}

}  // namespace retman::contracts
