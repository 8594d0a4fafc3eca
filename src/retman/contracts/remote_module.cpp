/*
 * Sends contract-checked calls to a remote module and refuses answers whose shape differs from the
 * contract. Call looks up the method, checks the arguments, sends, passes the result through
 * check_ and then tests the answer's shape; CallRaw stops after sending. Load also requires a
 * single packet and hands it to LoadPacket, which compares the fields before it touches the target
 * dataset.
 */
#include "retman/contracts/remote_module.h"

#include <fmt/format.h>

namespace retman::contracts {

namespace {

namespace rc = rpc::contract;

// "Resposta inesperada do servidor em <method>: <what is wrong>."
[[noreturn]] void Refuse(const std::string& fault) {
  throw BadAnswer(fmt::format("Resposta inesperada do servidor em {}.", fault));
}

// A method of any module by its name alone: the names the package calls are
// unique across the three modules.
const rc::Method* ByName(std::string_view method) {
  for (std::string_view module : {rc::kRetMan, rc::kEstoque, rc::kAutoriza})
    if (const rc::Method* m = rc::Find(module, method)) return m;
  return nullptr;
}

}  // namespace

const rc::Method& RemoteModule::Entry(std::string_view method) const {
  const rc::Method* m = rc::Find(net_.ServerName, method);
  if (!m) throw BadCall(fmt::format("O método {} não consta do contrato de {}.", method, net_.ServerName));
  return *m;
}

const rc::Method& RemoteModule::Checked(std::string_view method, const kit::Variant::Array& args) const {
  const rc::Method& m = Entry(method);
  std::string fault = rc::ArgumentFault(m, args);
  if (!fault.empty()) throw BadCall(fmt::format("Chamada fora do contrato: {}.", fault));
  return m;
}

kit::Variant RemoteModule::Call(std::string_view method, kit::Variant::Array args) const {
  const rc::Method& m = Checked(method, args);
  // check_ throws on a failed result, so the shape test below sees accepted values only.
  kit::Variant answer = check_(net_.AppServer(m.name, std::move(args)));
  std::string fault = rc::AnswerFault(m, answer);
  if (!fault.empty()) Refuse(fault);
  return answer;
}

kit::ServerResult RemoteModule::CallRaw(std::string_view method, kit::Variant::Array args) const {
  const rc::Method& m = Checked(method, args);
  return net_.AppServer(m.name, std::move(args));
}

void RemoteModule::Load(kit::ClientDataSet& target, std::string_view method, kit::Variant::Array args) const {
  const rc::Method& m = Entry(method);
  // Tested before the call, so a method whose answer cannot be loaded is refused without reaching
  // the server.
  if (m.answer.array || !m.PacketLayout())
    throw BadCall(fmt::format("{} não responde com um pacote de dados que se carregue num dataset.", m.name));
  LoadPacket(target, Call(method, std::move(args)), m.name);
}

void LoadPacket(kit::ClientDataSet& target, const kit::Variant& packet, std::string_view what) {
  if (!packet.IsPacket())
    Refuse(fmt::format("{}: esperado um pacote de dados, recebido {}", what, kit::TypeName(packet.type())));
  // A name outside the contract, or one without a layout for this dataset, skips the field
  // comparison and the packet is loaded as it came.
  if (const rc::Method* m = ByName(what))
    if (const rpc::WireLayout* layout = m->PacketLayout(target.Name())) {
      std::string fault = rc::PacketFault(m->name, *layout, packet);
      if (!fault.empty()) Refuse(fault);
    }
  target.SetData(packet);
}

const kit::Variant& Element(const kit::Variant& answer, std::size_t i, std::size_t size, std::string_view what) {
  // A longer array passes: with size 3, an answer of 4 elements is accepted and one of 2 is
  // refused. The caller keeps i below size.
  if (!answer.IsArray() || answer.size() < size)
    Refuse(fmt::format("{}: esperado um vetor de {} elementos, recebido {}", what, size,
                       answer.IsArray() ? fmt::format("um vetor de {}", answer.size())
                                        : std::string(kit::TypeName(answer.type()))));
  return answer[i];
}

}  // namespace retman::contracts
