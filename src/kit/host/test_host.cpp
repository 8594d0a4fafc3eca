#include "kit/host/test_host.h"

#include <stdexcept>

namespace kit {

TestHost::TestHost() : app_(std::make_unique<Application>(desktop_)) {
  previous_ = HostInstalled() ? &CurrentHost() : nullptr;
  SetHost(this);
}

TestHost::~TestHost() {
  // Forms first: their handlers may still ask the host for things.
  app_.reset();
  SetHost(previous_);
}

void TestHost::LoadBPL(const std::string& name, const Variant& start) {
  loads_.push_back({name, start});
  if (on_load) on_load(name, start);
}

DBGeral& TestHost::dtmDBGeral() {
  if (!db_) throw std::runtime_error("o host não tem conexão com o banco de dados");
  return *db_;
}

}  // namespace kit
